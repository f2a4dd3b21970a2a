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
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aPedal;
using Dunvane::test::aProject;
using Dunvane::test::aSection;
using Dunvane::test::PatternBuilder;
using Dunvane::test::projectWith;

namespace
{
// Also written to each JSON file, so a reader can compare it with the resolution in the MIDI
// header.
constexpr int ticksPerBeat = 960;
// The standard MIDI controller number for the damper pedal.
constexpr int sustainPedal = 64;

struct Fixture
{
    // Stem of both output files, so it must be unique among the fixtures and valid as a file name.
    juce::String name;
    // Just the first Section is exported and expected; a fixture must have at least one.
    Project project;
};

struct ExpectedNote
{
    int channel = 1;
    int pitch = 0;
    int velocity = 0;
    // Ticks here and in the other expected events count from the start of the track, not from the
    // previous event as the deltas in a MIDI file do.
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
    // The small tolerance absorbs binary rounding, as with 4096 / 960 beats, which has no exact
    // double. Ticks is set to the nearest whole tick even when the result is false.
    return std::abs(exact - static_cast<double>(ticks)) < 1e-6;
}

// Lays the Section out in playing order by walking its passes, its Patterns and their passes with
// one running offset in beats. Events are appended to out, so it must arrive empty, and after a
// failure it may be partly filled. The Section list must not be empty.
juce::Result expectedEvents(const Project& project, Expected& out)
{
    const auto& section = project.sections.front();
    const auto channel = static_cast<int>(project.midiChannel);
    // Kept in beats and converted anew for every event, so no rounding of ticks adds up over the
    // repeats.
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
                    // The note's own octave and the Pattern's register offset are added first and
                    // the sum is clamped to six octaves either way. In the repeats fixture, 60
                    // with octave 1 becomes 72, and 55 with offset -1 becomes 43.
                    const auto octave = std::clamp(note.octave + pattern.modifiers.registerOffset, -6, 6);
                    expected.pitch = note.target.fixedMidiNote + note.target.chromaticOffset + 12 * octave;
                    expected.velocity = note.velocity;

                    // The end is converted from its own absolute beat, so both ends of a note have
                    // to lie on the tick grid.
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
                    // A hold becomes two controller events: its value when the pedal goes down and
                    // 0 when it comes up. The hold p1 of the pedal fixture gives 127 at tick 0 and
                    // 0 at tick 2880.
                    out.controllers.push_back({channel, sustainPedal, pedal.value, down});
                    out.controllers.push_back({channel, sustainPedal, 0, up});
                }

                // The next pass starts after the Pattern's nominal length, even if a note or hold
                // rings past it.
                offset += pattern.lengthBeats;
            }
        }
    }

    std::int64_t sectionTicks = 0;

    if (!toWholeTicks(offset, sectionTicks))
        return juce::Result::fail("the Section length is not on whole ticks");

    // The track ends with the later of the last event and the Section length. In past-section-end
    // the Section is 3840 ticks, the long note ends at 5280 and the pedal at 5760, so 5760 is
    // expected.
    out.endOfTrackTick = std::max(lastTick, sectionTicks);
    return juce::Result::ok();
}

// Each new DynamicObject is handed to a juce::var, which counts references and deletes the object
// with the last one, so nothing here frees it by hand.
juce::var toVar(const Expected& expected, const juce::String& midiFileName)
{
    juce::Array<juce::var> notes;

    for (const auto& note : expected.notes)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("channel", note.channel);
        object->setProperty("pitch", note.pitch);
        object->setProperty("velocity", note.velocity);
        // On some platforms std::int64_t is long while juce::int64 is long long; without the cast,
        // the choice between juce::var's number constructors would be ambiguous there.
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

// Every fixture's Patterns keep their notes where they are written.
PatternBuilder freePattern(double lengthBeats)
{
    return aPattern("Pattern").category("Custom").length(lengthBeats).quantized(Quantization::free);
}

// Each fixture aims at one aspect of the export, so a mismatch points to its cause by name. A new
// one has to respect the limits listed at the top, or the expected events no longer follow from
// the records alone.
std::vector<Fixture> fixtures()
{
    std::vector<Fixture> all;

    // Covers the ends of both ranges, velocities 1 and 127 and pitches 0 and 127. Note e ends
    // exactly on the Section end at tick 7680, and f is listed after e though it starts earlier,
    // so list order is not time order.
    all.push_back(
        {"velocities", projectWith({freePattern(8.0).notes({aNote("a").at(0.0).lasting(1.0).fixed(36).velocity(1),
                                                            aNote("b").at(0.5).lasting(2.0).fixed(60).velocity(40),
                                                            aNote("c").at(1.0).lasting(0.25).fixed(64).velocity(96),
                                                            aNote("d").at(4.0).lasting(3.0).fixed(67).velocity(127),
                                                            aNote("e").at(7.75).lasting(0.25).fixed(127).velocity(77),
                                                            aNote("f").at(6.0).lasting(1.0).fixed(0).velocity(64)})})});

    // The second kick repeats pitch 36 after the first has ended, which keeps the two from
    // sounding at once.
    all.push_back({"channel-10", aProject().channel(10).sections({aSection().patterns({freePattern(4.0).notes(
                                     {aNote("kick").at(0.0).lasting(0.5).fixed(36).velocity(110),
                                      aNote("snare").at(1.0).lasting(0.5).fixed(38).velocity(90),
                                      aNote("kick2").at(2.0).lasting(0.5).fixed(36).velocity(100)})})})});

    // The highest MIDI channel. Both notes start on tick 0, so pitch decides their order in the
    // expected list.
    all.push_back({"channel-16", aProject().channel(16).sections({aSection().patterns({freePattern(2.0).notes(
                                     {aNote("x").at(0.0).lasting(2.0).fixed(72).velocity(50),
                                      aNote("y").at(0.0).lasting(1.0).fixed(76).velocity(60)})})})});

    // Two holds and a release-free gap between them, with notes ringing under each.
    all.push_back({"pedal", aProject().channel(2).sections({aSection().patterns(
                                {freePattern(8.0)
                                     .notes({aNote("a").at(0.0).lasting(0.5).fixed(48).velocity(80),
                                             aNote("b").at(4.0).lasting(0.5).fixed(52).velocity(80)})
                                     .pedals({aPedal("p1").at(0.0).lasting(3.0).value(127),
                                              aPedal("p2").at(4.0).lasting(2.5).value(64)})})})});

    // A drone held through the whole Section ends at its own end in a file:
    // each of its occurrences becomes a note of its own.
    {
        // Two Patterns played twice give four drones of pitch 43, starting at ticks 0, 3840, 7680
        // and 11520. Each ends on the tick where the next begins, so the order of note-off and
        // note-on at one tick matters here.
        const NoteEvent drone = aNote("drone").at(0.0).lasting(4.0).fixed(43).velocity(70).held();
        const Project project = aProject().sections({aSection().repeats(2).patterns(
            {freePattern(4.0).notes({drone, aNote("top").at(1.0).lasting(1.0).fixed(67).velocity(90)}),
             freePattern(4.0).notes({drone, aNote("top").at(2.0).lasting(1.0).fixed(69).velocity(90)})})});
        all.push_back({"held-notes", project});
    }

    // A note and a pedal hold written past the Pattern end keep their length,
    // so the track runs past the Section's 4 beats.
    all.push_back(
        {"past-section-end", projectWith({freePattern(4.0)
                                              .notes({aNote("long").at(3.0).lasting(2.5).fixed(60).velocity(100),
                                                      aNote("short").at(0.0).lasting(1.0).fixed(64).velocity(100)})
                                              .pedals({aPedal("p").at(2.0).lasting(4.0).value(127)})})});

    // Without any notes or pedals, the track length comes from the Pattern alone: 16 beats, or
    // 15360 ticks.
    all.push_back({"empty", projectWith({freePattern(16.0)})});

    all.push_back({"whole-ticks",
                   projectWith({freePattern(16.0).notes({aNote("a").at(10.0).lasting(0.5).fixed(60).velocity(96),
                                                         aNote("b").at(12.0).lasting(1.0).fixed(62).velocity(96)})})});

    // Events on and across the 4096-tick boundaries the renderer works in.
    {
        // About 4.267 beats. The notes then run from tick 4096 to 8192, from 7712 to 8672 across
        // the second boundary, and from 24816 to 27696, while the pedal spans the first boundary
        // from 3136 to 5056.
        const auto chunk = 4096.0 / ticksPerBeat;
        const Project project =
            projectWith({freePattern(32.0)
                             .notes({aNote("on-boundary").at(chunk).lasting(chunk).fixed(60).velocity(100),
                                     aNote("across").at(2.0 * chunk - 0.5).lasting(1.0).fixed(62).velocity(101),
                                     aNote("late").at(6.0 * chunk + 0.25).lasting(3.0).fixed(64).velocity(102)})
                             .pedals({aPedal("p").at(chunk - 1.0).lasting(2.0).value(100)})});
        all.push_back({"render-chunks", project});
    }

    // Repeats, octaves and the register offset move notes; the expectation lays them out itself.
    {
        // Three passes of 2 beats and one of 3 make 9 beats per Section pass, so 18 beats or 17280
        // ticks in all. Note b starts at beat 6.5 and again at 15.5, which are ticks 6240 and
        // 14880.
        const Performance first =
            freePattern(2.0).repeats(3).notes({aNote("a").at(0.0).lasting(0.5).fixed(48).velocity(70),
                                               aNote("up").at(1.0).lasting(0.5).fixed(60).velocity(90).octave(1)});
        const Performance second =
            freePattern(3.0).registerOffset(-1).notes({aNote("b").at(0.5).lasting(1.0).fixed(55).velocity(110)});
        const Project project = aProject().channel(5).sections({aSection().repeats(2).patterns({first, second})});
        all.push_back({"repeats", project});
    }

    return all;
}

// Returns 1 on failure and 0 otherwise, so the caller can add the results up. The expectation is
// worked out before anything is written, so a fixture off the tick grid stops before its export.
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
    // Patterns may list notes out of time order, and passes are appended one after another. The
    // sort is not stable, but equal keys would need two notes of one pitch and channel starting
    // together, which the fixtures exclude. Controllers stay in the order they were laid out.
    std::sort(expected.notes.begin(), expected.notes.end(), byStart);

    const auto midiFile = folder.getChildFile(fixture.name + ".mid");

    // Must export the same first Section that expectedEvents walked, or the two files would
    // describe different music.
    if (auto result = exportSectionMidiFile(midiFile, fixture.project.sections.front(), fixture.project, {});
        result.failed())
    {
        std::cerr << fixture.name << ": export failed: " << result.getErrorMessage() << "\n";
        return 1;
    }

    // The JSON names the MIDI file without its folder, so the pair can be moved together.
    const auto json = tavrel::json::toString(toVar(expected, midiFile.getFileName()), false);

    if (!folder.getChildFile(fixture.name + ".json").replaceWithText(json + "\n"))
    {
        std::cerr << fixture.name << ": could not write the expected events\n";
        return 1;
    }

    return 0;
}
} // namespace

// Exit code 2 means wrong usage, 1 that the folder or at least one fixture failed, and 0 that
// every pair was written.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: dunvane_midi_export_fixtures OUTPUT_FOLDER\n";
        return 2;
    }

    // juce::File expects an absolute path, so a relative argument is resolved against the working
    // directory; getChildFile takes an absolute one as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));

    // Succeeds as well when the folder already exists, so the tool can be run again on the same
    // one.
    if (auto created = folder.createDirectory(); created.failed())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << ": " << created.getErrorMessage() << "\n";
        return 1;
    }

    int failures = 0;
    const auto all = fixtures();

    // A failed fixture does not stop the others, so one run reports every failure.
    for (const auto& fixture : all)
        failures += writeFixture(folder, fixture);

    // The count of failures cannot exceed the number of fixtures, so the unsigned subtraction does
    // not wrap.
    std::cout << "wrote " << (all.size() - static_cast<std::size_t>(failures)) << " of " << all.size()
              << " export fixtures to " << folder.getFullPathName() << "\n";
    return failures == 0 ? 0 : 1;
}
