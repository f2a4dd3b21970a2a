/*
 * Checks how the OpenGL switch settles on or off from three sources: the stored setting ui/openGL,
 * an environment variable and the renderer name the process already knows. The tests build the
 * switch over a plain component with a temporary settings folder, alone or inside DisplayParts,
 * where the display menu offers it as an item. The known renderer and HOME belong to the whole
 * process, so what one test leaves there would reach the next. Stored settings are deleted between
 * cases for the same reason.
 */
#include "ThemeTestSupport.h"

#include "kit/PlatformFiles.h"
#include "kit/ui/DisplayMenu.h"
#include "kit/ui/OpenGLRendering.h"

#include <cstdlib>
#include <optional>

// The OpenGL switch without a window: the start-up choice, what a failed
// write says and what a software driver already known does. (The context
// itself is tried in a real window.)

using namespace Dunvane::test;

namespace
{
const juce::String folder = "TAVREL/Dunvane";

// The display menu with its OpenGL switch over a plain component.
struct DisplayParts
{
    // Members are built in the order they are declared, and the later ones are handed the earlier
    // ones: scaling and rendering take editor, and display takes scaling, menu and rendering.
    // Moving editor or rendering further down would pass on an object that is not constructed yet.
    explicit DisplayParts(const juce::File& base)
        : menu(folder, base), scaling(editor, constrainer, folder, {}), rendering(editor, folder, base),
          display(scaling, menu, &rendering)
    {
    }

    juce::Component editor;
    juce::ComponentBoundsConstrainer constrainer;
    tavrel::ThemeMenu menu;
    tavrel::EditorScaling scaling;
    tavrel::OpenGLRendering rendering;
    tavrel::DisplayMenu display;
};

class OpenGLRenderingTest : public ThemeTest
{
protected:
    // What the process learnt of its renderer outlives a test.
    ~OpenGLRenderingTest() override
    {
        // An empty name stands for a renderer not known yet. Left at llvmpipe, it would turn the
        // automatic choice off in a later test.
        tavrel::OpenGLRendering::setKnownRenderer({});
    }

    TemporaryFolder temporary;
};
} // namespace

TEST_F(OpenGLRenderingTest, AStoredChoiceWinsOverTheEnvironmentAndWithNeitherTheDriverDecides)
{
    using tavrel::OpenGLPreference;

    struct Case
    {
        std::optional<bool> stored;
        std::optional<juce::String> variable;
        OpenGLPreference preference;
    };

    // Of these values 0 alone means off, even with spaces around it; "false" and "no" count as on.
    // An empty variable is treated like an unset one and leaves the choice automatic. The last two
    // cases set both sources against each other, and the stored one wins each time.
    const Case cases[] = {
        {{}, juce::String(" 0 "), OpenGLPreference::off},    {{}, juce::String("false"), OpenGLPreference::on},
        {{}, juce::String("no"), OpenGLPreference::on},      {{}, juce::String("1"), OpenGLPreference::on},
        {{}, juce::String(""), OpenGLPreference::automatic}, {{}, std::nullopt, OpenGLPreference::automatic},
        {false, juce::String("1"), OpenGLPreference::off},   {true, juce::String("0"), OpenGLPreference::on},
    };

    for (const auto& c : cases)
    {
        tavrel::SettingsStore settings(folder, temporary.get());
        // The cases share one folder, so a choice stored by an earlier case would otherwise
        // override the variable of this one.
        settings.settingsFile().deleteFile();

        if (c.stored.has_value())
        {
            ASSERT_TRUE(settings.setValue("ui", "openGL", *c.stored));
        }

        const ScopedOpenGLVariable variable(c.variable);
        EXPECT_EQ(tavrel::OpenGLRendering::initialPreference(settings), c.preference)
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
    // The switch is off already, so the message checked below also shows that a save is tried when
    // the value does not change.
    rendering.setOpenGLEnabled(false, true);

    EXPECT_FALSE(rendering.isOpenGLEnabled());
    EXPECT_EQ(rendering.getButtonText(), "OpenGL Off");
    EXPECT_EQ(rendering.getTooltip(), "Rendering changed for this window. The preference could not be saved.");
    EXPECT_EQ(rendering.getContext(), nullptr);
}

TEST_F(OpenGLRenderingTest, TheDisplayMenuEndsWithTheOpenGLSwitch)
{
    const auto oldHome = juce::SystemStats::getEnvironmentVariable("HOME", {});
    // HOME points at the temporary folder before DisplayParts is built, whose EditorScaling is
    // given an empty base folder, unlike the menu and the rendering.
    setenv("HOME", temporary.get().getFullPathName().toRawUTF8(), 1);

    {
        DisplayParts parts(temporary.get());
        auto& editor = parts.editor;
        auto& rendering = parts.rendering;
        auto& display = parts.display;

        const auto built = display.buildMenu();
        // The iterator hands out headers and separators as items too, so they count towards the
        // total: 1 + 8 + 1 + 1 = 11.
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
        // Made visible first, so that finding it hidden afterwards is the work of placeInRow: the
        // menu's item takes the button's place in the row.
        rendering.setVisible(true);
        display.placeInRow(row, true);
        EXPECT_FALSE(rendering.isVisible());
        editor.removeAllChildren();
    }

    setenv("HOME", oldHome.toRawUTF8(), 1);
}

TEST_F(OpenGLRenderingTest, AKnownSoftwareDriverLeavesTheDefaultOffAndTheDisplayMenuSaysWhy)
{
    const auto oldHome = juce::SystemStats::getEnvironmentVariable("HOME", {});
    setenv("HOME", temporary.get().getFullPathName().toRawUTF8(), 1);
    // Must come before start(), which goes by the known name and so leaves the context uncreated
    // in the automatic case.
    tavrel::OpenGLRendering::setKnownRenderer("llvmpipe (LLVM 15.0.6, 256 bits)");

    struct Case
    {
        std::optional<juce::String> variable;
        bool openGL;
        juce::String note;
    };

    // The note appears when the driver made the decision, not when the user did: an explicit 0 is
    // off without a note. It names the renderer without the details in brackets.
    const Case cases[] = {
        {std::nullopt, false, "Off: llvmpipe renders in software"},
        {juce::String("0"), false, {}},
        {juce::String("1"), true, {}}, // the user's word holds, software driver or not
    };

    for (const auto& c : cases)
    {
        const ScopedOpenGLVariable variable(c.variable);
        DisplayParts parts(temporary.get());
        auto& rendering = parts.rendering;
        auto& display = parts.display;
        rendering.start();

        const auto what = c.variable.has_value() ? c.variable->quoted().toStdString() : "unset";
        EXPECT_EQ(rendering.isOpenGLEnabled(), c.openGL) << what;
        EXPECT_EQ(rendering.getContext() != nullptr, c.openGL) << what;
        EXPECT_EQ(rendering.softwareRendererNote(), c.note) << what;

        // Both start as empty items. If the menu has no entry 2002, noteItem keeps its empty text,
        // which is what the cases without a note expect.
        juce::PopupMenu::Item switchItem, noteItem;
        const auto built = display.buildMenu();
        for (juce::PopupMenu::MenuItemIterator items(built); items.next();)
        {
            if (items.getItem().itemID == 2001)
                switchItem = items.getItem();
            if (items.getItem().itemID == 2002)
                noteItem = items.getItem();
        }
        EXPECT_EQ(switchItem.isTicked, c.openGL) << what;
        EXPECT_EQ(noteItem.text, c.note) << what;
        if (c.note.isNotEmpty())
        {
            EXPECT_FALSE(noteItem.isEnabled) << what;
        }

        if (c.openGL)
            continue;

        // Choosing the switch is the user's word: OpenGL comes on and stays.
        display.chooseMenuResult(2001);
        EXPECT_TRUE(rendering.isOpenGLEnabled()) << what;
        EXPECT_EQ(rendering.softwareRendererNote(), "") << what;
        EXPECT_TRUE((bool)tavrel::SettingsStore(folder, temporary.get()).getValue("ui", "openGL")) << what;
        // Without this the true just stored would win over the next case's variable, and "0" would
        // start with OpenGL on.
        tavrel::SettingsStore(folder, temporary.get()).settingsFile().deleteFile();
    }

    setenv("HOME", oldHome.toRawUTF8(), 1);
}
