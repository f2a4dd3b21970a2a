#include "ui/dialogs/ChordBands.h"

#include <algorithm>

void paintChordBands(juce::Graphics& g, juce::Rectangle<float> area, std::vector<double> boundaries,
                     double totalBeats, juce::Colour colour)
{
    if (!(totalBeats > 0.0))
        return;

    std::sort(boundaries.begin(), boundaries.end());
    std::vector<double> kept;
    for (const auto beat : boundaries)
        if (kept.empty() || beat - kept.back() >= 0.0625)
            kept.push_back(beat);

    const auto xAt = [&](double beat)
    { return area.getX() + area.getWidth() * (float)std::clamp(beat / totalBeats, 0.0, 1.0); };

    g.setColour(colour);
    for (size_t i = 0; i < kept.size(); i += 2)
    {
        const auto left = xAt(kept[i]);
        const auto right = xAt(i + 1 < kept.size() ? kept[i + 1] : totalBeats);
        g.fillRect(juce::Rectangle<float>(left, area.getY(), std::max(0.0f, right - left), area.getHeight()));
    }
}

std::vector<double> chordStartBeats(const std::vector<Dunvane::NoteEvent>& chordNotes, double lengthBeats)
{
    std::vector<double> starts;
    for (const auto& note : chordNotes)
        starts.push_back(note.startBeat);
    if (starts.empty())
        for (double bar = 0.0; bar < lengthBeats - 1e-9; bar += 4.0)
            starts.push_back(bar);
    return starts;
}
