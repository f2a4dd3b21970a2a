// Writes the seed corpus of every fuzz target with the project's own writers:
// fuzz-seeds <folder> fills <folder>/<target>/ for each target. Nothing of it
// is kept in the repository.

#include "FuzzSupport.h"

#include "engine/PluginState.h"
#include "engine/StarterProject.h"
#include "kit/Json.h"
#include "kit/McpBridgeFakes.h"
#include "kit/SettingsStore.h"
#include "kit/SharedAutoAdvance.h"
#include "midi/CantheraMidiMetadata.h"
#include "midi/SectionMidiExport.h"
#include "model/ProjectJson.h"

#include <juce_events/juce_events.h>

#include <cstdio>

using namespace Dunvane;

namespace
{
void writeSeed(const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    const auto file = folder.getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream stream(file);
    fuzz::check(stream.openedOk() && stream.write(data, size), "cannot write a seed", file.getFullPathName());
}

void writeSeed(const juce::File& folder, const juce::String& name, const juce::String& text)
{
    writeSeed(folder, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void copySeed(const juce::File& folder, const juce::String& name, const juce::File& source)
{
    juce::MemoryBlock bytes;
    fuzz::check(source.loadFileAsData(bytes), "cannot read a written file", source.getFullPathName());
    writeSeed(folder, name, bytes.getData(), bytes.getSize());
}

// The starter song and a small one with numbers that need every digit.
std::vector<Project> seedSongs()
{
    auto small = makeDefaultProject();
    auto& notes = small.sections.front().sequence.front().notes;

    if (!notes.empty())
    {
        notes.front().startBeat = 0.1 + 0.2;
        notes.front().durationBeats = 1.0 / 3.0;
    }

    small.name = "Quiet \"Owl\" \\ caf\u00e9";
    return {makeDefaultProject(), small};
}

void projectSeeds(const juce::File& folder)
{
    int index = 0;

    for (const auto& song : seedSongs())
    {
        ++index;
        writeSeed(folder, "song-" + juce::String(index) + ".json", tavrel::json::toString(projectToJson(song), false));
        writeSeed(folder, "song-" + juce::String(index) + "-line.json",
                  tavrel::json::toString(projectToJson(song), true));
    }
}

void pluginStateSeeds(const juce::File& folder)
{
    const auto songs = seedSongs();
    juce::MemoryBlock plain;
    appendPluginState(plain, songs[0], nullptr);
    writeSeed(folder, "state.bin", plain.getData(), plain.getSize());

    juce::MemoryBlock withBaseline;
    appendPluginState(withBaseline, songs[1], &songs[0]);
    writeSeed(folder, "state-with-baseline.bin", withBaseline.getData(), withBaseline.getSize());
}

void midiSeeds(const juce::File& folder, const juce::File& scratch)
{
    const auto song = makeDefaultProject();
    int index = 0;

    for (const auto& section : song.sections)
    {
        const auto file = scratch.getChildFile("section.mid");
        if (exportSectionMidiFile(file, section, song, {}).wasOk())
            copySeed(folder, "section-" + juce::String(++index) + ".mid", file);
    }

    // A file as Canthera exports a layer: its metadata text first, then notes on two channels.
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::textMetaEvent(
        1, juce::String(cantheraMetadataPrefix) + R"({"role":"Bass","lengthBeats":8,"root":2,"scale":"Major"})"));

    for (int i = 0; i < 8; ++i)
    {
        const auto channel = 1 + i % 2;
        track.addEvent(juce::MidiMessage::noteOn(channel, 40 + i, static_cast<juce::uint8>(90)).withTimeStamp(i * 480));
        track.addEvent(juce::MidiMessage::noteOff(channel, 40 + i).withTimeStamp(i * 480 + 240));
    }

    track.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(8 * 480));
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote(480);
    midiFile.addTrack(track);
    midiFile.addTrack(track);
    juce::MemoryOutputStream bytes;
    midiFile.writeTo(bytes, 1);
    writeSeed(folder, "canthera-layer.mid", bytes.getData(), bytes.getDataSize());
}

void mcpSeeds(const juce::File& folder)
{
    mcptest::ManualClock clock;
    const auto project = projectToJson(makeDefaultProject());

    for (const auto* operation : {"get_json", "validate_json", "set_json", "undo"})
    {
        auto request = mcptest::makeRequest("fuzz-request", "@instance@", operation, clock.nowMs);
        auto* object = request.getDynamicObject();

        if (juce::String(operation) != "get_json")
        {
            object->setProperty("project", project);
            object->setProperty("expectedRevision", 1);
            object->setProperty("changeId", "change-1");
        }

        writeSeed(folder, juce::String(operation) + ".json", tavrel::json::toString(request, false));
    }
}

void autoAdvanceSeeds(const juce::File& folder, const juce::File& scratch)
{
    const auto file = scratch.getChildFile("auto-advance.json");
    juce::int64 now = 1'800'000'000'000;
    tavrel::SharedAutoAdvance sync(
        file, [&now] { return now; }, "0123456789abcdef0123456789abcdef");
    sync.sectionNames = [] { return juce::StringArray{"Intro", "Verse", "Chorus"}; };

    sync.publish(true, 1);
    copySeed(folder, "section.json", file);
    sync.publish(false, -1);
    copySeed(folder, "toggle.json", file);
}

void presenceSeeds(const juce::File& folder, const juce::File& scratch)
{
    mcptest::ManualClock clock;
    mcptest::ModelProjectFake fake;
    mcptest::Bridge bridge(fake.makeConfig(scratch.getChildFile("instances")), clock.clock());
    copySeed(folder, "presence.json", bridge.getInstanceFolder().getChildFile("presence.json"));
}

void settingsSeeds(const juce::File& folder, const juce::File& scratch)
{
    const tavrel::SettingsStore store("TAVREL/Fuzz", scratch.getChildFile("settings-base"));
    store.setValue("dunvane", "theme", "dark");
    store.setValue("window", "scale", 1.25);
    copySeed(folder, "settings.json", store.settingsFile());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    const auto& scratch = fuzz::scratchFolder();
    const juce::ScopedJuceInitialiser_GUI runtime;
    const juce::File corpus = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);

    projectSeeds(corpus.getChildFile("project_json"));
    pluginStateSeeds(corpus.getChildFile("plugin_state"));
    midiSeeds(corpus.getChildFile("midi_file"), scratch);
    mcpSeeds(corpus.getChildFile("mcp_request"));
    autoAdvanceSeeds(corpus.getChildFile("auto_advance"), scratch);
    presenceSeeds(corpus.getChildFile("presence"), scratch);
    settingsSeeds(corpus.getChildFile("settings"), scratch);
    return 0;
}
