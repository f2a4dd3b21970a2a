#pragma once

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/ProcessorTestSupport.h"
#include "kit/ui/WelcomeDialog.h"
#include "kit/ui/ThemeTestSupport.h"
#include "kit/ui/WelcomeDialog.h"
#include "support/MidiStreamChecker.h"
#include "support/UiTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// What the editor tests share: the theme reset around each test, GPU
// rendering off, the GUI runtime, and editors opened with no window on screen
// with a clock and a component under the mouse that the test sets.

namespace Dunvane::test
{
// Sets an environment variable for the object's lifetime.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* nameToUse, const char* value) : name(nameToUse)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        setenv(name, value, 1);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

class EditorTest : public ProcessorTest
{
protected:
    EditorTest()
    {
        resetThemeState();
    }

    ~EditorTest() override
    {
        if (hostPlaying)
            processor->setPlayHead(nullptr);
        resetThemeState();
    }

    // A 2560 x 1600 display, the time read from clockMs, underMouse as the
    // component under the mouse, and a trace of the editor's own.
    DunvaneAudioProcessorEditor::Seams editorSeams()
    {
        DunvaneAudioProcessorEditor::Seams seams;
        seams.nowMs = [this] { return clockMs; };
        seams.displayArea = [] { return std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(0, 0, 2560, 1600)); };
        seams.componentUnderMouse = [this] { return underMouse; };
        seams.trace = std::make_shared<DunvaneAudioProcessorEditor::Trace>();
        return seams;
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> openEditor()
    {
        return std::make_unique<DunvaneAudioProcessorEditor>(*processor, editorSeams());
    }

    // An editor of the default window size on the song, with the welcome
    // sheet of the first open put away.
    std::unique_ptr<DunvaneAudioProcessorEditor> openEditorOn(const Project& song)
    {
        startWith(song);
        auto editor = openEditor();
        editor->setSize(1360, 820);
        editor->welcomeDialog->setVisible(false);
        return editor;
    }

    int undoSteps() const
    {
        return processor->undoManager.getUndoDescriptions().size();
    }

    // Plays the song on (from the host's beat 0 at first) at 120 BPM in blocks
    // of a quarter beat until a block begins at beat (inside the playing
    // Section's pass), and sets the editor's clock to that block's time
    // stamp. Returns the play-position record of that block.
    PlayPosition::Values playUntilPositionBeat(double beat)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSamples = 6000; // a quarter beat at 120 BPM
        if (!hostPlaying)
        {
            processor->prepareToPlay(sampleRate, blockSamples);
            processor->setPlayHead(&playHead);
            playHead.ppq = 0.0;
            hostPlaying = true;
        }
        playHead.playing = true;
        juce::AudioBuffer<float> audio(2, blockSamples);
        juce::MidiBuffer midi;
        PlayPosition::Values record;
        bool reached = false;
        for (int block = 0; block < 4096 && !reached; ++block)
        {
            midi.clear();
            processor->processBlock(audio, midi);
            playHead.advance(blockSamples, sampleRate);
            reached = processor->readPlayPosition(record) && std::abs(record.positionBeats - beat) < 1e-9;
        }
        if (!reached)
            ADD_FAILURE() << "no block began at beat " << beat;
        clockMs = record.timestampMs;
        return record;
    }

    // One block with the host's transport stopped.
    void stopHost()
    {
        playHead.playing = false;
        juce::AudioBuffer<float> audio(2, 512);
        juce::MidiBuffer midi;
        processor->processBlock(audio, midi);
    }

    FakePlayHead playHead;
    bool hostPlaying = false;

    ScopedEnvironment noOpenGL{"TAVREL_OPENGL", "0"};
    GuiRuntime gui;
    double clockMs = 100000.0;
    juce::Component* underMouse = nullptr;
};

// An editor that a test may put on the desktop as a real window; it leaves the
// desktop before it is destroyed.
class EditorWindowTest : public EditorTest
{
protected:
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;

    // Opens the editor on the processor's song, without the welcome sheet, as
    // a window at the screen's top left; true once the window shows.
    bool openInWindow()
    {
        editor = openEditor();
        editor->welcomeDialog->setVisible(false);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        return pumpUntil([this] { return editor->getPeer() != nullptr && editor->isShowing(); });
    }

    void TearDown() override
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
    }
};
} // namespace Dunvane::test
