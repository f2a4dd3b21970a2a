/*
 * Writes a riff for a Section from per-mood tables of rhythm and pitch text. The tables are parsed
 * once, on the first call of riffKinds. writeRiff then picks patterns by seed and variation, lets
 * riffPlan give each pattern slot an item and riffBars turn the slots into bars, and voices every
 * onset against the chord or key. Last come the closing stop, the fold into the range, the
 * cleanup, the events and the report. Item numbers mean the same throughout: 0 first riff, 1
 * turnaround, 2 second riff, 3 stop.
 */
#include "generators/RiffWriter.h"

#include "generators/MelodyGenerator.h"
#include "generators/MelodyStreams.h"

#include <algorithm>
#include <map>
#include <utility>

namespace Dunvane
{
namespace
{
// The % operator keeps the sign of a negative value, so 12 is added before the second %: -2
// becomes 10.
int mod12(int value) noexcept { return ((value % 12) + 12) % 12; }

// Each pattern is a rhythm text and a pitch text. In the rhythm, X, x, o, g and r start a step,
// "-" lengthens the one before and "." rests. In the pitches, each step other than a ghost takes
// one blank-separated token of semitone offsets from the root: "," stacks notes and "|" separates
// alternatives. So "0,7|0,10" is a fifth or a minor seventh on the root.
std::vector<RiffKind> buildRiffKinds()
{
    std::vector<RiffKind> kinds(6);

    auto& happy = kinds[moodHappy]; // boogie on a triplet-eighth grid
    // 12 steps of 16 ticks make a bar of 192 ticks. Changing one of the two numbers without the
    // other would move the steps off the bar.
    happy.ticksPerStep = 16;
    happy.stepsPerBar = 12;
    // With this rule only offsets a major sixth above the root (9) try a higher neighbour first
    // when they miss the pitch set; the other offsets try a lower one first.
    happy.sixthRule = true;
    happy.riffs = {{"x-ox-ox-ox-o", "0,7 0,7 0,9 0,9 0,7 0,7 0,9 0,9"},
                   {"x-oX-ox-oX-o", "0,7 0,9 0,7 0,9 0,7 0,9 0,7|0,10 0,9"},
                   {"x-ox-oX-ox-o", "0,7 0,7 0,9 0,9 0,10 0,10 0,9 0,9"},
                   {"x-ox-oX-....", "0,7 0,7 0,9 0,9 0,7,12|0,10"}};
    happy.turnarounds = {{"X-.......x-o", "0,7,12 0,7 0,9"},
                         {"x-ox-ox-ox-o", "0 7 9 10 12 10 9 7"},
                         {"x-ox-oX-.X-.", "0,7 0,7 0,9 0,9 0,10|0,7,12 0,9|0,7,12"}};
    happy.stops = {{"X--.........", "0,7,12"}, {"x-oX--------", "0,7 0,9 0,7,12"}};

    auto& blues = kinds[moodMelancholic]; // call and answer over two bars
    blues.stepsPerBar = 16;
    // Patterns of this kind cover 2 × 16 = 32 steps, so each rhythm text here must have 32
    // characters.
    blues.barsPerPattern = 2;
    blues.followKey = true;
    blues.pitchSetMode = 2;
    blues.intervals = {0, 3, 5, 6, 7, 10};
    // Used instead of the row above when the key is not minor.
    blues.majorIntervals = {0, 2, 3, 4, 7, 9};
    blues.riffs = {{"xX--x-x-X---....................", "17|5 19|7 15|3 12|0 10|-2"},
                   {"..xxxxX-........X-------........", "12|0 15|3 17|5 18|6 19|7 22|10"},
                   {"..x-o.xX---.....................", "15|3 12|0 15|3 17|5"}};
    blues.turnarounds = {{"..x-xxx-xX----------............", "15 12 10 7 10 12"},
                         {"x-x-x-.xX---....................", "10|22 7|19 5|17 0|12 3|15"},
                         {"....xX--xxxxX---................", "22|10 24|12 22|10 19|7 17|5 15|3 12|0"}};
    blues.stops = {{"..x-x-x-xxx-x-.xX-----------....", "15 12 10 7 6 5 3 -2 0"},
                   {"X-..........xxx-x-X---------....", "7,12 15|3 12|0 10|-2 15|3 12|0"}};

    auto& chug = kinds[moodTense]; // muted chug
    chug.followKey = true;
    chug.pitchSetMode = 1;
    chug.riffs = {{"o-o-X-..o-o-X-..", "0 0 1,8|3,10|8,15 0 0 6,13|1,8|6,13"},
                  {"oooo..X-oooo..X-", "0 0 0 0 1,8|3,10 0 0 0 0 6,13|1,8"},
                  {"o-o-x-o-o-x-X-..", "0 0 1|3 0 0 3|5 6,13"},
                  {"X-.X-.X-o-o-oooo", "0,7,12 1,8|3,10 6,13|1,8 0 0 0 0 0 0"}};
    chug.turnarounds = {{"o-o-o-o-x-x-x-X-", "0 0 0 0 6|1 5|3 3|5 1,8|6,13"},
                        {"X-.X-.X-.X-.X---", "0,7,12|8,15 1,8|6,13 0,7,12|8,15 1,8|6,13 6,13|1,8"},
                        {"X---..o-X--.oooo", "1,8|3,10 0 6,13|1,8 0 0 0 0"}};
    chug.stops = {{"X-..X-------....", "1,8|6,13 0,7,12"}, {"o-o-X-..........", "0 0 0,7,12|1,8"}};

    auto& ringing = kinds[moodDreamy]; // ringing arpeggio
    ringing.pitchSetMode = 3;
    ringing.intervals = {2, 7};
    ringing.velocityOffset = -8;
    ringing.riffs = {{"..r-r-r-r-r-r-r-", "0 7 12|16 7 14 7 16|12"},
                     {"..r--r--r--r--r-", "0 14 7 16|19 12|14"},
                     {"..rrr-r-r-------", "0 7 12 16|19 14|16"},
                     {"..rr--rr--rr--r-", "0|7 12 4 12 7|0 12 16|14"}};
    ringing.turnarounds = {{"r-r-r-r-r-r-r-rr", "0 7 12 16 19 16 14 12 7"},
                           {"X-.X-.......r-rr", "0,7,14 0,7,16 7 12 14"},
                           {"r--r--r-r--r--r-", "16|19 14|16 12|14 7 12 -5"}};
    ringing.stops = {{"rrrr------------", "0 7 12 16|14"}, {"X---....r-------", "0,7,12 14|16"}};

    auto& gallop = kinds[moodDriving];
    gallop.riffs = {
        {"X-ooX-ooX-ooX-oo", "0 0 0 0 0 0 0 0 0 0 0 0"},
        {"X-ooX-ooX-ooX---", "0 0 0 0 0 0 0 0 0 10,17|8,15|5,12"},
        {"X-ooX-ooX-ooX-oo", "0 0 0 0 0 0 8,15|5,12|3,10 8|5|3 8|5|3 10,17|7,14|5,12 10|7|5 10|7|5"},
        {"ooX-ooX-ooX-X-..", "0 0 3|5|7 0 0 5|7|8 0 0 7|8|10 0,7"}};
    gallop.turnarounds = {{"X-ooX-ooX-ooX-X-", "0 0 0 0 0 0 0 0 0 8,15|5,12|3,10 10,17|7,14|5,12"},
                          {"X-ooX-ooX-x-x-x-", "0 0 0 0 0 0 7|10|12 5|8|10 3|7|8 2|5|7"},
                          {"X-......ooX-ooX-", "0,7,12 0 0 5,12|3,10|8,15 0 0 7,14|5,12|10,17"}};
    gallop.stops = {{"X-ooX-----------", "0 0 0 0,7,12"}, {"X-....X-........", "0,7 0,7,12"}};

    auto& funk = kinds[moodCalm]; // muted funk
    funk.velocityOffset = -14;
    funk.riffs = {{"x-.g..og..x..go.", "0 10|3 7|5 5|3"},
                  {"xg.....og..x..og", "0 3|5 7,12|5,10 5|3"},
                  {"x.g.oo....g.g..x", "0 3|10 5|7 -2"},
                  {"x.og..g..x-.g.o.", "0 9|12 7 3|5"}};
    funk.turnarounds = {{"x.g.g.....o.xo.o", "0 10|7 7|5 5|3 3|-2"},
                        {"..xg..x...og..og", "0 7,12 3|5 -2"},
                        {"xg....xg......oo", "0 12|10 -5 -2"}};
    funk.stops = {{"x.g...x-........", "0 7,12|5,10"}, {"x..X-------.....", "0 -5,0|7,12"}};

    // Parsing has to follow the filling of all the tables. A single malformed pattern leaves its
    // whole group empty, and writeRiff then fails for that mood.
    for (auto& kind : kinds)
    {
        const int steps = kind.stepsPerBar * kind.barsPerPattern;
        kind.parsedRiffs = parseRiffGroup(kind.riffs, steps);
        kind.parsedTurnarounds = parseRiffGroup(kind.turnarounds, steps);
        kind.parsedStops = parseRiffGroup(kind.stops, steps);
    }
    return kinds;
}

// Accepts blanks around an optional minus and one to four digits; "-", "+3" and "1.5" give
// nothing. The digit limit also keeps the number well inside an int.
std::optional<int> parseOffset(juce::String text)
{
    text = text.trim();
    const bool negative = text.startsWithChar('-');
    const auto digits = negative ? text.substring(1) : text;
    if (digits.isEmpty() || digits.length() > 4 || !digits.containsOnly("0123456789"))
        return std::nullopt;
    return negative ? -digits.getIntValue() : digits.getIntValue();
}

// "0,7|0,10" gives the stacks {0, 7} and {0, 10}. One unreadable offset rejects the whole token
// rather than just its own alternative.
std::optional<std::vector<std::vector<int>>> parsePitchToken(const juce::String& token)
{
    std::vector<std::vector<int>> alternatives;
    for (const auto& alternative : juce::StringArray::fromTokens(token, "|", ""))
    {
        std::vector<int> stack;
        for (const auto& offsetText : juce::StringArray::fromTokens(alternative, ",", ""))
        {
            const auto offset = parseOffset(offsetText);
            if (!offset)
                return std::nullopt;
            stack.push_back(*offset);
        }
        alternatives.push_back(std::move(stack));
    }
    return alternatives;
}

// Chooses which neighbour an offset tries first when it is not in the pitch set. Without the sixth
// rule, 1, 3, 6, 8 and 10 go up first, and by octave so do offsets such as -2 or 15.
bool directionUpFirst(int offset, bool sixthRule) noexcept
{
    const int pc = mod12(offset);
    if (sixthRule)
        return pc == 9;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Zero comes first in both rows, so a pitch that already fits is never moved. The rest go outwards
// to two semitones, and callers read exactly five entries.
const int* shiftOrder(bool upFirst) noexcept
{
    static constexpr int up[5] = {0, 1, -1, 2, -2};
    static constexpr int down[5] = {0, -1, 1, -2, 2};
    return upFirst ? up : down;
}

// True for stacks of fifths and octaves that start off the root, such as 3,10 (distances 0 and 7).
// Stacks that start on 0 are left out, because their root must stay where it is while the other
// notes are fitted.
bool isPowerStack(const std::vector<int>& alternative)
{
    if (alternative.size() < 2 || alternative.front() == 0)
        return false;
    const int f = alternative.front();
    return std::all_of(alternative.begin(), alternative.end(), [f](int o) {
        const int d = o - f;
        return d == 0 || d == 7 || d == 12 || d == 19 || d == 24;
    });
}

// What one bar plays: the item, which bar of a multi-bar pattern, and the plan slot that the
// report and the variation count go by.
struct BarRecord
{
    int item = 0;
    int barInPattern = 0;
    int slot = 0;
};

// Expands the plan to one record per bar. The items must have an entry for each started pattern:
// five bars of a two-bar pattern read slots 0, 0, 1, 1 and 2.
std::vector<BarRecord> riffBars(const std::vector<int>& items, int barCount, int barsPerPattern, int length)
{
    std::vector<BarRecord> bars;
    for (int k = 0; k < barCount; ++k)
    {
        const int slot = k / barsPerPattern;
        const int item = items[static_cast<std::size_t>(slot)];
        int barInPattern = k % barsPerPattern;
        // A stop cut short by the Section plays its closing bar.
        if (item == 3 && barCount - slot * barsPerPattern < barsPerPattern)
            barInPattern = barsPerPattern - 1;
        bars.push_back({item, barInPattern, slot});
    }
    // Sections this short hold only one or two multi-bar patterns, so some lengths get their own
    // layout in which each bar is a slot. A long line of four bars plays the opening bars of riff,
    // second riff and turnaround, then the closing bar of the stop.
    if (barsPerPattern >= 2)
    {
        const int last = barsPerPattern - 1;
        if (barCount == 2 && length != lengthShortRepeated)
            bars[1] = length == lengthLongLine ? BarRecord{3, last, 1} : BarRecord{1, 0, 1};
        else if ((barCount == 3 || barCount == 4) && length == lengthLongLine)
        {
            bars[0] = {0, 0, 0};
            bars[1] = {2, 0, 1};
            if (barCount == 4)
                bars[2] = {1, 0, 2};
            bars.back() = {3, last, barCount - 1};
        }
    }
    return bars;
}

struct RiffNote
{
    int tick = 0;
    // Zero marks a note for removal; the cleanup in writeRiff erases it.
    int length = 0;
    int pitch = 0;
    int velocity = 0;
    int slot = 0;
    bool accent = false;
    bool stop = false;
    int item = 0;
};

// The chords a scale-only riff plays: one per bar on the kind's degree row.
std::vector<MelodyChord> scaleChords(int mood, const MelodyScaleContext& key, bool minorKey, int firstBar,
                                     int barCount)
{
    // Semitones above the key root, one per bar, starting again after four bars.
    std::array<int, 4> degrees{0, 5, 0, 7};
    if (mood == moodDreamy)
        degrees = minorKey ? std::array<int, 4>{0, 8, 3, 10} : std::array<int, 4>{0, 9, 5, 7};
    else if (mood == moodDriving)
        degrees = minorKey ? std::array<int, 4>{0, 8, 10, 0} : std::array<int, 4>{0, 9, 5, 7};
    else if (mood == moodCalm)
        degrees = {0, 5, 0, 5};
    const auto inKey = [&key](int pc) { return key.inScale[static_cast<std::size_t>(mod12(pc))]; };

    std::vector<MelodyChord> chords;
    for (int k = 0; k < barCount; ++k)
    {
        MelodyChord chord;
        chord.start = melodyTicksPerBar * (firstBar + k);
        chord.end = chord.start + melodyTicksPerBar;
        int root = mod12(key.root + degrees[static_cast<std::size_t>(k % 4)]);
        // A root outside the scale moves up one semitone. In C Lydian, which has no F, degree 5
        // becomes F sharp.
        if (!inKey(root))
            root = mod12(root + 1);
        chord.root = root;
        chord.chordTone[static_cast<std::size_t>(root)] = true;
        // The minor third is tried before the major one, and the fifth is stacked on the third in
        // the same way. In C major the root C finds no E flat, takes E, then G three semitones
        // higher. Without a third no fifth is looked for.
        int third = -1;
        if (inKey(root + 3))
            third = root + 3;
        else if (inKey(root + 4))
            third = root + 4;
        if (third >= 0)
        {
            chord.chordTone[static_cast<std::size_t>(mod12(third))] = true;
            if (inKey(third + 3))
                chord.chordTone[static_cast<std::size_t>(mod12(third + 3))] = true;
            else if (inKey(third + 4))
                chord.chordTone[static_cast<std::size_t>(mod12(third + 4))] = true;
        }
        chord.top = 60;
        chords.push_back(chord);
    }
    return chords;
}

// The last chord that has started wins, so the chords must be in order of start. An onset up to
// three ticks before a change already belongs to the new chord. Before the first chord the answer
// is index 0, so the list must not be empty.
std::size_t chordHolding(const std::vector<MelodyChord>& chords, int tick)
{
    std::size_t found = 0;
    for (std::size_t i = 0; i < chords.size(); ++i)
        if (chords[i].start <= tick + 3)
            found = i;
    return found;
}

// For a step of 24 ticks with enough room, an accent sounds 23 ticks, a plain note 16, a muted one
// 12 and a ghost 5. The room caps every case, so the result can be zero or less when no room is
// left; the caller skips such steps.
int soundingLength(int kind, int len, int room, int tick)
{
    switch (kind)
    {
        case riffAccent:
            return std::min(std::max(1, len - 1), room);
        case riffNote:
            return std::min(std::max(1, 7 * len / 10), room);
        case riffMuted:
            return std::min(std::min(len, std::max(6, len / 2)), room);
        case riffGhost:
            return std::min(std::min(len, 5), room);
        default: // ringing: let it ring into the next bar
            return std::min(std::max(len, 240 - tick % melodyTicksPerBar), room);
    }
}

int baseVelocity(int kind) noexcept
{
    // Indexed by the step kind itself, so the order here must follow the values of the riff kind
    // constants.
    static constexpr int velocities[5] = {112, 98, 84, 38, 92};
    return velocities[std::clamp(kind, 0, 4)];
}
} // namespace

const std::array<RiffKind, 6>& riffKinds()
{
    // A function-local static is initialised once, even when threads race to the first call. Later
    // calls return the same table, so references into it stay valid.
    static const std::array<RiffKind, 6> kinds = [] {
        auto built = buildRiffKinds();
        std::array<RiffKind, 6> table;
        std::move(built.begin(), built.end(), table.begin());
        return table;
    }();
    return kinds;
}

// Works in two passes: the rhythm text first makes the steps, then the pitch tokens are dealt out
// to them in order. It gives nothing unless the text has exactly the given number of characters
// and the tokens match the pitched steps one to one.
std::optional<ParsedRiff> parseRiffPattern(const RiffPattern& pattern, int steps)
{
    const juce::String rhythm(pattern.rhythm);
    if (rhythm.length() != steps)
        return std::nullopt;
    ParsedRiff parsed;
    for (int i = 0; i < steps; ++i)
    {
        const auto c = rhythm[i];
        if (c == '-')
        {
            // A "-" needs an earlier step to lengthen, so a pattern cannot begin with one.
            if (parsed.empty())
                return std::nullopt;
            ++parsed.back().length; // also across rests: "X-.-" lasts 3 steps
            continue;
        }
        if (c == '.')
            continue;
        const int kind = c == 'X' ? riffAccent
                         : c == 'x' ? riffNote
                         : c == 'o' ? riffMuted
                         : c == 'g' ? riffGhost
                         : c == 'r' ? riffRinging
                                    : -1;
        if (kind < 0)
            return std::nullopt;
        parsed.push_back({i, 1, kind, {}});
    }

    const auto tokens = juce::StringArray::fromTokens(juce::String(pattern.pitches), " ", "");
    int next = 0;
    for (auto& step : parsed)
    {
        // Ghosts take no token because writeRiff lets them repeat the pitch that sounded last.
        // "x.g.oo....g.g..x" has seven onsets but only four tokens.
        if (step.kind == riffGhost)
            continue;
        while (next < tokens.size() && tokens[next].isEmpty())
            ++next;
        if (next >= tokens.size())
            return std::nullopt;
        auto alternatives = parsePitchToken(tokens[next++]);
        if (!alternatives || alternatives->empty())
            return std::nullopt;
        // An empty alternative, as in "0||7", parses to a stack without notes. It is refused here
        // because writeRiff reads the front of the chosen stack without asking.
        for (const auto& stack : *alternatives)
            if (stack.empty())
                return std::nullopt;
        step.alternatives = std::move(*alternatives);
    }
    while (next < tokens.size() && tokens[next].isEmpty())
        ++next;
    if (next != tokens.size())
        return std::nullopt;
    return parsed;
}

std::vector<ParsedRiff> parseRiffGroup(const std::vector<RiffPattern>& patterns, int steps)
{
    std::vector<ParsedRiff> group;
    for (const auto& pattern : patterns)
    {
        auto parsed = parseRiffPattern(pattern, steps);
        // An empty group is the only sign of a bad pattern; the patterns that did parse are
        // dropped with it.
        if (!parsed)
            return {};
        group.push_back(std::move(*parsed));
    }
    return group;
}

// Gives one item per pattern slot. Plans that close the Section end on a stop, while the short
// repeated length only alternates riffs with turnarounds. Small slot counts are written out
// because the repeating cycle would give them no proper middle or end.
std::vector<int> riffPlan(int length, int slots, int barsPerPattern)
{
    if (slots <= 0)
        return {};
    const bool longLine = length == lengthLongLine;
    std::vector<int> items(static_cast<std::size_t>(slots), 0);
    const auto at = [&items](int i) -> int& { return items[static_cast<std::size_t>(i)]; };

    if (barsPerPattern >= 2)
    {
        if (longLine && slots == 3)
            return {0, 2, 3};
        // For four slots this gives 0 1 0 1, or 0 1 2 3 for a long line. The last slot then
        // becomes a stop unless the length is the short repeated one.
        for (int i = 0; i < slots; ++i)
            at(i) = (i % 2 == 1) ? (longLine && i % 4 == 3 ? 3 : 1) : (longLine && i % 4 == 2 ? 2 : 0);
        if (length != lengthShortRepeated && slots >= 2)
            at(slots - 1) = 3;
    }
    else if (length == lengthShortRepeated)
    {
        if (slots == 3)
            return {0, 0, 1};
        for (int i = 0; i < slots; ++i)
            at(i) = i % 4 == 3 ? 1 : 0;
    }
    else if (!longLine)
    {
        // Indexed by the slot count. Entry 0 only keeps the index aligned, since zero slots have
        // returned already.
        static const std::vector<int> shortPlans[5] = {{}, {0}, {0, 3}, {0, 1, 3}, {0, 0, 1, 3}};
        if (slots <= 4)
            return shortPlans[slots];
        for (int i = 0; i < slots; ++i)
            at(i) = i % 4 == 3 ? 1 : 0;
        at(slots - 1) = 3;
    }
    else
    {
        static const std::vector<int> shortPlans[8] = {{},           {0},             {0, 2},
                                                       {0, 2, 3},    {0, 1, 2, 3},    {0, 0, 1, 2, 3},
                                                       {0, 0, 1, 2, 2, 3}, {0, 0, 0, 1, 2, 2, 3}};
        if (slots <= 7)
            return shortPlans[slots];
        // Nine slots first read 0 0 0 1 2 2 2 3 3. The rule before the closing stop then turns the
        // eighth into a second riff, which gives 0 0 0 1 2 2 2 2 3.
        static constexpr int cycle[8] = {0, 0, 0, 1, 2, 2, 2, 3};
        for (int i = 0; i < slots; ++i)
            at(i) = cycle[i % 8];
        at(slots - 1) = 3;
    }

    // Never a turnaround or a stop right before the closing stop.
    if (slots > 4 && at(slots - 1) == 3 && (at(slots - 2) == 1 || at(slots - 2) == 3))
    {
        // Five single-bar slots of a phrase start as 0 0 0 1 3. The turnaround next to the stop
        // becomes a riff, and the slot before it takes the turnaround over: 0 0 1 0 3.
        at(slots - 2) = longLine ? 2 : 0;
        if (length == lengthPhrase && barsPerPattern == 1 && at(slots - 3) == 0)
            at(slots - 3) = 1;
    }
    return items;
}

// Collects the pitch classes that a step may land on. Mode 0 is the scale with the chord tones, 1
// the scale with added dark notes, 2 a fixed row of intervals above the key root, and the
// remaining case the chord tones with those of the kind's intervals that lie in the scale.
std::array<bool, 12> riffPitchSet(const RiffKind& kind, const MelodyScaleContext& key, const MelodyChord& chord,
                                  int rootPitchClass, int keyRoot, bool minorKey)
{
    std::array<bool, 12> set{};
    const auto add = [&set](int pc) { set[static_cast<std::size_t>(mod12(pc))] = true; };
    switch (kind.pitchSetMode)
    {
        case 0:
            for (int pc = 0; pc < 12; ++pc)
                if (key.inScale[static_cast<std::size_t>(pc)] || chord.chordTone[static_cast<std::size_t>(pc)])
                    add(pc);
            break;
        case 1:
            set = key.inScale;
            // The tritone above the key is allowed in every key, the minor second only in a minor
            // one.
            add(keyRoot + 6);
            if (minorKey)
                add(keyRoot + 1);
            break;
        case 2:
        {
            const auto& intervals = !minorKey && !kind.majorIntervals.empty() ? kind.majorIntervals : kind.intervals;
            for (const int i : intervals)
                add(keyRoot + i);
            break;
        }
        default:
            set = chord.chordTone;
            for (const int i : kind.intervals)
                if (key.inScale[static_cast<std::size_t>(mod12(rootPitchClass + i))])
                    add(rootPitchClass + i);
            break;
    }
    // Added in every mode, so the root belongs to the set even when the scale or chord lacks it.
    add(rootPitchClass);
    return set;
}

// Finds the nearest allowed pitch within two semitones. Over a C root and the C major scale, pitch
// 63 with offset 3 tries 64 first; if 64 is one of the pitches to avoid, it goes on to 62.
int snapRiffPitch(int pitch, int offset, const std::array<bool, 12>& set, bool sixthRule, int avoidA, int avoidB)
{
    const int* shifts = shiftOrder(directionUpFirst(offset, sixthRule));
    int remembered = -1;
    bool hasRemembered = false;
    for (int i = 0; i < 5; ++i)
    {
        const int candidate = pitch + shifts[i];
        if (!set[static_cast<std::size_t>(mod12(candidate))])
            continue;
        // Moving onto a neighbouring note's pitch would flatten two different offsets into a
        // repeated note. Such a candidate is kept back and used only if no other fits. A pitch
        // that needs no shift is exempt.
        if (candidate != pitch && (candidate == avoidA || candidate == avoidB))
        {
            if (!hasRemembered)
            {
                remembered = candidate;
                hasRemembered = true;
            }
            continue;
        }
        return candidate;
    }
    // With no allowed pitch in reach the written one is kept, so the caller always gets a note.
    return hasRemembered ? remembered : pitch;
}

std::vector<int> voiceRiffStep(const std::vector<int>& alternative, int rootPitch, const std::array<bool, 12>& set,
                               bool sixthRule, int avoidA, int avoidB)
{
    // A power chord moves as a whole so that its fifths and octaves stay intact.
    if (isPowerStack(alternative))
    {
        // The first note alone decides the direction. The stack 1,8 over C in C major fails at 61
        // and 68, then fits one semitone higher as 62 and 69.
        const int* shifts = shiftOrder(directionUpFirst(alternative.front(), sixthRule));
        for (int i = 0; i < 5; ++i)
        {
            const bool fits = std::all_of(alternative.begin(), alternative.end(), [&](int o) {
                return set[static_cast<std::size_t>(mod12(rootPitch + shifts[i] + o))];
            });
            if (fits)
            {
                std::vector<int> pitches;
                for (const int o : alternative)
                    pitches.push_back(rootPitch + shifts[i] + o);
                return pitches;
            }
        }
    }
    // Also reached by power chords that no shift fits; their notes are then moved one by one. The
    // avoided pitches count for single notes only, and -1 means there is nothing to avoid.
    const bool single = alternative.size() == 1;
    std::vector<int> pitches;
    for (const int o : alternative)
        pitches.push_back(o == 0 ? rootPitch
                                 : snapRiffPitch(rootPitch + o, o, set, sixthRule, single ? avoidA : -1,
                                                 single ? avoidB : -1));
    std::sort(pitches.begin(), pitches.end());
    // Two offsets can land on the same pitch, which must sound once. The sort puts equal pitches
    // together and leaves the lowest in front, where writeRiff expects it.
    pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());
    return pitches;
}

// The chords come by value because a scale-only riff replaces them. Failures before the output
// step leave notes and report as they were. A pitch refused inside the output loop leaves both
// partly filled, so a caller must not use them after a failure.
juce::Result writeRiff(const Performance& chordSource, const MelodySettings& settings, const MelodyScaleContext& key,
                       std::vector<MelodyChord> chords, const std::vector<MelodyCoverageSpan>& coverage,
                       int lengthTicks, int firstBar, int barCount, std::vector<NoteEvent>& notes,
                       MelodyReport& report)
{
    const auto& kind = riffKinds()[static_cast<std::size_t>(std::clamp(settings.mood, 0, 5))];
    if (kind.parsedRiffs.empty() || kind.parsedTurnarounds.empty() || kind.parsedStops.empty())
        return juce::Result::fail(MelodyMessages::noFit);
    const int bpp = kind.barsPerPattern;

    // Pattern picks.
    const std::uint32_t s = settings.seed;
    const auto v = static_cast<std::uint32_t>(settings.variation);
    const auto sizeA = kind.parsedRiffs.size();
    const auto sizeB = kind.parsedTurnarounds.size();
    const auto sizeC = kind.parsedStops.size();
    int first = melodyPick(s, MelodyTags::RSTA, sizeA);
    // One choice serves the whole riff, so its steps take matching columns of their alternatives.
    // Each step reduces it by its own count: choice 4 takes index 0 of two and index 1 of three.
    // Six divides evenly by one, two and three, so the choice range favours no column.
    const auto voicingChoice = static_cast<std::size_t>(melodyHash(s, 0, MelodyTags::RCHC) % 6u);
    int turn = melodyPick(s, MelodyTags::RTRN, sizeB);
    int second = melodyPickOther(first, s, MelodyTags::RSND, sizeA);
    int stop = melodyPick(s, MelodyTags::RSTO, sizeC);
    // Variation 1 keeps the seed's picks. The others pick the turnaround and second riff again but
    // leave the opening riff alone in longer Sections. With one bar only the first riff is heard,
    // so there it has to change as well. The second is picked last because it depends on the final
    // first.
    if (settings.variation != 1)
    {
        turn = melodyPickOther(turn, v, MelodyTags::RTRN, sizeB);
        if (barCount <= 2)
            first = melodyPickOther(first, v, MelodyTags::RSTA, sizeA);
        second = melodyPickOther(first, v, MelodyTags::RSND, sizeA);
    }

    // Rounds up, so a pattern cut off by the Section's end still gets a slot: five bars of two-bar
    // patterns need three.
    const int slots = (barCount + bpp - 1) / bpp;
    const auto items = riffPlan(settings.length, slots, bpp);
    const auto bars = riffBars(items, barCount, bpp, settings.length);

    // Without a turnaround to change, the stop changes instead. The bars are asked rather than the
    // plan, because riffBars may have replaced the plan's items. The flag is needed again when the
    // variable notes are counted.
    bool stopVaries = false;
    if (settings.variation != 1 && barCount > 2
        && std::none_of(bars.begin(), bars.end(), [](const BarRecord& b) { return b.item == 1; }))
    {
        stop = melodyPickOther(stop, v, MelodyTags::RSTO, sizeC);
        stopVaries = true;
    }
    const ParsedRiff* patterns[4] = {&kind.parsedRiffs[static_cast<std::size_t>(first)],
                                     &kind.parsedTurnarounds[static_cast<std::size_t>(turn)],
                                     &kind.parsedRiffs[static_cast<std::size_t>(second)],
                                     &kind.parsedStops[static_cast<std::size_t>(stop)]};

    // Key and chords.
    const int keyRoot = mod12(key.root);
    // A scale with both thirds, or with neither, counts as not minor.
    const bool minorKey = key.inScale[static_cast<std::size_t>(mod12(keyRoot + 3))]
                          && !key.inScale[static_cast<std::size_t>(mod12(keyRoot + 4))];
    if (settings.scaleOnly && !kind.followKey)
        chords = scaleChords(settings.mood, key, minorKey, firstBar, barCount);
    if (chords.empty())
        return juce::Result::fail(MelodyMessages::noFit);

    // Gives the end of the span that holds the tick, or nothing in a gap. A span's end tick no
    // longer belongs to it.
    const auto coverageEnd = [&coverage](int tick) -> std::optional<int> {
        for (const auto& span : coverage)
            if (span.start <= tick && tick < span.end)
                return span.end;
        return std::nullopt;
    };

    std::vector<RiffNote> riff;
    // Declared outside the bar loop, so a ghost at the start of a bar can repeat the last pitch of
    // the bar before.
    int ghostPitch = -1;
    for (int k = 0; k < barCount; ++k)
    {
        const auto& bar = bars[static_cast<std::size_t>(k)];
        const auto& pattern = *patterns[std::clamp(bar.item, 0, 3)];
        const int barTick = melodyTicksPerBar * (firstBar + k);
        // Selects this bar's part of a longer pattern: the second bar of a 16-step kind reads
        // steps 16 to 31, which are then counted from the bar line again.
        const int windowStart = kind.stepsPerBar * bar.barInPattern;
        const int windowEnd = windowStart + kind.stepsPerBar;
        // Remembers for this bar which pitch an offset was given above a root. Without it a
        // repeated offset could be snapped differently each time, since its neighbours differ.
        std::map<std::pair<int, int>, int> voicings;
        int prevPitch = -1;
        int prevOffset = 1000;

        for (std::size_t i = 0; i < pattern.size(); ++i)
        {
            const auto& step = pattern[i];
            if (step.start < windowStart || step.start >= windowEnd)
                continue;
            const int tick = barTick + (step.start - windowStart) * kind.ticksPerStep;
            if (tick >= lengthTicks)
                break;
            const auto spanEnd = coverageEnd(tick);
            if (!spanEnd)
            {
                // A gap in the coverage breaks the line: the next note need not avoid what sounded
                // before it, and a ghost has nothing to repeat.
                prevPitch = -1;
                prevOffset = 1000;
                ghostPitch = -1;
                continue;
            }

            const auto& chord = chords[chordHolding(chords, tick)];
            const int rootPc = kind.followKey ? keyRoot : mod12(chord.root);

            int room = std::min(*spanEnd, lengthTicks);
            // Notes that follow the chords must stop at the next change, and so must ringing
            // notes, which are long enough to run into it. The three ticks match chordHolding;
            // without them an onset just before a change would be cut off by the chord it already
            // plays.
            if (!kind.followKey || step.kind == riffRinging)
                for (const auto& later : chords)
                    if (later.start > tick + 3)
                    {
                        room = std::min(room, later.start);
                        break;
                    }
            room -= tick;
            const int length = soundingLength(step.kind, kind.ticksPerStep * step.length, room, tick);
            if (length < 1)
                continue;

            std::vector<int> pitches;
            if (step.kind == riffGhost)
            {
                // A ghost with no pitch before it is left silent.
                if (ghostPitch < 0)
                    continue;
                pitches = {ghostPitch};
            }
            else
            {
                const auto& alternative = step.alternatives[voicingChoice % step.alternatives.size()];
                // Puts the root at most six semitones below or five above the key root's own
                // pitch, so that chord changes move by small steps. In C, the chord root G gives
                // 48 - 5 = 43 and F gives 48 + 5 = 53.
                const int rootPitch = keyRoot + 48 + mod12(rootPc - keyRoot + 6) - 6;
                const auto set = riffPitchSet(kind, key, chord, rootPc, keyRoot, minorKey);
                const bool single = alternative.size() == 1;
                const auto remembered = voicings.find({rootPitch, alternative.front()});
                if (single && remembered != voicings.end())
                    pitches = {remembered->second};
                else
                {
                    // Avoids the previous single note only if its offset differs, so a repetition
                    // written into the pattern stays one.
                    const int avoidA = single && alternative.front() != prevOffset ? prevPitch : -1;
                    int avoidB = -1;
                    // Looks ahead to the next pitched step of this bar. Its pitch is avoided only
                    // when it already fits the set and so needs no shift. The next step is judged
                    // with this step's root and set.
                    if (single)
                        for (std::size_t j = i + 1; j < pattern.size(); ++j)
                        {
                            const auto& after = pattern[j];
                            if (after.start >= windowEnd)
                                break;
                            // Ghosts have no alternatives, so the modulo below would divide by
                            // zero for them.
                            if (after.kind == riffGhost)
                                continue;
                            const auto& next = after.alternatives[voicingChoice % after.alternatives.size()];
                            if (next.size() == 1 && next.front() != alternative.front()
                                && set[static_cast<std::size_t>(mod12(rootPitch + next.front()))])
                                avoidB = rootPitch + next.front();
                            break;
                        }
                    pitches = voiceRiffStep(alternative, rootPitch, set, kind.sixthRule, avoidA, avoidB);
                    voicings[{rootPitch, alternative.front()}] = pitches.front();
                }
                // Root notes and stacks are not remembered, so the comparison reaches back past
                // them to the last moving note.
                if (single && alternative.front() != 0)
                {
                    prevPitch = pitches.front();
                    prevOffset = alternative.front();
                }
            }
            ghostPitch = pitches.front();

            const int velocity = std::clamp(baseVelocity(step.kind) + kind.velocityOffset, 1, 119);
            // The lowest note carries the full velocity and those above it are 6 softer. A calm
            // accent gives 112 - 14 = 98, with 92 for the upper notes.
            for (std::size_t p = 0; p < pitches.size(); ++p)
                riff.push_back({tick, length, pitches[p], p == 0 ? velocity : std::max(1, velocity - 6), bar.slot,
                                step.kind == riffAccent, bar.item == 3, bar.item});
        }
    }

    // A closing stop rings to the end.
    if (!bars.empty() && bars.back().item == 3 && !riff.empty())
    {
        int latest = riff.front().tick;
        for (const auto& note : riff)
            latest = std::max(latest, note.tick);
        // All notes of the last onset are lengthened, so a closing chord ends together.
        for (auto& note : riff)
            if (note.tick == latest)
                note.length = std::max(note.length, lengthTicks - note.tick);
    }

    // Range: whole octaves per onset, keeping each stack together.
    const int minimumSpan = settings.mood == moodMelancholic ? 3 : 2;
    const int span = std::clamp(settings.rangeSpan, minimumSpan, 7);
    // Range offset 0 gives octave 2. With a span of 2 the limits are 48 and 71, and the pitches
    // stay as voiced; each octave higher adds 12. The clamp keeps the whole span within seven
    // octaves.
    const int start = std::clamp(settings.rangeOffset + 2, 0, 7 - span);
    const int low = 24 + 12 * start;
    const int high = 23 + 12 * (start + span);
    for (auto& note : riff)
        note.pitch += 12 * start - 24;
    const auto byTickAndPitch = [](const RiffNote& a, const RiffNote& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.pitch < b.pitch;
    };
    std::stable_sort(riff.begin(), riff.end(), byTickAndPitch);
    for (std::size_t i = 0; i < riff.size();)
    {
        std::size_t end = i;
        while (end < riff.size() && riff[end].tick == riff[i].tick)
            ++end;
        // The lowest note decides the shift for its onset, which relies on the sort above. The
        // range covers at least two octaves, so a whole-octave shift always finds a place. Within
        // 48..71 the stack 43,50 moves to 55,62, while in 60,67,76 the top note is dropped.
        int shift = 0;
        while (riff[i].pitch + shift < low)
            shift += 12;
        while (riff[i].pitch + shift > high)
            shift -= 12;
        for (std::size_t j = i; j < end; ++j)
        {
            riff[j].pitch += shift;
            if (j > i && riff[j].pitch > high)
                riff[j].length = 0;
        }
        i = end;
    }

    // Cleanup.
    std::stable_sort(riff.begin(), riff.end(), byTickAndPitch);
    std::vector<RiffNote> kept;
    // Equal notes lie next to each other after the sort, so comparing with the last kept one is
    // enough.
    for (const auto& note : riff)
        if (kept.empty() || kept.back().tick != note.tick || kept.back().pitch != note.pitch)
            kept.push_back(note);
    // Cuts a note where its own pitch starts again, so that no pitch overlaps itself. The list is
    // in tick order, so the first later match is the nearest.
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = i + 1; j < kept.size(); ++j)
            if (kept[j].pitch == kept[i].pitch && kept[j].tick > kept[i].tick)
            {
                kept[i].length = std::min(kept[i].length, kept[j].tick - kept[i].tick);
                break;
            }
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const RiffNote& n) { return n.length <= 0; }),
               kept.end());
    if (kept.empty())
        return juce::Result::fail(MelodyMessages::noFit);
    // Pedal events of the chord source share the limit with the notes, and the sum must stay below
    // it.
    if (chordSource.pedal.size() + kept.size() >= static_cast<std::size_t>(melodyEventLimit))
        return juce::Result::fail(MelodyMessages::tooBusy);

    // Output.
    notes.clear();
    report = {};
    // The event stores the pitch without the source's register offset, while the report keeps the
    // pitch before that. At offset +1 a 60 is stored as 48; at +6 it would be -12, which the
    // second range check refuses.
    const int registerShift = 12 * std::clamp(chordSource.modifiers.registerOffset, -6, 6);
    for (const auto& note : kept)
    {
        const MelodyReport::Note record{note.tick, note.length, note.pitch, note.accent, note.stop, false, note.slot};
        report.notes.push_back(record);
        if (note.item == 0 && note.slot == 0)
            report.openingNotes.push_back(record);
        // Counts the notes that another variation may change. In one or two bars that is all of
        // them, because the first riff is picked again there.
        const bool variable = note.item == 1 || note.item == 2 || (note.item == 3 && stopVaries);
        if (barCount <= 2 || (note.slot > 0 && variable))
            ++report.variableNoteCount;
        if (note.pitch < 0 || note.pitch > 127)
            return juce::Result::fail(MelodyMessages::outsideMidi);
        const int fixed = note.pitch - registerShift;
        if (fixed < 0 || fixed > 127)
            return juce::Result::fail(MelodyMessages::noFit);
        NoteEvent event;
        event.startBeat = note.tick / static_cast<double>(melodyTicksPerBeat);
        event.durationBeats = note.length / static_cast<double>(melodyTicksPerBeat);
        event.velocity = note.velocity;
        event.chance = 1.0;
        event.target = {TargetBasis::fixed, 0, fixed, 0};
        event.freeTiming = true;
        notes.push_back(event);
    }

    // Report.
    report.length = settings.length;
    const int phraseBars = settings.length == lengthLongLine ? 8 : 4;
    // Bars are counted from 1 with both ends included, and the last phrase may be short. Ten bars
    // from the start in phrases of four give 1 to 4, 5 to 8 and 9 to 10.
    for (int p = 0; p < barCount; p += phraseBars)
        report.phrases.push_back({firstBar + 1 + p, firstBar + std::min(p + phraseBars, barCount)});
    report.ideaRepeats = static_cast<int>(std::count(items.begin(), items.end(), 0));
    report.ideaHalfBars = 2 * bpp;
    report.barCount = barCount;
    report.riffBars = bpp == 1 ? (barCount < 3 ? 1 : barCount == 3 ? 3 : 4) : std::min(barCount, 4);
    // Rounds up, so a last group that is cut short still counts: ten bars in groups of four make
    // three.
    report.riffRepeats = (barCount + report.riffBars - 1) / report.riffBars;
    // A short two-bar plan plays its second riff from a bar record, not a slot.
    report.secondRiff = std::count(items.begin(), items.end(), 2) > 0
                        || std::any_of(bars.begin(), bars.end(), [](const BarRecord& b) { return b.item == 2; });
    report.peakPitch = -1;
    report.lastPitch = kept.back().pitch;
    report.lowPitch = low;
    report.highPitch = high;

    // Runs after the report is filled, so the report keeps the note lengths from before this step.
    // The Section's length is converted from ticks to beats, the unit of the events.
    extendMelodyTail(notes, lengthTicks / static_cast<double>(melodyTicksPerBeat),
                     settings.length == lengthShortRepeated ? 1.5 : 1.0);
    return juce::Result::ok();
}
} // namespace Dunvane
