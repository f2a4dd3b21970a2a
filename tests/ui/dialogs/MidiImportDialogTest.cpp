/*
 * Builds import dialogs straight from note lists and scale choices, with no MIDI file or editor,
 * and drives them through their child controls and callbacks. The tests take fresh dialogs from
 * make(), which fills one in, sizes it and runs a first preview refresh. Checks read the dialog's
 * members directly, and the tests also save renderings of states they reach. The last test
 * switches the theme, which is global and outlives a dialog, so it has to put the selection back.
 */
#include "ui/dialogs/MidiImportDialog.h"

#include "kit/ui/Theme.h"
#include "model/Scales.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

// The MIDI import dialog: what the clip and the choices show, the song-scale
// display's steps, Import following the build and the renderings of its states.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Two chords back to back, beats 0 to 2 and 2 to 4, so at a length of 4 beats the clip reads as
// two chords in one bar.
std::vector<NoteEvent> triads()
{
    std::vector<NoteEvent> notes;
    for (const auto p : {60, 64, 67})
        notes.push_back(fixedNote("c" + juce::String(p), 0.0, 2.0, p));
    for (const auto p : {65, 69, 72})
        notes.push_back(fixedNote("f" + juce::String(p), 2.0, 2.0, p));
    return notes;
}

// No two notes overlap, so nothing here can form a chord and the dialog has only notes to offer.
std::vector<NoteEvent> melody()
{
    return {fixedNote("a", 0.0, 1.0, 60), fixedNote("b", 1.0, 1.0, 62), fixedNote("c", 2.0, 2.0, 64)};
}

class MidiImportDialogTest : public ::testing::Test
{
protected:
    // An empty note list skips setClip, which gives the dialog as it stands without a clip.
    std::unique_ptr<MidiImportDialog> make(const juce::StringArray& choices, std::vector<NoteEvent> notes,
                                           bool progression = true, bool sectionNotes = true)
    {
        auto dialog = std::make_unique<MidiImportDialog>("clip", "Verse", progression, sectionNotes, choices);
        if (!notes.empty())
            dialog->setClip(std::move(notes), 4.0);
        juce::StringArray every;
        for (const auto& entry : scaleCatalogue())
            every.add(entry.name);
        juce::StringArray roots{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        // Root 0 with "Major" is C Major, the same scale the "Keep C Major" choice of the tests
        // names.
        dialog->setScaleSection(every, roots, 0, "Major");
        // The height is asked for only after the clip and the scales are in, so that it takes them
        // into account.
        dialog->setSize(640, dialog->preferredHeight());
        // No buildPreview is installed yet, so a test that sets one must cause another refresh,
        // for example by changing importAs.
        dialog->refreshPreview();
        return dialog;
    }

    // The file name says mocha whatever theme is active, so a test that switches themes must name
    // its own files.
    void renderAs(MidiImportDialog& dialog, const juce::String& state)
    {
        saveRendering(render(dialog), "midi-import", "catppuccin-mocha-" + state);
    }

    std::vector<juce::String> cardTitles(const MidiImportDialog& dialog)
    {
        std::vector<juce::String> titles;
        for (const auto& card : dialog.cards)
            titles.push_back(card.title);
        return titles;
    }

    // A fixture member outlives the dialogs, which are locals of the test bodies, so JUCE shuts
    // down after them.
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(MidiImportDialogTest, AClipWithChordsOffersEveryModeAndAMelodyOnlyNotes)
{
    auto chords = make({"Keep C Major", "A Minor  (suggested)", "D Dorian"}, triads());
    EXPECT_TRUE(chords->importAs.isVisible());
    EXPECT_EQ(chords->mode(), MidiImportDialog::progression);
    EXPECT_TRUE(chords->existingNotes.isVisible());
    EXPECT_EQ(cardTitles(*chords), (std::vector<juce::String>{"Clip", "Import as", "Song scale"}));
    // The middle dot is two UTF-8 bytes, hence fromUTF8 and not a plain literal.
    EXPECT_EQ(chords->cards[0].hint, juce::String::fromUTF8("2 chords \xc2\xb7 1 bar"));
    // The suggested choice is shown although it is second in the list, and its label is split into
    // a value and a detail.
    EXPECT_EQ(chords->songScale.valueText, "A Minor");
    EXPECT_EQ(chords->songScale.detailText, "suggested");
    EXPECT_EQ(chords->description.getText(), "Replaces the progression and removes the notes written for it");
    renderAs(*chords, "clip-with-chords");

    auto line = make({"Keep C Major"}, melody());
    EXPECT_FALSE(line->importAs.isVisible());
    EXPECT_EQ(line->mode(), MidiImportDialog::notesOnly);
    // With a single mode left there is nothing to choose, so the title drops the "as".
    EXPECT_EQ(cardTitles(*line)[1], "Import");
    EXPECT_EQ(line->description.getText(), "This line becomes notes where it plays; the progression stays");
    renderAs(*line, "clip-without-chords");

    auto empty = make({"Keep C Major"}, {});
    EXPECT_FALSE(empty->preview.isVisible());
    EXPECT_EQ(cardTitles(*empty).front(), "Import as");
}

TEST_F(MidiImportDialogTest, TheSongScaleDisplayStepsThroughTheChoicesAndYourChoice)
{
    auto dialog = make({"Keep C Major"}, triads());
    EXPECT_EQ(dialog->scaleIndex, 0);
    const auto heightBefore = dialog->getHeight();
    // One offered choice plus "your choice" makes a cycle of two, so the second step is back at
    // the song's scale and the third opens the choice again.
    const std::pair<const char*, const char*> steps[] = {
        {"C Major", "your choice"}, {"C Major", "the song's"}, {"C Major", "your choice"}};
    for (const auto& [text, caption] : steps)
    {
        dialog->songScale.onStep(1);
        EXPECT_EQ(dialog->songScale.valueText, text);
        EXPECT_EQ(dialog->songScale.detailText, caption);
    }
    EXPECT_TRUE(dialog->rootKeyboard.isVisible());
    // The odd number of steps leaves "your choice" open, and its controls add 154 px.
    EXPECT_EQ(dialog->getHeight(), heightBefore + 154);
    // Root 2 is D, counted in semitones from C.
    dialog->rootKeyboard.setRoot(2, true);
    dialog->scaleLadder.onChange(dialog->scaleLadder.options.indexOf("Dorian"));
    ASSERT_TRUE(dialog->otherScale().has_value());
    EXPECT_EQ(dialog->otherScale()->root, 2);
    EXPECT_EQ(dialog->otherScale()->name, "Dorian");
    EXPECT_EQ(dialog->songScale.valueText, "D Dorian");
    renderAs(*dialog, "your-choice-open");
}

TEST_F(MidiImportDialogTest, ImportFollowsTheBuildAndAFailureGrowsTheDialogAroundItsCentre)
{
    auto dialog = make({"Keep C Major"}, triads());
    dialog->setTopLeftPosition(100, 100);
    const auto centre = dialog->getBounds().getCentre();
    const auto height = dialog->getHeight();
    bool fail = true;
    // The lambda reads fail by reference, so flipping the flag later changes the next build's
    // result.
    dialog->buildPreview = [&] { return fail ? juce::Result::fail("Too many notes.") : juce::Result::ok(); };
    int imports = 0, cancels = 0;
    dialog->onClose = [&](bool import) { ++(import ? imports : cancels); };

    // Changing the mode runs the build again, which is how the failure reaches the dialog.
    dialog->importAs.setSelectedIndex(1, true);
    EXPECT_EQ(dialog->feedback.getText(), "Too many notes.");
    EXPECT_FALSE(dialog->importButton.isEnabled());
    EXPECT_EQ(dialog->getHeight(), height + 40);
    // Growing by 40 px around the centre moves the top up by about 20; the tolerance of 1 allows
    // for rounding.
    EXPECT_NEAR(dialog->getBounds().getCentre().y, centre.y, 1);
    // Return counts as handled even while Import is disabled, but it must not import.
    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(imports, 0);
    renderAs(*dialog, "failing-build");

    // The feedback line: red made readable on the dialog's surfaces.
    const auto image = render(*dialog);
    const auto red = tavrel::theme::inkOnSurfaces(tavrel::theme::red);
    bool found = false;
    const auto area = dialog->feedback.getBounds();
    for (int x = area.getX(); x < area.getX() + 60 && !found; ++x)
        for (int y = area.getY(); y < area.getY() + 16 && !found; ++y)
        {
            const auto p = image.getPixelAt(x, y);
            // Glyph edges blend with the background, so one pixel of the full colour is enough.
            found = std::abs(p.getRed() - red.getRed()) <= 2 && std::abs(p.getGreen() - red.getGreen()) <= 2
                    && std::abs(p.getBlue() - red.getBlue()) <= 2;
        }
    EXPECT_TRUE(found);

    fail = false;
    dialog->importAs.setSelectedIndex(0, true);
    EXPECT_TRUE(dialog->importButton.isEnabled());
    EXPECT_EQ(dialog->getHeight(), height);
    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    // Escape with Shift is not taken, so the count of cancels stays at one.
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(cancels, 1);
}
// Each choice of "Import as", selected (bold) or not, fits the cell a press
// would choose it in, with the labels' 4 px on either side, in a font no
// smaller than 10.
TEST_F(MidiImportDialogTest, EveryImportAsChoiceReadsInFullAtTheDialogsWidth)
{
    auto dialog = make({"Keep C Major", "A Minor  (suggested)"}, triads());
    auto& importAs = dialog->importAs;
    ASSERT_TRUE(importAs.isVisible());

    // The bold label is the wider one, so each option takes a turn at being selected.
    for (int selected = 0; selected < importAs.options.size(); ++selected)
    {
        importAs.setSelectedIndex(selected, true);
        // The cells as the switch hands out presses: the columns of each option.
        std::vector<int> cellWidth((size_t)importAs.options.size(), 0);
        // Probes the centre of each pixel column, leaving out 3 px at both ends.
        for (int x = 3; x < importAs.getWidth() - 3; ++x)
            ++cellWidth[(size_t)importAs.optionIndexAt({(float)x + 0.5f, 15.0f})];
        for (int i = 0; i < importAs.options.size(); ++i)
        {
            const auto font = importAs.labelFont(i == selected);
            EXPECT_GE(font.getHeight(), 10.0f);
            // The 9 covers both 4 px margins and one spare pixel: a cell of 100 columns admits a
            // label of up to 91 px.
            EXPECT_LE(font.getStringWidthFloat(importAs.options[i]), (float)(cellWidth[(size_t)i] - 9))
                << importAs.options[i] << " with " << selected << " selected";
        }
    }

    // In a dark and a light theme, with the longest choice selected.
    importAs.setSelectedIndex(1, true);
    for (int mode = 0; mode < 2; ++mode)
    {
        tavrel::theme::applySelection({0, mode}, false);
        // The dialog was built under the previous theme and has to be told to take up the new
        // colours.
        dialog->sendLookAndFeelChange();
        const juce::String id = tavrel::theme::variants()[(size_t)tavrel::theme::state().variantIndex].id;
        const auto image = render(*dialog);
        saveRendering(image, "midi-import", id + "-import-as-progression-and-notes");
        const auto ink = tavrel::theme::improveContrast(tavrel::theme::mauve, tavrel::theme::surface1, 4.5f);
        EXPECT_GT(countPixelsNear(image, importAs.getBounds(), ink, 2), 20) << id;
    }
    // Later tests in the same process expect the first theme.
    tavrel::theme::applySelection({0, 0}, false);
}

} // namespace
