#pragma once

#include "kit/ui/PopupMenuPlacement.h"
#include "kit/ui/RoundedShapes.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one look-and-feel: every button, combo box, label, text field,
// popup menu, alert box and slider drawn flat and rounded in the colours of
// the active theme. Widgets choose their drawing by component properties
// ("primary", "segment", "modeSelector", "pitchSelector", "visualKind", ...)
// instead of painting themselves. Colours are read at paint time, so a theme
// change shows on the next repaint; applyTheme rewrites the colour ids.
// Message thread only.

namespace DunvaneTheme
{
class LookAndFeel
    : public tavrel::PopupMenuPlacement::LookAndFeel<tavrel::theme::RoundedShapes<juce::LookAndFeel_V4>>
{
public:
    // Starts with the active theme's colours.
    LookAndFeel();

    // Pours the active theme into the colour ids; run again after every
    // theme change, before repainting.
    void applyTheme();

    // Buttons.
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    // Text fields and alert boxes.
    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;

    // Popup menus (the rounded background, highlight and arrows come from
    // the RoundedShapes layer).
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;

    // Combo boxes.
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox&, juce::Label&) override;

    // Labels.
    void drawLabel(juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;

    // Sliders.
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;

private:
    void drawSelectorComboBox(juce::Graphics&, int width, int height, bool isButtonDown, juce::ComboBox&);
    void drawScrubBox(juce::Graphics&, juce::Slider&);
    void drawPlainHorizontalSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                   juce::Slider&);
    void drawInspectorSlider(juce::Graphics&, int x, int y, int width, int height, juce::Slider&);
};

// The scale of an inspector slider drawn in a band of the given height: 1
// for a "compactInspector" slider, else height / 44 kept within 1..1.4
// (below 1 counts as 1, above 1.4 as 1.4).
float inspectorScale(const juce::Slider& slider, float height);

// Where the value chip of an inspector slider lies, in the slider's own
// coordinates; empty when the slider has no area to draw in.
juce::Rectangle<float> valueTextBounds(juce::Slider& slider);
} // namespace DunvaneTheme
