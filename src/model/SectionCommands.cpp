/*
 * Edits a song's Sections: their length, speed, progression, order and held notes. Resizing,
 * stretching and copying a progression work on a copy of the Project, run validateProject on it
 * and move it back only on success. The list operations check their arguments first, then edit in
 * place and set activeSectionIndex to match the new order. copyProgressionInto builds on
 * sectionWithDuration and must clear the target's progression flag before calling it.
 */
#include "model/SectionCommands.h"

#include "model/ProjectValidation.h"
#include "model/Retouch.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"

#include <algorithm>
#include <cmath>

namespace Dunvane
{
namespace
{
// 64 bars of 4 beats, the limit named in the messages below.
constexpr double longestSectionBeats = 256.0;

// The stretch check lets a length within 1e-9 beat of its bounds through, so
// that a halved or doubled length is not refused for a rounding difference.
constexpr double longestStretchedBeats = longestSectionBeats + 1e-9;
constexpr double shortestStretchedBeats = 4.0 - 1e-9;

bool isValidSectionIndex(const Project& project, int sectionIndex) noexcept
{
    return sectionIndex >= 0 && sectionIndex < static_cast<int>(project.sections.size());
}

// An event exactly at the given beat counts: a Section covers its start but not its end, so such
// an event would lie outside a Section cut there.
template <typename Event>
bool anyStartsAtOrAfter(const std::vector<Event>& events, double beat)
{
    return std::any_of(events.begin(), events.end(), [beat](const Event& event) { return event.startBeat >= beat; });
}

// Needs a non-empty sequence. Growing a repeated Pattern would add the missing beats once per
// repeat, so a silent single one is appended instead: 16 beats played twice plus 8 missing beats
// gives 32 + 8 = 40, not 48.
void lengthen(std::vector<Performance>& sequence, double missingBeats)
{
    auto& last = sequence.back();

    if (last.repeatCount == 1)
    {
        last.lengthBeats += missingBeats;
        return;
    }

    auto extension = last;
    extension.notes.clear();
    extension.progression.clear();
    extension.pedal.clear();
    extension.repeatCount = 1;
    extension.lengthBeats = missingBeats;
    sequence.push_back(std::move(extension));
}

// Events are not filtered here: sectionWithDuration has already refused a length at or after which
// any would start. Four repeats of 8 beats cut to 20 become single copies of 8, 8 and 4 beats.
void shorten(std::vector<Performance>& sequence, double durationBeats)
{
    std::vector<Performance> kept;
    double start = 0.0;

    for (const auto& pattern : sequence)
    {
        if (start >= durationBeats)
            break;

        const auto end = start + pattern.lengthBeats * pattern.repeatCount;

        if (end <= durationBeats)
        {
            kept.push_back(pattern);
            start = end;
            continue;
        }

        // The new end falls inside this Pattern: one single copy per repeat
        // that still starts before it, the last cut at the new end.
        for (int r = 0; r < pattern.repeatCount && start < durationBeats; ++r)
        {
            auto& copy = kept.emplace_back(pattern);
            copy.repeatCount = 1;
            copy.lengthBeats = std::min(pattern.lengthBeats, durationBeats - start);
            start += pattern.lengthBeats;
        }

        break;
    }

    sequence = std::move(kept);
}

// One grid step finer, so that halved times of on-grid events stay on the grid.
Quantization finerGrid(Quantization quantization) noexcept
{
    switch (quantization)
    {
    case Quantization::quarter: return Quantization::eighth;
    case Quantization::eighth: return Quantization::sixteenth;
    // 1/32 is the finest step here and stays as it is; a grid outside this chain keeps its value
    // too.
    case Quantization::sixteenth:
    case Quantization::thirtySecond: return Quantization::thirtySecond;
    default: return quantization;
    }
}

template <typename Event>
void scaleTimes(std::vector<Event>& events, double factor)
{
    for (auto& event : events)
    {
        event.startBeat *= factor;
        event.durationBeats *= factor;
    }
}

// repeatCount stays, so the Pattern with its repeats scales by exactly factor. At 0.5 a 16-beat
// Pattern on the 1/16 grid becomes 8 beats on the 1/32 grid, and a note at 0.25 moves to 0.125.
void stretchPattern(Performance& pattern, double factor)
{
    pattern.lengthBeats *= factor;

    if (factor < 1.0)
        pattern.quantization = finerGrid(pattern.quantization);

    scaleTimes(pattern.notes, factor);
    scaleTimes(pattern.progression, factor);
    scaleTimes(pattern.pedal, factor);
    // Must come last, since it needs the scaled times and the new grid.
    markOffGridAsFreeTiming(pattern);
}
} // namespace

Section makeDefaultSection(const juce::String& name)
{
    // Every field is set here rather than left to the records' defaults, so
    // that a change of a default elsewhere cannot change what a fresh Section is.
    Performance pattern;
    pattern.name = "Pattern 1";
    pattern.category = "Custom";
    pattern.lengthBeats = 16.0;
    pattern.quantization = Quantization::sixteenth;
    pattern.modifiers.registerOffset = 0;
    pattern.modifiers.spread = 0.0;
    pattern.modifiers.humanize = 0.0;
    pattern.modifiers.drift = 0.0;
    pattern.modifiers.variationSeed = 1;
    pattern.repeatCount = 1;

    Section section;
    section.name = name;
    section.repeatCount = 1;
    section.hasProgression = false;
    section.progressionSound = false;
    section.scale.reset();
    section.sequence.push_back(std::move(pattern));
    return section;
}

// The checks use the flattened Section, where repeats are laid out in time, so an event in a late
// repeat also blocks a cut.
juce::Result sectionWithDuration(Project& project, int sectionIndex, double durationBeats)
{
    if (!isValidSectionIndex(project, sectionIndex) || !std::isfinite(durationBeats) || !(durationBeats > 0.0)
        || durationBeats > longestSectionBeats)
        return juce::Result::fail("Choose a Section duration between 1 and 64 bars");

    const auto flat = flattenSection(project, sectionIndex);
    const auto currentBeats = flat.performance.lengthBeats;

    // Comes before the progression test, so a Section that follows its progression still accepts
    // the length it already has.
    if (durationBeats == currentBeats)
        return juce::Result::ok();

    const auto& section = project.sections[static_cast<size_t>(sectionIndex)];

    if (section.hasProgression)
        return juce::Result::fail(
            "This Section follows its progression duration. Import a new progression to change it.");

    if (anyStartsAtOrAfter(flat.performance.notes, durationBeats)
        || anyStartsAtOrAfter(flat.performance.progression, durationBeats))
        return juce::Result::fail(
            "Notes start beyond that duration. Move or remove them before shortening the Section.");

    if (anyStartsAtOrAfter(flat.performance.pedal, durationBeats))
        return juce::Result::fail(
            "Sustain starts beyond that duration. Move or remove it before shortening the Section.");

    auto copy = project;
    auto& sequence = copy.sections[static_cast<size_t>(sectionIndex)].sequence;

    if (!sequence.empty())
    {
        if (durationBeats > currentBeats)
            lengthen(sequence, durationBeats - currentBeats);
        else
            shorten(sequence, durationBeats);
    }

    if (auto r = validateProject(copy); r.failed())
        return r;

    project = std::move(copy);
    return juce::Result::ok();
}

// Measures the length with all repeats, unlike sectionWithDuration, which handles one pass. A
// 16-beat Section may go to a quarter of its length, 4 beats, but not to an eighth, 2 beats.
juce::Result checkSectionStretch(const Section& section, double factor)
{
    if (!std::isfinite(factor) || !(factor > 0.0))
        return juce::Result::fail("Choose a Section to stretch");

    if (section.hasProgression)
        return juce::Result::fail("The progression sets this Section's length, so it cannot play faster or slower.");

    const auto newLength = sectionLengthBeats(section) * factor;

    if (newLength > longestStretchedBeats)
        return juce::Result::fail("The Section would be longer than 64 bars");

    if (newLength < shortestStretchedBeats)
        return juce::Result::fail("The Section would be shorter than one bar");

    return juce::Result::ok();
}

juce::Result stretchSection(Project& project, int sectionIndex, double factor)
{
    if (!isValidSectionIndex(project, sectionIndex))
        return juce::Result::fail("Choose a Section to stretch");

    if (auto r = checkSectionStretch(project.sections[static_cast<size_t>(sectionIndex)], factor); r.failed())
        return r;

    auto copy = project;

    for (auto& pattern : copy.sections[static_cast<size_t>(sectionIndex)].sequence)
        stretchPattern(pattern, factor);

    if (auto r = validateProject(copy); r.failed())
        return r;

    project = std::move(copy);
    return juce::Result::ok();
}

// The order is fixed: read the source, clear the target's chords, resize it, set its flags, then
// add the chords through applySectionEdit. A failure at any step drops the copy, so project never
// holds a target that is resized but lacks its chords.
juce::Result copyProgressionInto(Project& project, int targetIndex, int sourceIndex)
{
    if (!isValidSectionIndex(project, targetIndex) || !isValidSectionIndex(project, sourceIndex)
        || targetIndex == sourceIndex)
        return juce::Result::fail("Choose another Section to copy its progression");

    const auto& source = project.sections[static_cast<size_t>(sourceIndex)];

    if (!source.hasProgression)
        return juce::Result::fail(source.name + " has no progression");

    const auto sourceFlat = flattenSection(project, sourceIndex);
    const auto sourceSounds = source.progressionSound;

    auto copy = project;
    auto& target = copy.sections[static_cast<size_t>(targetIndex)];

    // Cleared first, so that the target may take the source's length even
    // when its old progression set its own.
    target.hasProgression = false;
    target.progressionSound = false;

    // With the old chords gone, only the target's own notes and pedal holds can stop it from being
    // shortened.
    for (auto& pattern : target.sequence)
        pattern.progression.clear();

    if (auto r = sectionWithDuration(copy, targetIndex, sourceFlat.performance.lengthBeats); r.failed())
        return r;

    // sectionWithDuration may have replaced the Section's Pattern list.
    auto& resized = copy.sections[static_cast<size_t>(targetIndex)];
    // Set only after the resize, which refuses a Section with this flag unless its length already
    // matches.
    resized.hasProgression = true;
    resized.progressionSound = sourceSounds;

    // As new events of the flattened target, the chords land in the Pattern
    // they start in, and their ids are made unique there.
    auto edited = flattenSection(copy, targetIndex).performance;
    edited.progression = sourceFlat.performance.progression;

    for (auto& chord : edited.progression)
        chord.id = "copied-" + chord.id;

    if (auto r = applySectionEdit(copy, targetIndex, edited); r.failed())
        return r;

    if (auto r = validateProject(copy); r.failed())
        return r;

    project = std::move(copy);
    return juce::Result::ok();
}

// count is both the old size and the index of the new last Section: with three Sections, the
// fourth is "Section 4" at index 3.
juce::Result addSection(Project& project)
{
    const auto count = static_cast<int>(project.sections.size());

    if (count < 1 || count >= maxSectionsPerSong)
        return juce::Result::fail("No room for another Section");

    project.sections.push_back(makeDefaultSection("Section " + juce::String(count + 1)));
    project.activeSectionIndex = count;
    return juce::Result::ok();
}

juce::Result deleteSection(Project& project, int sectionIndex)
{
    if (!isValidSectionIndex(project, sectionIndex))
        return juce::Result::fail("No such Section");

    const auto count = static_cast<int>(project.sections.size());
    const auto active = project.currentSectionIndex();

    // The song keeps at least one Section here, so the only one is replaced rather than erased.
    if (count == 1)
    {
        project.sections = {makeDefaultSection("Section 1")};
        project.activeSectionIndex = 0;
        return juce::Result::ok();
    }

    project.sections.erase(project.sections.begin() + sectionIndex);

    // After the erase the last index is count - 2. With three Sections, deleting an active index 2
    // gives min(2, 1) = 1, the one before; deleting an active index 0 keeps 0, which is now the
    // one after.
    if (sectionIndex == active)
        project.activeSectionIndex = std::min(active, count - 2);
    else if (sectionIndex < active)
        project.activeSectionIndex = active - 1;
    else
        project.activeSectionIndex = active;

    return juce::Result::ok();
}

juce::Result duplicateSection(Project& project, int sectionIndex)
{
    if (!isValidSectionIndex(project, sectionIndex))
        return juce::Result::fail("No such Section");

    if (static_cast<int>(project.sections.size()) >= maxSectionsPerSong)
        return juce::Result::fail("No room for another Section");

    const auto copy = project.sections[static_cast<size_t>(sectionIndex)];
    // For the last Section the position is the end of the list, so the copy is appended.
    project.sections.insert(project.sections.begin() + sectionIndex + 1, copy);
    project.activeSectionIndex = sectionIndex + 1;
    return juce::Result::ok();
}

juce::Result moveSection(Project& project, int from, int gap, int* movedTo)
{
    const auto count = static_cast<int>(project.sections.size());

    if (count < 2 || !isValidSectionIndex(project, from))
        return juce::Result::fail("No such Section to move");

    // The Section leaves its own place first, so a gap after it is one
    // index less.
    auto target = std::clamp(gap, 0, count);

    // With four Sections, moving index 0 to gap 3 gives target 2. Gaps 0 and 1, on either side of
    // it, both give 0 and are refused below.
    if (from < target)
        --target;

    target = std::clamp(target, 0, count - 1);

    if (target == from)
        return juce::Result::fail("The Section is already there");

    const auto active = project.currentSectionIndex();
    auto moved = std::move(project.sections[static_cast<size_t>(from)]);
    project.sections.erase(project.sections.begin() + from);
    project.sections.insert(project.sections.begin() + target, std::move(moved));

    // A Section that passes over the active one shifts it by one place: moving 0 to 2 takes an
    // active 1 down to 0, and moving 2 to 0 takes an active 1 up to 2.
    if (active == from)
        project.activeSectionIndex = target;
    else if (from < active && target >= active)
        project.activeSectionIndex = active - 1;
    else if (from > active && target <= active)
        project.activeSectionIndex = active + 1;
    else
        project.activeSectionIndex = active;

    // Written on success alone, so the caller's value survives a refusal.
    if (movedTo != nullptr)
        *movedTo = target;

    return juce::Result::ok();
}

// Sets the flag in place, on every note whose id is listed, in whichever Pattern it lies. Ids that
// match nothing are skipped and the result is still ok, as it is for an empty list.
juce::Result setNotesHeld(Project& project, int sectionIndex, const std::vector<juce::String>& noteIds, bool hold)
{
    if (!isValidSectionIndex(project, sectionIndex))
        return juce::Result::fail("No such Section");

    for (auto& pattern : project.sections[static_cast<size_t>(sectionIndex)].sequence)
        for (auto& note : pattern.notes)
            if (std::find(noteIds.begin(), noteIds.end(), note.id) != noteIds.end())
                note.hold = hold;

    return juce::Result::ok();
}
} // namespace Dunvane
