/*
 * Drives a DictionaryIdeasPanel through its public members as a user and a host would. Opening it
 * with a song or choosing an idea fits that idea to the Section and fills prepared and
 * preparedIdea, which the buttons, the status text, the roll and the audition callback then use.
 * The fixture plays the host: its flags and positions answer the panel's questions, and its
 * vectors and counters hold what the panel reported. Time passes when a test calls timerCallback
 * itself, so the order of setting a flag and ticking matters. The chosen idea and the recent list
 * outlast closing, and several tests rely on that.
 */
#include "ui/dialogs/DictionaryIdeasPanel.h"

#include "dictionary/Catalogue.h"
#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemedLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// The Dictionary browser on its own, with callbacks that record what it asks
// for: filtering, fitting and its texts, preview and audition, the timer,
// keys and closing, its painting against the palette, and renderings in
// every theme variant.

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
// A Written song whose active 8-beat Section holds two chords and `notes`
// fixed notes (velocity 90), with or without its progression.
Project ideasSong(int notes, bool withProgression = true, int repeats = 1)
{
    // The pattern is one pass of 8 beats. Its notes follow each other every half beat, so 12 of
    // them end at beat 6 and 16 would fill it. The progression holds pitches 48, 52, 55 for beats
    // 0 to 4 and 53, 57, 60 for beats 4 to 8. With repeats 2 the Section lasts 16 beats while its
    // pass stays at 8.
    auto pattern = makePattern("Main", "Melody", 8.0);
    for (int i = 0; i < notes; ++i)
        pattern.notes.push_back(aNote("n" + juce::String(i)).at(i * 0.5).lasting(0.5).velocity(90).fixed(60 + i % 7));
    for (const auto pitch : {48, 52, 55})
        if (withProgression)
            pattern.progression.push_back(fixedNote("c" + juce::String(pitch), 0.0, 4.0, pitch));
    for (const auto pitch : {53, 57, 60})
        if (withProgression)
            pattern.progression.push_back(fixedNote("f" + juce::String(pitch), 4.0, 4.0, pitch));
    return aProject().sections({aSection("Verse").withProgression(withProgression).repeats(repeats).patterns({pattern})});
}

// The first catalogue idea whose one pass lasts this many beats.
int ideaOfPassLength(double beats)
{
    // Lengths are floating point, so they are compared within 1e-9. A catalogue without such an
    // idea gives -1, which callers must rule out before they use the result as an index.
    const auto& all = DictionaryIdeas::all();
    for (size_t i = 0; i < all.size(); ++i)
        if (std::abs(DictionaryIdeas::passLength(all[i]) - beats) < 1e-9)
            return (int)i;
    return -1;
}

// Holds the panel inside a parent that carries the look and feel, together with the answers the
// panel asks for and the records of what it did. gtest builds a new fixture for each test, so
// records, favourites and recent ideas set in these members start afresh. Tests that open the
// panel several times therefore share history within one test.
class DictionaryIdeasPanelTest : public GuiTest
{
protected:
    DictionaryIdeasPanelTest()
    {
        resetThemeState();
        parent.setLookAndFeel(&lookAndFeel);
        parent.setSize(1360, 820);
        parent.addChildComponent(panel);
        panel.setBounds(parent.getLocalBounds());

        // The result returned here decides what happens next: success lets the panel close and
        // remember the idea, while a failure set in useResult keeps it open with the message.
        panel.onUsePhrase = [this](const DictionaryIdeas::Prepared& prepared, const Project&)
        {
            usedNotes.push_back(prepared.preview.notes.size());
            return useResult;
        };
        panel.onStartPreview = [this](const CompiledTimeline& timeline) { started.push_back(timeline.notes.size()); };
        panel.onStopPreview = [this] { ++stops; };
        panel.onClosed = [this] { ++closes; };
        panel.onChordSourceChanged = [this](ChordSource source) { sources.push_back(source); };
        panel.isPreviewPlaying = [this] { return previewSounds; };
        // Records the address alone. Tests compare it with the panel's own preparedIdea.project or
        // with null and do not read through it, because the panel changes that project in place at
        // each fit.
        panel.onAudition = [this](const Project* song) { auditions.push_back(song); };
        panel.isHostPlaying = [this] { return hostPlays; };
        panel.previewPosition = [this] { return previewAt; };
        panel.sectionPlayPosition = [this](int) { return sectionAt; };
    }

    // Closing here, in the body, lets the panel's callbacks run while the counters and vectors
    // they write to still exist; those are declared after the panel and so are destroyed before
    // it. The look and feel is taken off the parent afterwards, since JUCE expects no component to
    // use one that is being deleted.
    ~DictionaryIdeasPanelTest() override
    {
        if (panel.isVisible())
            panel.close();
        parent.setLookAndFeel(nullptr);
        resetThemeState();
    }

    void open(const Project& song, ChordSource source = ChordSource::chords)
    {
        panel.open(song, 0, source);
    }

    // Types a search (the text box tells its listeners later; the test at once).
    void search(const juce::String& text)
    {
        panel.searchBox.setText(text, false);
        panel.applyFilters();
    }

    juce::Image snapshot()
    {
        // The panel dims its surroundings with a translucent colour, so the colour underneath must
        // be known for the expected pixels to be worked out with over.
        return render(panel, theme::crust);
    }

    juce::Colour pixel(const juce::Image& image, juce::Point<int> at)
    {
        return image.getPixelAt(at.x, at.y);
    }

    // The colour over the crust backdrop.
    static juce::Colour over(juce::Colour background, juce::Colour colour)
    {
        return background.overlaidWith(colour);
    }

    DunvaneTheme::LookAndFeel lookAndFeel;
    juce::Component parent;
    DictionaryIdeasPanel panel;

    juce::Result useResult = juce::Result::ok();
    std::vector<size_t> usedNotes, started;
    int stops = 0, closes = 0;
    std::vector<ChordSource> sources;
    std::vector<const Project*> auditions;
    bool previewSounds = true, hostPlays = false;
    double previewAt = -1.0, sectionAt = -1.0;
};

//==============================================================================
TEST_F(DictionaryIdeasPanelTest, SearchIgnoresCaseAndSpacingAndNeedsEveryWord)
{
    open(ideasSong(12));
    const auto visibleFor = [this](const juce::String& text)
    {
        // The lambda returns a copy of the list, so a result such as pianoArp stays as it was when
        // later searches rebuild visibleIdeas.
        search(text);
        return panel.visibleIdeas;
    };

    const auto all = visibleFor("");
    EXPECT_EQ(all.size(), DictionaryIdeas::all().size());
    const auto pianoArp = visibleFor("piano arp");
    ASSERT_FALSE(pianoArp.empty());
    EXPECT_LT(pianoArp.size(), all.size());
    EXPECT_EQ(visibleFor("PIANO  arp"), pianoArp);
    EXPECT_EQ(visibleFor("\tpiano\t arp "), pianoArp);
    // Every word must occur: "piano" alone finds at least as many.
    EXPECT_GE(visibleFor("piano").size(), pianoArp.size());

    EXPECT_TRUE(visibleFor("zzyzxnotaword").empty());
    EXPECT_FALSE(panel.list.isVisible());
    EXPECT_EQ(panel.countLabel.getText(), "0 ideas");
}

TEST_F(DictionaryIdeasPanelTest, EmptyFavoritesKeepTheChosenIdeaOutsideTheFilter)
{
    open(ideasSong(12));
    panel.choose(5);
    panel.applyFilters();
    EXPECT_EQ(panel.headingLabel.getText(), "SELECTED IDEA");

    // Button 1 of the collection row shows the favourites, of which there are none yet. The filter
    // empties the list but must not change the chosen idea, since the result on the right still
    // belongs to it.
    panel.collectionButtons[1]->onClick();
    EXPECT_TRUE(panel.collectionButtons[1]->getToggleState());
    EXPECT_TRUE(panel.visibleIdeas.empty());
    EXPECT_FALSE(panel.list.isVisible());
    EXPECT_EQ(panel.countLabel.getText(), "0 ideas");
    EXPECT_EQ(panel.headingLabel.getText(), "SELECTION KEPT | OUTSIDE FILTER");
    EXPECT_EQ(panel.chosenIdea, 5);
    EXPECT_EQ(panel.nameLabel.getText(), DictionaryIdeas::all()[5].displayName);

    // The empty list's message is painted where the list was: its text lies
    // on the card's base.
    const auto image = snapshot();
    saveRendering(image, "dictionary", "panel-empty-favorites");
    const auto message = panel.listArea.reduced(12);
    EXPECT_GT(countPixelsNear(image, message, theme::subtext0, 40), 10);
    EXPECT_TRUE(coloursNear(pixel(image, panel.listArea.getTopLeft() + juce::Point<int>(2, 2)), theme::base, 2));

    // A favourite shows once saved, with its star.
    panel.toggleFavourite();
    // Saving the favourite must refresh the open collection at once: the list goes from empty to
    // idea 5, and the heading no longer says that the selection is outside the filter.
    EXPECT_EQ(panel.visibleIdeas, (std::vector<int>{5}));
    EXPECT_TRUE(panel.favouriteButton.getToggleState());
    EXPECT_EQ(panel.countLabel.getText(), "1 idea");
    EXPECT_EQ(panel.headingLabel.getText(), "SELECTED IDEA");
}

TEST_F(DictionaryIdeasPanelTest, RecentKeepsEachUsedIdeaOnceMostRecentFirst)
{
    const auto song = ideasSong(12);
    // The recent list grows as {3}, {7, 3}, {3, 7}: using idea 3 again moves it to the front.
    // Without removing the earlier entry it would end as {3, 7, 3}.
    for (const auto idea : {3, 7, 3})
    {
        open(song);
        panel.choose(idea);
        panel.usePhrase();
        EXPECT_FALSE(panel.isVisible());
    }
    EXPECT_EQ(panel.recentIdeas, (std::vector<int>{3, 7}));

    open(song);
    panel.collectionBox.setSelectedItemIndex(2, juce::sendNotificationSync);
    EXPECT_EQ(panel.visibleIdeas, (std::vector<int>{3, 7}));
}

TEST_F(DictionaryIdeasPanelTest, RowsNameThemselvesAndPreviousAndNextWalkTheList)
{
    open(ideasSong(12));
    const auto& first = DictionaryIdeas::all()[(size_t)panel.visibleIdeas[0]];
    EXPECT_EQ(panel.getNameForRow(0),
              first.displayName + ", " + first.category + ", " + first.style + ", " + first.density);
    // Row numbers outside the list, here -1 and one past the end, must give an empty name and not
    // reach into the catalogue.
    EXPECT_EQ(panel.getNameForRow(-1), "");
    EXPECT_EQ(panel.getNameForRow(panel.getNumRows()), "");

    panel.choose(panel.visibleIdeas[0]);
    panel.applyFilters();
    // The first row has nothing before it. After one step the second row is chosen, the list
    // selection follows, and Previous becomes available.
    EXPECT_FALSE(panel.previousButton.isEnabled());
    panel.step(1);
    EXPECT_EQ(panel.chosenIdea, panel.visibleIdeas[1]);
    EXPECT_TRUE(panel.previousButton.isEnabled());
    EXPECT_EQ(panel.list.getSelectedRow(), 1);

    // Outside the filter, previous goes to the last row and next to the first.
    search(first.displayName);
    // Both conditions are needed for the step below: the search must find something, and the idea
    // chosen by step(1) must not be in it. Then no current row exists to count from, and step(-1)
    // has to pick the last one.
    ASSERT_FALSE(panel.visibleIdeas.empty());
    ASSERT_TRUE(std::find(panel.visibleIdeas.begin(), panel.visibleIdeas.end(), panel.chosenIdea)
                == panel.visibleIdeas.end());
    EXPECT_TRUE(panel.previousButton.isEnabled() && panel.nextButton.isEnabled());
    panel.step(-1);
    EXPECT_EQ(panel.chosenIdea, panel.visibleIdeas.back());
}

TEST_F(DictionaryIdeasPanelTest, TheRoleFilterTicksTheMatchingIncludeToggles)
{
    open(ideasSong(12));
    const auto& all = DictionaryIdeas::all();
    // Looks at an idea's tracks, not at its category. The two can differ, and the role filter
    // adjusts the toggles by track.
    const auto hasTrack = [](const DictionaryIdeas::Idea& idea, const juce::String& role)
    { return std::any_of(idea.roles.begin(), idea.roles.end(), [&](const auto& r) { return r.role == role; }); };

    // An idea with a Bass track among others: only that toggle stays ticked.
    const auto withBass = std::find_if(all.begin(), all.end(), [&](const auto& idea)
                                       { return idea.roles.size() > 1 && hasTrack(idea, "Bass"); });
    ASSERT_NE(withBass, all.end());
    panel.choose((int)(withBass - all.begin()));
    panel.roleButtons[2]->onClick();
    ASSERT_EQ(panel.roleBox.getText(), "Bass");
    for (auto* toggle : panel.includeToggles)
        EXPECT_EQ(toggle->getToggleState(), toggle->getButtonText() == "Bass") << toggle->getButtonText();

    // An idea whose category is Bass but that has no Bass track keeps its toggles.
    const auto categoryOnly = std::find_if(all.begin(), all.end(), [&](const auto& idea)
                                           { return idea.category == "Bass" && !hasTrack(idea, "Bass"); });
    // The catalogue may hold no such idea, in which case this part is passed over.
    if (categoryOnly != all.end())
    {
        panel.roleBox.setSelectedItemIndex(0, juce::sendNotificationSync);
        panel.choose((int)(categoryOnly - all.begin()));
        // Unticked by hand as a marker: if the filter rewrote the toggles although no track
        // matches, this one could come back ticked.
        panel.includeToggles[0]->setToggleState(false, juce::dontSendNotification);
        panel.roleButtons[2]->onClick();
        EXPECT_FALSE(panel.includeToggles[0]->getToggleState());
    }

    // "Any role" and "Performance" tick them all again; Reset does too.
    panel.roleButtons[1]->onClick();
    for (auto* toggle : panel.includeToggles)
        EXPECT_TRUE(toggle->getToggleState());
    // Both changes are made without notification, so they leave a state that resetFilters itself
    // must undo: the search text, the role and the unticked toggle.
    panel.includeToggles[0]->setToggleState(false, juce::dontSendNotification);
    panel.searchBox.setText("piano", juce::dontSendNotification);
    panel.resetFilters();
    EXPECT_EQ(panel.searchBox.getText(), "");
    EXPECT_EQ(panel.roleBox.getSelectedItemIndex(), 0);
    EXPECT_TRUE(panel.includeToggles[0]->getToggleState());
    EXPECT_EQ(panel.visibleIdeas.size(), all.size());
}

//==============================================================================
TEST_F(DictionaryIdeasPanelTest, NoRoleIncludedRefusesAndWithdrawsTheAudition)
{
    open(ideasSong(12));
    ASSERT_TRUE(panel.prepared);
    ASSERT_FALSE(auditions.empty());
    EXPECT_EQ(auditions.back(), &panel.preparedIdea.project);

    // Setting the toggles silently avoids a fit after each one; refreshPhrase then fits once with
    // no role left. The refusal has to reach the status text, both buttons and the audition, where
    // null withdraws the song offered before.
    for (auto* toggle : panel.includeToggles)
        toggle->setToggleState(false, juce::dontSendNotification);
    panel.refreshPhrase();
    EXPECT_FALSE(panel.prepared);
    EXPECT_EQ(panel.helpDock.idleText, "Choose at least one role to include.");
    EXPECT_EQ(panel.helpDock.label.getText(), "Choose at least one role to include.");
    EXPECT_FALSE(panel.useButton.isEnabled());
    EXPECT_FALSE(panel.playButton.isEnabled());
    EXPECT_EQ(auditions.back(), nullptr);

    // Nothing to use, nothing to play.
    panel.usePhrase();
    // Called directly, past the disabled buttons, because the methods themselves must refuse when
    // nothing is prepared.
    panel.togglePreview();
    EXPECT_TRUE(usedNotes.empty());
    EXPECT_TRUE(started.empty());
}

TEST_F(DictionaryIdeasPanelTest, TheUseButtonAndStatusCountTheNotes)
{
    // Two different counts are checked. The button counts the notes the Section has now, which
    // would be replaced, and the status line counts the notes of the fitted phrase, which would be
    // written. An empty Section replaces nothing, so its button reads "Write notes".
    const struct
    {
        int notes;
        const char* button;
    } cases[] = {{12, "Replace 12 notes"}, {1, "Replace 1 note"}, {0, "Write notes"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.notes);
        open(ideasSong(c.notes));
        EXPECT_EQ(panel.useButton.getButtonText(), c.button);
        ASSERT_TRUE(panel.prepared);
        EXPECT_EQ(panel.helpDock.idleText,
                  juce::String((int)panel.preparedIdea.preview.notes.size())
                      + " notes will replace this Section's notes. Progression and pedal preserved. Undo restores "
                        "the previous phrase.");
        panel.close();
    }

    // A phrase of one note still says "notes": find an idea and role that give one.
    open(ideasSong(12));
    const auto& all = DictionaryIdeas::all();
    bool found = false;
    // Tries each idea with one role ticked at a time until a fit yields exactly one note; found
    // ends both loops and leaves the panel on that fit for the check below. If the catalogue gives
    // no such phrase, the wording is not checked.
    for (int i = 0; i < (int)all.size() && !found; ++i)
    {
        panel.choose(i);
        for (int role = 0; role < panel.includeToggles.size() && !found; ++role)
        {
            for (int t = 0; t < panel.includeToggles.size(); ++t)
                panel.includeToggles[t]->setToggleState(t == role, juce::dontSendNotification);
            panel.refreshPhrase();
            found = panel.prepared && panel.preparedIdea.preview.notes.size() == 1;
        }
    }
    if (found)
    {
        EXPECT_TRUE(panel.helpDock.idleText.startsWith("1 notes will replace this Section's notes. "));
    }
}

TEST_F(DictionaryIdeasPanelTest, StatusTellsWhatThePhraseFollows)
{
    // The ending depends on the song: the progression is mentioned when there is one and the
    // pitches are written, and held keys are mentioned for chord input. The switch follows the
    // same rule, as it is shown for the first case and hidden for the other two.
    const struct
    {
        PitchSource source;
        bool progression;
        const char* ending;
    } cases[] = {
        {PitchSource::written, true, "Progression and pedal preserved. Undo restores the previous phrase."},
        {PitchSource::written, false, "Pedal preserved. Undo restores the previous phrase."},
        {PitchSource::chordInput, true,
         "They follow the keys you hold, lowest first. Pedal preserved. Undo restores the previous phrase."},
    };
    const auto eightBeatIdea = ideaOfPassLength(8.0);
    ASSERT_GE(eightBeatIdea, 0);
    // Chosen before open, which keeps an idea already chosen. A pass of 8 beats equals the
    // Section's pass, so the question of extending it does not arise.
    panel.chosenIdea = eightBeatIdea;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ending);
        auto song = ideasSong(12, c.progression);
        song.pitchSource = c.source;
        open(song);
        ASSERT_TRUE(panel.prepared) << panel.helpDock.idleText;
        EXPECT_TRUE(panel.helpDock.idleText.endsWith(c.ending)) << panel.helpDock.idleText;
        EXPECT_EQ(panel.chordSwitch.isVisible(), c.progression && c.source != PitchSource::chordInput);
        panel.close();
    }
}

TEST_F(DictionaryIdeasPanelTest, ALongerIdeaOffersToExtendASectionWithoutProgression)
{
    const auto longIdea = ideaOfPassLength(16.0);
    ASSERT_GE(longIdea, 0);
    panel.chosenIdea = longIdea;

    // With a progression the Section's length is settled by its chords, so the longer idea is
    // fitted into 8 beats and no extension is offered.
    open(ideasSong(12, true));
    EXPECT_FALSE(panel.extendToggle.isVisible());

    open(ideasSong(12, false));
    EXPECT_TRUE(panel.extendToggle.isVisible());
    EXPECT_EQ(panel.extendToggle.getButtonText(), "Extend Section to 4 bars");
    ASSERT_TRUE(panel.prepared) << panel.helpDock.idleText;
    EXPECT_TRUE(panel.helpDock.idleText.contains("Section extends to 4 bars. ")) << panel.helpDock.idleText;
    EXPECT_NEAR(sectionLengthBeats(panel.preparedIdea.project.sections[0]), 16.0, 1e-9);

    // The notification makes the panel fit again at once. Ticked, the prepared Section lasts 16
    // beats, which is 4 bars of 4; unticked, it returns to the original 8.
    panel.extendToggle.setToggleState(false, juce::sendNotificationSync);
    EXPECT_FALSE(panel.helpDock.idleText.contains("extends")) << panel.helpDock.idleText;
    EXPECT_NEAR(sectionLengthBeats(panel.preparedIdea.project.sections[0]), 8.0, 1e-9);

    // A Section whose one pass is long enough already is never extended; its
    // own repeats do not lengthen the pass.
    auto twice = ideasSong(12, false, 2);
    open(twice);
    EXPECT_TRUE(panel.extendToggle.isVisible());
    // The repeat moves from the Section to the pattern inside it. Before, one pass was 8 beats and
    // shorter than the idea's 16; now the pass itself is 2 * 8 = 16 beats, so there is nothing to
    // extend.
    twice.sections[0].repeatCount = 1;
    twice.sections[0].sequence[0].repeatCount = 2;
    open(twice);
    EXPECT_FALSE(panel.extendToggle.isVisible());
}

TEST_F(DictionaryIdeasPanelTest, CompareAuditionsTheSongOrNothing)
{
    open(ideasSong(12));
    ASSERT_TRUE(panel.prepared);
    EXPECT_EQ(auditions.back(), &panel.preparedIdea.project);

    // The toggle is set silently and toggleCompare called by hand, in the order a click would do
    // it: toggleCompare reads the new state. Null then tells the owner to go back to the song as
    // it is.
    panel.compareButton.setToggleState(true, juce::dontSendNotification);
    panel.toggleCompare();
    EXPECT_EQ(auditions.back(), nullptr);
    EXPECT_EQ(panel.compareButton.getButtonText(), "Show result");

    // Play now previews the Section's own notes.
    panel.togglePreview();
    ASSERT_EQ(started.size(), 1u);
    // The Section was built with 12 notes, so this count ties the preview to the original song and
    // not to the fitted phrase.
    EXPECT_EQ(started.back(), 12u);
    EXPECT_EQ(panel.playButton.getButtonText(), "Stop");

    panel.compareButton.setToggleState(false, juce::dontSendNotification);
    panel.toggleCompare();
    EXPECT_EQ(stops, 1); // comparing stops the preview
    EXPECT_EQ(panel.playButton.getButtonText(), "Play");
    EXPECT_EQ(auditions.back(), &panel.preparedIdea.project);
    EXPECT_EQ(panel.compareButton.getButtonText(), "Show original");
}

TEST_F(DictionaryIdeasPanelTest, TheChordSourceSwitchRefitsAndReports)
{
    open(ideasSong(12), ChordSource::scale);
    ASSERT_TRUE(panel.chordSwitch.isVisible());
    EXPECT_EQ(panel.chordSwitch.chosenSource(), ChordSource::scale);
    EXPECT_FALSE(panel.followsChords());
    EXPECT_EQ(panel.chordSwitch.scaleText, "C Major");

    panel.chordSwitch.control.setSelectedIndex(0, true);
    // The list holds exactly one entry: opening with Scale set the switch without reporting it,
    // and just the user's choice was passed on.
    EXPECT_EQ(sources, (std::vector<ChordSource>{ChordSource::chords}));
    EXPECT_TRUE(panel.followsChords());

    // Notes is not offered: it opens as Chords.
    open(ideasSong(12), ChordSource::notes);
    EXPECT_EQ(panel.chordSwitch.chosenSource(), ChordSource::chords);
}

//==============================================================================
TEST_F(DictionaryIdeasPanelTest, WhileTheHostPlaysPlayHidesAndReturnDoesNothing)
{
    open(ideasSong(12));
    panel.togglePreview();
    ASSERT_TRUE(panel.previewPlaying);

    // The panel learns of the host by asking on each tick, so the flag has no effect until
    // timerCallback runs. That tick stops the preview, hides Play and changes its tooltip; Return
    // goes through the same check and must not start a second preview.
    hostPlays = true;
    panel.timerCallback();
    EXPECT_FALSE(panel.previewPlaying);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(panel.playButton.isVisible());
    EXPECT_EQ(panel.playButton.getTooltip(), "Playing in the song | this Section");
    panel.searchBox.onReturnKey();
    EXPECT_EQ(started.size(), 1u);

    hostPlays = false;
    panel.timerCallback();
    EXPECT_TRUE(panel.playButton.isVisible());
    EXPECT_EQ(panel.playButton.getTooltip(), "Hear it with the chords: MIDI to your instrument, host tempo.");
    panel.searchBox.onReturnKey();
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(DictionaryIdeasPanelTest, APreviewThatEndsByItselfReturnsToPlayFromTheEleventhTick)
{
    open(ideasSong(12));
    panel.togglePreview();
    // From here on the owner reports silence. The panel still counts as playing for ten ticks and
    // gives up on the eleventh, so a change to the number of ticks it waits fails on one side or
    // the other.
    previewSounds = false;
    for (int tick = 1; tick <= 10; ++tick)
    {
        panel.timerCallback();
        ASSERT_EQ(panel.playButton.getButtonText(), "Stop") << tick;
    }
    panel.timerCallback();
    EXPECT_EQ(panel.playButton.getButtonText(), "Play");
    EXPECT_FALSE(panel.previewPlaying);
}

TEST_F(DictionaryIdeasPanelTest, ThePlayheadFollowsThePreviewOrTheSongWrappedToThePhrase)
{
    // A 16-beat Section (an 8-beat pass played twice).
    open(ideasSong(12, true, 2));
    ASSERT_TRUE(panel.prepared);
    // Sets the phrase to a known length whatever idea is chosen. The song's fraction is of the
    // whole Section, the playhead's is of the phrase: 0.75 * 16 = 12 beats, 12 modulo 8 = 4, and 4
    // / 8 = 0.5.
    panel.preparedIdea.preview.lengthBeats = 8.0;

    const struct
    {
        bool previewing;
        double preview, song, expected;
    } cases[] = {
        {false, -1.0, 0.75, 0.5},  // 12 of 16 beats, wrapped to the 8-beat phrase
        {false, -1.0, 0.25, 0.5},  // 4 of 16
        {false, -1.0, -1.0, -1.0}, // the Section is not playing
        {true, 0.3, 0.75, 0.3},    // the preview's own position
        {true, -1.0, 0.75, -1.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // The preview is toggled just when the case needs the other state, so it starts once, at
        // the fourth case, and is still running in the fifth. There the preview has no position,
        // and the song's 0.75 must not be used in its place.
        if (c.previewing != panel.previewPlaying)
            panel.togglePreview();
        previewAt = c.preview;
        sectionAt = c.song;
        panel.timerCallback();
        EXPECT_NEAR(panel.playheadFraction, c.expected, 1e-9);
    }
}

//==============================================================================
TEST_F(DictionaryIdeasPanelTest, EscapeClosesAndEveryOtherKeyButTabIsKept)
{
    open(ideasSong(12));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isTimerRunning());
    EXPECT_TRUE(panel.isCurrentlyModal());

    // Returning true marks a key as used, which stops JUCE from passing it on to the components
    // above, where it could trigger a shortcut behind the panel. Tab and Shift+Tab return false so
    // that they can still move the keyboard focus.
    for (const auto& key : {juce::KeyPress('1'), juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 'z'),
                            juce::KeyPress(juce::KeyPress::spaceKey), juce::KeyPress(juce::KeyPress::deleteKey)})
        EXPECT_TRUE(panel.keyPressed(key)) << key.getTextDescription();
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress(juce::KeyPress::tabKey)));
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(panel.isVisible());

    // A preview is running when Escape arrives, so the single stop recorded below comes from
    // closing. Closing must also end the timer and the modal state and withdraw the audition.
    panel.togglePreview();
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.isTimerRunning());
    EXPECT_FALSE(panel.isCurrentlyModal());
    EXPECT_EQ(auditions.back(), nullptr);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(closes, 1);
}

TEST_F(DictionaryIdeasPanelTest, AFailedUseKeepsThePanelOpenWithTheMessage)
{
    open(ideasSong(12));
    useResult = juce::Result::fail("The song changed. Reopen the browser to preview the current Section.");
    panel.useButton.onClick();
    // The owner was asked once and refused. The idea must therefore not enter the recent list, and
    // the panel must not report that it closed.
    ASSERT_EQ(usedNotes.size(), 1u);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.helpDock.label.getText(), "The song changed. Reopen the browser to preview the current Section.");
    EXPECT_TRUE(panel.recentIdeas.empty());
    EXPECT_EQ(closes, 0);
}

TEST_F(DictionaryIdeasPanelTest, AnotherSectionOrAChangedSongClosesThePanel)
{
    const auto song = ideasSong(12);
    open(song);
    // The same song and Section index is no reason to close: projectChanged compares the contents
    // and does not close on the call alone.
    panel.projectChanged(song, 0);
    EXPECT_TRUE(panel.isVisible());

    auto moved = song;
    // The second Section is a copy of the first, so its contents are equal and the changed index
    // alone must close the panel.
    moved.sections.push_back(moved.sections[0]);
    moved.activeSectionIndex = 1;
    panel.projectChanged(moved, 1);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closes, 1);

    open(song);
    auto edited = song;
    // Here the index stays 0 and one note is missing, so the comparison of the contents has to
    // notice it.
    edited.sections[0].sequence[0].notes.pop_back();
    panel.projectChanged(edited, 0);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(DictionaryIdeasPanelTest, ANewDockAreaRelaysThePanelOut)
{
    open(ideasSong(12));
    const auto before = panel.listArea;
    panel.setBounds(0, 0, 1160, 700);
    panel.setDockArea({0, 0, 1160, 700});
    EXPECT_EQ(panel.dockArea, juce::Rectangle<int>(0, 0, 1160, 700));
    EXPECT_NE(panel.listArea, before);
    // The card is the dock area less 16 px on each side: 1160 - 32 = 1128 and 700 - 32 = 668.
    EXPECT_EQ(panel.cardBounds(), juce::Rectangle<int>(16, 16, 1128, 668));
}

//==============================================================================
TEST_F(DictionaryIdeasPanelTest, TheCardRowsAndRollArePaintedInThePalette)
{
    std::vector<bool> seen;
    for (const auto mode : {0, 1})
    {
        theme::applySelection({0, mode}, false);
        const auto dark = theme::state().isDark;
        seen.push_back(dark);
        SCOPED_TRACE(dark);
        // Changing the theme does not by itself restyle the widgets: the look and feel takes over
        // the new colours first, and then the components are told to read them again.
        lookAndFeel.applyTheme();
        parent.sendLookAndFeelChange();
        open(ideasSong(12));
        panel.choose(panel.visibleIdeas[0]);
        panel.applyFilters();

        // A roll of three notes of known velocity over the two chord bands,
        // with the playhead in the middle.
        auto& preview = panel.preparedIdea.preview;
        // The preview is overwritten after choose and applyFilters, because a new fit would
        // replace it. Nothing between here and the snapshot may fit again.
        preview.lengthBeats = 8.0;
        preview.notes.clear();
        const int velocities[] = {127, 110, 60};
        for (int i = 0; i < 3; ++i)
        {
            CompiledNote note;
            // A fixed basis makes the pitch the MIDI note itself, giving 60, 64 and 68. The notes
            // start at beats 1, 3 and 5, so the first two lie over the first chord and the third
            // over the second.
            note.basis = (std::uint8_t)TargetBasis::fixed;
            note.fixedMidiNote = (std::uint8_t)(60 + i * 4);
            note.startBeat = 1.0 + i * 2.0;
            note.durationBeats = 1.0;
            note.velocity = (std::uint8_t)velocities[i];
            preview.notes.push_back(note);
        }
        panel.chordStarts = {0.0, 4.0};
        // 0.9375 of 8 beats is beat 7.5, clear of the last note, which ends at beat 6, so the
        // playhead's pixel shows its own colour.
        panel.playheadFraction = 0.9375;
        const auto image = snapshot();

        const auto dim = dark ? theme::mantle.withAlpha(0.85f) : theme::text.withAlpha(0.42f);
        EXPECT_TRUE(coloursNear(pixel(image, {4, 4}), over(theme::crust, dim), 2));
        const auto card = panel.cardBounds();
        EXPECT_TRUE(coloursNear(pixel(image, card.getTopLeft() + juce::Point<int>(10, 10)), theme::base, 2));
        EXPECT_TRUE(coloursNear(pixel(image, {card.getX(), card.getCentreY()}), theme::overlay2, 2));

        // Row 0 is the chosen idea: surface0 inside a teal outline raised to 3:1.
        const auto rowTop = panel.list.getY();
        // Rows are 98 px high, so y + 49 meets the outline at half height, away from rounded
        // corners, and y + 80 meets the fill.
        const auto listX = panel.list.getX();
        EXPECT_TRUE(coloursNear(pixel(image, {listX + 8, rowTop + 80}), theme::surface0, 2));
        const auto teal = theme::state().colours[(size_t)theme::familyAccentRole(theme::index(theme::Role::teal))];
        EXPECT_TRUE(coloursNear(pixel(image, {listX + 2, rowTop + 49}),
                                theme::improveContrast(teal, theme::surface0, 3.0f), 2));
        // Row 1 is not: mantle.
        EXPECT_TRUE(coloursNear(pixel(image, {listX + 8, rowTop + 98 + 80}), theme::mantle, 2));

        // The roll: a shaded band over the first chord, none over the second.
        const auto roll = panel.rollBox;
        // Turns a beat into a column of the roll: beat 0.5 lies in the first chord's band and beat
        // 4.5, at 0.5625 of the width, in the second.
        const auto xAt = [&](double beat) { return roll.getX() + (int)std::round(beat / 8.0 * roll.getWidth()); };
        EXPECT_TRUE(coloursNear(pixel(image, {xAt(0.5), roll.getY() + 2}),
                                over(theme::mantle, theme::surface1.withAlpha(0.3f)), 2));
        EXPECT_TRUE(coloursNear(pixel(image, {xAt(4.5), roll.getY() + 2}), theme::mantle, 2));

        // Each note at the middle of its rectangle (rows: pitches 59..69 in 12 rows).
        const auto rowHeight = std::max(roll.getHeight() / 12.0f - 1.0f, 2.0f);
        const auto noteCentre = [&](int i)
        {
            // Rows are counted up from pitch 59 at the bottom. Pitch 60 has its top edge 2/12 of
            // the height above the bottom and pitch 68 has it at 10/12. The drawn note is 1 px
            // lower than its row, but at least 2 px high.
            const auto top = roll.getBottom() - (float)(60 + i * 4 - 59 + 1) / 12.0f * roll.getHeight();
            return juce::Point<int>(xAt(1.5 + i * 2.0), (int)(top + rowHeight / 2.0f));
        };
        const auto band = over(theme::mantle, theme::surface1.withAlpha(0.3f));
        EXPECT_TRUE(coloursNear(pixel(image, noteCentre(0)), over(band, theme::mauve.withAlpha(0.9f)), 2));
        EXPECT_TRUE(coloursNear(pixel(image, noteCentre(1)), over(band, DunvaneTheme::distinctAccent().withAlpha(0.9f)), 2));
        // The weight for velocity 60 is 0.12 + 0.88 * 59 / 69, about 0.87, which makes the note's
        // alpha about 0.79. This note lies in the second chord's half, so it is blended over plain
        // mantle and not over the band.
        const auto weight = 0.12f + 0.88f * 59.0f / 69.0f;
        EXPECT_TRUE(coloursNear(pixel(image, noteCentre(2)), over(theme::mantle, theme::teal.withAlpha(0.9f * weight)), 2));

        EXPECT_TRUE(coloursNear(pixel(image, {roll.getX() + (int)std::round(0.9375f * roll.getWidth()), roll.getCentreY()}),
                                theme::rosewater, 2));
        panel.close();
    }
    // The mode numbers are not assumed to mean dark or light; it is enough that the two rounds saw
    // different values.
    EXPECT_NE(seen[0], seen[1]); // one dark and one light palette
}

TEST_F(DictionaryIdeasPanelTest, TheListFadesIntoTheCardWhereRowsAreHidden)
{
    open(ideasSong(12));
    // Half a row scrolled: row bodies, not the gaps between rows, meet both edges.
    panel.list.getViewport()->setViewPosition(0, 98 * 3 + 49);
    const auto image = snapshot();
    const auto list = panel.list.getBounds();
    // The height comes from the viewport and not from the list, and the 1 is taken off to reach
    // the last visible line of pixels.
    const auto viewBottom = list.getY() + panel.list.getViewport()->getViewHeight() - 1;
    EXPECT_TRUE(coloursNear(pixel(image, {list.getX() + 30, list.getY()}), theme::base, 2));
    EXPECT_TRUE(coloursNear(pixel(image, {list.getX() + 30, viewBottom}), theme::base, 2));
    // Away from the edges the rows show.
    EXPECT_TRUE(coloursNear(pixel(image, {list.getX() + 8, list.getY() + 20}), theme::mantle, 2));
}

TEST_F(DictionaryIdeasPanelTest, RenderingsInEveryThemeVariant)
{
    const auto song = ideasSong(12);
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        const juce::String id = theme::variants()[(size_t)variant].id;
        SCOPED_TRACE(id);
        lookAndFeel.applyTheme();
        parent.sendLookAndFeelChange();
        const auto save = [&](const juce::String& state)
        {
            // Each state is painted once, and the same image is both stored and checked, so the
            // check speaks for the rendering that was saved.
            const auto image = snapshot();
            saveRendering(image, "dictionary", id + "-" + state);
            // The card's base shows in every state.
            EXPECT_TRUE(coloursNear(pixel(image, panel.cardBounds().getTopLeft() + juce::Point<int>(10, 10)),
                                    theme::base, 2));
        };

        // The round before left the panel at 1160 x 700 and may have left another idea chosen, so
        // size and idea are set again before opening; otherwise the variants could not be
        // compared.
        panel.setBounds(0, 0, 1360, 820);
        panel.chosenIdea = 0;
        open(song);
        save("first-open");

        panel.compareButton.setToggleState(true, juce::dontSendNotification);
        panel.toggleCompare();
        save("show-original");
        panel.compareButton.setToggleState(false, juce::dontSendNotification);
        panel.toggleCompare();

        search("zzyzxnotaword");
        save("no-matches");
        // Each state is undone before the next is built. Here the reset brings the list back, and
        // after the failed fit it ticks the toggles again so that a phrase is prepared once more.
        panel.resetFilters();

        for (auto* toggle : panel.includeToggles)
            toggle->setToggleState(false, juce::dontSendNotification);
        panel.refreshPhrase();
        save("failed-fit");
        panel.resetFilters();

        hostPlays = true;
        sectionAt = 0.4;
        panel.timerCallback();
        save("host-playing");
        hostPlays = false;
        sectionAt = -1.0;
        // One more tick with the flag cleared lets the panel notice that the host has stopped;
        // without it the last rendering would still show the playing state.
        panel.timerCallback();

        panel.setBounds(0, 0, 1160, 700);
        save("window-1160x700");
        panel.close();
    }
}
} // namespace
