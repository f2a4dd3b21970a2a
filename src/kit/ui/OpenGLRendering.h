#pragma once

#include "kit/SettingsStore.h"
#include "kit/ui/FocusMarkingButton.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <memory>

// Renders the editor through OpenGL, or through the platform's software
// renderer when switched off. On unless the stored "ui"/"openGL" is false,
// or, with nothing stored, unless the environment variable TAVREL_OPENGL is
// "0". Message thread only, except the one log of the renderer's name, which
// runs on the context's render thread.

namespace tavrel
{
class OpenGLRendering : public FocusMarkingButton, public juce::Timer
{
public:
    OpenGLRendering(juce::Component& editor, const juce::String& settingsFolder, const juce::File& baseFolder = {});
    ~OpenGLRendering() override;

    // The stored choice when there is one, else the environment's.
    static bool initialChoice(const SettingsStore& settings);

    // Applies the choice found at start-up, without storing it.
    void start();

    // Attaches or detaches the context; with store, the choice is written
    // and a failed write said in the tooltip.
    void setOpenGLEnabled(bool enable, bool store);

    bool isOpenGLEnabled() const noexcept
    {
        return enabled;
    }

    juce::OpenGLContext* getContext() const noexcept
    {
        return context.get();
    }

    void clicked() override;
    void timerCallback() override;
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Component& editor;
    SettingsStore settings;
    bool enabled = false;
    std::unique_ptr<juce::OpenGLContext> context;
    bool rendererLogged = false;
};
} // namespace tavrel
