/*
 * Builds import dialogs from a song and a made-up snapshot, then checks what the dialog chose,
 * enabled and wrote. Most tests reach straight into the dialog's plan, chosen flags, labels and
 * lists, and act through the same methods a click would lead to, without opening a window. The
 * plan made from song and snapshot decides the first choices; toggles and list selections then
 * change the import button and the note. Several tests also save renderings in each theme variant,
 * and a few sample pixels in the default one. The last test drives the option list on its own.
 */
#include "ui/dialogs/CantheraImportDialog.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "midi/CantheraFixtures.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

// The sibling import dialog: its first choices, chips, option lists, texts
// and preview chart, with renderings of its states.

using namespace Dunvane;
using namespace Dunvane::test;
namespace canthera = Dunvane::CantheraImport;
namespace fixtures = Dunvane::CantheraImport::test;
namespace theme = tavrel::theme;

namespace
{
// Two layers with one note each, written as JSON members without the enclosing braces. Sections
// built without this text count as having no notes.
const juce::String layeredNotes = "\"bass\": [[36, 0, 4, 90]], \"body\": [[60, 0, 2, 80]]";

// Names the Sections S1, S2 and so on, the same pattern the snapshot uses, so labels can be
// foretold from the index.
Project songOfPlainSections(int count)
{
    std::vector<Dunvane::Section> sections;
    for (int i = 0; i < count; ++i)
        sections.push_back(fixtures::plainSection("S" + juce::String(i + 1)));
    return aProject().sections(sections);
}

class CantheraImportDialogTest : public GuiTest
{
protected:
    CantheraImportDialogTest()
    {
        // The theme is global, so each test starts from the default one whatever ran before it.
        resetThemeState();
    }

    ~CantheraImportDialogTest() override
    {
        resetThemeState();
    }

    // Renders the dialog in every theme variant, then goes back to the
    // default one the checks sample.
    static void show(CantheraImportDialog& dialog, const juce::String& state)
    {
        dialog.setSize(1120, 680);
        for (int variant = 0; variant < theme::variantCount; ++variant)
        {
            theme::applySelection({variant / 2, variant % 2}, false);
            // Tells the dialog and its children that the theme changed, so colours they took
            // earlier are fetched again before the rendering.
            dialog.sendLookAndFeelChange();
            saveRendering(render(dialog), "sibling",
                          juce::String(theme::variants()[(size_t)variant].id) + "-dialog-" + state);
        }
        resetThemeState();
        // The reset alone changes only the global theme; the dialog needs this second notice to go
        // back to it as well.
        dialog.sendLookAndFeelChange();
    }
};

TEST_F(CantheraImportDialogTest, ChoosesTheSectionsThatFitAndBlocksTooMany)
{
    // 62 Canthera Sections replace the song's by position; three more are new
    // and only two slots are free.
    std::vector<juce::String> sections;
    for (int i = 0; i < 62; ++i)
        sections.push_back(fixtures::sectionJson("S" + juce::String(i + 1), "C:1"));
    for (const auto* name : {"A", "B", "C"})
        sections.push_back(fixtures::sectionJson(name, "F:1", layeredNotes));
    CantheraImportDialog dialog(songOfPlainSections(62), fixtures::snapshotOf(sections));
    // Everything after this rests on the two free slots: 62 replacements plus A and B make 64
    // chosen Sections, and C at index 64 is left out.
    ASSERT_EQ(dialog.plan.freeSectionSlots, 2);
    EXPECT_TRUE(dialog.chosen[62] && dialog.chosen[63]);
    EXPECT_FALSE(dialog.chosen[64]);
    EXPECT_EQ(dialog.importButton.getButtonText(), "Import 64 Sections");
    EXPECT_TRUE(dialog.importButton.isEnabled());
    EXPECT_EQ(dialog.chipStatusText(64), "+ new Section");
    EXPECT_EQ(dialog.chipStatusText(0), juce::String::fromUTF8("\xe2\x86\xba S1"));
    EXPECT_EQ(dialog.targetLabel.getText(), juce::String::fromUTF8("S1 \xe2\x86\x92 S1"));
    // Focusing C only changes the target text. C is still not chosen, which is why the toggle
    // below turns it on.
    dialog.focusSection(64);
    EXPECT_EQ(dialog.targetLabel.getText(), juce::String::fromUTF8("C \xe2\x86\x92 new Section"));

    dialog.toggleSection(64);
    // Now three new Sections compete for two slots. The dialog accepts the choice but blocks the
    // import and says why, rather than refusing the toggle.
    EXPECT_FALSE(dialog.importButton.isEnabled());
    EXPECT_EQ(dialog.noteLabel.getText(), "Only 2 more Sections fit in the song.");
    show(dialog, "too-many");
}

TEST_F(CantheraImportDialogTest, ASectionTheSongAlreadyHasIsNotChosen)
{
    Project song = aProject().sections({fixtures::plainSection("Verse")});
    const auto snapshot = fixtures::snapshotOf({fixtures::sectionJson("Verse", "C:1 F:1", layeredNotes), fixtures::sectionJson("Bridge", "G:2")});
    // Importing the first Section once beforehand gives the song the very progression the snapshot
    // offers, which is what makes the plan call it unchanged.
    ASSERT_TRUE(canthera::importSections(song, snapshot, {0}, {}, nullptr).wasOk());
    // Fixes the name after the import, because the chip text and the tooltip below quote it.
    song.sections[0].name = "Verse";

    CantheraImportDialog dialog(song, snapshot);
    EXPECT_EQ(dialog.plan.sections[0].status, canthera::EntryStatus::unchanged);
    EXPECT_FALSE(dialog.chosen[0]);
    EXPECT_TRUE(dialog.chosen[1]);
    EXPECT_EQ(dialog.chipStatusText(0), "= Verse");
    EXPECT_EQ(dialog.chips[0]->getTooltip(), "Verse: Verse already has this progression; light it to import it again. "
                                              "The LED chooses it; click to see it.");
    EXPECT_EQ(dialog.chipStatusText(1), "+ new Section");
    show(dialog, "unchanged");

    // Focused chip outlined in mauve; the LED of a chip with no choice in surface2.
    dialog.focusSection(0);
    dialog.setSize(1120, 680);
    const auto chip = render(*dialog.chips[0], theme::base);
    // A strip one pixel wide on the chip's left edge, away from the corners, must contain the
    // outline's colour.
    EXPECT_GT(countPixelsNear(chip, juce::Rectangle<int>(0, 10, 1, 30), theme::mauve, 2), 0);
    EXPECT_TRUE(coloursNear(chip.getPixelAt(12, 14), theme::surface2, 2));
}

TEST_F(CantheraImportDialogTest, NotesOnlyDropsSectionsWithoutNotesAndKeepsOneLayerLit)
{
    CantheraImportDialog dialog(aProject().sections({fixtures::plainSection("Intro")}),
                                fixtures::snapshotOf({fixtures::sectionJson("A", "C:1", layeredNotes), fixtures::sectionJson("B", "F:1")}));
    EXPECT_EQ(dialog.chosenSections(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(dialog.notesFrom.isEnabled()); // under Progression

    // Index 2 imports notes only. B has none, so it drops out of the chosen Sections by itself and
    // the button counts one.
    dialog.importAs.setSelectedIndex(2, true);
    EXPECT_TRUE(dialog.notesFrom.isEnabled());
    EXPECT_EQ(dialog.chipStatusText(1), "no notes from Canthera");
    EXPECT_FALSE(dialog.isSectionImportable(1));
    EXPECT_EQ(dialog.chosenSections(), (std::vector<int>{0}));
    EXPECT_EQ(dialog.importButton.getButtonText(), "Import 1 Section");
    show(dialog, "notes-only");

    dialog.toggleSection(0);
    // With nothing chosen the button loses its count and is disabled.
    EXPECT_EQ(dialog.importButton.getButtonText(), "Import");
    EXPECT_FALSE(dialog.importButton.isEnabled());

    dialog.toggleLayer(0);
    // Each bit of the mask stands for one layer. With both lit it is 3; turning layer 0 off leaves
    // 2.
    EXPECT_EQ(dialog.currentOptions().layerMask, 2);
    // Turning layer 1 off too would leave a mask of 0, so the toggle is ignored and the mask stays
    // 2.
    dialog.toggleLayer(1); // the last lit Layer stays
    EXPECT_EQ(dialog.currentOptions().layerMask, 2);
}

TEST_F(CantheraImportDialogTest, TheNoteNamesWhereExistingNotesAreCut)
{
    // Each case: where a note of the song's Verse ends, Canthera's length, the note.
    const std::tuple<double, double, const char*, const char*> cases[] = {
        {10.0, 4.0, "C:3", "Verse: notes after bar 3 are removed."},
        {20.0, 2.0, "C:3 F:T320", "Verse: notes from bar 4 beat 3.5 on are removed."}};
    // The table gives each note's start and length. The first runs from beat 10 to 14 and crosses
    // the end of bar 3 at beat 12. The second starts at 20, past bar 4 beat 3.5, which is beat 12
    // + 2.5 = 14.5. A cut on a bar line is worded by the bar before it, any other by bar and beat.
    for (const auto& [start, length, progression, expected] : cases)
    {
        SCOPED_TRACE(expected);
        Project song = aProject().sections({fixtures::plainSection("Verse", 32.0)});
        song.sections[0].sequence[0].notes.push_back(fixedNote("n", start, length));
        CantheraImportDialog dialog(song, fixtures::snapshotOf({fixtures::sectionJson("Verse", progression)}));
        const auto& entry = dialog.plan.sections[0];
        ASSERT_TRUE(entry.cutsExistingNotes);
        // The planned bar and beat are printed on failure, to tell a wrong cut from wrong wording.
        EXPECT_EQ(dialog.noteLabel.getText(), expected) << entry.cutBar << " " << entry.cutBeat;
    }
}

TEST_F(CantheraImportDialogTest, ABlockingMessageDisablesEveryChoice)
{
    Project song = aProject().sections({fixtures::plainSection("Verse")});
    // A song that takes its pitches from the scale cannot receive the import, and this alone
    // brings up the blocking message.
    song.pitchSource = PitchSource::scale;
    CantheraImportDialog dialog(song, fixtures::snapshotOf({fixtures::sectionJson("Verse", "Am:1", {}, "A", "Minor")}));
    EXPECT_EQ(dialog.noteLabel.getText(), "Convert to Written Notes to import");
    EXPECT_FALSE(dialog.importAs.isEnabled());
    EXPECT_FALSE(dialog.importButton.isEnabled());
    EXPECT_EQ(dialog.chosen, (std::vector<bool>{false}));
    EXPECT_TRUE(dialog.chips[0]->getTooltip().startsWith("Verse: Convert to Written Notes to import"));
    // Starts as true, so the check after dismissing passes only if the callback ran and was given
    // false.
    bool acknowledged = true;
    dialog.close = [&](bool acknowledge) { acknowledged = acknowledge; };
    dialog.dismiss();
    EXPECT_FALSE(acknowledged);
    show(dialog, "blocked");
}

TEST_F(CantheraImportDialogTest, TheScaleListOffersCantherasKeyAndFits)
{
    CantheraImportDialog dialog(aProject().sections({fixtures::plainSection("Intro")}),
                                fixtures::snapshotOf({fixtures::sectionJson("A", "Am:1 F:1", layeredNotes, "A", "Minor")}));
    // Stops the test before the first two entries are indexed.
    ASSERT_GE(dialog.scaleChoices.size(), 2u);
    EXPECT_EQ(dialog.songScale.options[0], "A Minor");
    EXPECT_EQ(dialog.songScale.sideLabels[0], "Canthera's");
    EXPECT_EQ(dialog.songScale.options[1], "C Major");
    EXPECT_EQ(dialog.songScale.sideLabels[1], "the song's");
    // The order is fixed: Canthera's key, then the song's, then other scales that fit. There may
    // be none of the last kind, and the loop then checks nothing.
    for (size_t i = 2; i < dialog.scaleChoices.size(); ++i)
        EXPECT_EQ(dialog.songScale.sideLabels[(int)i], "fits");
    show(dialog, "scale-list");

    // The preview chart: Bass in blue, Body in mauve under Progression + notes.
    dialog.importAs.setSelectedIndex(1, true);
    dialog.setSize(1120, 680);
    const auto image = render(dialog);
    saveRendering(image, "sibling", "dialog-progression-and-notes");
    // The bass bars are expected as 92 % blue mixed into the mantle colour, looked for only inside
    // the preview area.
    EXPECT_GT(countPixelsNear(image, dialog.previewArea, theme::mantle.interpolatedWith(theme::blue, 0.92f), 3), 0);
}

TEST_F(CantheraImportDialogTest, LedListKeys)
{
    // The flag separates the two kinds of list: true toggles options independently, false keeps a
    // single selected one.
    CantheraLedList layers(true), scales(false);
    std::vector<int> toggled;
    layers.onToggle = [&](int i) { toggled.push_back(i); };
    layers.setOptions({"Bass", "Body", "Shimmer"});
    scales.setOptions({"C Major", "A Minor", "G Major"});
    scales.setSelectedIndex(0, false);
    const auto key = [](int code) { return juce::KeyPress(code); };

    EXPECT_TRUE(layers.keyPressed(key('1')));
    EXPECT_TRUE(layers.keyPressed(key('3')));
    // A digit beyond the last option, and an arrow in a toggling list, are reported as unhandled.
    // Digits count from 1 but the callback gets an index from 0, so '1' and '3' arrive as 0 and 2.
    EXPECT_FALSE(layers.keyPressed(key('4')));
    EXPECT_FALSE(layers.keyPressed(key(juce::KeyPress::downKey)));
    EXPECT_EQ(toggled, (std::vector<int>{0, 2}));

    // At either end an arrow is consumed although the selection stays put. Below, down and right
    // lead from 0 to 2, and the second right changes nothing.
    EXPECT_TRUE(scales.keyPressed(key(juce::KeyPress::upKey)));
    EXPECT_EQ(scales.selectedIndex, 0);
    EXPECT_TRUE(scales.keyPressed(key(juce::KeyPress::downKey)));
    EXPECT_TRUE(scales.keyPressed(key(juce::KeyPress::rightKey)));
    EXPECT_TRUE(scales.keyPressed(key(juce::KeyPress::rightKey)));
    EXPECT_EQ(scales.selectedIndex, 2);
    EXPECT_TRUE(scales.keyPressed(key('1')));
    EXPECT_EQ(scales.selectedIndex, 0);
    EXPECT_FALSE(scales.keyPressed(key('5')));

    // Rows of 19 px from y 2; 2 px margins.
    layers.setSize(120, 61);
    EXPECT_EQ(layers.optionIndexAt({5.0f, 2.0f}), 0);
    EXPECT_EQ(layers.optionIndexAt({5.0f, 21.0f}), 1);
    EXPECT_EQ(layers.optionIndexAt({1.0f, 10.0f}), -1);
    EXPECT_EQ(layers.optionIndexAt({5.0f, 1.0f}), -1);

    // A lit option of a disabled list keeps its colour at alpha 0.3.
    layers.ledColours = {theme::blue, theme::mauve, theme::teal};
    layers.setLit({true, false, false});
    layers.setEnabled(false);
    const auto image = render(layers, theme::base);
    // Rows 11 and 30 cross the middles of the first two options. The lit one is blue at 30 % over
    // the base; the unlit one keeps its plain colour even while disabled.
    EXPECT_TRUE(coloursNear(image.getPixelAt(6, 11), theme::base.interpolatedWith(theme::blue, 0.3f), 2));
    EXPECT_TRUE(coloursNear(image.getPixelAt(6, 30), theme::surface2, 2));
}
} // namespace
