// The melody dialog on its own: what its buttons read, how Riff changes the
// controls, the history that Ctrl+Z steps through, New idea and Vary it when
// nothing new is found, a failed preview, Bars, and its painting sampled
// against the palette with renderings of each state.
#include "ui/dialogs/MelodyDialog.h"

#include "generators/MelodyEntry.h"
#include "generators/NoteToolScope.h"
#include "kit/ui/Theme.h"
#include "model/SectionFlattening.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemePainting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
// A Written song with one Section of the given bars, no progression, and
// noteCount quarter notes.
Project melodySong(int bars, int noteCount)
{
    // One quarter note per beat from beat 0, with pitches cycling through 60 to 64, so 12 notes
    // end at beat 12 of a 16-beat, four-bar Section. A noteCount of 0 leaves the pattern empty.
    std::vector<NoteEvent> notes;
    for (int i = 0; i < noteCount; ++i)
        notes.push_back(aNote("n" + juce::String(i)).at(i * 1.0).lasting(1.0).fixed(60 + i % 5));
    return aProject()
        .pitchSource(PitchSource::written)
        .sections({aSection("Verse").patterns(
            {aPattern("Pattern 1").category("Custom").length(4.0 * bars).quantized(Quantization::sixteenth).notes(notes)})});
}

// The id comes from the pitch alone, so two notes of one pitch would share an id; give each note
// in a test its own pitch.
NoteEvent shownNote(double start, double duration, int pitch, int velocity)
{
    NoteEvent note;
    note.id = "tool:" + juce::String(pitch);
    note.startBeat = start;
    note.durationBeats = duration;
    note.velocity = velocity;
    note.target.basis = TargetBasis::fixed;
    note.target.fixedMidiNote = pitch;
    return note;
}

// A macro keeps the caller's line in the failure report and lets the caller append its own message
// with <<. The arguments are evaluated more than once, so pass expressions without side effects.
#define EXPECT_MELODY_COLOUR(actual, expected)                                                                         \
    EXPECT_TRUE(coloursNear(actual, expected, 2))                                                                      \
        << "got " << (actual).toDisplayString(true) << " want " << (expected).toDisplayString(true)

// The fixture owns the song, the run counter and the forced failure that the preview callback
// reads through this, so a dialog must not run its preview after the fixture is gone.
class MelodyDialogTest : public GuiTest
{
protected:
    // The palette selection is global, so a test that switches it would otherwise change the
    // colours that later tests sample.
    ~MelodyDialogTest() override
    {
        theme::applySelection({0, 0}, false);
    }

    // A dialog whose preview writes the melody as the editor does, over the
    // Section's chords (here the scale's tonic chord).
    std::unique_ptr<MelodyDialog> makeDialog(const Project& song, MelodySettings initial = {},
                                             std::optional<BarSet> bars = std::nullopt)
    {
        // The dialog and its callback both work from the member, so it is set before the dialog is
        // built. A second makeDialog in one test replaces the song under the first dialog too;
        // tests that keep several alive pass equal songs.
        project = song;
        auto dialog = std::make_unique<MelodyDialog>(project, 0, initial, ChordSource::scale, bars);
        // The callback is stored in the dialog itself and the unique_ptr moves out to the caller,
        // so it captures a plain pointer, which stays valid as long as the dialog does.
        auto* d = dialog.get();
        d->preview = [this, d](const MelodySettings& settings, bool showOriginal)
        {
            ++previews;
            // Returns before setResult, so a forced failure hands the dialog no new notes, but the
            // run has already been counted.
            if (failWith.isNotEmpty())
                return juce::Result::fail(failWith);
            auto flat = flattenSection(project, 0).performance;
            if (showOriginal)
            {
                // The Section's own notes go in untouched and without a report, since no melody
                // was written.
                d->setResult(flat, {}, std::nullopt);
                return juce::Result::ok();
            }
            // The chords replace the Section's notes before writing, so the melody is built over
            // harmony and not over the old tune.
            flat.notes = sectionChordNotes(project, 0);
            MelodyReport report;
            const auto result = writeMelody(flat, settings, sectionScaleAt(project, 0), &report);
            // The notes are handed over even when writing fails; only the report is left out, and
            // the returned result carries the failure.
            d->setResult(flat, {}, result.wasOk() ? std::optional<MelodyReport>(report) : std::nullopt);
            return result;
        };
        // The first refresh comes after the callback is set and the size is known, so tests start
        // with a laid-out dialog that already shows a result.
        d->setSize(900, 720);
        d->refreshPreview();
        return dialog;
    }

    Project project;
    int previews = 0;
    juce::String failWith;
};
} // namespace

TEST_F(MelodyDialogTest, ReplaceButtonCountsTheNotesItReplaces)
{
    // Covers the plural, the singular and the empty Section, where there is nothing to replace and
    // the button still has to work.
    const std::pair<int, const char*> cases[] = {{12, "Replace 12 notes"}, {1, "Replace 1 note"}, {0, "Write notes"}};
    for (const auto& [count, text] : cases)
    {
        auto dialog = makeDialog(melodySong(4, count));
        EXPECT_EQ(dialog->applyButton.getButtonText(), text) << count;
        EXPECT_TRUE(dialog->applyButton.isEnabled());
    }
}

TEST_F(MelodyDialogTest, RiffSetsItsOwnSpaceAndGivesMoodTheRiffDescriptions)
{
    auto dialog = makeDialog(melodySong(4, 4));
    EXPECT_TRUE(dialog->spaceSwitch.isEnabled());
    // Passing true makes the selector announce the change; the checks below depend on the dialog
    // reacting to it.
    dialog->styleSelector.setSelectedIndex(styleRiff, true);

    EXPECT_EQ(dialog->currentSettings().style, (int)styleRiff);
    EXPECT_FALSE(dialog->spaceSwitch.isEnabled());
    const juce::String tip = "A guitar riff sets its own space: muted notes, rings and stops.";
    EXPECT_EQ(dialog->spaceSwitch.getTooltip(), tip);
    EXPECT_EQ(dialog->spaceLabel.getTooltip(), tip);
    EXPECT_TRUE(dialog->spaceSwitch.optionTooltips.isEmpty());
    for (int mood = 0; mood < dialog->moodSelector.options.size(); ++mood)
        EXPECT_EQ(dialog->moodSelector.optionTooltips[mood], riffDescription(mood)) << mood;
    EXPECT_GE(dialog->rangeControl.count, 2) << "a riff keeps at least two octaves";

    // Leaving Riff at its minimum span returns the range to automatic.
    dialog->styleSelector.setSelectedIndex(stylePopHook, true);
    EXPECT_EQ(dialog->currentSettings().rangeSpan, 1);
    EXPECT_EQ(dialog->currentSettings().rangeOffset, 0);
    EXPECT_TRUE(dialog->spaceSwitch.isEnabled());
    EXPECT_EQ(dialog->spaceSwitch.getTooltip(), "How much air the melody leaves between its notes.");
}

TEST_F(MelodyDialogTest, CtrlZStepsThroughTheMelodiesTried)
{
    auto dialog = makeDialog(melodySong(4, 4));
    const auto opening = dialog->currentSettings();
    // commandModifier is Ctrl on Windows and Linux and Cmd on macOS. A text character of 0 matches
    // whatever character the key would type.
    const juce::KeyPress undo('z', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress redo('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

    for (int i = 0; i < 3; ++i)
        dialog->newIdeaButton.onClick();
    const auto third = dialog->currentSettings();
    EXPECT_NE(third.seed, opening.seed);
    // The opening melody is an entry too: one plus three new ideas.
    ASSERT_EQ(dialog->history.size(), 4u);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dialog->keyPressed(undo));
    EXPECT_EQ(dialog->currentSettings(), opening);
    // Counted once the first entry is reached, so the extra undo below must leave the number as it
    // is.
    const auto runs = previews;
    EXPECT_TRUE(dialog->keyPressed(undo)) << "consumed at the first entry";
    EXPECT_EQ(dialog->currentSettings(), opening);
    EXPECT_EQ(previews, runs) << "and nothing ran";

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dialog->keyPressed(redo));
    EXPECT_EQ(dialog->currentSettings(), third);

    // A new idea after one step back cuts the entry after it.
    dialog->keyPressed(undo);
    // The undo moved from index 3 to 2, so this drops the old entry 3 and adds its own there:
    // still four entries, with the index back on the last.
    dialog->newIdeaButton.onClick();
    EXPECT_EQ(dialog->history.size(), 4u);
    EXPECT_EQ(dialog->historyIndex, 3);

    // The history keeps the last 64 changes.
    for (int i = 0; i < 65; ++i)
        dialog->varyButton.onClick();
    // Four entries and 65 clicks go past the limit, so the oldest are dropped and the index stays
    // on the newest.
    EXPECT_EQ(dialog->history.size(), (size_t)MelodyDialog::maxHistory);
    EXPECT_EQ(dialog->historyIndex, MelodyDialog::maxHistory - 1);
}

TEST_F(MelodyDialogTest, NewIdeaAndVaryExplainWhenNothingNewIsFound)
{
    auto dialog = makeDialog(melodySong(4, 4));
    const auto before = dialog->currentSettings();
    std::vector<std::uint32_t> heard;
    // The false marks the choice as not found, so the 7 must not reach the settings; the callback
    // also records which seeds the dialog reports as used.
    dialog->newIdea = [&heard](const MelodySettings&, const std::vector<std::uint32_t>& used)
    {
        heard = used;
        return MelodySeedChoice{7u, false};
    };
    dialog->vary = [](const MelodySettings&) { return MelodySeedChoice{3u, false}; };

    dialog->newIdeaButton.onClick();
    EXPECT_EQ(dialog->feedbackLabel.getText(),
              "No other melody fits this choice here. Try another Style, Mood or Length.");
    EXPECT_EQ(heard, std::vector<std::uint32_t>{before.seed});
    EXPECT_EQ(dialog->currentSettings(), before);

    dialog->varyButton.onClick();
    EXPECT_EQ(dialog->feedbackLabel.getText(), "This Section is too short to vary. Try New idea.");
    EXPECT_EQ(dialog->currentSettings(), before);

    // The next successful change clears the explanation.
    dialog->vary = [](const MelodySettings&) { return MelodySeedChoice{5u, true}; };
    dialog->varyButton.onClick();
    // A found choice from vary lands in the variation, not in the seed.
    EXPECT_EQ(dialog->currentSettings().variation, 5);
    EXPECT_TRUE(dialog->feedbackLabel.getText().isEmpty());
}

TEST_F(MelodyDialogTest, AFailedPreviewDisablesReplaceAndStopsThePreview)
{
    auto dialog = makeDialog(melodySong(4, 4));
    std::vector<bool> plays;
    // The dialog only asks for playback; the callback confirms it through setPreviewPlaying, which
    // is what isPreviewPlaying then reports.
    dialog->play = [&](bool start)
    {
        plays.push_back(start);
        dialog->setPreviewPlaying(start);
    };
    auto closes = 0;
    dialog->close = [&closes](bool) { ++closes; };
    dialog->playButton.onClick();
    ASSERT_TRUE(dialog->isPreviewPlaying());

    failWith = "Range must be one to three octaves";
    dialog->refreshPreview();
    EXPECT_FALSE(dialog->applyButton.isEnabled());
    EXPECT_EQ(dialog->summaryLabel.getText(), failWith);
    // One start from the button and one stop from the failed refresh, with no repeated stop.
    EXPECT_EQ(plays, (std::vector<bool>{true, false}));
    EXPECT_FALSE(dialog->isPreviewPlaying());
    // With Replace disabled, Return is left unconsumed and must not close the dialog.
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(closes, 0);
    saveRendering(render(*dialog), "melody", "variant0-failed-preview");
}

TEST_F(MelodyDialogTest, RememberedLongerBarsStartAtTheOwnLengthAndGrowOnlyWhenPicked)
{
    MelodySettings remembered;
    remembered.bars = 16;
    auto dialog = makeDialog(melodySong(4, 4), remembered);
    // 0 means the Section's own length, so the remembered 16 is not applied although the switch
    // reads 4.
    EXPECT_EQ(dialog->currentSettings().bars, 0);
    ASSERT_TRUE(dialog->barsSwitch.isVisible());
    EXPECT_EQ(dialog->barsSwitch.options[dialog->barsSwitch.selectedIndex], "4");
    EXPECT_EQ(dialog->chosenBars(), 0);

    const auto sixteen = dialog->barsSwitch.options.indexOf("16");
    // indexOf gives -1 when the option is missing, which must not be passed on as a selection.
    ASSERT_GE(sixteen, 0);
    dialog->barsSwitch.setSelectedIndex(sixteen, true);
    EXPECT_EQ(dialog->chosenBars(), 16);
    EXPECT_TRUE(dialog->summaryLabel.getText().startsWith(juce::String::fromUTF8("The Section grows to 16 bars \xc2\xb7 ")))
        << dialog->summaryLabel.getText();
}

TEST_F(MelodyDialogTest, ChartPaintsNotesRangeAndPlayheadFromThePalette)
{
    auto dialog = makeDialog(melodySong(4, 4));
    // Without the callback, no refresh can overwrite the hand-made result below.
    dialog->preview = nullptr;
    Performance shown;
    shown.lengthBeats = 16.0;
    shown.notes = {shownNote(4.0, 2.0, 60, 120), shownNote(10.0, 1.0, 64, 60)};
    dialog->setResult(shown, {}, std::nullopt);
    // The position is a fraction of the length: 0.75 of 16 beats is beat 12, clear of both notes.
    dialog->setPreviewPosition(0.75);
    const auto image = render(*dialog);
    saveRendering(image, "melody", "variant0-result-probe");

    const auto chart = dialog->chartArea;
    const auto x = [&](double beat) { return (int)std::floor(chart.getX() + beat / 16.0 * chart.getWidth()); };
    // The chart spans 84 semitones from MIDI note 24 at the bottom, so note 60 fills the row from
    // 36 to 37 and its octave reaches up to 48. Height 42 is therefore inside the range and 57
    // above it.
    const auto y = [&](double semitones) { return (int)std::floor(chart.getBottom() - chart.getHeight() * semitones / 84.0); };
    EXPECT_EQ(dialog->noteCountLabel.getText(), "2 notes");
    EXPECT_EQ(dialog->rangeControl.low, 3) << "the melody plays in octave 3";

    EXPECT_MELODY_COLOUR(image.getPixelAt(x(6.5), y(57)), theme::mantle) << "the chart, in a clear bar";
    const auto shade = theme::mantle.overlaidWith(theme::mauve.withAlpha(0.08f));
    EXPECT_MELODY_COLOUR(image.getPixelAt(x(6.5), y(42)), shade) << "the range shading";
    // The velocity-120 note: its top lies 37 semitones above the bottom.
    const auto noteMiddle = chart.getBottom() - chart.getHeight() * 37.0 / 84.0 + std::max(chart.getHeight() / 84.0, 3.0) / 2;
    // Beat 5.5 lies inside the note from 4 to 6. The note is painted over the range shading, so
    // the expected colour is layered in that order.
    EXPECT_MELODY_COLOUR(image.getPixelAt(x(5.5), (int)noteMiddle), shade.overlaidWith(theme::mauve.withAlpha(0.9f)));
    EXPECT_MELODY_COLOUR(image.getPixelAt(chart.getX() + (int)std::floor(0.75 * chart.getWidth()), y(60)),
                         theme::rosewater)
        << "the playhead";
}

TEST_F(MelodyDialogTest, RenderingsOfEachState)
{
    for (int variant = 0; variant < 4; ++variant)
    {
        // Variants 0 to 3 give the pairs {0, 0}, {0, 1}, {1, 0} and {1, 1}. The palette is set
        // before the dialogs are built, so they are created and painted with it.
        theme::applySelection({variant / 2, variant % 2}, false);
        const auto id = "variant" + juce::String(variant);
        auto whole = makeDialog(melodySong(4, 12));
        saveRendering(render(*whole), "melody", id + "-whole-section");

        auto bars = makeDialog(melodySong(4, 12), {}, BarSet({1, 2}));
        // With chosen bars the Section cannot be offered a longer length; the switch may be
        // visible only if it has no longer bars to list.
        EXPECT_FALSE(bars->barsSwitch.isVisible() && bars->longerBars.size() > 0);
        saveRendering(render(*bars), "melody", id + "-chosen-bars");

        auto riff = makeDialog(melodySong(4, 12));
        riff->styleSelector.setSelectedIndex(styleRiff, true);
        saveRendering(render(*riff), "melody", id + "-riff");

        auto compare = makeDialog(melodySong(4, 12));
        // Setting the toggle silently skips the button's own handling, so the refresh that follows
        // is what brings up the original notes.
        compare->compareButton.setToggleState(true, juce::dontSendNotification);
        compare->refreshPreview();
        EXPECT_EQ(compare->summaryLabel.getText(), "The Section's current notes");
        EXPECT_EQ(compare->compareButton.getButtonText(), "Show result");
        saveRendering(render(*compare), "melody", id + "-compare-on");
    }
}
