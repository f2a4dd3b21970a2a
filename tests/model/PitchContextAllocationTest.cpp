// The pitch contexts and pitch resolution run on the audio thread, where a
// heap allocation can block. This program replaces the global allocation
// functions to count every allocation made while they run.

#include "model/ChordRecognition.h"
#include "model/PitchContext.h"

#include "support/CountingAllocator.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using Dunvane::test::AllocationCounter;
using Dunvane::test::aProject;
using Dunvane::test::aSection;

namespace
{
Project makeProject(PitchSource source)
{
    return aProject()
        .pitchSource(source)
        .scale({4, "Harmonic Minor"}) // an alias, so lookups must map names too
        .sections({aSection(), aSection().scale({9, " Pentatonic Major "})});
}

int resolveBlockOfTargets(const PitchContext& context)
{
    int sum = 0;

    for (int i = 0; i < 32; ++i)
    {
        NoteTarget target;
        target.basis = static_cast<TargetBasis>(i % 4);
        target.index = i - 16;
        sum += resolvePitch(target, i % 3 - 1, context);
    }

    return sum;
}
} // namespace

TEST(AudioThreadAllocations, BuildingContextsAndResolvingAllocateNothing)
{
    // The shared tables are built once, outside the audio thread's work.
    scaleCatalogue();
    chordQualityTable();

    const auto live = makeProject(PitchSource::chordInput);
    const auto scale = makeProject(PitchSource::scale);
    const auto written = makeProject(PitchSource::written);
    ChordSymbol chord;
    ASSERT_TRUE(parseChordSymbol("F#m7b5/C", chord).wasOk());

    const ScaleSpec lydianDominant{7, "Lydian Dominant"};
    const ScaleSpec naturalMinor{11, "Natural Minor"};
    HeldNotes held;
    const AllocationCounter counter;
    int sink = 0;

    for (const auto note : {40, 52, 55, 59, 62, 66, 69, 71, 74, 76, 79, 81, 83, 86, 88, 91})
        held.noteOn(1, note);

    for (const int section : {-1, 0, 1, 5})
    {
        sink += resolveBlockOfTargets(
            pitchContextForSection(live, held.heldPitches.data(), held.heldCount, false, section));
        sink += resolveBlockOfTargets(pitchContextForSection(live, nullptr, 0, false, section));
        sink += resolveBlockOfTargets(pitchContextForSection(scale, nullptr, 0, false, section));
        sink += resolveBlockOfTargets(pitchContextForSection(written, nullptr, 0, false, section));
    }

    sink += resolveBlockOfTargets(pitchContextForChord(chord, lydianDominant));
    sink += resolveBlockOfTargets(pitchContextForScale(naturalMinor));
    sink += canSoundNotes(live.pitchSource, held.heldCount) ? 1 : 0;
    held.releaseChannel(1);

    EXPECT_EQ(counter.count(), 0);
    EXPECT_NE(sink, 0);
}
