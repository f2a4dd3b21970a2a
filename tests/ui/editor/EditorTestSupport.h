#pragma once

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/ProcessorTestSupport.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/UiTestSupport.h"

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
        resetThemeState();
    }

    // A 2560 x 1600 display, the time read from clockMs and underMouse as the
    // component under the mouse.
    DunvaneAudioProcessorEditor::Seams editorSeams()
    {
        DunvaneAudioProcessorEditor::Seams seams;
        seams.nowMs = [this] { return clockMs; };
        seams.displayArea = [] { return std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(0, 0, 2560, 1600)); };
        seams.componentUnderMouse = [this] { return underMouse; };
        return seams;
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> openEditor()
    {
        return std::make_unique<DunvaneAudioProcessorEditor>(*processor, editorSeams());
    }

    ScopedEnvironment noOpenGL{"TAVREL_OPENGL", "0"};
    GuiRuntime gui;
    double clockMs = 100000.0;
    juce::Component* underMouse = nullptr;
};
} // namespace Dunvane::test
