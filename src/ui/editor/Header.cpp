/*
 * Sets up the header's controls and carries out what they start: key changes, the project library,
 * the help sheet and the projects folder. configureHeader wires the widgets to callbacks that run
 * later, and configureProjectTools creates the library and the unsaved-changes overlay. The
 * methods that open an overlay do nothing while it does not exist. Song edits go through songEdit
 * as a changed copy of the project, and syncInProgress keeps a refresh of the view from being
 * taken for a user's choice.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "dictionary/SectionChords.h"
#include "engine/DunvaneAudioProcessor.h"
#include "kit/Launcher.h"
#include "kit/PlatformFiles.h"
#include "ui/dialogs/ProjectDirtyOverlay.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/editor/HelpOverlay.h"
#include "ui/editor/ProjectLibraryFiles.h"

// The header: the pitch-source switch, the instance name, the song key and
// scale boxes, Projects with its library and folder, Panic and Help.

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

    // Sets up one half of a joined pair, so each button names the edge where it meets the other.
    // The number is what choosePitchSource receives, 0 for Live and 2 for Written; it is captured
    // by value because the callback outlives this call.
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
    // Moving the focus away also fires onFocusLost, so one press of Enter can reach
    // commitInstanceName twice. That method has to accept a second call with the same text.
    instanceNameEditor.onReturnKey = [this]
    {
        commitInstanceName();
        grabKeyboardFocus();
    };
    instanceNameEditor.onFocusLost = [this] { commitInstanceName(); };
    instanceNameEditor.onEscapeKey = [this]
    {
        // The stored name goes back before the focus moves, because losing the focus commits
        // whatever the field holds. The false argument keeps this from being reported as a text
        // change.
        instanceNameEditor.setText(processor.getProject().name, false);
        grabKeyboardFocus();
    };
    addAndMakeVisible(instanceNameEditor);

    const auto& names = pitchClassNames();
    // JUCE keeps id 0 for "nothing selected", so ids run from 1 to 12 for indexes 0 to 11.
    // songKeyChosen takes the one off again.
    for (int i = 0; i < 12; ++i)
        songRootBox.addItem(names[(size_t)i], i + 1);
    songRootBox.setName("Scale root");
    songRootBox.setMouseCursor(handCursor);
    songRootBox.setTooltip("Song key. Changing it transposes written notes in every Section that follows the song "
                           "scale. Undo restores the previous key and notes.");
    songRootBox.onChange = [this] { songKeyChosen(); };
    addAndMakeVisible(songRootBox);

    // Filled now so that the box has its items from the start, and again before each popup so that
    // the list is up to date when it opens.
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

    // Added hidden. A change in the cue's own layout lays out the whole header again, since its
    // neighbours share the same row.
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
        // Only raises a request flag and returns; the releasing itself happens where the flag is
        // read.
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
    // A refresh from the project also changes the box. Writing that back would turn a mere display
    // update into an edit.
    if (syncInProgress)
        return;
    const auto id = songRootBox.getSelectedId();
    if (id < 1)
        return;

    // Works on a copy, so a refused commit leaves the project as it was. Id 8, for example,
    // becomes root 7.
    auto song = processor.getProject();
    song.scale.root = id - 1;
    // A refused key: the refresh puts the box back to the song's key.
    songEdit.commit(song, {.undoStep = "Change song key",
                           .moveWrittenNotesWithScale = true,
                           .refresh = SongEdit::Refresh::onFailure});
}

void DunvaneAudioProcessorEditor::openProjectLibrary()
{
    if (projectLibrary == nullptr)
        return;
    // Has to run before projectDirty is passed to the overlay below.
    refreshProjectDirtyState(true);
    auto entries = Dunvane::makeProjectEntries(Dunvane::getSortedProjectFiles(Dunvane::getProjectsFolder()));
    const auto& loadedFile = processor.currentProjectFile;
    // If the loaded file is no longer on disk the key is empty, so the list is not pointed at a
    // file that is gone.
    const auto loadedKey = loadedFile.existsAsFile() ? loadedFile.getFullPathName() : juce::String();
    projectLibrary->setCurrentProject(loadedProjectKey(), projectDirty);
    projectLibrary->open(std::move(entries), loadedKey);
}

void DunvaneAudioProcessorEditor::showHelp()
{
    if (helpOverlay == nullptr)
        return;
    auto& content = helpOverlay->getContent();
    // An id function set in seams takes the place of the processor's own id.
    const auto id = seams.mcpInstanceId ? seams.mcpInstanceId() : processor.getMcpInstanceId();
    content.instanceId = id;
    content.instanceIdLabel.setText(id, juce::dontSendNotification);
    content.copyIdButton.setEnabled(id.isNotEmpty());
    // Set without notification, so that showing the present choice does not count as the user
    // making it.
    content.shareUsageToggle.setToggleState(processor.telemetry.isTelemetryEnabled(), juce::dontSendNotification);
    // An overlay that was never laid out has no size and would stay unseen, so it takes its
    // parent's whole area. One that already has a size is left alone.
    if ((helpOverlay->getWidth() == 0 || helpOverlay->getHeight() == 0) && helpOverlay->getParentComponent() != nullptr)
        helpOverlay->setBounds(helpOverlay->getParentComponent()->getLocalBounds());
    helpOverlay->setVisible(true);
    helpOverlay->toFront(false);
    // JUCE calls resized by itself only when the size changes. The content may have changed at the
    // same size, so the layout is asked for directly.
    helpOverlay->resized();
    // Comes last because JUCE gives the keyboard focus only to a component that is showing.
    helpOverlay->grabKeyboardFocus();
}

void DunvaneAudioProcessorEditor::configureProjectTools()
{
    // The editor owns both overlays, and their callbacks hold a pointer to the editor, so they
    // must not outlive it. Loading goes through the unsaved-changes decision first, while the
    // other actions run directly.
    projectLibrary = std::make_unique<ProjectLibraryOverlay>();
    projectLibrary->onSaveAs = [this](const juce::String& name, const juce::String& description)
    { saveProjectToLibrary(name, description); };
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
    // Creates the folder on first use. The second check below catches a failed creation, which
    // then ends in the status message without calling the opener.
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
