/*
 * Turns the harmony spans of a Section's progression into a chord list, joining neighbours that
 * would read the same. Each span from buildSectionProgression gets a pitch class set, a bass and a
 * label, and sameChord compares these with the last chord stored.
 */
#include "dictionary/SectionChords.h"

#include "dictionary/SectionProgression.h"
#include "model/ChordSymbols.h"

namespace
{
bool sameChord(const SectionChordSpan& span, int pitchClassSet, int bassPitchClass, const juce::String& label,
               const Dunvane::Harmony& harmony)
{
    // Confidence and the two flags count as well, so equal tones and labels still give two chords
    // when one was overridden and the other was not.
    return span.pitchClassSet == pitchClassSet && span.bassPitchClass == bassPitchClass && span.label == label
           && span.harmony.ambiguous == harmony.ambiguous && span.harmony.overridden == harmony.overridden
           && span.harmony.confidence == harmony.confidence;
}
} // namespace

std::vector<SectionChordSpan> buildSectionChords(const Dunvane::Project& project, int sectionIndex,
                                                 const std::vector<Dunvane::HarmonyOverride>& overrides,
                                                 Dunvane::HarmonicPhraseOptions options)
{
    std::vector<SectionChordSpan> chords;

    if (sectionIndex < 0 || sectionIndex >= static_cast<int>(project.sections.size())
        || !project.sections[static_cast<size_t>(sectionIndex)].hasProgression)
        return chords;

    // Equal neighbours are merged here, by the overview's own rule.
    options.mergeEqualSpans = false;
    std::vector<Dunvane::HarmonySpan> spans;
    auto result = juce::Result::ok();

    // The failure text stays in the local result; the caller sees just an empty list.
    if (Dunvane::buildSectionProgression(result, project, sectionIndex, spans, overrides, options).failed())
        return chords;

    for (auto& span : spans)
    {
        auto pitchClassSet = 0;

        // The second modulo keeps negative pitches in range: -1 gives 11. Octaves share a bit, so
        // 60, 64, 67 and 72 set bits 0, 4 and 7, which is 145.
        for (const auto pitch : span.harmony.pitches)
            pitchClassSet |= 1 << (((pitch % 12) + 12) % 12);

        const auto bassPitchClass = span.harmony.bass < 0 ? -1 : span.harmony.bass % 12;
        auto label = Dunvane::chordLabel(span.harmony);

        if (!chords.empty() && sameChord(chords.back(), pitchClassSet, bassPitchClass, label, span.harmony))
        {
            // Only the end moves, so a merged chord keeps the first span's start and harmony.
            chords.back().end = span.end;
            continue;
        }

        chords.push_back({span.start, span.end, std::move(label), pitchClassSet, bassPitchClass,
                          std::move(span.harmony)});
    }

    return chords;
}

const std::array<juce::String, 12>& pitchClassNames()
{
    return Dunvane::sharpNoteNames();
}
