#include "kit/OpenGLChoice.h"

namespace tavrel
{
OpenGLPreference openGLPreference(const juce::var& stored, const juce::String& environmentValue)
{
    if (stored.isBool())
        return (bool)stored ? OpenGLPreference::on : OpenGLPreference::off;

    const auto value = environmentValue.trim();

    if (value.isEmpty())
        return OpenGLPreference::automatic;

    return value == "0" ? OpenGLPreference::off : OpenGLPreference::on;
}

bool isSoftwareRenderer(const juce::String& renderer)
{
    // Names as the drivers report them, compared without case: Mesa's
    // "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe" and "Software
    // Rasterizer" (swrast), lavapipe behind zink, Google's "SwiftShader",
    // Windows' OpenGL 1.1 "GDI Generic", WARP's "Microsoft Basic Render
    // Driver" and "Apple Software Renderer".
    static const char* const softwareNames[] = {"llvmpipe",         "softpipe",
                                                "swrast",           "lavapipe",
                                                "swiftshader",      "software rasterizer",
                                                "gdi generic",      "basic render driver",
                                                "software renderer"};

    for (const auto* name : softwareNames)
        if (renderer.containsIgnoreCase(name))
            return true;

    return false;
}

bool shouldUseOpenGL(OpenGLPreference preference, const juce::String& renderer)
{
    switch (preference)
    {
    case OpenGLPreference::on: return true;
    case OpenGLPreference::off: return false;
    case OpenGLPreference::automatic: break;
    }

    return !isSoftwareRenderer(renderer);
}
} // namespace tavrel
