// Writes a set of exported Sections for an independent MIDI reader to check.
//
// Usage: dunvane_midi_export_fixtures OUTPUT_FOLDER
//
// For every fixture the folder receives NAME.mid, written by
// exportSectionMidiFile, and NAME.json, the events the file must hold. The
// expected events come straight from the song records (beats × 960), never
// from reading the file back, so a reader that disagrees with JUCE's writer
// shows up. The fixtures keep to what that arithmetic can predict: fixed
// pitches, no humanize, drift or chance, no two notes of one pitch sounding
// at once, pedal holds that do not overlap, and times on whole ticks.

#include "kit/Json.h"
#include "midi/SectionMidiExport.h"

#include "support/SongBuilders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <tuple>
#include <utility>
#include <vector>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::makePedal;

namespace
{
constexpr int ticksPerBeat = 960;
constexpr int sustainPedal = 64;

struct Fixture
{
    juce::String name;
    Project project;
};

struct ExpectedNote
{
    int channel = 1;
    int pitch = 0;
    int velocity = 0;
    std::int64_t onTick = 0;
    std::int64_t offTick = 0;
};

struct ExpectedController
{
    int channel = 1;
    int controller = 0;
    int value = 0;
    std::int64_t tick = 0;
};

struct Expected
{
    std::vector<ExpectedNote> notes;
    std::vector<ExpectedController> controllers;
    std::int64_t endOfTrackTick = 0;
};

// A fixture time that is not a whole tick would make the expectation a guess about rounding.
bool toWholeTicks(double beats, std::int64_t& ticks)
{
    const auto exact = beats * ticksPerBeat;
    ticks = std::llround(exact);
    return std::abs(exact - static_cast<double>(ticks)) < 1e-6;
}

juce::Result expectedEvents(const Project& project, Expected& out)
{
    const auto& section = project.sections.front();
    const auto channel = static_cast<int>(project.midiChannel);
    double offset = 0.0;
    std::int64_t lastTick = 0;

    for (int sectionPass = 0; sectionPass < section.repeatCount; ++sectionPass)
    {
        for (const auto& pattern : section.sequence)
        {
            for (int patternPass = 0; patternPass < pattern.repeatCount; ++patternPass)
            {
                for (const auto& note : pattern.notes)
                {
                    ExpectedNote expected;
                    expected.channel = channel;
                    const auto octave = std::clamp(note.octave + pattern.modifiers.registerOffset, -6, 6);
                    expected.pitch = note.target.fixedMidiNote + note.target.chromaticOffset + 12 * octave;
                    expected.velocity = note.velocity;

                    if (!toWholeTicks(offset + note.startBeat, expected.onTick)
                        || !toWholeTicks(offset + note.startBeat + note.durationBeats, expected.offTick))
                        return juce::Result::fail("note " + note.id + " is not on whole ticks");

                    lastTick = std::max(lastTick, expected.offTick);
                    out.notes.push_back(expected);
                }

                for (const auto& pedal : pattern.pedal)
                {
                    std::int64_t down = 0;
                    std::int64_t up = 0;

                    if (!toWholeTicks(offset + pedal.startBeat, down)
                        || !toWholeTicks(offset + pedal.startBeat + pedal.durationBeats, up))
                        return juce::Result::fail("pedal " + pedal.id + " is not on whole ticks");

                    lastTick = std::max(lastTick, up);
                    out.controllers.push_back({channel, sustainPedal, pedal.value, down});
                    out.controllers.push_back({channel, sustainPedal, 0, up});
                }

                offset += pattern.lengthBeats;
            }
        }
    }

    std::int64_t sectionTicks = 0;

    if (!toWholeTicks(offset, sectionTicks))
        return juce::Result::fail("the Section length is not on whole ticks");

    out.endOfTrackTick = std::max(lastTick, sectionTicks);
    return juce::Result::ok();
}

juce::var toVar(const Expected& expected, const juce::String& midiFileName)
{
    juce::Array<juce::var> notes;

    for (const auto& note : expected.notes)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("channel", note.channel);
        object->setProperty("pitch", note.pitch);
        object->setProperty("velocity", note.velocity);
        object->setProperty("onTick", static_cast<juce::int64>(note.onTick));
        object->setProperty("offTick", static_cast<juce::int64>(note.offTick));
        notes.add(juce::var(object));
    }

    juce::Array<juce::var> controllers;

    for (const auto& controller : expected.controllers)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("channel", controller.channel);
        object->setProperty("controller", controller.controller);
        object->setProperty("value", controller.value);
        object->setProperty("tick", static_cast<juce::int64>(controller.tick));
        controllers.add(juce::var(object));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty("midiFile", midiFileName);
    root->setProperty("ticksPerBeat", ticksPerBeat);
    root->setProperty("endOfTrackTick", static_cast<juce::int64>(expected.endOfTrackTick));
    root->setProperty("notes", notes);
    root->setProperty("controlChanges", controllers);
    return juce::var(root);
}

NoteEvent note(const juce::String& id, double startBeat, double durationBeats, int pitch, int velocity)
{
    auto event = fixedNote(id, startBeat, durationBeats, pitch);
    event.velocity = velocity;
    return event;
}

PedalEvent pedal(const juce::String& id, double startBeat, double durationBeats, int value)
{
    auto event = makePedal(id, startBeat);
    event.durationBeats = durationBeats;
    event.value = value;
    return event;
}

Performance pattern(double lengthBeats, std::vector<NoteEvent> notes, std::vector<PedalEvent> pedals = {})
{
    auto result = makePattern("Pattern", "Custom", lengthBeats, 1, Quantization::free);
    result.notes = std::move(notes);
    result.pedal = std::move(pedals);
    return result;
}

Project song(std::vector<Performance> patterns, int channel = 1)
{
    auto project = Dunvane::test::projectWith(std::move(patterns));
    project.midiChannel = channel;
    return project;
}

std::vector<Fixture> fixtures()
{
    std::vector<Fixture> all;

    all.push_back({"velocities", song({pattern(8.0, {note("a", 0.0, 1.0, 36, 1), note("b", 0.5, 2.0, 60, 40),
                                                     note("c", 1.0, 0.25, 64, 96), note("d", 4.0, 3.0, 67, 127),
                                                     note("e", 7.75, 0.25, 127, 77), note("f", 6.0, 1.0, 0, 64)})})});

    all.push_back({"channel-10", song({pattern(4.0, {note("kick", 0.0, 0.5, 36, 110), note("snare", 1.0, 0.5, 38, 90),
                                                     note("kick2", 2.0, 0.5, 36, 100)})},
                                      10)});

    all.push_back({"channel-16", song({pattern(2.0, {note("x", 0.0, 2.0, 72, 50), note("y", 0.0, 1.0, 76, 60)})}, 16)});

    // Two holds and a release-free gap between them, with notes ringing under each.
    all.push_back({"pedal", song({pattern(8.0, {note("a", 0.0, 0.5, 48, 80), note("b", 4.0, 0.5, 52, 80)},
                                          {pedal("p1", 0.0, 3.0, 127), pedal("p2", 4.0, 2.5, 64)})},
                                 2)});

    // A drone held through the whole Section ends at its own end in a file:
    // each of its occurrences becomes a note of its own.
    {
        auto drone = note("drone", 0.0, 4.0, 43, 70);
        drone.hold = true;
        auto project = song({pattern(4.0, {drone, note("top", 1.0, 1.0, 67, 90)}),
                             pattern(4.0, {drone, note("top", 2.0, 1.0, 69, 90)})});
        project.sections.front().repeatCount = 2;
        all.push_back({"held-notes", project});
    }

    // A note and a pedal hold written past the Pattern end keep their length,
    // so the track runs past the Section's 4 beats.
    all.push_back(
        {"past-section-end", song({pattern(4.0, {note("long", 3.0, 2.5, 60, 100), note("short", 0.0, 1.0, 64, 100)},
                                           {pedal("p", 2.0, 4.0, 127)})})});

    all.push_back({"empty", song({pattern(16.0, {})})});

    all.push_back({"whole-ticks", song({pattern(16.0, {note("a", 10.0, 0.5, 60, 96), note("b", 12.0, 1.0, 62, 96)})})});

    // Events on and across the 4096-tick boundaries the renderer works in.
    {
        const auto chunk = 4096.0 / ticksPerBeat;
        auto project =
            song({pattern(32.0,
                          {note("on-boundary", chunk, chunk, 60, 100), note("across", 2.0 * chunk - 0.5, 1.0, 62, 101),
                           note("late", 6.0 * chunk + 0.25, 3.0, 64, 102)},
                          {pedal("p", chunk - 1.0, 2.0, 100)})});
        all.push_back({"render-chunks", project});
    }

    // Repeats, octaves and the register offset move notes; the expectation lays them out itself.
    {
        auto up = note("up", 1.0, 0.5, 60, 90);
        up.octave = 1;
        auto first = pattern(2.0, {note("a", 0.0, 0.5, 48, 70), up});
        first.repeatCount = 3;
        auto second = pattern(3.0, {note("b", 0.5, 1.0, 55, 110)});
        second.modifiers.registerOffset = -1;
        auto project = song({first, second}, 5);
        project.sections.front().repeatCount = 2;
        all.push_back({"repeats", project});
    }

    return all;
}

int writeFixture(const juce::File& folder, const Fixture& fixture)
{
    Expected expected;

    if (auto result = expectedEvents(fixture.project, expected); result.failed())
    {
        std::cerr << fixture.name << ": " << result.getErrorMessage() << "\n";
        return 1;
    }

    const auto byStart = [](const auto& a, const auto& b)
    { return std::tie(a.onTick, a.channel, a.pitch) < std::tie(b.onTick, b.channel, b.pitch); };
    std::sort(expected.notes.begin(), expected.notes.end(), byStart);

    const auto midiFile = folder.getChildFile(fixture.name + ".mid");

    if (auto result = exportSectionMidiFile(midiFile, fixture.project.sections.front(), fixture.project, {});
        result.failed())
    {
        std::cerr << fixture.name << ": export failed: " << result.getErrorMessage() << "\n";
        return 1;
    }

    const auto json = tavrel::json::toString(toVar(expected, midiFile.getFileName()), false);

    if (!folder.getChildFile(fixture.name + ".json").replaceWithText(json + "\n"))
    {
        std::cerr << fixture.name << ": could not write the expected events\n";
        return 1;
    }

    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: dunvane_midi_export_fixtures OUTPUT_FOLDER\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));

    if (auto created = folder.createDirectory(); created.failed())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << ": " << created.getErrorMessage() << "\n";
        return 1;
    }

    int failures = 0;
    const auto all = fixtures();

    for (const auto& fixture : all)
        failures += writeFixture(folder, fixture);

    std::cout << "wrote " << (all.size() - static_cast<std::size_t>(failures)) << " of " << all.size()
              << " export fixtures to " << folder.getFullPathName() << "\n";
    return failures == 0 ? 0 : 1;
}
