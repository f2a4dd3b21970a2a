#include "midi/SectionMidiExport.h"

#include "engine/SectionCompiler.h"
#include "engine/TimelineMidiRenderer.h"
#include "midi/MidiFiles.h"
#include "model/ChordSymbols.h"
#include "model/PitchContext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace Dunvane
{
namespace
{
constexpr std::size_t exportStreamBufferBytes = 16384;

// Fewer distinct pitch classes than this say too little about a key to guess one.
constexpr int minPitchClassesForSuggestions = 5;
constexpr int maxSuggestions = 4;

class FileMidiSink final : public detail::MidiFileSink
{
public:
    explicit FileMidiSink(const juce::File& file) : output(file, exportStreamBufferBytes) {}

    bool openedOk() const
    {
        return output.openedOk();
    }

    juce::OutputStream& stream() override
    {
        return output;
    }

    // The status is sticky: a write that failed earlier, including one whose
    // result juce::MidiFile::writeTo does not look at, still shows here.
    juce::Result finish() override
    {
        output.flush();
        return output.getStatus();
    }

private:
    juce::FileOutputStream output;
};

// The harmony the Section's adaptive notes resolve against in the file.
juce::Result exportPitchContext(const Project& project, const Section& section, const juce::String& chordName,
                                PitchContext& out)
{
    switch (project.pitchSource)
    {
    case PitchSource::scale: out = pitchContextForScale(sectionScale(project, section)); return juce::Result::ok();

    case PitchSource::chordInput:
    {
        const auto chordText = chordName.isNotEmpty() ? chordName : project.previewChord;
        ChordSymbol chord;

        if (auto parsed = parseChordSymbol(chordText, chord); parsed.failed())
            return parsed;

        out = pitchContextForChord(chord, sectionScale(project, section));
        return juce::Result::ok();
    }

    case PitchSource::written:
    default: out = PitchContext{}; return juce::Result::ok();
    }
}

int distinctPitchClasses(const std::vector<NoteEvent>& notes)
{
    std::uint16_t classes = 0;

    for (const auto& note : notes)
    {
        const auto pitchClass = ((note.target.fixedMidiNote % 12) + 12) % 12;
        classes = static_cast<std::uint16_t>(classes | (1u << pitchClass));
    }

    return std::popcount(classes);
}
} // namespace

namespace detail
{
std::unique_ptr<MidiFileSink> openMidiFileSink(const juce::File& temporaryFile)
{
    auto sink = std::make_unique<FileMidiSink>(temporaryFile);

    if (!sink->openedOk())
        return nullptr;

    return sink;
}

juce::Result buildSectionMidiFile(const Section& section, const Project& project, const juce::String& chordName,
                                  juce::MidiFile& out)
{
    // Only this Section plays, so only this Section has to validate.
    auto single = project;
    single.sections.assign(1, section);
    single.activeSectionIndex = 0;

    std::shared_ptr<const CompiledProject> compiled;

    if (auto result = compileProject(single, compiled); result.failed())
        return result;

    PitchContext context;

    if (auto result = exportPitchContext(single, single.sections.front(), chordName, context); result.failed())
        return result;

    const auto& timeline = compiled->sections.front();
    juce::MidiMessageSequence sequence;

    if (auto result = renderTimelineMidi(timeline, context, sequence, exportTicksPerQuarterNote); result.failed())
        return result;

    // The track lasts at least the Section, so a file that ends in silence
    // still loops at the Section's length; a note ringing past the end
    // stretches it to that note's release.
    const auto sectionTicks = std::round(timeline.lengthBeats * exportTicksPerQuarterNote);
    const auto endTick = std::max(sequence.getEndTime(), sectionTicks);
    sequence.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(endTick));
    sequence.updateMatchedPairs();

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote(exportTicksPerQuarterNote);
    midiFile.addTrack(sequence);
    out = std::move(midiFile);
    return juce::Result::ok();
}

juce::Result writeMidiFileStaged(const juce::File& target, const juce::MidiFile& midiFile,
                                 const MidiFileSinkFactory& openSink)
{
    // Writing in place would lose the user's old file when a write fails after
    // truncating it. The new file is finished beside the target and renamed
    // over it instead; the TemporaryFile removes it on every early return.
    // A folder in the file's place is no file to replace (a move would take
    // the place of an empty one), and a default File names no folder to stage in.
    if (target == juce::File() || target.isDirectory())
        return juce::Result::fail("Could not create MIDI file");

    juce::TemporaryFile staged(target, juce::TemporaryFile::useHiddenFile);

    {
        auto sink = openSink ? openSink(staged.getFile()) : nullptr;

        if (sink == nullptr)
            return juce::Result::fail("Could not create MIDI file");

        if (!midiFile.writeTo(sink->stream(), 1))
            return juce::Result::fail("Could not write Standard MIDI File");

        if (auto status = sink->finish(); status.failed())
            return status;
    } // the sink closes the file here, before the rename

    if (!staged.overwriteTargetFileWithTemporary())
        return juce::Result::fail("Could not replace MIDI file");

    return juce::Result::ok();
}
} // namespace detail

juce::Result exportSectionMidiFile(const juce::File& file, const Section& section, const Project& project,
                                   const juce::String& chordName)
{
    juce::MidiFile midiFile;

    if (auto result = detail::buildSectionMidiFile(section, project, chordName, midiFile); result.failed())
        return result;

    return detail::writeMidiFileStaged(file, midiFile, detail::openMidiFileSink);
}

juce::Result suggestMidiFileScales(const juce::File& file, std::vector<ScaleCandidate>& candidates)
{
    candidates.clear();

    MidiFileInfo info;

    if (auto result = readMidiFileInfo(file, info); result.failed())
        return result;

    // Canthera knows the key it wrote the layer in; guessing could only do worse.
    if (info.sourceKey.has_value())
    {
        candidates.push_back({info.sourceKey->root, info.sourceKey->name, 1.0});
        return juce::Result::ok();
    }

    std::vector<NoteEvent> notes;
    double lengthBeats = 0.0;

    if (auto result = readAllMidiNotes(file, notes, lengthBeats); result.failed())
        return result;

    if (distinctPitchClasses(notes) >= minPitchClassesForSuggestions)
        candidates = detectScales(notes, maxSuggestions);

    return juce::Result::ok();
}
} // namespace Dunvane
