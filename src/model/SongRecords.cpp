/*
 * Answers basic questions about the song records: which Section is current, how long it lasts,
 * which scale applies, and whether two records are alike. The comparisons nest, from sameProject
 * through sameSection and samePattern down to the events, and stop at the first difference found.
 * They take doubles as equal when their JSON text is equal, and event lists must match in order as
 * well as content. Nothing here changes a record.
 */
#include "model/SongRecords.h"

#include "kit/Json.h"
#include "model/Scales.h"

#include <algorithm>
#include <cmath>

namespace Dunvane
{
int Project::currentSectionIndex() const noexcept
{
    // Must come before the negative check, which would otherwise return 0 for an empty list and
    // let currentSection index into nothing.
    if (sections.empty())
        return -1;

    if (activeSectionIndex < 0)
        return 0;

    // An index past the end selects the last Section: 9 with three Sections gives 2.
    return std::min(activeSectionIndex, static_cast<int>(sections.size()) - 1);
}

const Section* Project::currentSection() const noexcept
{
    const auto index = currentSectionIndex();
    // The pointer refers into sections, so it is valid only until that vector changes.
    return index < 0 ? nullptr : &sections[static_cast<size_t>(index)];
}

double sectionLengthBeats(const Section& section) noexcept
{
    double sequenceBeats = 0.0;

    for (const auto& pattern : section.sequence)
        sequenceBeats += pattern.repeatCount * pattern.lengthBeats;

    // Patterns of 4 beats played twice and 8 beats played once make 16, and 3 passes make 48. An
    // empty sequence gives 0.
    return section.repeatCount * sequenceBeats;
}

// Returns a reference into one of its arguments, so both must outlive its use.
const ScaleSpec& sectionScale(const Project& project, const Section& section) noexcept
{
    return section.scale ? *section.scale : project.scale;
}

const ScaleSpec& sectionScaleAt(const Project& project, int sectionIndex) noexcept
{
    if (sectionIndex >= 0 && sectionIndex < static_cast<int>(project.sections.size()))
        return sectionScale(project, project.sections[static_cast<size_t>(sectionIndex)]);

    return project.scale;
}

double quantizationStepBeats(Quantization quantization) noexcept
{
    switch (quantization)
    {
    case Quantization::quarter: return 1.0;
    case Quantization::eighth: return 0.5;
    case Quantization::sixteenth: return 0.25;
    case Quantization::thirtySecond: return 0.125;
    case Quantization::free: break;
    }

    return 0.0;
}

bool sameJsonNumber(double a, double b)
{
    // Spares equal values the conversion to text. 0.0 and -0.0 compare equal, so the sign test
    // sends them on to the text comparison, as happens with NaN, which does not equal even itself.
    if (a == b && std::signbit(a) == std::signbit(b))
        return true;

    return tavrel::json::numberText(a) == tavrel::json::numberText(b);
}

bool sameScale(const ScaleSpec& a, const ScaleSpec& b)
{
    // An alias and its catalogue name count as the same scale here. sameSongSettings and
    // sameOwnScale compare the names as written, so there they differ.
    return a.root == b.root && canonicalScaleName(a.name) == canonicalScaleName(b.name);
}

// Leaves out the song name, the active index and the Sections, which sameProject compares itself.
bool sameSongSettings(const Project& a, const Project& b)
{
    return a.version == b.version && a.midiChannel == b.midiChannel && a.pitchSource == b.pitchSource
           && a.scale.root == b.scale.root && a.scale.name == b.scale.name && a.previewChord == b.previewChord
           && a.sectionPlaybackMode == b.sectionPlaybackMode;
}

bool sameProject(const Project& a, const Project& b, bool ignoreActiveSection)
{
    if (!sameSongSettings(a, b) || a.name != b.name)
        return false;

    if (!ignoreActiveSection && a.activeSectionIndex != b.activeSectionIndex)
        return false;

    if (a.sections.size() != b.sections.size())
        return false;

    for (size_t i = 0; i < a.sections.size(); ++i)
        if (!sameSection(a.sections[i], b.sections[i], false, false))
            return false;

    return true;
}

namespace
{
// Unlike Project::progressionSounds, this reads the two flags and does not look for chords.
bool progressionSounds(const Section& section)
{
    return section.hasProgression && section.progressionSound;
}

bool sameOwnScale(const std::optional<ScaleSpec>& a, const std::optional<ScaleSpec>& b)
{
    if (a.has_value() != b.has_value())
        return false;

    // Presence already matches, so an empty a means that both are absent.
    return !a || (a->root == b->root && a->name == b->name);
}

bool samePedal(const std::vector<PedalEvent>& a, const std::vector<PedalEvent>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& x = a[i];
        const auto& y = b[i];

        if (x.id != y.id || !sameJsonNumber(x.startBeat, y.startBeat)
            || !sameJsonNumber(x.durationBeats, y.durationBeats) || x.value != y.value)
            return false;
    }

    return true;
}

bool sameModifiers(const PerformanceModifiers& a, const PerformanceModifiers& b)
{
    if (a.registerOffset != b.registerOffset || !sameJsonNumber(a.spread, b.spread)
        || !sameJsonNumber(a.humanize, b.humanize))
        return false;

    // Any drift of 0 or less means "no drift", so those values are all alike.
    const auto aDrifts = a.drift > 0.0;

    if (aDrifts != (b.drift > 0.0))
        return false;

    // Either both drift here or neither does. Drifts of -1 and 0 are alike, while 0 and 0.2 have
    // already failed above.
    if (aDrifts && !sameJsonNumber(a.drift, b.drift))
        return false;

    return a.variationSeed == b.variationSeed;
}

bool sameTarget(const NoteTarget& a, const NoteTarget& b)
{
    // Fields that the basis does not use count too, so two fixed targets with different index
    // values differ.
    return a.basis == b.basis && a.index == b.index && a.fixedMidiNote == b.fixedMidiNote
           && a.chromaticOffset == b.chromaticOffset;
}

bool sameScalePosition(const std::optional<ScalePosition>& a, const std::optional<ScalePosition>& b)
{
    if (a.has_value() != b.has_value())
        return false;

    return !a || (a->degree == b->degree && a->degreeCount == b->degreeCount && a->octave == b->octave);
}
} // namespace

bool sameSection(const Section& a, const Section& b, bool ignoreName, bool ignoreProgressionSound)
{
    if (!ignoreName && a.name != b.name)
        return false;

    if (a.repeatCount != b.repeatCount)
        return false;

    // Compares the combined flags, so progressionSound has no effect on a Section without a
    // progression.
    if (!ignoreProgressionSound && progressionSounds(a) != progressionSounds(b))
        return false;

    if (!sameOwnScale(a.scale, b.scale))
        return false;

    if (a.sequence.size() != b.sequence.size())
        return false;

    // Past this check the flag is the same on both sides whenever there are Patterns, so the loop
    // below can pass a.hasProgression for both.
    if (!a.sequence.empty() && a.hasProgression != b.hasProgression)
        return false;

    for (size_t i = 0; i < a.sequence.size(); ++i)
        if (!samePattern(a.sequence[i], b.sequence[i], a.hasProgression))
            return false;

    return true;
}

// Without compareProgression, chords left in a Pattern whose Section has no progression do not
// count as a difference.
bool samePattern(const Performance& a, const Performance& b, bool compareProgression)
{
    return a.name == b.name && a.category == b.category && sameJsonNumber(a.lengthBeats, b.lengthBeats)
           && a.repeatCount == b.repeatCount && a.quantization == b.quantization && sameNoteEvents(a.notes, b.notes)
           && (!compareProgression || sameNoteEvents(a.progression, b.progression)) && samePedal(a.pedal, b.pedal)
           && sameModifiers(a.modifiers, b.modifiers);
}

bool sameNoteEvents(const std::vector<NoteEvent>& a, const std::vector<NoteEvent>& b)
{
    // Equal sizes make indexing b by a's positions valid below. The same events in another order
    // count as different.
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& x = a[i];
        const auto& y = b[i];

        if (x.id != y.id || !sameJsonNumber(x.startBeat, y.startBeat)
            || !sameJsonNumber(x.durationBeats, y.durationBeats) || x.velocity != y.velocity
            || !sameJsonNumber(x.chance, y.chance) || x.octave != y.octave || !sameTarget(x.target, y.target)
            || x.freeTiming != y.freeTiming || x.hold != y.hold || !sameScalePosition(x.scalePosition, y.scalePosition))
            return false;
    }

    return true;
}
} // namespace Dunvane
