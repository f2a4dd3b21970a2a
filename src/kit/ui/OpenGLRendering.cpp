/*
 * Switches the editor between an OpenGL context and plain drawing, and shows the state as a
 * button. Attaching a context starts a 250 ms timer that first waits for the native context, then
 * has the render thread read the driver's name, and picks the answer up on a later tick. The name
 * is kept for the whole process, and shouldUseOpenGL weighs it against the preference to decide
 * whether the context stays. Except for that one read, the state here belongs to the message
 * thread and needs no lock.
 */
#include "kit/ui/OpenGLRendering.h"

#include "kit/Utf8Text.h"

namespace tavrel
{
namespace
{
// Learnt from the first context that told it; message thread only.
juce::String& processRenderer()
{
    static juce::String name;
    return name;
}

// "llvmpipe" of "llvmpipe (LLVM 15.0.6, 256 bits)".
juce::String shortRendererName(const juce::String& renderer)
{
    const auto name = renderer.upToFirstOccurrenceOf(" (", false, false).trim();
    // A text that starts with the bracket leaves nothing in front of it, so the whole text serves
    // as the name.
    return name.isNotEmpty() ? name : renderer.trim();
}
} // namespace

OpenGLRendering::OpenGLRendering(juce::Component& editorToRender, const juce::String& settingsFolder,
                                 const juce::File& baseFolder)
    : editor(editorToRender), settings(settingsFolder, baseFolder)
{
    setName("OpenGL rendering");
    setButtonText("OpenGL Off");
    setWantsKeyboardFocus(true);
    // The button can still be reached by keyboard, but a click leaves the focus where it was.
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setVisible(true);
}

OpenGLRendering::~OpenGLRendering()
{
    stopTimer();

    if (context != nullptr)
        context->detach();
}

OpenGLPreference OpenGLRendering::initialPreference(const SettingsStore& settings)
{
    return openGLPreference(settings.getValue("ui", "openGL"),
                            juce::SystemStats::getEnvironmentVariable("TAVREL_OPENGL", {}));
}

juce::String OpenGLRendering::knownRenderer()
{
    return processRenderer();
}

void OpenGLRendering::setKnownRenderer(const juce::String& renderer)
{
    processRenderer() = renderer;
}

juce::String OpenGLRendering::softwareRendererNote() const
{
    if (softwareRenderer.isEmpty())
        return {};

    return "Off: " + shortRendererName(softwareRenderer) + " renders in software";
}

void OpenGLRendering::start()
{
    // An explicit "on" skips the test below and attaches a context even where the driver is known
    // to render in software.
    preference = initialPreference(settings);
    const auto known = knownRenderer();

    // A driver already known to draw on the CPU is not tried again.
    if (preference == OpenGLPreference::automatic && isSoftwareRenderer(known))
        fallBackToSoftware(known);
    else
        setOpenGLEnabled(preference != OpenGLPreference::off, false);
}

void OpenGLRendering::setOpenGLEnabled(bool enable, bool store)
{
    // Repeating the current state is harmless: both helpers return early, so a running context and
    // its timer are left alone.
    if (enable)
        attachContext();
    else
        detachContext();

    enabled = enable;
    softwareRenderer.clear();
    setButtonText(enabled ? "OpenGL On" : "OpenGL Off");
    setTooltip("Use GPU rendering. Click to switch between OpenGL and software rendering. Your choice is "
               "remembered.");

    if (store)
    {
        preference = enabled ? OpenGLPreference::on : OpenGLPreference::off;

        // This must follow the ordinary tooltip above, which would otherwise overwrite the
        // message. The new state holds for this window even when the write fails.
        if (!settings.setValue("ui", "openGL", enabled))
            setTooltip("Rendering changed for this window. The preference could not be saved.");
    }

    editor.repaint();
    repaint();
}

void OpenGLRendering::attachContext()
{
    if (context != nullptr)
        return;

    context = std::make_unique<juce::OpenGLContext>();
    // Component painting has to be set before attachTo, as JUCE does not allow changing it on an
    // attached context. Without continuous repainting, frames are drawn only when something asks
    // for a repaint.
    context->setComponentPaintingEnabled(true);
    context->setContinuousRepainting(false);
    context->attachTo(editor);
    // Each new context is asked afresh; an answer kept from an earlier one would end the polling
    // at once.
    rendererLogged = false;
    answer.reset();
    startTimer(250);
}

void OpenGLRendering::detachContext()
{
    if (context == nullptr)
        return;

    stopTimer();
    context->detach();
    context.reset();
    answer.reset();
}

void OpenGLRendering::fallBackToSoftware(const juce::String& renderer)
{
    // The preference is left as it is and nothing is stored, so this is no choice of the user's.
    // As enabled becomes false, the next click attaches a context and stores "on".
    detachContext();
    enabled = false;
    softwareRenderer = renderer;
    setButtonText("OpenGL Off");
    setTooltip("OpenGL is off: the GL driver (" + shortRendererName(renderer)
               + ") renders in software, which costs more than drawing without it. Click to use it anyway; your "
                 "choice is remembered.");
    juce::Logger::writeToLog("OpenGL off: " + shortRendererName(renderer)
                             + " renders in software; the window draws without OpenGL");
    editor.repaint();
    repaint();
}

void OpenGLRendering::clicked()
{
    setOpenGLEnabled(!enabled, true);
}

void OpenGLRendering::timerCallback()
{
    if (context == nullptr)
    {
        stopTimer();
        return;
    }

    if (!rendererLogged)
    {
        // JUCE 7's isActive() asks whether the context is current on the
        // calling thread, which the message thread never is; the native
        // context existing is what "ready" means here.
        if (context->getRawContext() == nullptr)
            return;

        rendererLogged = true;
        answer = std::make_shared<RendererAnswer>();

        // The render thread only reads and logs; the timer picks the name up.
        context->executeOnGLThread(
            [answerToFill = answer](juce::OpenGLContext&)
            {
                // The driver's text is outside bytes.
                const auto* name = reinterpret_cast<const char*>(juce::gl::glGetString(juce::gl::GL_RENDERER));
                // A missing or undecodable name becomes an empty string, which still counts as an
                // answer and ends the polling.
                const auto text = name != nullptr ? textFromUtf8(name) : std::nullopt;
                const auto renderer = text.has_value() ? text->trim() : juce::String();
                juce::Logger::writeToLog("OpenGL renderer: "
                                         + (renderer.isNotEmpty() ? renderer : juce::String("unknown")));

                // The closure shares ownership of the answer, so it may write here even after the
                // message thread has dropped its own pointer.
                const std::lock_guard<std::mutex> guard(answerToFill->lock);
                answerToFill->name = renderer;
            },
            false);
        // The job was queued without waiting (the false above), so the answer is looked for from
        // the next tick on.
        return;
    }

    std::optional<juce::String> renderer;

    if (answer != nullptr)
    {
        const std::lock_guard<std::mutex> guard(answer->lock);
        renderer = answer->name;
    }

    // No value means the render thread has not answered yet; an empty name means it has, without
    // learning one.
    if (!renderer.has_value())
        return;

    stopTimer();

    // An unknown renderer does not erase a name learnt earlier in the process.
    if (renderer->isNotEmpty())
        setKnownRenderer(*renderer);

    if (!shouldUseOpenGL(preference, *renderer))
        fallBackToSoftware(*renderer);
}

void OpenGLRendering::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton(g, highlighted, down);

    if (showsFocusRing())
    {
        g.setColour(findColour(juce::TextButton::textColourOffId));
        g.drawRect(getLocalBounds().toFloat().reduced(1.0f), 2.0f);
    }
}
} // namespace tavrel
