#pragma once

#include "kit/OpenGLChoice.h"
#include "kit/SettingsStore.h"
#include "kit/ui/FocusMarkingButton.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <memory>
#include <mutex>
#include <optional>

// Renders the editor through OpenGL, or through JUCE's software renderer.
// The stored "ui"/"openGL", else the environment variable TAVREL_OPENGL,
// decides when the user has said; otherwise OpenGL starts, and the window
// falls back to the software renderer once the driver turns out to draw on
// the CPU (the renderer is learnt once per process). Message thread only,
// except the one read of the renderer's name, which runs on the context's
// render thread.

namespace tavrel
{
class OpenGLRendering : public FocusMarkingButton, public juce::Timer
{
public:
    OpenGLRendering(juce::Component& editor, const juce::String& settingsFolder, const juce::File& baseFolder = {});
    ~OpenGLRendering() override;

    // The stored choice when there is one, else the environment's.
    static OpenGLPreference initialPreference(const SettingsStore& settings);

    // Applies the choice found at start-up, without storing it.
    void start();

    // Attaches or detaches the context; with store, the choice is the
    // user's: it is written, a failed write said in the tooltip, and no
    // renderer overrides it afterwards.
    void setOpenGLEnabled(bool enable, bool store);

    bool isOpenGLEnabled() const noexcept
    {
        return enabled;
    }

    // The software driver's name when OpenGL was left off because of it,
    // else empty.
    const juce::String& getSoftwareRenderer() const noexcept
    {
        return softwareRenderer;
    }

    // What the Display menu says under its switch while OpenGL was left off
    // because of the driver ("Off: llvmpipe renders in software"), else empty.
    juce::String softwareRendererNote() const;

    juce::OpenGLContext* getContext() const noexcept
    {
        return context.get();
    }

    // The renderer learnt in this process, empty until a context told it.
    static juce::String knownRenderer();

    // Sets what the process knows of its renderer: the first context that
    // reads it, or a test (empty forgets it, so the next context reads it again).
    static void setKnownRenderer(const juce::String& renderer);

    void clicked() override;
    void timerCallback() override;
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    // The renderer's name as the render thread read it.
    struct RendererAnswer
    {
        std::mutex lock;
        std::optional<juce::String> name;
    };

    void attachContext();
    void detachContext();
    void fallBackToSoftware(const juce::String& renderer);

    juce::Component& editor;
    SettingsStore settings;
    OpenGLPreference preference = OpenGLPreference::automatic;
    bool enabled = false;
    std::unique_ptr<juce::OpenGLContext> context;
    bool rendererLogged = false;
    std::shared_ptr<RendererAnswer> answer;
    juce::String softwareRenderer;
};
} // namespace tavrel
