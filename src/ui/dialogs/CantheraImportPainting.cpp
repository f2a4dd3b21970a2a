// The sibling import dialog's face: background, cards and the preview chart
// of the focused Section as the song would receive it.

#include "kit/ui/Theme.h"
#include "model/PitchContext.h"
#include "ui/dialogs/CantheraImportDialog.h"
#include "ui/dialogs/ChordBands.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;
using Dunvane::CantheraImport::ChordKind;

namespace
{
// The position in this array is the layer number used throughout the chart: layerOf returns it,
// layerColour turns it into a colour, and the legend uses it to index notesFrom. Reordering the
// keys means reordering all three together.
const std::array<const char*, 3> layerKeys{"bass", "body", "shimmer"};

juce::Colour layerColour(size_t layer)
{
    return layer == 0 ? theme::blue : layer == 1 ? theme::mauve : theme::teal;
}

// The layer a note of an imported Layer belongs to, or -1.
int layerOf(const Dunvane::NoteEvent& note)
{
    // A flattened view prefixes "section:" + Pattern + ":" + repeat + ":".
    auto id = note.id;
    // An id such as "section:P:2:canthera-bass-7" loses one part per pass and ends as
    // "canthera-bass-7". With fewer than three colons it becomes empty and matches no layer.
    if (id.startsWith("section:"))
        for (int colon = 0; colon < 3; ++colon)
            id = id.fromFirstOccurrenceOf(":", false, false);
    // The hyphen after the key makes it match as a whole part of the id, not as the start of a
    // longer word.
    for (size_t i = 0; i < layerKeys.size(); ++i)
        if (id.startsWith("canthera-" + juce::String(layerKeys[i]) + "-"))
            return (int)i;
    return -1;
}

// Gives a pitch only to notes with a fixed target; others return -1, which both the range scan and
// paintNote skip. Sharing this function keeps the vertical scale in step with the bars drawn on
// it.
int fixedPitchOf(const Dunvane::NoteEvent& note)
{
    if (note.target.basis != Dunvane::TargetBasis::fixed)
        return -1;
    Dunvane::PitchContext neutral;
    neutral.rootPitch = 60;
    return Dunvane::resolvePitch(note.target, juce::jlimit(-6, 6, note.octave), neutral);
}

// The chord name fitted into width: whole, without its bass, or a prefix that
// keeps the root; empty when nothing fits.
juce::String fittedChordName(const juce::String& name, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat(name) <= width)
        return name;
    // For "F#m7/C#" the second attempt is "F#m7"; if that is too wide as well, the loop below goes
    // on down to "F#m" and "F#".
    const auto slash = name.indexOfChar('/');
    if (slash > 0 && font.getStringWidthFloat(name.substring(0, slash)) <= width)
        return name.substring(0, slash);
    // An accidental belongs to the root, so "Bb7" may shrink to "Bb" but never to "B", which would
    // name another chord.
    auto rootLength = 1;
    if (name.length() > 1 && (name[1] == '#' || name[1] == 'b'))
        rootLength = 2;
    for (auto length = name.length() - 1; length >= rootLength; --length)
        if (font.getStringWidthFloat(name.substring(0, length)) <= width)
            return name.substring(0, length);
    return {};
}
} // namespace

void CantheraImportDialog::paint(juce::Graphics& g)
{
    paintDialogFace(g, getLocalBounds().toFloat());
    paintDialogCards(g, cards);
    paintPreviewChart(g);
}

// Draws from two sources: chord names and bands come from the plan's entry for focusedIndex, the
// notes from sectionPreview. Both must describe the same Section, or the names will not belong to
// the notes beneath them.
void CantheraImportDialog::paintPreviewChart(juce::Graphics& g) const
{
    const auto area = previewArea.toFloat();
    // The index test also covers an empty plan, where the initial focusedIndex of 0 is already out
    // of range.
    if (area.getWidth() < 1.0f || area.getHeight() < 1.0f || focusedIndex < 0
        || focusedIndex >= (int)plan.sections.size())
        return;
    const auto& entry = plan.sections[(size_t)focusedIndex];
    const auto content = currentOptions().content;

    // Names go on top, bar numbers at the bottom, and the notes get the rest: a height of 200
    // leaves 200 - 18 - 3 - 15 - 4 = 160.
    auto rows = area;
    const auto nameRow = rows.removeFromTop(std::min(rows.getHeight(), 18.0f));
    rows.removeFromTop(std::min(rows.getHeight(), 3.0f));
    auto numberRow = rows.removeFromBottom(std::min(rows.getHeight(), 15.0f));
    rows.removeFromBottom(std::min(rows.getHeight(), 4.0f));
    const auto noteArea = rows;
    // The preview's own length wins when it is positive, otherwise the plan's. The floor of 0.25
    // keeps the divisions by length below away from zero.
    const auto length =
        std::max(sectionPreview.pattern.lengthBeats > 0.0 ? sectionPreview.pattern.lengthBeats : entry.lengthBeats, 0.25);
    // Beats outside the Section are clamped to the chart's edges. With 16 beats over a width of
    // 320, beat 4 lies 80 from the left.
    const auto xOf = [&](double beat)
    { return area.getX() + area.getWidth() * (float)(juce::jlimit(0.0, 1.0, beat / length)); };

    {
        // The clip set in this block must end with it, because the bar numbers and legend are
        // drawn below the clipped shape.
        const juce::Graphics::ScopedSaveState saved(g);
        juce::Path shape;
        shape.addRoundedRectangle(area.withBottom(noteArea.getBottom()), 5.0f);
        g.setColour(theme::mantle);
        g.fillPath(shape);
        g.reduceClipRegion(shape);

        std::vector<double> starts;
        for (const auto& span : entry.chords)
            if (span.kind != (int)ChordKind::rest)
                starts.push_back(span.startBeat);
        // Without any chord, bands start every 4 beats. The small tolerance stops a rounding error
        // in length from adding a start at the very end: 16 beats give 0, 4, 8 and 12.
        if (starts.empty())
            for (double beat = 0.0; beat < length - 1e-9; beat += 4.0)
                starts.push_back(beat);
        paintChordBands(g, area.withBottom(noteArea.getBottom()), starts, length, theme::surface1.withAlpha(0.3f));

        for (int beat = 0; beat <= (int)std::floor(length); ++beat)
        {
            const auto barStart = std::fmod((double)beat, 4.0) < 1e-9;
            // Beyond 64 beats only the lines on multiples of 4 remain.
            if (!barStart && length > 64.0)
                continue;
            g.setColour(barStart ? theme::surface2.withAlpha(0.7f) : theme::surface1.withAlpha(0.6f));
            g.drawVerticalLine((int)std::floor(area.getX() + area.getWidth() * (float)(beat / length)),
                               noteArea.getY(), noteArea.getBottom());
        }

        const juce::Font nameFont(11.0f, juce::Font::bold);
        const auto nameColour = content == ImportOptions::notesOnly
                                    ? theme::overlay1
                                    : theme::improveContrast(theme::mauve, theme::mantle, 4.485f);
        for (const auto& span : entry.chords)
        {
            if (span.kind == (int)ChordKind::rest)
                continue;
            const auto left = xOf(span.startBeat);
            const auto spanWidth = std::max(xOf(span.startBeat + span.lengthBeats) - left, 1.0f);
            g.setColour(span.kind == (int)ChordKind::unreadable ? theme::overlay0 : nameColour);
            // The name is drawn 4 in from the left, and the other 2 keep it off the next chord. In
            // a very narrow span this width is negative, so nothing fits and the root alone is
            // tried.
            const auto fitted = fittedChordName(span.label, nameFont, spanWidth - 6.0f);
            if (fitted.isNotEmpty())
            {
                g.setFont(nameFont);
                g.drawText(fitted, juce::Rectangle<float>(left + 4.0f, nameRow.getY(), spanWidth - 4.0f,
                                                          nameRow.getHeight()),
                           juce::Justification::centredLeft, false);
            }
            else
            {
                // The smaller, centred root needs less room: a span 12 wide offers the full name
                // 6, but the root 11.
                const juce::Font rootFont(9.0f, juce::Font::bold);
                const auto root = span.label.substring(
                    0, span.label.length() > 1 && (span.label[1] == '#' || span.label[1] == 'b') ? 2 : 1);
                if (rootFont.getStringWidthFloat(root) <= spanWidth - 1.0f)
                {
                    g.setFont(rootFont);
                    g.drawText(root, juce::Rectangle<float>(left, nameRow.getY(), spanWidth, nameRow.getHeight()),
                               juce::Justification::centred, false);
                }
            }
        }

        const auto& pattern = sectionPreview.pattern;
        // These start values are an empty range, so high stays negative when no note has a fixed
        // pitch, and a default range takes over.
        auto low = 128, high = -1;
        for (const auto* list : {&pattern.progression, &pattern.notes})
            for (const auto& note : *list)
                if (const auto pitch = fixedPitchOf(note); pitch >= 0)
                {
                    low = std::min(low, pitch);
                    high = std::max(high, pitch);
                }
        if (high < 0)
        {
            low = 48;
            high = 72;
        }
        // The extra 5 is one row for the top pitch itself plus two spare rows above and two below.
        // At least 24 rows are used, so a Section with few pitches does not get huge bars.
        const auto rowHeight = noteArea.getHeight() / (float)std::max(high - low + 5, 24);
        const auto barHeight = std::max(rowHeight - 1.0f, 2.0f);
        const auto middle = noteArea.getCentreY();
        // This has to follow the chord names, since their row lies outside the note area and would
        // be clipped away.
        g.reduceClipRegion(noteArea.toNearestInt());
        const auto paintNote = [&](const Dunvane::NoteEvent& note, juce::Colour colour)
        {
            const auto pitch = fixedPitchOf(note);
            if (pitch < 0)
                return;
            // The range is centred on the middle line. For 48 to 72, the top of pitch 72 is 12.5
            // rows above the middle and the bottom of pitch 48 is 12.5 rows below.
            const auto top = middle - ((float)pitch - (float)(high + low) / 2.0f + 0.5f) * rowHeight;
            const auto x0 = xOf(note.startBeat);
            const auto x1 = xOf(note.startBeat + note.durationBeats);
            g.setColour(colour);
            // One unit is taken off the width so that notes following each other stay apart; a
            // note of no length still shows 1 wide.
            g.fillRoundedRectangle(x0, top, std::max(x1 - x0, 2.0f) - 1.0f, barHeight,
                                   std::min(0.3f * barHeight, 4.0f));
        };
        // The progression is painted first so that the pattern's notes lie over it.
        for (const auto& note : pattern.progression)
            paintNote(note, theme::overlay1.withAlpha(0.32f));
        for (const auto& note : pattern.notes)
        {
            const auto layer = layerOf(note);
            paintNote(note, layer >= 0 ? layerColour((size_t)layer).withAlpha(0.92f) : theme::subtext0.withAlpha(0.45f));
        }
    }

    // A negative position means no playhead. The value is a fraction of the chart's width, not a
    // beat, so it bypasses xOf.
    if (previewPosition >= 0.0)
    {
        g.setColour(theme::rosewater);
        g.drawVerticalLine((int)std::floor(area.getX() + area.getWidth() * (float)previewPosition), area.getY(),
                           noteArea.getBottom());
    }

    const juce::Font numberFont(10.5f);
    g.setFont(numberFont);
    const auto bars = (int)std::ceil(length / 4.0 - 1e-9);
    // Numbers thin out as bars grow: 12 bars show 1, 3, 5 up to 11, and 20 bars show 1, 5, 9, 13,
    // 17.
    const auto every = bars <= 8 ? 1 : bars <= 16 ? 2 : 4;
    g.setColour(theme::overlay0);
    for (int bar = 0; bar < bars; bar += every)
        g.drawText(juce::String(bar + 1),
                   juce::Rectangle<float>(xOf(bar * 4.0) + 2.0f, numberRow.getY(), 24.0f, numberRow.getHeight()),
                   juce::Justification::centredLeft, false);

    std::vector<std::pair<juce::String, juce::Colour>> legend;
    if (content != ImportOptions::progression)
        for (int layer = 2; layer >= 0; --layer)
            if (notesFrom.isLit(layer))
                legend.push_back({notesFrom.options[layer], layerColour((size_t)layer)});
    legend.push_back({content == ImportOptions::notesOnly ? "progression" : "guide", theme::overlay1.withAlpha(0.5f)});
    for (const auto& [text, colour] : legend)
    {
        // The 18 covers the swatch and gap, 14 together, plus 4 spare after the text.
        const auto itemWidth = std::min(numberFont.getStringWidthFloat(text) + 18.0f, numberRow.getWidth());
        auto item = numberRow.removeFromRight(itemWidth);
        numberRow.removeFromRight(std::min(numberRow.getWidth(), 10.0f));
        g.setColour(colour);
        g.fillRoundedRectangle(item.getX(), item.getCentreY() - 2.0f, 9.0f, 4.0f, 2.0f);
        g.setColour(theme::overlay1);
        g.drawText(text, item.withTrimmedLeft(std::min(14.0f, item.getWidth())), juce::Justification::centredLeft,
                   false);
    }
}
