#include "ThemeTestSupport.h"

#include "kit/PlatformFiles.h"
#include "kit/ui/DisplayMenu.h"
#include "kit/ui/OpenGLRendering.h"

#include <cstdlib>
#include <optional>

// The OpenGL switch without a context: the start-up choice and what a
// failed write says. (The context itself is tried in a real window.)

using namespace Dunvane::test;

namespace
{
const juce::String folder = "TAVREL/Dunvane";

// Sets TAVREL_OPENGL (or unsets it) for one scope.
class ScopedOpenGLVariable
{
public:
    explicit ScopedOpenGLVariable(const std::optional<juce::String>& value)
    {
        if (const char* old = std::getenv("TAVREL_OPENGL"))
            previous = juce::String::fromUTF8(old);

        if (value.has_value())
            setenv("TAVREL_OPENGL", value->toRawUTF8(), 1);
        else
            unsetenv("TAVREL_OPENGL");
    }

    ~ScopedOpenGLVariable()
    {
        if (previous.has_value())
            setenv("TAVREL_OPENGL", previous->toRawUTF8(), 1);
        else
            unsetenv("TAVREL_OPENGL");
    }

private:
    std::optional<juce::String> previous;
};

class OpenGLRenderingTest : public ThemeTest
{
protected:
    TemporaryFolder temporary;
};
} // namespace

TEST_F(OpenGLRenderingTest, AStoredChoiceWinsOverTheEnvironmentWhichOnlyTurnsItOffWithZero)
{
    struct Case
    {
        std::optional<bool> stored;
        std::optional<juce::String> variable;
        bool on;
    };

    const Case cases[] = {
        {{}, juce::String(" 0 "), false}, {{}, juce::String("false"), true}, {{}, juce::String("no"), true},
        {{}, juce::String("1"), true},    {{}, juce::String(""), true},      {{}, std::nullopt, true},
        {false, juce::String("1"), false}, {true, juce::String("0"), true},
    };

    for (const auto& c : cases)
    {
        tavrel::SettingsStore settings(folder, temporary.get());
        settings.settingsFile().deleteFile();

        if (c.stored.has_value())
        {
            ASSERT_TRUE(settings.setValue("ui", "openGL", *c.stored));
        }

        const ScopedOpenGLVariable variable(c.variable);
        EXPECT_EQ(tavrel::OpenGLRendering::initialChoice(settings), c.on)
            << (c.stored.has_value() ? (*c.stored ? "true" : "false") : "none") << " / "
            << (c.variable.has_value() ? c.variable->quoted().toStdString() : "unset");
    }
}

TEST_F(OpenGLRenderingTest, AFailedWriteKeepsTheChangeAndSaysSo)
{
    juce::Component editor;
    tavrel::OpenGLRendering rendering(editor, folder, temporary.get());

    rendering.setOpenGLEnabled(false, true);
    EXPECT_TRUE(rendering.getTooltip().startsWith("Use GPU rendering."));
    EXPECT_FALSE((bool)tavrel::SettingsStore(folder, temporary.get()).getValue("ui", "openGL"));

    // A plain file where the maker's folder should be: nothing can be written.
    tavrel::removeEntry(temporary.get().getChildFile("TAVREL"));
    temporary.get().getChildFile("TAVREL").replaceWithText("in the way");
    rendering.setOpenGLEnabled(false, true);

    EXPECT_FALSE(rendering.isOpenGLEnabled());
    EXPECT_EQ(rendering.getButtonText(), "OpenGL Off");
    EXPECT_EQ(rendering.getTooltip(), "Rendering changed for this window. The preference could not be saved.");
    EXPECT_EQ(rendering.getContext(), nullptr);
}

TEST_F(OpenGLRenderingTest, TheDisplayMenuEndsWithTheOpenGLSwitch)
{
    const auto oldHome = juce::SystemStats::getEnvironmentVariable("HOME", {});
    setenv("HOME", temporary.get().getFullPathName().toRawUTF8(), 1);

    {
        juce::Component editor;
        juce::ComponentBoundsConstrainer constrainer;
        tavrel::ThemeMenu menu(folder, temporary.get());
        tavrel::EditorScaling scaling(editor, constrainer, folder, {});
        tavrel::OpenGLRendering rendering(editor, folder, temporary.get());
        tavrel::DisplayMenu display(scaling, menu, &rendering);

        const auto built = display.buildMenu();
        juce::PopupMenu::MenuItemIterator items(built);
        int count = 0;
        juce::PopupMenu::Item last;

        while (items.next())
        {
            ++count;
            last = items.getItem();
        }

        // Header, eight sizes, separator, the switch.
        EXPECT_EQ(count, 11);
        EXPECT_EQ(last.itemID, 2001);
        EXPECT_EQ(last.text, "OpenGL rendering");
        EXPECT_FALSE(last.isTicked);

        juce::Rectangle<int> row(0, 0, 400, 24);
        editor.addChildComponent(rendering);
        editor.addAndMakeVisible(display);
        rendering.setVisible(true);
        display.placeInRow(row, true);
        EXPECT_FALSE(rendering.isVisible());
        editor.removeAllChildren();
    }

    setenv("HOME", oldHome.toRawUTF8(), 1);
}
