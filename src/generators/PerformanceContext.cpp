/*
 * Turns the chords of a Pattern into a timeline that a rhythm can play: which notes belong to
 * which chord, when chords change, and where the rhythm strikes them. prepare must succeed first,
 * because the tone lookups read the pitches, ends, indexes and hits it leaves in the context. A
 * caller then takes the tones of a hit, may fit them to a pitch range, and writes notes with
 * emitNote into a separate output Pattern. finish checks that output and moves it to the caller,
 * so a failure leaves the caller's Pattern as it was.
 */
#include "generators/PerformanceContext.h"

#include "generators/SeededHash.h"
#include "model/PitchContext.h"
#include "model/ProjectValidation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace Dunvane
{
namespace
{
// Slack for comparing beats, so that sums of steps and durations that differ by rounding still
// count as equal.
constexpr double eps = 1e-9;
constexpr double sixteenth = 0.0625; // how close note starts must be to sound as one onset
// Counts pedal events as well as notes, since emitNote adds both before comparing.
constexpr std::size_t maxPerformedEvents = 2048;
constexpr int stopOnLastChord = 2;

// pitchOf adds this offset and emitNote subtracts it again for fixed notes. Both must use the same
// clamped value, or a fixed note would sound in another octave than the one chosen.
int clampedRegisterOffset(const Performance& p) noexcept
{
    return std::clamp(static_cast<int>(p.modifiers.registerOffset), -6, 6);
}

// The fractions are whole MIDI velocities over 127, so emitNote gets 55, 100 or 127 back when it
// scales by 127.
double levelVelocity(std::uint8_t level) noexcept
{
    switch (level)
    {
        case 1: return 55.0 / 127.0;
        case 2: return 100.0 / 127.0;
        default: return 1.0;
    }
}

// The chance that placeHits leaves a hit out. Bars count from 0. Variation 1 touches hits off the
// beat, 2 leaves every fourth bar (0, 4, 8) whole, and 3 acts on the bar that ends each group of
// four (3, 7, 11) and on the last bar.
double variationChance(int variation, double positionInBar, int bar, int lastBar) noexcept
{
    switch (variation)
    {
        case 1: return std::abs(positionInBar - std::round(positionInBar)) > eps ? 0.15 : 0.0;
        case 2: return bar % 4 != 0 ? 0.25 : 0.0;
        case 3: return (bar % 4 == 3 || bar == lastBar) ? 0.3 : 0.0;
        default: return 0.0;
    }
}

// The seeded draw that decides whether a hit is left out; it depends only on
// the step number and the seed, so a take repeats exactly.
double variationDraw(double beat, double stepBeats, std::int32_t seed) noexcept
{
    // Rounding to the nearest step, rather than down, gives 1.4999999999 and 1.5 the same number
    // on a 0.25 grid (6), so a rounding error in the beat can't change the draw.
    const auto n = static_cast<std::uint64_t>(std::llround(beat / stepBeats));
    const auto x = static_cast<std::uint32_t>(n * 0x9E3779B9ull) ^ static_cast<std::uint32_t>(seed);
    return unitInterval(lowbias32(x ^ 0x7A11C0DEu));
}

juce::Result validateGroove(const Groove& g)
{
    // NaN would slip through both range comparisons, so finiteness is tested first.
    if (!std::isfinite(g.length) || g.length < 0.0 || g.length > 1.0)
        return juce::Result::fail("Length must be between short and held");

    const auto& rhythm = g.rhythm;
    if ((rhythm.bars != 1 && rhythm.bars != 2)
        || rhythm.steps.size() != static_cast<std::size_t>(rhythm.bars * stepsPerBar(rhythm.grid)))
        return juce::Result::fail("The rhythm grid does not match its length");

    if (isSilentRhythm(rhythm.steps))
        return juce::Result::fail("Turn on at least one step of the rhythm.");

    if (g.octaves < 1 || g.octaves > 3)
        return juce::Result::fail("Range must be one to three octaves");

    // In 64 bits: a lowest note near the int limit must be refused, not overflow.
    if (g.lowestNote.has_value()
        && (*g.lowestNote < 0 || static_cast<std::int64_t>(*g.lowestNote) + 12 * std::int64_t{g.octaves} > 128))
        return juce::Result::fail("The Range must stay within MIDI notes 0 to 127");

    return juce::Result::ok();
}
} // namespace

// The top is exclusive: a lowest note of 48 with two octaves gives 48 and 72, which admits 48 to
// 71. That is why validateGroove accepts a sum of exactly 128, whose highest note is 127.
PitchRange PitchRange::of(const Groove& groove) noexcept
{
    if (!groove.lowestNote.has_value())
        return {};

    const int lowest = *groove.lowestNote;
    return {lowest, lowest + 12 * groove.octaves, true};
}

// The output starts as a copy so that the length, modifiers and pedal events carry over, and then
// loses its notes. Pedal ids are reserved because those events stay in the output beside the new
// notes.
PerformanceContext::PerformanceContext(const Performance& input) : source(input), output(input)
{
    output.notes.clear();
    for (const auto& pedal : input.pedal)
        usedIds.insert(pedal.id);
}

// ---------------------------------------------------------------------------
// Validation and the flow of prepare

juce::Result PerformanceContext::prepare(const Groove& groove)
{
    if (auto r = validateGroove(groove); r.failed())
        return r;

    if (auto r = validatePerformanceInProject(source); r.failed())
        return r;

    notePitches.clear();
    noteEnds.clear();
    for (const auto& note : source.notes)
    {
        // pitchOf resolves targets against a default PitchContext, with no chord or key supplied,
        // so a note whose target depends on such a context can't be given a pitch here.
        if (note.target.basis != TargetBasis::fixed)
            return juce::Result::fail("Perform needs written chords. Convert adaptive notes to Written Notes first.");

        // Both lists run parallel to the source notes. The ends are kept apart from the written
        // durations because trimOverlaps shortens them later, while the source notes stay
        // untouched.
        notePitches.push_back(pitchOf(note, 0));
        noteEnds.push_back(note.startBeat + note.durationBeats);
    }

    excludeMelodyNotes();
    // True when every note was taken for melody, and also when there are no notes at all.
    if (std::find(excludedNotes.begin(), excludedNotes.end(), false) == excludedNotes.end())
        return juce::Result::fail("There are no chords to perform");

    buildChordTimeline(groove);
    cacheChordTones();
    return juce::Result::ok();
}

// The order of steps matters. Broken chords are found from the pitches of single onset groups,
// before those are pooled. Overlaps are trimmed next, because the note index and the pitch spans
// store the trimmed ends. Chords are read through both, hits need the chord starts and the section
// end, and releases need the final list of hits, including an added last strike.
void PerformanceContext::buildChordTimeline(const Groove& groove)
{
    buildOnsetGroups();
    groupChords = groupBrokenChords(onsetGroups);

    // The held-note test compares whole broken chords, so each group sees the
    // pitches of its chord.
    for (std::size_t first = 0; first < onsetGroups.size();)
    {
        // Groups of one chord are neighbours, since groupBrokenChords gives a group either its own
        // index or that of the group before it. One forward scan therefore finds the whole chord.
        std::size_t last = first;
        std::set<int> pitches;
        for (; last < onsetGroups.size() && groupChords[last] == groupChords[first]; ++last)
            pitches.insert(onsetGroups[last].pitches.begin(), onsetGroups[last].pitches.end());
        for (std::size_t g = first; g < last; ++g)
            onsetGroups[g].pitches = pitches;
        first = last;
    }

    trimOverlaps();
    indexNotesByStart();
    buildPitchSpans();
    buildChords();
    placeHits(groove);
    if (groove.ending == stopOnLastChord)
        strikeLastChordAtItsEntry(groove);
    setReleases();
}

// Gathers chord-note starts into onset groups. Each start is compared with the latest one in the
// group, not the first, so a quick roll can chain: starts at 0, 0.05 and 0.1 form one group
// although its ends are more than a sixteenth of a beat apart.
void PerformanceContext::buildOnsetGroups()
{
    std::vector<double> onsets;
    for (std::size_t i = 0; i < source.notes.size(); ++i)
        if (isChordNote(i))
            onsets.push_back(source.notes[i].startBeat);

    std::sort(onsets.begin(), onsets.end());
    onsets.erase(std::unique(onsets.begin(), onsets.end()), onsets.end());

    onsetGroups.clear();
    for (const double onset : onsets)
    {
        if (!onsetGroups.empty() && onset - onsetGroups.back().lastOnset <= sixteenth + eps)
        {
            onsetGroups.back().lastOnset = onset;
            continue;
        }

        OnsetGroup group;
        group.start = group.lastOnset = onset;
        // Placeholder ends that the first note of the group replaces. Each group gets at least one
        // note in the second pass, because its start came from a chord note.
        group.earliestEnd = std::numeric_limits<double>::max();
        group.latestEnd = 0.0;
        onsetGroups.push_back(group);
    }

    for (std::size_t i = 0; i < source.notes.size(); ++i)
    {
        if (!isChordNote(i))
            continue;

        auto& group = onsetGroups[groupOfNote(i)];
        group.earliestEnd = std::min(group.earliestEnd, noteEnds[i]);
        group.latestEnd = std::max(group.latestEnd, noteEnds[i]);
        group.pitches.insert(notePitches[i]);
    }
}

// Picks the last group that starts no later than the note, which needs the groups in order of
// start. A note in the middle of a roll thus finds the group that the roll opened.
std::size_t PerformanceContext::groupOfNote(std::size_t noteIndex) const
{
    const double start = source.notes[noteIndex].startBeat;
    std::size_t found = 0;
    for (std::size_t g = 0; g < onsetGroups.size() && onsetGroups[g].start <= start + eps; ++g)
        found = g;
    return found;
}

// Cuts notes that spill slightly into the next chord, so that the spill isn't read as part of that
// chord. A spill counts as slight up to an eighth of the note's length or a quarter beat,
// whichever is more. A note from 0 to 4.2 may spill 0.525 beats, so a chord from 4 to 8 can cut it
// back to 4, while one that starts at 3 can't.
void PerformanceContext::trimOverlaps()
{
    sectionEnd = 0.0;
    for (std::size_t j = 0; j < source.notes.size(); ++j)
    {
        if (!isChordNote(j))
            continue;

        const double d = source.notes[j].durationBeats;
        const double e = noteEnds[j];
        const std::size_t own = groupOfNote(j);
        const double earliest = e - std::max(d / 8.0, 0.25) - eps;

        for (std::size_t k = own + 1; k < onsetGroups.size() && onsetGroups[k].start < e - eps; ++k)
        {
            const auto& later = onsetGroups[k];
            if (later.start < earliest)
                continue;

            // The later group must belong to another chord, ring on past this note, and share no
            // more than half its own length with it. Otherwise the overlap is taken as a real hold
            // and kept.
            if (groupChords[k] != groupChords[own] && e + eps < later.latestEnd
                && e - later.start <= 0.5 * (later.latestEnd - later.start) + eps && shouldCutHeldNote(j, own, k))
            {
                noteEnds[j] = later.start;
                break;
            }
        }

        // The section ends with the last trimmed chord note, or with the Pattern if that is
        // sooner. Hits and releases stop there, so silence after the chords stays silent.
        sectionEnd = std::max(sectionEnd, std::min(source.lengthBeats, noteEnds[j]));
    }
}

void PerformanceContext::indexNotesByStart()
{
    notesByStart.clear();
    for (std::size_t i = 0; i < source.notes.size(); ++i)
        if (isChordNote(i))
            notesByStart.push_back(i);

    std::stable_sort(notesByStart.begin(), notesByStart.end(), [this](std::size_t a, std::size_t b) {
        return source.notes[a].startBeat < source.notes[b].startBeat;
    });

    // The running maximum tells soundingTones when to stop walking back. With ends 2, 4 and 8 in
    // order of start, a search at beat 5 looks at the third note, then stops at the second, as
    // nothing that began by then lasts beyond 4.
    latestEndByStart.clear();
    double latest = -std::numeric_limits<double>::max();
    for (const auto i : notesByStart)
    {
        latest = std::max(latest, noteEnds[i]);
        latestEndByStart.push_back(latest);
    }
}

// Joins notes of one pitch that touch or overlap, so 0 to 2 and 2 to 4 become a single span from 0
// to 4. Sorting by start first means that comparing with the last merged span is enough.
void PerformanceContext::buildPitchSpans()
{
    pitchSpans.clear();
    for (std::size_t i = 0; i < source.notes.size(); ++i)
        if (isChordNote(i))
            pitchSpans[notePitches[i]].emplace_back(source.notes[i].startBeat, noteEnds[i]);

    for (auto& [pitch, spans] : pitchSpans)
    {
        std::sort(spans.begin(), spans.end());
        std::vector<Interval> merged;
        for (const auto& span : spans)
        {
            if (!merged.empty() && span.first <= merged.back().second + eps)
                merged.back().second = std::max(merged.back().second, span.second);
            else
                merged.push_back(span);
        }
        spans = std::move(merged);
    }
}

// Decides where the harmony changes. A chord with the same pitches as the one before, at least one
// of them still ringing just before it starts, becomes a held span of that chord and not a new
// one. C E G from 0 to 4 and again from 4 to 8 is one chord, because the pitch spans join. If the
// first ends at 3.5, the second is a new chord.
void PerformanceContext::buildChords()
{
    chordStarts.clear();
    chordSampleBeats.clear();
    heldSpans.clear();

    std::vector<int> previous;
    for (std::size_t first = 0; first < onsetGroups.size();)
    {
        std::size_t last = first;
        while (last + 1 < onsetGroups.size() && groupChords[last + 1] == groupChords[first])
            ++last;

        const double s = onsetGroups[first].start;
        const double l = onsetGroups[last].lastOnset;
        // Sampled at the last onset, when the notes of a rolled chord have all entered.
        auto pitches = soundingPitches(l, s, l);

        const auto ringsInto = [this, s](int pitch) {
            const double probe = s - sixteenth;
            const auto found = pitchSpans.find(pitch);
            if (found == pitchSpans.end())
                return false;
            return std::any_of(found->second.begin(), found->second.end(), [probe](const Interval& span) {
                return span.first <= probe + eps && probe < span.second - eps;
            });
        };

        if (!chordStarts.empty() && pitches == previous && !pitches.empty()
            && std::any_of(pitches.begin(), pitches.end(), ringsInto))
        {
            heldSpans.push_back({s, l, chordStarts.size() - 1});
        }
        else
        {
            chordStarts.push_back(s);
            chordSampleBeats.push_back(l);
            previous = std::move(pitches);
        }

        first = last + 1;
    }
}

// Finds for each chord the beat at which a later chord is first struck. Chords without hits are
// passed over: with chords at 0, 4 and 8 and no hit for the second, the first gets the third's
// first hit. The section end doubles as the mark for a chord without hits, which works because
// hits lie before it.
void PerformanceContext::setReleases()
{
    std::vector<double> firstHits(chordStarts.size(), sectionEnd);
    for (std::size_t k = 0; k < hits.size(); ++k)
        if (startsChord(k))
            firstHits[hits[k].chordIndex] = hits[k].beat;

    nextHitBeats.assign(chordStarts.size(), sectionEnd);
    for (std::size_t c = 0; c < chordStarts.size(); ++c)
    {
        for (std::size_t later = c + 1; later < chordStarts.size(); ++later)
        {
            if (firstHits[later] < sectionEnd)
            {
                nextHitBeats[c] = firstHits[later];
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Melody notes, broken chords and held notes

void PerformanceContext::excludeMelodyNotes()
{
    // Finds melody notes played over held chords, so that they don't become chord tones. A
    // candidate lasts two beats at most, stands outside any block chord and lies above longer
    // notes of at least three pitch classes. It is left out only if another candidate over a
    // shared chord note follows or precedes it closely. Over C E G held for four beats, an upper E
    // from 0 to 1 and F from 1 to 2 are both excluded, but a lone upper note stays.
    const auto count = source.notes.size();
    excludedNotes.assign(count, false);

    const auto startOf = [this](std::size_t i) { return source.notes[i].startBeat; };
    const auto endOf = [this](std::size_t i) { return noteEnds[i]; };

    std::vector<bool> candidate(count, false);
    std::vector<std::set<int>> covers(count); // pitches of the lower notes that cover each note

    for (std::size_t i = 0; i < count; ++i)
    {
        const double si = startOf(i);
        const double ei = endOf(i);

        bool inBlockChord = false;
        for (std::size_t j = 0; j < count && !inBlockChord; ++j)
            inBlockChord = j != i && std::abs(startOf(j) - si) <= sixteenth && std::abs(endOf(j) - ei) <= sixteenth;
        if (inBlockChord)
            continue;

        bool coveredFromAbove = false;
        for (std::size_t j = 0; j < count; ++j)
        {
            if (j == i)
                continue;

            const double sj = startOf(j);
            const double ej = endOf(j);
            // A covering note must sound by the start of this one and last to its end. A note that
            // starts with it and ends at about the same time doesn't count as cover.
            if (sj > si + sixteenth || ej < ei - eps || (sj > si - sixteenth && ej <= ei + sixteenth))
                continue;

            if (notePitches[j] >= notePitches[i])
            {
                coveredFromAbove = true;
                break;
            }
            covers[i].insert(notePitches[j]);
        }

        std::set<int> classes;
        // Octave doublings count once, and the second modulo keeps negative pitches in 0 to 11.
        for (const int p : covers[i])
            classes.insert(((p % 12) + 12) % 12);

        candidate[i] = !coveredFromAbove && classes.size() > 2 && ei - si <= 2.000000001;
    }

    const auto sharesCover = [&covers](std::size_t a, std::size_t b) {
        return std::any_of(covers[a].begin(), covers[a].end(), [&](int p) { return covers[b].count(p) > 0; });
    };

    for (std::size_t i = 0; i < count; ++i)
    {
        if (!candidate[i] || excludedNotes[i])
            continue;

        for (std::size_t j = 0; j < count; ++j)
        {
            if (j == i || !candidate[j] || !sharesCover(i, j))
                continue;

            // Line neighbours may be up to a quarter beat apart or overlapping by as much, in
            // either order.
            if (std::abs(startOf(j) - endOf(i)) <= 0.250000001 || std::abs(startOf(i) - endOf(j)) <= 0.250000001)
            {
                excludedNotes[i] = true;
                break;
            }
        }
    }
}

// Returns, for each group, the index of the group that opens its chord. A group joins the chord
// before it when it starts within half a beat of the chord's start, rings about as long as its
// predecessor, isn't part of an even figure and repeats no pitch. Distinct pitches at 0, 0.1 and
// 0.2 that all end at 4 give 0, 0, 0.
std::vector<std::size_t> groupBrokenChords(const std::vector<OnsetGroup>& groups)
{
    const auto n = groups.size();
    std::vector<std::size_t> chordOf(n);
    if (n == 0)
        return chordOf;

    std::set<int> running = groups[0].pitches;
    double runningEarliestEnd = groups[0].earliestEnd;

    for (std::size_t i = 1; i < n; ++i)
    {
        chordOf[i] = i;
        const auto& g = groups[i];
        const auto& before = groups[i - 1];
        const std::size_t chord = chordOf[i - 1];

        const double c = g.start;
        const double d = g.latestEnd;
        const double gap = c - before.start;
        const double len = d - c;
        // Of the earlier group's two ends, the one nearer this group's end is used, so a single
        // short or long note in it doesn't hide that the rest are released together.
        const double nearerEnd =
            std::abs(before.earliestEnd - d) < std::abs(before.latestEnd - d) ? before.earliestEnd : before.latestEnd;
        const double prev = nearerEnd - c;

        const double a = std::min(len, prev);
        const double b = std::max(len, prev);
        // There are two ways to belong. Close onsets need only roughly similar remaining lengths,
        // within a factor of two. Wider gaps need lengths within a quarter of each other, notes of
        // the chord that keep sounding long enough, and an end later than the previous group's.
        const bool close = gap < 0.249999999 && a > 1e-9 && a >= 0.5 * b - 1e-9;
        const bool together = a >= 0.75 * b - 1e-9 && runningEarliestEnd - c >= 0.5 * len - 1e-9
                              && d >= before.latestEnd + 0.5 * gap - 1e-9;

        // An evenly spaced run of onsets longer than half a beat is a figure
        // the player spells out, not a rolled chord.
        const auto sameGap = [&](std::size_t k) { return std::abs((groups[k].start - groups[k - 1].start) - gap) < 1e-6; };
        std::size_t f = i - 1;
        while (f > 0 && sameGap(f))
            --f;
        std::size_t last = i;
        while (last + 1 < n && sameGap(last + 1))
            ++last;
        // A run that began before the current chord counts as a figure too, so its tail can't be
        // gathered into a chord after its head was split off.
        const bool figure = f < chord || groups[last].start - groups[f].start > 0.500000001;

        // A pitch the chord already holds means a new strike, not one more note of the roll.
        const bool repeatsPitch =
            std::any_of(g.pitches.begin(), g.pitches.end(), [&](int p) { return running.count(p) > 0; });

        if (c - groups[chord].start <= 0.500000001 && (close || together) && !figure && !repeatsPitch)
        {
            chordOf[i] = chord;
            runningEarliestEnd = std::min(runningEarliestEnd, g.earliestEnd);
        }
        else
        {
            running.clear();
            runningEarliestEnd = g.earliestEnd;
        }

        running.insert(g.pitches.begin(), g.pitches.end());
    }

    return chordOf;
}

// Called by trimOverlaps once the overlap is known to be short. A later chord of several pitches
// cuts a note that lasted about a beat or more, or one within an octave of any of its pitches. A
// single later note needs more evidence, since it may be a melody note passing over a chord that
// is meant to ring.
bool PerformanceContext::shouldCutHeldNote(std::size_t j, std::size_t noteGroup, std::size_t laterGroup) const
{
    const auto& own = onsetGroups[noteGroup];
    const auto& later = onsetGroups[laterGroup];
    const int pj = notePitches[j];
    const double sj = source.notes[j].startBeat;
    const double ej = noteEnds[j];

    if (later.pitches.size() >= 2)
    {
        if (ej - sj >= 0.999999999)
            return true;
        return std::any_of(later.pitches.begin(), later.pitches.end(), [pj](int p) { return std::abs(p - pj) <= 12; });
    }

    if (later.pitches.empty())
        return false;

    // A single new note.
    const int b = *later.pitches.begin();
    // A lone note above this group's chord, with another onset following before or just after the
    // held note ends, looks like a moving line and leaves the note whole.
    if (!own.pitches.empty() && *own.pitches.rbegin() < b && laterGroup + 1 < onsetGroups.size()
        && onsetGroups[laterGroup + 1].start <= ej + sixteenth + eps)
        return false;

    std::vector<int> overlapping; // pitches of the chord's notes that end just after the new note
    for (std::size_t i = 0; i < source.notes.size(); ++i)
    {
        if (!isChordNote(i) || groupChords[groupOfNote(i)] != groupChords[noteGroup])
            continue;

        const double si = source.notes[i].startBeat;
        const double writtenEnd = si + source.notes[i].durationBeats;
        if (noteEnds[i] > later.start + eps && noteEnds[i] <= later.start + std::max((writtenEnd - si) / 8.0, 0.25) + eps)
            overlapping.push_back(notePitches[i]);
    }

    if (overlapping.size() >= 2 && own.pitches.size() > 1)
        return true;

    // A step to the new note must be under eight semitones: from 60 to 67 can still cut, from 60
    // to 68 can't.
    const int a = std::abs(pj - b);
    if (a >= 8)
        return false;
    if (own.pitches.size() == 1)
        return true;
    if (overlapping.empty())
        return false;

    int nearest = std::numeric_limits<int>::max();
    for (const int p : overlapping)
        nearest = std::min(nearest, std::abs(p - b));
    return a == nearest;
}

// ---------------------------------------------------------------------------
// The hit timeline

std::size_t PerformanceContext::placeHits(const Groove& groove)
{
    const auto& rhythm = groove.rhythm;
    const double stepLength = rhythm.stepBeats();
    const auto stepCount = static_cast<std::int64_t>(rhythm.steps.size());
    // How far a hit may lie from a chord start and still belong to it. A step of 0.25 allows just
    // under 0.125 beats and a step of 0.125 allows 0.0625, which is also the least.
    const double t = std::max(sixteenth, std::min(stepLength / 2.0 - eps, 0.125));
    hitTolerance = t;

    hits.clear();
    backbeatBars.clear();
    hitCounts.clear();

    // The slack puts a section that ends exactly on a bar line in the bar before it: an end of 16
    // gives bar 3, not 4.
    const auto lastBar = static_cast<int>(std::floor((sectionEnd - eps) / 4.0));
    if (stepCount == 0) // prepare refuses such a rhythm; a direct caller gets no hits
        return chordStarts.size();

    for (std::size_t i = 0; i < chordStarts.size(); ++i)
    {
        double c = chordStarts[i];
        const bool isLast = i + 1 == chordStarts.size();
        const double o = isLast ? sectionEnd : chordStarts[i + 1];
        if (o <= c + eps)
            continue;

        // The search starts one tolerance early, and the chord before stops one tolerance early,
        // so a step near a change goes to the new chord alone. With a chord at 4.05 on a 0.25
        // grid, its first step is beat 4, and the last step of the chord before is 3.75.
        const double q = std::max(c - t, 0.0) - eps;
        auto u = groove.followsChords ? std::int64_t{0} : static_cast<std::int64_t>(std::ceil(q / stepLength));

        // When the rhythm restarts with each chord, a start that is slightly off moves to the
        // nearest step, so the hits that follow land on the grid.
        const double snapped = std::round(c / stepLength) * stepLength;
        if (std::abs(snapped - c) <= t + eps && q <= snapped)
            c = snapped;
        const bool offGrid = groove.followsChords && std::abs(c / stepLength - std::round(c / stepLength)) > 1e-6;

        const double limit = isLast ? o : o - t;
        bool firstHit = true;

        for (;; ++u)
        {
            const double w = static_cast<double>(u) * stepLength;
            const double h = groove.followsChords ? w + c : w;
            if (h >= limit - eps)
                break;

            const auto step = static_cast<std::int32_t>(u % stepCount);
            auto level = rhythm.steps[static_cast<std::size_t>(step)];
            const auto bar = static_cast<int>(std::floor((h + eps) / 4.0));
            // This ending fills the second half of the last bar: steps from its third beat on that
            // would rest are struck instead.
            if (groove.ending == 1 && bar == lastBar && h - 4.0 * bar >= 1.999999999 && level == restLevel)
                level = hitLevel;
            if (level == restLevel)
                continue;

            // A chord that stays off the grid has its accents counted from its own start, as
            // positions in the bar would give no useful strength.
            const double position = offGrid ? std::fmod(w, 4.0) : h - 4.0 * bar;
            const int strength = beatStrength(position);
            if (strength == 2)
                backbeatBars.insert(bar);
            // Counted before variation is applied, like the backbeat bars, so both describe the
            // rhythm as written and include hits that are then dropped.
            ++hitCounts[{i, bar}];

            // The first strike of a chord can't be dropped, so variation doesn't silence a chord
            // change. Other levels than soft and normal are kept too, as are strong beats when
            // they are protected.
            const bool mayDrop = !firstHit && (level == softLevel || level == hitLevel) && groove.variation != 0
                                 && (!protectStrongBeats || strength < 3);
            if (mayDrop
                && variationChance(groove.variation, h - 4.0 * bar, bar, lastBar)
                       > variationDraw(h, stepLength, groove.seed))
                continue;

            hits.push_back({h, levelVelocity(level), i, step, strength, level});
            firstHit = false;
        }
    }

    return chordStarts.size();
}

// Makes sure the last chord is struck where it last enters, which may be a held span rather than
// the chord's start. Nothing is added if a hit lies within the tolerance or the entry is at the
// section end. The new hit goes in by beat, because startsChord and setReleases rely on the order.
void PerformanceContext::strikeLastChordAtItsEntry(const Groove& groove)
{
    const auto& rhythm = groove.rhythm;
    if (chordStarts.empty() || rhythm.steps.empty())
        return;

    const auto last = chordStarts.size() - 1;
    const double entry = lastChordEntry();
    const bool struckThere = std::any_of(hits.begin(), hits.end(), [&](const RhythmHit& hit)
                                         { return std::abs(hit.beat - entry) <= hitTolerance + eps; });
    if (struckThere || entry >= sectionEnd - eps)
        return;

    // The step of the rhythm the entry falls in, counted as placeHits counts.
    const double fromRhythmStart = groove.followsChords ? entry - chordStarts[last] : entry;
    // The small addition stops a quotient just under a whole number from falling into the step
    // before. In a rhythm of sixteen steps of 0.25, an entry at beat 6 is step 24, which wraps to
    // 8.
    const auto stepNumber =
        std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(fromRhythmStart / rhythm.stepBeats() + 1e-6)), 0);
    const auto step = static_cast<std::int32_t>(stepNumber % static_cast<std::int64_t>(rhythm.steps.size()));
    const auto bar = std::floor((entry + eps) / 4.0);

    // A strike that the rhythm would have played later moves here with its accent.
    const auto after = std::upper_bound(hits.begin(), hits.end(), entry,
                                        [](double beat, const RhythmHit& hit) { return beat < hit.beat; });
    const auto level = after != hits.end() ? after->level : hitLevel;
    hits.insert(after, {entry, levelVelocity(level), last, step, beatStrength(entry - 4.0 * bar), level});
}

// Relies on the hits of a chord being next to each other. The index must name an existing hit.
bool PerformanceContext::startsChord(std::size_t hitIndex) const
{
    return hitIndex == 0 || hits[hitIndex].chordIndex != hits[hitIndex - 1].chordIndex;
}

double PerformanceContext::lastChordEntry() const
{
    // Needs at least one chord, since the subtraction would wrap on an empty list. The caller
    // checks this.
    const auto last = chordStarts.size() - 1;
    double entry = chordStarts[last];
    for (const auto& span : heldSpans)
        if (span.chordIndex == last)
            entry = std::max(entry, span.start);
    return entry;
}

// ---------------------------------------------------------------------------
// Tones

bool PerformanceContext::tonePrecedes(const ChordTone& a, const ChordTone& b) const
{
    // Equal pitches come from different chord notes, and the survivor decides
    // which note a performed note copies (chance, octave, hold), so the order
    // must be total for every build to write the same notes: unfixed before
    // fixed, the smaller octave move, the note that rings longer, the earlier note.
    if (a.pitch != b.pitch)
        return a.pitch < b.pitch;
    if (a.fixed != b.fixed)
        return !a.fixed;
    if (std::abs(a.octave) != std::abs(b.octave))
        return std::abs(a.octave) < std::abs(b.octave);
    if (noteEnds[a.noteIndex] != noteEnds[b.noteIndex])
        return noteEnds[a.noteIndex] > noteEnds[b.noteIndex];
    return a.noteIndex < b.noteIndex;
}

std::vector<ChordTone> PerformanceContext::orderTones(std::vector<ChordTone> tones) const
{
    std::sort(tones.begin(), tones.end(), [this](const ChordTone& a, const ChordTone& b) { return tonePrecedes(a, b); });
    // Of equal pitches the first stays, so the sort has to put the preferred tone first.
    tones.erase(std::unique(tones.begin(), tones.end(),
                            [](const ChordTone& a, const ChordTone& b) { return a.pitch == b.pitch; }),
                tones.end());
    return tones;
}

// Collects the tones that sound at a beat. A note sounds from its start up to, but not at, its
// end. Leftovers of an earlier chord are skipped: they began clearly before the span and stop by a
// sixteenth of a beat after it. For a chord at 4, a note from 0 to 4.05 is left out, while a bass
// from 0 to 8 belongs to it.
std::vector<ChordTone> PerformanceContext::soundingTones(double at, double spanStart, double spanEnd) const
{
    std::vector<ChordTone> tones;
    const auto consider = [&](std::size_t i) {
        const double start = source.notes[i].startBeat;
        if (start > at + eps || at >= noteEnds[i] - eps)
            return;

        const bool heldOver = start < spanStart - sixteenth && noteEnds[i] <= spanEnd + sixteenth;
        if (!heldOver)
            tones.push_back({i, notePitches[i], 0, false});
    };

    // Without the index a full scan gives the same tones, because orderTones settles the order
    // afterwards.
    if (notesByStart.empty())
    {
        for (std::size_t i = 0; i < source.notes.size(); ++i)
            if (isChordNote(i))
                consider(i);
    }
    else
    {
        // From the last note that starts by then, back to where no earlier note still sounds.
        auto upper = std::upper_bound(notesByStart.begin(), notesByStart.end(), at + eps,
                                      [this](double beat, std::size_t i) { return beat < source.notes[i].startBeat; });
        for (auto k = static_cast<std::size_t>(upper - notesByStart.begin()); k-- > 0;)
        {
            if (latestEndByStart[k] <= at + eps)
                break;
            consider(notesByStart[k]);
        }
    }

    return orderTones(std::move(tones));
}

std::vector<int> PerformanceContext::soundingPitches(double at, double spanStart, double spanEnd) const
{
    std::vector<int> pitches;
    for (const auto& tone : soundingTones(at, spanStart, spanEnd))
        pitches.push_back(tone.pitch);
    return pitches;
}

namespace
{
// Finds the held span that a hit falls in, starting one tolerance early to match placeHits. The
// pointer leads into the context's own list, so it must not outlive a change to that list.
const HeldSpan* coveringSpan(const PerformanceContext& context, const RhythmHit& hit)
{
    for (const auto& span : context.heldSpans)
        if (span.chordIndex == hit.chordIndex && span.start - context.hitTolerance - eps <= hit.beat
            && hit.beat <= span.lastOnset + eps)
            return &span;
    return nullptr;
}
} // namespace

double PerformanceContext::hitSampleBeat(const RhythmHit& hit) const
{
    const auto* span = coveringSpan(*this, hit);
    // A strike during a roll looks ahead to its last onset: a hit at 0 on a chord rolled from 0 to
    // 0.2 is sampled at 0.2 and gets all its notes. Later hits use their own beat, so notes that
    // have ended drop out.
    return std::max(hit.beat, span != nullptr ? span->lastOnset : chordSampleBeats[hit.chordIndex]);
}

std::vector<ChordTone> PerformanceContext::tonesForHit(const RhythmHit& hit) const
{
    const auto* span = coveringSpan(*this, hit);
    const double s = span != nullptr ? span->start : chordStarts[hit.chordIndex];
    const double l = span != nullptr ? span->lastOnset : chordSampleBeats[hit.chordIndex];
    return soundingTones(std::max(hit.beat, l), s, l);
}

// Tells until when the source itself holds this pitch. With a span from 0 to 4, beat 1 gives 4,
// while beat 5 returns 5, meaning the pitch is free.
double PerformanceContext::sourceBusyEnd(const ChordTone& tone, double at) const
{
    const auto found = pitchSpans.find(notePitches[tone.noteIndex]);
    if (found == pitchSpans.end())
        return at;

    const Interval* last = nullptr;
    for (const auto& span : found->second)
        if (span.first <= at + eps)
            last = &span;

    return last != nullptr && at < last->second - eps ? last->second : at;
}

int PerformanceContext::pitchOf(const NoteEvent& chordNote, int extraOctaves) const
{
    // Added in 64 bits, then clamped. A move that hits the limit yields less than twelve semitones
    // per octave asked for, which toneAtOctave checks for.
    const auto octave = std::clamp<std::int64_t>(std::int64_t{extraOctaves} + clampedRegisterOffset(source)
                                                     + chordNote.octave,
                                                 -6, 6);
    return resolvePitch(chordNote.target, static_cast<int>(octave), PitchContext{});
}

std::optional<ChordTone> PerformanceContext::fixedTone(const ChordTone& tone, int pitch) const
{
    if (pitch < 0 || pitch > 127)
        return std::nullopt;

    // Keeps the stored fixed MIDI note below 128 under a raised register.
    const int r = clampedRegisterOffset(source);
    // emitNote stores the pitch less twelve times the octave and register together. With a
    // register of -2, pitch 120 would be stored as 144, so the octave becomes 2, the two cancel,
    // and 120 is stored.
    const int octave = pitch - 12 * r < 128 ? 0 : -r;
    return ChordTone{tone.noteIndex, pitch, octave, true};
}

std::optional<ChordTone> PerformanceContext::toneAtOctave(const ChordTone& tone, int octaves) const
{
    const auto& note = source.notes[tone.noteIndex];
    const std::int64_t moved = std::int64_t{tone.octave} + note.octave + octaves;
    const int pitch = tone.pitch + 12 * octaves;

    // Moving the note's own octave keeps its written target and scale position. That is allowed
    // only while the total octave stays within four and resolves to exactly the wanted pitch;
    // otherwise the tone becomes a fixed pitch, or nothing if it leaves the MIDI range.
    if (!tone.fixed && std::abs(moved) <= 4 && pitchOf(note, tone.octave + octaves) == pitch)
        return ChordTone{tone.noteIndex, pitch, tone.octave + octaves, false};

    return fixedTone(tone, pitch);
}

// Moves each tone by whole octaves into the range and keeps the chord's lowest note at the bottom.
// The tones must arrive in order of pitch, because the first is taken as the bass. Tones that
// can't be placed within MIDI are dropped, and pitches that coincide after the move are merged.
std::vector<ChordTone> PerformanceContext::fitTonesToRange(std::vector<ChordTone> tones, int octaveShift,
                                                           const PitchRange& range) const
{
    std::vector<ChordTone> placed;
    std::optional<ChordTone> lowestNote;

    for (std::size_t n = 0; n < tones.size(); ++n)
    {
        const auto& tone = tones[n];
        const int p = tone.pitch + 12 * octaveShift;
        int k = 0;
        // Both divisions give the fewest octaves needed. For a range of 48 to 72, pitch 40 goes up
        // one octave to 52, and pitch 85 goes down two to 61.
        if (range.enabled && p < range.lowest)
            k = (range.lowest - p + 11) / 12;
        else if (range.enabled && p >= range.top)
            k = -((p - range.top) / 12) - 1;
        k += octaveShift;

        const auto moved = k == 0 ? std::optional<ChordTone>(tone) : toneAtOctave(tone, k);
        if (n == 0)
            lowestNote = moved;
        else if (moved)
            placed.push_back(*moved);
    }

    const auto inRange = [&range](int pitch) { return pitch >= range.lowest && pitch < range.top; };

    if (range.enabled && lowestNote)
    {
        const auto below = std::find_if(placed.begin(), placed.end(),
                                        [&](const ChordTone& t) { return t.pitch < lowestNote->pitch; });
        if (below != placed.end())
        {
            // Folding can leave another tone under the bass. The bass drops an octave if that
            // stays in range; otherwise the tones below it go up. In 48 to 72, a bass of 47
            // becomes 59 with 52 beneath it. As 47 is out of range, 52 rises to 64.
            if (inRange(lowestNote->pitch - 12))
            {
                if (const auto lowered = toneAtOctave(*lowestNote, -1))
                    lowestNote = lowered;
            }
            else
            {
                for (auto& t : placed)
                    if (t.pitch < lowestNote->pitch && inRange(t.pitch + 12))
                        if (const auto raised = toneAtOctave(t, 1))
                            t = *raised;
            }
        }
    }

    if (lowestNote)
        placed.push_back(*lowestNote);

    return orderTones(std::move(placed));
}

// Picks one shift for the whole progression, so its chords move together. More basses in range
// wins, then more pitches, then the shift nearest the one that suits the median bass. On a full
// tie the lower shift stays, because only a better score replaces it.
int bestOctaveShift(const ChordVoicingList& voicings, const PitchRange& range)
{
    if (voicings.empty())
        return 0;

    const int centre = octaveShiftForFloor(voicings, range.lowest);
    const auto inRange = [&range](int pitch) { return pitch >= range.lowest && pitch < range.top; };

    int best = 0;
    std::tuple<int, int, int> bestScore{-1, -1, std::numeric_limits<int>::min()};
    for (int i = centre - 10; i <= centre + 10; ++i)
    {
        int basses = 0;
        int pitches = 0;
        for (const auto& voicing : voicings)
        {
            if (!voicing.empty() && inRange(voicing.front() + 12 * i))
                ++basses;
            for (const int p : voicing)
                if (inRange(p + 12 * i))
                    ++pitches;
        }

        const std::tuple<int, int, int> score{basses, pitches, -std::abs(centre - i)};
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }

    return best;
}

// Shifts the median bass into the octave that starts at the floor; with an even count the lower
// middle one is used. For a floor of 48, a median of 40 gives 1 and lands on 52, and 73 gives -2
// and lands on 49. Dividing as double lets floor round negative distances down, where integer
// division would give 0 for 40.
int octaveShiftForFloor(const ChordVoicingList& voicings, std::optional<int> floor)
{
    std::vector<int> basses;
    for (const auto& voicing : voicings)
        if (!voicing.empty())
            basses.push_back(voicing.front());

    if (basses.empty() || !floor.has_value())
        return 0;

    std::sort(basses.begin(), basses.end());
    const int median = basses[(basses.size() - 1) / 2];
    return -static_cast<int>(std::floor((median - *floor) / 12.0));
}

// ---------------------------------------------------------------------------
// Writing and handing back

juce::Result PerformanceContext::emitNote(const ChordTone& tone, double startBeat, double durationBeats,
                                          double velocity)
{
    if (output.notes.size() + output.pedal.size() >= maxPerformedEvents)
        return juce::Result::fail("This rhythm makes more than 2048 notes. Use a slower grid or fewer hits.");

    // Cuts the note at the end of the Pattern. If nothing is left, the call succeeds without
    // writing.
    const double duration = std::min(source.lengthBeats - startBeat, durationBeats);
    if (!(duration > eps))
        return juce::Result::ok();

    auto note = source.notes[tone.noteIndex];
    note.startBeat = startBeat;
    note.durationBeats = duration;

    // Held within 1..127 before rounding (the same as after, rounding being
    // monotonic); the default rounding mode gives ties to even.
    const double scaled = velocity * 127.0;
    note.velocity = static_cast<std::int32_t>(std::nearbyint(scaled >= 1.0 ? std::min(scaled, 127.0) : 1.0));
    note.freeTiming = true;

    if (tone.fixed)
    {
        note.octave = tone.octave;
        // The reverse of pitchOf: adding back the octave and register gives the wanted pitch. The
        // chromatic offset is cleared because the pitch already includes it.
        note.target.fixedMidiNote = tone.pitch - 12 * (tone.octave + clampedRegisterOffset(source));
        note.target.chromaticOffset = 0;
        note.scalePosition.reset();
    }
    else
    {
        // The scale position moves with the note, so both keep describing the same pitch.
        note.octave += tone.octave;
        if (note.scalePosition)
            note.scalePosition->octave += tone.octave;
    }

    // The counter runs on across notes, and the loop skips names that a pedal event already uses.
    do
        note.id = "perform-" + juce::String(idCounter++);
    while (usedIds.count(note.id) > 0);
    usedIds.insert(note.id);

    output.notes.push_back(std::move(note));
    return juce::Result::ok();
}

juce::Result PerformanceContext::finish(Performance& target)
{
    if (output.notes.empty())
        return juce::Result::fail("This rhythm plays no notes over these chords.");

    // Checked before the move, so the target changes only on success. After the move the context
    // has no usable output and shouldn't write more notes.
    if (auto r = validatePerformanceInProject(output); r.failed())
        return r;

    target = std::move(output);
    return juce::Result::ok();
}

juce::Result validatePerformanceInProject(const Performance& pattern)
{
    return validatePatternInOneSectionSong(pattern, "Perform");
}
} // namespace Dunvane
