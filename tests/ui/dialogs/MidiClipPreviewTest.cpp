#include "ui/dialogs/MidiClipPreview.h"

#include "kit/ui/Theme.h"
#include "model/ChordRecognition.h"
#include "model/Scales.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemePainting.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

// The clip preview's chord entries, checked against the plain rule on
// random clips, and its painting.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// The entries by the rule as written: for every distinct start, the notes
// sounding there name the chord; an entry only where the name changes.
std::vector<MidiClipPreview::ChordEntry> literalChordEntries(const std::vector<NoteEvent>& notes)
{
    std::vector<double> starts;
    for (const auto& n : notes)
        starts.push_back(n.startBeat);
    std::sort(starts.begin(), starts.end());
    std::vector<double> beats;
    for (const auto b : starts)
        if (beats.empty() || std::abs(b - beats.back()) > 1e-6)
            beats.push_back(b);

    std::vector<MidiClipPreview::ChordEntry> entries;
    for (const auto b : beats)
    {
        PitchClassMask mask = 0;
        int lowest = 1000;
        for (const auto& n : notes)
            if (n.startBeat <= b + 1e-6 && b < n.startBeat + n.durationBeats - 1e-6)
            {
                mask = (PitchClassMask)(mask | (1u << pitchClassOf(n.target.fixedMidiNote)));
                lowest = juce::jmin(lowest, n.target.fixedMidiNote);
            }
        juce::String name;
        if (juce::countNumberOfBits((juce::uint32)mask) >= 3)
            name = chordNameForPitchClasses(mask, pitchClassOf(lowest));
        if (entries.empty() ? name.isNotEmpty() : name != entries.back().name)
            entries.push_back({b, name});
    }
    return entries;
}

TEST(MidiClipPreviewTest, TheSweepGivesTheEntriesOfThePlainRuleOnRandomClips)
{
    std::mt19937 random(7);
    for (int clip = 0; clip < 300; ++clip)
    {
        std::vector<NoteEvent> notes;
        const auto count = 1 + (int)(random() % 40);
        for (int i = 0; i < count; ++i)
        {
            // Starts on a coarse grid (with near-equal twins) so chords form.
            const auto start = (double)(random() % 16) * 0.5 + (random() % 5 == 0 ? 5e-7 : 0.0);
            const auto length = (double)(1 + random() % 8) * 0.25 + (random() % 7 == 0 ? -1e-6 : 0.0);
            notes.push_back(fixedNote("n" + juce::String(i), start, length, 48 + (int)(random() % 24)));
        }
        const auto expected = literalChordEntries(notes);
        const auto actual = clipChordEntries(notes);
        ASSERT_EQ(actual.size(), expected.size()) << "clip " << clip;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_DOUBLE_EQ(actual[i].beat, expected[i].beat) << "clip " << clip;
            EXPECT_EQ(actual[i].name, expected[i].name) << "clip " << clip;
        }
    }
}

TEST(MidiClipPreviewTest, RepeatedChordsCollapseAndAReturnStartsANewEntry)
{
    std::vector<NoteEvent> notes;
    const auto triad = [&](double start, std::initializer_list<int> pitches)
    {
        for (const auto p : pitches)
            notes.push_back(fixedNote("t", start, 1.0, p));
    };
    triad(0, {60, 64, 67});
    triad(1, {60, 64, 67});
    triad(2, {65, 69, 72});
    triad(3, {60, 64, 67});
    notes.push_back(fixedNote("lone", 5.0, 1.0, 60)); // no chord: a new, unnamed entry

    MidiClipPreview preview;
    preview.setClip(notes, 0.0);
    EXPECT_EQ(preview.length, 0.25);
    ASSERT_EQ(preview.chords.size(), 4u);
    EXPECT_EQ(preview.chords[0].beat, 0.0);
    EXPECT_EQ(preview.chords[1].beat, 2.0);
    EXPECT_EQ(preview.chords[2].beat, 3.0);
    EXPECT_EQ(preview.chords[3].beat, 5.0);
    EXPECT_TRUE(preview.chords[3].name.isEmpty());
    EXPECT_EQ(preview.chordNames(), juce::StringArray({"C", "F", "C"}));
}

TEST(MidiClipPreviewTest, PaintsTheMantleAVelocityHundredNoteInTheThirdHighlightAndRaisedChordNames)
{
    namespace theme = tavrel::theme;
    juce::ScopedJuceInitialiser_GUI gui;
    MidiClipPreview preview;
    preview.setBounds(0, 0, 400, 100);
    std::vector<NoteEvent> notes;
    for (const auto p : {60, 64, 67})
    {
        auto n = fixedNote("c" + juce::String(p), 0.0, 4.0, p);
        n.velocity = 100;
        notes.push_back(n);
    }
    preview.setClip(notes, 8.0);
    const auto image = render(preview);
    saveRendering(image, "midi-import", "catppuccin-mocha-clip-preview");

    const auto near = [](juce::Colour actual, juce::Colour expected)
    {
        return std::abs(actual.getRed() - expected.getRed()) <= 2
               && std::abs(actual.getGreen() - expected.getGreen()) <= 2
               && std::abs(actual.getBlue() - expected.getBlue()) <= 2;
    };
    // The one chord's band covers the clip: surface1 at 0.3 over the mantle,
    // seen where no note and no bar line lies; the rounded corner outside
    // the inner area shows the mantle alone.
    const auto band = theme::mantle.overlaidWith(theme::surface1.withAlpha(0.3f));
    EXPECT_TRUE(near(image.getPixelAt(300, 90), band)) << image.getPixelAt(300, 90).toString();
    EXPECT_TRUE(near(image.getPixelAt(1, 50), theme::mantle)) << image.getPixelAt(1, 50).toString();

    // The notes area lies under the 18 px name strip and a 3 px gap; eight
    // rows (pitches 60 to 67) of 6 px centred in it, pitch 67 on top. The
    // velocity-100 note is the third highlight at 0.9 over the band.
    const auto notesTop = 2.0f + 18.0f + 3.0f, notesHeight = 96.0f - 21.0f;
    const auto rowsTop = notesTop + notesHeight / 2.0f - 24.0f;
    const auto note = band.overlaidWith(DunvaneTheme::distinctAccent().withAlpha(0.9f));
    const auto y = juce::roundToInt(rowsTop + 2.5f);
    EXPECT_TRUE(near(image.getPixelAt(100, y), note)) << image.getPixelAt(100, y).toString();

    // Some pixel of the chord name row is the raised mauve.
    const auto mauve = theme::improveContrast(theme::mauve, theme::mantle, 4.5f);
    bool found = false;
    for (int x = 4; x < 30 && !found; ++x)
        for (int yy = 3; yy < 20 && !found; ++yy)
            found = near(image.getPixelAt(x, yy), band.overlaidWith(mauve));
    EXPECT_TRUE(found);
}
} // namespace
