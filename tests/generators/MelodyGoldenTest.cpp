/*
 * Turns the composer's state and its finished melodies into plain text and compares that text with
 * stored golden files. One path prepares a composer, runs its stages and dumps the form, phrases,
 * units, rhythms and slots; the other calls composeMelody and writes the report and the notes.
 * Each path walks a fixed grid of settings and joins the results under "==" header lines, which
 * the comparison later uses to say where a mismatch lies. Both tests build their text twice before
 * comparing, so output that changes from call to call is told apart from output that differs from
 * the file.
 */
#include "MelodyFixtures.h"

#include "generators/MelodyGenerator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The stages' output for fixed composer states, and whole melodies over
// C-Am-F-G played twice, checked against reviewed text files. Set DUNVANE_UPDATE_GOLDEN=1 to rewrite the file after a change
// that is meant to alter melodies (and explain the change when it lands).

using namespace Dunvane;

namespace
{
// Both macros come from outside this source and must expand to string literals, or the file does
// not compile.
const char* const goldenPath = DUNVANE_MELODY_GOLDEN;
const char* const notesGoldenPath = DUNVANE_MELODY_NOTES_GOLDEN;

// Gives one character per pair, the letter when set and a dot when not, so the columns keep their
// width: {true,'c'}, {false,'l'}, {true,'o'} becomes "c.o".
std::string flags(std::initializer_list<std::pair<bool, char>> list)
{
    std::string text;
    for (const auto& [on, letter] : list)
        text += on ? letter : '.';
    return text;
}

// An onset at tick 72 of length 24 that was pushed is written " 72+24p".
void dumpOnsets(std::ostream& out, const std::vector<MelodyOnset>& onsets)
{
    for (const auto& o : onsets)
        out << ' ' << o.tick << '+' << o.length << (o.pushed ? "p" : "");
    out << '\n';
}

std::string describeRun(const MelodySettings& settings)
{
    std::ostringstream out;
    out << "== style " << settings.style << " mood " << settings.mood << " length " << settings.length << " space "
        << settings.space << " seed " << settings.seed << " variation " << settings.variation << '\n';

    auto prepared = MelodyFixtures::prepare(settings, MelodyFixtures::popProgression());
    if (!prepared.composer)
    {
        // A missing composer is recorded as text rather than asserted, so settings that yield none
        // are also held to the golden file.
        out << "no composer\n";
        return out.str();
    }
    // A failed run does not stop the dump: the form line ends in FAILED and whatever state was
    // reached is still written.
    const bool ok = MelodyFixtures::runStages(prepared);
    const auto& c = *prepared.composer;
    out << "form " << c.form << " unitHalfBars " << c.unitHalfBars << " roleZeroUnits " << c.newMaterialUnits
        << " gesture " << c.gesture << '/' << c.gestureSize << " window " << c.low << ".." << c.high << " peak "
        << c.peakPitch << (ok ? "" : " FAILED") << '\n';
    for (const auto& p : c.phrases)
        out << "phrase " << p.start << ' ' << p.end << ' ' << p.bars << ' '
            << flags({{p.cadence, 'c'}, {p.last, 'l'}, {p.odd, 'o'}}) << '\n';
    for (const auto& u : c.units)
        out << "unit " << u.start << ' ' << u.end << " p" << u.phrase << " k" << u.kind << " r" << u.role << " s"
            << u.shift << " v" << u.variant << " o" << u.occurrence << ' '
            << flags({{u.closesPhrase, 'P'},
                      {u.cadence, 'c'},
                      {u.closesMelody, 'M'},
                      {u.leadIn, 'i'},
                      {u.opener, 'O'},
                      {u.firstStatement, 'F'},
                      {u.variable, 'V'}})
            << '\n';
    for (int role = 0; role < 3; ++role)
    {
        out << "rhythm " << role << ':';
        dumpOnsets(out, c.rhythms[role]);
    }
    for (const auto& s : c.slots)
        out << "slot " << s.tick << '+' << s.length << " u" << s.unit << " @" << s.offset << " ch" << s.chord << ' '
            << flags({{s.structural, 'S'}, {s.phraseEnd, 'E'}, {s.peak, 'H'}, {s.tie, 'T'}, {s.firstOverChord, 'F'}})
            << ' ' << s.pitch << '\n';
    return out.str();
}

std::string allRuns()
{
    // 5 styles, 3 lengths, 3 moods, 2 spaces and 2 variations make 180 runs. The nesting of the
    // loops is the order in the golden file, so swapping two loops changes the file even when no
    // melody changes.
    std::string text;
    for (int style : {stylePopHook, styleBallad, styleFolk, styleJazzy, styleCinematic})
        for (int length : {lengthShortRepeated, lengthPhrase, lengthLongLine})
            for (int mood : {moodHappy, moodTense, moodCalm})
                for (int space : {spaceSung, spaceAiry})
                    for (int variation : {1, 2})
                    {
                        MelodySettings settings;
                        settings.style = style;
                        settings.length = length;
                        settings.mood = mood;
                        settings.space = space;
                        settings.seed = 1;
                        settings.variation = variation;
                        text += describeRun(settings);
                    }
    return text;
}
std::string describeMelody(const MelodySettings& settings)
{
    std::ostringstream out;
    out << "== style " << settings.style << " mood " << settings.mood << " length " << settings.length << " space "
        << settings.space << " seed " << settings.seed << " variation " << settings.variation << '\n';
    std::vector<NoteEvent> notes;
    MelodyReport report;
    const auto result = composeMelody(MelodyFixtures::popProgression(), settings, {}, notes, report);
    if (result.failed())
    {
        // The error message becomes part of the golden text, so rewording it shows up as a
        // difference.
        out << "failed: " << result.getErrorMessage() << '\n';
        return out.str();
    }
    out << describeMelodyReport(report) << " | bars " << report.barCount << " peak " << report.peakPitch << " last "
        << report.lastPitch << " register " << report.lowPitch << ".." << report.highPitch << " variable "
        << report.variableNoteCount << " opening " << report.openingNotes.size() << '\n';
    // Start+duration in ticks, written pitch / velocity.
    for (const auto& n : notes)
        out << ' ' << beatsToMelodyTicks(n.startBeat) << '+' << beatsToMelodyTicks(n.durationBeats) << ':'
            << n.target.fixedMidiNote << '/' << n.velocity;
    out << '\n';
    return out.str();
}

std::string allMelodies()
{
    // Plain numbers are used here to step through 6 styles, 6 moods, 3 lengths and 3 spaces, 324
    // melodies, with the variation left at its default. The second loop adds one melody per style
    // at variation 2.
    std::string text;
    for (int style = 0; style < 6; ++style)
        for (int mood = 0; mood < 6; ++mood)
            for (int length = 0; length < 3; ++length)
                for (int space = 0; space < 3; ++space)
                {
                    MelodySettings settings;
                    settings.style = style;
                    settings.mood = mood;
                    settings.length = length;
                    settings.space = space;
                    settings.seed = 1;
                    text += describeMelody(settings);
                }
    for (int style = 0; style < 6; ++style)
    {
        MelodySettings settings;
        settings.style = style;
        settings.mood = moodMelancholic;
        settings.length = lengthPhrase;
        settings.variation = 2;
        text += describeMelody(settings);
    }
    return text;
}

void compareWithGolden(const std::string& actual, const char* path)
{
    // Only the exact value "1" rewrites the file. The skip returns from this helper alone, not
    // from the calling test, which works because the call is the last statement of both tests.
    if (const char* update = std::getenv("DUNVANE_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1")
    {
        // Binary mode here and in the read below keeps line endings as they are on every platform,
        // so a file written on one compares equally on another.
        std::ofstream(path, std::ios::binary) << actual;
        GTEST_SKIP() << "rewrote " << path;
    }

    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing " << path;
    std::stringstream expected;
    expected << in.rdbuf();

    // Report the first differing run rather than the whole text.
    std::istringstream a(actual), e(expected.str());
    std::string lineA, lineE, run;
    int line = 0;
    while (true)
    {
        // Both streams advance before anything is judged, so the two lines always share one line
        // number. A text that ends early leaves just one flag true and fails the assertion below.
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreE = static_cast<bool>(std::getline(e, lineE));
        ++line;
        if (!moreA && !moreE)
            break;
        // The header is taken from the actual text and kept until the next one, so a mismatch deep
        // inside a run can still name its settings.
        if (moreA && lineA.rfind("==", 0) == 0)
            run = lineA;
        ASSERT_TRUE(moreA && moreE && lineA == lineE)
            << "line " << line << " of run " << run << "\n  expected: " << lineE << "\n  actual:   " << lineA;
    }
}
} // namespace

TEST(MelodyGolden, StagesMatchTheReviewedOutput)
{
    const auto actual = allRuns();
    // This check does not end the test on failure, so the golden comparison still runs and both
    // results are reported.
    EXPECT_EQ(actual, allRuns()) << "the stages must repeat exactly";
    compareWithGolden(actual, goldenPath);
}

TEST(MelodyGolden, MelodiesMatchTheReviewedOutput)
{
    const auto actual = allMelodies();
    EXPECT_EQ(actual, allMelodies()) << "melodies must repeat exactly";
    compareWithGolden(actual, notesGoldenPath);
}
