// MIDI files the user imports: every public reader, the sibling metadata in
// text events included. Reading every note at once must give what reading
// each source on its own gives.

#include "FuzzSupport.h"

#include "midi/MidiFiles.h"

#include <vector>

using namespace Dunvane;

namespace
{
bool sameNote(const NoteEvent& a, const NoteEvent& b)
{
    return a.id == b.id && a.startBeat == b.startBeat && a.durationBeats == b.durationBeats && a.velocity == b.velocity
           && a.target.fixedMidiNote == b.target.fixedMidiNote;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto file = fuzz::writeInput("input.mid", data, size);

    juce::MidiFile midiFile;
    readMidiFile(file, midiFile);

    MidiFileInfo info;
    const auto listed = readMidiFileInfo(file, info);

    std::vector<NoteEvent> all;
    double lengthBeats = 0.0;
    const auto readAll = readAllMidiNotes(file, all, lengthBeats);

    if (listed.failed())
    {
        fuzz::check(readAll.failed(), "every note reads from a file that cannot be listed");
        return 0;
    }

    // Each source on its own; a file with very many is left to the listing and the whole read.
    if (info.sources.size() > 64)
        return 0;

    std::vector<NoteEvent> oneByOne;
    juce::Result firstFailure = juce::Result::ok();

    for (const auto& source : info.sources)
    {
        Performance pattern;

        if (auto result = readMidiNoteSource(file, source, pattern); result.failed())
        {
            firstFailure = result;
            break;
        }

        oneByOne.insert(oneByOne.end(), pattern.notes.begin(), pattern.notes.end());
    }

    fuzz::check(readAll.wasOk() == firstFailure.wasOk(), "reading all notes and each source disagree on success");

    if (readAll.failed())
    {
        fuzz::check(readAll.getErrorMessage() == firstFailure.getErrorMessage(),
                    "reading all notes fails with another message", readAll.getErrorMessage());
        return 0;
    }

    fuzz::check(all.size() == oneByOne.size(), "reading all notes gives another number of notes");

    for (size_t i = 0; i < all.size(); ++i)
        fuzz::check(sameNote(all[i], oneByOne[i]), "reading all notes gives another note");

    fuzz::check(lengthBeats >= info.lengthBeats, "the clip is shorter than the file");
    return 0;
}
