// What the open editor costs while the host plays a song whose visible parts
// do not change (the typical song of 8 Sections, looping its first Section
// at 120 BPM; nothing on screen moves). Measured as the process's CPU time
// per second of wall time, all threads together (the message thread, the
// host's audio thread, JUCE's timer thread, OpenGL's render thread), in
// three states of one run, in turns:
//   closed  - no window: what the host's playback costs;
//   window  - a plain JUCE window of the editor's size, empty, with the same
//             renderer: what any JUCE window costs (on Linux its peer wakes
//             the message thread at the display rate);
//   open    - the editor in a real window.
// With OpenGL off (arg 0, JUCE's software renderer) and on (arg 1; under
// Xvfb Mesa's software GL, llvmpipe). Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/release/bench/dunvane_editor_playing_bench
//
// Counters (medians over the turns): closed, window and open CPU in ms per s;
// editor_over_window_ms_per_s = open - window, the editor's own cost;
// open_over_closed = open / closed; and how often and how much of the editor
// was painted per second.
//
// Goal: the editor's own cost while playing an unchanged song is under a
// tenth of what it was before repainting was limited to what changes.

#include "EditorBenchSupport.h"
#include "kit/OpenGLChoice.h"
#include "kit/ui/OpenGLRendering.h"
#include "kit/ui/WelcomeDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <vector>

// JUCE's Linux message loop step: waits for the next event and dispatches it
// (internal to JUCE, with external linkage). runDispatchLoopUntil instead
// polls and sleeps a millisecond at a time, which would cost more than what
// is measured here; a host's message loop blocks like this.
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace Dunvane;

constexpr double measuredSeconds = 3.0;
constexpr double settleSeconds = 1.5;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// CPU ms per wall-clock second while the message loop runs for that long,
// blocking between events. The processor's own timers wake it at least every
// 100 ms, so the loop ends on time.
double cpuPerSecond(double seconds)
{
    const auto cpuBefore = processCpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    const auto end = wallBefore + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    return 1000.0 * (processCpuSeconds() - cpuBefore) / wall;
}

// The host's transport at 120 BPM in 4/4, moved by the audio thread.
class MovingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto samples = position.load();
        const auto ppq = (double)samples / sampleRate * 2.0;
        info.setTimeInSamples(samples);
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
        info.setIsPlaying(true);
        return info;
    }

    static constexpr double sampleRate = 48000.0;
    std::atomic<juce::int64> position{0};
};

// Calls the processor's block callback every 10 ms, as a host's audio thread
// does, and moves the transport on by each block.
class HostAudioThread : public juce::Thread
{
public:
    explicit HostAudioThread(DunvaneAudioProcessor& processorToPlay)
        : juce::Thread("Bench host audio"), processor(processorToPlay)
    {
        processor.prepareToPlay(MovingPlayHead::sampleRate, blockSize);
        processor.setPlayHead(&playHead);
        startThread(juce::Thread::Priority::high);
    }

    ~HostAudioThread() override
    {
        stopThread(2000);
        processor.setPlayHead(nullptr);
    }

    void run() override
    {
        juce::AudioBuffer<float> audio(2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(1 << 16);
        auto next = juce::Time::getMillisecondCounterHiRes();
        while (!threadShouldExit())
        {
            midi.clear();
            processor.processBlock(audio, midi);
            playHead.position += blockSize;
            next += 1000.0 * blockSize / MovingPlayHead::sampleRate;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                juce::Thread::wait(wait);
        }
    }

    static constexpr int blockSize = 480;

private:
    DunvaneAudioProcessor& processor;
    MovingPlayHead playHead;
};

// A transparent component over a whole window that paints nothing but counts
// how often, and how much of the window, is painted: every repaint of any part
// of the window paints it too, on either renderer.
class PaintProbe : public juce::Component
{
public:
    PaintProbe()
    {
        setInterceptsMouseClicks(false, false);
        setAlwaysOnTop(true);
    }

    void paint(juce::Graphics& g) override
    {
        ++paints;
        const auto clip = g.getClipBounds();
        pixels = pixels + (double)clip.getWidth() * clip.getHeight();
    }

    std::atomic<int> paints{0};
    std::atomic<double> pixels{0.0};
};

// An empty window of the editor's size, drawn as the editor would be.
class PlainWindow : public juce::Component
{
public:
    explicit PlainWindow(bool openGL)
    {
        setOpaque(true);
        setSize(1360, 820);
        addToDesktop(0);
        setVisible(true);
        if (openGL)
        {
            context.setComponentPaintingEnabled(true);
            context.setContinuousRepainting(false);
            context.attachTo(*this);
        }
    }

    ~PlainWindow() override
    {
        context.detach();
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::black);
    }

private:
    juce::OpenGLContext context;
};

// JUCE installs its X error handlers only for a standalone app, which it
// recognises by this factory being set; without them a window-manager atom
// that Xvfb lacks makes Xlib end the program.
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Arg 0: OpenGL off; 1: OpenGL on. Each iteration is one turn of the three
// states, so that the measurements compared share the machine's load of
// their moment.
void BM_PlayingUnchangedEditor(benchmark::State& state)
{
    if (!hasDisplay())
    {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return;
    }
    const bool openGL = state.range(0) != 0;
    juce::JUCEApplicationBase::createInstance = &noApplication;
    bench::EditorBench fixture(bench::typicalWrittenSong());
    if (!fixture.ready(state))
        return;
    setenv("TAVREL_OPENGL", openGL ? "1" : "0", 1);

    HostAudioThread audioThread(fixture.processor);
    cpuPerSecond(1.0); // the transport settles

    std::vector<double> closed, window, open, ownCost, paints, pixels;
    for (auto _ : state)
    {
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        closed.push_back(cpuPerSecond(measuredSeconds));
        {
            PlainWindow plain(openGL);
            cpuPerSecond(settleSeconds);
            window.push_back(cpuPerSecond(measuredSeconds));
        }

        auto editor = fixture.openEditor();
        editor->welcomeDialog->setVisible(false);
        editor->addToDesktop(0);
        editor->setVisible(true);
        PaintProbe probe;
        editor->addAndMakeVisible(probe);
        probe.setBounds(editor->getLocalBounds());
        cpuPerSecond(settleSeconds); // the window maps, OpenGL attaches, the first frames draw
        if (!editor->isShowing())
        {
            state.SkipWithError("the window did not show");
            break;
        }
        probe.paints = 0;
        probe.pixels = 0.0;
        open.push_back(cpuPerSecond(measuredSeconds));
        ownCost.push_back(open.back() - window.back());
        paints.push_back(probe.paints / measuredSeconds);
        pixels.push_back(probe.pixels / measuredSeconds / 1000.0);
        editor->removeChildComponent(&probe);
        editor->removeFromDesktop();
        editor.reset();
        state.SetIterationTime((juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0);
    }

    state.counters["closed_cpu_ms_per_s"] = median(closed);
    state.counters["window_cpu_ms_per_s"] = median(window);
    state.counters["open_cpu_ms_per_s"] = median(open);
    state.counters["editor_over_window_ms_per_s"] = median(ownCost);
    state.counters["open_over_closed"] = median(closed) > 0.0 ? median(open) / median(closed) : 0.0;
    state.counters["paints_per_s"] = median(paints);
    state.counters["painted_kpixels_per_s"] = median(pixels);

    setenv("TAVREL_OPENGL", "0", 1);
    juce::JUCEApplicationBase::createInstance = nullptr;
}
BENCHMARK(BM_PlayingUnchangedEditor)
    ->ArgName("openGL")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One turn of the editor in a real window while the host plays: the CPU per
// second once it settled, and whether it drew through OpenGL.
struct EditorTurn
{
    double cpuMsPerSecond = 0.0;
    bool openGL = false;
    bool shown = false;
};

EditorTurn playWithEditorOpen(bench::EditorBench& fixture)
{
    EditorTurn turn;
    auto editor = fixture.openEditor();
    editor->welcomeDialog->setVisible(false);
    editor->addToDesktop(0);
    editor->setVisible(true);
    cpuPerSecond(settleSeconds); // the window maps, a default choice tries the driver and falls back
    turn.shown = editor->isShowing();
    turn.openGL = juce::OpenGLContext::getContextAttachedTo(*editor) != nullptr;
    turn.cpuMsPerSecond = cpuPerSecond(measuredSeconds);
    editor->removeFromDesktop();
    return turn;
}

// The editor's renderer as it starts with nothing chosen (no stored choice,
// no TAVREL_OPENGL) against OpenGL off and OpenGL chosen on, in turns, all
// while the host plays and the playhead moves. Under Xvfb the GL driver is
// Mesa's llvmpipe, which renders in software: there the default must cost
// what the software renderer costs, where OpenGL on (the default before)
// cost about ten times as much.
//
// Counters (medians over the turns): off, default and on CPU in ms per s;
// default_over_off (goal: at most 1.5) and on_over_off; default_kept_openGL
// (share of turns whose default window drew through OpenGL); and
// software_driver (1 when the driver was recognised as a software one).
void BM_DefaultRendererWhilePlaying(benchmark::State& state)
{
    if (!hasDisplay())
    {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return;
    }
    juce::JUCEApplicationBase::createInstance = &noApplication;
    bench::EditorBench fixture(bench::typicalWrittenSong());
    if (!fixture.ready(state))
        return;

    HostAudioThread audioThread(fixture.processor);
    cpuPerSecond(1.0); // the transport settles
    // The first default window tries the driver, as in a new host process.
    tavrel::OpenGLRendering::setKnownRenderer({});

    std::vector<double> off, automatic, on;
    int keptOpenGL = 0;
    for (auto _ : state)
    {
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        setenv("TAVREL_OPENGL", "0", 1);
        const auto offTurn = playWithEditorOpen(fixture);
        unsetenv("TAVREL_OPENGL");
        const auto defaultTurn = playWithEditorOpen(fixture);
        setenv("TAVREL_OPENGL", "1", 1);
        const auto onTurn = playWithEditorOpen(fixture);
        if (!offTurn.shown || !defaultTurn.shown || !onTurn.shown)
        {
            state.SkipWithError("the window did not show");
            break;
        }
        off.push_back(offTurn.cpuMsPerSecond);
        automatic.push_back(defaultTurn.cpuMsPerSecond);
        on.push_back(onTurn.cpuMsPerSecond);
        keptOpenGL += defaultTurn.openGL ? 1 : 0;
        state.SetIterationTime((juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0);
    }

    const auto offMedian = median(off);
    state.counters["off_cpu_ms_per_s"] = offMedian;
    state.counters["default_cpu_ms_per_s"] = median(automatic);
    state.counters["on_cpu_ms_per_s"] = median(on);
    state.counters["default_over_off"] = offMedian > 0.0 ? median(automatic) / offMedian : 0.0;
    state.counters["on_over_off"] = offMedian > 0.0 ? median(on) / offMedian : 0.0;
    state.counters["default_kept_openGL"] = automatic.empty() ? 0.0 : (double)keptOpenGL / (double)automatic.size();
    state.counters["software_driver"] =
        tavrel::isSoftwareRenderer(tavrel::OpenGLRendering::knownRenderer()) ? 1.0 : 0.0;

    setenv("TAVREL_OPENGL", "0", 1);
    juce::JUCEApplicationBase::createInstance = nullptr;
}
BENCHMARK(BM_DefaultRendererWhilePlaying)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
