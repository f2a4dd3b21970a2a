#pragma once

#include "model/SongRecords.h"

#include <cstdint>
#include <functional>
#include <vector>

// Deterministic variation: humanize, chance and drift as pure functions of
// note ids, seeds and counters, so the same song plays and exports alike on
// every run and every machine. Nothing here keeps state between calls.

namespace Dunvane
{
// FNV-1a over the id's UTF-8 bytes, with the offset basis mixed with the seed.
std::uint32_t variationHash(const juce::String& id, std::uint32_t seed) noexcept;

// One xorshift32 step, and its value scaled into 0..1.
std::uint32_t xorshift32(std::uint32_t x) noexcept;
double xorshiftUnit(std::uint32_t x) noexcept;

// The note's start after humanize, in beats from the Pattern start, within 0 .. length - 0.001.
double humanizedStart(const NoteEvent& note, const Performance& pattern) noexcept;

// SplitMix64 noise in [0, 1) from five inputs; c and d are sign-extended.
double variationNoise(std::uint32_t seed, std::uint64_t a, std::uint64_t b, std::int32_t c, std::int32_t d) noexcept;

// Whether a note sounds in a pass. Runs on the audio thread: no allocation.
bool passesChance(std::uint32_t noteHash, std::int64_t pass, double chance) noexcept;

// How one Pattern of a drifting Section drifts: clusters of notes that start
// together, and per compiled note the clusters its start and end follow.
// Built once per Section compile; shifts and velocityScales are rewritten
// for every Pattern occurrence.
struct DriftPlan
{
    struct Cluster
    {
        std::int64_t tick = 0; // written start x 960, rounded half away from zero
        bool movable = false;
        double minShift = 0.0; // <= 0
        double maxShift = 0.0; // >= 0
    };

    struct NoteAnchor
    {
        std::int32_t startCluster = -1; // -1: the note never drifts (held notes)
        std::int32_t endCluster = -1;   // the cluster that starts where the note ends, or -1
    };

    double drift = 0.0;
    std::vector<Cluster> clusters;
    std::vector<NoteAnchor> anchors; // one per compiled note of the Pattern, in compile order
    std::vector<double> shifts;
    std::vector<double> velocityScales;

    // Fills shifts and velocityScales for one occurrence of one pass; does
    // nothing for a negative pass or a plan without anchors.
    void prepareOccurrence(std::uint32_t seed, std::int32_t occurrence, std::int32_t pass);
};

// isHeldThroughSection tells whether a note of the Pattern's notes is held
// through the whole Section (its hold flag set and its id covering the
// Section); the compiler passes its per-compile answer so that it is worked
// out once per id.
DriftPlan buildDriftPlan(const Section& section, const Performance& pattern,
                         const std::function<bool(const NoteEvent&)>& isHeldThroughSection);

// A compiled note's timing and velocity after drift.
struct DriftedNote
{
    double startInPattern = 0.0; // beats from the occurrence start
    double durationBeats = 0.0;
    int velocity = 0;
};

// Applies the plan's current occurrence values to the note with the given
// anchor; only meaningful when anchor.startCluster >= 0.
DriftedNote applyDrift(const DriftPlan& plan, const DriftPlan::NoteAnchor& anchor, const NoteEvent& note,
                       double humanized, double patternLengthBeats) noexcept;
} // namespace Dunvane
