/*
 * Components are given the look-and-feel under test, marked with named properties and rendered
 * over a known colour, and pixels at calculated positions are then compared. Properties such as
 * "primary", "segment" or "visualKind" are how an ordinary JUCE button or slider selects its
 * special drawing. Expected colours come from the active palette, in places raised to a contrast
 * ratio. After a palette change applyTheme must run before colour ids are looked up, because the
 * look-and-feel stores its own copies. Menu sizes, text boxes and the passing on of wheel events
 * are checked without pixels.
 */
#include "ui/widgets/ThemedLookAndFeel.h"
#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemePainting.h"
#include "ui/widgets/TypedValueSlider.h"

#include <gtest/gtest.h>

#include <cmath>

// The themed look-and-feel: colour ids, buttons and sliders, checked by
// sampling rendered pixels against the theme's colours.

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;

namespace
{
juce::Colour roleColour(Role role)
{
    return theme::state().colours[(size_t)theme::index(role)];
}

juce::Colour variantColour(int variant, Role role)
{
    // Takes the colour from the variant's own table instead of the active state, so the expected
    // value doesn't depend on what applySelection stored.
    return juce::Colour(theme::variants()[(size_t)variant].colours[(size_t)theme::index(role)]);
}

class ThemedLookAndFeelTest : public GuiTest
{
protected:
    ThemedLookAndFeelTest()
    {
        theme::applySelection({0, 0}, false);
        tavrel::KeyboardNavigationFocus::active = false;
    }

    ~ThemedLookAndFeelTest() override
    {
        theme::applySelection({0, 0}, false);
        tavrel::KeyboardNavigationFocus::active = false;
    }

    // A text button of the look-and-feel with the given properties set.
    std::unique_ptr<juce::TextButton> button(std::initializer_list<const char*> properties, juce::String text = {})
    {
        auto result = std::make_unique<juce::TextButton>(text);
        // The button doesn't own the look-and-feel, which belongs to the fixture and outlives the
        // buttons that a test holds locally.
        result->setLookAndFeel(&lookAndFeel);
        result->setSize(100, 30);

        for (const auto* property : properties)
            result->getProperties().set(property, true);

        return result;
    }

    // Members are built before the constructor's body runs, so this exists before the fixture
    // selects its palette.
    DunvaneTheme::LookAndFeel lookAndFeel;
};

struct ButtonCase
{
    std::vector<const char*> properties;
    bool enabled;
    Role expectedCentre; // Role::crust stands for "nothing drawn"
};
} // namespace

TEST_F(ThemedLookAndFeelTest, ApplyThemeSetsTheTableOverTheThemesDefaults)
{
    lookAndFeel.applyTheme();

    // JUCE asks whether this colour is opaque when it sets up a menu's window. Alpha 254 looks
    // solid but keeps the window non-opaque where the platform supports that.
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId),
              roleColour(Role::mantle).withAlpha((juce::uint8)254));
    // The look-and-feel's own 0.25 wins over the 0.3 of the shared colours.
    EXPECT_EQ(lookAndFeel.findColour(juce::TextEditor::highlightColourId), roleColour(Role::overlay2).withAlpha(0.25f));
    // The thumb isn't tied to a single role: a fixed colour is expected here, blue for {6, 1} and
    // mauve for {5, 0}.
    EXPECT_EQ(lookAndFeel.findColour(juce::Slider::thumbColourId), juce::Colour(0xffb4befe));
    // The caret is raised to at least 3:1 against mantle, the background of text fields, so that
    // it stays visible in a palette where rosewater is close to it.
    EXPECT_EQ(lookAndFeel.findColour(juce::CaretComponent::caretColourId),
              theme::improveContrast(roleColour(Role::rosewater), roleColour(Role::mantle), 3.0f));

    theme::applySelection({6, 1}, false);
    lookAndFeel.applyTheme();
    // {6, 1} is variant 6 * 2 + 1 = 13 in the flat list.
    EXPECT_EQ(lookAndFeel.findColour(juce::Slider::thumbColourId), variantColour(13, Role::blue));

    theme::applySelection({5, 0}, false);
    lookAndFeel.applyTheme();
    EXPECT_EQ(lookAndFeel.findColour(juce::Slider::thumbColourId), roleColour(Role::mauve));
}

TEST_F(ThemedLookAndFeelTest, ApplyThemeAfterAThemeChangeRewritesEveryId)
{
    // These ids take a role's colour unchanged. Ids with an alpha, a contrast rule or a choice by
    // palette are checked separately.
    const std::pair<int, Role> table[] = {
        {juce::Label::textColourId, Role::text},
        {juce::AlertWindow::backgroundColourId, Role::base},
        {juce::AlertWindow::textColourId, Role::text},
        {juce::AlertWindow::outlineColourId, Role::overlay2},
        {juce::TextEditor::backgroundColourId, Role::mantle},
        {juce::TextEditor::textColourId, Role::text},
        {juce::TextEditor::highlightedTextColourId, Role::text},
        {juce::TextEditor::outlineColourId, Role::overlay1},
        {juce::ComboBox::backgroundColourId, Role::surface0},
        {juce::ComboBox::textColourId, Role::text},
        {juce::ComboBox::outlineColourId, Role::overlay2},
        {juce::ComboBox::arrowColourId, Role::subtext0},
        {juce::PopupMenu::textColourId, Role::text},
        {juce::PopupMenu::headerTextColourId, Role::subtext1},
        {juce::PopupMenu::highlightedBackgroundColourId, Role::surface1},
        {juce::ListBox::backgroundColourId, Role::mantle},
        {juce::ListBox::outlineColourId, Role::overlay1},
        {juce::ScrollBar::thumbColourId, Role::surface2},
        {juce::Slider::backgroundColourId, Role::surface1},
        {juce::Slider::trackColourId, Role::mauve},
        {juce::Slider::textBoxTextColourId, Role::text},
        {juce::Slider::textBoxBackgroundColourId, Role::mantle},
        {juce::Slider::textBoxOutlineColourId, Role::overlay1},
        {juce::TextButton::textColourOffId, Role::text},
        {juce::TextButton::textColourOnId, Role::text},
    };

    // The three become {1, 1}, {6, 0} and {9, 1}, so both values of the second index occur. Using
    // one look-and-feel throughout also exposes an id that keeps the colour of the previous
    // palette.
    for (const int variant : {3, 12, 19})
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        lookAndFeel.applyTheme();

        for (const auto& [id, role] : table)
            EXPECT_EQ(lookAndFeel.findColour(id), roleColour(role)) << "variant " << variant << " id " << id;

        EXPECT_EQ(lookAndFeel.findColour(juce::TextEditor::focusedOutlineColourId), theme::focusColour());
        EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId).getAlpha(), 254);
    }
}

TEST_F(ThemedLookAndFeelTest, ButtonBackgroundsFollowTheirProperties)
{
    // Where properties meet, bufferAction suppresses the plate that primary would draw, while
    // modeSelector keeps it, though just as long as the button is enabled. Quiet, segment and
    // modeSelector buttons have no plate at rest.
    const ButtonCase cases[] = {
        {{"primary"}, true, Role::mauve},
        {{"danger"}, true, Role::red},
        {{}, true, Role::surface0},
        {{"quiet"}, true, Role::crust},
        {{"bufferAction", "primary"}, true, Role::crust},
        {{"modeSelector", "primary"}, true, Role::mauve},
        {{"modeSelector", "primary"}, false, Role::crust},
        {{"modeSelector"}, true, Role::crust},
        {{"segment"}, true, Role::crust},
    };

    for (const auto& c : cases)
    {
        // A new button for each case keeps the properties of the previous case from lingering.
        auto b = button({});

        for (const auto* property : c.properties)
            b->getProperties().set(property, true);

        b->setEnabled(c.enabled);
        const auto image = render(*b, roleColour(Role::crust));
        // The button has no text, so its centre shows the plate or the background behind it.
        const auto centre = image.getPixelAt(50, 15);
        const auto label = juce::StringArray(c.properties.data(), (int)c.properties.size()).joinIntoString("+");

        EXPECT_TRUE(coloursNear(centre, roleColour(c.expectedCentre), 1))
            << label << (c.enabled ? "" : " disabled") << ": " << centre.toDisplayString(true).toStdString();
    }
}

TEST_F(ThemedLookAndFeelTest, HoverAndPressChangeThePlate)
{
    auto plain = button({});
    // setState puts the button into its hover or pressed look without a real mouse.
    plain->setState(juce::Button::buttonOver);
    EXPECT_TRUE(coloursNear(render(*plain).getPixelAt(50, 15), roleColour(Role::surface1), 1));
    plain->setState(juce::Button::buttonDown);
    EXPECT_TRUE(coloursNear(render(*plain).getPixelAt(50, 15), roleColour(Role::surface2), 1));

    // In the case table above, bufferAction with primary and quiet left the background bare at
    // rest, so a plate here is the effect of hovering.
    auto buffer = button({"bufferAction"});
    buffer->setState(juce::Button::buttonOver);
    EXPECT_TRUE(coloursNear(render(*buffer).getPixelAt(50, 15), roleColour(Role::surface1), 1));

    auto quiet = button({"quiet"});
    quiet->setState(juce::Button::buttonOver);
    EXPECT_TRUE(coloursNear(render(*quiet).getPixelAt(50, 15), roleColour(Role::surface1), 1));
}

TEST_F(ThemedLookAndFeelTest, SegmentsConnectedOnBothSidesShareOneDividingLine)
{
    const auto outline = lookAndFeel.findColour(juce::ComboBox::outlineColourId);

    // This is the control: without it, a missing left line on the connected segment could also
    // mean that segments draw no side lines at all.
    auto single = button({"segment"});
    const auto alone = render(*single, roleColour(Role::crust));
    EXPECT_TRUE(coloursNear(alone.getPixelAt(0, 15), outline, 2)) << "an unconnected segment outlines its left column";

    auto middle = button({"segment"});
    // Where two segments touch, the left one draws the line at its right border and the right
    // one's own left line falls outside it. The join shows one line, not two.
    middle->setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    const auto joined = render(*middle, roleColour(Role::crust));
    saveRendering(joined, "look-and-feel", "segment-connected-both-sides");

    // The left stroke lies at x = -0.5, outside the component.
    EXPECT_TRUE(coloursNear(joined.getPixelAt(0, 15), roleColour(Role::crust), 1));
    // The right stroke is centred on the component's right border.
    EXPECT_FALSE(coloursNear(joined.getPixelAt(99, 15), roleColour(Role::crust), 8));
    // Top and bottom keep their lines.
    EXPECT_TRUE(coloursNear(joined.getPixelAt(50, 0), outline, 2));
}

TEST_F(ThemedLookAndFeelTest, ModeSelectorUnderlinesItsToggledState)
{
    auto mode = button({"modeSelector"});
    mode->setToggleState(true, juce::dontSendNotification);
    // The shape ends at 30 - 1.5 = 28.5, so row 27 lies within the bar at its lower end.
    const auto image = render(*mode, roleColour(Role::crust));

    // Bar flush with the shape's bottom (1.5 px inset), 8 px in from each side.
    EXPECT_TRUE(coloursNear(image.getPixelAt(50, 27), roleColour(Role::mauve), 2));
    // The toggled plate is surface1, where an untoggled mode selector shows the bare background.
    EXPECT_TRUE(coloursNear(image.getPixelAt(50, 15), roleColour(Role::surface1), 1));
    // x 5 is left of the bar's start at 8 px, so the underline must not reach it.
    EXPECT_FALSE(coloursNear(image.getPixelAt(5, 27), roleColour(Role::mauve), 30));
}

TEST_F(ThemedLookAndFeelTest, PlainButtonTextTakesAColourTheButtonWasGiven)
{
    lookAndFeel.applyTheme();
    const auto ink = theme::inkOnSurfaces(roleColour(Role::mauve));
    // A row of M has broad strokes, which gives enough pixels of the full text colour to count
    // within a tolerance of 8.
    auto plain = button({}, "MMMMMMMM");
    auto marked = button({"ellipsizeText"}, "MMMMMMMM");
    marked->setColour(juce::TextButton::textColourOffId, ink);

    const juce::Rectangle<int> text(10, 8, 80, 14);
    EXPECT_GT(countPixelsNear(render(*marked, roleColour(Role::crust)), text, ink, 8), 20);
    // The plain button must show none of the ink. The next check finds the theme's text colour in
    // the same area, so the zero isn't due to missing text.
    EXPECT_EQ(countPixelsNear(render(*plain, roleColour(Role::crust)), text, ink, 8), 0);
    EXPECT_GT(countPixelsNear(render(*plain, roleColour(Role::crust)), text, roleColour(Role::text), 8), 20);
}

TEST_F(ThemedLookAndFeelTest, InspectorScaleFollowsTheHeightWithinItsLimits)
{
    juce::Slider slider;
    // The scale is height / 44, held between 1 and 1.4. 55 / 44 gives 1.25 and 61.6 / 44 gives
    // 1.4, while 30 px would fall below 1 and 80 px would reach 1.82.
    const std::pair<float, float> cases[] = {
        {30.0f, 1.0f}, {44.0f, 1.0f}, {55.0f, 1.25f}, {61.6f, 1.4f}, {80.0f, 1.4f}};

    for (const auto& [height, scale] : cases)
        EXPECT_FLOAT_EQ(DunvaneTheme::inspectorScale(slider, height), scale) << height;

    slider.getProperties().set("compactInspector", true);
    // The same 80 px gave 1.4 above; compactInspector fixes the scale at 1 whatever the limits
    // allow.
    EXPECT_FLOAT_EQ(DunvaneTheme::inspectorScale(slider, 80.0f), 1.0f);
}

namespace
{
// An inspector slider of a kind, 0..1, without a text box.
std::unique_ptr<juce::Slider> inspectorSlider(DunvaneTheme::LookAndFeel& lookAndFeel, const char* kind, double value,
                                              int width = 300, int height = 44)
{
    auto slider = std::make_unique<juce::Slider>(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider->setLookAndFeel(&lookAndFeel);
    slider->getProperties().set("visualKind", kind);
    slider->setRange(0.0, 1.0);
    // The range is set first because setValue holds a value to the range in force at that moment.
    slider->setValue(value, juce::dontSendNotification);
    // At the default height of 44 px the inspector scale is 1, so the pixel offsets used in the
    // tests below need no scaling.
    slider->setSize(width, height);
    return slider;
}
} // namespace

TEST_F(ThemedLookAndFeelTest, ChanceFillsOneDotPerTenthAndBlendsThePartialOne)
{
    auto slider = inspectorSlider(lookAndFeel, "chance", 0.35);
    const auto image = render(*slider, roleColour(Role::base));
    saveRendering(image, "look-and-feel", "chance-0.35");

    // Positions are worked out from the slider's layout rectangle, not from the component's own
    // edge, since the two need not coincide.
    const auto origin = lookAndFeel.getSliderLayout(*slider).sliderBounds.getPosition().toFloat();
    const float width = (float)lookAndFeel.getSliderLayout(*slider).sliderBounds.getWidth();
    // The row has 7 px of margin on each side, and its middle lies 25 + 7.5 = 32.5 px below the
    // top.
    const float left = 7.0f, rowWidth = width - 14.0f, centreY = 25.0f + 7.5f;
    // Marks on the card's mantle, raised to 3:1 there.
    const auto accent = theme::improveContrast(roleColour(Role::mauve), roleColour(Role::mantle), 3.0f);
    const auto track = theme::improveContrast(roleColour(Role::surface1), roleColour(Role::mantle), 3.0f);

    for (int i = 0; i < 10; ++i)
    {
        // Dot i is centred in the i-th tenth of the row. Taking off half a pixel turns that
        // position into the index of the pixel around it.
        const auto x = juce::roundToInt(origin.x + left + ((float)i + 0.5f) * rowWidth / 10.0f - 0.5f);
        const auto y = juce::roundToInt(origin.y + centreY - 0.5f);
        // 0.35 * 10 = 3.5, so dots 0 to 2 are full and dot 3 is half reached, drawn as the accent
        // at alpha 0.675 over the track colour. Dots 4 to 9 stay in the track colour.
        const auto expected = i < 3 ? accent : i == 3 ? track.overlaidWith(accent.withAlpha(0.675f)) : track;
        EXPECT_TRUE(coloursNear(image.getPixelAt(x, y), expected, 3))
            << "dot " << i << ": " << image.getPixelAt(x, y).toDisplayString(true).toStdString();
    }
}

TEST_F(ThemedLookAndFeelTest, NarrowVelocityRowsShowTheFirstWordBetweenPpAndFf)
{
    auto narrow = inspectorSlider(lookAndFeel, "velocity", 0.5, 110);
    // Two words are returned so that the narrow row has something to cut; just "64" is expected in
    // the middle.
    narrow->textFromValueFunction = [](double) { return juce::String("64 mezzo"); };
    const auto image = render(*narrow, roleColour(Role::base));
    saveRendering(image, "look-and-feel", "velocity-narrow");

    // These colours are for text and are raised to 4.5:1, higher than the 3:1 used for the dots of
    // the chance row.
    const auto level = theme::improveContrast(roleColour(Role::mauve), roleColour(Role::mantle), 4.5f);
    const auto unreached = theme::improveContrast(roleColour(Role::surface1), roleColour(Role::mantle), 4.5f);
    const auto bounds = lookAndFeel.getSliderLayout(*narrow).sliderBounds;
    const int rowLeft = bounds.getX() + 7, rowRight = bounds.getRight() - 7;

    // "pp" and "ff" at the row's ends in the track colour raised to read on
    // the card; the value's first word ("64") large in the middle.
    EXPECT_GT(countPixelsNear(image, {rowLeft, 25, 14, 15}, unreached, 12), 0);
    EXPECT_GT(countPixelsNear(image, {rowRight - 14, 25, 14, 15}, unreached, 12), 0);
    EXPECT_GT(countPixelsNear(image, {bounds.getCentreX() - 10, 25, 20, 11}, level, 12), 6);

    // A wide row spells out all six dynamics instead: "mp" sits in slot 2.
    auto wide = inspectorSlider(lookAndFeel, "velocity", 0.5, 300);
    const auto wideImage = render(*wide, roleColour(Role::base));
    const auto wideBounds = lookAndFeel.getSliderLayout(*wide).sliderBounds;
    // The row less its two 7 px margins is divided into six equal slots. Slot 2 runs from two
    // sixths to three sixths of the row, which a value of 0.5 has reached, so its text takes the
    // level colour.
    const float slot = ((float)wideBounds.getWidth() - 14.0f) / 6.0f;
    EXPECT_GT(countPixelsNear(wideImage,
                              {wideBounds.getX() + 7 + juce::roundToInt(2 * slot), 25, juce::roundToInt(slot), 15},
                              level, 12),
              0);
}

TEST_F(ThemedLookAndFeelTest, DriftsFirstCellNeverMovesWhileTheOthersDo)
{
    // Gives the expected colour of a block: mauve over base, with an alpha that varies with the
    // value p. For p 1 and term 0.6 it is 0.85 + 0.09 = 0.94; for p 0 it is 0.85 whatever the
    // term.
    const auto accentAt = [](float p, float term)
    {
        return roleColour(Role::base)
            .overlaidWith(
                roleColour(Role::mauve).withMultipliedAlpha(juce::jlimit(0.55f, 1.0f, 0.85f + 0.15f * p * term)));
    };

    auto still = inspectorSlider(lookAndFeel, "drift", 0.0);
    auto moved = inspectorSlider(lookAndFeel, "drift", 1.0);
    const auto stillImage = render(*still, roleColour(Role::base));
    const auto movedImage = render(*moved, roleColour(Role::base));
    saveRendering(movedImage, "look-and-feel", "drift-1");

    // Both sliders have the same size and kind, so one layout serves for both images.
    const auto bounds = lookAndFeel.getSliderLayout(*still).sliderBounds;
    const float left = (float)bounds.getX() + 7.0f;
    const float cell = ((float)bounds.getWidth() - 14.0f - 12.0f) / 8.0f;

    // Cell 0, upper block: the same place at any value.
    const int x0 = juce::roundToInt(left + 1.5f + 3.0f);
    EXPECT_TRUE(coloursNear(stillImage.getPixelAt(x0, 29), accentAt(0.0f, 0.6f), 3));
    // The alpha rises slightly with the value, from 0.85 to 0.94, but the block is still found at
    // the same pixel.
    EXPECT_TRUE(coloursNear(movedImage.getPixelAt(x0, 29), accentAt(1.0f, 0.6f), 3));

    // Cell 1 slides right by 0.55 of its amplitude.
    const int x1 = juce::roundToInt(left + cell + 1.5f + 2.0f);
    EXPECT_TRUE(coloursNear(stillImage.getPixelAt(x1, 32), accentAt(0.0f, -0.5f), 3));
    // This pixel lay inside the block at value 0. At 1 the block has moved off it, so its colour
    // must not be found here even with a tolerance of 20.
    EXPECT_FALSE(coloursNear(movedImage.getPixelAt(x1, 32), accentAt(1.0f, -0.5f), 20));
}

TEST_F(ThemedLookAndFeelTest, RotaryKnobsShowSideTextOnlyWhenWideEnough)
{
    // The two widths bracket the limit: 80 px is too narrow for text beside the knob and 86 px is
    // wide enough.
    for (const int width : {80, 86})
    {
        juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel(&lookAndFeel);
        knob.setRange(0.0, 1.0);
        knob.setValue(0.5, juce::dontSendNotification);
        knob.textFromValueFunction = [](double) { return juce::String("Value 999"); };
        knob.setSize(width, 60);

        const auto image = render(knob, roleColour(Role::base));
        saveRendering(image, "look-and-feel", "rotary-" + juce::String(width));
        // Samples the left 16 px over the full height, where side text would appear. The tolerance
        // of 40 lets antialiased strokes count.
        const auto textPixels = countPixelsNear(image, {0, 0, 16, 60}, roleColour(Role::text), 40);

        if (width == 80)
            EXPECT_EQ(textPixels, 0);
        else
            EXPECT_GT(textPixels, 0);

        knob.setLookAndFeel(nullptr);
    }
}

TEST_F(ThemedLookAndFeelTest, BipolarKnobsDrawTheirValueArcFromTheZeroTick)
{
    // The minimum alone decides the kind of knob here: a range from -1 is drawn as bipolar, one
    // from 0 is not.
    auto drawKnob = [this](double minimum, double value)
    {
        juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel(&lookAndFeel);
        knob.setRange(minimum, 1.0);
        knob.setValue(value, juce::dontSendNotification);
        knob.setSize(80, 80);
        const auto image = render(knob, roleColour(Role::base));
        knob.setLookAndFeel(nullptr);
        return image;
    };

    // Radius 32 around (40, 40); twelve o'clock is the middle of the range.
    const auto bipolar = drawKnob(-1.0, 0.5);
    saveRendering(bipolar, "look-and-feel", "rotary-bipolar");
    // On -1..1, 0.5 lies three quarters of the way along, so the arc runs clockwise from twelve
    // o'clock. (40, 8) is its start, while (8, 40), at nine o'clock, keeps the track colour.
    EXPECT_TRUE(coloursNear(bipolar.getPixelAt(40, 8), roleColour(Role::mauve), 30));
    EXPECT_TRUE(coloursNear(bipolar.getPixelAt(8, 40), roleColour(Role::surface1), 30));
    // The arc's centre line is at y 40 - 32 = 8, so rows 0 to 3 above it can show the tick.
    EXPECT_GT(countPixelsNear(bipolar, {37, 0, 6, 4}, roleColour(Role::subtext0), 40), 0) << "the zero tick";

    // The same angle on a 0..1 knob fills from the start, past nine o'clock.
    const auto unipolar = drawKnob(0.0, 0.5);
    // On 0..1, 0.5 is the middle of the range, so the arc fills from the start up to twelve
    // o'clock and covers nine o'clock on its way.
    EXPECT_TRUE(coloursNear(unipolar.getPixelAt(8, 40), roleColour(Role::mauve), 30));
    EXPECT_EQ(countPixelsNear(unipolar, {37, 0, 6, 4}, roleColour(Role::subtext0), 40), 0);
}

TEST_F(ThemedLookAndFeelTest, TextFieldsAndSliderValueBoxesAreRoundedPlates)
{
    juce::TextEditor field;
    field.setLookAndFeel(&lookAndFeel);
    field.setSize(120, 26);
    const auto image = render(field, roleColour(Role::crust));
    saveRendering(image, "look-and-feel", "text-field");

    EXPECT_EQ(image.getPixelAt(60, 13), roleColour(Role::mantle));
    EXPECT_TRUE(coloursNear(image.getPixelAt(0, 0), roleColour(Role::crust), 30)) << "rounded corner";
    // The outline is raised to 3:1 against the field's own mantle, not against the crust behind
    // the field.
    const auto outline = theme::improveContrast(roleColour(Role::overlay1), roleColour(Role::mantle), 3.0f);
    EXPECT_TRUE(coloursNear(image.getPixelAt(60, 0), outline, 2));

    field.setEnabled(false);
    const auto disabled = render(field, roleColour(Role::crust));
    // A disabled field's outline is translucent and gets no contrast boost, so the expected colour
    // has to be blended with the crust behind it.
    EXPECT_TRUE(coloursNear(disabled.getPixelAt(60, 0),
                            roleColour(Role::crust).overlaidWith(roleColour(Role::overlay0).withAlpha(0.55f)), 2));
    field.setLookAndFeel(nullptr);

    // Every slider text box is a value field with the value box's font and borders.
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    slider.setLookAndFeel(&lookAndFeel);
    // createSliderTextBox returns a new label that its caller must own. Normally the slider takes
    // it; here the unique_ptr frees it.
    std::unique_ptr<juce::Label> box(lookAndFeel.createSliderTextBox(slider));
    EXPECT_TRUE(static_cast<bool>(box->getProperties()["sliderValueField"]));
    EXPECT_FLOAT_EQ(box->getFont().getHeight(), 13.0f);
    EXPECT_EQ(box->getBorderSize(), juce::BorderSize<int>(1, 5, 1, 5));
    slider.setLookAndFeel(nullptr);
}

TEST_F(ThemedLookAndFeelTest, PopupMenuItemsAreAtLeast28PxHighAnd12PxWider)
{
    EXPECT_FLOAT_EQ(lookAndFeel.getPopupMenuFont().getHeight(), 14.0f);

    int width = 0, height = 0;
    // The standard height asked for is 20 px, below the minimum, so the result is raised to 28.
    lookAndFeel.getIdealPopupMenuItemSize("Gruvbox", false, 20, width, height);
    int stockWidth = 0, stockHeight = 0;
    juce::LookAndFeel_V4 stock;
    stock.getIdealPopupMenuItemSize("Gruvbox", false, 28, stockWidth, stockHeight);
    EXPECT_EQ(height, 28);
    EXPECT_GT(width, 12);

    int separatorWidth = 0, separatorHeight = 0;
    lookAndFeel.getIdealPopupMenuItemSize({}, true, 20, separatorWidth, separatorHeight);
    // The minimum applies to items, not separators, so for the same request of 20 the height must
    // match the stock look-and-feel.
    stock.getIdealPopupMenuItemSize({}, true, 20, stockWidth, stockHeight);
    EXPECT_EQ(separatorHeight, stockHeight) << "separators keep their height";
}

TEST_F(ThemedLookAndFeelTest, WheelSlidersStepWholeStepsAndPassUnusedWheelsOn)
{
    // Counts the wheel events that reach it, which shows whether the slider used an event or
    // handed it up.
    struct Parent : juce::Component
    {
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override
        {
            ++wheels;
        }

        int wheels = 0;
    } parent;

    // Declared after the parent, so it is destroyed first and removes itself from a parent that
    // still exists.
    DunvaneTheme::WheelSlider slider;
    slider.setRange(0.0, 40.0, 1.0);
    slider.setValue(10.0, juce::dontSendNotification);
    parent.addAndMakeVisible(slider);
    parent.setSize(200, 50);
    slider.setBounds(0, 0, 200, 50);

    juce::MouseWheelDetails notch{};
    notch.deltaY = 0.1f;
    const auto event = mouseEventOn(slider, {10.0f, 10.0f}, {});

    slider.mouseWheelMove(event, notch);
    // A fiftieth of 40 is 0.8, less than the interval, so a notch moves one interval from 10 to
    // 11. The event is used up and the parent sees nothing.
    EXPECT_EQ(slider.getValue(), 11.0);
    EXPECT_EQ(parent.wheels, 0);

    slider.setEnabled(false);
    slider.mouseWheelMove(event, notch);
    EXPECT_EQ(slider.getValue(), 11.0);
    // A disabled slider keeps its value and passes the event on, so an enclosing component can
    // still react to the wheel.
    EXPECT_EQ(parent.wheels, 1);
}
