#pragma once

#include <juce_core/juce_core.h>

// Whether the editor draws through OpenGL. The user's word holds; without it
// OpenGL is used only on a driver that renders on a GPU: a software GL driver
// spends far more CPU on every frame than JUCE's own software renderer, on as
// many threads as there are cores. Pure functions, usable on any thread.

namespace tavrel
{
enum class OpenGLPreference
{
    automatic, // nothing said: the driver decides
    on,
    off
};

// The stored "ui"/"openGL" when it is a boolean, else the TAVREL_OPENGL
// variable: "0" (spaces trimmed) is off, any other text on, none or empty
// says nothing.
OpenGLPreference openGLPreference(const juce::var& stored, const juce::String& environmentValue);

// Whether the GL_RENDERER text names a driver that draws on the CPU (Mesa's
// llvmpipe, softpipe and swrast, SwiftShader, Windows' "GDI Generic" ...).
bool isSoftwareRenderer(const juce::String& renderer);

// Whether to draw through OpenGL with this preference, once the renderer is
// known; an empty renderer text (not read yet, or the driver gave none)
// keeps OpenGL.
bool shouldUseOpenGL(OpenGLPreference preference, const juce::String& renderer);
} // namespace tavrel
