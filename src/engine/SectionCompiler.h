#pragma once

#include "engine/CompiledProject.h"
#include "engine/Variation.h"
#include "model/SectionLayout.h"

#include <memory>
#include <unordered_map>
#include <vector>

// Turns a Project into its CompiledProject. A compile is a pure function of
// the Project: it reads no shared state, and its result is never modified
// afterwards, so the audio thread can read a published result without locks.
// The compiler resolves no pitches and applies no grids.

namespace Dunvane
{
// Whether a note is held through its Section: its hold flag is set and the
// notes of its id join into one note from the Section start to its end.
// Finding that out walks the whole Section, so each id is worked out once,
// on first use, and remembered for the rest of the Section's compile; the
// notes of every id are gathered in one pass, at the first held note.
class HeldNoteRule
{
public:
    explicit HeldNoteRule(const Section& section);

    bool isHeld(const NoteEvent& note);

private:
    const Section& section;
    std::unordered_map<juce::String, bool> coverageById;
    std::unordered_map<juce::String, std::vector<SectionNoteRef>> notesById;
    bool gathered = false;
};

// Validates the Project, then compiles it. On success out holds the new
// result; on any failure out keeps the object it held and the Result says why.
juce::Result compileProject(const Project& project, std::shared_ptr<const CompiledProject>& out);

// The same for a Project the caller has just validated.
juce::Result compileProjectUnchecked(const Project& project, std::shared_ptr<const CompiledProject>& out);

// Compiles one pass of a Section into out (replacing its content). pass -1
// means no drift; plans is null for a Section without drift, else one plan
// per Pattern of the sequence. The overload with a HeldNoteRule shares the
// rule's remembered answers across several passes of the same Section.
juce::Result compileSection(const Section& section, int channel, int pass, std::vector<DriftPlan>* plans,
                            CompiledTimeline& out);
juce::Result compileSection(const Section& section, int channel, int pass, std::vector<DriftPlan>* plans,
                            HeldNoteRule& held, CompiledTimeline& out);

// Appends one occurrence of the Pattern, starting at startBeat, to out
// (unsorted; compileSection sorts). plan may be null.
void expandPattern(const Section& section, const Performance& pattern, double startBeat, CompiledTimeline& out,
                   int occurrence, int pass, DriftPlan* plan, HeldNoteRule& held);

// Sorts pedal events by start and merges overlapping positive holds; a
// release (value 0) stays and ends any merging across it.
void mergePedalHolds(std::vector<CompiledPedal>& pedals);
} // namespace Dunvane
