#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "kit/Json.h"
#include "kit/HostContext.h"
#include "ui/timeline/TimelineCanvas.h"

#include "generators/NoteToolScope.h"
#include "model/BarsText.h"
#include "model/Scales.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"
#include "model/SectionLayout.h"

#include <algorithm>
#include <cmath>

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
             &writeButton, &revertButton, &autoAdvanceButton, &projectsButton, &panicButton, &helpButton, &liveButton,
             &writtenButton, &sectionLengthButton, &snapButton, &humanizeSlider, &driftSlider, &velocitySlider,
             &chanceSlider, &sectionDragButton})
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
    // A peer instance that moves this one's Section refreshes the views.
    processor.onSharedSectionChange = [this] { syncFromProject(); };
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
        projectLibrary->setCurrentProject(currentProjectFile.getFullPathName(), projectDirty);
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

    auto beat = -1.0;
    if (section != nullptr && shownLength > 0.0)
    {
        const auto position = sectionPlayPosition(project->currentSectionIndex());
        if (position >= 0.0)
            beat = std::fmod(Dunvane::sectionLengthBeats(*section) * position, shownLength);
    }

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

    syncInProgress = false;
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
            area.withSizeKeepingCentre(cantheraImportDialog->getWidth(), cantheraImportDialog->getHeight()));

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
    const auto rail = 0;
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
// Timer, refresh and status line
void DunvaneAudioProcessorEditor::timerCallback()
{
    if (activeToolPanel != nullptr && juce::Component::getCurrentlyModalComponent() == activeToolPanel.get())
    {
        updatePlayheads(processor.getProjectSnapshot());
        return;
    }

    if (ideasPanel != nullptr && ideasPanel->isVisible())
        return;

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
    if (modal != nullptr
        && (modal == midiImportDialog.get() || modal == cantheraImportDialog.get() || modal == activeToolPanel.get()))
        return;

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
