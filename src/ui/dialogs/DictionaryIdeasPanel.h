#pragma once

#include "dictionary/IdeaFitting.h"
#include "engine/CompiledProject.h"
#include "generators/NoteToolScope.h"
#include "model/SongRecords.h"
#include "ui/dialogs/ChordSourceSwitch.h"
#include "ui/dialogs/ToolHelpDock.h"
#include "ui/widgets/InstrumentControls.h"
#include "ui/widgets/ThemePainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// The Dictionary browser: a full-editor overlay in which the user filters the
// built-in ideas, fits one onto the Section it was opened for, hears it,
// compares it with the Section's notes and finally hands it to the editor to
// write. The panel never changes the song: it fits into its own copy and
// reaches playback, audition and the commit only through its callbacks, each
// of which may be left empty. Favourites and recent ideas live in this object
// only. Message thread only.
class DictionaryIdeasPanel : public juce::Component, public juce::ListBoxModel, public juce::Timer
{
public:
    DictionaryIdeasPanel();
    ~DictionaryIdeasPanel() override;

    // Commits the prepared phrase, given the song as the panel opened it; a
    // failure carries the text to show.
    std::function<juce::Result(const Dunvane::DictionaryIdeas::Prepared&, const Dunvane::Project&)> onUsePhrase;
    std::function<void(const Dunvane::CompiledTimeline&)> onStartPreview;
    std::function<void()> onStopPreview;
    std::function<void()> onClosed;
    std::function<void(Dunvane::ChordSource)> onChordSourceChanged;
    std::function<bool()> isPreviewPlaying;
    // Plays this song in place of the committed one; null withdraws it.
    std::function<void(const Dunvane::Project*)> onAudition;
    std::function<bool()> isHostPlaying;
    // The preview's position, 0..1 of its length; negative for none.
    std::function<double()> previewPosition;
    // The song's position inside that Section, 0..1; negative when it is not playing.
    std::function<double(int)> sectionPlayPosition;

    // Shows the panel over the Section at sectionIndex of its own copy of
    // project, fitting the idea chosen last.
    void open(const Dunvane::Project& project, int sectionIndex, Dunvane::ChordSource source);
    // Closes the open panel once its Section is no longer the active one or
    // the song differs from the copy it was opened with.
    void projectChanged(const Dunvane::Project& project, int activeSectionIndex);
    // The area the editor keeps for its help line; a new one relays the panel out.
    void setDockArea(juce::Rectangle<int> area);
    // Makes the idea at this catalogue index the chosen one and fits it.
    void choose(int ideaIndex);

    void applyFilters();
    void syncRoleToggles();
    void refreshPhrase();
    void usePhrase();
    void close();
    void toggleCompare();
    void togglePreview();
    void stopPreview();
    // -1 previous, +1 next visible idea.
    void step(int direction);
    void toggleFavourite();
    void resetFilters();

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::String getNameForRow(int row) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;
    void returnKeyPressed(int lastRowSelected) override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;
    void timerCallback() override;

    // The card inside the panel's bounds.
    juce::Rectangle<int> cardBounds() const;
    // Whether the harmony follows the Section's chords (the switch shows Chords).
    bool followsChords() const;

    // The published song the panel was opened from, when the opener has one:
    // while the same object comes back, the song has not changed.
    std::shared_ptr<const Dunvane::Project> openedFrom;
    // The song as opened and the Section it was opened for.
    Dunvane::Project project;
    int sectionIndex = -1;
    int chosenIdea = 0;
    Dunvane::DictionaryIdeas::Prepared preparedIdea;
    bool prepared = false;
    bool refreshingList = false;
    bool previewPlaying = false;
    int previewTicks = 0;
    double playheadFraction = -1.0;
    bool extending = false;
    std::vector<double> chordStarts;
    std::vector<int> visibleIdeas, recentIdeas;
    std::set<int> favourites;

    juce::OwnedArray<juce::ToggleButton> includeToggles;
    juce::OwnedArray<juce::TextButton> collectionButtons, roleButtons;

    // The Section as opened.
    std::vector<Dunvane::NoteEvent> sectionNotes;
    Dunvane::CompiledTimeline sectionTimeline;
    int sectionNoteCount = 0;
    std::vector<std::pair<double, juce::String>> sectionChords;

    ToolHelpDock helpDock;

    juce::Rectangle<int> listArea, previewArea, noteCountBox, rulerBox, rollBox, dockArea;

    juce::Label titleLabel, subtitleLabel, countLabel, headingLabel, nameLabel, descriptionLabel, roleHeadingLabel;
    juce::TextEditor searchBox;
    juce::ComboBox styleBox, densityBox, collectionBox, roleBox;
    DunvaneTheme::FadingListBox list{"Matching ideas"};
    juce::TextButton resetButton{"Reset filters"}, favouriteButton{"Favorite"}, previousButton{"<"}, nextButton{">"};
    ChordSourceSwitch chordSwitch;
    juce::ToggleButton extendToggle;
    Instrument::LedButton playButton{"Preview idea", false}, compareButton{"Ideas compare", true},
        cancelButton{"Close ideas browser", false}, useButton{"Use this phrase", false};

private:
    void applyThemeColours();
    void layoutTitleAndFilters(juce::Rectangle<int>& content);
    void layoutFilterColumn(juce::Rectangle<int> column);
    void layoutDetails(juce::Rectangle<int> column);
    void paintPreview(juce::Graphics& g);
    void setPreviewPlaying(bool playing);
    void audition();
    void showStatus(const juce::String& text);

    // Each idea's searchable text in lower case, in catalogue order.
    std::vector<juce::String> searchTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DictionaryIdeasPanel)
};
