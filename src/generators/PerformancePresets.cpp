/*
 * Turns three constant tables into the preset lists of the Arpeggio, Chop and Bassline modes. A
 * row holds plain literals, so the tables are built at compile time; the strings and step vectors
 * are made when a list is asked for. Each getter walks its table in order, lets startPreset fill
 * what the three modes share, then copies the fields of its own mode. Settings that no row names
 * keep the defaults of a fresh record, so changing such a default changes the presets too.
 */
#include "generators/PerformancePresets.h"

#include <array>

namespace Dunvane
{
namespace
{
// The same code as Groove::ending, where 2 means Stop on last chord. The rows store the number, so
// both must change together.
constexpr int endingStopOnLastChord = 2;
// The same code as BassLineSettings::approach, where 3 is the Chromatic lead-in.
constexpr int approachChromatic = 3;

// Rows are filled by position, so moving a field here silently gives wrong values to neighbours of
// a similar type. The numeric codes are those of ArpeggioSettings and Groove and are copied
// without a check.
struct ArpeggioRow
{
    const char* id;
    const char* displayName;
    int grid;
    // One character per step, and as many as the grid has in a bar: grid 4 takes 16, grid 5 takes
    // 12. A shorter text would be repeated to fill the bar, and leftover steps beyond whole bars
    // would be cut.
    const char* rhythm;
    int shape;
    int octaves;
    int bassNote;
    double length;
    int variation;
    int ending;
};

// clang-format off
constexpr std::array arpeggioRows{
    ArpeggioRow{"rolling-8ths",    "Rolling 8ths",    3, "Xxxxxxxx",         0, 1, 0, 0.6,  0, 0},
    ArpeggioRow{"rolling-16ths",   "Rolling 16ths",   4, "Xxxxxxxxxxxxxxxx", 2, 2, 1, 0.35, 0, 0},
    ArpeggioRow{"pedal-tone",      "Pedal tone",      3, "Xxxxxxxx",         4, 1, 0, 0.35, 0, 0},
    ArpeggioRow{"broken-triplets", "Broken triplets", 5, "XxxXxxXxxXxx",     3, 1, 2, 0.6,  0, 0},
    ArpeggioRow{"harp-sweep",      "Harp sweep",      4, "Xxxxxxxx........", 0, 3, 0, 1.0,  0, endingStopOnLastChord},
    ArpeggioRow{"sparse-pluck",    "Sparse pluck",    3, "X..x.x..",         5, 2, 2, 0.35, 1, 0},
    ArpeggioRow{"falling-8ths",    "Falling 8ths",    3, "Xxxxxxxx",         1, 2, 2, 0.6,  0, 0},
    ArpeggioRow{"dotted-echo",     "Dotted echo",     4, "X..x..x..x..x...", 0, 2, 0, 0.35, 0, 0},
};
// clang-format on

struct ChopRow
{
    const char* id;
    const char* displayName;
    int grid;
    // The slash in "X..x..x./..x.x..." is skipped by the parser, which leaves 16 steps. On grid 3
    // that is 16 / 8 = 2 bars, so this row becomes a two-bar rhythm without saying so anywhere
    // else.
    const char* rhythm;
    int voicing;
    double length;
    double push;
    int variation;
    int ending;
    double strum;
    StrumDirection strumDirection;
};

// Short names that keep the rows on one line. Rows with a strum of 0.0 still need a direction,
// because the record is filled by position.
constexpr auto up = StrumDirection::up;
constexpr auto down = StrumDirection::down;
constexpr auto alternate = StrumDirection::alternate;

// clang-format off
constexpr std::array chopRows{
    ChopRow{"block-quarters", "Block quarters", 2, "Xxxx",              0, 0.6,  0.0, 0, 0,                     0.0,  up},
    ChopRow{"offbeat-stabs",  "Offbeat stabs",  3, ".x.x.x.x",          1, 0.3,  0.0, 0, 0,                     0.03, down},
    ChopRow{"pushed-eighths", "Pushed eighths", 3, "X..x.x.x",          0, 0.6,  0.5, 0, 0,                     0.0,  up},
    ChopRow{"charleston",     "Charleston",     3, "X..x....",          2, 0.3,  0.0, 0, 0,                     0.0,  up},
    ChopRow{"folk-strum",     "Folk strum",     3, "X.xx.xXx",          0, 0.6,  0.0, 1, 0,                     0.06, alternate},
    ChopRow{"clave-3-2",      "Clave 3-2",      3, "X..x..x./..x.x...", 1, 0.3,  0.0, 0, 0,                     0.0,  up},
    ChopRow{"rasgueado",      "Rasgueado",      4, "X.oxoxX.oxoxX.ox",  0, 0.35, 0.0, 1, 0,                     0.08, down},
    ChopRow{"harp-roll",      "Harp roll",      1, "Xx",                4, 1.0,  0.0, 0, endingStopOnLastChord, 0.35, up},
};
// clang-format on

// A Bassline row's adjustment: what it changes after the shared values.
struct BassLineAdjustment
{
    // One token per rhythm step, rests included: "R . . 5v = . . ." has eight tokens for the eight
    // steps of "X..xx...". An empty text means no program, so a row that changes a later field
    // must still write "" first.
    const char* program = ""; // blank-separated note-program tokens
    // This and the other defaults here equal those of BassLineSettings, so a row with {} ends up
    // with the settings' own starting values although all four fields are copied every time.
    int approach = 0;
    bool hold = false;
    int ending = 0;
};

struct BassLineRow
{
    const char* id;
    const char* displayName;
    int grid;
    // On grid 0 a bar is a single step, so "o." is two bars, a soft hit and then a bar of rest,
    // while "o" is one bar that repeats.
    const char* rhythm;
    int notes;
    double length;
    BassLineAdjustment adjustment;
};

// clang-format off
constexpr std::array bassLineRows{
    BassLineRow{"two-feel",          "Two-feel",         2, "X.x.",             1, 0.85, {}},
    BassLineRow{"root-and-fifth",    "Root & fifth",     2, "XxXx",             1, 0.5,  {}},
    BassLineRow{"country",           "Country",          3, "X..xx...",         1, 0.5,  {}},
    BassLineRow{"bossa",             "Bossa",            3, "X..xx...",         1, 1.0,  {"R . . 5v = . . ."}},
    BassLineRow{"tresillo",          "Tresillo",         3, "X..x..x.",         1, 0.8,  {}},
    BassLineRow{"root-pump",         "Root pump",        3, "XxxxXxxx",         0, 0.3,  {}},
    BassLineRow{"octave-see-saw",    "Octave see-saw",   3, "XxXxXxXx",         2, 0.25, {}},
    BassLineRow{"house-offbeat",     "House offbeat",    4, "..X...x...X...x.", 0, 0.4,  {}},
    BassLineRow{"gallop",            "Gallop",           4, "X.xxX.xxX.xxX.xx", 0, 0.5,  {}},
    BassLineRow{"fifth-and-lead-in", "Fifth & lead-in",  2, "X.xx",             1, 0.6,  {"R . 5 A", approachChromatic}},
    BassLineRow{"walking-quarters",  "Walking quarters", 2, "Xxxx",             4, 0.85, {"", approachChromatic}},
    BassLineRow{"held-bass",         "Held bass",        0, "o",                0, 1.0,  {"", 0, true, endingStopOnLastChord}},
    BassLineRow{"pedal",             "Pedal",            0, "o.",               5, 1.0,  {"", 0, false, endingStopOnLastChord}},
};
// clang-format on

// A note program is kept as its blank-separated tokens.
juce::StringArray programTokens(const char* text)
{
    // Two blanks in a row would give an empty token and push the later tokens off their rhythm
    // steps, so empty ones are removed. An empty text gives an empty list.
    juce::StringArray tokens;
    tokens.addTokens(text, " ", "");
    tokens.removeEmptyStrings();
    return tokens;
}

// Works for a Row that has id, displayName, grid, rhythm and length, and for Settings with the
// Groove fields. Settings cannot be deduced from the row, so the caller names it and the row type
// follows from the argument.
template <typename Settings, typename Row>
PerformPreset<Settings> startPreset(const Row& row)
{
    // The empty braces run the default member initialisers, which is where values such as seed 1
    // and octaves 1 come from.
    PerformPreset<Settings> preset{row.id, row.displayName, {}};
    preset.settings.rhythm = parseRhythm(row.grid, row.rhythm);
    preset.settings.length = row.length;
    return preset;
}
} // namespace

std::vector<PerformPreset<ArpeggioSettings>> getArpeggioPresets()
{
    std::vector<PerformPreset<ArpeggioSettings>> presets;
    presets.reserve(arpeggioRows.size());

    for (const auto& row : arpeggioRows)
    {
        auto preset = startPreset<ArpeggioSettings>(row);
        auto& settings = preset.settings;
        settings.shape = row.shape;
        settings.octaves = row.octaves;
        settings.bassNote = row.bassNote;
        settings.variation = row.variation;
        settings.ending = row.ending;
        presets.push_back(std::move(preset));
    }

    return presets;
}

std::vector<PerformPreset<ChopSettings>> getChopPresets()
{
    std::vector<PerformPreset<ChopSettings>> presets;
    presets.reserve(chopRows.size());

    for (const auto& row : chopRows)
    {
        auto preset = startPreset<ChopSettings>(row);
        auto& settings = preset.settings;
        // A chop row has no octaves column, so the Range size stays at its default of 1 for these
        // presets.
        settings.voicing = row.voicing;
        settings.push = row.push;
        settings.variation = row.variation;
        settings.ending = row.ending;
        settings.strum = row.strum;
        settings.strumDirection = row.strumDirection;
        presets.push_back(std::move(preset));
    }

    return presets;
}

std::vector<PerformPreset<BassLineSettings>> getBassLinePresets()
{
    std::vector<PerformPreset<BassLineSettings>> presets;
    presets.reserve(bassLineRows.size());

    for (const auto& row : bassLineRows)
    {
        auto preset = startPreset<BassLineSettings>(row);
        auto& settings = preset.settings;
        settings.notes = row.notes;
        // Every preset plays the written bass (D/F# plays F#).
        settings.chordRoot = false;

        const auto& adjustment = row.adjustment;
        // The program is split into tokens here, because a constexpr row can hold only the raw
        // text.
        settings.program = programTokens(adjustment.program);
        settings.approach = adjustment.approach;
        settings.hold = adjustment.hold;
        settings.ending = adjustment.ending;
        presets.push_back(std::move(preset));
    }

    return presets;
}
} // namespace Dunvane
