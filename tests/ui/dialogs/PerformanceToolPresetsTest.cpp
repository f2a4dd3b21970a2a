// The performance dialog's presets, their picker and drawn previews, the
// ranges written into the settings, and rhythm edits that keep the user's
// accents and ghost notes.

#include "PerformanceToolFixture.h"
#include "generators/PerformancePresets.h"
#include "model/Scales.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Turns a drawn rhythm into step levels: X is an accent, x a plain hit, o a ghost note and a dot a
// rest, with spaces only for reading. Grid 4 is 1/16, so a full pattern has 16 steps.
std::vector<std::uint8_t> levels(const char* text, int grid = 4)
{
    return parseRhythm(grid, text).steps;
}

TEST_F(PerformanceDialogTest, ChoosingAPresetClearsTheEditedMarkAndAChangeSetsItAgain)
{
    auto dialog = makeDialog();
    installPreview(*dialog);
    // Writing to the pattern tells the dialog nothing, so onGridEdited is called by hand, as after
    // an edit in the grid. The per-mode arrays use index 0 for arpeggio, 1 for chop and 2 for bass
    // line.
    dialog->rhythmGrid.pattern.steps[1] = accentLevel;
    dialog->onGridEdited();
    ASSERT_TRUE(dialog->presetEdited[0]);
    EXPECT_TRUE(dialog->grooveDisplay.shownName().endsWith(" (edited)"));
    EXPECT_TRUE(cardTitled(*dialog, "Rhythm").hint.endsWith(" (edited)"));

    dialog->setPickerOpen(true);
    // Choosing both applies the preset and closes the picker, unlike pointing at one, which leaves
    // the index and the edited mark alone.
    dialog->choosePreset(2);
    EXPECT_FALSE(dialog->pickerOpen);
    EXPECT_EQ(dialog->presetIndex[0], 2);
    EXPECT_FALSE(dialog->presetEdited[0]);
    EXPECT_FALSE(dialog->grooveDisplay.shownName().contains("(edited)"));
    EXPECT_EQ(dialog->settings.arpeggio.rhythm, getArpeggioPresets()[2].settings.rhythm);
    // The memory now holds only the preset's own steps.
    RhythmPattern preset = getArpeggioPresets()[2].settings.rhythm;
    // One remembered level per hit means that the accent put on step 1 above is gone and cannot
    // return in a later rhythm edit.
    EXPECT_EQ(dialog->stepLevelMemory[0].size(), countRhythmHits(preset));
    EXPECT_EQ(lastSettings.arpeggio.rhythm, preset);

    // A control outside the rhythm marks the preset as edited too.
    dialog->lengthKnob.setValue(dialog->lengthKnob.getValue() + 5.0, juce::sendNotificationSync);
    EXPECT_TRUE(dialog->presetEdited[0]);
    EXPECT_TRUE(dialog->grooveDisplay.shownName().endsWith(" (edited)"));
}

TEST_F(PerformanceDialogTest, StepPresetWrapsBothWays)
{
    auto dialog = makeDialog();
    const auto count = (int)getChopPresets().size();
    dialog->setMode(PerformanceMode::chop);
    // Chop starts at its first preset, so one step back lands on the last one and one step forward
    // returns to 0. applyPreset does not wrap: an index equal to the count changes nothing.
    dialog->stepPreset(-1);
    EXPECT_EQ(dialog->presetIndex[1], count - 1);
    dialog->stepPreset(1);
    EXPECT_EQ(dialog->presetIndex[1], 0);
    dialog->applyPreset(count);
    EXPECT_EQ(dialog->presetIndex[1], 0) << "an index past the list is ignored";
}

TEST_F(PerformanceDialogTest, PointingAtPresetsThenLeavingRestoresEverythingExactly)
{
    auto dialog = makeDialog();
    installPreview(*dialog);
    dialog->setMode(PerformanceMode::bassLine);
    // The state to restore differs from a plain preset in three ways: another preset index, a
    // turned rotation and an edited step. Restoring by applying the preset again would lose the
    // last two.
    dialog->stepPreset(3);
    dialog->rotateKnob.setValue(2.0, juce::sendNotificationSync);
    dialog->rhythmGrid.pattern.steps[0] = softLevel;
    dialog->onGridEdited();
    // These are copies taken before the picker opens, so later changes in the dialog do not reach
    // them.
    const auto settings = dialog->settings;
    const auto rotation = dialog->rotation;
    const auto memory = dialog->stepLevelMemory;
    const auto index = dialog->presetIndex;
    const auto edited = dialog->presetEdited;

    dialog->setPickerOpen(true);
    // The three presets are pointed at without leaving in between. The snapshot must therefore
    // stay the one from before the first of them and not be replaced by a preset that was only
    // auditioned.
    for (const auto pointed : {0, 5, 7})
    {
        dialog->auditionPreset(pointed);
        EXPECT_EQ(dialog->presetIndex, index);
        EXPECT_EQ(dialog->presetEdited, edited);
        EXPECT_EQ(lastSettings.bassLine.rhythm, getBassLinePresets()[(size_t)pointed].settings.rhythm)
            << "the Section plays the pointed preset";
    }
    // An index of -1 means that no preset is pointed at any more. It restores the snapshot and
    // drops it, so the next pointing takes a new one.
    dialog->auditionPreset(-1);
    EXPECT_EQ(dialog->settings, settings);
    EXPECT_EQ(dialog->rotation, rotation);
    EXPECT_EQ(dialog->stepLevelMemory, memory);
    EXPECT_EQ(dialog->rhythmGrid.pattern, settings.bassLine.rhythm);
    EXPECT_FALSE(dialog->auditionSnapshot.has_value());

    // Closing the picker while pointing restores too.
    dialog->auditionPreset(4);
    dialog->setPickerOpen(false);
    EXPECT_EQ(dialog->settings, settings);
    EXPECT_EQ(dialog->stepLevelMemory, memory);
}

TEST_F(PerformanceDialogTest, TurningHitsKeepsAccentsAndGhostsWhereHitsStay)
{
    auto dialog = makeDialog();
    // Forgets the levels of the starting preset, so that only the two patterns below decide what
    // is remembered.
    dialog->stepLevelMemory[0].clear();
    // The first edit makes step 1 a ghost note and the second silences it. Its level is still
    // remembered, which is why 16 hits give "Xoox": steps 1 and 2 both come back as ghosts
    // although step 1 was a rest just before.
    dialog->rhythmGrid.pattern = parseRhythm(4, "Xoxx xxxx xxxx xxxx");
    dialog->onGridEdited();
    dialog->rhythmGrid.pattern = parseRhythm(4, "X.o. x... x... ....");
    dialog->onGridEdited();

    struct Case
    {
        int hits;
        const char* expected;
    };
    // Even spreads from step 0: step 0 keeps its accent and step 2 its
    // ghost whenever a hit lands there; other steps are plain hits.
    const Case cases[] = {
        {8, "X.o. x.x. x.x. x.x."},
        {16, "Xoox xxxx xxxx xxxx"},
        {4, "X... x... x... x..."},
    };
    // Sets the rotation to zero and brings the knobs in line with the pattern, so that the spreads
    // start at step 0 and the expected texts can be read directly.
    dialog->rotation[0] = 0;
    dialog->syncRhythmControls();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hits);
        dialog->hitsKnob.setValue(c.hits, juce::sendNotificationSync);
        EXPECT_EQ(dialog->rhythmGrid.pattern.steps, levels(c.expected));
        EXPECT_EQ(dialog->settings.arpeggio.rhythm.steps, levels(c.expected));
    }
}

TEST_F(PerformanceDialogTest, ANewGridRedrawsOnTheBeatAndKeepsCoincidingLevels)
{
    auto dialog = makeDialog();
    dialog->stepLevelMemory[0].clear();
    // Beat 0 is a ghost, beat 1 an accent, and beats 2 and 3 are plain. The last three sixteenths
    // lie off the beat and are lost on the first change of grid.
    dialog->rhythmGrid.pattern = parseRhythm(4, "o... X... x... xxxx");
    dialog->onGridEdited();

    struct Case
    {
        int delta;
        int grid;
        const char* expected;
    };
    // The changes add up over the cases: grid 4 goes to 5, then 3, then 1, and 1 - 5 is held at 0.
    // At 1/2 the steps fall on beats 0 and 2 of the original, so the accent on beat 1 has no step
    // to land on.
    const Case cases[] = {
        {1, 5, "o.. X.. x.. x.."},   // 1/8 triplet: steps 0, 3, 6, 9
        {-2, 3, "o.X.x.x."},         // 1/8: remembered beats keep their levels
        {-2, 1, "ox"},               // 1/2: every step, beats 1 and 3
        {-5, 0, "o"},                // clamped at 1/1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.grid);
        dialog->stepGrid(c.delta);
        EXPECT_EQ(dialog->rhythmGrid.pattern.grid, c.grid);
        EXPECT_EQ(dialog->rhythmGrid.pattern.steps, levels(c.expected, c.grid));
        EXPECT_EQ(dialog->settings.arpeggio.rhythm, dialog->rhythmGrid.pattern);
    }
    EXPECT_EQ(dialog->gridDisplay.valueText, "1/1");
    EXPECT_EQ(dialog->gridDisplay.detailText, "1 steps");
}

TEST_F(PerformanceDialogTest, RotateTurnsRelativeToTheLastRotationAndWrapsIntoTheSteps)
{
    auto dialog = makeDialog();
    // Grid 3 is 1/8, so the pattern has 8 steps.
    dialog->rhythmGrid.pattern = parseRhythm(3, "Xx......");
    dialog->onGridEdited();
    dialog->rotation[0] = 0;
    dialog->syncRhythmControls();
    dialog->rotateKnob.setValue(3.0, juce::sendNotificationSync);
    EXPECT_EQ(dialog->rhythmGrid.pattern.steps, levels("...Xx...", 3));
    // The knob gives an absolute rotation, so going from 3 to 1 turns the pattern back by two
    // steps. Adding one more turn to the pattern would have put the accent on step 4.
    dialog->rotateKnob.setValue(1.0, juce::sendNotificationSync);
    EXPECT_EQ(dialog->rhythmGrid.pattern.steps, levels(".Xx.....", 3));
    EXPECT_EQ(dialog->rotation[0], 1);

    // A rotation beyond the steps wraps into them.
    dialog->rotation[0] = 13;
    dialog->syncRhythmControls();
    EXPECT_EQ(dialog->rotation[0], 5);
    EXPECT_DOUBLE_EQ(dialog->rotateKnob.getValue(), 5.0);
    EXPECT_DOUBLE_EQ(dialog->rotateKnob.getMaximum(), 7.0);
}

TEST_F(PerformanceDialogTest, PresetDescriptionsSummariseEachModesSettings)
{
    auto dialog = makeDialog();
    for (const auto mode : {PerformanceMode::arpeggio, PerformanceMode::chop, PerformanceMode::bassLine})
    {
        dialog->setMode(mode);
        const auto choices = dialog->buildGrooveChoices();
        ASSERT_FALSE(choices.empty());
        for (const auto& choice : choices)
        {
            EXPECT_TRUE(choice.description.isNotEmpty());
            // A leading space would show that the first part of a joined description was empty.
            EXPECT_FALSE(choice.description.startsWith(" "));
        }
    }

    dialog->setMode(PerformanceMode::arpeggio);
    // The list is kept in a local because the reference on the next line points into it.
    const auto presets = getArpeggioPresets();
    const auto& first = presets.front().settings;
    // Indexed by the shape number in the settings, so the order here has to match the numbering of
    // the shapes.
    const juce::StringArray shapes{"Up", "Down", "Up & down", "Converge", "Pedal", "Scatter"};
    const auto choices = dialog->buildGrooveChoices();
    EXPECT_EQ(choices.front().name, presets.front().displayName);
    EXPECT_TRUE(choices.front().description.startsWith(shapes[first.shape] + PerformanceToolDialog::dot() + juce::String(first.octaves)
                                                       + (first.octaves == 1 ? " octave" : " octaves")));
}

TEST_F(PerformanceDialogTest, DrawnPreviewsCoverAtMostEightBeatsAndAreBuiltOncePerMode)
{
    auto dialog = makeDialog();
    int runs = 0;
    // Stands in for running the performance and counts its calls. It also checks that the range
    // was written into the settings before they are handed over.
    dialog->groovePreview = [&](const PerformanceToolSettings& settings) -> std::optional<Performance>
    {
        ++runs;
        EXPECT_TRUE(settings.bassLine.lowestNote.has_value());
        Performance result;
        result.lengthBeats = 32.0;
        // Sixteen notes on the even beats up to 30. Only those at 0, 2, 4 and 6 lie within the
        // first eight beats, hence the four preview notes expected below.
        for (int beat = 0; beat < 32; beat += 2)
        {
            NoteEvent note;
            note.id = "n" + juce::String(beat);
            note.startBeat = beat;
            note.velocity = 127;
            note.target.basis = TargetBasis::fixed;
            note.target.fixedMidiNote = 40;
            result.notes.push_back(note);
        }
        return result;
    };
    // Switching the mode already builds the choices, with one run for each preset. The later
    // request is answered from the cache.
    dialog->setMode(PerformanceMode::bassLine);
    const auto presets = (int)getBassLinePresets().size();
    EXPECT_EQ(runs, presets);
    const auto choices = dialog->grooveChoices();
    EXPECT_EQ(runs, presets) << "kept until the range or the source changes";
    for (const auto& choice : choices)
    {
        EXPECT_DOUBLE_EQ(choice.previewBeats, 8.0);
        ASSERT_EQ(choice.previewNotes.size(), 4u);
        EXPECT_EQ(choice.previewNotes.front().pitch, 40);
        // Preview velocities are scaled to 0 to 1, so 127 becomes 1.
        EXPECT_FLOAT_EQ(choice.previewNotes.front().velocity, 1.0f);
    }

    // A new range changes what every preset would play, so the cache is dropped and each preset
    // runs once more.
    dialog->octaveRange.setRange(3, 2, true);
    dialog->grooveChoices();
    EXPECT_EQ(runs, 2 * presets);

    // Without the callback the plain list is built at every request.
    dialog->groovePreview = nullptr;
    // The cache still holds the drawn list from before, so it is emptied by hand to make the next
    // request build a plain one. That list is not stored, and the entry for bass line stays empty.
    dialog->grooveChoiceCache = {};
    const auto plain = dialog->grooveChoices();
    EXPECT_TRUE(plain.front().previewNotes.empty());
    EXPECT_TRUE(dialog->grooveChoiceCache[2].empty());
}

TEST_F(PerformanceDialogTest, RangesGoIntoEveryModesSettings)
{
    auto dialog = makeDialog();
    // Three starting cells come first and three octave counts after them, each in the order
    // arpeggio, chop, bass line. Chop thus starts at cell 1 with 3 octaves, and bass line at cell
    // 5 with 1.
    const int stored[6] = {7, 1, 5, 3, 3, 1};
    dialog->setStoredOctaveRanges(stored);
    auto settings = dialog->settings;
    settings.arpeggio.octaves = 2;
    dialog->applyRanges(settings);
    // Cell 7 would start at MIDI 96. Two octaves do not fit from there, so the start moves down to
    // cell 6, which is 84.
    EXPECT_EQ(settings.arpeggio.lowestNote, std::optional<int>(6 * 12 + 12)) << "lowered to fit two octaves";
    EXPECT_EQ(settings.chop.octaves, 3);
    EXPECT_EQ(settings.chop.lowestNote, std::optional<int>(24));
    EXPECT_EQ(settings.bassLine.octaves, 1);
    // Cell 5 starts at 5 * 12 + 12 = 72, and one octave fits there without moving. The tonic and
    // scale below are written along with the range.
    EXPECT_EQ(settings.bassLine.lowestNote, std::optional<int>(72));
    EXPECT_EQ(settings.bassLine.tonic, 0);
    EXPECT_EQ(settings.bassLine.scaleMask, scalePitchClassMask(ScaleSpec{}));
}
} // namespace
