#pragma once

#include "dictionary/Idea.h"

#include <vector>

// What the built-in ideas with notes of their own promise, row by row, as
// test data: the labels, each role's note count and pitch range, the guide
// chords, and for most ideas of the second set the rhythm, lengths and
// dynamics of each role. Eight ideas are also given note by note.

namespace Dunvane::test
{
enum class IdeaSet
{
    first,
    second,
    inlined // made by the catalogue from literal data
};

struct RoleBounds
{
    const char* role;
    int count;
    int lowest;
    int highest;
};

struct RhythmBounds
{
    const char* role;
    double gridBeats;
    double earliestOffset; // an onset lies this far from some grid point, negative = early
    double latestOffset;
    std::vector<double> lengths; // every distinct length, or the shortest and longest
    int lengthCount;             // distinct lengths
    int softest;                 // authored velocities
    int loudest;
};

struct IdeaBounds
{
    const char* id;
    const char* name;
    const char* category;
    int bars;
    const char* density;
    IdeaSet set;
    const char* description;
    std::vector<const char*> tags;
    std::vector<RoleBounds> roles;
    std::vector<GuideChord> guide;
    std::vector<RhythmBounds> rhythm;
    void (*build)(DictionaryIdeas::Idea&);
};

// The 100 built-in ideas: the 48 builder-made ones in catalogue order, then
// the 52 inline ones in catalogue order.
const std::vector<IdeaBounds>& builtInIdeaBounds();

struct PrintedNote
{
    const char* role;
    int pitch;
    double start;
    double length;
    int authoredVelocity;
    int storedVelocity; // -1 where only the authored one is given
};

struct PrintedIdea
{
    const char* id;
    std::vector<PrintedNote> notes; // in authored order
};

const std::vector<PrintedIdea>& printedIdeas();
} // namespace Dunvane::test
