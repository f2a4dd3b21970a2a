/*
 * Tests the two decisions behind drawing with OpenGL. openGLPreference turns a stored setting and
 * the text of a variable into automatic, on or off; shouldUseOpenGL then combines that preference
 * with the renderer name, which isSoftwareRenderer classifies. Both tests are tables, so a new
 * rule or driver string is added as a row.
 */
#include "kit/OpenGLChoice.h"

#include <gtest/gtest.h>

// Whether the editor draws through OpenGL: the user's word, else the driver.

using tavrel::OpenGLPreference;

namespace
{
const char* openGLPreferenceName(OpenGLPreference preference)
{
    switch (preference)
    {
    case OpenGLPreference::automatic: return "automatic";
    case OpenGLPreference::on: return "on";
    case OpenGLPreference::off: return "off";
    }

    // Reached only for a value outside the enumeration. Leaving out a default case lets compilers
    // warn when an enumerator is added but not named here.
    return "?";
}
} // namespace

TEST(OpenGLChoice, AStoredChoiceWinsAndTheVariableSaysOffOnlyWithZero)
{
    struct Case
    {
        juce::var stored;
        const char* variable;
        OpenGLPreference preference;
    };

    // A stored boolean decides whatever the variable says. Otherwise the variable is trimmed:
    // blank means automatic, "0" means off and any other text means on, so "false" and "no" also
    // switch OpenGL on.
    const Case cases[] = {
        {{}, "", OpenGLPreference::automatic},
        {{}, "  ", OpenGLPreference::automatic},
        {{}, " 0 ", OpenGLPreference::off},
        {{}, "1", OpenGLPreference::on},
        {{}, "false", OpenGLPreference::on},
        {{}, "no", OpenGLPreference::on},
        {false, "1", OpenGLPreference::off},
        {true, "0", OpenGLPreference::on},
        {true, "", OpenGLPreference::on},
        {false, "", OpenGLPreference::off},
        {"false", "", OpenGLPreference::automatic}, // a stored text is no boolean
        {0, "0", OpenGLPreference::off},
    };

    for (const auto& c : cases)
    {
        // Text is put in quotes so that a failure message tells the stored text "false" from the
        // boolean false.
        const auto stored = c.stored.isVoid()   ? juce::String("nothing")
                            : c.stored.isBool() ? juce::String((bool)c.stored ? "true" : "false")
                                                : "\"" + c.stored.toString() + "\"";
        EXPECT_EQ(tavrel::openGLPreference(c.stored, c.variable), c.preference)
            << stored << " stored / \"" << c.variable << "\"";
    }
}

TEST(OpenGLChoice, ADefaultChoiceUsesOpenGLOnlyWhereTheDriverRendersOnAGpu)
{
    struct Case
    {
        const char* renderer;
        bool software;
    };

    // The telling word can sit deep inside the name, as llvmpipe does behind zink. "LLVM" alone
    // must not count, because the Radeon row, a real GPU, contains it too.
    const Case renderers[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
        {"Google SwiftShader", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true},
        {"GDI Generic", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Apple Software Renderer", true},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"virgl (Intel(R) UHD Graphics 620)", false},
        {"Apple M1", false},
        {"", false}, // not read yet, or the driver said nothing
    };

    for (const auto& r : renderers)
    {
        EXPECT_EQ(tavrel::isSoftwareRenderer(r.renderer), r.software) << r.renderer;

        struct Expected
        {
            OpenGLPreference preference;
            bool openGL;
        };

        // Only automatic looks at the renderer. For llvmpipe the three rows expect false, true and
        // false; for an empty name automatic expects true, since an unknown renderer is not held
        // to be software.
        for (const auto& e : {Expected{OpenGLPreference::automatic, !r.software}, Expected{OpenGLPreference::on, true},
                              Expected{OpenGLPreference::off, false}})
            EXPECT_EQ(tavrel::shouldUseOpenGL(e.preference, r.renderer), e.openGL)
                << openGLPreferenceName(e.preference) << " / " << r.renderer;
    }
}
