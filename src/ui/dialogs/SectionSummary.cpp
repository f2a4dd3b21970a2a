/*
 * Describes a Section in text for display: one line with its name, length and scale, and a list of
 * its chord names with their starts. Both functions only read the project.
 */
#include "ui/dialogs/SectionSummary.h"

#include "dictionary/SectionChords.h"
#include "model/ChordSymbols.h"

#include <cmath>

namespace
{
constexpr double tolerance = 1e-9;

juce::String separator()
{
    return " " + juce::String::charToString((juce::juce_wchar)0x00b7) + " ";
}

// One pass of the Section: what the tools read and write.
double passBeats(const Dunvane::Section& section)
{
    double beats = 0.0;

    for (const auto& pattern : section.sequence)
        beats += pattern.repeatCount * pattern.lengthBeats;

    return beats;
}

juce::String barsText(double beats)
{
    const auto bars = beats / 4.0;
    // The tolerance absorbs rounding in the summed beats. With 4 beats to a bar, 16 give "4 bars",
    // 4 give "1 bar" and 6 give "1.50 bars".
    const auto whole = std::abs(bars - std::round(bars)) <= tolerance;
    const auto number = whole ? juce::String((long long)std::llround(bars)) : juce::String(bars, 2);
    return number + (std::abs(bars - 1.0) <= tolerance ? " bar" : " bars");
}
} // namespace

juce::String sectionSummaryText(const Dunvane::Project& project, int sectionIndex,
                                const std::optional<Dunvane::BarSet>& bars)
{
    if (sectionIndex < 0 || sectionIndex >= (int)project.sections.size())
        return {};

    const auto& section = project.sections[(size_t)sectionIndex];
    const auto& scale = Dunvane::sectionScaleAt(project, sectionIndex);
    // The % operator keeps the sign, so 12 is added before the second one: -1 becomes 11 and 14
    // becomes 2, both valid indexes for the note names.
    const auto root = ((scale.root % 12) + 12) % 12;

    // A given bar set shows its own name in place of the length of the whole pass.
    return section.name + separator() + (bars.has_value() ? bars->name() : barsText(passBeats(section))) + separator()
           + Dunvane::sharpNoteNames()[(size_t)root] + " " + scale.name;
}

std::vector<std::pair<double, juce::String>> sectionChordNames(const Dunvane::Project& project, int sectionIndex)
{
    std::vector<std::pair<double, juce::String>> names;

    // Spans labelled Rest are dropped, so neighbouring entries need not touch in time; the others
    // keep the order they were built in.
    for (const auto& span : buildSectionChords(project, sectionIndex, {}, {0, true}))
        if (span.label != "Rest")
            names.emplace_back(span.start, span.label);

    return names;
}
