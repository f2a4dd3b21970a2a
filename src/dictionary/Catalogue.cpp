/*
 * Turns compile-time tables into the catalogue's Idea values. Each position names either a builder
 * function, which fills an empty Idea in place, or inline data, which makeInlineIdea copies
 * through the Idea constructor. buildCatalogue walks the positions in order and then gives each
 * idea its style by looking its id up in a separate table, so position and style order are
 * independent. all() runs that work behind a function-local static and counts it in an atomic;
 * after that its callers share one constant list by reference.
 */
#include "dictionary/Catalogue.h"

#include "dictionary/ideas/IdeaBuilders.h"
#include "dictionary/ideas/InlineIdeas.h"

#include <array>
#include <atomic>
#include <iterator>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace Dunvane::DictionaryIdeas
{
namespace
{
using Builder = void (*)(Idea&);

// One catalogue position: a single-idea builder or inline data. A position
// the list leaves out holds the empty first alternative, which the check
// below refuses.
using Maker = std::variant<std::monostate, Builder, const InlineIdea*>;

// Position in this list is position in the catalogue, since buildCatalogue walks it from front to
// back. Moving an entry therefore reorders the result of all(). An entry written as a bare name is
// a function, and one written with an ampersand is the address of inline data; the variant picks
// its alternative from that type.
constexpr std::array<Maker, 100> makers{
    &quietCurrent,        &anchorPulse,        &offbeatSteps,
    &openLadder,          &fallingGlass,       &smallAnswer,
    &eveningSignal,       &softOffbeats,       &slowBloom,
    &distantPairs,        &driftingFifths,     &brokenSignal,
    &tidalAnchor,         &pocketRelay,        &lowArc,
    &lanternVoicings,     &pocketComp,         &longWindow,
    &pendulumWeave,       &skippingStones,     &inwardSpiral,
    &copperCircuit,       &narrowEscape,       &threeAgainstAir,
    &halfSpoken,          &horizonAnswer,      &blueSemaphore,
    &afterimage,          &softSatellites,     &winterHalo,
    &mossAndStone,        &glassTransit,       &lanternGroove,
    &distantOrbit,        &turnabout,          &amberMachine,
    buildVelvetSeventh,   buildPrismNinth,     &tideTable,
    &paperLanterns,       &sideStreetSwing,    &glassCathedral,
    &relayHands,          &lastTrain,          &campfireStrum,
    &openTenths,          buildSoftShells,     &ringLadder,
    &doubleStopDrive,     &twinVoices,         &breathingPad,
    &pulseChoir,          &ironOctaves,        buildOpenRoad,
    buildNightEngine,     buildSlowOrbit,      buildFallingLight,
    buildStillWater,      buildHeldVoice,      buildTwoHandsAnswer,
    buildAThemeLearns,    buildEightBarReturn, buildRollingGears,
    buildOffbeatWarmth,   buildTripletRiver,   buildStaircaseInversions,
    buildChordTopline,    buildOpenVoicings,   buildTresilloKeys,
    buildCascadingThirds, buildKiteString,     buildBorrowedTime,
    buildMagpie,          buildLongWayRound,   &fieldRecording,
    buildLowTideWalk,     buildFerryLine,      buildClockworkGarden,
    buildWeathervane,     &secondThought,      buildSwitchback,
    buildTinRoof,         buildSlowDancer,     buildNorthernLights,
    buildPaperBoats,      buildNeonRain,       buildHearthside,
    buildOpenLetter,      buildSmallHours,     buildBackAlley,
    buildQuickHands,      buildBrushedVelvet,  buildUpTheStairs,
    buildSeaGlass,        buildQuartalDrift,   buildKitchenRadio,
    buildLampLight,       buildTideComingIn,   buildRibbon,
    buildPorchLight,
};

// Looks for positions the initialiser left out. The array's fixed size rejects a list that is too
// long, but a short one compiles and leaves the tail as std::monostate, so this covers the other
// direction.
constexpr bool everyPositionMade()
{
    // With 99 entries written, makers[99] would hold the empty alternative and the answer would be
    // false, which stops the build at the assertion below.
    for (const auto& maker : makers)
        if (std::holds_alternative<std::monostate>(maker))
            return false;
    // Once this holds, buildCatalogue can treat a position that is not a Builder as inline data
    // without a third case.
    return true;
}
static_assert(everyPositionMade());

// Holds plain character pointers rather than juce::String, so that the whole table can be a
// compile-time constant and its size can be asserted.
struct StyleRow
{
    // Has to equal Idea::id letter for letter, because assignStyle compares nothing else.
    const char* id;
    // Spelt as in styles(); the text is the only link between an idea's style and the panel's
    // groups.
    const char* style;
};

// Style after style, each style's members in its own order. This order is not
// the panel's display order of styles().
constexpr StyleRow styleTable[] = {
    {"quiet-current", "Piano"},
    {"glass-transit", "Piano"},
    {"tide-table", "Piano"},
    {"paper-lanterns", "Piano"},
    {"relay-hands", "Piano"},
    {"open-tenths", "Piano"},
    {"open-road", "Piano"},
    {"two-hands-answer", "Piano"},
    {"triplet-river", "Piano"},
    {"staircase-inversions", "Piano"},
    {"chord-topline", "Piano"},
    {"cascading-thirds", "Piano"},
    {"slow-dancer", "Piano"},
    {"small-hours", "Piano"},
    {"quick-hands", "Piano"},
    {"sea-glass", "Piano"},
    {"ribbon", "Piano"},
    {"hearthside", "Piano"},
    {"anchor-pulse", "Song & Ballad"},
    {"small-answer", "Song & Ballad"},
    {"evening-signal", "Song & Ballad"},
    {"half-spoken", "Song & Ballad"},
    {"horizon-answer", "Song & Ballad"},
    {"turnabout", "Song & Ballad"},
    {"last-train", "Song & Ballad"},
    {"twin-voices", "Song & Ballad"},
    {"slow-orbit", "Song & Ballad"},
    {"held-voice", "Song & Ballad"},
    {"kite-string", "Song & Ballad"},
    {"magpie", "Song & Ballad"},
    {"field-recording", "Song & Ballad"},
    {"ferry-line", "Song & Ballad"},
    {"low-arc", "Song & Ballad"},
    {"paper-boats", "Song & Ballad"},
    {"open-letter", "Song & Ballad"},
    {"offbeat-steps", "Groove"},
    {"soft-offbeats", "Groove"},
    {"pocket-relay", "Groove"},
    {"pocket-comp", "Groove"},
    {"copper-circuit", "Groove"},
    {"narrow-escape", "Groove"},
    {"blue-semaphore", "Groove"},
    {"lantern-groove", "Groove"},
    {"night-engine", "Groove"},
    {"offbeat-warmth", "Groove"},
    {"tresillo-keys", "Groove"},
    {"tin-roof", "Groove"},
    {"back-alley", "Groove"},
    {"kitchen-radio", "Groove"},
    {"open-ladder", "Pulse & Ostinato"},
    {"broken-signal", "Pulse & Ostinato"},
    {"pendulum-weave", "Pulse & Ostinato"},
    {"skipping-stones", "Pulse & Ostinato"},
    {"three-against-air", "Pulse & Ostinato"},
    {"amber-machine", "Pulse & Ostinato"},
    {"pulse-choir", "Pulse & Ostinato"},
    {"rolling-gears", "Pulse & Ostinato"},
    {"neon-rain", "Pulse & Ostinato"},
    {"campfire-strum", "Guitar & Strum"},
    {"ring-ladder", "Guitar & Strum"},
    {"double-stop-drive", "Guitar & Strum"},
    {"iron-octaves", "Guitar & Strum"},
    {"weathervane", "Guitar & Strum"},
    {"second-thought", "Guitar & Strum"},
    {"switchback", "Guitar & Strum"},
    {"porch-light", "Guitar & Strum"},
    {"velvet-seventh", "Jazz & Swing"},
    {"prism-ninth", "Jazz & Swing"},
    {"side-street-swing", "Jazz & Swing"},
    {"soft-shells", "Jazz & Swing"},
    {"low-tide-walk", "Jazz & Swing"},
    {"brushed-velvet", "Jazz & Swing"},
    {"up-the-stairs", "Jazz & Swing"},
    {"quartal-drift", "Jazz & Swing"},
    {"lamp-light", "Jazz & Swing"},
    {"lantern-voicings", "Cinematic"},
    {"inward-spiral", "Cinematic"},
    {"a-theme-learns", "Cinematic"},
    {"eight-bar-return", "Cinematic"},
    {"borrowed-time", "Cinematic"},
    {"long-way-round", "Cinematic"},
    {"clockwork-garden", "Cinematic"},
    {"tide-coming-in", "Cinematic"},
    {"falling-glass", "Pad & Ambient"},
    {"slow-bloom", "Pad & Ambient"},
    {"distant-pairs", "Pad & Ambient"},
    {"drifting-fifths", "Pad & Ambient"},
    {"tidal-anchor", "Pad & Ambient"},
    {"long-window", "Pad & Ambient"},
    {"afterimage", "Pad & Ambient"},
    {"soft-satellites", "Pad & Ambient"},
    {"winter-halo", "Pad & Ambient"},
    {"moss-and-stone", "Pad & Ambient"},
    {"distant-orbit", "Pad & Ambient"},
    {"glass-cathedral", "Pad & Ambient"},
    {"breathing-pad", "Pad & Ambient"},
    {"falling-light", "Pad & Ambient"},
    {"still-water", "Pad & Ambient"},
    {"open-voicings", "Pad & Ambient"},
    {"northern-lights", "Pad & Ambient"},
};
// Compares the number of rows with the catalogue's size and does not look at the ids. Adding an
// idea therefore means a new entry in makers, a new row here and both numbers raised together.
static_assert(std::size(styleTable) == 100);

// Atomic because catalogueBuildCount may read it on one thread while another is inside the first
// call of all().
std::atomic<int> buildCount{0};
} // namespace

// Copies the static data into an Idea that owns its strings and vectors. Going through the Idea
// constructor gives inline ideas its note ids, velocity levels and length limit; only the guide is
// written here afterwards.
Idea makeInlineIdea(const InlineIdea& data)
{
    // A track slot with a null role is unused and skipped, so the slots may be fewer than filled.
    // Notes are copied as the range from notes to notes + count.
    std::vector<IdeaTrack> tracks;
    for (const auto& track : data.tracks)
        if (track.role != nullptr)
            tracks.push_back({track.role, std::vector<IdeaNote>(track.notes, track.notes + track.count)});

    // Exactly three tags are read from the data and passed on, in their order.
    Idea idea(data.id, data.displayName, data.category, data.bars, data.density, data.description,
              {data.tags[0], data.tags[1], data.tags[2]}, std::move(tracks));

    // The constructor has already put one C major triad over the whole idea. Data with a count of
    // 0 keeps that triad as its guide.
    if (data.guide.count > 0)
    {
        // Without this the triad would stay in front of the idea's own chords, and guideChordAt
        // would return it for beats before the first of them.
        idea.guide.clear();
        // Chords are appended in the order of the data. guideChordAt takes the last one that has
        // started, so the data must list them by start beat.
        for (const auto& chord : std::span(data.guide.chords, data.guide.count))
            idea.guide.push_back({chord.startBeat, chord.lengthBeats, chord.rootNote,
                                  std::vector<int>(chord.intervals, chord.intervals + chord.intervalCount)});
    }

    return idea;
}

// Scans the table from the top for each idea. For the whole catalogue that is at most 100 × 100 =
// 10,000 text comparisons, made once per build.
void assignStyle(Idea& idea)
{
    for (const auto& row : styleTable)
    {
        // The id must be set before this call, which is why buildCatalogue assigns styles only
        // after the builders have run.
        if (idea.id == row.id)
        {
            // The first matching row decides and ends the search, so a second row with the same id
            // would have no effect.
            idea.style = row.style;
            return;
        }
    }
}

// Makes a fresh, independent list at each call and does not touch buildCount; only all() counts
// its build.
std::vector<Idea> buildCatalogue()
{
    std::vector<Idea> ideas;
    // Room for every position up front means the vector does not move finished ideas while it
    // grows.
    ideas.reserve(makers.size());

    for (const auto& maker : makers)
    {
        // emplace_back adds a default Idea and the builder fills it through the reference, in its
        // final place. That reference is good only for this call. In the else branch std::get
        // would throw on an empty position, which the static assertion rules out.
        if (const auto* builder = std::get_if<Builder>(&maker))
            (*builder)(ideas.emplace_back());
        else
            ideas.push_back(makeInlineIdea(*std::get<const InlineIdea*>(maker)));
    }

    // Runs over both kinds of idea alike. A style that a builder had set itself would be replaced
    // here if its id has a row.
    for (auto& idea : ideas)
        assignStyle(idea);

    return ideas;
}

const std::vector<Idea>& all()
{
    // A function-local static: the first caller builds it while any others wait.
    static const std::vector<Idea> catalogue = []
    {
        // Relaxed order is enough because the number publishes no other data. The static's own
        // initialisation is what makes the finished list visible to threads that waited.
        buildCount.fetch_add(1, std::memory_order_relaxed);
        return buildCatalogue();
    }();
    return catalogue;
}

// Gives 0 until all() is first called. Lists made by calling buildCatalogue directly do not show
// up in it.
int catalogueBuildCount() noexcept
{
    return buildCount.load(std::memory_order_relaxed);
}
} // namespace Dunvane::DictionaryIdeas
