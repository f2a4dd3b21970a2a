#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "kit/Json.h"
#include "kit/ApproximatelyEqual.h"
#include "kit/HostContext.h"
#include "ui/editor/SectionChords.h"
#include "ui/timeline/TimelineCanvas.h"
#include "kit/Launcher.h"
#include "kit/PlatformFiles.h"
#include "ui/editor/ProjectLibraryFiles.h"
#include "ui/editor/SectionChords.h"

#include "generators/NoteToolScope.h"
#include "model/BarsText.h"
#include "model/Scales.h"
#include "model/SectionCommands.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"
#include "model/SectionLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
namespace theme = tavrel::theme;

constexpr int statusTicksInfo = 80;
constexpr int statusTicksError = 120;
constexpr const char* settingsFolder = "TAVREL/Dunvane";

// The arrow over a tray of the Section MIDI drag button.
constexpr const char* dragIconPath =
    "M12 2C11.45 2 11 2.45 11 3V14.59L7.71 11.29C7.32 10.9 6.69 10.9 6.29 11.29C5.9 11.68 5.9 12.32 6.29 12.71L11.29 "
    "17.71C11.68 18.1 12.32 18.1 12.71 17.71L17.71 12.71C18.1 12.32 18.1 11.68 17.71 11.29C17.32 10.9 16.68 10.9 "
    "16.29 11.29L13 14.59V3C13 2.45 12.55 2 12 2ZM5 20C4.45 20 4 20.45 4 21C4 21.55 4.45 22 5 22H19C19.55 22 20 "
    "21.55 20 21C20 20.45 19.55 20 19 20H5Z";

juce::Colour statusErrorColour()
{
    return theme::improveContrast(theme::red, theme::surface0, 4.5f);
}

juce::String joinedTooltip(juce::Component* component)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*>(component))
        return client->getTooltip().replace("\n", " \xc2\xb7 ");
    return {};
}

// Takes amount (at most what is left) from a side of the rectangle.
juce::Rectangle<int> takeTop(juce::Rectangle<int>& r, int amount)
{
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
    const auto border = label.getBorderSize();
    return (int)std::ceil(label.getFont().getStringWidthFloat(label.getText())) + border.getLeftAndRight();
}
} // namespace

//==============================================================================
DunvaneAudioProcessorEditor::CoalescedUpdate::~CoalescedUpdate()
{
    callback = nullptr;
    stopTimer();
}

void DunvaneAudioProcessorEditor::CoalescedUpdate::request(bool deferred)
{
    if (!isTimerRunning())
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto wait = std::ceil(2.0 * lastDurationMs + lastFinishMs - now);
        startTimer((int)juce::jmax((double)minIntervalMs, wait));
    }
    if (!deferred)
        flush();
}

void DunvaneAudioProcessorEditor::CoalescedUpdate::flush()
{
    if (!isTimerRunning())
        return;
    stopTimer();
    run();
}

void DunvaneAudioProcessorEditor::CoalescedUpdate::timerCallback()
{
    stopTimer();
    run();
}

void DunvaneAudioProcessorEditor::CoalescedUpdate::run()
{
    if (!callback)
        return;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    callback();
    lastFinishMs = juce::Time::getMillisecondCounterHiRes();
    lastDurationMs = lastFinishMs - started;
}

//==============================================================================
void DunvaneAudioProcessorEditor::ContentWrapper::paint(juce::Graphics& g)
{
    if (owner != nullptr)
        paintPanels(g);
}

void DunvaneAudioProcessorEditor::ContentWrapper::resized()
{
    if (owner != nullptr)
        owner->layoutContent();
}

void DunvaneAudioProcessorEditor::ContentWrapper::paintPanels(juce::Graphics& g)
{
    auto& editor = *owner;
    g.fillAll(theme::base);

    if (editor.headerBandBottom > 0)
    {
        g.setColour(theme::base);
        g.fillRect(0, 0, getWidth(), editor.headerBandBottom);
        const auto thickness = 1.0f / juce::jmax(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        g.setColour(theme::surface2);
        g.fillRect(juce::Rectangle<float>(0.0f, (float)editor.headerBandBottom, (float)getWidth(), thickness));
    }

    for (const auto& panel : {editor.sectionRowArea, editor.timelineCardArea, editor.feelCardArea, editor.noteCardArea,
                              editor.bottomBarArea})
    {
        if (panel.isEmpty())
            continue;
        const auto r = panel.toFloat().reduced(0.5f);
        g.setColour(theme::surface0);
        g.fillRoundedRectangle(r, 6.0f);
        g.setColour(theme::surface2);
        g.drawRoundedRectangle(r, 6.0f, 1.0f);
    }

    if (editor.timelineWellArea.getWidth() > 0 && editor.timelineWellArea.getHeight() > 0)
    {
        g.setColour(theme::mantle);
        g.fillRoundedRectangle(editor.timelineWellArea.toFloat(), 5.0f);
    }

    for (const auto& cell : editor.cardCells)
    {
        if (cell.getWidth() <= 0 || cell.getHeight() <= 0)
            continue;
        const auto r = cell.toFloat().reduced(0.5f);
        g.setColour(theme::mantle);
        g.fillRoundedRectangle(r, 5.0f);
        g.setColour(theme::surface1);
        g.drawRoundedRectangle(r, 5.0f, 1.0f);
    }
}

//==============================================================================
DunvaneAudioProcessorEditor::SectionMidiDragButton::SectionMidiDragButton()
    : juce::DrawableButton("Drag active Section MIDI", juce::DrawableButton::ImageFitted)
{
}

void DunvaneAudioProcessorEditor::SectionMidiDragButton::mouseDown(const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick();
        return;
    }
    if (event.mods.isLeftButtonDown())
        dragController.beginGesture();
    juce::DrawableButton::mouseDown(event);
}

void DunvaneAudioProcessorEditor::SectionMidiDragButton::mouseDrag(const juce::MouseEvent& event)
{
    if (!event.mods.isLeftButtonDown() || event.mods.isRightButtonDown() || !prepareFile)
        return;
    const auto result = dragController.start(*this, prepareFile, "Dunvane 1.3.9", {});
    const auto text = tavrel::FileDragController::statusText(result, "Active Section");
    if (text.isNotEmpty() && onStatus)
        onStatus(text);
}

void DunvaneAudioProcessorEditor::ScaleNameBox::showPopup()
{
    if (beforePopup)
        beforePopup();
    juce::ComboBox::showPopup();
}

DunvaneAudioProcessorEditor::AutoAdvanceButton::AutoAdvanceButton()
{
    setButtonText("Auto-Advance");
    setClickingTogglesState(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
juce::AudioProcessorEditor* DunvaneAudioProcessorEditor::create(DunvaneAudioProcessor& processor)
{
    return new DunvaneAudioProcessorEditor(processor);
}

DunvaneAudioProcessorEditor::DunvaneAudioProcessorEditor(DunvaneAudioProcessor& processorToUse)
    : DunvaneAudioProcessorEditor(processorToUse, Seams{})
{
}

DunvaneAudioProcessorEditor::DunvaneAudioProcessorEditor(DunvaneAudioProcessor& processorToUse, Seams seamsToUse)
    : AudioProcessorEditor(processorToUse), themeAttachment(*this, settingsFolder, {}), processor(processorToUse),
      focusTracker(*this), writeButton("Write"), revertButton("Revert"),
      brandTitle("Dunvane", theme::index(theme::Role::base)), liveButton("Live"), writtenButton("Written"),
      undoButton("Undo"), redoButton("Redo"), projectsButton("Projects"), panicButton("Panic"), helpButton("?"),
      timelineCanvas(std::make_unique<TimelineCanvas>()),
      timelineWell([] { return theme::surface0; }, [] { return theme::surface1; }, 5.0f), zoomOutButton("-"),
      zoomInButton("+"), harmonyButton("Harmony: Written"), holdButton("Hold"), seams(std::move(seamsToUse))
{
    construct();
}

void DunvaneAudioProcessorEditor::construct()
{
    dialogBackdrop.setName("Dialog backdrop");
    stripViewport.fadeColour = [] { return theme::surface0; };
    brandTitle.setName("TAVREL title");
    brandTitle.setTitle("TAVREL Dunvane");
    brandTitle.setInterceptsMouseClicks(false, false);
    progressionOverview.setName("Section progression overview");
    progressionOverview.setWantsKeyboardFocus(true);
    feelTransactionCloser.callback = [this]
    {
        feelTransactionCloser.stopTimer();
        if (feelTxnLastAction == nullptr || processor.undoManager.getNumActionsInCurrentTransaction() == 0)
            return;
        if (processor.undoManager.getTimeOfUndoTransaction() != feelTxnTime)
            return;
        processor.undoManager.beginNewTransaction();
        feelTxnLastAction = nullptr;
        feelTxnTime = {};
    };

    setLookAndFeel(&lookAndFeel);
    popupHost.setAlwaysOnTop(true);
    popupHost.setInterceptsMouseClicks(false, true);
    addAndMakeVisible(popupHost);
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setResizable(true, false);

    leaderWatch = std::make_unique<Dunvane::CantheraImport::LeaderWatch>(Dunvane::CantheraImport::leaderSyncFile());

    // Header.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &brandTitle, &pitchSourceStatus, &liveButton, &writtenButton, &instanceNameEditor, &songRootBox,
             &songScaleBox, &undoButton, &redoButton, &projectsButton, &panicButton, &helpButton})
        addAndMakeVisible(c);
    addChildComponent(cantheraCue);
    configureHeader();

    helpOverlay = std::make_unique<HelpOverlay>(makeHelpDialogConfig());
    helpOverlay->getContent().shareUsageToggle.setToggleState(processor.telemetry.isTelemetryEnabled(),
                                                              juce::dontSendNotification);
    helpOverlay->onShareUsageChanged = [this](bool enabled)
    {
        processor.telemetry.setTelemetryEnabled(enabled);
        if (enabled)
            processor.runTelemetryHeartbeat();
    };
    helpOverlay->onContact = [this]
    {
        if (supportDialog == nullptr)
            return;
        supportDialog->setBounds(contentWrapper.getLocalBounds());
        supportDialog->open({});
    };
    addChildComponent(*helpOverlay);

    const auto& telemetryConfig = processor.telemetry.getConfig();
    tavrel::SupportDialog::Config support;
    support.productId = "dunvane";
    support.productName = "Dunvane";
    support.version = telemetryConfig.version;
    support.pluginFormat = telemetryConfig.wrapperType;
    support.projectOptionLabel = "Include current project JSON";
    support.endpointUrl = tavrel::webServiceUrl(Dunvane::BuildInfo::webServiceHost, "/api/plugin-support");
    support.hostName = [this] { return processor.telemetry.dawName(); };
    supportDialog = std::make_unique<tavrel::SupportDialog>(support);
    supportDialog->getProjectJson = [this] { return tavrel::json::toString(processor.exportProjectJson(), false); };
    addChildComponent(*supportDialog);

    tavrel::WelcomeDialog::Config welcome;
    welcome.description = "Compose complete polyphonic songs, Section by Section. MIDI only. Place it before an "
                          "instrument. Use ? for details.";
    welcome.termsUrl = tavrel::webServiceUrl(Dunvane::BuildInfo::webServiceHost, "/terms");
    welcomeDialog = std::make_unique<tavrel::WelcomeDialog>(processor.telemetry, welcome);
    welcomeDialog->onContinue = [this](bool enabled)
    {
        if (helpOverlay != nullptr)
            helpOverlay->getContent().shareUsageToggle.setToggleState(enabled, juce::dontSendNotification);
        if (enabled)
            processor.runTelemetryHeartbeat();
    };
    addChildComponent(*welcomeDialog);

    // Section row, perform page and project tools.
    stripViewport.setViewedComponent(&sequenceStrip, false);
    stripViewport.setScrollBarsShown(false, false, false, true);
    timelineViewport.setViewedComponent(timelineCanvas.get(), false);
    sustainViewport.setViewedComponent(&sustainLane, false);
    sustainViewport.setScrollBarsShown(false, false);
    timelineRuler.addChildComponent(progressionOverview);
    toolRail.extraSlot = &sectionDragButton;
    toolRail.addAndMakeVisible(sectionDragButton);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &writeButton,      &revertButton,        &sectionsLabel,    &autoAdvanceButton,   &stripViewport,
             &sectionHeading,   &sectionLengthButton, &snapButton,       &inspectorScopeLabel, &noteScopeLabel,
             &feelTitle,        &noteTitle,           &timelineViewport, &timelineRuler,       &sustainViewport,
             &toolRail,         &humanizeSlider,      &driftSlider,      &velocitySlider,      &chanceSlider,
             &feelRowTitles[0], &feelRowTitles[1],    &noteRowTitles[0], &noteRowTitles[1],    &cardDetails[0],
             &cardDetails[1],   &cardDetails[2],      &cardDetails[3]})
        addAndMakeVisible(c);
    for (juce::Component* c : std::initializer_list<juce::Component*>{&sectionNameEditor, &sectionScalePopover,
                                                                      &timelineZoomBox, &zoomOutButton, &zoomInButton,
                                                                      &harmonyButton, &holdButton, &dialogBackdrop})
        addChildComponent(c);
    for (int i = 0; i < timelineWell.usedPieces(); ++i)
        addAndMakeVisible(timelineWell.piece(i));
    // Controls whose commands are still to come stay disabled until then.
    for (juce::Component* idle : std::initializer_list<juce::Component*>{
             &projectsButton, &liveButton, &writtenButton, &sectionLengthButton, &snapButton, &humanizeSlider,
             &driftSlider, &velocitySlider, &chanceSlider, &sectionDragButton})
        idle->setEnabled(false);
    configureSequenceControls();
    configurePerformPage();
    configureProjectTools();

    helpDock.setText({}, juce::dontSendNotification);
    helpDock.setFont(juce::Font(14.0f));
    helpDock.setJustificationType(juce::Justification::centredLeft);
    helpDock.setMinimumHorizontalScale(1.0f);
    helpDock.setName("Help dock");
    helpDock.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(helpDock);

    addMouseListener(this, true);
    processor.addChangeListener(this);
    processor.updateChecker.addChangeListener(this);
    updateHelpButton();

    contentWrapper.owner = this;
    addAndMakeVisible(contentWrapper);
    juce::Array<juce::Component*> children;
    for (auto* child : getChildren())
        if (child != &contentWrapper)
            children.add(child);
    for (auto* child : children)
        contentWrapper.addChildComponent(child);

    scaling = std::make_unique<tavrel::EditorScaling>(*this, *getConstrainer(), settingsFolder,
                                                      tavrel::EditorScalingConfig{});
    contentWrapper.addChildComponent(*scaling);
    openGL = std::make_unique<tavrel::OpenGLRendering>(*this, settingsFolder);
    scaling->copyAllExplicitColoursTo(*openGL);
    contentWrapper.addChildComponent(*openGL);
    themeMenu = std::make_unique<tavrel::ThemeMenu>(settingsFolder, juce::File());
    scaling->copyAllExplicitColoursTo(*themeMenu);
    contentWrapper.addChildComponent(*themeMenu);
    displayMenu = std::make_unique<tavrel::DisplayMenu>(*scaling, *themeMenu, openGL.get());
    contentWrapper.addAndMakeVisible(*displayMenu);

    resizeCorner = std::make_unique<juce::ResizableCornerComponent>(this, getConstrainer());
    addAndMakeVisible(*resizeCorner);

    scaling->start(seams.displayArea);
    openGL->start();

    applyTheme();
    themeAttachment.onThemeChanged([this] { applyTheme(); });

    syncFromProject();
    markProjectClean();
    showRestoreErrorIfNew();

    startTimerHz(20);
    vblank = std::make_unique<juce::VBlankAttachment>(this,
                                                      [this]
                                                      {
                                                          ++frameCount;
                                                          if (auto snapshot = processor.getProjectSnapshot())
                                                              updatePlayheads(snapshot);
                                                      });

    if (welcomeDialog != nullptr)
    {
        welcomeDialog->setBounds(contentWrapper.getLocalBounds());
        if (welcomeDialog->showIfNeeded())
            welcomeDialog->toFront(false);
    }
    refreshCantheraImportButton(true);
}

DunvaneAudioProcessorEditor::~DunvaneAudioProcessorEditor()
{
    processor.onSharedSectionChange = nullptr;
    flushPendingKnobEdits();
    // A slider destroyed in the middle of a drag still reports the drag's
    // end, by then to a half-destroyed editor.
    for (juce::Slider* slider : std::initializer_list<juce::Slider*>{&humanizeSlider, &driftSlider, &velocitySlider,
                                                                     &chanceSlider})
        slider->onDragStart = slider->onValueChange = slider->onDragEnd = nullptr;

    displayMenu.reset();
    openGL.reset();
    themeAttachment.onThemeChanged({});
    themeMenu.reset();

    // Nothing the window started may keep sounding once it is gone.
    processor.stopPreview();
    processor.cancelAudition();
    midiSaveController.cancel();
    stopTimer();
    cantheraCue.onLayoutChange = nullptr;
    cantheraCue.cancelAnimation();
    timelineViewport.onVisibleAreaChanged = nullptr;

    removeMouseListener(this);
    processor.removeChangeListener(this);
    processor.updateChecker.removeChangeListener(this);
    setLookAndFeel(nullptr);
    vblank.reset();
}

double DunvaneAudioProcessorEditor::nowMs() const
{
    return seams.nowMs ? seams.nowMs() : juce::Time::getMillisecondCounterHiRes();
}

void DunvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(theme::base);
}

void DunvaneAudioProcessorEditor::configureSequenceControls()
{
    const auto handCursor = juce::MouseCursor::PointingHandCursor;

    sectionsLabel.setText("SECTIONS", juce::dontSendNotification);
    sectionsLabel.setFont(juce::Font(9.0f));
    sectionsLabel.setJustificationType(juce::Justification::centredRight);
    sectionsLabel.setMinimumHorizontalScale(1.0f);
    sectionsLabel.setTooltip("Click to activate, drag to reorder, or right-click a Section for actions.");
    addAndMakeVisible(sectionsLabel);

    writeButton.getProperties().set("bufferAction", true);
    writeButton.setMouseCursor(handCursor);
    writeButton.setTooltip("Keep the current project edits. Save to the library from Projects.");
    writeButton.onClick = [this]
    {
        processor.writeProjectEdits();
        refreshWriteRevertButtons(true);
        showStatus("Project changes written");
    };
    addAndMakeVisible(writeButton);

    revertButton.getProperties().set("bufferAction", true);
    revertButton.setMouseCursor(handCursor);
    revertButton.setTooltip("Revert all project edits since the last Write or project load.");
    revertButton.onClick = [this]
    {
        if (const auto result = processor.revertProjectEdits(); result.failed())
        {
            showError(result.getErrorMessage());
            return;
        }
        syncFromProject();
        refreshProjectDirtyState(true);
        showStatus("Project changes reverted");
    };
    addAndMakeVisible(revertButton);

    autoAdvanceButton.setTitle("Auto-Advance section playback");
    autoAdvanceButton.setTooltip(
        "Auto-Advance: Follow the DAW playhead through Sections; the last returns to the first");
    autoAdvanceButton.onClick = [this]
    {
        if (syncInProgress)
            return;
        const auto on = autoAdvanceButton.getToggleState(); // the click has flipped it already
        if (const auto result = processor.setSectionPlaybackMode(on ? 1 : 0, true); result.failed())
        {
            showError(result.getErrorMessage());
            return;
        }
        processor.sharedAutoAdvance.publish(on, -1); // the shared Section stays as it is
        syncFromProject();
        showStatus(on ? "Following the DAW playhead through Sections" : "This section will repeat");
    };
    addAndMakeVisible(autoAdvanceButton);

    stripViewport.setViewedComponent(&sequenceStrip, false);
    stripViewport.permissions.vertical = false;
    stripViewport.permissions.horizontal = false;
    stripViewport.setScrollBarsShown(false, true, false, false);
    stripViewport.setScrollBarThickness(6);
    stripViewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never); // tiles are dragged to reorder
    addAndMakeVisible(stripViewport);

    sequenceStrip.onRepeatsChanged = [this](int sectionIndex, int repeats)
    {
        auto song = processor.getProject();
        if (!juce::isPositiveAndBelow(sectionIndex, (int)song.sections.size()))
            return;
        song.sections[(size_t)sectionIndex].repeatCount = repeats;
        if (const auto result = processor.replaceProject(song, true, true); result.failed())
            showError(result.getErrorMessage());
        else
            syncFromProject();
    };
    sequenceStrip.onSelect = [this](int sectionIndex)
    {
        activateSection(sectionIndex);
        // Other instances follow the chosen Section.
        if (sectionIndex >= 0 && processor.getProject().currentSectionIndex() == sectionIndex)
            processor.sharedAutoAdvance.publish(processor.isAutoAdvanceSelected(), sectionIndex);
    };
    sequenceStrip.onReorder = [this](int from, int to) { moveSection(from, to); };
    sequenceStrip.onRename = [this](int sectionIndex) { beginSectionRename(sectionIndex); };
    sequenceStrip.onMenu = [this](int sectionIndex) { showSectionMenu(sectionIndex); };
    sequenceStrip.onAdd = [this] { addSection(); };

    sectionScalePopover.onApply = [this](int sectionIndex, const std::optional<Dunvane::ScaleSpec>& scale)
    {
        auto song = processor.getProject();
        if (!juce::isPositiveAndBelow(sectionIndex, (int)song.sections.size()))
            return;
        song.sections[(size_t)sectionIndex].scale = scale;
        processor.undoManager.beginNewTransaction("Change Section scale");
        if (const auto result = processor.replaceProject(song, true, true); result.failed())
        {
            showError(result.getErrorMessage());
            syncFromProject();
        }
    };

    // A peer instance that moves this one's Section refreshes the views.
    processor.onSharedSectionChange = [this]
    {
        shownPatternIndex = 0;
        syncFromProject();
    };

    sectionNameEditor.setMultiLine(false, false);
    sectionNameEditor.setReturnKeyStartsNewLine(false);
    sectionNameEditor.setSelectAllWhenFocused(true);
    sectionNameEditor.setTooltip("Rename this Section. Return commits; Escape cancels.");
    sectionNameEditor.onReturnKey = [this] { commitSectionName(); };
    sectionNameEditor.onFocusLost = [this] { commitSectionName(); };
    sectionNameEditor.onEscapeKey = [this]
    {
        renamingSectionIndex = -1;
        sectionNameEditor.setVisible(false);
        sequenceStrip.grabKeyboardFocus();
    };
    // A child of the strip, so it scrolls with the tile it renames.
    sectionNameEditor.setVisible(false);
    sequenceStrip.addChildComponent(sectionNameEditor);
}

namespace
{
// The drop-down mark of menu buttons and the separator of summaries.
juce::String dropArrow()
{
    return juce::String::charToString((juce::juce_wchar)0x2304);
}

juce::String middleDot()
{
    return " " + juce::String::charToString((juce::juce_wchar)0x00b7) + " ";
}

const char* const toolNames[] = {"Dictionary",    "Arpeggio",      "Chop",           "Bassline",
                                 "Melody",        "Quantize",      "Strum",          "Note length",
                                 "Twice as fast", "Twice as slow", "Play the chords"};

juce::String shortScaleName(const juce::String& canonical)
{
    static const std::pair<const char*, const char*> names[] = {
        {"Major", "Maj"},           {"Minor", "Min"},           {"Dorian", "Dor"},         {"Mixolydian", "Mix"},
        {"Lydian", "Lyd"},          {"Phrygian", "Phr"},        {"Locrian", "Loc"},        {"Hirajoshi", "Hira"},
        {"Pent. Minor", "Pent m"},  {"Pent. Major", "Pent M"},  {"Blues", "Blues"},        {"Egyptian", "Egypt"},
        {"Lydian Ext.", "Lyd Ext"}, {"Dorian Ext.", "Dor Ext"}, {"Ionian Sus", "Ion Sus"}, {"Harm. Minor", "Harm m"},
        {"Melodic Min.", "Mel m"},  {"Lydian Dom.", "Lyd Dom"}, {"Whole Tone", "Whole"},   {"Hungarian Min.", "Hung m"},
    };
    for (const auto& [name, shortName] : names)
        if (canonical == name)
            return shortName;
    return canonical;
}
} // namespace

void DunvaneAudioProcessorEditor::syncFromProject()
{
    settlePendingKnobEdits();

    // A note drag keeps its own view; the drag's end asks again.
    if (timelineCanvas->isDragInProgress() && !commitRefresh)
    {
        syncDeferred = true;
        return;
    }
    syncDeferred = false;

    const auto snapshot = processor.getProjectSnapshot();
    std::optional<Dunvane::Project> fallback;
    if (snapshot == nullptr)
        fallback = processor.getProject();
    const auto& project = snapshot != nullptr ? *snapshot : *fallback;

    const auto sectionIndex = project.currentSectionIndex();
    const auto* section = project.currentSection();
    if (section == nullptr || section->sequence.empty())
        return;
    ++syncCount;

    shownPatternIndex = 0;
    const auto flat = Dunvane::flattenSection(project, sectionIndex);
    const auto& flattened = flat.performance;

    const auto viewChanged = sectionIndex != lastSyncedSectionIndex || lastSyncedPatternIndex != shownPatternIndex;
    syncInProgress = true;

    const auto progressionBound = section->hasProgression;
    const auto wasProgressionBound = lastProgressionBound;
    if (!progressionBound)
        editingProgression = false;
    lastProgressionBound = progressionBound;
    lastSyncedSectionIndex = sectionIndex;
    lastSyncedPatternIndex = shownPatternIndex;

    shownProject = snapshot != nullptr ? snapshot : std::make_shared<const Dunvane::Project>(project);
    const auto pitchSourceChanged = (int)project.pitchSource != lastPitchSource;
    syncSongControls(project);
    refreshToolRailAndOverview(project);

    auto& canvas = *timelineCanvas;
    canvas.setEditingProgression(editingProgression);
    canvas.progressionMuted = !section->progressionSound;
    canvas.repaint();

    if (!instanceNameEditor.hasKeyboardFocus(true))
        instanceNameEditor.setText(project.name, false);
    autoAdvanceButton.setToggleState(processor.isAutoAdvanceSelected(), juce::dontSendNotification);

    if (viewChanged)
    {
        canvas.clearSelection();
        sustainLane.selectedHold = -1;
        sustainLane.dragState = 0;
        sustainLane.repaint();
    }

    canvas.referenceNotes.clear();
    if (progressionBound && project.pitchSource == Dunvane::PitchSource::written)
        canvas.referenceNotes = flattened.progression;

    // Only notes the canvas does not show yet draw the view to them.
    const auto& shownNotes = editingProgression ? flattened.progression : flattened.notes;
    std::vector<Dunvane::NoteEvent> newNotes;
    if (!viewChanged && !commitRefresh)
    {
        const auto& before = canvas.shownNotes();
        for (const auto& note : shownNotes)
            if (std::none_of(before.begin(), before.end(),
                             [&note](const Dunvane::NoteEvent& old) { return Dunvane::sameNoteEvent(old, note); }))
                newNotes.push_back(note);
    }

    ++canvas.revision;
    canvas.rebuildPitchLanes();
    canvas.hoverNoteIndex = canvas.isMouseOver() ? canvas.noteIndexAt(canvas.getMouseXYRelative().toFloat()) : -1;
    canvas.updateMouseCursor();
    canvas.repaint();

    canvas.setPerformance(flattened, true);
    sustainLane.setPerformance(flattened);
    sizeTimelineCanvas();

    if (viewChanged)
    {
        timelineViewport.setViewPosition(0, timelineViewport.getViewPositionY());
        canvas.centreViewOnNotes(shownNotes, false);
    }
    else if (progressionBound != wasProgressionBound || pitchSourceChanged)
    {
        canvas.centreViewOnNotes(shownNotes, false);
    }
    else if (!newNotes.empty())
    {
        canvas.centreViewOnNotes(newNotes, true);
    }

    if (sectionHeading.getText() != section->name)
    {
        sectionHeading.setText(section->name, juce::dontSendNotification);
        layoutContent();
    }

    const auto count = (int)shownNotes.size();
    const auto countText = juce::String(count) + (count == 1 ? " note" : " notes");
    const auto barsText = Dunvane::beatsAsBarsText(flattened.lengthBeats, true);
    sectionLengthButton.setButtonText("Length: " + barsText + (progressionBound ? juce::String() : " " + dropArrow()));
    sectionLengthButton.setTooltip(progressionBound
                                       ? "Set by this Section's progression. Import a new progression to change it."
                                       : "Change the duration of this Section.");
    updateSnapLabel();

    const auto gridText = [&]() -> juce::String
    {
        switch ((int)flattened.quantization)
        {
        case 0: return "no snap";
        case 1: return "1/4 grid";
        case 2: return "1/8 grid";
        case 3: return "1/16 grid";
        case 4: return "1/32 grid";
        default: return {};
        }
    }();
    const auto summary = countText + middleDot() + barsText + middleDot() + gridText;
    sectionHeading.setTooltip("Section " + juce::String(sectionIndex + 1) + " of "
                              + juce::String((int)project.sections.size()) + ": " + section->name + "\n" + summary);

    const auto& first = section->sequence.front().modifiers;
    humanizeSlider.setValue(first.humanize, juce::dontSendNotification);
    driftSlider.setValue(first.drift, juce::dontSendNotification);

    syncSequenceStrip(project);

    syncInProgress = false;
    syncNoteInspector();
    refreshWriteRevertButtons(false);
}

void DunvaneAudioProcessorEditor::syncSongControls(const Dunvane::Project& project)
{
    const auto source = (int)project.pitchSource;
    const auto steps = source == 1 ? juce::jmax(1, (int)Dunvane::scaleIntervals(project.scale.name).size()) : 7;
    lastPitchSource = source;
    scaleStepCount = steps;

    const auto showKey = source != 0;
    if (songRootBox.isVisible() != showKey)
    {
        songRootBox.setVisible(showKey);
        songScaleBox.setVisible(showKey);
        if (contentWrapper.getWidth() > 0)
            layoutContent();
    }

    songRootBox.setSelectedId(project.scale.root + 1, juce::dontSendNotification);
    const auto& catalogue = Dunvane::scaleCatalogue();
    const auto canonical = Dunvane::canonicalScaleName(project.scale.name);
    auto scaleId = 0;
    for (size_t i = 0; i < catalogue.size() && scaleId == 0; ++i)
        if (catalogue[i].name == canonical)
            scaleId = (int)i + 1;
    songScaleBox.setSelectedId(scaleId, juce::dontSendNotification);
    songScaleBox.setEnabled(false); // choosing the song scale is not offered yet

    const auto& scale = Dunvane::sectionScaleAt(project, project.currentSectionIndex());
    timelineCanvas->setPitchContext(source, steps, scale.root, Dunvane::scalePitchClassMask(scale));

    updateModeControls(project, processor.getCurrentChordName());
}

void DunvaneAudioProcessorEditor::updateModeControls(const Dunvane::Project& project, const juce::String& chordName)
{
    const auto source = (int)project.pitchSource;
    const auto keyText = pitchClassNames()[(size_t)Dunvane::pitchClassOf(project.scale.root)] + " "
                         + Dunvane::canonicalScaleName(project.scale.name);

    juce::String modeText;
    if (source == 2)
        modeText = "Written Notes";
    else if (source == 1)
        modeText = "Scale";
    else
        modeText = chordName.isNotEmpty() ? "MIDI: " + chordName : juce::String("MIDI Chords");
    pitchSourceStatus.setText(modeText, juce::dontSendNotification);
    pitchSourceStatus.setTooltip(modeText + middleDot() + keyText + middleDot() + project.name);

    // A song in written mode ignores the keys, so it offers neither choice.
    const auto showChoice = source != 2;
    if (liveButton.isVisible() != showChoice || writtenButton.isVisible() != showChoice)
    {
        liveButton.setVisible(showChoice);
        writtenButton.setVisible(showChoice);
        if (contentWrapper.getWidth() > 0)
            layoutContent();
    }
    liveButton.setToggleState(source == 0, juce::dontSendNotification);
    writtenButton.setToggleState(source == 2, juce::dontSendNotification);

    const juce::String follow = " Notes follow the keys you hold, like an arpeggiator.";
    if (source == 1)
        liveButton.setTooltip("This legacy song uses Scale mode. Live makes its notes follow the keys you hold.");
    else if (source == 2)
        liveButton.setTooltip("Live: notes follow the keys you hold, like an arpeggiator.");
    else
        liveButton.setTooltip(
            (chordName.isEmpty() ? juce::String("Live: hold keys to play.") : "Live: following " + chordName + ".")
            + follow);
    writtenButton.setTooltip("Written: Dunvane plays its own fixed notes and ignores incoming MIDI notes.");

    auto& canvas = *timelineCanvas;
    std::array<int, 16> held{};
    const auto heldCount = processor.getHeldNotes(held.data());
    const auto shownCount = canvas.pitchSource == 0 ? juce::jlimit(0, 16, heldCount) : 0;
    if (shownCount != canvas.heldNoteCount
        || !std::equal(held.begin(), held.begin() + shownCount, canvas.heldNotes.begin()))
    {
        canvas.heldNoteCount = shownCount;
        std::copy(held.begin(), held.begin() + shownCount, canvas.heldNotes.begin());
        canvas.repaint(); // the label rail
    }

    const auto rulerText = source == 0 ? chordName : juce::String();
    if (rulerText != timelineRuler.chordText)
    {
        timelineRuler.chordText = rulerText;
        timelineRuler.repaint();
    }

    if (contentWrapper.getWidth() > 0 && songScaleBox.isVisible())
    {
        const auto textWidth = (int)std::ceil(juce::Font(13.0f).getStringWidthFloat(songScaleBox.getText())) + 52;
        if (juce::jmax(116, textWidth) != songScaleBox.getWidth())
            layoutContent();
    }
}

void DunvaneAudioProcessorEditor::refreshWriteRevertButtons(bool compare)
{
    const auto current = processor.getProjectSnapshot();
    const auto written = processor.getWrittenProjectSnapshot();

    bool enabled;
    if (written == nullptr || written == current)
    {
        enabled = false;
    }
    else if (current == writeRevertCurrent && written == writeRevertWritten)
    {
        enabled = writeRevertCached;
    }
    else if (!compare)
    {
        // Comparing contents waits for a quiet moment; until then an edit
        // counts as a change.
        enabled = true;
    }
    else
    {
        enabled = processor.hasUnwrittenEdits();
        writeRevertCurrent = current;
        writeRevertWritten = written;
        writeRevertCached = enabled;
    }

    for (auto* button : {&writeButton, &revertButton})
    {
        button->setEnabled(enabled);
        button->setAlpha(enabled ? 1.0f : 0.45f);
    }
}

void DunvaneAudioProcessorEditor::refreshProjectDirtyState(bool force)
{
    const auto now = nowMs();
    const auto current = processor.getProjectSnapshot();
    const auto written = processor.getWrittenProjectSnapshot();

    if (current != editStateProject || written != editStateWritten)
    {
        editStateProject = current;
        editStateWritten = written;
        editStateCheckMs = now;
    }

    const auto upToDate = editStateCompared && comparedProject == current && comparedWritten == written;
    const auto due = now - editStateCheckMs >= 400.0 || now - lastComparisonMs >= 2000.0;
    if (!force && (upToDate || !due))
        return;

    comparedProject = current;
    comparedWritten = written;
    editStateCompared = true;
    projectDirty = hasUnsavedChanges();
    refreshWriteRevertButtons(true);
    lastComparisonMs = now;
    if (projectLibrary != nullptr && projectLibrary->isVisible())
        projectLibrary->setCurrentProject(currentProjectFile, projectDirty);
}

void DunvaneAudioProcessorEditor::updateHelpButton()
{
    auto& checker = seams.updateChecker != nullptr ? *seams.updateChecker : processor.updateChecker;
    const auto available = checker.isUpdateAvailable();

    helpButton.setButtonText(available ? "!" : "?");
    helpButton.getProperties().set("updateAvailable", available);
    helpButton.setTooltip(available ? "Update available - show details"
                                    : "Help, shortcuts and privacy: how Dunvane works and what it shares");

    if (helpOverlay != nullptr)
    {
        auto& content = helpOverlay->getContent();
        content.updateVersion = available ? checker.getLatestVersion() : juce::String();
        content.downloadLink.setLink(checker.getDownloadUrl());
        helpOverlay->resized();
    }
    if (contentWrapper.owner != nullptr)
        layoutContent();
}

void DunvaneAudioProcessorEditor::activateSection(int sectionIndex)
{
    const auto project = processor.getProjectSnapshot();
    if (project == nullptr || sectionIndex < 0 || sectionIndex >= (int)project->sections.size()
        || sectionIndex == project->currentSectionIndex())
        return;

    shownPatternIndex = 0;
    const auto result = processor.selectSection(sectionIndex, true);
    if (result.failed())
    {
        showError(result.getErrorMessage());
        return;
    }
    syncFromProject();

    const auto& name = project->sections[(size_t)sectionIndex].name;
    if (processor.isAutoAdvanceSelected())
        showStatus("Editing Section: " + name + "; playback follows the DAW");
    else if (processor.notesCanSound.load())
        showStatus("Queued: " + name + " at the next bar");
    else
        showStatus("Active section: " + name);
}

void DunvaneAudioProcessorEditor::updatePlayheads(const std::shared_ptr<const Dunvane::Project>& project)
{
    const auto* section = project != nullptr ? project->currentSection() : nullptr;
    auto& canvas = *timelineCanvas;
    const auto shownLength = canvas.shown.lengthBeats;

    auto* melody = dynamic_cast<MelodyDialog*>(activeToolPanel.get());
    auto* performance = dynamic_cast<PerformanceToolDialog*>(activeToolPanel.get());
    // A melody or performance dialog in front hides the song's playheads.
    const auto toolDialogShown = (melody != nullptr && melody->isVisible())
                                 || (performance != nullptr && performance->isVisible());

    const auto position = project != nullptr ? sectionPlayPosition(project->currentSectionIndex()) : -1.0;
    auto beat = -1.0;
    if (section != nullptr && shownLength > 0.0 && position >= 0.0 && !toolDialogShown)
        beat = std::fmod(Dunvane::sectionLengthBeats(*section) * position, shownLength);

    const auto beats = shownLength > 0.0 ? shownLength : 4.0;
    const auto move = [&](juce::Component& owner, double& stored, float originX, float gridWidth)
    {
        if (stored == beat)
            return;
        const PlayheadGeometry geometry{originX, gridWidth / (float)beats, beats, gridWidth > 0.0f};
        const auto old = stored;
        stored = beat;
        geometry.repaintPlayhead(owner, old, beat, 6);
    };
    const auto grid = canvas.timelineArea();
    move(canvas, canvas.playheadBeat, grid.getX(), grid.getWidth());
    move(sustainLane, sustainLane.playheadBeat, sustainLane.gridLeft, sustainLane.gridWidth);
    move(timelineRuler, timelineRuler.playheadBeat, timelineRuler.gridLeft - (float)timelineRuler.scrollX,
         timelineRuler.gridWidth);

    if (progressionOverview.playheadBeat != beat)
    {
        progressionOverview.playheadBeat = beat;
        progressionOverview.repaint();
    }

    // The host's position shows in an open dialog unless the dialog's own
    // preview plays; the timer then follows that preview instead. A position
    // the dialog already shows is not sent again.
    if (toolPreviewPlaying)
        return;
    PreviewingDialog* dialog = melody;
    if (dialog == nullptr)
        dialog = performance;
    if (dialog != nullptr && dialog->getPreviewPosition() != position)
        dialog->setPreviewPosition(position);
}

//==============================================================================
// Tool rail, strip and inspector refresh

void DunvaneAudioProcessorEditor::refreshToolRailAndOverview(const Dunvane::Project& project)
{
    const auto wasSyncing = syncInProgress;
    syncInProgress = true;

    const auto sectionIndex = project.currentSectionIndex();
    const auto* section = project.currentSection();
    const auto progressionBound = section != nullptr && section->hasProgression;
    const auto progressionShown = progressionBound && editingProgression;
    const auto written = project.pitchSource == Dunvane::PitchSource::written;
    const auto chordsToPlay =
        written && section != nullptr && !Dunvane::sectionChordNotes(project, sectionIndex).empty();

    const juce::String harmony = progressionBound ? "this progression" : "the song scale";
    const juce::String descriptions[] = {
        "plays the chords of " + harmony + " one note at a time, on a rhythm you draw",
        "strikes the chords of " + harmony + " on a rhythm you draw",
        "plays the bass of each chord of " + harmony + " on a rhythm you draw",
        "writes one melody line over " + harmony + " from a style, a mood, a length and a space",
    };
    for (int tool = 1; tool <= 4; ++tool)
    {
        auto& button = toolRail.buttons[(size_t)tool];
        const auto& description = descriptions[tool - 1];
        juce::String tip = toolNames[tool];
        if (chordsToPlay)
            tip << middleDot() << description.substring(0, 1).toUpperCase() << description.substring(1)
                << ". Replaces the Section notes; Undo restores them.";
        else if (written)
            tip << ": this progression has no chords to play.";
        else
            tip << " needs Written notes.";
        button.setEnabled(chordsToPlay);
        button.setTooltip(tip);
    }

    refreshEditToolButtons(project);

    progressionOverview.setProgression(project, sectionIndex, -1, {}, {0, true});
    progressionOverview.editing = progressionShown;
    progressionOverview.repaint();

    const auto overviewShown = progressionBound && progressionOverview.totalBeats > 0.0 && written;
    if (progressionOverview.isVisible() != overviewShown)
    {
        progressionOverview.setVisible(overviewShown);
        if (contentWrapper.owner != nullptr)
            layoutContent();
    }

    syncInProgress = wasSyncing;
}

void DunvaneAudioProcessorEditor::refreshEditToolButtons(const Dunvane::Project& project)
{
    const auto* section = project.currentSection();
    const auto hasNotes = section != nullptr
                          && std::any_of(section->sequence.begin(), section->sequence.end(),
                                         [](const Dunvane::Performance& pattern) { return !pattern.notes.empty(); });
    const auto progressionBound = section != nullptr && section->hasProgression;

    const auto set = [this](int tool, bool enabled, const juce::String& text)
    {
        auto& button = toolRail.buttons[(size_t)tool];
        button.setEnabled(enabled);
        button.setTooltip(toolNames[tool] + middleDot() + text);
    };

    set(0, true,
        "Browse phrases by role, hear them in this Section, then use one. Replaces the Section notes; Undo restores "
        "them.");

    const juce::String selection = " the selected notes, or every Section note when none is selected.";
    const juce::String noNotes = "Draw or import notes first.";
    set(5, hasNotes, hasNotes ? "Moves the starts of" + selection + " Lengths stay." : noNotes);
    set(6, hasNotes, hasNotes ? "Rolls each chord of" + selection : noNotes);
    set(7, hasNotes, hasNotes ? "Makes shorter or longer" + selection : noNotes);

    const auto stretch = [&](int tool, double factor, const juce::String& allowedText)
    {
        const auto check =
            section != nullptr ? checkSectionStretch(*section, factor) : juce::Result::fail("No Section");
        set(tool, check.wasOk(), check.wasOk() ? allowedText : check.getErrorMessage());
    };
    stretch(8, 0.5, "Plays the whole Section twice as fast: notes and sustain. Its length halves.");
    stretch(9, 2.0, "Plays the whole Section twice as slow: notes and sustain. Its length doubles.");

    const auto sounds = project.progressionSounds();
    set(10, progressionBound,
        !progressionBound ? "This Section has no progression to play."
        : sounds          ? "The progression plays with the notes. Click to silence it."
                          : "Plays the Section's progression with its notes.");
    toolRail.buttons[10].setToggleState(sounds, juce::dontSendNotification);
}

void ChordProgressionOverview::setProgression(const Dunvane::Project& project, int sectionIndex, int editedSpanIndex,
                                              const std::vector<Dunvane::HarmonyOverride>& overrides,
                                              Dunvane::HarmonicPhraseOptions options)
{
    chordSpans.clear();
    patternSpans.clear();
    totalBeats = 0.0;
    editedSpan = editedSpanIndex;

    if (sectionIndex >= 0 && sectionIndex < (int)project.sections.size()
        && project.sections[(size_t)sectionIndex].hasProgression)
    {
        const auto& section = project.sections[(size_t)sectionIndex];
        for (size_t i = 0; i < section.sequence.size(); ++i)
        {
            const auto& pattern = section.sequence[i];
            const auto end = totalBeats + pattern.repeatCount * pattern.lengthBeats;
            patternSpans.push_back({totalBeats, end, (int)i});
            totalBeats = end;
        }

        chordSpans = buildSectionChords(project, sectionIndex, overrides, options);
        if (chordSpans.empty() && totalBeats > 0.0)
        {
            SectionChordSpan unknown;
            unknown.end = totalBeats;
            unknown.label = "Unknown";
            unknown.harmony.isRest = false;
            unknown.harmony.root = -1;
            chordSpans.push_back(unknown);
        }
    }

    juce::StringArray names;
    for (const auto& span : chordSpans)
        names.add(span.label);
    summary =
        Dunvane::beatsAsBarsText(totalBeats, false) + " bars of Section progression: " + names.joinIntoString(" / ");
    setTitle(summary);
    setDescription(summary + ". Drop a MIDI file to replace it.");
    repaint();
}

void DunvaneAudioProcessorEditor::syncSequenceStrip(const Dunvane::Project& project)
{
    std::vector<SequenceStrip::Tile> tiles;
    tiles.reserve(project.sections.size());
    for (const auto& section : project.sections)
    {
        SequenceStrip::Tile tile;
        tile.name = section.name;
        tile.repeatCount = section.repeatCount;
        const auto perPass = Dunvane::sectionLengthBeats(section) / juce::jmax(1, (int)section.repeatCount);
        tile.bars = Dunvane::beatsAsBarsText(perPass, false);

        juce::String scaleSuffix;
        if (project.pitchSource != Dunvane::PitchSource::chordInput && section.scale.has_value())
        {
            const auto root = pitchClassNames()[(size_t)Dunvane::pitchClassOf(section.scale->root)];
            const auto canonical = Dunvane::canonicalScaleName(section.scale->name);
            scaleSuffix = middleDot() + root + " " + canonical;
            tile.scale = root + " " + shortScaleName(canonical);
        }
        tile.detail = Dunvane::beatsAsBarsText(perPass, true) + " / Section" + scaleSuffix;
        tiles.push_back(std::move(tile));
    }

    if (sectionScalePopover.isVisible() && sectionScalePopover.sectionIndex >= 0
        && sectionScalePopover.sectionIndex < (int)project.sections.size())
        sectionScalePopover.refresh();

    const auto count = (int)tiles.size();
    sequenceStrip.setTiles(std::move(tiles));

    auto active = project.currentSectionIndex();
    if (active < 0 || active >= count)
        active = -1;
    if (sequenceStrip.activeIndex != active)
    {
        sequenceStrip.activeIndex = active;
        sequenceStrip.repaint();
    }
    sequenceStrip.setSize(juce::jmax(stripViewport.getWidth(), 128 * count + 36), 32);

    const auto canAdd = count < Dunvane::maxSectionsPerSong;
    if (sequenceStrip.canAdd != canAdd)
    {
        sequenceStrip.canAdd = canAdd;
        sequenceStrip.repaint();
    }
}

void DunvaneAudioProcessorEditor::SequenceStrip::setTiles(std::vector<Tile> newTiles)
{
    tiles = std::move(newTiles);
    tileCount = (int)tiles.size();
    dropBeforeIndex = -1;
    dropOverIndex = -1;
    if (activeIndex < 0 || activeIndex >= tileCount)
        activeIndex = tileCount > 0 ? 0 : -1;
    if (hoverIndex >= tileCount)
        hoverIndex = -1;
    dragSource = -1;
    repaint();
}

juce::Rectangle<int> DunvaneAudioProcessorEditor::SequenceStrip::getTileBounds(int index) const
{
    if (index < 0 || index >= tileCount)
        return {};
    return {128 * index, 1, 124, juce::jmax(0, getHeight() - 2)};
}

void DunvaneAudioProcessorEditor::syncNoteInspector()
{
    auto& canvas = *timelineCanvas;
    const auto& notes = canvas.shownNotes();
    const auto focused = canvas.focusedNoteIndex >= 0 && canvas.focusedNoteIndex < (int)notes.size();
    // The refresh clears the selection while it fills the views: keep its flag.
    const auto wasSyncing = syncInProgress;
    syncInProgress = true;

    noteTitle.setEnabled(focused);

    const auto holdable = focused && !selectedWrittenNoteIds().empty();
    if (holdButton.isVisible() != holdable)
    {
        holdButton.setVisible(holdable);
        if (contentWrapper.owner != nullptr)
            layoutContent();
    }
    holdButton.setEnabled(false); // holding a pad is not offered yet
    holdButton.setToggleState(holdable && notes[(size_t)canvas.focusedNoteIndex].hold, juce::dontSendNotification);
    holdButton.setTooltip("Hold this pad: it keeps sounding while the Section loops instead of being struck again, "
                          "and into the next Section when that one holds the same note.");

    // The knobs show the focused note itself, never an average of the selection.
    for (auto* slider : {&velocitySlider, &chanceSlider})
    {
        slider->setEnabled(focused);
        slider->getProperties().set("noValue", !focused);
    }
    if (focused)
    {
        const auto& note = notes[(size_t)canvas.focusedNoteIndex];
        velocitySlider.setValue(note.velocity, juce::dontSendNotification);
        chanceSlider.setValue(note.chance, juce::dontSendNotification);
    }

    syncInProgress = wasSyncing;
    updateInspectorScopeTexts();
}

std::vector<juce::String> DunvaneAudioProcessorEditor::selectedWrittenNoteIds() const
{
    std::vector<juce::String> ids;
    const auto project = processor.getProjectSnapshot();
    if (editingProgression || project == nullptr)
        return ids;
    const auto sectionIndex = project->currentSectionIndex();
    if (sectionIndex < 0)
        return ids;

    const auto& section = project->sections[(size_t)sectionIndex];
    const auto flat = Dunvane::flattenSection(*project, sectionIndex);
    for (const auto& selected : timelineCanvas->getSelectedNoteIds())
        for (const auto& origin : flat.noteOrigins)
            if (origin.event.id == selected && Dunvane::coversWholeSection(section, origin.sourceId)
                && std::find(ids.begin(), ids.end(), origin.sourceId) == ids.end())
                ids.push_back(origin.sourceId);
    return ids;
}

void DunvaneAudioProcessorEditor::updateInspectorScopeTexts()
{
    auto& canvas = *timelineCanvas;
    const juce::String viewWords = editingProgression ? "Progression" : "Section notes";
    const Dunvane::Section* section = shownProject != nullptr ? shownProject->currentSection() : nullptr;
    const auto name = section != nullptr ? section->name : juce::String();
    const auto selected = (int)canvas.getSelectedNoteIds().size();
    const auto focused = canvas.focusedNoteIndex >= 0 && canvas.focusedNoteIndex < (int)canvas.shownNotes().size();

    if (focused)
    {
        const auto k = juce::jmax(1, selected);
        const auto text = juce::String(k) + (k == 1 ? " selected note" : " selected notes") + middleDot() + viewWords;
        noteScopeLabel.setText(text, juce::dontSendNotification);
        noteScopeLabel.setTooltip(text + " in " + name + ". Other notes stay unchanged.");
    }
    else
    {
        noteScopeLabel.setText("Select a note to edit it", juce::dontSendNotification);
        noteScopeLabel.setTooltip("Select a note to edit it");
    }
    noteTitle.setText(selected < 2 ? juce::String("Note") : juce::String(selected) + " Notes",
                      juce::dontSendNotification);

    auto scope = "Section feel / " + name;
    auto tip = "Feel for " + viewWords + " throughout " + name + ". The progression and other Sections stay unchanged.";
    if (section != nullptr)
    {
        const auto shifted =
            std::find_if(section->sequence.begin(), section->sequence.end(),
                         [](const Dunvane::Performance& pattern) { return pattern.modifiers.registerOffset != 0; });
        if (shifted != section->sequence.end())
        {
            const auto r = (int)shifted->modifiers.registerOffset;
            const auto octaves = juce::String(std::abs(r)) + (std::abs(r) == 1 ? " octave" : " octaves");
            scope << middleDot() << juce::String::charToString((juce::juce_wchar)(r > 0 ? 0x2191 : 0x2193)) << octaves;
            tip << " This Section plays " << octaves << (r > 0 ? " up" : " down")
                << " from its written notes. Bake octave into notes, in the Section's right-click menu, writes it into "
                   "the notes; the Section sounds the same.";
        }
    }
    inspectorScopeLabel.setText(scope, juce::dontSendNotification);
    inspectorScopeLabel.setTooltip(tip);
}

void DunvaneAudioProcessorEditor::refreshInspector()
{
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &feelRowTitles[0], &feelRowTitles[1], &noteRowTitles[0], &noteRowTitles[1], &humanizeSlider, &driftSlider,
             &velocitySlider, &chanceSlider})
        c->setVisible(true);
    updateInspectorScopeTexts();
    resized();
    contentWrapper.repaint(inspectorArea);
}

void DunvaneAudioProcessorEditor::updateSnapLabel()
{
    juce::String text;
    switch ((int)timelineCanvas->shown.quantization)
    {
    case 0: text = "Off"; break;
    case 1: text = "1/4"; break;
    case 2: text = "1/8"; break;
    case 3: text = "1/16"; break;
    case 4: text = "1/32"; break;
    default: break;
    }
    const auto step = timelineCanvas->snapStepBeats;
    if (std::abs(step - 2.0 / 3.0) <= 1e-9)
        text = "1/4T";
    else if (std::abs(step - 1.0 / 3.0) <= 1e-9)
        text = "1/8T";
    else if (std::abs(step - 1.0 / 6.0) <= 1e-9)
        text = "1/16T";
    snapButton.setButtonText("Snap: " + text + " " + dropArrow());

    if (contentWrapper.getWidth() > 0
        && (sectionLengthButton.getWidth() != menuButtonWidth(sectionLengthButton.getButtonText())
            || snapButton.getWidth() != menuButtonWidth(snapButton.getButtonText())))
        layoutContent();
}

int DunvaneAudioProcessorEditor::menuButtonWidth(const juce::String& text)
{
    const auto arrowAt = text.lastIndexOf(dropArrow());
    const auto label = (arrowAt >= 0 ? text.substring(0, arrowAt) : text).trimEnd();
    const auto width = (int)std::ceil(juce::Font(13.0f, juce::Font::bold).getStringWidthFloat(label));
    return width + (arrowAt >= 0 ? 26 : 14);
}

//==============================================================================
// Auto-Advance button, name fields and the inline Section rename
void DunvaneAudioProcessorEditor::AutoAdvanceButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto r = getLocalBounds().toFloat().reduced(0.5f);
    r.setSize(juce::jmax(0.0f, r.getWidth()), juce::jmax(0.0f, r.getHeight()));
    const auto focusShown = DunvaneTheme::hasVisibleKeyboardFocus(*this);

    auto background = theme::surface0;
    if (isEnabled() && (highlighted || down))
    {
        background = down ? theme::surface2 : theme::surface1;
        g.setColour(background);
        g.fillRoundedRectangle(r, 4.0f);
        g.setColour(focusShown ? theme::focusColour() : theme::overlay1);
        g.drawRoundedRectangle(r, 4.0f, focusShown ? 2.0f : 1.0f);
    }
    else if (focusShown)
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(r, 4.0f, 2.0f);
    }

    const auto on = getToggleState();
    const auto dot = juce::Rectangle<float>(10.0f, r.getCentreY() - 4.0f, 8.0f, 8.0f);
    if (on)
    {
        g.setColour(theme::improveContrast(theme::mauve, background, 3.0f));
        g.fillEllipse(dot);
    }
    else
    {
        g.setColour(readableTextColour(theme::subtext0, 0.6f, {background}, 3.3f));
        g.drawEllipse(dot, 1.0f);
    }

    auto colour = on ? theme::improveContrast(theme::mauve.interpolatedWith(theme::text, 0.52f), background, 4.5f)
                     : theme::improveContrast(theme::subtext0.interpolatedWith(theme::mauve, 0.4f), background, 3.5f);
    if (!isEnabled())
        colour = colour.withMultipliedAlpha(0.45f);
    const auto w = getWidth();
    const auto room = juce::jmax(0, w - 16);
    const auto indent = juce::jmin(room, 14);
    g.setColour(colour);
    g.setFont(juce::Font(juce::jmin(0.58f * (float)getHeight(), 14.0f), juce::Font::bold));
    g.drawFittedText(getButtonText(), {8 + indent, 0, juce::jmax(0, room - indent), getHeight()},
                     juce::Justification::centred, 1);
}

DunvaneAudioProcessorEditor::NameTextEditor::NameTextEditor()
{
    // Renaming is not offered yet: the field shows the name only.
    setReadOnly(true);
}

juce::String DunvaneAudioProcessorEditor::NameTextEditor::getTooltip()
{
    const auto tip = juce::TextEditor::getTooltip();
    const auto text = getText();
    if (text.isEmpty())
        return tip;
    return tip.isEmpty() ? text : text + "\n" + tip;
}

void DunvaneAudioProcessorEditor::NameTextEditor::paintOverChildren(juce::Graphics& g)
{
    // At rest the whole field shows the name from its start, cut with an
    // ellipsis; while typing the ordinary editor scrolls.
    if (hasKeyboardFocus(true) || getText().isEmpty())
    {
        juce::TextEditor::paintOverChildren(g);
        return;
    }

    auto& lookAndFeel = getLookAndFeel();
    lookAndFeel.fillTextEditorBackground(g, getWidth(), getHeight(), *this);

    auto colour = findColour(juce::TextEditor::textColourId);
    if (!isEnabled())
        colour = colour.withMultipliedAlpha(0.5f);
    g.setColour(colour);
    g.setFont(getFont());
    const auto border = getBorder();
    const auto left = border.getLeft() + getLeftIndent();
    const auto area = juce::Rectangle<int>(left, border.getTop(),
                                           juce::jmax(0, getWidth() - border.getLeftAndRight() - getLeftIndent() - 4),
                                           juce::jmax(0, getHeight() - border.getTopAndBottom()));
    g.drawText(getText(), area, juce::Justification::centredLeft, true);

    lookAndFeel.drawTextEditorOutline(g, getWidth(), getHeight(), *this);
}

void DunvaneAudioProcessorEditor::beginSectionRename(int sectionIndex)
{
    const auto project = processor.getProjectSnapshot();
    if (project == nullptr || sectionIndex < 0 || sectionIndex >= (int)project->sections.size())
        return;

    renamingSectionIndex = sectionIndex;
    // Renaming is not offered yet: the field shows the name only.
    sectionNameEditor.setReadOnly(true);
    sectionNameEditor.setText(project->sections[(size_t)sectionIndex].name, false);
    if (sectionNameEditor.getParentComponent() != &sequenceStrip)
        sequenceStrip.addChildComponent(sectionNameEditor);
    sectionNameEditor.setBounds(sequenceStrip.getTileBounds(sectionIndex).reduced(2));
    sectionNameEditor.setVisible(true);
    sectionNameEditor.toFront(false);
    sectionNameEditor.grabKeyboardFocus();
    sectionNameEditor.selectAll();
}

void DunvaneAudioProcessorEditor::showRestoreErrorIfNew()
{
    const auto error = processor.getStateRestoreError();
    if (error.isNotEmpty() && error != shownRestoreError)
        showError(error);
    shownRestoreError = error;
}

void DunvaneAudioProcessorEditor::configureInspectorSlider(juce::Slider& slider, double minimum, double maximum,
                                                           double interval, const juce::var& semanticStart,
                                                           const juce::var& semanticEnd, const juce::var& visualKind)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange(minimum, maximum, interval);
    slider.setScrollWheelEnabled(true);
    slider.setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
    slider.getProperties().set("semanticStart", semanticStart);
    slider.getProperties().set("semanticEnd", semanticEnd);
    slider.getProperties().set("visualKind", visualKind);
}

//==============================================================================
// Layout
void DunvaneAudioProcessorEditor::resized()
{
    if (scaling == nullptr)
        return;

    scaling->windowResized(getWidth(), getHeight());

    const auto scale = (float)scaling->getScale();
    const auto logical = scaling->getLogicalSize();
    contentWrapper.setTransform(juce::AffineTransform::scale(scale));
    contentWrapper.setBounds(0, 0, logical.x, logical.y);

    if (resizeCorner != nullptr)
    {
        resizeCorner->setBounds(getWidth() - 18, getHeight() - 18, 18, 18);
        resizeCorner->toFront(false);
    }
    layoutContent();
}

void DunvaneAudioProcessorEditor::layoutContent()
{
    const auto area = contentWrapper.getLocalBounds();
    const int width = area.getWidth(), height = area.getHeight();

    for (juce::Component* overlay :
         std::initializer_list<juce::Component*>{ideasPanel.get(), helpOverlay.get(), supportDialog.get(),
                                                 projectLibrary.get(), projectDirtyOverlay.get(), welcomeDialog.get()})
        if (overlay != nullptr)
            overlay->setBounds(area);
    for (juce::Component* front : std::initializer_list<juce::Component*>{supportDialog.get(), welcomeDialog.get()})
        if (front != nullptr && front->isVisible())
            front->toFront(false);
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
    headerBandBottom = header.getBottom() + 10;
    takeTop(r, 19);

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

    auto inner = timelineCardArea.reduced(juce::jmin(6, timelineCardArea.getWidth() / 2),
                                          juce::jmin(6, timelineCardArea.getHeight() / 2));
    auto toolbar = takeTop(inner, 36);
    const auto toolbarButton = [&](juce::Component& button, int slot, int buttonWidth, int inset)
    {
        const auto s = takeRight(toolbar, slot);
        button.setBounds(s.getX() + inset, toolbar.getY() + 1, juce::jmin(buttonWidth, s.getWidth()),
                         juce::jmin(28, toolbar.getHeight()));
    };
    toolbarButton(redoButton, 54, 48, 3);
    toolbarButton(undoButton, 54, 48, 3);
    takeRight(toolbar, 10);
    takeRight(toolbar, menuButtonWidth(juce::String("View ") + juce::String::charToString((juce::juce_wchar)0x2304)));
    takeRight(toolbar, 10);
    toolbarButton(snapButton, menuButtonWidth(snapButton.getButtonText()), menuButtonWidth(snapButton.getButtonText()),
                  0);
    takeRight(toolbar, 10);
    toolbarButton(sectionLengthButton, menuButtonWidth(sectionLengthButton.getButtonText()),
                  menuButtonWidth(sectionLengthButton.getButtonText()), 0);
    takeRight(toolbar, 6);
    {
        const auto textWidth = juce::Font(15.0f, juce::Font::bold).getStringWidthFloat(sectionHeading.getText());
        const auto headingWidth = juce::jlimit(60, 220, (int)std::ceil(textWidth) + 12);
        sectionHeading.setBounds(toolbar.getX(), toolbar.getY(), juce::jmin(headingWidth, toolbar.getWidth()),
                                 juce::jmin(30, toolbar.getHeight()));
    }
    for (juce::Component* hidden :
         std::initializer_list<juce::Component*>{&harmonyButton, &timelineZoomBox, &zoomOutButton, &zoomInButton})
        hidden->setVisible(false);

    const auto overviewShown = progressionOverview.isVisible();
    timelineRuler.overviewShown = overviewShown;
    timelineRuler.setBounds(takeTop(inner, overviewShown ? 42 : 22));
    timelineRuler.repaint();
    sustainViewport.setBounds(takeBottom(inner, 40));
    timelineViewport.setBounds(inner);
    sizeTimelineCanvas();

    // Inspector.
    feelCardArea = inspectorArea.withWidth(juce::jmax(0, (inspectorArea.getWidth() - 6) / 2));
    noteCardArea = inspectorArea.withLeft(juce::jmin(inspectorArea.getRight(), feelCardArea.getRight() + 6));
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
        if (notes && holdButton.isVisible())
        {
            const auto hold = takeRight(cells, 64);
            holdButton.setBounds(hold.withSizeKeepingCentre(hold.getWidth(), juce::jmin(28, hold.getHeight())));
            takeRight(cells, 12);
        }
        const auto cellWidth = cells.getWidth();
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
    auto& stored = cardCells[(size_t)index];
    if (cell != stored)
    {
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
    detail.setVisible(detail.getText().isNotEmpty() && detailWidth <= room);
    detail.setBounds(title.getRight(), cell.getY() + 3, juce::jmax(0, juce::jmin(detailWidth, room)), titleHeight);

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
    const auto beats = canvas.shown.lengthBeats > 0.0 ? canvas.shown.lengthBeats : 4.0;
    const auto rail = canvas.labelRailWidth + (canvas.pitchSource == 0 ? 34 : 0);
    const auto contentHeight = (int)std::ceil(canvas.minimumHeight()) + 12;

    const auto contentWidthFor = [&](int w)
    {
        if (zoom <= 0.0)
            return w;
        return rail + 12 + juce::roundToInt(juce::jmax(1, w - rail - 12) * juce::jmax(1.0, beats / (zoom * 4.0)));
    };

    int w = viewWidth, h = viewHeight;
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto needsVertical = juce::jmax(h, contentHeight) > h;
        const auto newWidth = needsVertical ? juce::jmax(1, viewWidth - bar) : viewWidth;
        const auto needsHorizontal = contentWidthFor(w) > w;
        h = needsHorizontal ? juce::jmax(1, viewHeight - bar) : viewHeight;
        w = newWidth;
    }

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

    sustainViewport.setSize(juce::jmax(1, visibleWidth), sustainViewport.getHeight());
    timelineRuler.setSize(juce::jmax(1, visibleWidth), timelineRuler.getHeight());
    sustainLane.setSize(canvas.getWidth(), sustainViewport.getHeight());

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
        progressionOverview.viewStartBeats = juce::jmax(0.0, x0 * beats / gridWidth);
        progressionOverview.visibleBeats = juce::jmax(1e-9, progressionOverview.getWidth() * beats / gridWidth);
        progressionOverview.repaint();
    }

    sustainLane.gridLeft = grid.getX();
    sustainLane.gridWidth = grid.getWidth();
    sustainLane.getProperties().set("timelineLeft", grid.getX());
    sustainLane.getProperties().set("timelineWidth", grid.getWidth());
    sustainLane.labelColumn.setBounds(juce::jmax(0, x0), 0, gx, sustainLane.getHeight());
    sustainLane.repaint();

    canvas.scrollOffsetX = juce::jmax(0, x0);
    canvas.labelRail.setTopLeftPosition(juce::jmax(0, x0), 0);
    if (canvas.shown.notes.empty() && canvas.shown.progression.empty())
        canvas.repaint(); // the empty-state text follows the visible area
    sustainViewport.setViewPosition(x0, 0);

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

//==============================================================================
// Header, Section row, project library and keyboard shortcuts
void DunvaneAudioProcessorEditor::configureHeader()
{
    const auto handCursor = juce::MouseCursor::PointingHandCursor;
    addAndMakeVisible(brandTitle);

    pitchSourceStatus.setText({}, juce::dontSendNotification);
    pitchSourceStatus.setFont(juce::Font(14.0f, juce::Font::bold));
    pitchSourceStatus.setJustificationType(juce::Justification::centred);
    pitchSourceStatus.setMinimumHorizontalScale(1.0f);
    pitchSourceStatus.setName("Pitch source status");
    addChildComponent(pitchSourceStatus);
    pitchSourceStatus.setVisible(false);

    const auto modeButton = [&](TextButton& button, const char* name, int connectedEdge, int source)
    {
        button.setName(name);
        button.setConnectedEdges(connectedEdge);
        button.getProperties().set("modeSelector", true);
        button.getProperties().set("segment", true);
        button.setMouseCursor(handCursor);
        button.onClick = [this, source] { choosePitchSource(source); };
        addAndMakeVisible(button);
    };
    modeButton(liveButton, "Live mode", juce::Button::ConnectedOnRight, 0);
    modeButton(writtenButton, "Written mode", juce::Button::ConnectedOnLeft, 2);

    instanceNameEditor.setMultiLine(false, false);
    instanceNameEditor.setReturnKeyStartsNewLine(false);
    instanceNameEditor.setSelectAllWhenFocused(true);
    instanceNameEditor.setJustification(juce::Justification::centredLeft);
    instanceNameEditor.setIndents(8, 0);
    instanceNameEditor.setFont(juce::Font(14.0f, juce::Font::bold));
    instanceNameEditor.getProperties().set("instanceName", true);
    instanceNameEditor.setName("Instance Name");
    instanceNameEditor.setTooltip("Click to rename this instance. Enter confirms; Escape cancels.");
    // Renaming an instance is not there yet: the field shows the name only.
    instanceNameEditor.setReadOnly(true);
    instanceNameEditor.onReturnKey = [this]
    {
        commitInstanceName();
        grabKeyboardFocus();
    };
    instanceNameEditor.onFocusLost = [this] { commitInstanceName(); };
    instanceNameEditor.onEscapeKey = [this]
    {
        instanceNameEditor.setText(processor.getProject().name, false);
        grabKeyboardFocus();
    };
    addAndMakeVisible(instanceNameEditor);

    const auto& names = pitchClassNames();
    for (int i = 0; i < 12; ++i)
        songRootBox.addItem(names[(size_t)i], i + 1);
    songRootBox.setName("Scale root");
    songRootBox.setMouseCursor(handCursor);
    songRootBox.setTooltip("Song key. Changing it transposes written notes in every Section that follows the song "
                           "scale. Undo restores the previous key and notes.");
    songRootBox.onChange = [this] { songKeyChosen(); };
    addAndMakeVisible(songRootBox);

    refreshScaleMenu();
    songScaleBox.beforePopup = [this] { refreshScaleMenu(); };
    songScaleBox.setName("Scale type");
    songScaleBox.setMouseCursor(handCursor);
    songScaleBox.setTooltip("Song scale. Changing it fits written notes in every Section that follows it while "
                            "preserving their rhythm and expression. A detected scale names what the notes already "
                            "use without moving them.");
    songScaleBox.onChange = [this] { onScaleChosen(); };
    addAndMakeVisible(songScaleBox);

    projectsButton.setTooltip("Save, load, and manage complete Dunvane song projects.");
    projectsButton.setButtonText("Projects");
    projectsButton.setName("Projects");
    projectsButton.getProperties().set("quiet", true);
    projectsButton.onClick = [this] { openProjectLibrary(); };
    projectsButton.setMouseCursor(handCursor);
    addAndMakeVisible(projectsButton);

    cantheraCue.onClick = [this] { showCantheraImport(); };
    cantheraCue.onLayoutChange = [this] { layoutHeader(headerArea()); };
    addChildComponent(cantheraCue);

    panicButton.getProperties().set("quiet", true);
    panicButton.getProperties().set("dangerQuiet", true);
    panicButton.setName("Panic");
    panicButton.setMouseCursor(handCursor);
    panicButton.setTooltip("Release every generated note and sustain event.");
    panicButton.onClick = [this]
    {
        processor.stopAllRequested.store(true);
        showStatus("All generated notes released");
    };
    addAndMakeVisible(panicButton);

    helpButton.getProperties().set("quiet", true);
    helpButton.setName("Dunvane Help");
    helpButton.setTooltip("Open Dunvane help, shortcuts and resources.");
    helpButton.setMouseCursor(handCursor);
    helpButton.onClick = [this] { showHelp(); };
    addAndMakeVisible(helpButton);
}

void DunvaneAudioProcessorEditor::songKeyChosen()
{
    if (syncInProgress)
        return;
    const auto id = songRootBox.getSelectedId();
    if (id < 1)
        return;

    auto song = processor.getProject();
    song.scale.root = id - 1;
    processor.undoManager.beginNewTransaction("Change song key");
    const auto result = processor.replaceProject(song, true, true);
    if (result.failed())
    {
        showError(result.getErrorMessage());
        syncFromProject(); // puts the box back to the song's key
    }
}

void DunvaneAudioProcessorEditor::openProjectLibrary()
{
    if (projectLibrary == nullptr)
        return;
    refreshProjectDirtyState(true);
    auto entries = Dunvane::makeProjectEntries(Dunvane::getSortedProjectFiles(Dunvane::getProjectsFolder()));
    projectLibrary->setCurrentProject(currentProjectFile, projectDirty);
    if (currentProjectFile.existsAsFile())
        projectLibrary->open(std::move(entries), currentProjectFile);
    else
        projectLibrary->open(std::move(entries));
}

void DunvaneAudioProcessorEditor::showHelp()
{
    if (helpOverlay == nullptr)
        return;
    auto& content = helpOverlay->getContent();
    const auto id = seams.mcpInstanceId ? seams.mcpInstanceId() : processor.getMcpInstanceId();
    content.instanceId = id;
    content.instanceIdLabel.setText(id, juce::dontSendNotification);
    content.copyIdButton.setEnabled(id.isNotEmpty());
    content.shareUsageToggle.setToggleState(processor.telemetry.isTelemetryEnabled(), juce::dontSendNotification);
    if ((helpOverlay->getWidth() == 0 || helpOverlay->getHeight() == 0) && helpOverlay->getParentComponent() != nullptr)
        helpOverlay->setBounds(helpOverlay->getParentComponent()->getLocalBounds());
    helpOverlay->setVisible(true);
    helpOverlay->toFront(false);
    helpOverlay->resized();
    helpOverlay->grabKeyboardFocus();
}

void DunvaneAudioProcessorEditor::configureProjectTools()
{
    projectLibrary = std::make_unique<ProjectLibraryOverlay>();
    projectLibrary->onSave = [this](const juce::String& name, const juce::String& description)
    { saveProjectFile(name, description); };
    projectLibrary->onLoad = [this](const juce::File& file) { runAfterProjectDirtyDecision(file); };
    projectLibrary->onDelete = [this](const juce::File& file) { deleteProject(file); };
    projectLibrary->onOpenFolder = [this] { openProjectsFolder(); };
    addChildComponent(*projectLibrary);

    projectDirtyOverlay = std::make_unique<ProjectDirtyOverlay>();
    addChildComponent(*projectDirtyOverlay);
}

void DunvaneAudioProcessorEditor::openProjectsFolder()
{
    const auto folder = Dunvane::getProjectsFolder();
    if (!folder.isDirectory())
        tavrel::createPrivateFolder(folder);

    // The folder goes to the opener as one argument, never through a shell.
    auto opened = false;
    if (folder.isDirectory())
        opened = seams.openFolder ? seams.openFolder(folder)
                                  : tavrel::Launcher::getDefault().openFolder(folder.getFullPathName());
    if (!opened && projectLibrary != nullptr)
        projectLibrary->setStatus("Could not open project folder.", true);
}

juce::Rectangle<int> DunvaneAudioProcessorEditor::headerArea() const
{
    const auto bounds = contentWrapper.getLocalBounds();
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
    const auto markWidth = juce::roundToInt(fonts.maker.getStringWidthFloat("TAVREL") + 0.04f * productHeight
                                            + fonts.separator.getStringWidthFloat("//") + 0.36f * productHeight
                                            + fonts.product.getStringWidthFloat("Dunvane"))
                           + 2;
    brandTitle.setBounds(x, y, juce::jmin(markWidth, w / 3), h);
    const auto leftBlock = juce::jmin(w, juce::jmax(170, juce::jmin(markWidth, w / 3)));

    auto rest = header.withTrimmedLeft(leftBlock);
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
    const auto selectorWidth = !songRootBox.isVisible() ? 0 : (scaleWidth == 116 ? 188 : scaleWidth + 72);
    const auto freeWidth = juce::jmax(0, spanBefore - 24);
    const auto nameWidth = juce::jmin(240, juce::jmax(120, freeWidth - modeWidth - selectorWidth - 8));
    const auto groupWidth = modeWidth + selectorWidth + nameWidth + 8;

    auto groupX = leftEnd + 12 + (freeWidth - groupWidth) / 2;
    if (cueShown)
    {
        groupX = leftEnd + 12 + freeWidth / 2 - groupWidth / 2;
        const auto limit = leftEnd + 12 + juce::jmax(0, spanAfter - 24);
        if (groupX + groupWidth > limit)
            groupX = limit - groupWidth;
        groupX = juce::jmax(groupX, leftEnd + 12);
    }

    auto group = juce::Rectangle<int>(groupX, buttonY, groupWidth, buttonHeight)
                     .getIntersection(header.withY(buttonY).withHeight(buttonHeight));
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
    instanceNameEditor.setBounds(group);
}

bool DunvaneAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    // The host's transport owns the space bar.
    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        giveAwayKeyboardFocus();
        return false;
    }

    const auto kind = classifyShortcut(key);
    if (kind == Shortcut::none)
        return false;

    auto typing = false;
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr && c != this;
         c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*>(c) != nullptr)
            typing = true;

    if (auto* modal = juce::Component::getCurrentlyModalComponent();
        modal != nullptr
        && (modal == activeToolPanel.get() || modal == midiImportDialog.get() || modal == cantheraImportDialog.get()))
        return false;

    const auto shows = [](const juce::Component* c) { return c != nullptr && c->isVisible(); };
    const auto busy = typing || sectionNameEditor.isVisible() || shows(helpOverlay.get()) || shows(projectLibrary.get())
                      || shows(projectDirtyOverlay.get()) || shows(welcomeDialog.get());
    const auto editsSong =
        kind == Shortcut::undo || kind == Shortcut::redo || kind == Shortcut::duplicate || kind == Shortcut::remove;

    // A field or overlay in front may use the other keys; these never edit
    // the song behind it.
    if (busy)
        return editsSong;

    if (!editsSong
        && (shows(ideasPanel.get()) || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0))
        return false;

    if (kind == Shortcut::undo || kind == Shortcut::redo)
    {
        settleKnobEditsForUndo();
        if (kind == Shortcut::redo)
            processor.undoManager.redo();
        else
            processor.undoManager.undo();
        return true;
    }

    auto& canvas = *timelineCanvas;
    if (sustainLane.hasKeyboardFocus(false))
    {
        if (kind == Shortcut::remove)
        {
            sustainLane.removeSelectedHold();
            return true;
        }
        return kind == Shortcut::duplicate;
    }

    switch (kind)
    {
    case Shortcut::arrow: return canvas.focusedNoteIndex >= 0 && canvas.keyPressed(key);

    case Shortcut::velocity:
    {
        const auto velocity = shortcutVelocity(key);
        const auto level = velocity >= 127 ? "accent" : (velocity <= 70 ? "ghost" : "normal");
        const auto label = juce::String(level) + " (" + juce::String(velocity) + ")";
        if (canvas.chooseVelocity(velocity))
            showStatus("Selected notes set to " + label + ".");
        else
            showStatus("Velocity " + label + ": the next drawn notes take it.");
        return true;
    }

    case Shortcut::length:
    {
        const auto index = shortcutLengthIndex(key);
        const auto name = TimelineCanvas::lengthChoiceName(index) + (canvas.ownSnapBeats.has_value() ? "T" : "");
        if (canvas.chooseLength(index))
            showStatus("Note length " + name + ": the selected notes and the next drawn notes.");
        else
            showStatus("Note length " + name + ": the next drawn notes take it.");
        return true;
    }

    case Shortcut::selectAll: return canvas.keyPressed(key);

    case Shortcut::copy:
        if (canvas.copySelectedNotes())
            showStatus("Notes copied. Cmd/Ctrl+V pastes them after the copied notes.");
        return true;

    case Shortcut::cut:
        // A following paste puts the notes back where they were.
        if (canvas.mayBeEdited() && canvas.copySelectedNotes())
        {
            canvas.pasteBeat -= canvas.copiedLengthBeats;
            canvas.deleteSelectedNotes();
        }
        return true;

    case Shortcut::paste: canvas.pasteNotes(); return true;

    case Shortcut::duplicate: canvas.duplicateSelectedNotes(); return true;

    case Shortcut::remove:
        if (canvas.focusedNoteIndex >= 0)
            canvas.deleteSelectedNotes();
        return true;

    case Shortcut::none:
    case Shortcut::undo:
    case Shortcut::redo: break;
    }
    return false;
}

namespace
{
// Letters match in either case; Ctrl is the command modifier.
bool isLetter(const juce::KeyPress& key, char upper)
{
    return juce::CharacterFunctions::toUpperCase((juce::juce_wchar)key.getKeyCode()) == (juce::juce_wchar)upper;
}
} // namespace

int DunvaneAudioProcessorEditor::shortcutLengthIndex(const juce::KeyPress& key)
{
    // The digit, the same key on a French keyboard without Shift, or the keypad digit.
    static const juce::juce_wchar unshifted[] = {'&', 0xe9, '"', '\'', '('};
    for (int i = 0; i < 5; ++i)
    {
        const auto digit = (juce::juce_wchar)('1' + i);
        for (const auto c : {(juce::juce_wchar)key.getKeyCode(), key.getTextCharacter()})
            if (c == digit || c == unshifted[i])
                return i;
        if (key.getKeyCode() == juce::KeyPress::numberPad0 + 1 + i)
            return i;
    }
    return -1;
}

int DunvaneAudioProcessorEditor::shortcutVelocity(const juce::KeyPress& key)
{
    if (isLetter(key, 'Z') || isLetter(key, 'W') || isLetter(key, 'Y'))
        return 70;
    if (isLetter(key, 'X'))
        return 100;
    if (isLetter(key, 'C'))
        return 127;
    return -1;
}

DunvaneAudioProcessorEditor::Shortcut DunvaneAudioProcessorEditor::classifyShortcut(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto ctrl = mods.isCommandDown(), shift = mods.isShiftDown(), alt = mods.isAltDown();
    const auto code = key.getKeyCode();

    if (ctrl && !alt)
    {
        if (isLetter(key, 'A'))
            return Shortcut::selectAll;
        if (isLetter(key, 'Z'))
            return shift ? Shortcut::redo : Shortcut::undo;
        if (!shift)
        {
            if (isLetter(key, 'D'))
                return Shortcut::duplicate;
            if (isLetter(key, 'C'))
                return Shortcut::copy;
            if (isLetter(key, 'X'))
                return Shortcut::cut;
            if (isLetter(key, 'V'))
                return Shortcut::paste;
        }
        return Shortcut::none;
    }
    const auto plain = !ctrl && !shift && !alt;
    if (plain && (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey))
        return Shortcut::remove;
    if (!ctrl && !alt
        && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey
            || code == juce::KeyPress::rightKey))
        return Shortcut::arrow;
    if (!ctrl && !alt && shortcutLengthIndex(key) >= 0)
        return Shortcut::length;
    if (plain && shortcutVelocity(key) > 0)
        return Shortcut::velocity;
    return Shortcut::none;
}

//==============================================================================
// Commands still to come: each records its call and changes nothing.
void DunvaneAudioProcessorEditor::choosePitchSource(int source)
{
    commandCalls.add("choosePitchSource " + juce::String(source));
}

void DunvaneAudioProcessorEditor::commitInstanceName()
{
    commandCalls.add("commitInstanceName");
}

void DunvaneAudioProcessorEditor::refreshScaleMenu()
{
    commandCalls.add("refreshScaleMenu");
}

void DunvaneAudioProcessorEditor::onScaleChosen()
{
    commandCalls.add("onScaleChosen");
}

void DunvaneAudioProcessorEditor::showCantheraImport()
{
    commandCalls.add("showCantheraImport");
}

void DunvaneAudioProcessorEditor::moveSection(int from, int to)
{
    commandCalls.add("moveSection " + juce::String(from) + " " + juce::String(to));
}

void DunvaneAudioProcessorEditor::showSectionMenu(int sectionIndex)
{
    commandCalls.add("showSectionMenu " + juce::String(sectionIndex));
}

void DunvaneAudioProcessorEditor::addSection()
{
    commandCalls.add("addSection");
}

void DunvaneAudioProcessorEditor::commitSectionName()
{
    commandCalls.add("commitSectionName");
}

void DunvaneAudioProcessorEditor::saveProjectFile(const juce::String& name, const juce::String& description)
{
    commandCalls.add("saveProjectFile " + name + " " + description);
}

void DunvaneAudioProcessorEditor::runAfterProjectDirtyDecision(const juce::File& file)
{
    commandCalls.add("runAfterProjectDirtyDecision " + file.getFileName());
}

void DunvaneAudioProcessorEditor::deleteProject(const juce::File& file)
{
    commandCalls.add("deleteProject " + file.getFileName());
}

//==============================================================================
// Timer, refresh and status line
void DunvaneAudioProcessorEditor::timerCallback()
{
    followToolDialogPreviews();

    if (activeToolPanel != nullptr && juce::Component::getCurrentlyModalComponent() == activeToolPanel.get())
    {
        updatePlayheads(processor.getProjectSnapshot());
        return;
    }

    if (ideasPanel != nullptr && ideasPanel->isVisible())
    {
        // The open ideas browser closes itself once its Section or song is gone.
        if (const auto project = processor.getProjectSnapshot())
            ideasPanel->projectChanged(*project, project->currentSectionIndex());
        return;
    }

    followPlayPosition();

    const auto project = processor.getProjectSnapshot();
    autoAdvanceButton.setToggleState(processor.isAutoAdvanceSelected(), juce::dontSendNotification);
    refreshProjectDirtyState(false);
    refreshCantheraImportButton(false);

    if (project != nullptr)
    {
        if (lastSyncedSectionIndex != project->currentSectionIndex())
        {
            renamingSectionIndex = -1;
            sectionNameEditor.setVisible(false);
            shownPatternIndex = 0;
            syncFromProject();
        }
        updateModeControls(*project, processor.getCurrentChordName());
    }

    undoButton.setEnabled(processor.undoManager.canUndo());
    redoButton.setEnabled(processor.undoManager.canRedo());

    auto playingIndex = -1;
    auto fraction = 0.0f;
    if (processor.playingSectionIndex.load() >= 0)
    {
        playingIndex = processor.playingSectionIndex.load();
        fraction = juce::jlimit(0.0f, 1.0f, processor.sectionProgress.load());
    }
    if (playingIndex >= sequenceStrip.tileCount)
        playingIndex = -1;
    if (playingIndex != sequenceStrip.playingIndex || std::abs(fraction - sequenceStrip.playingFraction) >= 0.002f)
    {
        sequenceStrip.playingIndex = playingIndex;
        sequenceStrip.playingFraction = fraction;
        sequenceStrip.repaint();
    }

    updatePlayheads(project);

    juce::Component* underMouse = nullptr;
    if (seams.componentUnderMouse)
        underMouse = seams.componentUnderMouse();
    else
        underMouse = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    updateHoverHelp(underMouse);

    refreshStatusLine();
}

//==============================================================================
// Tool dialog previews
namespace
{
// Whether the processor's preview sounds or is about to: the player reports
// playing only once an audio block has taken the preview up, so a preview
// started since the last block counts as playing too.
bool previewSounds(const Dunvane::PreviewPlayer& preview)
{
    if (preview.playing.load())
        return true;
    const auto* requested = preview.request.read();
    return requested != nullptr && requested != preview.current.load();
}
} // namespace

void DunvaneAudioProcessorEditor::followToolDialogPreviews()
{
    const auto hostPlaying = processor.hostIsPlaying.load();
    const auto follow = [&](PreviewingDialog* dialog, bool& previewPlaying)
    {
        if (dialog == nullptr)
            return;
        if (dialog->isVisible())
            dialog->setSuspended(hostPlaying);
        if (!previewPlaying)
            return;
        if (previewSounds(processor.preview))
        {
            dialog->setPreviewPosition(processor.preview.progress.load());
        }
        else
        {
            previewPlaying = false;
            dialog->setPreviewPlaying(false);
        }
    };

    if (auto* melody = dynamic_cast<MelodyDialog*>(activeToolPanel.get()))
        follow(melody, toolPreviewPlaying);
    if (auto* performance = dynamic_cast<PerformanceToolDialog*>(activeToolPanel.get()))
        follow(performance, toolPreviewPlaying);
    follow(dynamic_cast<CantheraImportDialog*>(cantheraImportDialog.get()), cantheraPreviewPlaying);
}

void DunvaneAudioProcessorEditor::followPlayPosition()
{
    const auto autoAdvance = processor.isAutoAdvanceSelected();
    const auto section = processor.playingSectionIndex.load();
    const auto pattern = processor.playingPatternIndex.load();
    const auto allowed =
        !mouseIsDown && timelineCanvas->selectedNoteIds.empty() && nowMs() - lastMouseActivityMs >= 2000.0;

    if (!autoAdvance || section < 0 || pattern < 0)
    {
        followedPlayPosition = {-1, -1};
        return;
    }
    if (!allowed || followedPlayPosition == std::make_pair(section, pattern))
        return;

    followedPlayPosition = {section, pattern};
    const auto project = processor.getProjectSnapshot();
    if (project == nullptr || section >= (int)project->sections.size()
        || pattern >= (int)project->sections[(size_t)section].sequence.size())
        return;

    auto selected = true;
    if (section != project->currentSectionIndex())
        selected = processor.selectSection(section, false).wasOk();
    if (!selected)
    {
        followedPlayPosition = {-1, -1};
        return;
    }
    if (section != lastSyncedSectionIndex)
        syncFromProject();
}

bool DunvaneAudioProcessorEditor::hasUnsavedChanges() const
{
    const auto published = processor.getProjectSnapshot();
    if (published == nullptr || cleanBaseline == nullptr)
        return true;
    return !Dunvane::sameProject(*published, *cleanBaseline, true);
}

void DunvaneAudioProcessorEditor::PlayheadGeometry::repaintPlayhead(juce::Component& owner, double oldBeat,
                                                                    double newBeat, int halfWidth) const
{
    if (!valid)
    {
        owner.repaint();
        return;
    }
    for (const auto beat : {oldBeat, newBeat})
    {
        if (beat < 0.0)
            continue;
        const auto wrapped = lengthBeats > 0.0 ? std::fmod(beat, lengthBeats) : beat;
        const auto x = juce::roundToInt(wrapped * pixelsPerBeat + originX);
        owner.repaint(x - halfWidth, 0, 2 * halfWidth, owner.getHeight());
    }
}

void DunvaneAudioProcessorEditor::refreshStatusLine()
{
    juce::Colour colour;
    juce::String text;
    if (statusTicks > 0)
    {
        --statusTicks;
        colour = statusIsError ? statusErrorColour() : theme::subtext1;
        text = statusText;
    }
    else
    {
        colour = theme::subtext0;
        text = helpDockText;
    }
    helpDock.setColour(juce::Label::textColourId, colour);
    helpDock.setText(text, juce::dontSendNotification);
    helpDock.setTooltip(text);
}

void DunvaneAudioProcessorEditor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &processor.updateChecker)
    {
        updateHelpButton();
        return;
    }

    projectChangedSinceBufferCheck = true;
    showRestoreErrorIfNew();

    // A modal dialog keeps its own preview current; the views are rebuilt
    // once it closes.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if (modal != nullptr)
    {
        if (modal == midiImportDialog.get())
        {
            if (auto* midiImport = dynamic_cast<MidiImportDialog*>(modal))
            {
                midiImport->refreshPreview();
                return;
            }
        }
        else if (modal == cantheraImportDialog.get())
        {
            if (auto* sibling = dynamic_cast<CantheraImportDialog*>(modal))
            {
                sibling->refreshStatus();
                return;
            }
        }
        else if (modal == activeToolPanel.get())
        {
            if (auto* performance = dynamic_cast<PerformanceToolDialog*>(modal))
            {
                performance->refreshPreview();
                return;
            }
            if (auto* melody = dynamic_cast<MelodyDialog*>(modal))
            {
                melody->refreshPreview();
                return;
            }
            if (auto* retouch = dynamic_cast<RetouchPanel*>(modal))
            {
                retouch->refreshPreview();
                return;
            }
        }
    }

    syncFromProject();
}

void DunvaneAudioProcessorEditor::showError(const juce::String& message)
{
    statusText = "ERROR - " + message;
    statusTicks = statusTicksError;
    statusIsError = true;
}

void DunvaneAudioProcessorEditor::showStatus(const juce::String& message)
{
    statusText = message;
    statusTicks = statusTicksInfo;
    statusIsError = false;
}

void DunvaneAudioProcessorEditor::updateHoverHelp(juce::Component* component)
{
    helpDockText = {};

    // A dialog on show takes the hover help into its own help line; the
    // editor's line is left alone meanwhile.
    if (const auto [dialog, dock] = findDialogHelpDock(); dock != nullptr)
    {
        juce::String tip;
        if (component != nullptr && dialog->isParentOf(component))
            for (auto* c = component; c != dialog && tip.isEmpty(); c = c->getParentComponent())
                tip = joinedTooltip(c);
        if (tip != dock->hoverText)
        {
            dock->hoverText = tip;
            dock->refresh();
        }
        return;
    }

    if (helpOverlay != nullptr && helpOverlay->isVisible())
        return;
    if (component == nullptr || (component != this && !isParentOf(component)))
        return;

    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        const auto tip = joinedTooltip(c);
        if (tip.isNotEmpty())
        {
            helpDockText = tip;
            helpDock.toFront(false);
            if (statusTicks == 0)
            {
                helpDock.setColour(juce::Label::textColourId, theme::subtext0);
                helpDock.setText(tip, juce::dontSendNotification);
            }
            return;
        }
        if (c == this)
            break;
    }
}

std::pair<juce::Component*, ToolHelpDock*> DunvaneAudioProcessorEditor::findDialogHelpDock() const
{
    if (activeToolPanel != nullptr && activeToolPanel->isVisible())
    {
        if (auto* performance = dynamic_cast<PerformanceToolDialog*>(activeToolPanel.get()))
            return {performance, &performance->helpDock};
        if (auto* melody = dynamic_cast<MelodyDialog*>(activeToolPanel.get()))
            return {melody, &melody->helpDock};
    }
    if (ideasPanel != nullptr && ideasPanel->isVisible())
        return {ideasPanel.get(), &ideasPanel->helpDock};
    if (auto* midiImport = dynamic_cast<MidiImportDialog*>(midiImportDialog.get());
        midiImport != nullptr && midiImport->isVisible())
        return {midiImport, &midiImport->helpDock};
    if (auto* sibling = dynamic_cast<CantheraImportDialog*>(cantheraImportDialog.get());
        sibling != nullptr && sibling->isVisible())
        return {sibling, &sibling->helpDock};
    return {};
}

void DunvaneAudioProcessorEditor::mouseMove(const juce::MouseEvent& event)
{
    updateHoverHelp(event.eventComponent);
}

void DunvaneAudioProcessorEditor::mouseEnter(const juce::MouseEvent& event)
{
    updateHoverHelp(event.eventComponent);
}

void DunvaneAudioProcessorEditor::mouseExit(const juce::MouseEvent&)
{
    helpDockText = {};
    updateHoverHelp(nullptr);
}

void DunvaneAudioProcessorEditor::mouseDown(const juce::MouseEvent&)
{
    mouseIsDown = true;
    lastMouseActivityMs = nowMs();
}

void DunvaneAudioProcessorEditor::mouseUp(const juce::MouseEvent&)
{
    mouseIsDown = false;
    lastMouseActivityMs = nowMs();
}

//==============================================================================
// File drags over the window
bool DunvaneAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray&)
{
    return false;
}

void DunvaneAudioProcessorEditor::fileDragEnter(const juce::StringArray&, int, int) {}

void DunvaneAudioProcessorEditor::fileDragMove(const juce::StringArray&, int, int) {}

void DunvaneAudioProcessorEditor::fileDragExit(const juce::StringArray&)
{
    sequenceStrip.dropTargetIndex = -1;
    sequenceStrip.dropHint = {};
    sequenceStrip.repaint();
}

void DunvaneAudioProcessorEditor::filesDropped(const juce::StringArray&, int, int) {}

//==============================================================================
// Theme
juce::Colour DunvaneAudioProcessorEditor::readableTextColour(juce::Colour colour, float startAlpha,
                                                             const juce::Array<juce::Colour>& backgrounds,
                                                             float minRatio)
{
    const auto alpha = DunvaneTheme::readableAlpha(colour, startAlpha, backgrounds, minRatio);
    if (alpha < 1.0f)
        return colour.withAlpha(alpha);

    const auto opaque = colour.withAlpha(1.0f);
    auto worst = -1;
    auto worstRatio = 0.0f;
    for (int i = 0; i < backgrounds.size(); ++i)
    {
        const auto ratio = theme::contrastRatio(opaque, backgrounds[i]);
        if (worst < 0 || ratio < worstRatio)
        {
            worst = i;
            worstRatio = ratio;
        }
    }
    if (worst < 0 || worstRatio >= minRatio)
        return opaque;
    return theme::improveContrast(opaque, backgrounds[worst], minRatio);
}

void DunvaneAudioProcessorEditor::applyTheme()
{
    lookAndFeel.applyTheme();

    const auto setText = [](juce::Label& label, juce::Colour colour)
    { label.setColour(juce::Label::textColourId, colour); };
    setText(pitchSourceStatus, theme::subtext1);
    setText(sectionsLabel, theme::subtext0);
    setText(sectionHeading, theme::text);
    setText(feelTitle, theme::subtext1);
    setText(noteTitle, theme::subtext1);
    setText(inspectorScopeLabel, theme::subtext0);
    setText(noteScopeLabel, theme::subtext0);
    for (auto& label : feelRowTitles)
        setText(label, theme::subtext0);
    for (auto& label : noteRowTitles)
        setText(label, theme::subtext0);
    const auto detailColour = readableTextColour(theme::subtext0, 0.6f, {theme::mantle}, 3.1f);
    for (auto& label : cardDetails)
        setText(label, detailColour);
    setText(helpDock, statusTicks == 0 ? theme::subtext0 : (statusIsError ? statusErrorColour() : theme::subtext1));

    instanceNameEditor.setColour(juce::TextEditor::backgroundColourId, theme::surface0);
    instanceNameEditor.setTextToShowWhenEmpty("Name this instance", theme::subtext0);
    instanceNameEditor.applyColourToAllText(theme::text, true);
    sectionNameEditor.setTextToShowWhenEmpty("Section name", theme::overlay1);
    sectionNameEditor.applyColourToAllText(theme::text, true);

    writeButton.setColour(juce::TextButton::textColourOffId,
                          theme::improveContrast(theme::mauve, theme::surface0, 4.5f));
    revertButton.setColour(juce::TextButton::textColourOffId,
                           theme::improveContrast(theme::red, theme::surface0, 4.5f));

    const auto iconColour = theme::improveContrast(theme::focusColour(), theme::surface0, 3.0f);
    const auto svg = juce::String("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"#")
                     + iconColour.toDisplayString(false) + "\" d=\"" + dragIconPath + "\"/></svg>";
    if (const auto xml = juce::XmlDocument::parse(svg))
        if (const auto icon = juce::Drawable::createFromSVG(*xml))
            sectionDragButton.setImages(icon.get());

    if (scaling != nullptr)
        for (juce::Component* c :
             std::initializer_list<juce::Component*>{openGL.get(), themeMenu.get(), displayMenu.get()})
            if (c != nullptr)
                scaling->copyAllExplicitColoursTo(*c);

    repaint();
    contentWrapper.repaint();
}

//==============================================================================
tavrel::HelpDialogConfig DunvaneAudioProcessorEditor::makeHelpDialogConfig(const juce::String& serviceHost,
                                                                           const juce::String& chatInviteUrl)
{
    tavrel::HelpDialogConfig config;
    config.productName = "Dunvane";
    config.version = Dunvane::BuildInfo::version;
    config.guideUrl = tavrel::webServiceUrl(serviceHost, "/dunvane/guide/");
    config.mcpText = "Connect an AI client through Tavrel-MCP to edit notes, a Section or the song, with Undo. Use "
                     "this instance ID to select the right plugin.";
    config.siteHost = serviceHost;
    config.chatInviteUrl = chatInviteUrl;

    config.topics = {
        {"Quick start",
         "Route Dunvane's MIDI output to an instrument, then start the DAW transport. Double-click in the piano roll "
         "to draw notes, pick a phrase in the Dictionary, or drop a MIDI file on Dunvane. The tool rail on the left "
         "writes and edits notes.",
         {}},
        {"Sections and progression",
         "Each Section has one editable piano roll. Select notes from anywhere in the Section. The optional "
         "progression is a silent harmonic guide that comes from a dropped MIDI file, Import from Canthera or Tavrel "
         "MCP. Play the chords in the tool rail plays it; View > Show chords in the grid shows or hides its ghost "
         "outlines.",
         {}},
        {"Tool rail",
         "The tool rail left of the piano roll holds every tool; point at an icon and this dock names it. Dictionary, "
         "Arpeggio, Chop, Bassline and Melody write a new part for the Section: Play hears it, and Replace N notes "
         "(Write notes on an empty Section) keeps it. With a progression, Follow picks the Section's Chords or only "
         "the song Scale; the progression itself stays. Quantize, Strum and Note length each open a narrow popover "
         "under their icon, on the selected notes or every note when nothing is selected; the piano roll shows the "
         "change in place, and a click or lasso there still chooses the notes. Apply, or a click outside the panel, "
         "keeps it; Escape changes nothing. Undo restores the complete edit.",
         {}},
        {"Dictionary",
         "Filter by style or role, then click a phrase to see it in the Result. Double-click it, or click Replace N "
         "notes, to write it into the Section. The progression and other Sections stay intact.",
         {}},
        {"Piano roll",
         "Double-click empty space to draw a note, and drag on to set its length; drag empty space to select. Drag "
         "selected notes to move them together and drag either edge to resize. With View > Stay in scale, drawn and "
         "moved notes land on the song scale. Right-click a note to duplicate, delete or retouch it. Length sets the "
         "Section's size; Snap sets the grid that drawn and moved notes land on; View zooms. Right-click the Sustain "
         "lane to hold the whole Section.",
         {}},
        {"Feel",
         "Feel sets Humanize and Drift for every note of the active Section. Humanize moves each note's timing the "
         "same way on every pass. Drift changes timing and touch a little on every loop: chords move together, and "
         "the first beat and pedal changes stay in place. When a Section from an older song plays an octave up or "
         "down, Feel says so; Bake octave into notes in the Section's right-click menu writes that octave into the "
         "notes, and the Section sounds the same.",
         {}},
        {"Sections",
         "Sections play in order with repeats. Auto-Advance follows the DAW timeline; Section clicks change the "
         "editing view. With it off, clicks queue a Section after the current one finishes.",
         {}},
        {"Save & export",
         "Projects saves and loads complete Dunvane songs. Drag the export icon at the foot of the tool rail, or "
         "right-click for Copy / Save to Disk. Export covers the active Section; it includes the same expressive "
         "timing, touch, articulation, probability and shared pedal as playback. With Drift, export holds the first "
         "pass after Play; record Dunvane's MIDI output to keep later loops.",
         {}},
        {"Shortcuts",
         {},
         {
             {"Double-click",
              "In empty space: draw a note at the chosen length and velocity; drag on to set its length"},
             {"1 2 3 4 5", "Length 1/16, 1/8, 1/4, 1/2 or one bar: selected notes, or the next drawn ones"},
             {"Z / X / C", "Ghost, normal or accent velocity: selected notes, or the next drawn ones"},
             {"Arrows", "Move selected notes a scale step or a grid step"},
             {"Shift + Up / Down", "Move selected notes an octave"},
             {"Cmd/Ctrl or Shift + Click", "On a note: add it to or remove it from the selection"},
             {"Cmd/Ctrl + A / Escape", "Select all notes / clear the selection"},
             {"Alt/Option + drag",
              "On a note: duplicate the selection. In empty space: draw a note of the dragged length"},
             {"Cmd/Ctrl + Z", "Undo"},
             {"Cmd/Ctrl + Shift + Z", "Redo"},
             {"Cmd/Ctrl + D", "Duplicate selected note"},
             {"Cmd/Ctrl + C / X / V", "Copy, cut or paste selected notes; each paste follows the last"},
             {"Delete / Backspace", "Delete selected note"},
         }},
    };
    return config;
}

//==============================================================================
// Perform page
namespace
{
constexpr int feelWheelGapMs = 400;
constexpr int knobPreviewIntervalMs = 60;

juce::String percentText(double value)
{
    return juce::String((int)DunvaneAudioProcessorEditor::roundHalfEven(value * 100.0)) + "%";
}

double percentFromText(const juce::String& text)
{
    return DunvaneAudioProcessorEditor::parseTypedNumber(text) / 100.0;
}

// A closed hand for the Section MIDI drag button. JUCE 7.0.5 decodes its own
// dragging-hand cursor from a GIF and reads before the decoder's buffer while
// doing so, so this one is drawn.
juce::MouseCursor draggingHandCursor()
{
    juce::Image image(juce::Image::ARGB, 16, 16, true);
    {
        juce::Graphics g(image);
        juce::Path hand;
        hand.addRoundedRectangle(3.0f, 6.0f, 10.0f, 8.0f, 3.0f);
        for (int finger = 0; finger < 4; ++finger)
            hand.addRoundedRectangle(3.0f + 2.5f * (float)finger, 3.5f, 2.5f, 5.0f, 1.2f);
        hand.addRoundedRectangle(1.0f, 7.5f, 3.0f, 4.0f, 1.4f);
        // The wide outline first: the fill covers its inner parts.
        g.setColour(juce::Colours::black);
        g.strokePath(hand, juce::PathStrokeType(2.0f));
        g.setColour(juce::Colours::white);
        g.fillPath(hand);
    }
    return juce::MouseCursor(image, 8, 8);
}
} // namespace

void DunvaneAudioProcessorEditor::FeelSlider::mouseDown(const juce::MouseEvent& event)
{
    multiClickPress = event.getNumberOfClicks() > 1;
    TypedValueSlider::mouseDown(event);
}

void DunvaneAudioProcessorEditor::FeelSlider::mouseDrag(const juce::MouseEvent& event)
{
    // Small jitter of a click would otherwise count as a drag and start a preview.
    if (!event.mouseWasDraggedSinceMouseDown())
        return;
    TypedValueSlider::mouseDrag(event);
}

void DunvaneAudioProcessorEditor::FeelSlider::mouseUp(const juce::MouseEvent& event)
{
    const juce::ScopedValueSetter<bool> release(releasedWithoutDrag, !event.mouseWasDraggedSinceMouseDown());
    TypedValueSlider::mouseUp(event);
}

void DunvaneAudioProcessorEditor::FeelSlider::mouseWheelMove(const juce::MouseEvent& event,
                                                             const juce::MouseWheelDetails& wheel)
{
    const juce::ScopedValueSetter<bool> wheeling(wheelActive, true);
    TypedValueSlider::mouseWheelMove(event, wheel);
}

double DunvaneAudioProcessorEditor::FeelSlider::snapValue(double attemptedValue, juce::Slider::DragMode)
{
    const auto current = getValue();
    if (std::isfinite(attemptedValue) && std::isfinite(current) && tavrel::approximatelyEqual(attemptedValue, current))
        return current;
    return roundHalfEven(attemptedValue * 100.0) / 100.0;
}

double DunvaneAudioProcessorEditor::roundHalfEven(double value)
{
    return std::nearbyint(value);
}

juce::String DunvaneAudioProcessorEditor::dynamicsSymbol(int velocity)
{
    if (velocity <= 31)
        return "pp";
    if (velocity <= 51)
        return "p";
    if (velocity <= 71)
        return "mp";
    if (velocity <= 91)
        return "mf";
    if (velocity <= 111)
        return "f";
    return "ff";
}

double DunvaneAudioProcessorEditor::parseTypedNumber(const juce::String& text)
{
    constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
    auto s = text.trim().replaceCharacter(',', '.');
    if (s.endsWithChar('%'))
        s = s.dropLastCharacters(1).trimEnd();

    // A word in front, such as the dynamics symbol of a velocity text.
    const auto blank = s.indexOfAnyOf(" \t\r\n");
    if (blank > 0 && s.substring(0, blank).containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        s = s.substring(blank).trimStart();

    auto digits = s;
    if (digits.startsWithChar('-') || digits.startsWithChar('+'))
        digits = digits.substring(1);
    if (!digits.containsAnyOf("0123456789") || !digits.containsOnly("0123456789.")
        || digits.indexOfChar('.') != digits.lastIndexOfChar('.'))
        return notANumber;

    const auto value = digits.getDoubleValue();
    return s.startsWithChar('-') ? -value : value;
}

void DunvaneAudioProcessorEditor::styleLabel(juce::Label& label, const juce::String& text, float fontHeight,
                                             juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(fontHeight));
    label.setJustificationType(justification);
    label.setMinimumHorizontalScale(1.0f);
}

void DunvaneAudioProcessorEditor::configurePerformPage()
{
    sectionDragButton.setMouseCursor(draggingHandCursor());
    sectionDragButton.setTooltip("Drag active Section MIDI | Right-click: copy or save");
    sectionDragButton.onStatus = [this](const juce::String& message) { showStatus(message); };
    sectionDragButton.onRightClick = [this] { showMidiExportMenu(); };
    toolRail.extraSlot = &sectionDragButton;
    toolRail.resized();

    undoButton.setTooltip("Undo the last performance edit (Cmd/Ctrl+Z).");
    redoButton.setTooltip("Redo the last undone performance edit (Cmd/Ctrl+Shift+Z).");
    for (auto* button : {&undoButton, &redoButton})
        button->getProperties().set("quiet", true);
    undoButton.setEnabled(processor.undoManager.canUndo());
    redoButton.setEnabled(processor.undoManager.canRedo());
    undoButton.onClick = [this]
    {
        settleKnobEditsForUndo();
        processor.undoManager.undo();
    };
    redoButton.onClick = [this]
    {
        settleKnobEditsForUndo();
        processor.undoManager.redo();
    };

    styleLabel(sectionHeading, "PERFORM", 17.0f, juce::Justification::centredLeft);
    sectionHeading.setFont(juce::Font(15.0f, juce::Font::bold));
    sectionHeading.setName("Section heading");

    sectionLengthButton.setName("Section length");
    sectionLengthButton.setTooltip("Change the duration of this Section.");
    sectionLengthButton.onClick = [this] { showSectionTimingMenu(true); };
    snapButton.setName("Section grid");
    snapButton.setTooltip("Snap: the grid that notes you draw, move or resize land on. It never moves written notes "
                          "or changes what plays; Quantize in the tool rail moves notes onto a grid.");
    snapButton.onClick = [this] { showSectionTimingMenu(false); };
    for (auto* button : {&sectionLengthButton, &snapButton})
    {
        button->getProperties().set("quiet", true);
        button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }

    timelineViewport.permissions = {false, false};
    timelineViewport.setScrollBarsShown(true, true, false, false);
    timelineViewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    timelineViewport.onVisibleAreaChanged = [this] { alignTimelineParts(); };
    progressionOverview.repaint();

    sustainViewport.setName("Sustain pedal viewport");
    sustainViewport.permissions = {false, false};
    sustainViewport.setScrollBarsShown(false, false);
    sustainViewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);

    const auto styleTitle = [this](juce::Label& label, const juce::String& text, const juce::String& name,
                                   const juce::String& tooltip)
    {
        styleLabel(label, text, 13.0f, juce::Justification::centredLeft);
        label.setFont(juce::Font(13.0f, juce::Font::bold));
        label.setName(name);
        label.setTooltip(tooltip);
    };
    styleTitle(feelTitle, "Feel", "Pattern Feel", "Humanize and drift for all notes across this Section.");
    styleTitle(noteTitle, "Note", "Selected Note", "Edit the selected notes: velocity and chance.");
    styleLabel(inspectorScopeLabel, {}, 11.0f, juce::Justification::centredRight);
    inspectorScopeLabel.setName("Inspector scope");
    styleLabel(noteScopeLabel, {}, 11.0f, juce::Justification::centredRight);
    noteScopeLabel.setName("Note scope");

    toolRail.onToolChosen = [this](int tool) { chooseTool(tool); };
    connectTimeline();

    holdButton.setName("Hold note");
    holdButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    holdButton.getProperties().set("modeSelector", true);
    holdButton.onClick = [this] { toggleHoldNote(); };
    holdButton.setVisible(false);

    styleLabel(feelRowTitles[0], "Humanize", 13.0f, juce::Justification::centredLeft);
    styleLabel(feelRowTitles[1], "Drift", 13.0f, juce::Justification::centredLeft);
    styleLabel(noteRowTitles[0], "Velocity", 13.0f, juce::Justification::centredLeft);
    styleLabel(noteRowTitles[1], "Chance", 13.0f, juce::Justification::centredLeft);

    static constexpr std::array<const char*, 4> details{"same every pass", "new every loop", "how hard it plays",
                                                        "how often it plays"};
    static constexpr std::array<const char*, 4> detailNames{"Humanize hint", "Drift hint", "Velocity hint",
                                                            "Chance hint"};
    for (size_t i = 0; i < cardDetails.size(); ++i)
    {
        styleLabel(cardDetails[i], details[i], 11.0f, juce::Justification::centredLeft);
        cardDetails[i].setName(detailNames[i]);
        cardDetails[i].setInterceptsMouseClicks(false, false);
    }

    // Inspector sliders.
    configureInspectorSlider(humanizeSlider, 0.0, 1.0, 0.01, "Tight", "Loose", "humanize");
    humanizeSlider.setName("Humanize");
    humanizeSlider.setTitle("Humanize");
    humanizeSlider.textFromValueFunction = percentText;
    humanizeSlider.valueFromTextFunction = percentFromText;
    humanizeSlider.setDoubleClickReturnValue(true, 0.0);
    humanizeSlider.setTooltip("Section humanize across this Section: Tight to Loose, the same on every pass. Drag, or "
                              "click the value and type it; double-click for Tight.");

    configureInspectorSlider(driftSlider, 0.0, 1.0, 0.0, juce::String(), juce::String(), "drift");
    driftSlider.setName("Drift");
    driftSlider.setTitle("Drift");
    driftSlider.textFromValueFunction = [](double value)
    {
        if (value <= 0.0)
            return juce::String("Off");
        const auto percent = (int)roundHalfEven(value * 100.0);
        return percent == 0 ? juce::String("<1%") : juce::String(percent) + "%";
    };
    driftSlider.valueFromTextFunction = [](const juce::String& text)
    { return text.trim().equalsIgnoreCase("off") ? 0.0 : percentFromText(text); };
    driftSlider.setDoubleClickReturnValue(true, 0.0);
    driftSlider.setSliderSnapsToMousePosition(false);
    driftSlider.setWantsKeyboardFocus(true);
    driftSlider.setTooltip("Drift: timing and touch change a little on every loop. Chords move together; the first "
                           "beat and pedal changes stay in place. Drag, or click the value and type it; double-click "
                           "for Off.");

    configureInspectorSlider(velocitySlider, 1.0, 127.0, 1.0, "pp", "ff", "velocity");
    velocitySlider.setName("Velocity");
    velocitySlider.textFromValueFunction = [](double value)
    {
        const auto velocity = (int)roundHalfEven(value);
        return dynamicsSymbol(velocity) + "  " + juce::String(velocity);
    };
    velocitySlider.valueFromTextFunction = [](const juce::String& text) { return parseTypedNumber(text); };
    velocitySlider.editTextFromValue = [](double value) { return juce::String((int)roundHalfEven(value)); };
    velocitySlider.setTooltip("Selected note velocity, from pp to ff. Drag, or click the value and type a MIDI "
                              "velocity from 1 to 127.");

    configureInspectorSlider(chanceSlider, 0.0, 1.0, 0.01, "Never", "Always", "chance");
    chanceSlider.setName("Chance");
    chanceSlider.textFromValueFunction = percentText;
    chanceSlider.valueFromTextFunction = percentFromText;
    chanceSlider.setTooltip("Selected note chance, from Never to Always. Drag, or click the value and type a "
                            "percentage.");

    // Nothing is selected yet: the note knobs show no value.
    for (auto* knob : {&velocitySlider, &chanceSlider})
        knob->getProperties().set("noValue", true);

    for (auto* feel : {&humanizeSlider, &driftSlider})
    {
        feel->editContext = [this] { return activeSectionKey(); };
        feel->onEditContextChanged = [this]
        { showStatus("Another Section came into view before the typed value was set: nothing changed."); };
        feel->onDragStart = [this, feel] { feelDragStarted(*feel); };
        feel->onValueChange = [this, feel] { feelValueChanged(*feel); };
        feel->onDragEnd = [this, feel] { feelDragEnded(*feel); };
    }
    int index = 0;
    for (auto* knob : {&velocitySlider, &chanceSlider})
    {
        knob->editContext = [this] { return noteSelectionKey(); };
        knob->onEditContextChanged = [this]
        { showStatus("The selected notes changed before the typed value was set: nothing changed."); };
        knob->onDragStart = [this, index] { noteKnobDragStarted(index); };
        knob->onValueChange = [this, index] { noteKnobValueChanged(index); };
        knob->onDragEnd = [this, index] { noteKnobDragEnded(index); };
        ++index;
    }

    feelCommitUpdate.callback = [this] { commitFeel(); };
    feelPreviewUpdate.callback = [this] { previewFeel(); };
    feelPreviewUpdate.minIntervalMs = knobPreviewIntervalMs;
    noteKnobPreviewUpdate.callback = [this] { previewNoteKnobs(); };
    noteKnobPreviewUpdate.minIntervalMs = knobPreviewIntervalMs;

    refreshInspector();
}

//==============================================================================
// Feel gesture
void DunvaneAudioProcessorEditor::feelDragStarted(FeelSlider& slider)
{
    feelDragActive = true;
    beginFeelTransaction(slider);
    feelBaseline.reset();
    if (!slider.pointerPressActive)
        return;
    const auto snapshot = processor.getProjectSnapshot();
    if (snapshot != nullptr && feelSectionIndex >= 0 && feelSectionIndex < (int)snapshot->sections.size())
        feelBaseline = snapshot->sections[(size_t)feelSectionIndex];
}

void DunvaneAudioProcessorEditor::feelValueChanged(FeelSlider& slider)
{
    if (syncInProgress)
        return;
    if (!feelDragActive)
        beginFeelTransaction(slider);
    (&slider == &humanizeSlider ? humanizePending : driftPending) = true;

    if (feelDragActive && slider.pointerPressActive)
    {
        if (!feelPreviewUpdate.isTimerRunning())
            feelPreviewUpdate.request(true);
        return;
    }

    feelCommitUpdate.request(false);
    if (feelDragActive)
        return;
    if (!feelTxnByWheel)
    {
        closeFeelTransaction();
        return;
    }
    feelTransactionCloser.startTimer(feelWheelGapMs);
}

void DunvaneAudioProcessorEditor::feelDragEnded(FeelSlider& slider)
{
    feelPreviewUpdate.stopTimer();
    if (humanizePending || driftPending)
    {
        feelCommitUpdate.request(false);
        processor.cancelAudition();
    }
    feelDragActive = false;

    const auto snapshot = processor.getProjectSnapshot();
    if (snapshot == nullptr || feelSectionIndex != snapshot->currentSectionIndex())
        syncFromProject();

    if (slider.releasedWithoutDrag && feelTxnLastAction != nullptr)
    {
        // The second click of a double-click joins this step.
        feelTransactionCloser.startTimer(juce::MouseEvent::getDoubleClickTimeout());
        return;
    }
    feelTransactionCloser.stopTimer();
    processor.undoManager.beginNewTransaction();
    feelTxnLastAction = nullptr;
    feelTxnTime = {};
}

void DunvaneAudioProcessorEditor::previewFeel()
{
    auto copy = processor.getProject();
    const auto active = copy.currentSectionIndex();
    if (active >= 0 && feelSectionIndex == active && (humanizePending || driftPending))
    {
        applyFeel(copy.sections[(size_t)active], humanizePending, driftPending);
        if (const auto result = processor.setAuditionProject(copy); result.failed())
        {
            processor.cancelAudition();
            showError(result.getErrorMessage());
        }
        return;
    }
    processor.cancelAudition();
}

void DunvaneAudioProcessorEditor::applyFeel(Dunvane::Section& section, bool humanize, bool drift) const
{
    for (auto& pattern : section.sequence)
    {
        if (humanize)
            pattern.modifiers.humanize = humanizeSlider.getValue();
        if (drift)
            pattern.modifiers.drift = roundHalfEven(driftSlider.getValue() * 100.0) / 100.0;
    }
}

void DunvaneAudioProcessorEditor::beginFeelTransaction(FeelSlider& slider)
{
    const auto now = (juce::uint32)(std::int64_t)nowMs();
    const auto snapshot = processor.getProjectSnapshot();
    const auto active = snapshot != nullptr ? snapshot->currentSectionIndex() : -1;
    const auto byWheel = !feelDragActive && slider.wheelActive;

    const auto continues =
        &slider == feelTxnSlider && feelSectionIndex == active && feelActionIsLatest()
        && ((byWheel && feelTxnByWheel && now - lastFeelChangeMs < (juce::uint32)feelWheelGapMs)
            || (!byWheel && feelDragActive && !feelTxnByWheel && slider.multiClickPress));
    lastFeelChangeMs = now;
    feelTransactionCloser.stopTimer();
    if (continues)
        return;

    feelTxnSlider = &slider;
    feelTxnByWheel = byWheel;
    feelTxnLastAction = nullptr;
    feelTxnTime = {};
    feelSectionIndex = active;
    processor.undoManager.beginNewTransaction("Feel");
}

void DunvaneAudioProcessorEditor::closeFeelTransaction()
{
    feelTransactionCloser.stopTimer();
    processor.undoManager.beginNewTransaction();
    feelTxnLastAction = nullptr;
    feelTxnTime = {};
}

bool DunvaneAudioProcessorEditor::feelActionIsLatest() const
{
    if (feelTxnLastAction == nullptr)
        return false;
    juce::Array<const juce::UndoableAction*> actions;
    processor.undoManager.getActionsInCurrentTransaction(actions);
    return !actions.isEmpty() && actions.getLast() == feelTxnLastAction;
}

//==============================================================================
// Note knobs
void DunvaneAudioProcessorEditor::noteKnobDragStarted(int index)
{
    beginNoteKnobGesture(index == 0 ? "Change note velocity" : "Change note chance");
}

void DunvaneAudioProcessorEditor::noteKnobValueChanged(int index)
{
    if (syncInProgress)
        return;
    auto& knob = index == 0 ? velocitySlider : chanceSlider;
    if (knob.pointerPressActive)
    {
        scheduleNoteKnobPreview(index);
        return;
    }

    if (!knob.isMouseButtonDown())
        processor.undoManager.beginNewTransaction(index == 0 ? "Change note velocity" : "Change note chance");
    const auto value = knob.getValue();
    timelineCanvas->editSelectedNotes(
        [index, value](Dunvane::NoteEvent& note)
        {
            if (index == 0)
                note.velocity = (int)value;
            else
                note.chance = value;
        });
    commitSectionEdit(timelineCanvas->shown);
}

void DunvaneAudioProcessorEditor::noteKnobDragEnded(int)
{
    finishNoteKnobGesture();
}

void DunvaneAudioProcessorEditor::applyNoteKnobs()
{
    const auto velocity = velocityPending, chance = chancePending;
    const auto velocityValue = (int)velocitySlider.getValue();
    const auto chanceValue = chanceSlider.getValue();
    timelineCanvas->editSelectedNotes(
        [=](Dunvane::NoteEvent& note)
        {
            if (velocity)
                note.velocity = velocityValue;
            if (chance)
                note.chance = chanceValue;
        });
}

//==============================================================================
// Settling pending edits
void DunvaneAudioProcessorEditor::flushPendingKnobEdits()
{
    if (feelDragActive && (humanizePending || driftPending))
    {
        feelPreviewUpdate.stopTimer();
        feelCommitUpdate.request(false);
    }
    if (!noteKnobCommitted && (velocityPending || chancePending))
    {
        noteKnobPreviewUpdate.stopTimer();
        noteKnobPreviewProject = {};
        applyNoteKnobs();
        commitSectionEdit(timelineCanvas->shown);
        noteKnobCommitted = true;
        velocityPending = chancePending = false;
    }
}

void DunvaneAudioProcessorEditor::settleKnobEditsForUndo()
{
    const auto noteKnobPending = velocityPending || chancePending;
    const auto hadPreview = (feelDragActive && (humanizePending || driftPending)) || noteKnobPending;
    flushPendingKnobEdits();

    feelCommitUpdate.stopTimer();
    feelPreviewUpdate.stopTimer();
    feelSectionIndex = -1;
    humanizePending = driftPending = false;

    feelTransactionCloser.stopTimer();
    feelTxnLastAction = nullptr;
    feelTxnTime = {};

    noteKnobPreviewUpdate.stopTimer();
    noteKnobPreviewProject = {};
    if (noteKnobPending)
        noteKnobCommitted = true;
    velocityPending = chancePending = false;

    if (hadPreview)
        processor.cancelAudition();
}

void DunvaneAudioProcessorEditor::settlePendingKnobEdits()
{
    const auto snapshot = processor.getProjectSnapshot();
    if (snapshot == nullptr)
        return;
    const auto active = snapshot->currentSectionIndex();

    if (active != lastSyncedSectionIndex)
        for (auto* slider : std::initializer_list<DunvaneTheme::TypedValueSlider*>{&humanizeSlider, &driftSlider,
                                                                                   &velocitySlider, &chanceSlider})
            if (slider->getValueField().isVisible() && !slider->isValueFieldClosing())
                slider->closeValueField();

    if (feelDragActive && feelSectionIndex >= 0 && feelSectionIndex != active && (humanizePending || driftPending))
    {
        feelPreviewUpdate.stopTimer();
        const auto humanize = std::exchange(humanizePending, false);
        const auto drift = std::exchange(driftPending, false);
        if (feelBaseline.has_value() && feelSectionIndex < (int)snapshot->sections.size()
            && Dunvane::sameSection(snapshot->sections[(size_t)feelSectionIndex], *feelBaseline, false, false))
        {
            auto copy = *snapshot;
            applyFeel(copy.sections[(size_t)feelSectionIndex], humanize, drift);
            if (processor.replaceProject(copy, true, false).wasOk())
                processor.undoManager.setCurrentTransactionName("Feel");
        }
        feelSectionIndex = -1;
        processor.cancelAudition();
    }

    if (!noteKnobCommitted && (velocityPending || chancePending) && active != lastSyncedSectionIndex)
    {
        noteKnobPreviewUpdate.stopTimer();
        noteKnobPreviewProject = {};
        const bool flags[2] = {velocityPending, chancePending};
        velocityPending = chancePending = false;
        noteKnobCommitted = true;
        writeNoteKnobsToProject(flags);
        processor.cancelAudition();
    }
}

//==============================================================================
// Tool rail
void DunvaneAudioProcessorEditor::chooseTool(int tool)
{
    if (auto* panel = dynamic_cast<RetouchPanel*>(activeToolPanel.get()); panel != nullptr && panel->isShowing())
    {
        const auto openKind = panel->kind;
        panel->finish(true);
        if (tool == 5 + openKind)
            return;
    }

    switch (tool)
    {
        case 0:
            openIdeasBrowser();
            layoutContent();
            contentWrapper.repaint();
            break;
        case 1:
        case 2:
        case 3:
            showPerformanceTool(tool - 1);
            break;
        case 4:
            showMelodyTool();
            break;
        case 5:
        case 6:
        case 7:
            showRetouchTool(tool - 5);
            break;
        case 8:
            scaleSectionTime(0.5);
            break;
        case 9:
            scaleSectionTime(2.0);
            break;
        case 10:
            toggleProgressionSound();
            break;
        default:
            break;
    }
}

//==============================================================================
// Timeline
void DunvaneAudioProcessorEditor::connectTimeline()
{
    auto& canvas = *timelineCanvas;
    canvas.stayInScale = processor.stayInScale;
    canvas.onBarSelectionChanged = [this]
    {
        if (timelineRuler.barSelector.syncSelection(timelineCanvas->barSelection))
            timelineRuler.repaint();
        if (progressionOverview.barSelector.syncSelection(timelineCanvas->barSelection))
            progressionOverview.repaint();
    };
    canvas.onStayInScaleChanged = [this](bool on)
    {
        processor.stayInScale = on;
        showStatus(on ? "Stay in scale: drawn and moved notes land on the scale."
                      : "Stay in scale off: any note can be drawn.");
    };
    canvas.onNoteEditBegins = [this] { processor.undoManager.beginNewTransaction("Edit note"); };
    canvas.onNoteEditEnds = [this] { commitSectionEdit(timelineCanvas->shown); };
    canvas.onDragFinished = [this]
    {
        if (syncDeferred)
            syncFromProject();
    };
    canvas.onSelectionChanged = [this]
    {
        syncNoteInspector();
        refreshInspector();
    };
    canvas.onOpenRetouchTool = [this](int kind) { showRetouchTool(kind); };
    canvas.onStretch = [this](double factor) { scaleSectionTime(factor); };
    canvas.canStretch = [this](double factor)
    {
        const auto snapshot = processor.getProjectSnapshot();
        const auto* section = snapshot != nullptr ? snapshot->currentSection() : nullptr;
        return section != nullptr && checkSectionStretch(*section, factor).wasOk();
    };
    canvas.onNoteToolsMenu = [this](juce::Point<int> position) { showNoteToolsMenu(position); };
    canvas.onError = [this](const juce::String& message) { showError(message); };
    canvas.onLayoutChanged = [this] { sizeTimelineCanvas(); };
    canvas.mayEdit = [this]
    {
        if (syncInProgress)
            return false;
        const auto snapshot = processor.getProjectSnapshot();
        return snapshot != nullptr && snapshot->currentSectionIndex() == lastSyncedSectionIndex
            && shownPatternIndex == lastSyncedPatternIndex && displayedProjectIsCurrent();
    };

    sustainLane.mayEdit = canvas.mayEdit;
    sustainLane.onPedalEditFinished = [this](const Dunvane::Performance& edited)
    {
        processor.undoManager.beginNewTransaction("Edit sustain pedal");
        commitSectionEdit(edited);
        syncFromProject();
    };
    sustainLane.onError = canvas.onError;

    for (auto* selector : {&timelineRuler.barSelector, &progressionOverview.barSelector})
    {
        selector->onBarsChosen = [this](const Dunvane::BarSet& bars) { barsChosen(bars); };
        selector->onSelectionCleared = [this] { barSelectionCleared(); };
    }
}

void DunvaneAudioProcessorEditor::barsChosen(const Dunvane::BarSet& bars)
{
    auto& canvas = *timelineCanvas;
    canvas.selectNotesInBars(bars);
    if (canvas.isShowing())
        canvas.grabKeyboardFocus();
    if (!canvas.barSelection.has_value() || canvas.barSelection->bars.empty())
        return;
    const auto name = canvas.barSelection->name();
    showStatus(name.substring(0, 1).toUpperCase() + name.substring(1)
               + " chosen. Arpeggio, Chop, Bassline and Melody write only there; Cmd/Ctrl-click a bar adds or "
                 "removes it.");
}

void DunvaneAudioProcessorEditor::barSelectionCleared()
{
    timelineCanvas->clearSelection();
}

//==============================================================================
// Editing commands still to come: each records its call and changes nothing
// unless a stand-in is installed.
void DunvaneAudioProcessorEditor::recordCommand(const juce::String& name, const juce::String& argument)
{
    commandCalls.add(argument.isEmpty() ? name : name + " " + argument);
}

void DunvaneAudioProcessorEditor::commitFeel()
{
    recordCommand("commitFeel");
    if (performCommands.commitFeel)
        performCommands.commitFeel();
}

void DunvaneAudioProcessorEditor::beginNoteKnobGesture(const char* transactionName)
{
    recordCommand("beginNoteKnobGesture", transactionName);
    if (performCommands.beginNoteKnobGesture)
        performCommands.beginNoteKnobGesture(transactionName);
}

void DunvaneAudioProcessorEditor::scheduleNoteKnobPreview(int index)
{
    recordCommand("scheduleNoteKnobPreview", juce::String(index));
    if (performCommands.scheduleNoteKnobPreview)
        performCommands.scheduleNoteKnobPreview(index);
}

void DunvaneAudioProcessorEditor::finishNoteKnobGesture()
{
    recordCommand("finishNoteKnobGesture");
    if (performCommands.finishNoteKnobGesture)
        performCommands.finishNoteKnobGesture();
}

void DunvaneAudioProcessorEditor::previewNoteKnobs()
{
    recordCommand("previewNoteKnobs");
    if (performCommands.previewNoteKnobs)
        performCommands.previewNoteKnobs();
}

void DunvaneAudioProcessorEditor::commitSectionEdit(const Dunvane::Performance& edited)
{
    recordCommand("commitSectionEdit");
    if (performCommands.commitSectionEdit)
        performCommands.commitSectionEdit(edited);
}

void DunvaneAudioProcessorEditor::writeNoteKnobsToProject(const bool flags[2])
{
    recordCommand("writeNoteKnobsToProject", juce::String((int)flags[0]) + juce::String((int)flags[1]));
    if (performCommands.writeNoteKnobsToProject)
        performCommands.writeNoteKnobsToProject(flags);
}

bool DunvaneAudioProcessorEditor::displayedProjectIsCurrent()
{
    recordCommand("displayedProjectIsCurrent");
    return performCommands.displayedProjectIsCurrent ? performCommands.displayedProjectIsCurrent() : false;
}

juce::String DunvaneAudioProcessorEditor::activeSectionKey()
{
    return performCommands.activeSectionKey ? performCommands.activeSectionKey() : juce::String();
}

juce::String DunvaneAudioProcessorEditor::noteSelectionKey()
{
    return performCommands.noteSelectionKey ? performCommands.noteSelectionKey() : juce::String();
}

void DunvaneAudioProcessorEditor::launchCommand(const juce::String& name, const juce::String& argument)
{
    recordCommand(name, argument);
    if (performCommands.launch)
        performCommands.launch(name, argument);
}

juce::File DunvaneAudioProcessorEditor::createSectionMidiFile()
{
    launchCommand("createSectionMidiFile");
    return {};
}

void DunvaneAudioProcessorEditor::showMidiExportMenu()
{
    launchCommand("showMidiExportMenu");
}

void DunvaneAudioProcessorEditor::showSectionTimingMenu(bool lengthMenu)
{
    launchCommand("showSectionTimingMenu", lengthMenu ? "length" : "snap");
}

void DunvaneAudioProcessorEditor::showNoteToolsMenu(std::optional<juce::Point<int>> position)
{
    launchCommand("showNoteToolsMenu", position.has_value() ? position->toString() : juce::String());
}

void DunvaneAudioProcessorEditor::showRetouchTool(int kind)
{
    launchCommand("showRetouchTool", juce::String(kind));
}

void DunvaneAudioProcessorEditor::showPerformanceTool(int mode)
{
    launchCommand("showPerformanceTool", juce::String(mode));
}

void DunvaneAudioProcessorEditor::showMelodyTool()
{
    launchCommand("showMelodyTool");
}

void DunvaneAudioProcessorEditor::openIdeasBrowser()
{
    launchCommand("openIdeasBrowser");
}

void DunvaneAudioProcessorEditor::scaleSectionTime(double factor)
{
    launchCommand("scaleSectionTime", juce::String(factor));
}

void DunvaneAudioProcessorEditor::toggleProgressionSound()
{
    launchCommand("toggleProgressionSound");
}

void DunvaneAudioProcessorEditor::toggleHoldNote()
{
    launchCommand("toggleHoldNote");
}
