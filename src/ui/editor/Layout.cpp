/*
 * Turns the window size into bounds for the editor's parts. resized settles the scale first, and
 * layoutContent then works in logical units, cutting strips off one shrinking rectangle, so the
 * order of the cuts is the layout. Once the timeline viewport has its bounds, sizeTimelineCanvas
 * finds the canvas size and restores the scroll position. It ends in alignTimelineParts, which
 * hands the same grid position and scroll offset to the ruler, overview, sustain lane and label
 * rail so that their beats line up.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/ui/DisplayMenu.h"
#include "kit/ui/SupportDialog.h"
#include "kit/ui/WelcomeDialog.h"
#include "ui/dialogs/CantheraImportDialog.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/ProjectDirtyOverlay.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/editor/HelpOverlay.h"
#include "ui/timeline/TimelineCanvas.h"

#include <cmath>

// Layout: the window's scaling, the rows and cards of the content, the
// header, and the timeline's size and alignment with its ruler, overview and
// sustain lane.

namespace
{
// Takes amount (at most what is left) from a side of the rectangle.
juce::Rectangle<int> takeTop(juce::Rectangle<int>& r, int amount)
{
    // Taking 30 from a height of 20 gives a strip of 20 and leaves 0. In a tiny window the later
    // parts thus become empty instead of getting negative sizes.
    return r.removeFromTop(juce::jlimit(0, r.getHeight(), amount));
}
juce::Rectangle<int> takeBottom(juce::Rectangle<int>& r, int amount)
{
    return r.removeFromBottom(juce::jlimit(0, r.getHeight(), amount));
}
juce::Rectangle<int> takeLeft(juce::Rectangle<int>& r, int amount)
{
    return r.removeFromLeft(juce::jlimit(0, r.getWidth(), amount));
}
juce::Rectangle<int> takeRight(juce::Rectangle<int>& r, int amount)
{
    return r.removeFromRight(juce::jlimit(0, r.getWidth(), amount));
}

int labelWidth(const juce::Label& label)
{
    // Rounded up so that a fraction of a pixel doesn't cut the text short: 40.2 with borders of 5
    // and 5 gives 51.
    const auto border = label.getBorderSize();
    return (int)std::ceil(label.getFont().getStringWidthFloat(label.getText())) + border.getLeftAndRight();
}
} // namespace

void DunvaneAudioProcessorEditor::resized()
{
    // A resize can arrive before the scaling object exists, and there is nothing to lay out from
    // until then.
    if (scaling == nullptr)
        return;

    // Has to come first, as the scale and logical size read below depend on the new window size.
    scaling->windowResized(getWidth(), getHeight());

    const auto scale = (float)scaling->getScale();
    const auto logical = scaling->getLogicalSize();
    // The transform does all the enlarging: a logical 800 by 600 at scale 1.5 covers 1200 by 900.
    // Layout code below must not multiply by the scale again.
    contentWrapper.setTransform(juce::AffineTransform::scale(scale));
    contentWrapper.setBounds(0, 0, logical.x, logical.y);

    if (resizeCorner != nullptr)
    {
        // Placed from the editor's own size and not the logical one, so it stays 18 pixels wide at
        // any scale. Raising it with false leaves the keyboard focus alone.
        resizeCorner->setBounds(getWidth() - 18, getHeight() - 18, 18, 18);
        resizeCorner->toFront(false);
    }
    layoutContent();
}

void DunvaneAudioProcessorEditor::layoutContent()
{
    const auto area = contentWrapper.getLocalBounds();
    const int width = area.getWidth(), height = area.getHeight();

    // Hidden overlays are sized as well, so they already fit when shown. Those not created yet are
    // skipped.
    for (juce::Component* overlay :
         std::initializer_list<juce::Component*>{ideasPanel.get(), helpOverlay.get(), supportDialog.get(),
                                                 projectLibrary.get(), projectDirtyOverlay.get(), welcomeDialog.get()})
        if (overlay != nullptr)
            overlay->setBounds(area);
    // The later one ends on top, so the welcome dialog covers the support dialog if both are
    // visible.
    for (juce::Component* front : std::initializer_list<juce::Component*>{supportDialog.get(), welcomeDialog.get()})
        if (front != nullptr && front->isVisible())
            front->toFront(false);
    // These keep their own size and are just moved, unlike the import dialog below, whose size is
    // fitted to the content.
    for (juce::Component* centred :
         std::initializer_list<juce::Component*>{activeToolPanel.get(), midiImportDialog.get()})
        if (centred != nullptr && centred->isVisible())
            centred->setCentrePosition(area.getCentre());
    if (cantheraImportDialog != nullptr && cantheraImportDialog->isVisible())
        cantheraImportDialog->setBounds(
            area.withSizeKeepingCentre(CantheraImportDialog::fitWidth(width), CantheraImportDialog::fitHeight(height)));

    auto r = juce::Rectangle<int>(10, 10, juce::jmax(0, width - 20), juce::jmax(0, height - 20));

    const auto header = takeTop(r, 30);
    layoutHeader(header);
    // With the header from 10 to 40 this is 50, inside the 19-pixel gap taken next; the section
    // row then starts at 59.
    headerBandBottom = header.getBottom() + 10;
    takeTop(r, 19);

    // Taken before the rows above it, so in a low window the bar keeps its height and the timeline
    // gives way.
    bottomBarArea = takeBottom(r, 28);
    auto strip = juce::Rectangle<int>(bottomBarArea.getX() + 12, bottomBarArea.getY() + 2,
                                      juce::jmax(0, bottomBarArea.getWidth() - 24),
                                      juce::jmax(0, bottomBarArea.getHeight() - 4));
    if (displayMenu != nullptr)
        displayMenu->placeInRow(strip, false);
    helpDock.setBounds(strip);
    if (ideasPanel != nullptr)
        ideasPanel->setDockArea(bottomBarArea);
    takeBottom(r, 6);

    // Section row.
    sectionRowArea = takeTop(r, 36);
    {
        auto row = juce::Rectangle<int>(sectionRowArea.getX() + 6, sectionRowArea.getY(),
                                        juce::jmax(0, sectionRowArea.getWidth() - 12), sectionRowArea.getHeight());
        // The right end is cut first: 72 for the write slot and 76 for the revert slot. Both
        // buttons are 70 wide and centred, which leaves 1 and 3 pixels at their sides.
        auto group = takeRight(row, juce::jmin(148, row.getWidth()));
        const auto writeSlot = takeLeft(group, 72);
        const auto revertSlot = group;
        const auto place = [&](juce::Component& button, juce::Rectangle<int> slot)
        {
            button.setBounds(slot.getX() + (slot.getWidth() - 70) / 2,
                             sectionRowArea.getY() + (sectionRowArea.getHeight() - 30) / 2, 70, 30);
        };
        place(writeButton, writeSlot);
        place(revertButton, revertSlot);
        takeRight(row, 6);
        sectionsLabel.setBounds(takeLeft(row, juce::jmax(48, labelWidth(sectionsLabel))));
        autoAdvanceButton.setBounds(takeRight(row, 118).reduced(4, 3));
        stripViewport.setBounds(row.withSizeKeepingCentre(row.getWidth(), juce::jmin(32, row.getHeight())));
        // Needs the viewport's new width. Six tiles ask for 6 * 128 + 36 = 804, which scrolls in a
        // 600-wide viewport, while one tile asks for 164 and is stretched to 600.
        sequenceStrip.setSize(juce::jmax(stripViewport.getWidth(), sequenceStrip.tileCount * 128 + 36), 32);
    }

    takeTop(r, 6);
    inspectorArea = takeBottom(r, 128);
    takeBottom(r, 6);

    // Body.
    toolRail.setBounds(takeLeft(r, 48));
    takeLeft(r, 6);
    timelineCardArea = r;
    positionRetouchPanel();

    // The inset is at most half the size, so a card 8 wide shrinks by 4 on each side to 0 and not
    // below.
    auto inner = timelineCardArea.reduced(juce::jmin(6, timelineCardArea.getWidth() / 2),
                                          juce::jmin(6, timelineCardArea.getHeight() / 2));
    auto toolbar = takeTop(inner, 36);
    // Works from the right edge inwards, so the first call gives the rightmost button. A slot of
    // 54 with a 48-wide button and an inset of 3 leaves 6 pixels between undo and redo.
    const auto toolbarButton = [&](juce::Component& button, int slot, int buttonWidth, int inset)
    {
        const auto s = takeRight(toolbar, slot);
        button.setBounds(s.getX() + inset, toolbar.getY() + 1, juce::jmin(buttonWidth, s.getWidth()),
                         juce::jmin(28, toolbar.getHeight()));
    };
    toolbarButton(redoButton, 54, 48, 3);
    toolbarButton(undoButton, 54, 48, 3);
    takeRight(toolbar, 10);
    const auto viewWidth =
        menuButtonWidth(juce::String("View ") + juce::String::charToString((juce::juce_wchar)0x2304));
    toolbarButton(timelineCanvas->timelineControls, viewWidth, viewWidth, 0);
    takeRight(toolbar, 10);
    toolbarButton(snapButton, menuButtonWidth(snapButton.getButtonText()), menuButtonWidth(snapButton.getButtonText()),
                  0);
    takeRight(toolbar, 10);
    toolbarButton(sectionLengthButton, menuButtonWidth(sectionLengthButton.getButtonText()),
                  menuButtonWidth(sectionLengthButton.getButtonText()), 0);
    takeRight(toolbar, 6);
    {
        // Measured in bold 15, so a different heading font has to be changed here too. A text
        // width of 100.3 gives 113, and the limits keep it between 60 and 220.
        const auto textWidth = juce::Font(15.0f, juce::Font::bold).getStringWidthFloat(sectionHeading.getText());
        const auto headingWidth = juce::jlimit(60, 220, (int)std::ceil(textWidth) + 12);
        sectionHeading.setBounds(toolbar.getX(), toolbar.getY(), juce::jmin(headingWidth, toolbar.getWidth()),
                                 juce::jmin(30, toolbar.getHeight()));
    }
    // Repeated on each layout, so making one of these visible elsewhere lasts until the next
    // resize.
    for (juce::Component* hidden :
         std::initializer_list<juce::Component*>{&harmonyButton, &timelineZoomBox, &zoomOutButton, &zoomInButton})
        hidden->setVisible(false);

    const auto overviewShown = progressionOverview.isVisible();
    timelineRuler.overviewShown = overviewShown;
    // The 20 extra pixels make room for the overview, which is given the ruler's full height in
    // alignTimelineParts.
    timelineRuler.setBounds(takeTop(inner, overviewShown ? 42 : 22));
    timelineRuler.repaint();
    sustainViewport.setBounds(takeBottom(inner, 40));
    timelineViewport.setBounds(inner);
    // Reads the viewport's size, so it must follow the setBounds calls above.
    sizeTimelineCanvas();

    // Inspector.
    feelCardArea = inspectorArea.withWidth(juce::jmax(0, (inspectorArea.getWidth() - 6) / 2));
    // Takes what the halving leaves: a width of 1001 gives 497 for the feel card, a gap of 6 and
    // 498 for this one.
    noteCardArea = inspectorArea.withLeft(juce::jmin(inspectorArea.getRight(), feelCardArea.getRight() + 6));
    // Lays out one card: a title row with its scope label, then two cells side by side. firstCell
    // is the index into cardCells and cardDetails, 0 for feel and 2 for notes, so the cells use 0
    // to 3 without overlapping.
    const auto layoutHalf = [&](juce::Rectangle<int> half, juce::Label& title, juce::Label& scope, bool notes,
                                int firstCell, juce::Label& titleA, juce::Component& sliderA, juce::Label& titleB,
                                juce::Component& sliderB)
    {
        const auto innerX = half.getX() + 10;
        const auto innerWidth = juce::jmax(0, half.getWidth() - 20);
        const auto titleHeight = juce::jmax(0, juce::jmin(22, half.getHeight() - 8));
        auto titleRow = juce::Rectangle<int>(innerX, half.getY() + 4, innerWidth, titleHeight);
        title.setBounds(takeLeft(titleRow, juce::jmin(72, innerWidth)));
        scope.setBounds(titleRow);
        const auto cellTop = juce::jmin(half.getBottom(), titleRow.getBottom() + 6);
        auto cells = juce::Rectangle<int>(innerX, cellTop, innerWidth, juce::jmax(0, half.getBottom() - cellTop));
        // The hold button's space comes off before the split, so both cells narrow equally when it
        // is visible.
        if (notes && holdButton.isVisible())
        {
            const auto hold = takeRight(cells, 64);
            holdButton.setBounds(hold.withSizeKeepingCentre(hold.getWidth(), juce::jmin(28, hold.getHeight())));
            takeRight(cells, 12);
        }
        const auto cellWidth = cells.getWidth();
        // A width of 416 gives two cells of 200 with 16 between them. Below 16 the half would be
        // negative and is raised to 0.
        const auto first = takeLeft(cells, juce::jmax(0, juce::jmin(cellWidth, (cellWidth - 16) / 2)));
        takeLeft(cells, 16);
        layoutCardRow(firstCell, titleA, sliderA, first);
        layoutCardRow(firstCell + 1, titleB, sliderB, cells);
    };
    layoutHalf(feelCardArea, feelTitle, inspectorScopeLabel, false, 0, feelRowTitles[0], humanizeSlider,
               feelRowTitles[1], driftSlider);
    layoutHalf(noteCardArea, noteTitle, noteScopeLabel, true, 2, noteRowTitles[0], velocitySlider, noteRowTitles[1],
               chanceSlider);
}

void DunvaneAudioProcessorEditor::layoutCardRow(int index, juce::Label& title, juce::Component& content,
                                                juce::Rectangle<int> cell)
{
    // index must be valid for both cardCells and cardDetails; it isn't checked here.
    auto& stored = cardCells[(size_t)index];
    if (cell != stored)
    {
        // Covers the old and the new place, so nothing painted for the old cell stays behind.
        contentWrapper.repaint(stored.getUnion(cell));
        stored = cell;
    }
    const auto innerWidth = juce::jmax(0, cell.getWidth() - 16);
    const auto titleHeight = juce::jmin(19, juce::jmax(0, cell.getHeight() - 6));
    const auto titleWidth = juce::jmin(innerWidth, labelWidth(title) + 2);
    title.setBounds(cell.getX() + 8, cell.getY() + 3, titleWidth, titleHeight);

    auto& detail = cardDetails[(size_t)index];
    const auto detailWidth = labelWidth(detail) + 2;
    const auto room = innerWidth - titleWidth;
    // The detail text is shown whole or not at all. With 200 inside and a title of 80 there is
    // room for 120, so a detail of 121 is hidden.
    detail.setVisible(detail.getText().isNotEmpty() && detailWidth <= room);
    detail.setBounds(title.getRight(), cell.getY() + 3, juce::jmax(0, juce::jmin(detailWidth, room)), titleHeight);

    // In a full 128-pixel inspector the cell is 96 high, which leaves 96 - 3 - 19 = 74 for the
    // control.
    content.setBounds(cell.getX() + 8, cell.getY() + 3 + titleHeight, innerWidth,
                      juce::jmax(0, cell.getHeight() - 3 - titleHeight));
}

void DunvaneAudioProcessorEditor::sizeTimelineCanvas()
{
    auto& canvas = *timelineCanvas;
    const auto viewWidth = juce::jmax(1, timelineViewport.getWidth());
    const auto viewHeight = juce::jmax(1, timelineViewport.getHeight());
    const auto bar = timelineViewport.getScrollBarThickness();
    const auto zoom = canvas.timeZoomBars;
    // An empty section is measured as 4 beats, which keeps the widths below meaningful.
    const auto beats = canvas.shown.lengthBeats > 0.0 ? canvas.shown.lengthBeats : 4.0;
    const auto rail = canvas.labelRailWidth + (canvas.pitchSource == 0 ? 34 : 0);
    const auto contentHeight = (int)std::ceil(canvas.minimumHeight()) + 12;

    // A zoom of 0 or less fits the section to the view; otherwise it is the number of 4-beat bars
    // to show. With w = 812, a rail of 100, 32 beats and a zoom of 4, the 700 free pixels double
    // to 1400 and the result is 1512. A section shorter than the zoom still fills the view, as the
    // factor doesn't go below 1.
    const auto contentWidthFor = [&](int w)
    {
        if (zoom <= 0.0)
            return w;
        return rail + 12 + juce::roundToInt(juce::jmax(1, w - rail - 12) * juce::jmax(1.0, beats / (zoom * 4.0)));
    };

    int w = viewWidth, h = viewHeight;
    // One scroll bar takes space that can make the other necessary. Take a view 400 high, content
    // of 395 and a bar of 10, too wide to fit: pass one reserves the horizontal bar and leaves
    // 390, pass two then needs the vertical bar and narrows w, and pass three confirms both. The
    // fixed count also rules out endless switching between two states.
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto needsVertical = juce::jmax(h, contentHeight) > h;
        const auto newWidth = needsVertical ? juce::jmax(1, viewWidth - bar) : viewWidth;
        const auto needsHorizontal = contentWidthFor(w) > w;
        h = needsHorizontal ? juce::jmax(1, viewHeight - bar) : viewHeight;
        w = newWidth;
    }

    // Saved before the size changes and put back within the new limits. A position of 900 on a
    // canvas of 1512 with 812 visible becomes 700.
    const auto position = timelineViewport.getViewPosition();
    timelineViewport.setViewPosition(0, 0);
    canvas.setSize(contentWidthFor(w), juce::jmax(h, contentHeight));
    const auto maxX = juce::jmax(0, canvas.getWidth() - timelineViewport.getViewWidth());
    const auto maxY = juce::jmax(0, canvas.getHeight() - timelineViewport.getViewHeight());
    timelineViewport.setViewPosition(juce::jlimit(0, maxX, position.x), juce::jlimit(0, maxY, position.y));
    alignTimelineParts();
}

void DunvaneAudioProcessorEditor::alignTimelineParts()
{
    auto& canvas = *timelineCanvas;
    const auto visibleWidth = timelineViewport.getViewWidth();
    const auto x0 = timelineViewport.getViewPositionX();
    const auto grid = canvas.timelineArea();
    const auto gx = juce::roundToInt(grid.getX());
    const auto gw = juce::roundToInt(grid.getWidth());
    const auto beats = canvas.shown.lengthBeats > 0.0 ? canvas.shown.lengthBeats : 4.0;

    // The ruler and lane viewport take the timeline's visible width, without its vertical scroll
    // bar, so their right edges match. The lane inside gets the full canvas width and is scrolled
    // with it.
    sustainViewport.setSize(juce::jmax(1, visibleWidth), sustainViewport.getHeight());
    timelineRuler.setSize(juce::jmax(1, visibleWidth), timelineRuler.getHeight());
    sustainLane.setSize(canvas.getWidth(), sustainViewport.getHeight());

    // The ruler is as wide as the visible part only, so it needs the scroll offset along with the
    // grid's position on the canvas.
    timelineRuler.gridLeft = grid.getX();
    timelineRuler.gridWidth = grid.getWidth();
    timelineRuler.sectionBeats = beats;
    timelineRuler.scrollX = x0;
    timelineRuler.repaint();

    if (progressionOverview.isVisible())
    {
        progressionOverview.setBounds(gx, 0, juce::jmax(1, juce::jmin(visibleWidth - gx, gw)),
                                      timelineRuler.getHeight());
        const auto gridWidth = juce::jmax(1.0f, grid.getWidth());
        // Converts pixels to beats. Scrolled by 350 on a 1400-wide grid of 32 beats, the view
        // starts at beat 8, and an overview 700 wide spans 16 beats. The lower limits keep the
        // divisor at 1 or more and the span above zero.
        progressionOverview.viewStartBeats = juce::jmax(0.0, x0 * beats / gridWidth);
        progressionOverview.visibleBeats = juce::jmax(1e-9, progressionOverview.getWidth() * beats / gridWidth);
        progressionOverview.repaint();
    }

    sustainLane.gridLeft = grid.getX();
    sustainLane.gridWidth = grid.getWidth();
    // The lane moves left by x0 when scrolled, so a rail placed at x0 stays at the visible left
    // edge. The canvas's labelRail is held in place the same way.
    sustainLane.railX = juce::jmax(0, x0);
    // Called directly because setSize doesn't trigger it when the size is unchanged, while the
    // grid or scroll offset may have moved.
    sustainLane.resized();
    sustainLane.repaint();

    canvas.scrollOffsetX = juce::jmax(0, x0);
    canvas.labelRail.setTopLeftPosition(juce::jmax(0, x0), 0);
    if (canvas.shown.notes.empty() && canvas.shown.progression.empty())
        canvas.repaint(); // the empty-state text follows the visible area
    // Must follow the lane's setSize: a viewport limits its position to its content, and a lane
    // still at an old, shorter width could stop short of x0.
    sustainViewport.setViewPosition(x0, 0);

    // The ruler is at the top and the lane at the bottom, so their union also spans the timeline
    // between them. An empty one is left out so that its position can't stretch the frame.
    auto frame = timelineRuler.getBounds();
    if (frame.isEmpty())
        frame = sustainViewport.getBounds();
    else if (!sustainViewport.getBounds().isEmpty())
        frame = frame.getUnion(sustainViewport.getBounds());
    if (frame != timelineWellArea)
    {
        contentWrapper.repaint(timelineWellArea.getUnion(frame));
        timelineWellArea = frame;
    }
    timelineWell.layoutAround(frame);
}

juce::Rectangle<int> DunvaneAudioProcessorEditor::headerArea() const
{
    const auto bounds = contentWrapper.getLocalBounds();
    // The same margins and height that layoutContent uses for its header, so the numbers must
    // change in both places.
    return {10, 10, juce::jmax(0, bounds.getWidth() - 20), juce::jmax(0, juce::jmin(30, bounds.getHeight() - 20))};
}

void DunvaneAudioProcessorEditor::layoutHeader(juce::Rectangle<int> header)
{
    const int x = header.getX(), y = header.getY(), w = header.getWidth(), h = header.getHeight();
    const auto buttonY = y + 2;
    const auto buttonHeight = juce::jmax(0, h - 4);

    // Word mark, in the fonts it is drawn with.
    const auto fonts = tavrel::BrandTitle::fontsFor((float)h);
    const auto productHeight = fonts.product.getHeight();
    // The factors of the product font's height stand for the gaps between the words and have to
    // match how the mark is drawn.
    const auto markWidth = juce::roundToInt(fonts.maker.getStringWidthFloat("TAVREL") + 0.04f * productHeight
                                            + fonts.separator.getStringWidthFloat("//") + 0.36f * productHeight
                                            + fonts.product.getStringWidthFloat("Dunvane"))
                           + 2;
    brandTitle.setBounds(x, y, juce::jmin(markWidth, w / 3), h);
    // Reserves at least 170 even for a narrower mark, but no more than the header has.
    const auto leftBlock = juce::jmin(w, juce::jmax(170, juce::jmin(markWidth, w / 3)));

    auto rest = header.withTrimmedLeft(leftBlock);
    // Fills from the right edge, so help ends up outermost, then panic, then projects.
    const auto placeRight = [&](juce::Component& button, int width)
    {
        const auto slot = takeRight(rest, width);
        button.setBounds(slot.getX(), buttonY, slot.getWidth(), buttonHeight);
    };
    placeRight(helpButton, 28);
    takeRight(rest, 4);
    placeRight(panicButton, 56);
    takeRight(rest, 8);
    placeRight(projectsButton, 80);

    // The middle span, with the sibling-import cue at its right end.
    const auto leftEnd = rest.getX();
    // Taken before the cue claims its slot, so the group below is centred as if the cue were
    // absent and moves only if it would run into it.
    const auto spanBefore = rest.getWidth();
    const auto cueShown = cantheraCue.isVisible();
    if (cueShown)
    {
        const auto slot = takeRight(rest, cantheraCue.idealWidth(8));
        cantheraCue.setBounds(slot.getX(), buttonY, juce::jmax(0, slot.getWidth() - 8), buttonHeight);
    }
    const auto spanAfter = rest.getWidth();

    // The centred group: mode buttons, key and scale boxes, instance name.
    const auto scaleTextWidth = (int)std::ceil(juce::Font(13.0f).getStringWidthFloat(songScaleBox.getText()));
    const auto scaleWidth = juce::jmax(116, scaleTextWidth + 52);
    const auto modeWidth = liveButton.isVisible() ? 132 : 0;
    // The 72 is the root box of 64 plus the two gaps of 4 taken below. At the minimum scale width
    // of 116 that makes 188.
    const auto selectorWidth = !songRootBox.isVisible() ? 0 : (scaleWidth == 116 ? 188 : scaleWidth + 72);
    const auto freeWidth = juce::jmax(0, spanBefore - 24);
    // With 700 free, 132 for the modes and 188 for the selectors, 372 would remain, so the name
    // gets its maximum of 240. The group is then 568 wide and starts 66 past the left margin.
    const auto nameWidth = juce::jmin(240, juce::jmax(120, freeWidth - modeWidth - selectorWidth - 8));
    const auto groupWidth = modeWidth + selectorWidth + nameWidth + 8;

    auto groupX = leftEnd + 12 + (freeWidth - groupWidth) / 2;
    if (cueShown)
    {
        groupX = leftEnd + 12 + freeWidth / 2 - groupWidth / 2;
        // If the cue takes 100 in that example, the right limit is at 600, and the group, which
        // would end at 634, moves from 66 to 32. The left limit is applied last and so wins when
        // both can't be met.
        const auto limit = leftEnd + 12 + juce::jmax(0, spanAfter - 24);
        if (groupX + groupWidth > limit)
            groupX = limit - groupWidth;
        groupX = juce::jmax(groupX, leftEnd + 12);
    }

    auto group = juce::Rectangle<int>(groupX, buttonY, groupWidth, buttonHeight)
                     .getIntersection(header.withY(buttonY).withHeight(buttonHeight));
    // Splits 132 into 56 and 76. With the mode buttons hidden modeWidth is 0 and both get empty
    // bounds.
    const auto liveWidth = juce::jmin(modeWidth, 56);
    liveButton.setBounds(takeLeft(group, liveWidth));
    writtenButton.setBounds(takeLeft(group, modeWidth - liveWidth));
    if (selectorWidth > 0)
    {
        takeLeft(group, 4);
        songRootBox.setBounds(takeLeft(group, 64));
        takeLeft(group, 4);
        songScaleBox.setBounds(takeLeft(group, scaleWidth));
    }
    if (modeWidth > 0 || selectorWidth > 0)
        takeLeft(group, 8);
    // Takes whatever is left, so any trimming of the group to the header comes off the name field
    // first.
    instanceNameEditor.setBounds(group);
}
