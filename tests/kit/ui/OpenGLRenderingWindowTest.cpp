#include "ThemeTestSupport.h"

#include "kit/ui/OpenGLRendering.h"
#include "support/CapturingLogger.h"

// The OpenGL context in a real window under Xvfb, drawn by Mesa's software
// renderer: it attaches, reports its renderer and detaches, and a window that
// nobody chose OpenGL for falls back to JUCE's software renderer.

using namespace Dunvane::test;

namespace
{
// A small window on the display for as long as it exists.
struct ShownEditor : juce::Component
{
    ShownEditor()
    {
        setSize(320, 200);
        addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible(true);
        showing = pumpUntil([this] { return isShowing(); });
    }

    ~ShownEditor() override
    {
        removeFromDesktop();
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(tavrel::theme::base);
    }

    bool showing = false;
};
} // namespace

TEST_F(ThemeTest, OpenGLAttachesReportsItsRendererAndDetaches)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    TemporaryFolder temporary;
    CapturingLogger log;
    ShownEditor editor;
    ASSERT_TRUE(editor.showing);

    {
        tavrel::OpenGLRendering rendering(editor, "TAVREL/Dunvane", temporary.get());
        rendering.setOpenGLEnabled(true, false);
        ASSERT_NE(rendering.getContext(), nullptr);
        EXPECT_EQ(rendering.getButtonText(), "OpenGL On");

        EXPECT_TRUE(pumpUntil([&] { return log.contains("OpenGL renderer: "); })) << log.text();
        const auto line = log.text().fromFirstOccurrenceOf("OpenGL renderer: ", false, false).upToFirstOccurrenceOf(
            "\n", false, false);
        EXPECT_TRUE(line.trim().isNotEmpty());

        rendering.setOpenGLEnabled(false, false);
        EXPECT_EQ(rendering.getContext(), nullptr);
        EXPECT_EQ(juce::OpenGLContext::getContextAttachedTo(editor), nullptr);
    }
}

TEST_F(ThemeTest, ByDefaultASoftwareGlDriverFallsBackToTheSoftwareRenderer)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    TemporaryFolder temporary;
    CapturingLogger log;
    const ScopedOpenGLVariable nothingSaid(std::nullopt);
    tavrel::OpenGLRendering::setKnownRenderer({});
    ShownEditor editor;
    ASSERT_TRUE(editor.showing);

    {
        tavrel::OpenGLRendering rendering(editor, "TAVREL/Dunvane", temporary.get());
        rendering.start();
        ASSERT_NE(rendering.getContext(), nullptr) << "the driver is tried first";

        // The renderer is read on the render thread; the switch acts on it.
        ASSERT_TRUE(pumpUntil([&] { return !rendering.isTimerRunning(); })) << log.text();
        const auto renderer = tavrel::OpenGLRendering::knownRenderer();
        if (!tavrel::isSoftwareRenderer(renderer))
            GTEST_SKIP() << "this display renders on a GPU: " << renderer;

        EXPECT_FALSE(rendering.isOpenGLEnabled());
        EXPECT_EQ(rendering.getContext(), nullptr);
        EXPECT_EQ(juce::OpenGLContext::getContextAttachedTo(editor), nullptr);
        EXPECT_EQ(rendering.getSoftwareRenderer(), renderer);
        EXPECT_TRUE(rendering.softwareRendererNote().startsWith("Off: ")) << rendering.softwareRendererNote();
        EXPECT_TRUE(log.contains("OpenGL off: ")) << log.text();
    }

    {
        // The next window of the process does not try the driver again.
        tavrel::OpenGLRendering rendering(editor, "TAVREL/Dunvane", temporary.get());
        rendering.start();
        EXPECT_EQ(rendering.getContext(), nullptr);
        EXPECT_FALSE(rendering.isOpenGLEnabled());
    }

    {
        // The user's word holds on the same driver.
        const ScopedOpenGLVariable on(juce::String("1"));
        tavrel::OpenGLRendering::setKnownRenderer({});
        tavrel::OpenGLRendering rendering(editor, "TAVREL/Dunvane", temporary.get());
        rendering.start();
        ASSERT_TRUE(pumpUntil([&] { return !rendering.isTimerRunning(); })) << log.text();
        EXPECT_TRUE(rendering.isOpenGLEnabled());
        EXPECT_NE(rendering.getContext(), nullptr);
        EXPECT_EQ(rendering.softwareRendererNote(), "");
    }

    tavrel::OpenGLRendering::setKnownRenderer({});
}
