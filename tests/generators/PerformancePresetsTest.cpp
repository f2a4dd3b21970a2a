/*
 * Pins the built-in arpeggio, chop and bass line presets, so that a change to their order, names
 * or values shows up as a failure. Each test fetches the lists from their getters and compares
 * them with expected values written out by hand. namesOf and settingsOf reduce a list to what a
 * comparison needs, and expectSoundPresets applies the rules common to the three modes. Some rows
 * are compared as whole settings objects, others only in the fields that set them apart.
 */
#include "generators/PerformancePresets.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace Dunvane;

namespace
{
using Levels = std::vector<std::uint8_t>;
using Names = std::vector<std::pair<juce::String, juce::String>>;

// Keeps id and display name as pairs in list order, so one comparison catches a renamed, moved,
// added or removed preset.
template <typename Settings>
Names namesOf(const std::vector<PerformPreset<Settings>>& presets)
{
    Names out;

    for (const auto& preset : presets)
        out.emplace_back(preset.id, preset.displayName);

    return out;
}

// Returns a reference into the list passed in, so the caller must keep that list in a variable for
// as long as it uses the result; a temporary would be gone after the statement.
template <typename Settings>
const Settings& settingsOf(const std::vector<PerformPreset<Settings>>& presets, const juce::String& id)
{
    for (const auto& preset : presets)
        if (preset.id == id)
            return preset.settings;

    // An unknown id is recorded as a failure and the search falls back to default settings. The
    // static object, one per settings type, keeps the returned reference valid, so the test can
    // carry on.
    ADD_FAILURE() << "no preset " << id;
    static const Settings none;
    return none;
}

// What every preset of every mode shares, and the invariant its rhythm must keep.
template <typename Settings>
void expectSoundPresets(const std::vector<PerformPreset<Settings>>& presets)
{
    // The set lives for one call, so ids must be unique within a mode but may recur between modes.
    std::set<juce::String> ids;

    for (const auto& preset : presets)
    {
        SCOPED_TRACE(preset.id.toStdString());
        EXPECT_TRUE(ids.insert(preset.id).second) << "duplicate id";

        const auto& rhythm = preset.settings.rhythm;
        EXPECT_GE(rhythm.bars, 1);
        EXPECT_LE(rhythm.bars, 2);
        // The same rule prepare enforces on a Groove: the step count must equal bars times steps
        // per bar. Grid 3 over two bars needs 16 steps.
        EXPECT_EQ(rhythm.steps.size(), static_cast<std::size_t>(rhythm.bars * stepsPerBar(rhythm.grid)));
        EXPECT_FALSE(isSilentRhythm(rhythm.steps));

        // From here on these are fields that belong to the user's situation or choice; a preset
        // has to leave them at these neutral values.
        EXPECT_EQ(preset.settings.seed, 1);
        EXPECT_TRUE(preset.settings.exemptChanges.empty());
        EXPECT_FALSE(preset.settings.followsChords);
        EXPECT_FALSE(preset.settings.lowestNote.has_value());
    }
}
} // namespace

TEST(PerformancePresets, ListsHoldTheirPresetsInOrder)
{
    EXPECT_EQ(namesOf(getArpeggioPresets()), (Names{{"rolling-8ths", "Rolling 8ths"},
                                                    {"rolling-16ths", "Rolling 16ths"},
                                                    {"pedal-tone", "Pedal tone"},
                                                    {"broken-triplets", "Broken triplets"},
                                                    {"harp-sweep", "Harp sweep"},
                                                    {"sparse-pluck", "Sparse pluck"},
                                                    {"falling-8ths", "Falling 8ths"},
                                                    {"dotted-echo", "Dotted echo"}}));

    EXPECT_EQ(namesOf(getChopPresets()), (Names{{"block-quarters", "Block quarters"},
                                                {"offbeat-stabs", "Offbeat stabs"},
                                                {"pushed-eighths", "Pushed eighths"},
                                                {"charleston", "Charleston"},
                                                {"folk-strum", "Folk strum"},
                                                {"clave-3-2", "Clave 3-2"},
                                                {"rasgueado", "Rasgueado"},
                                                {"harp-roll", "Harp roll"}}));

    EXPECT_EQ(namesOf(getBassLinePresets()), (Names{{"two-feel", "Two-feel"},
                                                    {"root-and-fifth", "Root & fifth"},
                                                    {"country", "Country"},
                                                    {"bossa", "Bossa"},
                                                    {"tresillo", "Tresillo"},
                                                    {"root-pump", "Root pump"},
                                                    {"octave-see-saw", "Octave see-saw"},
                                                    {"house-offbeat", "House offbeat"},
                                                    {"gallop", "Gallop"},
                                                    {"fifth-and-lead-in", "Fifth & lead-in"},
                                                    {"walking-quarters", "Walking quarters"},
                                                    {"held-bass", "Held bass"},
                                                    {"pedal", "Pedal"}}));
}

TEST(PerformancePresets, EveryPresetIsSoundAndCallsAgree)
{
    expectSoundPresets(getArpeggioPresets());
    expectSoundPresets(getChopPresets());
    expectSoundPresets(getBassLinePresets());

    // Two calls must give equal lists, which would fail if a getter built its rows from anything
    // that changes between calls.
    EXPECT_EQ(getArpeggioPresets(), getArpeggioPresets());
    EXPECT_EQ(getChopPresets(), getChopPresets());
    EXPECT_EQ(getBassLinePresets(), getBassLinePresets());
}

TEST(PerformancePresets, RhythmsKeepTheirBarsAndLevels)
{
    // Holds its own copy of the rhythm, so a case does not depend on the preset lists staying
    // alive.
    struct Case
    {
        RhythmPattern rhythm;
        int grid;
        int bars;
        Levels steps;
    };

    const auto arpeggio = getArpeggioPresets();
    const auto chop = getChopPresets();
    const auto bass = getBassLinePresets();

    // Steps are written as numbers so that the parsed result is checked without going through
    // parseRhythm again. The two-bar clave has hits on steps 0, 3 and 6, then on 10 and 12, which
    // are steps 2 and 4 of the second bar: three, then two. The sixteenths of house-offbeat are
    // hit on 2, 6, 10 and 14, that is at beats 0.5, 1.5, 2.5 and 3.5.
    const std::vector<Case> cases{
        {settingsOf(chop, "harp-roll").rhythm, 1, 1, {3, 2}},
        {settingsOf(arpeggio, "broken-triplets").rhythm, 5, 1, {3, 2, 2, 3, 2, 2, 3, 2, 2, 3, 2, 2}},
        {settingsOf(arpeggio, "harp-sweep").rhythm, 4, 1, {3, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {settingsOf(chop, "clave-3-2").rhythm, 3, 2, {3, 0, 0, 2, 0, 0, 2, 0, 0, 0, 2, 0, 2, 0, 0, 0}},
        {settingsOf(chop, "rasgueado").rhythm, 4, 1, {3, 0, 1, 2, 1, 2, 3, 0, 1, 2, 1, 2, 3, 0, 1, 2}},
        {settingsOf(bass, "pedal").rhythm, 0, 2, {1, 0}},
        {settingsOf(bass, "held-bass").rhythm, 0, 1, {1}},
        {settingsOf(bass, "house-offbeat").rhythm, 4, 1, {0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 2, 0}},
    };

    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // Puts the case's position in the failure message, since the cases carry no name.
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_EQ(cases[i].rhythm.grid, cases[i].grid);
        EXPECT_EQ(cases[i].rhythm.bars, cases[i].bars);
        EXPECT_EQ(cases[i].rhythm.steps, cases[i].steps);
    }
}

TEST(PerformancePresets, ArpeggioAndChopRowsSetTheirOwnFields)
{
    const auto arpeggio = getArpeggioPresets();

    // Starts from default settings and sets only what this row changes. The comparison covers the
    // whole object, so a field that drifts from its default fails too, even though it is not named
    // here.
    ArpeggioSettings rolling16ths;
    rolling16ths.rhythm = parseRhythm(4, "Xxxxxxxxxxxxxxxx");
    rolling16ths.shape = 2;
    rolling16ths.octaves = 2;
    rolling16ths.bassNote = 1;
    rolling16ths.length = 0.35;
    EXPECT_EQ(settingsOf(arpeggio, "rolling-16ths"), rolling16ths);

    // Only the fields that give this row its character are checked; its steps are covered in
    // RhythmsKeepTheirBarsAndLevels.
    const auto& harpSweep = settingsOf(arpeggio, "harp-sweep");
    EXPECT_EQ(harpSweep.octaves, 3);
    EXPECT_DOUBLE_EQ(harpSweep.length, 1.0);
    EXPECT_EQ(harpSweep.ending, 2);

    const auto& sparsePluck = settingsOf(arpeggio, "sparse-pluck");
    EXPECT_EQ(sparsePluck.shape, 5);
    EXPECT_EQ(sparsePluck.variation, 1);

    const auto chop = getChopPresets();

    // Compared as a whole, like the rolling sixteenths: the rhythm leaves out every beat and plays
    // the eighth after it.
    ChopSettings offbeatStabs;
    offbeatStabs.rhythm = parseRhythm(3, ".x.x.x.x");
    offbeatStabs.voicing = 1;
    offbeatStabs.length = 0.3;
    offbeatStabs.strum = 0.03;
    offbeatStabs.strumDirection = StrumDirection::down;
    EXPECT_EQ(settingsOf(chop, "offbeat-stabs"), offbeatStabs);

    const auto& folkStrum = settingsOf(chop, "folk-strum");
    EXPECT_DOUBLE_EQ(folkStrum.strum, 0.06);
    EXPECT_EQ(folkStrum.strumDirection, StrumDirection::alternate);
    EXPECT_EQ(folkStrum.variation, 1);

    EXPECT_DOUBLE_EQ(settingsOf(chop, "pushed-eighths").push, 0.5);

    const auto& harpRoll = settingsOf(chop, "harp-roll");
    EXPECT_EQ(harpRoll.voicing, 4);
    EXPECT_EQ(harpRoll.ending, 2);
    EXPECT_DOUBLE_EQ(harpRoll.strum, 0.35);

    for (const auto& preset : chop)
        EXPECT_EQ(preset.settings.octaves, 1) << preset.id;
}

TEST(PerformancePresets, BasslineRowsPlayTheWrittenBassAndApplyTheirAdjustments)
{
    const auto presets = getBassLinePresets();

    // These values hold for every bass row, including the adjusted ones.
    for (const auto& preset : presets)
    {
        SCOPED_TRACE(preset.id.toStdString());
        const auto& settings = preset.settings;
        EXPECT_FALSE(settings.chordRoot);
        EXPECT_EQ(settings.variation, 0);
        EXPECT_EQ(settings.octaves, 1);
        EXPECT_FALSE(settings.intoEveryChord);
        EXPECT_EQ(settings.push, 0.0);
        EXPECT_EQ(settings.tonic, 0);
        EXPECT_EQ(settings.scaleMask, 0);

        // Rows that may differ in program, approach, hold or ending. Each has its own checks after
        // the loop, so a preset added here needs checks there as well.
        const std::set<juce::String> adjusted{"bossa", "fifth-and-lead-in", "walking-quarters", "held-bass", "pedal"};

        if (adjusted.count(preset.id) == 0)
        {
            EXPECT_TRUE(settings.program.isEmpty());
            EXPECT_EQ(settings.approach, 0);
            EXPECT_FALSE(settings.hold);
            EXPECT_EQ(settings.ending, 0);
        }
    }

    const auto& bossa = settingsOf(presets, "bossa");
    EXPECT_EQ(bossa.program, juce::StringArray({"R", ".", ".", "5v", "=", ".", ".", "."}));
    // The program runs alongside the rhythm with one entry per step, eight in this bar. The cast
    // is needed because juce::StringArray counts with int.
    EXPECT_EQ(bossa.program.size(), static_cast<int>(bossa.rhythm.steps.size()));
    EXPECT_EQ(bossa.notes, 1);
    EXPECT_DOUBLE_EQ(bossa.length, 1.0);
    EXPECT_EQ(bossa.approach, 0);

    const auto& leadIn = settingsOf(presets, "fifth-and-lead-in");
    // Four entries for four steps: the dot in second place lines up with the 0 in the rhythm
    // checked below.
    EXPECT_EQ(leadIn.program, juce::StringArray({"R", ".", "5", "A"}));
    EXPECT_EQ(leadIn.approach, 3);
    EXPECT_EQ(leadIn.rhythm.steps, (Levels{3, 0, 2, 2}));

    const auto& walking = settingsOf(presets, "walking-quarters");
    EXPECT_EQ(walking.notes, 4);
    EXPECT_EQ(walking.approach, 3);
    // No program here: this row is described by its notes and approach values alone.
    EXPECT_TRUE(walking.program.isEmpty());
    EXPECT_DOUBLE_EQ(walking.length, 0.85);

    const auto& held = settingsOf(presets, "held-bass");
    EXPECT_TRUE(held.hold);
    EXPECT_EQ(held.ending, 2);
    EXPECT_EQ(held.approach, 0);

    const auto& pedal = settingsOf(presets, "pedal");
    EXPECT_EQ(pedal.notes, 5);
    EXPECT_EQ(pedal.ending, 2);
    // Both this row and held-bass use ending 2, but only held-bass sets hold.
    EXPECT_FALSE(pedal.hold);

    BassLineSettings octaveSeeSaw;
    octaveSeeSaw.rhythm = parseRhythm(3, "XxXxXxXx");
    octaveSeeSaw.notes = 2;
    octaveSeeSaw.length = 0.25;
    // Written out to match what the loop above requires of every bass row; the whole object is
    // compared, so this field has to agree as well.
    octaveSeeSaw.chordRoot = false;
    EXPECT_EQ(settingsOf(presets, "octave-see-saw"), octaveSeeSaw);
}
