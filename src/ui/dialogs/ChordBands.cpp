#include "ui/dialogs/ChordBands.h"

#include <algorithm>

void paintChordBands(juce::Graphics& g, juce::Rectangle<float> area, std::vector<double> boundaries, double totalBeats,
                     juce::Colour colour)
{
    if (!(totalBeats > 0.0) || boundaries.empty())
        return;

    std::sort(boundaries.begin(), boundaries.end());
    std::vector<double> kept;
    for (const auto beat : boundaries)
        if (kept.empty() || beat - kept.back() >= 0.0625)
            kept.push_back(beat);

    const auto xOf = [&](double beat)
    { return area.getX() + area.getWidth() * (float)std::clamp(beat / totalBeats, 0.0, 1.0); };

    g.setColour(colour);
    for (size_t i = 0; i < kept.size(); i += 2)
    {
        const auto left = xOf(kept[i]);
        const auto right = xOf(i + 1 < kept.size() ? kept[i + 1] : totalBeats);
        if (right > left)
            g.fillRect(juce::Rectangle<float>(left, area.getY(), right - left, area.getHeight()));
    }
}

std::vector<double> chordStartBeats(const std::vector<Dunvane::NoteEvent>& chordNotes, double lengthBeats)
{
    std::vector<double> starts;
    if (!chordNotes.empty())
    {
        for (const auto& note : chordNotes)
            starts.push_back(note.startBeat);
        return starts;
    }
    for (double beat = 0.0; beat < lengthBeats - 1e-9; beat += 4.0)
        starts.push_back(beat);
    return starts;
}
