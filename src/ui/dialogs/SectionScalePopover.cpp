/*
 * Lets the user pick a root and scale for one Section and reports the pick through onApply. open
 * places the card and its dismiss layer in a parent, then refresh copies the song's and the
 * Section's scales from the project; ownScale, when set, outranks songScale. The lists edit only
 * chosenScale, and changed marks it as the user's so that later refreshes leave it alone. Both
 * buttons report a real change and then close; Escape, a click on the layer or a vanished Section
 * closes without reporting.
 */
#include "ui/dialogs/SectionScalePopover.h"

#include "kit/ui/Theme.h"
#include "model/Scales.h"

#include <algorithm>

namespace theme = tavrel::theme;

SectionScalePopover::DismissLayer::DismissLayer(SectionScalePopover& owner) : popover(owner)
{
    setName("Section scale dismiss layer");
}

void SectionScalePopover::DismissLayer::mouseDown(const juce::MouseEvent&)
{
    popover.close();
}

SectionScalePopover::SectionScalePopover()
    : followSongButton("Song scale", false), applyButton("Apply", false), dismissLayer(*this)
{
    setName("Section scale");
    setWantsKeyboardFocus(true);

    title.setFont(juce::Font(13.0f, juce::Font::bold));
    title.setInterceptsMouseClicks(false, false);
    title.setColour(juce::Label::textColourId, theme::text);
    addAndMakeVisible(title);

    rootList.setName("Section scale root");
    scaleList.setName("Section scale type");
    const auto& catalogue = Dunvane::scaleCatalogue();
    // Item ids are the catalogue index plus 1, because a ComboBox uses id 0 for no selection;
    // synchroniseControls and listChanged rely on this offset.
    for (size_t i = 0; i < catalogue.size(); ++i)
        scaleList.addItem(catalogue[i].name, (int)i + 1);
    for (auto* list : {&rootList, &scaleList})
    {
        list->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        list->onChange = [this] { listChanged(); };
        addAndMakeVisible(list);
    }

    followSongButton.setName("Section scale follow song");
    followSongButton.setButtonText("Song scale");
    followSongButton.onClick = [this] { followSong(); };
    applyButton.setName("Section scale apply");
    applyButton.setButtonText("Apply");
    applyButton.setTooltip("Give this Section the chosen key and scale");
    applyButton.onClick = [this] { apply(); };
    for (auto* button : {&followSongButton, &applyButton})
    {
        button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible(button);
    }

    dismissLayer.setInterceptsMouseClicks(true, false);
    setVisible(false);
    dismissLayer.setVisible(false);
}

SectionScalePopover::~SectionScalePopover()
{
    close();
}

void SectionScalePopover::open(juce::Component& parent, juce::Rectangle<int> anchor, int sectionIndexToShow,
                               const juce::StringArray& rootNames, const Dunvane::Project& project)
{
    // Once the list has entries, the rootNames of later calls are not read.
    if (rootList.getNumItems() == 0)
        for (int i = 0; i < rootNames.size(); ++i)
            rootList.addItem(rootNames[i], i + 1);

    // Both are set before refresh, which needs the index to find the Section and a cleared flag to
    // start from the scale in use.
    sectionIndex = sectionIndexToShow;
    changed = false;

    // Both components are added hidden. The layer is brought to the front first and the card after
    // it, so the card stays above the layer and can be clicked.
    if (dismissLayer.getParentComponent() != &parent)
        parent.addChildComponent(dismissLayer);
    if (getParentComponent() != &parent)
        parent.addChildComponent(this);
    dismissLayer.setBounds(parent.getLocalBounds());
    dismissLayer.setVisible(true);
    dismissLayer.toFront(false);

    // The card keeps 8 px from every edge of a small window.
    const auto area = parent.getLocalBounds();
    const auto width = std::min(std::max(area.getWidth() - 16, 0), 252);
    const auto height = std::min(std::max(area.getHeight() - 16, 0), 118);
    // The card is at most 252 by 118; 268 and 134 are those sizes plus both margins. In a parent
    // 800 px wide x lies between 8 and 540, so an anchor at 700 puts the card at 540 to 792.
    const auto x = juce::jlimit(area.getX() + 8, area.getX() + 8 + std::max(area.getWidth() - 268, 0), anchor.getX());
    const auto y =
        juce::jlimit(area.getY() + 8, area.getY() + 8 + std::max(area.getHeight() - 134, 0), anchor.getBottom() + 6);
    setBounds(x, y, width, height);

    refresh(project);
    // refresh closes the popover and sets the index to -1 when the Section does not exist; the
    // card must stay hidden then.
    if (sectionIndex < 0)
        return;
    setVisible(true);
    toFront(true);
    if (isShowing())
        grabKeyboardFocus();
}

void SectionScalePopover::refresh(const Dunvane::Project& project)
{
    if (!juce::isPositiveAndBelow(sectionIndex, (int)project.sections.size()))
    {
        close();
        return;
    }

    const auto& section = project.sections[(size_t)sectionIndex];
    songScale = project.scale;
    ownScale = section.scale;
    // songScale and ownScale have to be current by now, because scaleInUse reads them.
    if (!changed)
        chosenScale = scaleInUse();
    title.setText(section.name + " scale", juce::dontSendNotification);
    synchroniseControls();
}

void SectionScalePopover::close()
{
    // The three scales keep their old values here; the next open loads them afresh through
    // refresh.
    sectionIndex = -1;
    changed = false;
    dismissLayer.setVisible(false);
    setVisible(false);
}

const Dunvane::ScaleSpec& SectionScalePopover::scaleInUse() const noexcept
{
    // The reference points into this object, so it must not be held across a reset of ownScale.
    return ownScale.has_value() ? *ownScale : songScale;
}

void SectionScalePopover::synchroniseControls()
{
    // Makes listChanged ignore these writes, which would otherwise pass for the user's choice; the
    // old value comes back on return.
    const juce::ScopedValueSetter<bool> writing(updating, true);
    rootList.setSelectedId(chosenScale.root + 1, juce::dontSendNotification);

    const auto canonical = Dunvane::canonicalScaleName(chosenScale.name);
    const auto& catalogue = Dunvane::scaleCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].name == canonical)
        {
            scaleList.setSelectedId((int)i + 1, juce::dontSendNotification);
            break;
        }
    updateButtonStates();
}

void SectionScalePopover::updateButtonStates()
{
    // Setting a property does not redraw a button, hence the repaint calls at the end.
    followSongButton.getProperties().set("chosen", !ownScale.has_value());
    followSongButton.setTooltip(ownScale.has_value()
                                    ? "Follow the song scale again (" + rootList.getItemText(songScale.root) + " "
                                          + Dunvane::canonicalScaleName(songScale.name) + ")"
                                    : juce::String("This Section follows the song scale"));
    // True only while applying would change the scale the Section plays in.
    applyButton.getProperties().set("primary", !Dunvane::sameScale(chosenScale, scaleInUse()));
    followSongButton.repaint();
    applyButton.repaint();
}

void SectionScalePopover::listChanged()
{
    if (updating)
        return;
    chosenScale.root = rootList.getSelectedId() - 1;
    const auto& catalogue = Dunvane::scaleCatalogue();
    const auto scaleId = scaleList.getSelectedId();
    chosenScale.name = juce::isPositiveAndNotGreaterThan(scaleId, (int)catalogue.size())
                           ? catalogue[(size_t)scaleId - 1].name
                           : songScale.name;
    // Stays set even if the user returns to the scale in use, so refresh keeps that choice too.
    changed = true;
    updateButtonStates();
}

void SectionScalePopover::followSong()
{
    const auto index = sectionIndex;
    // A Section that already follows the song has nothing to report, so the popover just closes.
    if (ownScale.has_value())
    {
        ownScale.reset();
        if (onApply && index >= 0)
            onApply(index, std::nullopt);
    }
    close();
}

void SectionScalePopover::apply()
{
    const auto index = sectionIndex;
    // Choosing the song's scale for a Section that follows the song counts as no change, so the
    // Section gets no scale of its own.
    if (!Dunvane::sameScale(chosenScale, scaleInUse()))
    {
        ownScale = chosenScale;
        if (onApply && index >= 0)
            onApply(index, chosenScale);
    }
    close();
}

void SectionScalePopover::resized()
{
    auto content = getLocalBounds().reduced(12, 0);
    content.removeFromTop(10);
    // At 252 by 118 the title takes y 10 to 30, the lists 38 to 66 and the buttons 76 to 104; the
    // scale list gets 228 - 68 - 8 = 152 px.
    const auto contentHeight = std::max(getHeight() - 20, 0);
    title.setBounds(content.removeFromTop(std::min(contentHeight, 20)));

    content.removeFromTop(8);
    auto lists = content.removeFromTop(28);
    rootList.setBounds(lists.removeFromLeft(68));
    lists.removeFromLeft(8);
    scaleList.setBounds(lists);

    content.removeFromTop(10);
    auto buttons = content.removeFromTop(28);
    followSongButton.setBounds(buttons.removeFromLeft(std::min(104, buttons.getWidth())));
    applyButton.setBounds(buttons.removeFromRight(std::min(80, buttons.getWidth())));
}

void SectionScalePopover::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(theme::mantle);
    g.fillRoundedRectangle(bounds, 6.0f);
    g.setColour(theme::surface2);
    g.drawRoundedRectangle(bounds.reduced(0.5f), 6.0f, 1.0f);
}

bool SectionScalePopover::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return false;
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // triggerClick works asynchronously, so apply runs after this handler has returned.
        applyButton.triggerClick();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

void SectionScalePopover::lookAndFeelChanged()
{
    // The label stores its colour, so a theme change has to set it again; paint reads the theme
    // each time.
    title.setColour(juce::Label::textColourId, theme::text);
}
