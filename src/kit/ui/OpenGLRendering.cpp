#include "kit/ui/OpenGLRendering.h"

#include "kit/Utf8Text.h"

namespace tavrel
{
OpenGLRendering::OpenGLRendering(juce::Component& editorToRender, const juce::String& settingsFolder,
                                 const juce::File& baseFolder)
    : editor(editorToRender), settings(settingsFolder, baseFolder)
{
    setName("OpenGL rendering");
    setButtonText("OpenGL Off");
    setWantsKeyboardFocus(true);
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

bool OpenGLRendering::initialChoice(const SettingsStore& settings)
{
    const auto stored = settings.getValue("ui", "openGL");

    if (stored.isBool())
        return (bool)stored;

    return juce::SystemStats::getEnvironmentVariable("TAVREL_OPENGL", {}).trim() != "0";
}

void OpenGLRendering::start()
{
    setOpenGLEnabled(initialChoice(settings), false);
}

void OpenGLRendering::setOpenGLEnabled(bool enable, bool store)
{
    if (enable)
    {
        if (context == nullptr)
        {
            context = std::make_unique<juce::OpenGLContext>();
            context->setComponentPaintingEnabled(true);
            context->setContinuousRepainting(false);
            context->attachTo(editor);
            rendererLogged = false;
            startTimer(250);
        }

        enabled = true;
    }
    else
    {
        if (context != nullptr)
        {
            stopTimer();
            context->detach();
            context.reset();
        }

        enabled = false;
    }

    setButtonText(enabled ? "OpenGL On" : "OpenGL Off");
    setTooltip("Use GPU rendering. Click to switch between OpenGL and software rendering. Your choice is "
               "remembered.");

    if (store && !settings.setValue("ui", "openGL", enabled))
        setTooltip("Rendering changed for this window. The preference could not be saved.");

    editor.repaint();
    repaint();
}

void OpenGLRendering::clicked()
{
    setOpenGLEnabled(!enabled, true);
}

void OpenGLRendering::timerCallback()
{
    if (context == nullptr || rendererLogged)
    {
        stopTimer();
        return;
    }

    // JUCE 7's isActive() asks whether the context is current on the calling
    // thread, which the message thread never is; the native context existing
    // is what "ready" means here.
    if (context->getRawContext() == nullptr)
        return;

    rendererLogged = true;
    stopTimer();

    // Only logs; nothing waits for it.
    context->executeOnGLThread(
        [](juce::OpenGLContext&)
        {
            // The driver's text is outside bytes.
            const auto* name = reinterpret_cast<const char*>(juce::gl::glGetString(juce::gl::GL_RENDERER));
            const auto text = name != nullptr ? textFromUtf8(name) : std::nullopt;
            juce::Logger::writeToLog("OpenGL renderer: "
                                     + (text.has_value() && text->isNotEmpty() ? *text : juce::String("unknown")));
        },
        false);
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
