// Writes the seed corpus of every fuzz target with the project's own writers:
// fuzz-seeds <folder> fills <folder>/<target>/ for each target. Nothing of it
// is kept in the repository.

#include "FuzzSupport.h"
#include "MidiClipInput.h"

#include "engine/PluginState.h"
#include "engine/StarterProject.h"
#include "kit/Json.h"
#include "kit/McpBridgeFakes.h"
#include "kit/PlatformFiles.h"
#include "kit/SettingsStore.h"
#include "kit/SharedAutoAdvance.h"
#include "kit/Utf8Text.h"
#include "midi/CantheraMidiMetadata.h"
#include "midi/MidiFiles.h"
#include "midi/SectionMidiExport.h"
#include "model/ProjectJson.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <string>

using namespace Dunvane;

namespace
{
// Writes one seed file, creating the target's folder on demand. A second run replaces files of the
// same name but leaves others in the folder, so a seed that has been renamed stays behind under
// its old name.
void writeSeed(const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    const auto file = folder.getChildFile(name);
    // A juce::FileOutputStream on an existing file starts at its end, so without the delete a
    // second run would append the new seed to the old one.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    fuzz::check(stream.openedOk() && stream.write(data, size), "cannot write a seed", file.getFullPathName());
}

// Stores the UTF-8 bytes alone: the byte count leaves out the terminating null, so the seed does
// not end in a zero.
void writeSeed(const juce::File& folder, const juce::String& name, const juce::String& text)
{
    writeSeed(folder, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Reads the source whole before writing. Callers reuse one scratch file for several seeds, so each
// state has to be copied before the next one overwrites it.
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
    // Needs a starter song with at least one Section holding at least one Pattern, since front()
    // of an empty vector is undefined. Only an empty note list is handled, by leaving the notes as
    // they are.
    auto& notes = small.sections.front().sequence.front().notes;

    if (!notes.empty())
    {
        // As doubles, 0.1 + 0.2 is 0.30000000000000004, which takes 17 significant digits to read
        // back unchanged, and 1.0 / 3.0 has no exact decimal form either. A writer that rounds
        // would change both.
        notes.front().startBeat = 0.1 + 0.2;
        notes.front().durationBeats = 1.0 / 3.0;
    }

    // The quotes and the backslash must be escaped in JSON text, so this name puts escapes into
    // the project seeds.
    small.name = "Quiet \"Owl\" \\ caf\u00e9";
    // The order matters to pluginStateSeeds, which takes song 0 as the baseline and song 1 as the
    // changed song.
    return {makeDefaultProject(), small};
}

void projectSeeds(const juce::File& folder)
{
    int index = 0;

    for (const auto& song : seedSongs())
    {
        ++index;
        // Each song is written with both values of the writer's last flag, so the corpus holds
        // both layouts of the same content.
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
    // State and baseline are different songs here: they differ in the name and, if the starter
    // song has notes, in the first note's start and length.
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
        // The number goes up only after a successful export, so a Section that cannot be exported
        // leaves no gap: if the second of three fails, the files are still section-1.mid and
        // section-2.mid.
        if (exportSectionMidiFile(file, section, song, {}).wasOk())
            copySeed(folder, "section-" + juce::String(++index) + ".mid", file);
    }

    // A file as Canthera exports a layer: its metadata text first, then notes on two channels.
    juce::MidiMessageSequence track;
    // This event has time 0, as the first note does. The sequence keeps events of equal time in
    // the order they were added, so the text has to be added before the notes to stay first.
    track.addEvent(juce::MidiMessage::textMetaEvent(
        1, juce::String(cantheraMetadataPrefix) + R"({"role":"Bass","lengthBeats":8,"root":2,"scale":"Major"})"));

    for (int i = 0; i < 8; ++i)
    {
        const auto channel = 1 + i % 2;
        // Notes start 480 ticks apart, one beat at the resolution set below, and last 240 ticks,
        // half a beat. For i = 3 that is channel 2, pitch 43, on at 1440 and off at 1680.
        track.addEvent(juce::MidiMessage::noteOn(channel, 40 + i, static_cast<juce::uint8>(90)).withTimeStamp(i * 480));
        track.addEvent(juce::MidiMessage::noteOff(channel, 40 + i).withTimeStamp(i * 480 + 240));
    }

    // 8 * 480 = 3840 ticks are 8 beats, the same length as the metadata's lengthBeats, although
    // the last note already ends at 3600.
    track.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(8 * 480));
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote(480);
    midiFile.addTrack(track);
    // The same track goes in twice, which gives a reader two tracks with identical metadata and
    // notes. Such a file has to be written as type 1, because type 0 holds a single track.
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
        // The pointer refers to the object inside request, so properties set through it appear in
        // the text written below. The object stays owned by request.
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
    // The clock lambda holds a reference to now, which is therefore declared before sync and
    // outlives it.
    tavrel::SharedAutoAdvance sync(
        file, [&now] { return now; }, "0123456789abcdef0123456789abcdef");
    sync.sectionNames = [] { return juce::StringArray{"Intro", "Verse", "Chorus"}; };

    sync.publish(true, 1);
    copySeed(folder, "section.json", file);
    // Both calls publish to the same file, so the first state is copied before this one replaces
    // it. Here the flag is off and -1 is no index into the three names.
    sync.publish(false, -1);
    copySeed(folder, "toggle.json", file);
}

void presenceSeeds(const juce::File& folder, const juce::File& scratch)
{
    mcptest::ManualClock clock;
    mcptest::ModelProjectFake fake;
    mcptest::Bridge bridge(fake.makeConfig(scratch.getChildFile("instances")), clock.clock());
    // The file is copied while the bridge is alive, because the bridge removes its instance folder
    // at shutdown.
    copySeed(folder, "presence.json", bridge.getInstanceFolder().getChildFile("presence.json"));
}

// The tree program of fuzz_remove_tree (see RemoveTreeFuzzer.cpp): one
// operation byte, then what the operation needs.
class TreeProgram
{
public:
    // Also makes the new folder the current one: what follows lands inside it until a matching
    // up().
    void folder(const std::string& name)
    {
        operation(0, name);
    }

    void file(const std::string& name)
    {
        operation(1, name);
    }

    // The target byte stands between the operation byte and the name, so this cannot go through
    // operation().
    void link(int target, const std::string& name)
    {
        bytes += '\x02';
        bytes += static_cast<char>(target);
        append(name);
    }

    void fifo(const std::string& name)
    {
        operation(3, name);
    }

    void up()
    {
        bytes += '\x04';
    }

    // The count is kept in a single byte, so it has to stay within 0 to 255.
    void levels(int count)
    {
        bytes += '\x05';
        bytes += static_cast<char>(count);
    }

    void mode(int folderIndex, int modeIndex)
    {
        bytes += '\x06';
        bytes += static_cast<char>(folderIndex);
        bytes += static_cast<char>(modeIndex);
    }

    std::string bytes;

private:
    // The codes 0 to 6 used in this class are the format the fuzz target reads. Changing one here
    // without changing it there turns every stored program into a different tree.
    void operation(char code, const std::string& name)
    {
        bytes += code;
        append(name);
    }

    // A name is one byte holding its length less one, then at most 16 bytes: "presence.json"
    // becomes 12 and its 13 bytes, while a 20-byte name becomes 15 and its first 16 bytes. The
    // name must not be empty, since length less one would wrap.
    void append(const std::string& name)
    {
        const auto kept = name.substr(0, 16);
        bytes += static_cast<char>(kept.size() - 1);
        bytes += kept;
    }
};

// An entry of a folder the project writes, rebuilt by the program.
void describeTree(const juce::File& folder, TreeProgram& program)
{
    for (const auto& name : tavrel::entryNamesIn(folder))
    {
        if (name == "." || name == "..")
            continue;

        // Finding the child needs the name as text, so an entry whose name is not valid UTF-8 is
        // left out. The program itself gets the raw bytes of the name.
        const auto text = tavrel::textFromUtf8(name.c_str());

        if (!text.has_value())
            continue;

        const auto child = folder.getChildFile(*text);

        if (child.isDirectory())
        {
            program.folder(name);
            // Depth first, with up() after the contents, so each call ends at the level where it
            // began. A folder "a" holding a file "b" becomes the bytes 0, 0, 'a', 1, 0, 'b', 4.
            describeTree(child, program);
            program.up();
        }
        else
        {
            program.file(name);
        }
    }
}

void removalSeeds(const juce::File& folder, const juce::File& scratch)
{
    // The bridge's instance folder, which it removes at shutdown.
    mcptest::ManualClock clock;
    mcptest::ModelProjectFake fake;
    mcptest::Bridge bridge(fake.makeConfig(scratch.getChildFile("removal-instances")), clock.clock());
    TreeProgram instance;
    // The tree has to be read before the bridge goes out of scope and takes the folder with it.
    describeTree(bridge.getInstanceFolder(), instance);
    writeSeed(folder, "instance-folder.bin", instance.bytes.data(), instance.bytes.size());

    // What a client writing into it could add.
    TreeProgram hostile = instance;
    // The byte 0xf0 opens a four-byte UTF-8 sequence that 'A' cannot continue, so the name is not
    // valid UTF-8. The literal is split because A to F would otherwise be read as more digits of
    // the hex escape.
    hostile.file(std::string("\xf0") + "ABCDEFGHIJ");
    // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow.
    hostile.file("\xed\xa0\x80");
    hostile.link(0, "outside");
    hostile.link(2, "up");
    hostile.fifo("fifo");
    hostile.folder("read-only");
    hostile.file("inside");
    hostile.up();
    hostile.mode(1, 3);
    hostile.levels(64);
    writeSeed(folder, "hostile.bin", hostile.bytes.data(), hostile.bytes.size());
}

// Clips as the MIDI file import makes them, from a song's Sections exported
// and read back.
void clipSeeds(const juce::File& folder, const juce::File& scratch)
{
    const auto song = fuzz::songWithNotes();
    const auto file = scratch.getChildFile("clip.mid");
    int index = 0;

    for (const auto& section : song.sections)
    {
        fuzz::MidiClipInput clip;
        double lengthBeats = 0.0;

        // Export comes first and the read-back runs only if it succeeded, so notes left in the
        // shared scratch file by the previous Section are never taken for this one's.
        fuzz::check(exportSectionMidiFile(file, section, song, {}).wasOk()
                        && readAllMidiNotes(file, clip.notes, lengthBeats).wasOk(),
                    "cannot export and read back a Section");

        clip.lengthBeats = lengthBeats;
        clip.target.validate = true;

        // Into the empty starter song and into the song itself, at its second Pattern.
        for (const auto songIndex : {0, 1})
        {
            clip.song = songIndex;
            clip.target.patternIndex = songIndex;

            for (const auto kind : {midiImportProgression, midiImportNotes})
            {
                clip.target.kind = kind;
                const auto bytes = fuzz::encodeMidiClip(clip);
                // The index runs on across all three loops, giving four seeds per Section. The
                // second Section has numbers 5 to 8, and number 6 is its clip imported as notes
                // into the starter song.
                writeSeed(folder, "section-" + juce::String(++index) + ".bin", bytes.data(), bytes.size());
            }
        }
    }
}

// A publication as the sibling writes it, filled from the starter song: one
// Section per song Section, with its scale and its first Pattern's notes as
// the body layer.
juce::var publication(const juce::String& idKey, bool live)
{
    const auto song = makeDefaultProject();
    juce::Array<juce::var> sections;

    for (const auto& section : song.sections)
    {
        // The object has no owner until a juce::var takes it at the end of the loop body; from
        // then on it is reference counted. The layers, payload and root objects are handed over in
        // the same way.
        auto* object = new juce::DynamicObject();
        object->setProperty("name", section.name);
        object->setProperty("progression", "C:1 Am:1 F:1 G7:T256 R:1");
        object->setProperty("rootKey", "C");
        object->setProperty("scale", "Major");

        juce::Array<juce::var> body;

        // A Section without Patterns still gets a body layer, as an empty array. Each note is an
        // array whose meaning lies in its order: pitch, start, length, velocity.
        if (!section.sequence.empty())
            for (const auto& note : section.sequence.front().notes)
                body.add(juce::Array<juce::var>{note.target.fixedMidiNote, note.startBeat, note.durationBeats,
                                                note.velocity});

        auto* layers = new juce::DynamicObject();
        layers->setProperty("body", body);
        object->setProperty("layers", juce::var(layers));
        sections.add(juce::var(object));
    }

    auto* payload = new juce::DynamicObject();

    // A live publication has one progression directly in the payload and no sections; the array
    // built above is then dropped.
    if (live)
        payload->setProperty("progression", "Am:2 F:2");
    else
        payload->setProperty("sections", sections);

    auto* root = new juce::DynamicObject();
    root->setProperty("schemaVersion", 1);
    // The key has to be one that parseSnapshot is asked for, "leaderId" or "instanceId".
    root->setProperty(juce::Identifier(idKey), "canthera-instance-1");
    // The lease ends 60,000 ms after the update, and the content changed 1,000,000 ms before it.
    // These values do not fit in 32 bits, and the explicit juce::int64 selects the matching
    // juce::var constructor.
    root->setProperty("leaseUntilMs", juce::int64{1'800'000'060'000});
    root->setProperty("updatedAtMs", juce::int64{1'800'000'000'000});
    root->setProperty("contentChangedAtMs", juce::int64{1'799'999'000'000});
    root->setProperty("payload", juce::var(payload));
    return juce::var(root);
}

void cantheraSeeds(const juce::File& snapshotFolder, const juce::File& leaderFolder)
{
    // Each pass writes five seeds: two single publications for the snapshot target and three
    // joined inputs for the leader-sync target.
    for (const bool live : {false, true})
    {
        const juce::String kind = live ? "live" : "song";
        const auto leader = tavrel::json::toString(publication("leaderId", live), false);
        const auto instance = tavrel::json::toString(publication("instanceId", live), true);
        writeSeed(snapshotFolder, kind + "-leader.json", leader);
        writeSeed(snapshotFolder, kind + "-instance.json", instance);

        // The first byte says where the leader-sync bytes end: with both files
        // of equal length, at the middle.
        const auto both = std::string(1, '\x80') + leader.toStdString() + instance.toStdString();
        writeSeed(leaderFolder, kind + "-both.bin", both.data(), both.size());
        const auto leaderOnly = std::string(1, '\xff') + leader.toStdString();
        writeSeed(leaderFolder, kind + "-leader-only.bin", leaderOnly.data(), leaderOnly.size());
        // The count constructor is needed for the zero byte: a string made from the literal "\0"
        // would be empty, and the publication's first character would be read as the split
        // position.
        const auto instanceOnly = std::string(1, '\0') + instance.toStdString();
        writeSeed(leaderFolder, kind + "-instance-only.bin", instanceOnly.data(), instanceOnly.size());
    }
}

void settingsSeeds(const juce::File& folder, const juce::File& scratch)
{
    // The base folder lies in the scratch folder, which keeps these values out of the user's own
    // settings.
    const tavrel::SettingsStore store("TAVREL/Fuzz", scratch.getChildFile("settings-base"));
    store.setValue("dunvane", "theme", "dark");
    store.setValue("window", "scale", 1.25);
    // Copied after both calls, so that one seed holds a text value and a number under two
    // different groups.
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
    // Lives until main returns, so JUCE is running while the bridges and the auto-advance instance
    // are created and destroyed.
    const juce::ScopedJuceInitialiser_GUI runtime;
    // A relative argument is resolved against the working directory, and an absolute path is taken
    // as it is.
    const juce::File corpus = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);

    // The folder names are the names of the fuzz targets, so renaming a target means changing its
    // line here too. The scratch folder goes to the seeds whose writers produce files rather than
    // bytes in memory.
    projectSeeds(corpus.getChildFile("project_json"));
    pluginStateSeeds(corpus.getChildFile("plugin_state"));
    midiSeeds(corpus.getChildFile("midi_file"), scratch);
    mcpSeeds(corpus.getChildFile("mcp_request"));
    autoAdvanceSeeds(corpus.getChildFile("auto_advance"), scratch);
    presenceSeeds(corpus.getChildFile("presence"), scratch);
    settingsSeeds(corpus.getChildFile("settings"), scratch);
    removalSeeds(corpus.getChildFile("remove_tree"), scratch);
    clipSeeds(corpus.getChildFile("midi_clip_import"), scratch);
    cantheraSeeds(corpus.getChildFile("canthera_snapshot"), corpus.getChildFile("leader_sync"));
    return 0;
}
