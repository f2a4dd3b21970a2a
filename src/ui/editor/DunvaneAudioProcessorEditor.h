#pragma once

#include "dunvane/BuildInfo.h"
#include "generators/MelodySettings.h"
#include "kit/ui/BrandTitle.h"
#include "kit/ui/EditorScaling.h"
#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/MidiFileSaveController.h"
#include "kit/ui/PopupMenuPlacement.h"
#include "kit/ui/SmoothScrolling.h"
#include "kit/ui/ThemeAttachment.h"
#include "midi/CantheraImportPlan.h"
#include "model/ScaleDetection.h"
#include "model/SongRecords.h"
#include "ui/dialogs/CantheraCueButton.h"
#include "ui/dialogs/DialogBackdrop.h"
#include "ui/dialogs/SectionScalePopover.h"
#include "ui/dialogs/ToolRail.h"
#include "ui/editor/AutoAdvanceButton.h"
#include "ui/editor/ContentWrapper.h"
#include "ui/editor/FeelSlider.h"
#include "ui/editor/ScaleNameBox.h"
#include "ui/editor/SectionMidiDragButton.h"
#include "ui/editor/SongEdit.h"
#include "ui/editor/TimedCallback.h"
#include "ui/timeline/ChordProgressionOverview.h"
#include "ui/timeline/SequenceStrip.h"
#include "ui/timeline/SustainLane.h"
#include "ui/timeline/TimelineRuler.h"
#include "ui/timeline/TimelineLabelRail.h"
#include "ui/timeline/TimelineViewport.h"
#include "ui/widgets/CoalescedUpdate.h"
#include "ui/widgets/NameTextEditor.h"
#include "ui/widgets/ThemePainting.h"
#include "ui/widgets/ThemedLookAndFeel.h"
#include "ui/widgets/TypedValueSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DunvaneAudioProcessor;
class DictionaryIdeasPanel;
namespace Dunvane::DictionaryIdeas
{
struct Prepared;
}
class RetouchPanel;
struct NoteToolPreview;
struct RetouchScope;

namespace Dunvane
{
struct NoteToolScope;
}
class HelpOverlay;
class PreviewingDialog;
class ProjectDirtyOverlay;
class ProjectLibraryOverlay;
class ToolHelpDock;
class TimelineCanvas;
struct PlayheadGeometry;

namespace tavrel
{
class DisplayMenu;
class OpenGLRendering;
class SupportDialog;
class ThemeMenu;
class UpdateChecker;
class WelcomeDialog;
struct HelpDialogConfig;
} // namespace tavrel

// The plug-in's one window. Every child lives in a single content component
// that has the window's logical size and is drawn scaled by the UI scale; the
// editor itself only sizes that component and keeps a resize grip in the
// corner. The editor holds no state the processor does not also hold: the
// song, its undo history and the play state live in the processor. While the
// window is open a 20 Hz timer keeps the views in step with playback and runs
// the status line at the foot of the window. Message thread only.
class DunvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::DragAndDropContainer,
                                    public juce::FileDragAndDropTarget,
                                    public juce::Timer,
                                    public juce::ChangeListener
{
public:
    // The editor's parts in files of their own, under the names the editor
    // gives them.
    using CoalescedUpdate = ::CoalescedUpdate;
    using AutoAdvanceButton = ::AutoAdvanceButton;
    using NameTextEditor = ::NameTextEditor;
    using TimelineViewport = ::TimelineViewport;
    using PlayheadGeometry = ::PlayheadGeometry;

    using TextButton = DunvaneTheme::KeyboardFocusComponent<juce::TextButton>;

    // What tests read back of the editor's work. The editor keeps one only
    // when its Seams carry it.
    struct Trace
    {
        juce::String lastUndoStepName; // the undo step a command began last
        int syncCount = 0;             // how many times the views were rebuilt from the song
        int frameCount = 0;            // display frames seen by the per-frame playhead update
        // The tool dialogs and the note-tools menu asked to open, each as its
        // command name and argument.
        juce::StringArray commandCalls;
        // Set: those dialogs and menus do not open; this runs in their place.
        std::function<void(const juce::String& name, const juce::String& argument)> launch;
    };

    // Where the editor reads the time and the display; tests replace them.
    struct Seams
    {
        std::function<double()> nowMs;                         // high-resolution ms
        tavrel::EditorScaling::DisplayArea displayArea;        // empty: the real display
        std::function<juce::Component*()> componentUnderMouse; // empty: the main mouse source's
        std::function<bool(const juce::File&)> openFolder;     // empty: tavrel::Launcher::getDefault()
        std::function<juce::String()> mcpInstanceId;           // empty: the processor's
        tavrel::UpdateChecker* updateChecker = nullptr;        // null: the processor's
        tavrel::MidiFileSaveController::Backend saveDialogs;   // incomplete: the native dialogs
        std::shared_ptr<Trace> trace;                          // null: nothing is traced
    };

    explicit DunvaneAudioProcessorEditor(DunvaneAudioProcessor& processor);
    DunvaneAudioProcessorEditor(DunvaneAudioProcessor& processor, Seams seams);
    ~DunvaneAudioProcessorEditor() override;

    // The processor's editor factory (DunvaneAudioProcessor::setEditorFactory).
    static juce::AudioProcessorEditor* create(DunvaneAudioProcessor& processor);

    // Dunvane's help: its topics and shortcuts, the MCP text, the version and
    // the maker's site on serviceHost (empty: links stay idle).
    static tavrel::HelpDialogConfig
    makeHelpDialogConfig(const juce::String& serviceHost = Dunvane::BuildInfo::webServiceHost,
                         const juce::String& chatInviteUrl = Dunvane::BuildInfo::chatInviteUrl);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void layoutContent();
    void sizeTimelineCanvas();
    void alignTimelineParts();

    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void showError(const juce::String& message);
    void showStatus(const juce::String& message);
    void updateHoverHelp(juce::Component* component);
    void applyTheme();

    // Whether the song differs from the one the project library loaded or
    // saved last (the active Section aside); true without such a baseline.
    bool hasUnsavedChanges() const;

    bool keyPressed(const juce::KeyPress& key) override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    void configureInspectorSlider(juce::Slider& slider, double minimum, double maximum, double interval,
                                  const juce::var& semanticStart, const juce::var& semanticEnd,
                                  const juce::var& visualKind);

    // Lays out one inspector cell: its title, its detail text when it fits,
    // and its slider.
    void layoutCardRow(int index, juce::Label& title, juce::Component& content, juce::Rectangle<int> cell);

    // How many times the views were rebuilt from the song; 0 untraced.
    int getSyncCount() const noexcept
    {
        return seams.trace != nullptr ? seams.trace->syncCount : 0;
    }

    // The trace the Seams carry; tests only, which give one.
    Trace& trace() const noexcept
    {
        jassert(seams.trace != nullptr);
        return *seams.trace;
    }

    TimelineCanvas& getTimelineCanvas() noexcept
    {
        return *timelineCanvas;
    }

    // Filled by the later pieces of the editor.
    void configureHeader();
    void configureSequenceControls();
    void configureProjectTools();
    void configurePerformPage();
    void syncFromProject();
    void updatePlayheads(const std::shared_ptr<const Dunvane::Project>& project);
    void updateHelpButton();
    void flushPendingKnobEdits();
    void layoutHeader(juce::Rectangle<int> header);
    void positionRetouchPanel();
    void refreshProjectDirtyState(bool force);
    void refreshCantheraImportButton(bool force);
    void updateModeControls(const Dunvane::Project& project, const juce::String& chordName);
    void markProjectClean();

    // Members, in the order in which they are built.
    tavrel::ThemeAttachment themeAttachment;
    DunvaneAudioProcessor& processor;
    DunvaneTheme::LookAndFeel lookAndFeel;
    tavrel::PopupMenuPlacement::Host popupHost;
    bool syncInProgress = false, commitRefresh = false, syncDeferred = false;
    tavrel::KeyboardNavigationFocus::Tracker focusTracker;
    std::unique_ptr<DictionaryIdeasPanel> ideasPanel;
    tavrel::MidiFileSaveController midiSaveController;
    std::unique_ptr<HelpOverlay> helpOverlay;
    std::unique_ptr<tavrel::SupportDialog> supportDialog;
    std::unique_ptr<tavrel::WelcomeDialog> welcomeDialog;
    std::unique_ptr<ProjectLibraryOverlay> projectLibrary;
    std::unique_ptr<ProjectDirtyOverlay> projectDirtyOverlay;
    juce::String statusText, helpDockText;
    int statusTicks = 0;
    bool statusIsError = false;
    std::unique_ptr<juce::Component> referenceDialog, midiImportDialog, cantheraImportDialog, activeToolPanel;
    DialogBackdrop dialogBackdrop;
    int shownPatternIndex = 0;
    int lastSyncedSectionIndex = -1;
    bool lastProgressionBound = false;
    std::shared_ptr<const Dunvane::Project> shownProject;
    int lastSyncedPatternIndex = -1;
    std::pair<int, int> followedPlayPosition{-1, -1};
    bool mouseIsDown = false;
    double lastMouseActivityMs = -1e12;
    int renamingSectionIndex = -1;
    bool committingSectionName = false;
    int headerBandBottom = 0;
    juce::Rectangle<int> sectionRowArea, timelineCardArea, inspectorArea, feelCardArea, noteCardArea;
    TextButton writeButton, revertButton;
    // The "Modified" state the library shows last (the loaded project's
    // record itself lives in the processor, for the life of the instance).
    bool projectDirty = false;
    std::shared_ptr<const Dunvane::Project> editStateProject, editStateWritten;
    double editStateCheckMs = 0.0;
    bool writeRevertCached = false;
    bool humanizePending = false, driftPending = false;
    int feelSectionIndex = -1;
    CoalescedUpdate feelCommitUpdate, feelPreviewUpdate, noteKnobPreviewUpdate;
    bool velocityPending = false, chancePending = false, noteKnobCommitted = false;
    std::optional<Dunvane::Section> feelBaseline, noteKnobBaseline;
    int noteKnobSectionIndex = -1;
    double lastPreviewVelocity = 0.0, lastPreviewChance = 0.0;
    std::shared_ptr<const Dunvane::Project> noteKnobPreviewSource;
    Dunvane::Project noteKnobPreviewProject;
    bool feelDragActive = false;
    FeelSlider* feelTxnSlider = nullptr;
    bool feelTxnByWheel = false;
    juce::UndoableAction* feelTxnLastAction = nullptr;
    juce::Time feelTxnTime;
    juce::uint32 lastFeelChangeMs = 0;
    TimedCallback feelTransactionCloser;
    int lastPitchSource = 0, scaleStepCount = 7;
    tavrel::BrandTitle brandTitle;
    juce::Label pitchSourceStatus;
    TextButton liveButton, writtenButton;
    NameTextEditor instanceNameEditor;
    juce::ComboBox songRootBox;
    ScaleNameBox songScaleBox;
    std::vector<Dunvane::ScaleCandidate> scaleCandidates;
    SectionMidiDragButton sectionDragButton;
    TextButton undoButton, redoButton, projectsButton, panicButton, helpButton;
    CantheraCueButton cantheraCue;
    std::unique_ptr<Dunvane::CantheraImport::LeaderWatch> leaderWatch;
    std::optional<Dunvane::CantheraImport::ImportPlan> pendingCantheraImport;
    // Set when the next refresh must plan the import again (the dialog closed).
    bool projectChangedSinceBufferCheck = true;
    std::int64_t lastCantheraPollMs = 0;
    bool cantheraPolled = false;
    juce::Label sectionsLabel;
    AutoAdvanceButton autoAdvanceButton;
    SequenceStrip sequenceStrip{"Section"};
    DunvaneTheme::FadingViewport stripViewport;
    juce::TextEditor sectionNameEditor;
    SectionScalePopover sectionScalePopover;
    juce::Label sectionHeading;
    TextButton sectionLengthButton, snapButton;
    juce::Label inspectorScopeLabel, noteScopeLabel, feelTitle, noteTitle;
    TimelineViewport timelineViewport;
    std::unique_ptr<TimelineCanvas> timelineCanvas;
    TimelineRuler timelineRuler;
    tavrel::SmoothViewport sustainViewport;
    SustainLane sustainLane;
    DunvaneTheme::WellCorners timelineWell;
    juce::Rectangle<int> timelineWellArea;
    ToolRail toolRail;
    juce::ComboBox timelineZoomBox;
    TextButton zoomOutButton, zoomInButton;
    ChordProgressionOverview progressionOverview;
    TextButton harmonyButton, holdButton;
    FeelSlider humanizeSlider, driftSlider;
    std::array<juce::Label, 2> feelRowTitles;
    DunvaneTheme::TypedValueSlider velocitySlider, chanceSlider;
    std::array<juce::Label, 2> noteRowTitles;
    std::array<juce::Rectangle<int>, 4> cardCells;
    std::array<juce::Label, 4> cardDetails;
    juce::Label helpDock;
    juce::Rectangle<int> bottomBarArea;
    ContentWrapper contentWrapper;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;
    std::unique_ptr<tavrel::EditorScaling> scaling;
    std::unique_ptr<tavrel::OpenGLRendering> openGL;
    std::unique_ptr<tavrel::ThemeMenu> themeMenu;
    std::unique_ptr<tavrel::DisplayMenu> displayMenu;
    std::unique_ptr<juce::VBlankAttachment> vblank;

    // Header and Section row: the commands their handlers call.
    void choosePitchSource(int source);
    void commitInstanceName();
    void refreshScaleMenu();
    void onScaleChosen();
    // Song settings (commands/SongSettingsCommands.cpp). The reference dialog
    // turns adaptive notes into fixed pitches on one harmony; it converts
    // only the song it opened on.
    void showReferenceDialog(bool show);
    void onReferenceDialogResult(int result);
    // Gives the open reference dialog's chord field readable text and outline.
    void applyChordFieldColours();
    std::optional<Dunvane::Project> referenceDialogOpening;
    void showCantheraImport();
    // Sibling import (commands/CantheraImportCommands.cpp).
    void closeCantheraImport();
    bool isCantheraCueCovered() const;
    static juce::String importSummaryText(const Dunvane::CantheraImport::ImportPlan& plan);
    static juce::String cantheraImportStatus(const Dunvane::CantheraImport::ImportReport& report);
    void showSectionMenu(int sectionIndex);
    // Project file commands (commands/ProjectFileCommands.cpp). Each failure
    // changes neither the song nor a library file and says why in the status
    // line, and in the library's own status line when it came from there.
    // Saves from the library's form: the loaded project's file when the name
    // is the loaded project's, else the file of the library entry so named,
    // else a new file; an existing file is replaced only once confirmed.
    void saveProjectToLibrary(const juce::String& name, const juce::String& description);
    void saveProjectFile(const juce::String& name, const juce::String& description, const juce::File& target,
                         bool targetExists);
    // Writes the song to target; the error text, empty on success.
    juce::String writeProjectFile(const juce::String& name, const juce::String& description, const juce::File& target,
                                  bool overwrite);
    // Saves the song as a new library file, then runs then; the error text.
    juce::String saveProjectAs(const juce::String& name, const juce::String& description,
                               const std::function<void()>& then);
    // Loads file, first asking what becomes of unsaved changes.
    void runAfterProjectDirtyDecision(const juce::File& file);
    bool loadProjectFile(const juce::File& file);
    void deleteProject(const juce::File& file);
    // Reports a library command's failure in both status lines.
    void showLibraryError(const juce::String& message);
    // The name the loaded project goes by: its own, else its file's.
    juce::String loadedProjectName() const;
    // The library's key of the loaded project's file; empty for none.
    juce::String loadedProjectKey() const;

    // The header rectangle for the window's present logical size.
    juce::Rectangle<int> headerArea() const;
    // The projects folder, created when missing, opened in the file browser;
    // a folder that cannot be made or opened is reported in the library.
    void openProjectsFolder();

    // The restore error shown last, so that each is shown once.
    juce::String shownRestoreError;

    // Tool dialog previews: set by the preview toggles of the melody or
    // performance dialog (tool) and of the sibling-import dialog while their
    // preview is believed to play; the timer clears them once it has ended.
    bool toolPreviewPlaying = false;
    bool cantheraPreviewPlaying = false;
    // The preview sounds, or a request waits that no audio block took yet.
    bool previewIsSounding() const;
    // Project sync and view refresh
    void syncSongControls(const Dunvane::Project& project);
    void refreshWriteRevertButtons(bool compare);
    void activateSection(int sectionIndex);
    void refreshToolRailAndOverview(const Dunvane::Project& project);
    void refreshEditToolButtons(const Dunvane::Project& project);
    void syncSequenceStrip(const Dunvane::Project& project);
    void syncNoteInspector();
    void updateInspectorScopeTexts();
    void refreshInspector();
    // The Pattern note ids of the selected notes that hold through the whole Section.
    std::vector<juce::String> selectedWrittenNoteIds() const;
    void updateSnapLabel();
    // A menu button's width: its text without the drop-down arrow, bold
    // 13 point, plus room for the arrow when it has one.
    static int menuButtonWidth(const juce::String& text);
    void beginSectionRename(int sectionIndex);

    // Section commands. Each changes a copy of the song, hands it to the
    // processor as an undoable change and reports in the status line; a
    // refused one changes nothing. Each is an undo step of its own: a step
    // left open by an earlier change (a scale chosen in the popover, say)
    // must not be taken back with it.
    void addSection();
    void commitSectionName(); // the inline name field's text
    void deleteSection(int sectionIndex);
    void duplicateSection(int sectionIndex);
    void moveSection(int from, int to); // to: the gap between tiles, 0..count
    void setSectionDuration(double beats);
    void scaleSectionTime(double factor); // 0.5 twice as fast, 2 twice as slow
    void copyProgression(int targetIndex, int sourceIndex);
    void toggleProgressionSound();
    // Where Section sectionIndex plays, 0..1, run on from the last audio
    // block with the tempo; -1 when it is not the Section playing.
    double sectionPlayPosition(int sectionIndex) const;

    // Section menus and the octave bake (commands/SectionMenus.cpp,
    // commands/OctaveBakeCommand.cpp). Each menu is built apart from its
    // result handler, which does nothing once the song changed since the
    // menu opened (showSectionMenu and showSectionTimingMenu open them).
    // What a Section menu's choice acts on: the Section and the song as they
    // were when the menu opened.
    struct SectionMenuOpening
    {
        int sectionIndex = -1;
        int repeatCount = 1;
        Dunvane::Project project;
    };
    juce::PopupMenu buildSectionMenu(const Dunvane::Project& project, int sectionIndex) const;
    void onSectionMenuResult(int id, const SectionMenuOpening& opened);
    // The length half (durationHalf) or the snap half, for the shown Section.
    juce::PopupMenu buildSectionTimingMenu(const Dunvane::Project& project, bool durationHalf) const;
    void onSectionTimingMenuResult(int id, bool durationHalf, const Dunvane::Project& opened);
    // The timeline's own triplet snap step in beats; 0 or less clears it.
    void setTripletSnap(double step);
    // Folds the Section's register offsets into its notes as one undo step
    // of its own.
    void bakeOctave(int sectionIndex);

    // The pair Write and Revert were last compared for, and the result.
    std::shared_ptr<const Dunvane::Project> writeRevertCurrent, writeRevertWritten;
    // The edit-state comparison: the pair seen last (editStateProject,
    // editStateWritten, changed at editStateCheckMs) and the pair compared last.
    std::shared_ptr<const Dunvane::Project> comparedProject, comparedWritten;
    bool editStateCompared = false;
    double lastComparisonMs = 0.0;

private:
    void construct();
    void showRestoreErrorIfNew();
    double nowMs() const;
    void followPlayPosition();
    void refreshStatusLine();

    // Tool dialog previews
    void followToolDialogPreviews();

    // Hover help: the dialog on show whose help line takes the hover help,
    // and that line; none while no such dialog shows.
    std::pair<juce::Component*, ToolHelpDock*> findDialogHelpDock() const;

    Seams seams;
    friend class SongEdit; // traces the undo steps it begins

public:
    // Perform page
    // Settles pending inspector edits before an undo or a redo: commits them,
    // forgets the open Feel step and ends their audition.
    void settleKnobEditsForUndo();
    // The refresh's first step: a pending edit of a Section that is no
    // longer the active one is written into that Section.
    void settlePendingKnobEdits();
    // Feel changes of one gesture, one wheel burst, or a drag with the
    // double-click that follows it share one undo step named "Feel".
    void beginFeelTransaction(FeelSlider& slider);
    void closeFeelTransaction();
    bool feelActionIsLatest() const;
    // Writes the Feel slider values named by the flags into every Pattern.
    void applyFeel(Dunvane::Section& section, bool humanize, bool drift) const;
    // Writes the pending note-knob values into the canvas's selected notes.
    void applyNoteKnobs();
    static void styleLabel(juce::Label& label, const juce::String& text, float fontHeight,
                           juce::Justification justification);

    void feelDragStarted(FeelSlider& slider);
    void feelValueChanged(FeelSlider& slider);
    void feelDragEnded(FeelSlider& slider);
    void previewFeel();
    void noteKnobDragStarted(int index);
    void noteKnobValueChanged(int index);
    void noteKnobDragEnded(int index);
    void chooseTool(int tool);
    // Wires the canvas, ruler, overview and sustain lane to the editor.
    void connectTimeline();
    void barsChosen(const Dunvane::BarSet& bars);
    void barSelectionCleared();

    // The editing commands the perform page calls.
    void commitFeel();
    void beginNoteKnobGesture(const char* transactionName);
    void scheduleNoteKnobPreview(int index);
    void finishNoteKnobGesture();
    void previewNoteKnobs();
    // Takes the timeline's edited flat Section back into the active
    // Section's Patterns as one undoable change, keeping the selected notes
    // selected. An edit of a song that changed meanwhile is dropped.
    void commitSectionEdit(const Dunvane::Performance& edited);
    void writeNoteKnobsToProject(const bool flags[2]);
    // Whether the song is still the one the views were built from.
    bool displayedProjectIsCurrent();
    juce::String activeSectionKey();
    juce::String noteSelectionKey();
    // MIDI export and import (commands/MidiExportCommands.cpp,
    // commands/MidiImportCommands.cpp, FileDragAndDrop.cpp). Each failure is
    // a status line error and leaves the song as it was.
    // Writes the active Section into a new export folder; empty on failure.
    // With sayWritten the status line names what was written; Save to Disk
    // leaves that to its own report, once the user's file exists.
    juce::File createSectionMidiFile(bool sayWritten = true);
    bool exportSectionMidi(const juce::File& file, const Dunvane::Project& project, const juce::String& chordName,
                           bool sayWritten = true);
    void showMidiExportMenu();
    void copySectionMidi();
    void chooseMidiExportFile();
    // The Section a file dropped at an editor point goes to: the strip tile
    // under it, else the active Section.
    int dropTargetSection(int x, int y);
    // Opens the import dialog for a MIDI file into a Section from a Pattern on.
    void showMidiImport(const juce::File& file, int sectionIndex, int patternIndex);
    void showSectionTimingMenu(bool lengthMenu);
    void showNoteToolsMenu(std::optional<juce::Point<int>> position);
    void showRetouchTool(int kind);
    void showPerformanceTool(int mode);
    void showMelodyTool();
    void openIdeasBrowser();
    // Writes the ideas panel's phrase as one undo step, unless the song
    // changed since the panel opened on it.
    juce::Result useDictionaryPhrase(const Dunvane::DictionaryIdeas::Prepared& prepared, const Dunvane::Project& opened);
    void toggleHoldNote();

    // Note commands and note knobs (commands/NoteCommands.cpp).
    // The grid's note-tools menu for the song given; its handler does
    // nothing once the editor is gone, the view switched between notes and
    // progression, or the song is no longer the one the menu opened on.
    juce::PopupMenu buildNoteToolsMenu(const Dunvane::Project& project) const;
    std::function<void(int)> noteToolsMenuHandler(Dunvane::Project opened);
    // The written pitches of the active Section become the held keys,
    // lowest pitch to lowest key.
    void followHeldKeys();
    // Forgets the knob drag's preview candidate, built or not yet played.
    void dropNoteKnobCandidate();
    bool noteKnobCandidateReady = false;

    // Tool results (commands/RetouchAndToolResultCommands.cpp). A note tool
    // never edits the song while its dialog is open: each preview run builds
    // a candidate, and applyToolResult makes it one undo step or drops it.
    // The song as it stood when the open tool dialog opened; empty otherwise.
    std::shared_ptr<const Dunvane::Project> toolBaseline;
    // Whether the song is still the one the open tool started from (the
    // active Section aside).
    bool isToolBaselineCurrent() const;
    // Runs tool over one Section into preview; its result only on success.
    juce::Result runNoteTool(const Dunvane::Project& project, const Dunvane::NoteToolScope& scope,
                             const std::function<juce::Result(Dunvane::Performance&)>& tool,
                             NoteToolPreview& preview);
    // Keeps (apply) or drops the preview and closes the tool; true only when
    // a change was committed. A song changed meanwhile is never overwritten.
    bool applyToolResult(NoteToolPreview& preview, bool apply, const std::vector<juce::String>& selectionAtOpen,
                         const juce::String& transactionName, const juce::String& statusText,
                         bool selectWrittenNotes);
    // Every change of the song commits through here.
    SongEdit songEdit{*this};
    // Re-counts the panel's target from the scope and re-runs its preview.
    void updateRetouchScope(RetouchPanel& panel, const Dunvane::Project& project, int sectionIndex,
                            RetouchScope& scope);
    // The rail and the timeline card: where tool panels may go.
    juce::Rectangle<int> toolWorkArea() const;

    // Melody and performance tools (commands/MelodyAndPerformanceCommands.cpp).
    // The choices the last melody dialog closed with, applied or not.
    std::optional<Dunvane::MelodySettings> rememberedMelodySettings;
    // The performance dialog's octave ranges at its last close: lowest
    // octaves (Arpeggio, Chop, Bassline), then octave counts.
    std::optional<std::array<int, 6>> rememberedOctaveRanges;
    // Stops the tool preview, then with start plays the candidate Section
    // (the Section as it was opened before any successful run).
    void playToolPreview(bool start, const NoteToolPreview& preview, const Dunvane::Project& opening,
                         int sectionIndex, PreviewingDialog& dialog);
    // Puts a melody or performance dialog in the tool slot, 900 wide and
    // centred over the dimmed backdrop, runs its first preview and makes it
    // modal with focus.
    void presentToolDialog(std::unique_ptr<PreviewingDialog> dialog, int preferredHeight,
                           const std::function<void()>& firstPreview);
    // Stops the tool preview and commits or drops the candidate; a commit
    // chooses again the notes in the bars chosen at opening.
    void closeToolDialog(NoteToolPreview& preview, bool apply, const std::vector<juce::String>& selectionAtOpen,
                         const std::optional<Dunvane::BarSet>& barsAtOpen, const juce::String& transactionName,
                         const juce::String& statusText);

private:
    // Records a tool dialog's or the note-tools menu's opening in the trace;
    // true when the trace's stand-in ran in its place.
    bool tracedLaunch(const juce::String& name, const juce::String& argument = {});
    // Header, Section row and keyboard shortcuts.
    enum class Shortcut
    {
        none,
        selectAll,
        undo,
        redo,
        duplicate,
        copy,
        cut,
        paste,
        remove,
        arrow,
        length,
        velocity
    };
    static Shortcut classifyShortcut(const juce::KeyPress& key);
    static int shortcutLengthIndex(const juce::KeyPress& key); // -1: not a length key
    static int shortcutVelocity(const juce::KeyPress& key);    // -1: not a velocity key
    void songKeyChosen();
    void openProjectLibrary();
    void showHelp();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DunvaneAudioProcessorEditor)
};
