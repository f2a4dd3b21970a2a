#pragma once

#include "midi/CantheraSharedFolder.h"
#include "model/SongRecords.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <vector>

// Canthera publications written as the sibling writes them, and song Sections
// with a fixed-pitch guide, for the import tests.

namespace Dunvane::CantheraImport::test
{
// One Section object of a publication; layers is the text of the "layers"
// object's members, such as "\"bass\": [[40, 0, 4, 90]]".
inline juce::String sectionJson(const juce::String& name, const juce::String& progression,
                                const juce::String& layers = {}, const juce::String& rootKey = "C",
                                const juce::String& scale = "Major")
{
    return "{\"name\": " + name.quoted() + ", \"progression\": " + progression.quoted() + ", \"rootKey\": "
           + rootKey.quoted() + ", \"scale\": " + scale.quoted() + ", \"layers\": {" + layers + "}}";
}

// A leader publication of these Section objects, read as the editor reads it.
inline Snapshot snapshotOf(const std::vector<juce::String>& sections)
{
    const auto text = "{\"schemaVersion\": 1, \"leaderId\": \"leader-1\", \"leaseUntilMs\": 1, \"payload\": "
                      "{\"sections\": ["
                      + juce::StringArray(sections.data(), static_cast<int>(sections.size())).joinIntoString(", ")
                      + "]}}";
    auto snapshot = parseSnapshot(text, "leaderId");
    EXPECT_TRUE(snapshot.has_value()) << text;
    return snapshot.value_or(Snapshot{});
}

// A song Section of one Pattern of lengthBeats whose progression sounds these
// chords, each a list of pitches lasting chordBeats.
inline Dunvane::Section guidedSection(const juce::String& name, double lengthBeats,
                                      const std::vector<std::vector<int>>& chords, double chordBeats)
{
    std::vector<NoteEvent> guide;

    for (std::size_t c = 0; c < chords.size(); ++c)
        for (std::size_t t = 0; t < chords[c].size(); ++t)
            guide.push_back(Dunvane::test::aNote("guide-" + juce::String(static_cast<int>(c)) + "-"
                                                 + juce::String(static_cast<int>(t)))
                                .at(static_cast<double>(c) * chordBeats)
                                .lasting(chordBeats)
                                .fixed(chords[c][t]));

    return Dunvane::test::aSection(name).withProgression().patterns(
        {Dunvane::test::aPattern("P").category("Chords").length(lengthBeats).progression(guide)});
}

// A Section of one empty Pattern.
inline Dunvane::Section plainSection(const juce::String& name, double lengthBeats = 16.0)
{
    return Dunvane::test::aSection(name).patterns({Dunvane::test::makePattern("P", "Lead", lengthBeats)});
}

inline juce::String messageOf(const juce::Result& result)
{
    return result.failed() ? result.getErrorMessage() : juce::String("ok");
}
} // namespace Dunvane::CantheraImport::test
