/*
 * Builds the editor window, connects it to the processor and takes those connections down again.
 * construct() sets up the child components, moves them into the content wrapper, adds the scaling,
 * OpenGL and theme helpers, then loads the song and starts the periodic updates. The order
 * matters, because later helpers hold references to earlier ones and layout runs through the
 * wrapper. The destructor clears callbacks and listeners while the members they use still exist.
 * The seams let a caller supply the clock, the display area and a trace of launches.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"
#include "engine/SupportSnapshot.h"
#include "kit/HostContext.h"
#include "kit/Json.h"
#include "kit/ui/DisplayMenu.h"
#include "kit/ui/OpenGLRendering.h"
#include "kit/ui/SupportDialog.h"
#include "kit/ui/Theme.h"
#include "kit/ui/ThemeMenu.h"
#include "kit/ui/WelcomeDialog.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/ProjectDirtyOverlay.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/editor/HelpOverlay.h"
#include "ui/timeline/TimelineCanvas.h"

// The window's construction, teardown and paint. The other definitions of
// the editor live in the files of their concern beside this one, and its
// commands in commands/.

namespace
{
namespace theme = tavrel::theme;

// One folder for the theme attachment, scaling, OpenGL and theme menu, so their settings are kept
// together.
constexpr const char* settingsFolder = "TAVREL/Dunvane";
} // namespace

juce::AudioProcessorEditor* DunvaneAudioProcessorEditor::create(DunvaneAudioProcessor& processor)
{
    return new DunvaneAudioProcessorEditor(processor);
}

// Default seams leave the hooks unset, so for example nowMs() falls back to the system counter.
DunvaneAudioProcessorEditor::DunvaneAudioProcessorEditor(DunvaneAudioProcessor& processorToUse)
    : DunvaneAudioProcessorEditor(processorToUse, Seams{})
{
}

// Members are initialised in the order of their declaration, not of this list. midiSaveController
// reads saveDialogs from the parameter that seams is moved from, so it has to be declared before
// seams.
DunvaneAudioProcessorEditor::DunvaneAudioProcessorEditor(DunvaneAudioProcessor& processorToUse, Seams seamsToUse)
    : AudioProcessorEditor(processorToUse), themeAttachment(*this, settingsFolder, {}), processor(processorToUse),
      focusTracker(*this), midiSaveController(seamsToUse.saveDialogs), writeButton("Write"), revertButton("Revert"),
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
    // Given as a function rather than a colour, so the current palette is read whenever it is
    // called and a theme change needs no new assignment.
    stripViewport.fadeColour = [] { return theme::surface0; };
    brandTitle.setName("TAVREL title");
    brandTitle.setTitle("TAVREL Dunvane");
    brandTitle.setInterceptsMouseClicks(false, false);
    progressionOverview.setName("Section progression overview");
    progressionOverview.setWantsKeyboardFocus(true);
    // Ends the undo transaction of a run of feel edits once the timer fires, so that the next edit
    // starts a new undo step. It acts only if the open transaction is still the one those edits
    // were made in.
    feelTransactionCloser.callback = [this]
    {
        // Stopped first, which makes the repeating timer fire once per start, whichever return is
        // taken below.
        feelTransactionCloser.stopTimer();
        if (feelTxnLastAction == nullptr || processor.undoManager.getNumActionsInCurrentTransaction() == 0)
            return;
        // A different time means another transaction has begun since; closing that one would split
        // someone else's undo step.
        if (processor.undoManager.getTimeOfUndoTransaction() != feelTxnTime)
            return;
        processor.undoManager.beginNewTransaction();
        feelTxnLastAction = nullptr;
        feelTxnTime = {};
    };

    setLookAndFeel(&lookAndFeel);
    popupHost.setAlwaysOnTop(true);
    // The host lies above the whole window, so it lets clicks through itself and only its children
    // receive them.
    popupHost.setInterceptsMouseClicks(false, true);
    addAndMakeVisible(popupHost);
    setOpaque(true);
    setWantsKeyboardFocus(true);
    // Resizing is allowed without JUCE's own corner; a separate corner component is added further
    // down.
    setResizable(true, false);

    leaderWatch = std::make_unique<Dunvane::CantheraImport::LeaderWatch>(Dunvane::CantheraImport::leaderSyncFile());

    // Header.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &brandTitle, &pitchSourceStatus, &liveButton, &writtenButton, &instanceNameEditor, &songRootBox,
             &songScaleBox, &undoButton, &redoButton, &projectsButton, &panicButton, &helpButton})
        addAndMakeVisible(c);
    // Added without being made visible, unlike the header controls above, since the cue starts
    // hidden.
    addChildComponent(cantheraCue);
    configureHeader();

    helpOverlay = std::make_unique<HelpOverlay>(makeHelpDialogConfig());
    // Set without a notification, because showing the stored choice is not a change by the user.
    helpOverlay->getContent().shareUsageToggle.setToggleState(processor.telemetry.isTelemetryEnabled(),
                                                              juce::dontSendNotification);
    helpOverlay->onShareUsageChanged = [this](bool enabled)
    {
        processor.telemetry.setTelemetryEnabled(enabled);
        if (enabled)
            processor.runTelemetryHeartbeat();
    };
    // The support dialog is created after this callback is installed, so it is looked up when the
    // user clicks. Its bounds are set again each time to match the present window.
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
    // Passed as a function, so the host name is asked for when it is needed and not fixed here.
    support.hostName = [this] { return processor.telemetry.dawName(); };
    supportDialog = std::make_unique<tavrel::SupportDialog>(support);
    supportDialog->getProjectJson = [this] { return Dunvane::createSupportSnapshot(processor, "Dunvane"); };
    addChildComponent(*supportDialog);

    tavrel::WelcomeDialog::Config welcome;
    welcome.description = "Compose complete polyphonic songs, Section by Section. MIDI only. Place it before an "
                          "instrument. Use ? for details.";
    welcome.termsUrl = tavrel::webServiceUrl(Dunvane::BuildInfo::webServiceHost, "/terms");
    welcomeDialog = std::make_unique<tavrel::WelcomeDialog>(processor.telemetry, welcome);
    welcomeDialog->onContinue = [this](bool enabled)
    {
        // Brings the help overlay's toggle in line without a notification; the heartbeat for a
        // newly given consent is sent just below instead.
        if (helpOverlay != nullptr)
            helpOverlay->getContent().shareUsageToggle.setToggleState(enabled, juce::dontSendNotification);
        if (enabled)
            processor.runTelemetryHeartbeat();
    };
    addChildComponent(*welcomeDialog);

    // Section row, perform page and project tools.
    stripViewport.setViewedComponent(&sequenceStrip, false);
    // Both scroll bars stay hidden, but the last argument still allows horizontal scrolling
    // without one.
    stripViewport.setScrollBarsShown(false, false, false, true);
    // The false means that the viewport does not own its content. The editor owns the canvas, the
    // strip and the sustain lane, and a viewport that deleted them would free them twice.
    timelineViewport.setViewedComponent(timelineCanvas.get(), false);
    sustainViewport.setViewedComponent(&sustainLane, false);
    sustainViewport.setScrollBarsShown(false, false);
    timelineRuler.addChildComponent(progressionOverview);
    // The slot only tells the rail what to place at the bottom; the rail's next resized() does the
    // placing. Making the button a child here means that layout finds it already adopted.
    toolRail.extraSlot = &sectionDragButton;
    toolRail.addAndMakeVisible(sectionDragButton);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &writeButton,      &revertButton,        &sectionsLabel,    &autoAdvanceButton,   &stripViewport,
             &sectionHeading,   &sectionLengthButton, &snapButton,       &inspectorScopeLabel, &noteScopeLabel,
             &feelTitle,        &noteTitle,           &timelineViewport, &timelineRuler,       &sustainViewport,
             &toolRail,         &humanizeSlider,      &driftSlider,      &velocitySlider,      &chanceSlider,
             &feelRowTitles[0], &feelRowTitles[1],    &noteRowTitles[0], &noteRowTitles[1],    &cardDetails[0],
             &cardDetails[1],   &cardDetails[2],      &cardDetails[3],     &timelineCanvas->timelineControls})
        addAndMakeVisible(c);
    // These start hidden and are shown when their state calls for it, so they are added without
    // addAndMakeVisible.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&sectionNameEditor, &sectionScalePopover,
                                                                      &timelineZoomBox, &zoomOutButton, &zoomInButton,
                                                                      &harmonyButton, &holdButton, &dialogBackdrop})
        addChildComponent(c);
    for (int i = 0; i < timelineWell.usedPieces(); ++i)
        addAndMakeVisible(timelineWell.piece(i));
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

    // The true also delivers events from nested children, so the editor hears the mouse over any
    // control in the window.
    addMouseListener(this, true);
    processor.addChangeListener(this);
    processor.updateChecker.addChangeListener(this);
    updateHelpButton();

    // Set before the wrapper gets children or a size, because its resized() reaches
    // layoutContent() through this pointer.
    contentWrapper.owner = this;
    addAndMakeVisible(contentWrapper);
    // Adding a child to the wrapper removes it from the editor, which would change the list being
    // walked. The children are therefore collected first and moved in a second loop, in the same
    // order, so their stacking is kept.
    juce::Array<juce::Component*> children;
    for (auto* child : getChildren())
        if (child != &contentWrapper)
            children.add(child);
    for (auto* child : children)
        contentWrapper.addChildComponent(child);

    // Created after the move, so these helpers are put into the wrapper directly.
    scaling = std::make_unique<tavrel::EditorScaling>(*this, *getConstrainer(), settingsFolder,
                                                      tavrel::EditorScalingConfig{});
    contentWrapper.addChildComponent(*scaling);
    openGL = std::make_unique<tavrel::OpenGLRendering>(*this, settingsFolder);
    scaling->copyAllExplicitColoursTo(*openGL);
    contentWrapper.addChildComponent(*openGL);
    themeMenu = std::make_unique<tavrel::ThemeMenu>(settingsFolder, juce::File());
    scaling->copyAllExplicitColoursTo(*themeMenu);
    contentWrapper.addChildComponent(*themeMenu);
    // The display menu works on the three helpers above, so it is made last and must be destroyed
    // before them.
    displayMenu = std::make_unique<tavrel::DisplayMenu>(*scaling, *themeMenu, openGL.get());
    contentWrapper.addAndMakeVisible(*displayMenu);

    // Stays a child of the editor itself and is added after the wrapper, which keeps it on top at
    // the window's edge.
    resizeCorner = std::make_unique<juce::ResizableCornerComponent>(this, getConstrainer());
    addAndMakeVisible(*resizeCorner);

    // Started only now that the wrapper and all helpers exist, since a change of scale can resize
    // the window and run the layout.
    scaling->start(seams.displayArea);
    openGL->start();

    // Applied once by hand for the first paint; the callback then covers later theme changes.
    applyTheme();
    themeAttachment.onThemeChanged([this] { applyTheme(); });

    syncFromProject();
    // Only the instance's first editor takes the song as saved: a later one
    // would count the edits made before it as saved.
    if (!processor.cleanBaselineTaken)
    {
        processor.cleanBaselineTaken = true;
        markProjectClean();
    }
    showRestoreErrorIfNew();

    startTimerHz(20);
    // Playheads move with the screen's refresh, separately from the 20 Hz timer, which fires every
    // 50 ms. The frame is counted even if there is no snapshot to draw from.
    vblank = std::make_unique<juce::VBlankAttachment>(this,
                                                      [this]
                                                      {
                                                          if (seams.trace != nullptr)
                                                              ++seams.trace->frameCount;
                                                          if (auto snapshot = processor.getProjectSnapshot())
                                                              updatePlayheads(snapshot);
                                                      });

    if (welcomeDialog != nullptr)
    {
        welcomeDialog->setBounds(contentWrapper.getLocalBounds());
        // Brought to the front without taking the keyboard focus.
        if (welcomeDialog->showIfNeeded())
            welcomeDialog->toFront(false);
    }
    refreshCantheraImportButton(true);
}

DunvaneAudioProcessorEditor::~DunvaneAudioProcessorEditor()
{
    // The processor outlives its editor, so a callback left installed could run against a
    // destroyed window.
    processor.onSharedSectionChange = nullptr;
    // Pending slider edits are written while the controls and the processor connection are still
    // whole.
    flushPendingKnobEdits();
    // A slider destroyed in the middle of a drag still reports the drag's
    // end, by then to a half-destroyed editor.
    for (juce::Slider* slider : std::initializer_list<juce::Slider*>{&humanizeSlider, &driftSlider, &velocitySlider,
                                                                     &chanceSlider})
        slider->onDragStart = slider->onValueChange = slider->onDragEnd = nullptr;

    // The display menu goes first because it was given the scaling, theme menu and OpenGL objects.
    displayMenu.reset();
    openGL.reset();
    // An empty callback keeps a late theme change from calling applyTheme() on a window being
    // taken apart.
    themeAttachment.onThemeChanged({});
    themeMenu.reset();

    // Nothing the window started may keep sounding once it is gone.
    processor.stopPreview();
    processor.cancelAudition();
    midiSaveController.cancel();
    // Stopped in the destructor's body, before the members a timer tick would use are destroyed.
    stopTimer();
    cantheraCue.onLayoutChange = nullptr;
    cantheraCue.cancelAnimation();
    timelineViewport.onVisibleAreaChanged = nullptr;

    removeMouseListener(this);
    processor.removeChangeListener(this);
    processor.updateChecker.removeChangeListener(this);
    // The look-and-feel is a member and dies before the component base class, so the component
    // must let go of it here.
    setLookAndFeel(nullptr);
    // The frame callback captures this, so it ends while the editor is still complete.
    vblank.reset();
}

// Time in milliseconds, from the injected clock if there is one, so code that uses it can run on a
// controlled time.
double DunvaneAudioProcessorEditor::nowMs() const
{
    return seams.nowMs ? seams.nowMs() : juce::Time::getMillisecondCounterHiRes();
}

void DunvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The window is declared opaque, so its whole area has to be filled on every paint.
    g.fillAll(theme::base);
}

// Records a launch in the trace and offers it to the trace's handler. True means the handler took
// it. With a trace but no handler, the call is recorded and the result is still false.
bool DunvaneAudioProcessorEditor::tracedLaunch(const juce::String& name, const juce::String& argument)
{
    auto* trace = seams.trace.get();
    if (trace == nullptr)
        return false;
    // The argument follows after a space, so name "open" with argument "song" is stored as "open
    // song"; without an argument the name stands alone.
    trace->commandCalls.add(argument.isEmpty() ? name : name + " " + argument);
    if (!trace->launch)
        return false;
    trace->launch(name, argument);
    return true;
}
