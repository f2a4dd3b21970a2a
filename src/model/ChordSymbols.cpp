/*
 * Translates chord text into a ChordSymbol and a Harmony back into a label. parseChordSymbol peels
 * the text from the right, first the bar count, then the slash bass, and splits what is left into
 * root and quality, whose intervals come from qualityTable. chordQualityTable sends the display
 * names through that same parser, so its pitch classes and tones agree with what typed symbols
 * yield. chordLabel searches those rows when a chord must be named by its sound. Both tables are
 * built on first use and stay unchanged afterwards.
 */
#include "model/ChordSymbols.h"

#include "model/Harmony.h"
#include "model/Scales.h"

#include <algorithm>

namespace Dunvane
{
namespace
{
// The intervals are semitones above the root and are not folded into one octave: a ninth is 14 and
// a second is 2, which keeps add9 and add2 apart.
struct QualityEntry
{
    juce::String key;
    std::vector<int> intervals;
};

// Every quality the chord-symbol grammar accepts, in the order of the display
// table's source. The major triad has no key: it is the empty quality.
const std::vector<QualityEntry>& qualityTable()
{
    static const std::vector<QualityEntry> table{
        {"m", {0, 3, 7}},
        {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},
        {"+", {0, 4, 8}},
        {"5", {0, 7}},
        {"sus", {0, 5, 7}},
        {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},
        {"add2", {0, 2, 4, 7}},
        {"add4", {0, 4, 5, 7}},
        {"add9", {0, 4, 7, 14}},
        {"m(add2)", {0, 2, 3, 7}},
        {"m(add4)", {0, 3, 5, 7}},
        {"m(add9)", {0, 3, 7, 14}},
        {"6", {0, 4, 7, 9}},
        {"m6", {0, 3, 7, 9}},
        {"6/9", {0, 4, 7, 9, 14}},
        {"m6/9", {0, 3, 7, 9, 14}},
        {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},
        {"dim7", {0, 3, 6, 9}},
        {"m7b5", {0, 3, 6, 10}},
        {"m(maj7)", {0, 3, 7, 11}},
        {"7sus2", {0, 2, 7, 10}},
        {"7sus4", {0, 5, 7, 10}},
        {"maj7sus4", {0, 5, 7, 11}},
        {"9", {0, 4, 7, 10, 14}},
        {"maj9", {0, 4, 7, 11, 14}},
        {"m9", {0, 3, 7, 10, 14}},
        {"m(maj9)", {0, 3, 7, 11, 14}},
        {"9sus4", {0, 5, 7, 10, 14}},
        {"11", {0, 4, 7, 10, 14, 17}},
        {"maj11", {0, 4, 7, 11, 14, 17}},
        {"m11", {0, 3, 7, 10, 14, 17}},
        {"m(maj11)", {0, 3, 7, 11, 14, 17}},
        {"13", {0, 4, 7, 10, 14, 21}},
        {"maj13", {0, 4, 7, 11, 14, 21}},
        {"m13", {0, 3, 7, 10, 14, 21}},
        {"m13add11", {0, 3, 7, 10, 14, 17, 21}},
        {"m(maj13)", {0, 3, 7, 11, 14, 21}},
        {"13sus4", {0, 5, 7, 10, 14, 21}},
        {"maj13sus4", {0, 5, 7, 11, 14, 21}},
        {"7b5", {0, 4, 6, 10}},
        {"7#5", {0, 4, 8, 10}},
        {"7b9", {0, 4, 7, 10, 13}},
        {"7#9", {0, 4, 7, 10, 15}},
        {"7b13", {0, 4, 7, 10, 20}},
        {"7alt", {0, 4, 8, 10, 13, 15}},
        {"7#11", {0, 4, 7, 10, 18}},
        {"9#11", {0, 4, 7, 10, 14, 18}},
        {"9b5", {0, 4, 6, 10, 14}},
        {"9#5", {0, 4, 8, 10, 14}},
        {"13b9", {0, 4, 7, 10, 13, 21}},
        {"13#9", {0, 4, 7, 10, 15, 21}},
        {"13#11", {0, 4, 7, 10, 14, 18, 21}},
        {"maj7#5", {0, 4, 8, 11}},
        {"maj9#5", {0, 4, 8, 11, 14}},
        {"maj13(#5)", {0, 4, 8, 11, 14, 21}},
        {"maj7(#11)", {0, 4, 7, 11, 18}},
        {"maj9(#11)", {0, 4, 7, 11, 14, 18}},
        {"maj13(#11)", {0, 4, 7, 11, 14, 18, 21}},
        {"m7#11", {0, 3, 7, 10, 18}},
        {"m9#11", {0, 3, 7, 10, 14, 18}},
        {"m13(#11)", {0, 3, 7, 10, 14, 18, 21}},
        {"maj7(#5)", {0, 4, 8, 11}},
    };

    return table;
}

// The qualities shown to users and matched against pitch-class sets, in
// matching order: the major triad, then the grammar's qualities without the
// five spellings that duplicate an earlier entry's sound.
constexpr const char* displayQualityNames[] = {
    "",         "m",         "dim",       "aug",       "5",          "sus2",     "sus4",  "add2",    "add4",
    "m(add2)",  "m(add4)",   "6",         "m6",        "6/9",        "m6/9",     "7",     "maj7",    "m7",
    "dim7",     "m7b5",      "m(maj7)",   "7sus2",     "7sus4",      "maj7sus4", "9",     "maj9",    "m9",
    "m(maj9)",  "9sus4",     "11",        "maj11",     "m11",        "m(maj11)", "13",    "maj13",   "m13",
    "m13add11", "m(maj13)",  "13sus4",    "maj13sus4", "7b5",        "7#5",      "7b9",   "7#9",     "7b13",
    "7alt",     "7#11",      "9#11",      "9b5",       "9#5",        "13b9",     "13#9",  "13#11",   "maj7#5",
    "maj9#5",   "maj13(#5)", "maj7(#11)", "maj9(#11)", "maj13(#11)", "m7#11",    "m9#11", "m13(#11)"};

// Accepts either case and returns -1 for other characters. A lower-case b in this position is the
// note B, not a flat.
int naturalPitchClass(juce::juce_wchar letter) noexcept
{
    switch (juce::CharacterFunctions::toUpperCase(letter))
    {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
    }
}

bool isAccidental(juce::juce_wchar c) noexcept
{
    return c == '#' || c == 'b';
}

// The bar count of a ":" suffix, or a failure. Digits beyond what fits are
// still "a positive integer" but necessarily out of range.
juce::Result parseBarsSuffix(const juce::String& suffix, int& bars)
{
    if (suffix.isEmpty() || !suffix.containsOnly("0123456789"))
        return juce::Result::fail("bars suffix must be a positive integer");

    long long value = 0;

    // Capping at 1000 on each digit keeps a long run of digits from overflowing, and the capped
    // value still fails the range check below.
    for (const auto c : suffix)
        value = std::min(value * 10 + (c - '0'), 1000LL);

    if (value < 1 || value > 64)
        return juce::Result::fail("bars suffix must be between 1 and 64");

    bars = static_cast<int>(value);
    return juce::Result::ok();
}
} // namespace

const std::array<juce::String, 12>& sharpNoteNames()
{
    // Pitch classes index this array, and black keys have sharp names, so a chord typed as Bb is
    // labelled A#.
    static const std::array<juce::String, 12> names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

int pitchClassOfNoteName(const juce::String& text)
{
    const auto name = text.trim();

    if (name.isEmpty())
        return -1;

    const auto natural = naturalPitchClass(name[0]);

    if (natural < 0)
        return -1;

    // Looks no further than the second character; what follows the note name is ignored. Callers
    // that need the whole text to be a note name compare noteNameLength with its length.
    const auto accidental = name.length() >= 2 ? name[1] : juce::juce_wchar(0);
    const auto shift = accidental == '#' ? 1 : (accidental == 'b' ? -1 : 0);
    // Cb comes to 0 - 1 = -1, which has to wrap round to 11.
    return pitchClassOf(natural + shift);
}

// Counts the characters the note name takes at the start of the text: 2 for Bb7, 1 for C7, 0 when
// no note letter leads. The text is not trimmed here, so a leading space gives 0.
int noteNameLength(const juce::String& text)
{
    if (text.isEmpty() || naturalPitchClass(text[0]) < 0)
        return 0;

    return text.length() >= 2 && isAccidental(text[1]) ? 2 : 1;
}

std::vector<int> chordQualityIntervals(const juce::String& quality)
{
    const auto key = quality.trim();

    if (key.isEmpty())
        return {0, 4, 7};

    // Keys match exactly, including case. An empty result can stand for an unknown quality because
    // no entry has an empty interval list.
    const auto& table = qualityTable();
    const auto found = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.key == key; });
    return found != table.end() ? found->intervals : std::vector<int>{};
}

juce::Result parseChordSymbol(const juce::String& text, ChordSymbol& out)
{
    auto s = text.trim();

    if (s.isEmpty())
        return juce::Result::fail("chord symbol must not be empty");

    // Empty text leaves out untouched, whereas a failure after this point leaves it reset or
    // partly filled, so callers should use it only on success.
    out = ChordSymbol{};

    // The bar count has to go before the slash is examined: in C/E:2 the text after the slash
    // would otherwise be E:2, which is no note name.
    if (const auto colon = s.lastIndexOfChar(':'); colon >= 0)
    {
        if (const auto barsResult = parseBarsSuffix(s.substring(colon + 1).trim(), out.bars); barsResult.failed())
            return barsResult;

        s = s.substring(0, colon).trim();
    }

    // A slash names a bass only when a note name, and nothing else, follows
    // it; otherwise it belongs to the quality, as in "6/9".
    if (const auto slash = s.lastIndexOfChar('/'); slash >= 0)
    {
        const auto bass = s.substring(slash + 1).trim();

        // For 6/9 the note name length of "9" is 0 against a text length of 1, so the slash stays.
        // C6/9/E splits at its last slash into C6/9 over E.
        if (noteNameLength(bass) == bass.length())
        {
            out.bass = pitchClassOfNoteName(bass);
            s = s.substring(0, slash).trim();
        }
    }

    // Tested once the suffix is gone, so R:2 is a rest of two bars.
    if (s == "R")
    {
        out.isRest = true;
        return juce::Result::ok();
    }

    // An accidental right after the letter belongs to the root: Bbm7 is B flat with quality m7,
    // and Cb5 is C flat with quality 5.
    const auto rootLength = noteNameLength(s);

    if (rootLength == 0)
        return juce::Result::fail("invalid chord root");

    out.root = pitchClassOfNoteName(s.substring(0, rootLength));
    out.quality = s.substring(rootLength).trim();
    out.intervals = chordQualityIntervals(out.quality);

    if (out.intervals.empty())
        return juce::Result::fail("unsupported chord quality '" + out.quality + "'");

    return juce::Result::ok();
}

// Folds the pitches into pitch classes above root, sorted and without duplicates, so that two
// chords can be compared as plain vectors. {0, 4, 7, 14} over 0 becomes {0, 2, 4, 7}.
std::vector<int> relativePitchClasses(const std::vector<int>& pitches, int root)
{
    std::vector<int> classes;
    classes.reserve(pitches.size());

    for (const auto pitch : pitches)
        classes.push_back(pitchClassOf(pitch - root));

    std::sort(classes.begin(), classes.end());
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    return classes;
}

// Numbers the role an interval plays: 1 root, 2 third, 3 fifth, 4 seventh, 5 ninth, 6 eleventh, 7
// thirteenth. The tests run from the widest interval down, and the octave matters: 15 is a raised
// ninth and gives 5, while 3 is a minor third and gives 2.
int functionalTone(int interval) noexcept
{
    if (interval >= 19)
        return 7;
    if (interval >= 16)
        return 6;
    if (interval >= 12)
        return 5;

    // Inside the first octave a second counts as a ninth, a fourth as an eleventh and a sixth as a
    // thirteenth, so sus2, sus4 and 6 chords share roles with the extended ones.
    switch (pitchClassOf(interval))
    {
    case 0: return 1;
    case 1:
    case 2: return 5;
    case 3:
    case 4: return 2;
    case 5: return 6;
    case 6:
    case 7:
    case 8: return 3;
    case 9: return 7;
    default: return 4;
    }
}

const std::vector<ChordQuality>& chordQualityTable()
{
    static const std::vector<ChordQuality> table = []
    {
        std::vector<ChordQuality> rows;

        for (const auto* name : displayQualityNames)
        {
            ChordSymbol symbol;

            // The root C makes the name a full symbol. A display name must not begin with # or b,
            // which would be read as the root's accidental, and a name the parser refuses gets no
            // row.
            if (parseChordSymbol(juce::String("C") + name, symbol).failed())
                continue;

            ChordQuality row{name, relativePitchClasses(symbol.intervals, 0), {}};

            // In a diminished seventh the sixth above the root is the
            // doubly flattened seventh, not a thirteenth.
            const auto isDiminishedSeventh = row.name == "dim7";

            for (const auto interval : symbol.intervals)
            {
                const auto tone = isDiminishedSeventh && interval == 9 ? 4 : functionalTone(interval);
                // The role comes from the unfolded interval and the pitch class from the folded
                // one, so the 14 of a 9 chord is stored as (5, 2).
                row.tones.emplace_back(tone, pitchClassOf(interval));
            }

            rows.push_back(std::move(row));
        }

        return rows;
    }();

    return table;
}

juce::String chordLabel(const Harmony& harmony)
{
    if (harmony.isRest)
        return "Rest";

    // Keeps the root within the twelve names indexed below.
    if (harmony.root < 0 || harmony.root > 11)
        return "Unknown";

    auto label = sharpNoteNames()[static_cast<size_t>(harmony.root)];

    if (!harmony.named)
    {
        label << "?";
    }
    else if (harmony.overridden || harmony.qualityName == "Override")
    {
        const auto& table = chordQualityTable();
        // The match needs harmony.intervals in the form of the rows, ascending pitch classes above
        // the root without duplicates: {0, 3, 7} finds m, but a list holding 14 finds nothing and
        // is shown as a question mark. The earliest matching row wins.
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const auto& q) { return q.pitchClasses == harmony.intervals; });
        label << (row != table.end() ? row->name : juce::String("?"));
    }
    else
    {
        label << harmony.qualityName;
    }

    // A negative bass means none, and a bass equal to the root adds nothing: root 0 with bass 4
    // reads C/E, with bass 0 just C.
    if (harmony.bass >= 0 && pitchClassOf(harmony.bass) != harmony.root)
        label << "/" << sharpNoteNames()[static_cast<size_t>(pitchClassOf(harmony.bass))];

    return label;
}
} // namespace Dunvane
