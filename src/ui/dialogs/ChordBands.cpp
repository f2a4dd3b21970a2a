/*
 * Computes where the chords of a clip start and shades the spans between those starts alternately.
 * chordStartBeats supplies raw beats, possibly repeated or unsorted, and paintChordBands cleans,
 * sorts and thins its own copy before drawing.
 */
#include "ui/dialogs/ChordBands.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

void paintChordBands(juce::Graphics& g, juce::Rectangle<float> area, std::vector<double> boundaries, double totalBeats,
                     juce::Colour colour)
{
    // The negated comparison also rejects NaN, which a plain test for <= 0 would let through.
    if (!(totalBeats > 0.0) || !std::isfinite(totalBeats))
        return;

    // A NaN would break the sort's ordering.
    boundaries.erase(std::remove_if(boundaries.begin(), boundaries.end(), [](double b) { return std::isnan(b); }),
                     boundaries.end());
    std::sort(boundaries.begin(), boundaries.end());

    // Chords a sixteenth apart or less are one chord played a little late.
    constexpr double closest = 0.0625;
    std::vector<double> kept;
    kept.reserve(boundaries.size());
    // The distance is measured from the last kept beat, not the last one seen: 0, 0.05 and 0.1
    // keep 0 and 0.1.
    for (const auto beat : boundaries)
        if (kept.empty() || beat - kept.back() >= closest)
            kept.push_back(beat);

    const auto xAt = [&](double beat)
    { return area.getX() + area.getWidth() * (float)std::clamp(beat / totalBeats, 0.0, 1.0); };

    g.setColour(colour);
    // Each step of two shades one span and skips the next: 0, 4 and 8 of 12 beats shade 0 to 4 and
    // 8 to 12.
    for (std::size_t i = 0; i < kept.size(); i += 2)
    {
        const auto left = xAt(kept[i]);
        const auto right = xAt(i + 1 < kept.size() ? kept[i + 1] : totalBeats);
        if (right > left)
            g.fillRect(juce::Rectangle<float>(left, area.getY(), right - left, area.getHeight()));
    }
}

std::vector<double> chordStartBeats(const std::vector<Dunvane::NoteEvent>& chordNotes, double lengthBeats)
{
    std::vector<double> starts;
    if (!chordNotes.empty())
    {
        starts.reserve(chordNotes.size());
        for (const auto& note : chordNotes)
            starts.push_back(note.startBeat);
        return starts;
    }

    if (!std::isfinite(lengthBeats))
        return starts;
    // The small tolerance keeps rounding from adding a bar: 8 beats, or a hair more, give only 0
    // and 4.
    for (std::size_t bar = 0; (double)bar * 4.0 < lengthBeats - 1e-9; ++bar)
        starts.push_back((double)bar * 4.0);
    return starts;
}
