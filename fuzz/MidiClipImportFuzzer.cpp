// Laying a clip into a Section, as the MIDI file import and the sibling's
// Section import do: the input chooses the song, the destination and the
// options, the clip's length and its notes (any doubles, NaN and the
// infinities included). A refusal must leave the song exactly as it was; an
// import with validation must leave a song that validates, keeps its
// polyphony and has every id once.

#include "FuzzSupport.h"
#include "MidiClipInput.h"

#include "midi/MidiClipImport.h"
#include "model/EventIds.h"
#include "model/ProjectValidation.h"

#include <set>

using namespace Dunvane;

namespace
{
// The empty starter song, a song with notes, and variants of it that reach
// the overlay's refusals: a repeated Pattern, humanized timing, a repeated
// Section.
const std::vector<Project>& songs()
{
    static const auto variants = []
    {
        std::vector<Project> made{makeDefaultProject()};
        made.resize(5, fuzz::songWithNotes());
        made[2].sections.front().sequence[1].repeatCount = 2;
        made[3].sections.front().sequence.front().modifiers.humanize = 0.5;
        made[4].sections.front().repeatCount = 2;
        return made;
    }();

    return variants;
}

bool idsAreUnique(const Project& project)
{
    std::set<juce::String> ids;
    size_t count = 0;

    for (const auto& section : project.sections)
    {
        insertEventIds(section, ids);
        for (const auto& pattern : section.sequence)
            count += pattern.notes.size() + pattern.progression.size() + pattern.pedal.size();
    }

    return ids.size() == count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto clip = fuzz::decodeMidiClip(data, size);
    const auto& song = songs()[clip.song % songs().size()];
    auto project = song;

    const auto result = importMidiClip(project, clip.notes, clip.lengthBeats, clip.target);

    if (result.failed())
    {
        fuzz::check(sameProject(project, song, false), "a refused clip changed the song", result.getErrorMessage());
        return 0;
    }

    fuzz::check(idsAreUnique(project), "an id is used twice after the import");
    fuzz::check(project.sections.size() == song.sections.size(), "the import changed the number of Sections");

    for (const auto& section : project.sections)
        fuzz::check(section.sequence.size() <= static_cast<size_t>(maxPatternsPerSection),
                    "a Section holds more Patterns than it has slots");

    if (clip.target.validate)
    {
        const auto valid = validateProject(project);
        fuzz::check(valid.wasOk(), "an import with validation left a song that does not validate",
                    valid.getErrorMessage());
        const auto polyphony = checkClipPolyphony(project);
        fuzz::check(polyphony.wasOk(), "an import with validation exceeded the polyphony", polyphony.getErrorMessage());
    }

    return 0;
}
