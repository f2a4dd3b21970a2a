// The melody dialog's face: background, cards, chord ruler, the Range
// caption and the chart of the melody over the chords with its playhead.
#include "kit/ui/Theme.h"
#include "model/PitchContext.h"
#include "ui/dialogs/ChordBands.h"
#include "ui/dialogs/ChordRuler.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/widgets/ThemePainting.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;

// Draws from back to front using the rectangles that resized stored: chord bands, beat lines, the
// range tint, octave lines, notes and last the playhead. Moving a step changes what covers what.
void MelodyDialog::paint(juce::Graphics& g)
{
    paintDialogFace(g, getLocalBounds().toFloat());
    paintDialogCards(g, cards);

    // This lower bound keeps the divisions by length below valid for a melody of no beats.
    const auto length = std::max(melodyBeats, 0.125);
    paintChordRuler(g, rulerArea.toFloat(), boundToProgression() ? chordNames
                                                                  : std::vector<std::pair<double, juce::String>>{},
                    length);

    g.setColour(theme::subtext0);
    g.setFont(juce::Font(11.5f, juce::Font::bold));
    g.drawText("Range", rangeHeader, juce::Justification::centredBottom, false);

    if (chartArea.isEmpty())
        return;
    const auto chart = chartArea.toFloat();
    const auto x = chart.getX(), y = chart.getY(), w = chart.getWidth(), h = chart.getHeight();
    g.setColour(theme::mantle);
    g.fillRoundedRectangle(chart, 5.0f);

    // From here on drawing is cut to the chart, so notes outside the pitch window or past the end
    // do not spill onto the card. The saved state returns when paint ends.
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(chartArea);

    paintChordBands(g, chart, chordStartBeats(chordNotes, length), length, theme::surface1.withAlpha(0.3f));

    for (int beat = 0; beat <= (int)std::floor(length); ++beat)
    {
        const auto bar = beat % 4 == 0;
        // Above 64 beats just the bar lines remain, one in four, so that they do not merge into a
        // grey surface.
        if (!bar && length > 64.0)
            continue;
        g.setColour(bar ? theme::surface2.withAlpha(0.7f) : theme::surface1.withAlpha(0.6f));
        g.fillRect(juce::Rectangle<float>(x + w * (float)(beat / length), y, 1.0f, h));
    }

    const auto [start, span] = std::pair<int, int>{rangeControl.low, rangeControl.count};
    // The chart spans 84 semitones, seven octaves, with 0 at the bottom edge. In a chart 420
    // pixels high a semitone is 5 pixels, so 12 lies 60 pixels up.
    const auto semitoneY = [&](double semitones) { return y + h - h * (float)(semitones / 84.0); };
    g.setColour(theme::mauve.withAlpha(0.08f));
    // Higher pitches have smaller y values, so the end of the range is the top edge. A low of 2
    // with a count of 3 tints semitones 24 to 60.
    g.fillRect(juce::Rectangle<float>::leftTopRightBottom(x, semitoneY(12.0 * (start + span)), x + w,
                                                          semitoneY(12.0 * start)));
    g.setColour(theme::surface1.withAlpha(0.6f));
    for (int semitones = 12; semitones <= 72; semitones += 12)
        g.fillRect(juce::Rectangle<float>(x, semitoneY(semitones), w, 1.0f));

    const auto comparing = compareButton.getToggleState();
    const auto accent = DunvaneTheme::distinctAccent();
    // A note is at least 3 pixels high, so in a chart under 252 pixels neighbouring rows overlap
    // rather than become too thin to see.
    const auto noteHeight = std::max(h / 84.0f, 3.0f);
    const auto corner = std::min(0.3f * noteHeight, 4.0f);
    Dunvane::PitchContext neutral;
    for (const auto& note : resultNotes)
    {
        const auto pitch =
            Dunvane::resolvePitch(note.target, juce::jlimit(-6, 6, note.octave + registerShift), neutral);
        const auto left = x + w * (float)(note.startBeat / length);
        const auto width = std::max(w * (float)(note.durationBeats / length), 2.0f);
        // The box hangs down from the top of its row, hence 23: pitch 24 fills the lowest row,
        // from semitone 1 down to 0, and pitch 107 the highest.
        const juce::Rectangle<float> box(left, semitoneY(pitch - 23), width, noteHeight);
        const auto v = note.velocity;
        // Below velocity 70 the note fades with its strength: velocity 1 gives 0.12 and 35 about
        // 0.55. From 70 upwards the opacity is full and the colour tells the levels apart.
        const auto s = v < 70 ? (float)juce::jlimit(0.0, 1.0, (v - 1) / 69.0) * 0.88f + 0.12f : 1.0f;
        g.setColour(comparing ? theme::subtext0.withAlpha(0.6f * s)
                              : (v >= 120 ? theme::mauve : v >= 100 ? accent : theme::teal).withAlpha(0.9f * s));
        g.fillRoundedRectangle(box, corner);
    }

    // A negative position means no playhead; otherwise it is a fraction of the chart's width, not
    // a beat.
    if (previewPosition >= 0.0)
    {
        g.setColour(theme::rosewater);
        g.fillRect(juce::Rectangle<float>(x + w * (float)previewPosition, y, 1.0f, h));
    }
}
