/*
 * Builds an Idea from authored tracks and answers questions about its harmony and length. The
 * constructor lays all tracks into one Pattern inside one Section, records which note ids came
 * from which role, and balances loudness between roles. It ends with a placeholder guide chord,
 * which callers may replace before guideChordAt is used to look up the harmony at a beat.
 */
#include "dictionary/Idea.h"

#include "model/Scales.h"

#include <algorithm>
#include <utility>

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Compared as whole, case-sensitive texts: a role spelt otherwise plays at the Chords level.
int roleLevel(const juce::String& role, const juce::String& density)
{
    // The starting value is the Chords level and also serves any role not named below.
    auto level = 100;

    if (role == "Melody")
        level = 124;
    else if (role == "Riff")
        level = 120;
    else if (role == "Bass")
        level = 112;
    else if (role == "Arp")
        level = 108;
    else if (role == "Texture")
        level = 80;

    // Sparse ideas sit 10 lower in every role, so a Sparse Bass peaks at 102 instead of 112.
    return density == "Sparse" ? level - 10 : level;
}

// Root 36 is a C in MIDI numbering, and 0, 4 and 7 are semitones above it, giving C, E and G.
GuideChord wholeIdeaTriad(double lengthBeats)
{
    return {0.0, lengthBeats, 36, {0, 4, 7}};
}
} // namespace

// The string parameters are moved into the members first, so the body reads the members and not
// the emptied parameters.
Idea::Idea(juce::String idIn, juce::String displayNameIn, juce::String categoryIn, int bars, juce::String densityIn,
           juce::String descriptionIn, std::vector<juce::String> tagsIn, std::vector<IdeaTrack> tracks)
    : id(std::move(idIn)), displayName(std::move(displayNameIn)), description(std::move(descriptionIn)),
      category(std::move(categoryIn)), density(std::move(densityIn)), tags(std::move(tagsIn))
{
    // Every bar counts as four beats: 2 bars give 8.0.
    const auto lengthBeats = bars * 4.0;

    Performance pattern;
    pattern.name = displayName;
    pattern.category = category;
    pattern.lengthBeats = lengthBeats;
    pattern.quantization = Quantization::free;

    for (const auto& track : tracks)
    {
        // A track without notes still gets its entry here, with an empty id list.
        auto& roleNotes = roles.emplace_back();
        roleNotes.role = track.role;

        // Starting at 1 gives an empty track a defined value.
        auto maxVelocity = 1;
        for (const auto& note : track.notes)
            maxVelocity = std::max(maxVelocity, static_cast<int>(note.velocity));

        // The whole track shifts by one amount, which keeps its inner dynamics. In a Medium Melody
        // with velocities 90 and 70, the loudest becomes 124 and the other 70 + 124 - 90 = 104.
        const auto level = roleLevel(track.role, density);

        for (const auto& note : track.notes)
        {
            NoteEvent event;
            // The count is read before the note is appended and runs on across tracks. After a
            // first track of three notes, the second starts at number 3, so ids stay unique within
            // the idea.
            event.id = id + "-" + juce::String(static_cast<int>(pattern.notes.size()));
            event.startBeat = note.start;
            // Cuts a note at the idea's end: in 8 beats, a note at 7 with length 2 keeps 1.
            event.durationBeats = std::min(note.length, lengthBeats - note.start);
            // Widened so that an extreme authored velocity cannot overflow before the clamp.
            event.velocity = static_cast<std::int32_t>(
                std::clamp(static_cast<long long>(note.velocity) + level - maxVelocity, 1LL, 127LL));
            event.chance = 1.0;
            event.octave = 0;
            event.target.basis = TargetBasis::fixed;
            event.target.index = 0;
            event.target.fixedMidiNote = note.pitch;
            event.target.chromaticOffset = 0;
            event.scalePosition = scalePositionForPitch(note.pitch, content.scale);
            event.freeTiming = true;
            event.hold = false;

            // The id is copied before the event is moved away on the next line.
            roleNotes.noteIds.push_back(event.id);
            pattern.notes.push_back(std::move(event));
        }
    }

    Section section;
    section.name = displayName;
    section.sequence.push_back(std::move(pattern));
    content.sections.push_back(std::move(section));

    guide.push_back(wholeIdeaTriad(lengthBeats));
}

// The reference points into this idea's guide, so it lasts only until the guide changes. Chord
// lengths are not consulted: a gap after a chord still belongs to that chord.
const GuideChord& Idea::guideChordAt(double beat) const
{
    if (guide.empty())
    {
        static const GuideChord defaultChord = wholeIdeaTriad(4.0);
        return defaultChord;
    }

    const auto* result = &guide.front();
    // Relies on the guide being in order of start. With chords at 0, 4 and 8, beat 5 gives the one
    // at 4. The small tolerance lets a beat rounded to just under 4 count as 4.
    for (const auto& chord : guide)
        if (chord.startBeat <= beat + 1e-9)
            result = &chord;

    return *result;
}

// Divides the Section's full length by its repeats: 32 beats with 4 repeats give 8. Only the first
// Section is read.
double passLength(const Idea& idea)
{
    if (idea.content.sections.empty())
        return 0.0;

    const auto& section = idea.content.sections.front();
    // Repeat counts below 1 never pass validation; they give no pass rather than a division by zero.
    return sectionLengthBeats(section) / std::max(1, static_cast<int>(section.repeatCount));
}

std::vector<juce::String> styles()
{
    return {"Piano",        "Guitar & Strum", "Pad & Ambient", "Groove", "Pulse & Ostinato",
            "Jazz & Swing", "Song & Ballad",  "Cinematic"};
}
} // namespace Dunvane::DictionaryIdeas
