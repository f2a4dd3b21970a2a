/*
 * Runs one of three note edits, quantize, strum or note length, as a floating card with a live
 * preview. The kind given at construction picks the controls on show. Grid and direction changes
 * call refreshPreview directly, knob changes reach it through previewUpdate, and it hands the
 * values to the owner's preview callback and shows any error that comes back. Buttons, keys and
 * clicks outside end in finish, which tells the owner whether to keep the edit. Painting, layout
 * and hit testing share cardBounds, so they have to agree on its geometry.
 */
#include "ui/dialogs/RetouchPanel.h"

#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;

// In beats, indexed by the option chosen in gridSelector, so the order must match the labels set
// there: "1/8" is index 2 and gives 0.5, "1/8T" is index 5 and gives a third. Zero stands for Off.
const std::array<double, 7> RetouchPanel::gridBeats{0.0, 1.0, 0.5, 0.25, 0.125, 1.0 / 3.0, 1.0 / 6.0};
// Same order as the labels and tooltips of lengthPresets; a change here has to be made in those
// too.
const std::array<int, 4> RetouchPanel::quickLengthPercents{35, 70, 100, 150};

namespace
{
void styleLabel(juce::Label& label, float height, bool bold, juce::Justification justification)
{
    label.setFont(juce::Font(height, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType(justification);
    label.setBorderSize({});
    // Clicks on the text fall through to the panel behind it.
    label.setInterceptsMouseClicks(false, false);
}

void whenKnobChanges(Instrument::FaceKnob& knob, CoalescedUpdate& update)
{
    // Both references are kept in the handler, so the knob and the update must live equally long;
    // here both belong to the panel. The request is told whether the mouse button is still held on
    // the knob.
    knob.onValueChange = [&knob, &update] { update.request(knob.isMouseButtonDown()); };
}
} // namespace

// Configures the controls of all three kinds, whichever is in use, because refreshPreview and
// showQuickLength read them without checking that they are on show.
RetouchPanel::RetouchPanel(int kindToUse, const Dunvane::Project& project, int sectionIndex,
                           const std::vector<juce::String>& selectedNoteIds)
    : kind(kindToUse), summary(project, sectionIndex, 1, selectedNoteIds, std::nullopt), spreadKnob("Spread"),
      lengthKnob("Length"), applyButton("Apply", false)
{
    setName("Retouch panel");
    setOpaque(false);
    setWantsKeyboardFocus(true);
    target.setName("Note tool target");
    feedback.setName("Note tool feedback");
    gridSelector.setName("Retouch quantize grid");
    directionSelector.setName("Retouch strum direction");
    spreadKnob.setName("Retouch strum spread");
    lengthKnob.setName("Retouch note length");
    lengthPresets.setName("Retouch length presets");
    cancelButton.setName("Cancel note tool");
    applyButton.setName("Apply note tool");
    previewUpdate.minIntervalMs = 16;
    previewUpdate.callback = [this] { refreshPreview(); };

    title.setText(kind == strum ? "Strum" : kind == noteLength ? "Note length" : "Quantize",
                  juce::dontSendNotification);
    styleLabel(title, 13.5f, true, juce::Justification::centredLeft);
    styleLabel(target, 11.5f, false, juce::Justification::centredLeft);
    styleLabel(feedback, 11.0f, false, juce::Justification::topLeft);
    styleLabel(directionName, 11.5f, false, juce::Justification::centred);
    for (auto* label : {&title, &target, &feedback, &directionName})
        addAndMakeVisible(*label);

    showTarget();
    applyThemeColours();

    gridSelector.setOptions({"Off", "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T"});
    gridSelector.columns = 2;
    gridSelector.firstAlone = true;
    gridSelector.setSelectedIndex(0, false);
    gridSelector.setTooltip("Move each note's start to the nearest line of this grid; lengths stay. Off leaves the "
                            "timing as written.");
    gridSelector.onChange = [this](int) { refreshPreview(); };

    spreadKnob.setRange(0.0, 0.5, 0.005);
    spreadKnob.setValue(0.0, juce::dontSendNotification);
    spreadKnob.setDoubleClickReturnValue(true, 0.0);
    spreadKnob.formatValue = [](double value)
    { return value <= 0.0 ? juce::String("Off") : juce::String(value, 2) + " beat"; };
    spreadKnob.setTooltip("Roll each chord: at Off its notes strike together; turn it up to spread them, up to half a "
                          "beat.");

    directionSelector.setOptions({"Up", "Down", "Alternate"});
    directionSelector.optionTooltips = {"each chord rolls from its lowest note up",
                                        "each chord rolls from its highest note down",
                                        "the roll turns around on every chord"};
    directionSelector.glyphs = {1, 2, 3};
    directionSelector.columns = 3;
    directionSelector.setTooltip("Which way each chord rolls.");
    directionSelector.onChange = [this](int index)
    {
        directionName.setText(directionSelector.options[index], juce::dontSendNotification);
        refreshPreview();
    };
    directionName.setText(directionSelector.options[directionSelector.selectedIndex], juce::dontSendNotification);

    lengthKnob.setRange(5.0, 200.0, 1.0);
    lengthKnob.setValue(100.0, juce::dontSendNotification);
    lengthKnob.setDoubleClickReturnValue(true, 100.0);
    lengthKnob.formatValue = [](double value) { return juce::String(juce::roundToInt(value)) + "%"; };
    lengthKnob.setTooltip("Scale how long each note rings, from 5% to 200% of its written length.");

    lengthPresets.setOptions({"Staccato", "Short", "As written", "Legato"});
    lengthPresets.optionTooltips = {"35% of each written length", "70% of each written length",
                                    "100% of each written length", "150% of each written length"};
    lengthPresets.columns = 1;
    lengthPresets.setTooltip("Quick lengths for the notes; the knob sets any other.");
    showQuickLength();
    lengthPresets.onChange = [this](int index)
    {
        // The knob alone holds the length. A preset only moves it, "Short" to 70 for example, and
        // the synchronous notification then requests the preview just as a drag would.
        if (juce::isPositiveAndBelow(index, (int)quickLengthPercents.size()))
            lengthKnob.setValue(quickLengthPercents[(size_t)index], juce::sendNotificationSync);
    };

    // Attached after the starting values are set, so building the panel requests no preview.
    whenKnobChanges(spreadKnob, previewUpdate);
    whenKnobChanges(lengthKnob, previewUpdate);

    cancelButton.setTooltip("Cancel: close without changing anything, as Escape does.");
    cancelButton.onClick = [this] { finish(false); };
    applyButton.getProperties().set("primary", true);
    applyButton.setTooltip("Keep the change. A click anywhere outside the panel keeps it too; Escape changes nothing.");
    applyButton.onClick = [this] { finish(true); };
    applyButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);

    if (kind == strum)
    {
        addAndMakeVisible(spreadKnob);
        addAndMakeVisible(directionSelector);
    }
    else if (kind == noteLength)
    {
        addAndMakeVisible(lengthKnob);
        addAndMakeVisible(lengthPresets);
    }
    else
        addAndMakeVisible(gridSelector);

    // All four labels were made visible above; this hides the direction's name again for the other
    // kinds.
    directionName.setVisible(kind == strum);
    addAndMakeVisible(cancelButton);
    addAndMakeVisible(applyButton);
}

RetouchPanel::~RetouchPanel()
{
    // The update's callback holds this, so its timer is stopped before any member is destroyed.
    previewUpdate.stopTimer();
}

// Sends the controls' current values to the preview callback. Settings that don't belong to the
// kind go out neutral: a strum spread of 0.25 is sent as grid 0, spread 0.25 and ratio 1, while a
// length of 70% is sent as grid 0, spread 0 and ratio 0.7. Without a callback the result stays ok
// and Apply enabled.
void RetouchPanel::refreshPreview()
{
    // This run already reads the latest knob values, so an update still waiting would only repeat
    // it.
    previewUpdate.stopTimer();
    showQuickLength();
    repaint();

    auto result = juce::Result::ok();

    if (preview)
    {
        const auto option = gridSelector.selectedIndex;
        const auto grid = kind == quantize && juce::isPositiveAndBelow(option, (int)gridBeats.size())
                              ? gridBeats[(size_t)option]
                              : 0.0;
        const auto spread = kind == strum ? spreadKnob.getValue() : 0.0;
        const auto ratio = kind == noteLength ? lengthKnob.getValue() / 100.0 : 1.0;
        // The selector's index is cast as it stands, so its options must keep the order of
        // StrumDirection. The direction is passed for the other kinds too.
        result = preview(grid, spread, static_cast<Dunvane::StrumDirection>(directionSelector.selectedIndex), ratio);
    }

    applyButton.setEnabled(result.wasOk());
    const auto hadText = feedback.getText().isNotEmpty();
    feedback.setText(result.getErrorMessage(), juce::dontSendNotification);

    // Only the appearance or disappearance of the message triggers a new layout, not a change of
    // its wording. The owner goes first so it can resize the panel; resized is then called
    // directly because unchanged bounds would not trigger it.
    if (hadText != feedback.getText().isNotEmpty())
    {
        if (onLayoutChanged)
            onLayoutChanged();
        resized();
    }
}

// Common end of every way out. The finished flag keeps a second call, such as one made from inside
// onFinish, from reporting twice.
void RetouchPanel::finish(bool apply)
{
    if (finished)
        return;

    // Comes before the Apply button is read, so that a knob change still waiting can settle
    // whether the edit is valid.
    previewUpdate.flush();
    finished = true;
    // The owner may delete the panel inside onFinish; the safe pointer then turns null and no
    // member is touched afterwards.
    juce::Component::SafePointer<RetouchPanel> self(this);

    if (onFinish)
        onFinish(apply && applyButton.isEnabled());

    // Still alive and still modal means the owner left the panel open, so it must be able to
    // finish again.
    if (self != nullptr && juce::Component::getCurrentlyModalComponent() == this)
        finished = false;
}

void RetouchPanel::showTarget()
{
    const auto text = summary.selectedInScope == 0
                          ? "All " + NoteToolSummary::noteCountText(summary.noteCount)
                          : NoteToolSummary::noteCountText(summary.targetNoteCount()) + " selected";
    target.setText(text, juce::dontSendNotification);
}

void RetouchPanel::showQuickLength()
{
    const auto value = lengthKnob.getValue();

    // The knob moves in steps of 1, so the tolerance only absorbs rounding: 70 marks "Short", 71
    // marks nothing. Without a match the old index stays but is no longer shown as selected.
    for (size_t i = 0; i < quickLengthPercents.size(); ++i)
        if (std::abs(value - quickLengthPercents[i]) <= 0.5)
        {
            lengthPresets.setSelectedIndex((int)i, false);
            lengthPresets.showSelection = true;
            lengthPresets.repaint();
            return;
        }

    lengthPresets.showSelection = false;
    lengthPresets.repaint();
}

void RetouchPanel::applyThemeColours()
{
    for (auto* label : {&target, &directionName})
        label->setColour(juce::Label::textColourId, theme::subtext0);
    feedback.setColour(juce::Label::textColourId, theme::improveContrast(theme::red, theme::base, 4.5f));
}

void RetouchPanel::lookAndFeelChanged()
{
    applyThemeColours();
}

// Side 1 puts the pointer above the card, 2 below it, and any other value leaves it out; x is in
// the panel's coordinates.
void RetouchPanel::setPointer(int side, int x)
{
    if (side == pointerSide && x == pointerX)
        return;

    pointerSide = side;
    pointerX = x;
    // The pointer takes its height from the card, so the controls must move although the panel's
    // size is unchanged.
    resized();
    repaint();
}

// The card is what remains inside the shadow margin once the pointer's height is taken off its
// side. The half-pixel inset puts the one-pixel outline on pixel centres, and the lower limits
// keep a tiny panel from giving negative sizes.
juce::Rectangle<float> RetouchPanel::cardBounds() const
{
    const auto inner = (float)std::max(getHeight() - 2 * shadowMargin, 0);
    const auto pointer = pointerSide == 1 || pointerSide == 2 ? std::min(inner, (float)pointerHeight) : 0.0f;
    const auto top = shadowMargin + 0.5f + (pointerSide == 1 ? pointer : 0.0f);
    return {shadowMargin + 0.5f, top, (float)std::max(getWidth() - 29, 0), std::max(inner - pointer - 1.0f, 0.0f)};
}

juce::Path RetouchPanel::pointerPath() const
{
    juce::Path path;

    if (pointerSide != 1 && pointerSide != 2)
        return path;

    const auto card = cardBounds();
    const auto lowest = card.getX() + 16.0f, highest = card.getRight() - 16.0f;
    // Staying 16 pixels from the card's sides keeps the triangle, 8 wide each way, clear of the
    // rounded corners. A card under 32 pixels wide has no such range, so the pointer is centred.
    const auto x = lowest <= highest ? juce::jlimit(lowest, highest, (float)pointerX) : card.getCentreX();

    if (pointerSide == 1)
    {
        // The base lies slightly inside the card so that filling the triangle covers the outline
        // between the two.
        const auto base = card.getY() + 1.5f;
        path.addTriangle(x - 8.0f, base, x + 8.0f, base, x, card.getY() - (pointerHeight - 1));
    }
    else
    {
        const auto base = card.getBottom() - 1.5f;
        path.addTriangle(x - 8.0f, base, x + 8.0f, base, x, card.getBottom() + (pointerHeight - 1));
    }
    return path;
}

void RetouchPanel::paint(juce::Graphics& g)
{
    const auto card = cardBounds();
    juce::Path outline;
    outline.addRoundedRectangle(card, 6.0f);
    const auto pointer = pointerPath();
    juce::Path shadowShape(outline);
    shadowShape.addPath(pointer);
    paintShadow(g, shadowShape);

    g.setColour(theme::base);
    g.fillPath(outline);
    g.setColour(theme::surface2);
    g.strokePath(outline, juce::PathStrokeType(1.0f));

    // Has to follow the card's outline, since this fill erases the stretch of line where the
    // pointer joins.
    if (!pointer.isEmpty())
    {
        g.setColour(theme::base);
        g.fillPath(pointer);
        // Only the slanted edges: the pointer opens into the card.
        const auto bounds = pointer.getBounds();
        const auto tipY = pointerSide == 1 ? bounds.getY() : bounds.getBottom();
        const auto baseY = pointerSide == 1 ? bounds.getBottom() : bounds.getY();
        juce::Path edges;
        edges.startNewSubPath(bounds.getX(), baseY);
        edges.lineTo(bounds.getCentreX(), tipY);
        edges.lineTo(bounds.getRight(), baseY);
        g.setColour(theme::surface2);
        g.strokePath(edges, juce::PathStrokeType(1.0f));
    }
}

// Keeps the blurred shadow as an image and redraws it only when the bounds, pointer or colour
// change. The shape itself is not compared, so anything new that alters it must join this test.
void RetouchPanel::paintShadow(juce::Graphics& g, const juce::Path& shape)
{
    const auto colour =
        theme::state().isDark ? juce::Colours::black.withAlpha(0.45f) : theme::text.withAlpha(0.2025f);

    if (shadowImage.isNull() || shadowBounds != getLocalBounds() || shadowSide != pointerSide
        || shadowPointerX != pointerX || shadowColour != colour)
    {
        shadowBounds = getLocalBounds();
        shadowSide = pointerSide;
        shadowPointerX = pointerX;
        shadowColour = colour;
        shadowImage = {};

        // An empty panel leaves the image null, and nothing is drawn.
        if (!shadowBounds.isEmpty())
        {
            shadowImage = juce::Image(juce::Image::ARGB, shadowBounds.getWidth(), shadowBounds.getHeight(), true);
            juce::Graphics shadowGraphics(shadowImage);
            juce::DropShadow(colour, 14, {0, 4}).drawForPath(shadowGraphics, shape);
        }
    }

    if (shadowImage.isValid())
        g.drawImageAt(shadowImage, 0, 0);
}

void RetouchPanel::resized()
{
    const auto card = cardBounds();
    const auto x = 24, width = std::max(getWidth() - 48, 0);
    auto top = juce::roundToInt(card.getY()) + 10;
    auto bottom = std::max(top, juce::roundToInt(card.getBottom()) - 10);
    // Cuts the next strip off the top and never goes past bottom: with 30 pixels left, a request
    // for 92 gets 30 and later ones get 0. The clamp needs top to be no greater than bottom, which
    // is why bottom is limited each time it is set.
    const auto take = [&](int height)
    {
        const auto h = std::clamp(height, 0, bottom - top);
        const juce::Rectangle<int> r(x, top, width, h);
        top += h;
        return r;
    };

    title.setBounds(take(18));
    target.setBounds(take(15));
    take(10);

    // The buttons are reserved before the kind's controls, so in a short panel the controls shrink
    // first.
    const auto buttonsHeight = std::min(26, bottom - top);
    const juce::Rectangle<int> buttons(x, bottom - buttonsHeight, width, buttonsHeight);
    bottom -= buttonsHeight;
    bottom = std::max(top, bottom - 10);
    cancelButton.setBounds(buttons.withWidth(std::min(30, width)));
    // Cancel takes 30 pixels and a gap of 6 follows: at a width of 200, Apply gets the remaining
    // 164.
    applyButton.setBounds(buttons.withTrimmedLeft(std::min(36, width)));

    if (kind == strum)
    {
        spreadKnob.setBounds(take(92));
        take(10);
        directionSelector.setBounds(take(directionSelector.preferredHeight()));
        take(2);
        directionName.setBounds(take(14));
    }
    else if (kind == noteLength)
    {
        lengthKnob.setBounds(take(92));
        take(10);
        lengthPresets.setBounds(take(lengthPresets.preferredHeight()));
    }
    else
        gridSelector.setBounds(take(gridSelector.preferredHeight()));

    take(10);
    // The message gets whatever height is left, possibly none; the owner can make room in
    // onLayoutChanged.
    feedback.setBounds(take(bottom - top));
}

bool RetouchPanel::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto plain = !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isCommandDown() && !mods.isAltDown();

    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        finish(false);
        return true;
    }
    if (plain && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        finish(true);
        return true;
    }
    // Without a handler the key is left unhandled and can travel on to other components.
    if ((mods.isCommandDown() || mods.isCtrlDown()) && !mods.isAltDown()
        && (key.getKeyCode() == 'A' || key.getKeyCode() == 'a') && onSelectAll)
    {
        onSelectAll();
        return true;
    }
    return false;
}

// JUCE calls this when input lands outside the modal panel, which counts as Apply.
void RetouchPanel::inputAttemptWhenModal()
{
    finish(true);
}

// Components the owner lets through receive their events normally and do not end the edit; with no
// callback set, none are let through.
bool RetouchPanel::canModalEventBeSentToComponent(const juce::Component* targetComponent)
{
    return allowWhileModal && allowWhileModal(targetComponent);
}

// Tests the pixel's centre against the painted shapes, so the corner radius must match paint. The
// shadow margin is not part of the panel: a click there goes to what lies beneath and counts as
// outside.
bool RetouchPanel::hitTest(int x, int y)
{
    const auto point = juce::Point<float>((float)x + 0.5f, (float)y + 0.5f);
    juce::Path card;
    card.addRoundedRectangle(cardBounds(), 6.0f);
    return card.contains(point) || pointerPath().contains(point);
}
