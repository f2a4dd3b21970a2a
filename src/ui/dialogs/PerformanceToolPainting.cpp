// The performance dialog's face: background, captions, the grid hint, the
// result count, the chord ruler and the miniature piano roll of the result.

#include "kit/ui/Theme.h"
#include "model/PitchContext.h"
#include "ui/dialogs/ChordBands.h"
#include "ui/dialogs/ChordRuler.h"
#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/widgets/ThemePainting.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace theme = tavrel::theme;

// Draws from the rectangles and texts that resized stored and computes no layout of its own. Cards
// come before captions, because the captions lie on top of them.
void PerformanceToolDialog::paint(juce::Graphics& g)
{
    paintDialogFrame(g, getLocalBounds().toFloat());

    paintDialogCards(g, cards);

    for (const auto& caption : captions)
    {
        const auto box = caption.bounds.translated(0, -1);
        const juce::Font titleFont(13.0f);
        g.setFont(titleFont);
        g.setColour(theme::subtext1);
        g.drawText(caption.title, box, juce::Justification::centredLeft, false);
        if (caption.hint.isNotEmpty())
        {
            // The hint starts 8 pixels after the measured title; limiting the offset keeps it from
            // passing the box's right edge.
            const auto offset = juce::roundToInt(titleFont.getStringWidthFloat(caption.title)) + 8;
            g.setFont(juce::Font(11.5f));
            g.setColour(theme::overlay1);
            g.drawText(caption.hint, box.withTrimmedLeft(std::min(offset, box.getWidth())),
                       juce::Justification::centredLeft, true);
        }
    }

    // The picker fills the lower area, and the boxes used below are empty in that state.
    if (pickerOpen)
        return;

    g.setFont(juce::Font(11.5f, juce::Font::italic));
    g.setColour(theme::overlay1);
    g.drawText("click" + dot() + "Ctrl ghost" + dot() + "Shift accent" + dot() + "right-click clears", hintBox,
               juce::Justification::centredRight, true);

    g.setFont(juce::Font(12.0f));
    g.setColour(theme::subtext0);
    g.drawText(resultCountText, countBox, juce::Justification::centredRight, true);

    // The floor avoids a division by zero for an empty result. paintResultStrip uses the same one,
    // so ruler and strip share a scale.
    const auto length = std::max(resultLengthBeats, 0.125);
    // Chord names appear for a selection, for chords read from notes, or for a progression that is
    // not overridden by the scale source. Otherwise the ruler is drawn with an empty list.
    const auto named = summary.worksOnSelection != 0 || summary.chordSource == Dunvane::ChordSource::notes
                       || (summary.sectionHasProgression && summary.chordSource != Dunvane::ChordSource::scale);
    paintChordRuler(g, rulerBox.toFloat(), named ? chordNames : std::vector<std::pair<double, juce::String>>{},
                    length);

    paintResultStrip(g);
}

// Paints from back to front: chord bands, the chosen bars, grid lines, notes, then the play
// position. Later layers must stay later or they would be covered.
void PerformanceToolDialog::paintResultStrip(juce::Graphics& g) const
{
    if (resultStrip.isEmpty())
        return;

    const auto strip = resultStrip.toFloat();
    const auto length = std::max(resultLengthBeats, 0.125);
    // Restores the clip region on return; until then the rounded shape cuts off whatever reaches
    // past the strip.
    const juce::Graphics::ScopedSaveState saved(g);
    juce::Path shape;
    shape.addRoundedRectangle(strip, 5.0f);
    g.setColour(theme::mantle);
    g.fillPath(shape);
    g.reduceClipRegion(shape);

    paintChordBands(g, strip, chordStarts, length, theme::surface1.withAlpha(0.3f));

    const auto xOf = [&](double beat) { return strip.getX() + (float)(beat / length) * strip.getWidth(); };
    if (summary.bars.has_value())
    {
        const auto family = theme::state().colours[(size_t)theme::familyAccentRole(theme::index(theme::Role::sky))];
        g.setColour(family.withAlpha(0.07f));
        for (const auto& [first, last] : summary.bars->runs())
        {
            // Bars are four beats long and last is inclusive, so a run from 2 to 3 covers beats 8
            // to 16.
            const auto left = xOf(4.0 * first);
            const auto right = xOf(std::min(length, 4.0 * (last + 1)));
            g.fillRect(juce::Rectangle<float>(left, strip.getY(), right - left, strip.getHeight()));
        }
    }

    // Keeps the grid to at most 33 lines: up to 32 beats there is one per beat, and 100 beats give
    // one every 4.
    const auto spacing = std::max(std::ceil(length / 32.0), 1.0);
    for (auto beat = 0.0; beat <= length + 1e-9; beat += spacing)
    {
        const auto bar = std::fmod(beat, 4.0) < 1e-9;
        g.setColour(bar ? theme::surface2.withAlpha(0.7f) : theme::surface1.withAlpha(0.6f));
        g.fillRect(juce::Rectangle<float>(std::floor(xOf(beat)), strip.getY(), 1.0f, strip.getHeight()));
    }

    Dunvane::PitchContext context;
    context.rootPitch = 60;
    std::vector<int> pitches;
    pitches.reserve(resultNotes.size());
    // Reversed start values let the first note set both. With no notes the difference is negative
    // and the minimum of 12 rows applies.
    auto lo = 127, hi = 0;
    // Every note is resolved, even those outside the clip, because the vertical scale needs the
    // lowest and highest pitch of the whole result. The pitches keep the order of resultNotes, and
    // the drawing loop relies on that.
    for (const auto& note : resultNotes)
    {
        pitches.push_back(Dunvane::resolvePitch(note.target, juce::jlimit(-6, 6, note.octave + resultRegisterOffset),
                                                context));
        lo = std::min(lo, pitches.back());
        hi = std::max(hi, pitches.back());
    }
    // At least an octave of rows, so a result from 60 to 64 is drawn on 12 rows and not stretched
    // over 5.
    const auto rows = std::max(hi - lo + 1, 12);
    // One pixel separates neighbouring rows, but a note stays at least 2 pixels high even when the
    // rows are closer together.
    const auto rowHeight = std::max(strip.getHeight() / (float)rows - 1.0f, 2.0f);
    const auto corner = std::min(0.3f * rowHeight, 4.0f);
    const auto showOriginal = showOriginalButton.getToggleState();
    const auto accent = DunvaneTheme::distinctAccent();
    // A play-position move repaints two thin columns: only their notes are drawn.
    const auto clip = g.getClipBounds().toFloat();
    for (size_t i = 0; i < resultNotes.size(); ++i)
    {
        const auto& note = resultNotes[i];
        const auto x = xOf(note.startBeat);
        const auto width = std::max((float)(note.durationBeats / length) * strip.getWidth(), 2.0f);
        // The lowest pitch sits one row above the strip's bottom edge, and each semitone moves a
        // note up by one row.
        const auto y = strip.getBottom() - (float)(pitches[i] - lo + 1) / (float)rows * strip.getHeight();
        const juce::Rectangle<float> box(x, y, width, rowHeight);
        if (!box.intersects(clip))
            continue;

        juce::Colour colour;
        // Kept notes are grey whatever their velocity. Without a set of ids every note counts as
        // written.
        if (writtenIds.has_value() && writtenIds->count(note.id) == 0)
        {
            colour = theme::surface2.withAlpha(0.6f);
        }
        else
        {
            const auto v = note.velocity;
            // Soft notes fade: velocity 1 gives 0.12, 35 about 0.55, and from 70 on the note has
            // full strength.
            const auto o = v < 70 ? (float)juce::jlimit(0.0, 1.0, (v - 1) / 69.0) * 0.88f + 0.12f : 1.0f;
            if (showOriginal)
                colour = theme::subtext0.withAlpha(0.6f * o);
            else
                colour = (v >= 120 ? theme::mauve : v >= 100 ? accent : theme::teal).withAlpha(0.9f * o);
        }
        g.setColour(colour);
        // Below a pixel a corner cannot be seen, and plain rectangles keep a dense result quick.
        if (corner < 1.0f)
            g.fillRect(box);
        else
            g.fillRoundedRectangle(box, corner);
    }

    // A negative position means nothing is playing. The value is a fraction of the strip's width,
    // not a beat.
    if (previewPosition >= 0.0)
    {
        g.setColour(theme::rosewater);
        g.fillRect(juce::Rectangle<float>(strip.getX() + (float)previewPosition * strip.getWidth(), strip.getY(),
                                          1.0f, strip.getHeight()));
    }
}
