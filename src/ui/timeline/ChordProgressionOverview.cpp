#include "ui/timeline/ChordProgressionOverview.h"

#include "model/BarsText.h"

void ChordProgressionOverview::setProgression(const Dunvane::Project& project, int sectionIndex, int editedSpanIndex,
                                              const std::vector<Dunvane::HarmonyOverride>& overrides,
                                              Dunvane::HarmonicPhraseOptions options)
{
    chordSpans.clear();
    patternSpans.clear();
    totalBeats = 0.0;
    editedSpan = editedSpanIndex;

    if (sectionIndex >= 0 && sectionIndex < (int)project.sections.size()
        && project.sections[(size_t)sectionIndex].hasProgression)
    {
        const auto& section = project.sections[(size_t)sectionIndex];
        for (size_t i = 0; i < section.sequence.size(); ++i)
        {
            const auto& pattern = section.sequence[i];
            const auto end = totalBeats + pattern.repeatCount * pattern.lengthBeats;
            patternSpans.push_back({totalBeats, end, (int)i});
            totalBeats = end;
        }

        chordSpans = buildSectionChords(project, sectionIndex, overrides, options);
        if (chordSpans.empty() && totalBeats > 0.0)
        {
            SectionChordSpan unknown;
            unknown.end = totalBeats;
            unknown.label = "Unknown";
            unknown.harmony.isRest = false;
            unknown.harmony.root = -1;
            chordSpans.push_back(unknown);
        }
    }

    juce::StringArray names;
    for (const auto& span : chordSpans)
        names.add(span.label);
    summary =
        Dunvane::beatsAsBarsText(totalBeats, false) + " bars of Section progression: " + names.joinIntoString(" / ");
    setTitle(summary);
    setDescription(summary + ". Drop a MIDI file to replace it.");
    repaint();
}
