// What one audio block costs on the host's audio thread: DunvaneAudioProcessor::processBlock at 48 kHz, with blocks
// of 64 and 512 samples, a transport that plays on without a jump, and a MIDI buffer that the host has given room.
//
// Each block is timed on its own; the counters give the median and the 99th percentile of those times as a
// fraction of the block's real-time length (64 samples = 1.333 ms, 512 samples = 10.67 ms):
// p50_fraction, p99_fraction (and the same in microseconds, p50_us, p99_us, plus the slowest block, max_us).
//
// Goals:
// - typicalSong (8 Sections x 4 Patterns x 64 notes, fixed and adaptive targets, pedal holds, looping its Section):
//   p99_fraction below 0.01 at both block sizes.
// - Reported only: denseSection (one Section at the compiler's 32,768-event limit), autoAdvance64Sections (64
//   Sections followed through the host position until the song wraps) and chordInput512Events (chord input with
//   512 input events in every block; the events are written into the buffer outside the timed call).
// - typicalSongThroughVst3: the typical song restored into the built Dunvane.vst3 and played through JUCE's VST3
//   hosting, block for block beside an empty JUCE instrument (bench/empty_instrument, its processBlock only clears
//   the buffers) hosted the same way. The p* counters are Dunvane's; empty_p50_us and empty_p99_us the empty
//   instrument's; p99_ratio is Dunvane's p99 over the empty instrument's: below 3.

#include "BenchEnvironment.h"
#include "engine/DunvaneAudioProcessor.h"
#include "host/TestHost.h"
#include "model/ProjectValidation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace Dunvane;
using Dunvane::bench::BenchEnvironment;
using Dunvane::bench::makeVst3Processor;

constexpr double sampleRate = 48000.0;
constexpr int warmUpBlocks = 100;
constexpr int inputEventsPerBlock = 512;
constexpr int compiledEventLimit = 32768;

// A host transport that plays at 120 BPM in 4/4 and moves on by each block,
// as a host does while nobody touches it.
class RunningPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(bpm);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
        info.setTimeInSamples(samples);
        info.setTimeInSeconds(static_cast<double>(samples) / sampleRate);
        return info;
    }

    void advance(int blockSamples) noexcept
    {
        samples += blockSamples;
        ppq += blockSamples * bpm / (60.0 * sampleRate);
    }

private:
    double bpm = 120.0;
    double ppq = 0.0;
    juce::int64 samples = 0;
};

NoteEvent noteOf(const juce::String& id, double start, double length, NoteTarget target, int velocity)
{
    NoteEvent note;
    note.id = id;
    note.startBeat = start;
    note.durationBeats = length;
    note.velocity = velocity;
    note.target = target;
    return note;
}

PedalEvent pedalOf(const juce::String& id, double start, double length)
{
    PedalEvent pedal;
    pedal.id = id;
    pedal.startBeat = start;
    pedal.durationBeats = length;
    return pedal;
}

// A 16-beat Pattern of 64 notes on a sixteenth grid, three sounding at a time,
// a quarter of them fixed and the rest following the chord, the scale or the
// held keys; four chords of progression and two pedal holds.
Performance mixedPattern(int number, TargetBasis adaptive)
{
    Performance pattern;
    pattern.name = "Pattern " + juce::String(number + 1);
    pattern.category = "Chords";
    pattern.lengthBeats = 16.0;

    for (int k = 0; k < 64; ++k)
    {
        const auto id = "note-user-" + juce::String(k);
        const auto start = 0.25 * k;
        const auto velocity = 64 + (k * 7 + number) % 60;
        auto note = k % 4 == 0 ? noteOf(id, start, 0.75, {TargetBasis::fixed, 0, 48 + (k + number) % 36, 0}, velocity)
                               : noteOf(id, start, 0.75, {adaptive, (k + number) % 7 - 2, 60, 0}, velocity);
        note.chance = k % 8 == 7 ? 0.8 : 1.0;
        pattern.notes.push_back(note);
    }

    static constexpr std::array<std::array<int, 3>, 4> chords{{{48, 52, 55}, {53, 57, 60}, {55, 59, 62}, {45, 48, 52}}};
    for (size_t c = 0; c < chords.size(); ++c)
        for (size_t t = 0; t < chords[c].size(); ++t)
            pattern.progression.push_back(noteOf("chord-" + juce::String(static_cast<int>(c * 3 + t)),
                                                 4.0 * static_cast<double>(c), 4.0,
                                                 {TargetBasis::fixed, 0, chords[c][t], 0}, 80));

    pattern.pedal.push_back(pedalOf("pedal-1", 0.0, 3.5));
    pattern.pedal.push_back(pedalOf("pedal-2", 8.0, 3.5));
    return pattern;
}

Project typicalSong()
{
    Project project;
    project.name = "Typical song";
    project.pitchSource = PitchSource::scale;

    for (int s = 0; s < 8; ++s)
    {
        Section section;
        section.name = "Section " + juce::String(s + 1);
        section.hasProgression = true;
        for (int p = 0; p < 4; ++p)
            section.sequence.push_back(mixedPattern(s * 4 + p, p % 2 == 0 ? TargetBasis::chord : TargetBasis::scale));
        project.sections.push_back(section);
    }
    return project;
}

// One Section of 16 four-beat Pattern occurrences of 2,048 free-timed notes
// each: 512 notes a beat, about 50 sounding at a time, 32,768 in a pass. The
// JSON text limit decides how many of the Patterns can be distinct; the rest
// are repeats.
Project denseSong(int distinctPatterns)
{
    Section section;
    section.name = "Dense";

    for (int p = 0; p < distinctPatterns; ++p)
    {
        Performance pattern;
        pattern.name = "Dense " + juce::String(p + 1);
        pattern.category = "Arp";
        pattern.lengthBeats = 4.0;
        pattern.quantization = Quantization::free;
        pattern.repeatCount = 16 / distinctPatterns;
        for (int k = 0; k < 2048; ++k)
            pattern.notes.push_back(noteOf("note-user-" + juce::String(k), k / 512.0, 0.1,
                                           {TargetBasis::fixed, 0, 36 + (k + p) % 64, 0}, 40 + k % 80));
        section.sequence.push_back(pattern);
    }

    Project project;
    project.name = "Dense song";
    project.sections.push_back(section);
    return project;
}

// The densest song the JSON limit lets through, with as many distinct Patterns as fit.
Project largestDenseSong()
{
    for (int distinct = 16; distinct > 1; distinct /= 2)
        if (auto song = denseSong(distinct); validateProject(song).wasOk())
            return song;
    return denseSong(1);
}

// 64 Sections of one 4-beat Pattern each, 256 beats in all, played one after
// another as the host position runs.
Project autoAdvanceSong()
{
    Project project;
    project.name = "Long song";
    project.sectionPlaybackMode = SectionPlaybackMode::advanceSections;

    for (int s = 0; s < 64; ++s)
    {
        Performance pattern;
        pattern.name = "Pattern";
        pattern.category = "Melody";
        pattern.lengthBeats = 4.0;
        for (int k = 0; k < 16; ++k)
            pattern.notes.push_back(noteOf("note-user-" + juce::String(k), 0.25 * k, 0.5,
                                           {TargetBasis::fixed, 0, 48 + (s * 5 + k) % 36, 0}, 90));
        pattern.pedal.push_back(pedalOf("pedal-1", 0.0, 2.0));

        Section section;
        section.name = "Section " + juce::String(s + 1);
        section.sequence.push_back(pattern);
        project.sections.push_back(section);
    }
    return project;
}

// One Section whose adaptive notes follow the keys the player holds.
Project chordInputSong()
{
    Section section;
    section.name = "Live";
    section.hasProgression = true;
    for (int p = 0; p < 4; ++p)
        section.sequence.push_back(mixedPattern(p, p % 2 == 0 ? TargetBasis::input : TargetBasis::chord));

    Project project;
    project.name = "Live song";
    project.pitchSource = PitchSource::chordInput;
    project.sections.push_back(section);
    return project;
}

enum class Scenario
{
    typical,
    dense,
    autoAdvance,
    chordInput
};

const Project& songFor(Scenario scenario)
{
    static const auto typical = typicalSong();
    static const auto dense = largestDenseSong();
    static const auto advancing = autoAdvanceSong();
    static const auto live = chordInputSong();

    switch (scenario)
    {
    case Scenario::typical: return typical;
    case Scenario::dense: return dense;
    case Scenario::autoAdvance: return advancing;
    case Scenario::chordInput: return live;
    }
    return typical;
}

// A block's chord input: 512 key presses and releases spread over the block in
// time order (so each insertion lands at the end), a different pattern each
// block so that the held chord keeps changing.
void writeInput(juce::MidiBuffer& midi, int blockIndex, int blockSamples)
{
    for (int j = 0; j < inputEventsPerBlock; ++j)
    {
        const int sample = j * blockSamples / inputEventsPerBlock;
        const int key = 48 + (j * 7 + blockIndex) % 24;
        if ((j / 3 + blockIndex) % 2 == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(100)), sample);
        else
            midi.addEvent(juce::MidiMessage::noteOff(1, key), sample);
    }
}

double percentile(std::vector<double> sorted, double p)
{
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

void processBlocks(benchmark::State& state, Scenario scenario, int blockSamples)
{
    const auto& song = songFor(scenario);
    const BenchEnvironment environment;
    auto processor = makeVst3Processor();

    if (const auto result = processor->replaceProject(song, false, true); result.failed())
    {
        state.SkipWithError(("the song was refused: " + result.getErrorMessage()).toRawUTF8());
        return;
    }

    const auto compiled = processor->getCompiledProjectSnapshot();
    if (compiled == nullptr || compiled->sections.size() != song.sections.size())
    {
        state.SkipWithError("the committed song has no compiled Sections");
        return;
    }

    if (scenario == Scenario::dense)
    {
        const auto& pass = compiled->sections.front();
        if (pass.notes.size() + pass.pedals.size() != static_cast<size_t>(compiledEventLimit))
        {
            state.SkipWithError("the dense Section did not compile to the event limit");
            return;
        }
        state.counters["compiledNotes"] = static_cast<double>(pass.notes.size());
        state.counters["distinctPatterns"] = static_cast<double>(song.sections.front().sequence.size());
    }

    if (scenario == Scenario::autoAdvance)
    {
        if (const auto result = processor->setSectionPlaybackMode(1, true);
            result.failed() || !processor->isAutoAdvanceSelected())
        {
            state.SkipWithError("Auto-Advance could not be selected");
            return;
        }
    }

    processor->undoManager.clearUndoHistory();
    processor->prepareToPlay(sampleRate, blockSamples);

    RunningPlayHead head;
    processor->setPlayHead(&head);
    juce::AudioBuffer<float> audio(2, blockSamples);
    juce::MidiBuffer midi;
    midi.ensureSize(1 << 16);

    std::vector<double> seconds;
    seconds.reserve(static_cast<size_t>(state.max_iterations));
    std::array<bool, 64> sectionsPlayed{};
    long noteOns = 0;
    int blockIndex = 0;

    const auto runBlock = [&]
    {
        midi.clear();
        if (scenario == Scenario::chordInput)
            writeInput(midi, blockIndex, blockSamples);

        const auto start = std::chrono::steady_clock::now();
        processor->processBlock(audio, midi);
        const auto end = std::chrono::steady_clock::now();

        head.advance(blockSamples);
        ++blockIndex;
        for (const auto metadata : midi)
            noteOns += metadata.getMessage().isNoteOn() ? 1 : 0;
        if (const auto section = processor->playingSectionIndex.load(); section >= 0 && section < 64)
            sectionsPlayed[static_cast<size_t>(section)] = true;
        return std::chrono::duration<double>(end - start).count();
    };

    for (int i = 0; i < warmUpBlocks; ++i)
        runBlock();
    noteOns = 0;

    for (auto _ : state)
    {
        const auto elapsed = runBlock();
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }

    processor->setPlayHead(nullptr);

    if (seconds.empty())
        return;

    const auto blockSeconds = blockSamples / sampleRate;
    const auto p50 = percentile(seconds, 0.50);
    const auto p99 = percentile(seconds, 0.99);
    state.counters["p50_fraction"] = p50 / blockSeconds;
    state.counters["p99_fraction"] = p99 / blockSeconds;
    state.counters["p50_us"] = p50 * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["max_us"] = *std::max_element(seconds.begin(), seconds.end()) * 1e6;
    state.counters["noteOnsPerSecond"] =
        static_cast<double>(noteOns) / (static_cast<double>(seconds.size()) * blockSeconds);
    if (scenario == Scenario::autoAdvance)
        state.counters["sectionsPlayed"] =
            static_cast<double>(std::count(sectionsPlayed.begin(), sectionsPlayed.end(), true));
}

std::unique_ptr<juce::AudioPluginInstance> hostBundle(juce::VST3PluginFormat& format, const juce::File& bundle,
                                                     int blockSamples, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "no plug-in in " + bundle.getFullPathName();
        return {};
    }
    return format.createInstanceFromDescription(*found.getFirst(), sampleRate, blockSamples, error);
}

// The typical song through the VST3 wrapper, and an empty instrument through
// the same wrapper and host, their blocks taken in turns so that both meet the
// same machine. Each iteration times one block of each; the iteration's time
// is Dunvane's.
void processHostedBlocks(benchmark::State& state, int blockSamples)
{
    const BenchEnvironment environment;
    juce::VST3PluginFormat format;
    juce::String error;
    auto dunvane = hostBundle(format, juce::File(DUNVANE_VST3_BUNDLE), blockSamples, error);
    auto empty = dunvane == nullptr ? nullptr
                                    : hostBundle(format, juce::File(DUNVANE_EMPTY_INSTRUMENT_BUNDLE), blockSamples, error);
    if (dunvane == nullptr || empty == nullptr)
    {
        state.SkipWithError(("could not host the bundles: " + error).toRawUTF8());
        return;
    }

    const auto& song = songFor(Scenario::typical);
    TestHost::setHostState(*dunvane, TestHost::makeHostState(TestHost::songState(song)));
    const auto restored = TestHost::getPluginBlock(*dunvane);
    if (!restored.has_value() || !restored->toString().contains(song.name))
    {
        state.SkipWithError("the bundle did not take the typical song");
        return;
    }

    struct Hosted
    {
        juce::AudioPluginInstance& instance;
        RunningPlayHead head;
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
        std::vector<double> seconds;
        long noteOns = 0;

        double block()
        {
            midi.clear();
            const auto start = std::chrono::steady_clock::now();
            instance.processBlock(audio, midi);
            const auto end = std::chrono::steady_clock::now();
            head.advance(audio.getNumSamples());
            for (const auto metadata : midi)
                noteOns += metadata.getMessage().isNoteOn() ? 1 : 0;
            return std::chrono::duration<double>(end - start).count();
        }
    };

    std::array<Hosted, 2> hosted{{{*dunvane, {}, {}, {}, {}, 0}, {*empty, {}, {}, {}, {}, 0}}};
    for (auto& one : hosted)
    {
        one.instance.prepareToPlay(sampleRate, blockSamples);
        one.instance.setPlayHead(&one.head);
        one.audio.setSize(std::max(one.instance.getTotalNumOutputChannels(), 2), blockSamples);
        one.seconds.reserve(static_cast<size_t>(state.max_iterations));
        for (int i = 0; i < warmUpBlocks; ++i)
            one.block();
        one.noteOns = 0;
    }

    for (auto _ : state)
    {
        const auto elapsed = hosted[0].block();
        hosted[0].seconds.push_back(elapsed);
        hosted[1].seconds.push_back(hosted[1].block());
        state.SetIterationTime(elapsed);
    }

    for (auto& one : hosted)
    {
        one.instance.setPlayHead(nullptr);
        one.instance.releaseResources();
    }

    const auto& played = hosted[0].seconds;
    const auto& idle = hosted[1].seconds;
    if (played.empty())
        return;
    if (hosted[0].noteOns == 0)
    {
        state.SkipWithError("the typical song played no notes through the wrapper");
        return;
    }

    const auto blockSeconds = blockSamples / sampleRate;
    const auto p50 = percentile(played, 0.50);
    const auto p99 = percentile(played, 0.99);
    const auto emptyP99 = percentile(idle, 0.99);
    state.counters["p50_fraction"] = p50 / blockSeconds;
    state.counters["p99_fraction"] = p99 / blockSeconds;
    state.counters["p50_us"] = p50 * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["max_us"] = *std::max_element(played.begin(), played.end()) * 1e6;
    state.counters["empty_p50_us"] = percentile(idle, 0.50) * 1e6;
    state.counters["empty_p99_us"] = emptyP99 * 1e6;
    state.counters["p99_ratio"] = p99 / emptyP99;
    state.counters["noteOnsPerSecond"] =
        static_cast<double>(hosted[0].noteOns) / (static_cast<double>(played.size()) * blockSeconds);
}

// One benchmark per block size, each running a fixed length of audio, one
// timed block per iteration.
void registerScenario(const std::string& name, Scenario scenario, double audioSecondsAt64, double audioSecondsAt512)
{
    for (const int blockSamples : {64, 512})
    {
        const auto audioSeconds = blockSamples == 64 ? audioSecondsAt64 : audioSecondsAt512;
        const auto blocks = static_cast<benchmark::IterationCount>(audioSeconds * sampleRate / blockSamples);
        benchmark::RegisterBenchmark((name + "/" + std::to_string(blockSamples)).c_str(),
                                     [scenario, blockSamples](benchmark::State& state)
                                     { processBlocks(state, scenario, blockSamples); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(blocks);
    }
}

// The typical and dense songs loop a 64-beat Section (32 s); the long song
// runs 128 s before it wraps. Chord input pays for writing 512 events into
// each block outside the timing, so it runs shorter.
[[maybe_unused]] const bool registered = []
{
    registerScenario("typicalSong", Scenario::typical, 60.0, 120.0);
    registerScenario("denseSection", Scenario::dense, 40.0, 80.0);
    registerScenario("autoAdvance64Sections", Scenario::autoAdvance, 140.0, 140.0);
    registerScenario("chordInput512Events", Scenario::chordInput, 10.0, 40.0);
    for (const int blockSamples : {64, 512})
        benchmark::RegisterBenchmark(("typicalSongThroughVst3/" + std::to_string(blockSamples)).c_str(),
                                     [blockSamples](benchmark::State& state)
                                     { processHostedBlocks(state, blockSamples); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(static_cast<benchmark::IterationCount>(60.0 * sampleRate / blockSamples));
    return true;
}();
} // namespace
