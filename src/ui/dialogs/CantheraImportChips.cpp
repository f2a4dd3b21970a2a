// The sibling import dialog's Section chips: how each paints its Section's
// name, length, chords and status, and how it chooses and focuses.

#include "kit/ui/Theme.h"
#include "model/BarsText.h"
#include "ui/dialogs/CantheraImportDialog.h"
#include "ui/widgets/ThemePainting.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;
using Dunvane::CantheraImport::ChordKind;
using Dunvane::CantheraImport::EntryStatus;

// index is the chip's position in the dialog's plan.sections, chosen and chips lists. The chip
// copies nothing else from the plan: it reads the dialog afresh whenever it paints or answers a
// tooltip, so after a change the dialog just has to repaint it.
CantheraImportDialog::ChipView::ChipView(CantheraImportDialog& owner, int entryIndex)
    : dialog(owner), index(entryIndex)
{
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// Joins the Section's name, what an import would do to it and any gaps in the Canthera data. A
// changed entry with notes and one unreadable chord reads "Verse: replaces the progression of
// Chorus; 1 chord Canthera cannot play stays silent", followed by the closing hint.
juce::String CantheraImportDialog::ChipView::getTooltip()
{
    const auto& plan = dialog.plan;
    if (index < 0 || index >= (int)plan.sections.size())
        return {};
    const auto& entry = plan.sections[(size_t)index];
    auto text = dialog.sectionDisplayName(index);
    const auto target = dialog.targetName(index);

    // A blocking message concerns the whole plan, so it takes the place of the entry's own status.
    if (plan.blockingMessage.isNotEmpty())
        text << ": " << plan.blockingMessage;
    else if (entry.status == EntryStatus::noChords)
        text << ": no chords in Canthera";
    else if (entry.status == EntryStatus::newSection)
        text << ": new Section, added at the end";
    else if (entry.status == EntryStatus::unchanged)
    {
        text << ": " << target << " already has this progression";
        if (entry.reason.isEmpty())
            text << "; light it to import it again";
    }
    else if (entry.status == EntryStatus::changed)
        text << ": replaces the progression of " << target;
    else
    {
        text << ": cannot be imported";
        if (entry.matchIndex >= 0)
            text << " into " << target;
        text << ", " << entry.reason;
    }

    if (entry.status != EntryStatus::noChords && !entry.hasNotes)
        text << "; no notes from this Canthera";
    if (entry.unreadableChordCount > 0)
        text << "; " << entry.unreadableChordCount << (entry.unreadableChordCount == 1 ? " chord" : " chords")
             << " Canthera cannot play " << (entry.unreadableChordCount == 1 ? "stays" : "stay") << " silent";
    return text + ". The LED chooses it; click to see it.";
}

void CantheraImportDialog::ChipView::paint(juce::Graphics& g)
{
    const auto& plan = dialog.plan;
    if (index < 0 || index >= (int)plan.sections.size())
        return;
    const auto& entry = plan.sections[(size_t)index];
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto focused = dialog.focusedIndex == index;
    // Depends on the current import choices as well as on the entry, so switching to notes can
    // turn a chip's LED into a plain ring.
    const auto importable = dialog.isSectionImportable(index);

    const auto body = juce::Rectangle<float>(0.5f, 1.0f, w - 1.0f, h - 2.0f);
    g.setColour(focused ? theme::mauve.withAlpha(0.12f) : theme::surface1);
    g.fillRoundedRectangle(body, 4.0f);
    if (!focused && isMouseOver())
    {
        g.setColour(theme::mauve.withAlpha(0.08f));
        g.fillRoundedRectangle(body.reduced(0.5f), 4.0f);
    }
    g.setColour(focused ? theme::mauve : theme::overlay0);
    g.drawRoundedRectangle(body, 4.0f, focused ? 1.2f : 1.0f);

    g.setColour(theme::surface2);
    // On a 124 pixel chip the divider stands at x 98: the name ends at 94 and the bar count starts
    // at 100.
    g.drawVerticalLine((int)(w - 26.0f), 7.0f, 21.0f);

    if (entry.lengthBeats > 0.0)
    {
        g.setFont(juce::Font(11.0f, juce::Font::bold));
        g.setColour(theme::subtext0);
        g.drawText(Dunvane::beatsAsBarsText(entry.lengthBeats, false), juce::Rectangle<float>(w - 24.0f, 2.0f, 23.0f, 20.0f),
                   juce::Justification::centred, false);
    }

    // The LED's centre at (12, 14) lies inside the 22 by 26 corner that mouseDown treats as the
    // toggle, so move both together.
    if (importable)
        Instrument::paintLed(g, {12.0f, 14.0f}, dialog.chosen[(size_t)index], theme::mauve);
    else
    {
        g.setColour(theme::surface2);
        g.drawEllipse(9.0f, 11.0f, 6.0f, 6.0f, 1.0f);
    }

    g.setFont(juce::Font(11.5f, juce::Font::bold));
    g.setColour(focused      ? theme::text
                : importable ? theme::improveContrast(theme::subtext1, theme::surface1, 4.5f)
                             : theme::overlay1);
    g.drawText(dialog.sectionDisplayName(index),
               juce::Rectangle<float>(std::min(w - 30.0f, 22.0f), 4.0f, std::max(w - 52.0f, 0.0f), 20.0f),
               juce::Justification::centredLeft, true);

    const auto strip = juce::Rectangle<float>(9.0f, 27.0f, std::max(w - 18.0f, 0.0f), 5.0f);
    g.setColour(theme::mantle);
    g.fillRoundedRectangle(strip, 2.0f);
    // The length divides the beat positions below, so an entry without one draws an empty strip.
    if (entry.lengthBeats > 0.0)
        for (const auto& span : entry.chords)
        {
            if (span.kind == (int)ChordKind::rest)
                continue;
            // On a 106 pixel strip, a chord from beat 4 to 8 of 16 runs from x 35.5 to 62 and is
            // drawn 25.5 wide. The missing pixel parts it from its neighbour, and the floor of 1
            // keeps very short chords visible.
            const auto x0 = strip.getX() + (float)(span.startBeat / entry.lengthBeats) * strip.getWidth();
            const auto x1 =
                strip.getX() + (float)((span.startBeat + span.lengthBeats) / entry.lengthBeats) * strip.getWidth();
            g.setColour(span.kind == (int)ChordKind::unreadable ? theme::surface1
                        : focused                              ? theme::mauve
                                                               : theme::overlay1.withAlpha(0.75f));
            g.fillRoundedRectangle(x0, strip.getY(), std::max(x1 - x0 - 1.0f, 1.0f), strip.getHeight(), 2.0f);
        }

    juce::Colour statusColour;
    const auto surface = focused ? theme::surface0 : theme::surface1;
    // The first match wins. chipStatusText picks the words in a chain of its own, so a new status
    // needs a look at both. Peach marks entries that could be imported but lack notes for the
    // present choices.
    if (plan.blockingMessage.isNotEmpty())
        statusColour = theme::overlay0;
    else if (entry.isImportable() && dialog.missingNotesReason(index).isNotEmpty())
        statusColour = theme::improveContrast(theme::peach, surface, 4.5f);
    else if (entry.status == EntryStatus::noChords)
        statusColour = theme::overlay0;
    else if (entry.status == EntryStatus::unchanged)
        statusColour = theme::overlay1;
    else if (entry.status == EntryStatus::newSection)
        statusColour = theme::improveContrast(theme::green, surface, 4.5f);
    else if (entry.status == EntryStatus::changed)
        statusColour = theme::improveContrast(theme::mauve, surface, 4.5f);
    else
        statusColour = theme::improveContrast(theme::red, surface, 4.5f);
    g.setColour(statusColour);
    g.setFont(juce::Font(10.5f));
    g.drawFittedText(dialog.chipStatusText(index), juce::Rectangle<int>(9, 36, std::max(getWidth() - 16, 0), 16),
                     juce::Justification::centredLeft, 1, 0.8f);

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(body.reduced(1.0f), 4.0f, 1.5f);
    }
}

void CantheraImportDialog::ChipView::mouseDown(const juce::MouseEvent& event)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, false);
    // A click on the LED corner toggles without changing the Section on show; a click elsewhere
    // shows the Section without toggling it.
    if (event.position.x < 22.0f && event.position.y < 26.0f)
        dialog.toggleSection(index);
    else
        dialog.focusSection(index);
}

bool CantheraImportDialog::ChipView::keyPressed(const juce::KeyPress& key)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, true);
    if (key == juce::KeyPress::spaceKey)
    {
        dialog.toggleSection(index);
        return true;
    }
    // Other keys are refused here so that JUCE passes them up to the parents, where the dialog
    // handles Return and Escape.
    const auto code = key.getKeyCode();
    if (code != juce::KeyPress::leftKey && code != juce::KeyPress::rightKey)
        return false;

    const auto next = index + (code == juce::KeyPress::rightKey ? 1 : -1);
    // At either end the key is consumed and nothing moves.
    if (next < 0 || next >= (int)dialog.chips.size())
        return true;
    // The neighbour is counted from this chip, not from focusedIndex, and the two can differ. If
    // the neighbour already is the focused Section, a running preview goes on.
    if (next != dialog.focusedIndex)
    {
        dialog.focusedIndex = next;
        dialog.stopPreview();
        dialog.rebuildScaleChoices();
        dialog.refresh();
    }
    auto& chip = *dialog.chips[(size_t)next];
    chip.grabKeyboardFocus();
    DunvaneTheme::setKeyboardFocusVisible(chip, true);
    chip.repaint();
    return true;
}

void CantheraImportDialog::ChipView::focusGained(juce::Component::FocusChangeType cause)
{
    Instrument::FaceControl::focusGained(cause);
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        // Scrolls sideways by the least that shows the chip: with a view of 0 to 400, the fourth
        // chip at 384 to 508 moves it to 108. Both rectangles are in the chip row's coordinates.
        const auto view = viewport->getViewArea();
        const auto chip = getBoundsInParent();
        if (chip.getX() < view.getX())
            viewport->setViewPosition(chip.getX(), view.getY());
        else if (chip.getRight() > view.getRight())
            viewport->setViewPosition(chip.getRight() - view.getWidth(), view.getY());
    }
}
