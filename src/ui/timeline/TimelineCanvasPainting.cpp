#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/Theme.h"
#include "model/PitchContext.h"
#include "model/Scales.h"
#include "ui/dialogs/ChordBands.h"
#include "ui/timeline/PitchLaneTexts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

// What the piano roll draws, back to front: rows and bands, the time grid,
// the guide spans, tool outlines, the notes with their velocity, chance and
// scale marks, and the playhead. Only what lies in the clip is drawn: the
// editor's timer repaints two narrow playhead columns twenty times a second.

namespace
{
namespace theme = tavrel::theme;
using Canvas = TimelineCanvas;

constexpr std::int32_t fixedBasis = 3;
constexpr std::int32_t inputBasis = 2;
constexpr float gridContrast = 3.05f;
constexpr float noteCorner = 4.0f;
constexpr float maxSpriteWidth = 128.0f;
constexpr size_t maxSpritePixels = 2'000'000; // 8 MB of note images at most

bool variantStartsWith(const char* prefix)
{
    const auto* id = theme::variants()[(size_t)theme::state().variantIndex].id;
    return std::strncmp(id, prefix, std::strlen(prefix)) == 0;
}

// The readability search of the editor's muted texts.
juce::Colour readable(juce::Colour colour, float startAlpha, const juce::Array<juce::Colour>& backgrounds,
                      float minRatio)
{
    return DunvaneTheme::readableTextColour(colour, startAlpha, backgrounds, minRatio);
}

bool darkTheme()
{
    return theme::state().isDark;
}

// The three kinds of row shading, by theme brightness.
juce::Colour outsideScaleBand()
{
    return darkTheme() ? juce::Colours::black.withAlpha(0.6f) : theme::text.withAlpha(0.1f);
}

juce::Colour blackKeyBand()
{
    return darkTheme() ? juce::Colours::black.withAlpha(0.45f) : theme::text.withAlpha(0.05f);
}

juce::Colour alternateRowBand()
{
    return darkTheme() ? juce::Colours::black.withAlpha(0.2f) : theme::surface0.withAlpha(0.18f);
}

juce::Colour activeRowBand()
{
    return theme::mauve.withAlpha(0.065f);
}

// 0 below velocity 100, 1 up to 119, 2 from 120.
int colourLevel(int velocity)
{
    return velocity >= 120 ? 2 : velocity >= 100 ? 1 : 0;
}

// How much of a note's height its velocity meter fills.
float meterFraction(int velocity)
{
    const auto v = static_cast<float>(velocity);
    if (velocity < 1)
        return 0.3f;
    if (velocity <= 70)
        return 0.3f + 0.1f * (v - 1.0f) / 69.0f;
    if (velocity <= 100)
        return 0.4f + 0.3f * (v - 70.0f) / 30.0f;
    return std::min(1.0f, 0.7f + 0.3f * (v - 100.0f) / 27.0f);
}

void strokeRounded(juce::Graphics& g, juce::Rectangle<float> r, float inset, float corner, float width)
{
    const auto inner = r.reduced(inset);
    if (!inner.isEmpty())
        g.drawRoundedRectangle(inner, corner, width);
}

void strokeDashed(juce::Graphics& g, juce::Rectangle<float> r, float width)
{
    const auto inner = r.reduced(0.75f);
    if (inner.isEmpty())
        return;
    juce::Path outline, dashed;
    outline.addRoundedRectangle(inner, noteCorner);
    const float dashes[] = {3.0f, 2.5f};
    juce::PathStrokeType(width).createDashedStroke(dashed, outline, dashes, 2);
    g.fillPath(dashed);
}

std::uint64_t mix(std::uint64_t hash, std::uint64_t value)
{
    return (hash ^ value) * 1099511628211ull;
}

std::uint64_t mixDouble(std::uint64_t hash, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return mix(hash, bits);
}

bool sameBeat(double a, double b)
{
    return std::abs(a - b) <= 1e-9;
}
} // namespace

//==============================================================================
// Colours

juce::Colour Canvas::chordBandColour()
{
    return darkTheme() ? juce::Colours::black.withAlpha(0.28f) : theme::surface1.withAlpha(0.22f);
}

juce::Colour Canvas::barSelectionTint()
{
    const auto& tint = theme::isPlatformStyle()              ? theme::mauve
                       : variantStartsWith("solarized")      ? theme::teal
                       : variantStartsWith("gruvbox")        ? theme::blue
                       : variantStartsWith("everforest")     ? theme::blue
                                                             : theme::sky;
    return tint.withAlpha(0.07f);
}

juce::Colour Canvas::rootRowTint()
{
    return theme::focusColour().withAlpha(0.05f);
}

juce::Colour Canvas::eventColour(int velocity)
{
    return velocity >= 120 ? theme::mauve : velocity < 100 ? theme::teal : DunvaneTheme::distinctAccent();
}

float Canvas::velocityAlpha(int velocity)
{
    if (velocity >= 70)
        return 1.0f;
    return 0.12f + 0.88f * std::clamp((static_cast<float>(velocity) - 1.0f) / 69.0f, 0.0f, 1.0f);
}

juce::Colour Canvas::separatorColour(int lane) const
{
    const auto fixed = juce::isPositiveAndBelow(lane, lanes.size()) && lanes[(size_t)lane].key.basis == fixedBasis;
    return fixed ? theme::focusColour().withAlpha(0.32f) : theme::overlay0.withAlpha(0.25f);
}

std::optional<juce::Colour> Canvas::laneBandColour(int lane) const
{
    if (!juce::isPositiveAndBelow(lane, lanes.size()))
        return {};
    if (lane == activeLaneIndex())
        return activeRowBand();

    const auto& key = lanes[(size_t)lane].key;
    if (isKeyboardView())
    {
        const auto fixed = key.basis == fixedBasis;
        const auto pitchClass = Dunvane::pitchClassOf(key.value);
        if (scaleMask != 0)
        {
            if (!(fixed && ((scaleMask >> pitchClass) & 1) != 0))
                return outsideScaleBand();
            return {};
        }
        if (fixed && (pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10))
            return blackKeyBand();
        return {};
    }

    const auto fromTop = static_cast<int>(lanes.size()) - 1 - lane;
    if (fromTop % 2 == 1)
        return alternateRowBand();
    return {};
}

juce::Array<juce::Colour> Canvas::laneBackgrounds() const
{
    juce::Array<juce::Colour> all;
    const juce::Colour bands[] = {activeRowBand(), outsideScaleBand(), blackKeyBand(), alternateRowBand()};
    const auto mantle = theme::mantle;
    for (const auto base : {mantle, mantle.overlaidWith(chordBandColour())})
        for (const auto selected : {false, true})
            for (const auto root : {false, true})
            {
                auto colour = selected ? base.overlaidWith(barSelectionTint()) : base;
                if (root)
                    colour = colour.overlaidWith(rootRowTint());
                for (const auto band : bands)
                    all.add(colour.overlaidWith(band));
                all.add(colour);
            }
    return all;
}

juce::Array<juce::Colour> Canvas::backgroundsAtLane(int lane) const
{
    juce::Array<juce::Colour> all;
    const auto rootRow = juce::isPositiveAndBelow(lane, lanes.size()) && lanes[(size_t)lane].key.basis == fixedBasis
                         && Dunvane::pitchClassOf(lanes[(size_t)lane].key.value) == scaleRoot;
    const auto band = laneBandColour(lane);
    const auto mantle = theme::mantle;
    for (const auto base : {mantle, mantle.overlaidWith(chordBandColour())})
        for (const auto selected : {false, true})
        {
            auto colour = selected ? base.overlaidWith(barSelectionTint()) : base;
            if (rootRow)
                colour = colour.overlaidWith(rootRowTint());
            if (band.has_value())
                colour = colour.overlaidWith(*band);
            all.add(colour);
        }
    return all;
}

const Canvas::NoteColours& Canvas::noteColours()
{
    const auto variant = theme::state().variantIndex;
    if (cachedNoteColours.has_value() && noteColoursVariant == variant)
        return *cachedNoteColours;

    NoteColours colours;
    colours.laneBackgrounds = laneBackgrounds();
    const auto& backgrounds = colours.laneBackgrounds;
    const juce::Colour levels[] = {theme::teal, DunvaneTheme::distinctAccent(), theme::mauve};
    for (size_t i = 0; i < 3; ++i)
    {
        const auto plain = levels[i].interpolatedWith(theme::text, 0.3f);
        colours.levelMeters[i] = readable(plain, 0.0f, backgrounds, gridContrast);
        colours.levelMeterPlain[i] = colours.levelMeters[i].withAlpha(1.0f) == plain.withAlpha(1.0f);
    }
    colours.scaleWarnStrong = readable(theme::peach, 0.95f, backgrounds, gridContrast);
    colours.scaleWarnSoft = readable(theme::peach, 0.5f, backgrounds, gridContrast);
    colours.scaleWarnCorner = readable(theme::peach, 1.0f, backgrounds, gridContrast);
    colours.hoverOutline = readable(theme::text, 0.75f, backgrounds, gridContrast);
    auto withCrust = backgrounds;
    withCrust.add(theme::crust);
    colours.playheadColour = readable(theme::focusColour(), 1.0f, withCrust, gridContrast);

    cachedNoteColours = std::move(colours);
    noteColoursVariant = variant;
    ++noteColoursBuilds;
    return *cachedNoteColours;
}

juce::Colour Canvas::playheadHighlight(int lane, juce::Colour fill)
{
    // The search only depends on the fill and on what the row can show.
    const auto variant = theme::state().variantIndex;
    if (variant != highlightVariant)
    {
        highlightCache.clear();
        highlightVariant = variant;
    }
    const auto rootRow = juce::isPositiveAndBelow(lane, lanes.size()) && lanes[(size_t)lane].key.basis == fixedBasis
                         && Dunvane::pitchClassOf(lanes[(size_t)lane].key.value) == scaleRoot;
    const auto band = laneBandColour(lane);
    const std::array<juce::uint32, 3> key{fill.getARGB(), rootRow ? 1u : 0u, band ? band->getARGB() : 0u};
    for (const auto& [cachedKey, colour] : highlightCache)
        if (cachedKey == key)
            return colour;

    auto backdrops = backgroundsAtLane(lane);
    for (auto& backdrop : backdrops)
        backdrop = backdrop.overlaidWith(fill);
    const auto lowest = [&backdrops](juce::Colour c)
    {
        auto worst = 21.0f;
        for (const auto& backdrop : backdrops)
            worst = std::min(worst, theme::contrastRatio(c, backdrop));
        return worst;
    };

    const auto start = noteColours().playheadColour;
    auto best = start;
    auto bestContrast = lowest(start);
    for (int step = 1; step <= 40 && bestContrast < gridContrast; ++step)
        for (const auto pole : {juce::Colours::white, juce::Colours::black})
        {
            const auto candidate = start.interpolatedWith(pole.withAlpha(start.getFloatAlpha()), 0.025f * step);
            const auto contrast = lowest(candidate);
            if (contrast > bestContrast)
            {
                best = candidate;
                bestContrast = contrast;
            }
            if (contrast >= gridContrast)
                break;
        }

    highlightCache.emplace_back(key, best);
    return best;
}

//==============================================================================
// Painting

int Canvas::octaveGroupOf(int lane) const
{
    const auto& key = lanes[(size_t)lane].key;
    if (key.basis == fixedBasis)
        return static_cast<int>(std::floor((key.value - scaleRoot) / 12.0)) - 5;
    return key.octave;
}

void Canvas::setOutlineNotes(std::vector<Dunvane::NoteEvent> notes)
{
    outlineNotes = std::move(notes);
    repaint();
}

void Canvas::setHoverNote(int index)
{
    if (index == hoverNoteIndex)
        return;
    const auto& notes = shownNotes();
    for (const auto note : {hoverNoteIndex, index})
        if (juce::isPositiveAndBelow(note, notes.size()))
            repaint(noteRect(notes[(size_t)note]).expanded(2.0f).getSmallestIntegerContainer());
    hoverNoteIndex = index;
}

void Canvas::setPlayPosition(double beat)
{
    if (beat == playheadBeat)
        return;
    const auto old = playheadBeat;
    playheadBeat = beat;
    playheadGeometry.repaintPlayhead(*this, old, beat, 6);
}

void Canvas::paint(juce::Graphics& g)
{
    const auto clip = g.getClipBounds().toFloat();
    const auto area = timelineArea();
    const auto length = shown.lengthBeats;
    const auto spanBeats = std::max(1.0, length);

    // 1. to 4. Background, chord bands, chosen bars and row shading.
    paintBackground(g, area, clip);
    // 4. and 5. Lines between octaves and the grid's bottom edge.
    paintRowSeparators(g, area, clip);
    g.setColour(theme::surface1.withAlpha(0.45f));
    g.fillRect(juce::Rectangle<float>(area.getX(), area.getBottom() - 1.0f, area.getWidth(), 1.0f));

    // 6. Time grid.
    paintTimeGrid(g, area, clip);

    // 7. What to do on an empty canvas.
    paintEmptyState(g, area);

    // 8. Guide spans.
    if (showChordsInGrid)
        paintGuideSpans(g, area, clip);

    // 9. The note a double-click would draw.
    if (const auto preview = drawPreviewNote())
        paintDrawPreview(g, *preview, altHeld);

    // 10. Notes as they were before a tool's preview.
    if (!outlineNotes.empty())
    {
        g.setColour(theme::overlay1.withAlpha(0.85f));
        for (const auto& note : outlineNotes)
            if (const auto r = noteRect(note); !r.isEmpty() && r.intersects(clip))
                strokeDashed(g, r, 1.0f);
    }

    // 11. Notes.
    paintEvents(g, area, clip);

    // 12. The mapping the editor repaints the playhead columns from.
    const auto pixelsPerBeat = area.getWidth() / static_cast<float>(spanBeats);
    playheadGeometry = {area.getX(), pixelsPerBeat, spanBeats,
                        pixelsPerBeat > 0.0f && std::isfinite(pixelsPerBeat) && std::isfinite(spanBeats)};

    // 13. Playhead, and the notes under it marked in a colour they show.
    if (playheadBeat >= 0.0 && length > 0.0)
    {
        const auto x = juce::roundToInt(area.getX()
                                        + static_cast<float>(std::fmod(playheadBeat, spanBeats) / spanBeats)
                                              * area.getWidth());
        g.setColour(noteColours().playheadColour);
        g.fillRect(juce::Rectangle<float>((float)x - 1.0f, area.getY(), 2.0f, area.getHeight()));
        for (const auto& [rect, colour] : playheadEvents)
        {
            g.setColour(colour);
            g.fillRect(juce::Rectangle<float>((float)x - 1.0f, rect.getY(), 2.0f, rect.getHeight()));
        }
    }
    playheadEvents.clear();

    // 14. Marquee.
    if (!marqueeRect.isEmpty())
    {
        const auto focus = theme::focusColour();
        g.setColour(focus.withAlpha(0.12f));
        g.fillRoundedRectangle(marqueeRect, 1.0f);
        g.setColour(focus);
        g.drawRect(marqueeRect.reduced(0.5f), 1.0f);
    }
}

void Canvas::paintBackground(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> clip)
{
    // Every spot of the grid shows mantle under up to four translucent
    // layers (chord band, chosen bars, root row, row band). Their sum is
    // worked out here and each stretch of rows filled once, opaque: stacked
    // translucent fills over a wide canvas cost milliseconds each.
    g.setColour(theme::mantle);
    const auto grid = area.toNearestInt();
    if (grid.isEmpty())
    {
        g.fillAll();
        return;
    }
    juce::RectangleList<int> margins(getLocalBounds());
    margins.subtract(grid);
    g.fillRectList(margins);

    const auto visible = area.getIntersection(clip);
    if (visible.isEmpty())
        return;

    const auto length = shown.lengthBeats;
    const auto spanBeats = std::max(1.0, length);
    const auto& chords = referenceNotes.empty() ? shown.progression : referenceNotes;
    const auto boundaries = chordStartBeats(chords, length);
    const auto mantle = theme::mantle;
    const auto banded = mantle.overlaidWith(chordBandColour());
    const auto tint = barSelectionTint();
    const auto rootTint = rootRowTint();

    // The chosen bars' stretches of the grid.
    std::vector<juce::Rectangle<float>> chosen;
    if (barSelection.has_value())
        for (const auto& [first, last] : barSelection->runs())
        {
            const auto left = area.getX() + static_cast<float>(4.0 * first / spanBeats) * area.getWidth();
            const auto right =
                area.getX() + static_cast<float>(std::min(length, 4.0 * (last + 1)) / spanBeats) * area.getWidth();
            if (right > left)
                chosen.push_back({left, area.getY(), right - left, area.getHeight()});
        }

    // One stretch of rows shaded alike, from y top to y bottom (whole pixels).
    const auto fillRows = [&](int top, int bottom, bool root, std::optional<juce::Colour> band)
    {
        top = std::max(top, (int)std::floor(visible.getY()));
        bottom = std::min(bottom, (int)std::ceil(visible.getBottom()));
        if (bottom <= top)
            return;
        const auto shade = [&](juce::Colour c)
        {
            if (root)
                c = c.overlaidWith(rootTint);
            return band.has_value() ? c.overlaidWith(*band) : c;
        };
        const auto rows = juce::Rectangle<float>(area.getX(), (float)top, area.getWidth(), (float)(bottom - top));
        g.setColour(shade(mantle));
        g.fillRect(rows.getIntersection(clip));
        paintChordBands(g, rows, boundaries, spanBeats, shade(banded));

        for (const auto& bars : chosen)
        {
            const auto part = bars.getIntersection(rows).getIntersection(clip);
            if (part.isEmpty())
                continue;
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(part.getSmallestIntegerContainer());
            g.setColour(shade(mantle.overlaidWith(tint)));
            g.fillRect(part);
            paintChordBands(g, rows, boundaries, spanBeats, shade(banded.overlaidWith(tint)));
        }
    };

    // Rows from the top down; neighbours shaded alike go together.
    struct Stretch
    {
        int top = 0, bottom = 0;
        bool root = false;
        std::optional<juce::Colour> band;
    };
    std::optional<Stretch> stretch;
    auto cursor = grid.getY();
    const auto flush = [&]
    {
        if (stretch.has_value())
            fillRows(stretch->top, stretch->bottom, stretch->root, stretch->band);
        stretch.reset();
    };
    const auto add = [&](int top, int bottom, bool root, std::optional<juce::Colour> band)
    {
        if (bottom <= top)
            return;
        if (stretch.has_value() && stretch->bottom == top && stretch->root == root && stretch->band == band)
            stretch->bottom = bottom;
        else
        {
            flush();
            stretch = Stretch{top, bottom, root, band};
        }
        cursor = bottom;
    };

    if (laneRects.size() == lanes.size())
        for (auto i = static_cast<int>(lanes.size()) - 1; i >= 0; --i)
        {
            const auto& row = laneRects[(size_t)i];
            const auto top = std::max(cursor, juce::roundToInt(row.getY()));
            const auto bottom = std::min(grid.getBottom(), juce::roundToInt(row.getBottom()));
            if (bottom <= top)
                continue;
            add(cursor, top, false, {}); // a gap above the row, if any
            const auto& key = lanes[(size_t)i].key;
            add(top, bottom, key.basis == fixedBasis && Dunvane::pitchClassOf(key.value) == scaleRoot,
                laneBandColour(i));
        }
    add(cursor, grid.getBottom(), false, {});
    flush();
}

void Canvas::paintRowSeparators(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> clip)
{
    if (laneRects.size() != lanes.size() || lanes.empty())
        return;

    // Lines where the octave group or the kind of row changes.
    for (auto i = static_cast<int>(lanes.size()) - 2; i >= 0; --i)
    {
        const auto& row = laneRects[(size_t)i];
        if (row.getY() < clip.getY() - 1.0f || row.getY() > clip.getBottom() + 1.0f)
            continue;
        const auto& above = lanes[(size_t)i + 1].key;
        if (above.basis == lanes[(size_t)i].key.basis && octaveGroupOf(i + 1) == octaveGroupOf(i))
            continue;
        g.setColour(separatorColour(i));
        g.fillRect(juce::Rectangle<float>(area.getX(), std::round(row.getY()), area.getWidth(), 1.0f));
    }
}

void Canvas::paintTimeGrid(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> clip)
{
    const auto length = shown.lengthBeats;
    if (!(length > 0.0) || area.getWidth() <= 0.0f)
        return;

    const auto pixelsPerBeat = area.getWidth() / static_cast<float>(std::max(1.0, length));
    auto step = snapStepBeats();
    if (!(step > 0.0))
        step = 0.25;
    while (step * pixelsPerBeat < 8.0 && step < 4.0)
    {
        auto next = step * 2.0;
        if (step < 1.0 && next > 1.0)
            next = 1.0;
        step = std::min(next, 4.0);
    }

    const auto barLine = theme::overlay0.withAlpha(0.48f);
    const auto beatLine = theme::surface2.withAlpha(0.28f);
    const auto stepLine = theme::surface1.withAlpha(0.2f);
    const auto first = std::max(0.0, std::floor((clip.getX() - 1.0f - area.getX()) / pixelsPerBeat / step));
    const auto lines = static_cast<std::int64_t>(std::floor(length / step + 1e-9));
    for (auto k = static_cast<std::int64_t>(first); k <= lines; ++k)
    {
        const auto beat = static_cast<double>(k) * step;
        const auto x = static_cast<float>(juce::roundToInt(area.getX() + static_cast<float>(beat) * pixelsPerBeat));
        if (x > clip.getRight())
            break;
        const auto bar = std::abs(beat / 4.0 - std::round(beat / 4.0)) <= 1e-9;
        const auto wholeBeat = std::abs(beat - std::round(beat)) <= 1e-9;
        g.setColour(bar ? barLine : wholeBeat ? beatLine : stepLine);
        const auto top = bar ? 0.0f : area.getY();
        g.fillRect(juce::Rectangle<float>(x, top, 1.0f, area.getBottom() - top));
    }
}

juce::String Canvas::emptyStateText() const
{
    if (!editable || !shown.notes.empty() || !shown.progression.empty() || !referenceNotes.empty())
        return {};
    if (lanes.empty())
        return "Choose + Pitch to start writing, or import a MIDI progression";
    if (pitchSource == 0)
        return "Hold keys to play. Draw in a Note row: Note 1 follows your lowest key";
    return "Double-click in a pitch row to draw a note";
}

void Canvas::paintEmptyState(juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto text = emptyStateText();
    if (text.isEmpty())
        return;

    auto box = area;
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        box = box.getIntersection(
            viewport->getLocalArea(this, viewport->getLocalBounds()).toFloat().getIntersection(getLocalBounds().toFloat()));
    box = box.reduced(36.0f);
    if (box.isEmpty())
        return;

    g.setColour(readable(theme::subtext0, 0.72f, noteColours().laneBackgrounds, 3.0f));
    g.setFont(juce::Font(13.0f));
    g.drawText(text, box, juce::Justification::centred, true);
}

void Canvas::paintGuideSpans(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> clip)
{
    if (guideSpans.size() != lanes.size() || laneRects.size() != lanes.size())
        return;

    // Whether a fixed span has a note nearby is worked out again only when
    // the notes or the spans changed.
    auto content = mix(1469598103934665603ull, guideSpans.size());
    for (const auto& spans : guideSpans)
    {
        content = mix(content, spans.size());
        for (const auto& [start, end] : spans)
            content = mixDouble(mixDouble(content, start), end);
    }
    for (size_t l = 0; l < lanes.size(); ++l)
        content = mix(content, (std::uint64_t)(std::uint32_t)lanes[l].key.basis << 32
                                   | (std::uint32_t)lanes[l].key.value);
    for (const auto& note : shown.notes)
    {
        content = mix(content, (std::uint64_t)(std::uint32_t)note.target.basis << 32
                                   | (std::uint32_t)note.target.fixedMidiNote);
        content = mix(content, (std::uint64_t)(std::uint32_t)note.octave << 32
                                   | (std::uint32_t)note.target.chromaticOffset);
        content = mixDouble(mixDouble(content, note.startBeat), note.durationBeats);
    }

    if (!guideAlphasValid || content != guideAlphaContent)
    {
        std::vector<std::pair<int, std::pair<double, double>>> fixedNotes;
        const Dunvane::PitchContext neutral;
        for (const auto& note : shown.notes)
            if (const auto pitch = Dunvane::resolvePitch(note.target, note.octave, neutral);
                pitch >= 0 && note.target.basis == Dunvane::TargetBasis::fixed)
                fixedNotes.push_back({pitch, {note.startBeat, note.startBeat + note.durationBeats}});

        guideSpanAlphas.assign(lanes.size(), {});
        for (size_t l = 0; l < lanes.size(); ++l)
        {
            const auto& key = lanes[l].key;
            for (const auto& [start, end] : guideSpans[l])
            {
                auto alpha = 0.55f;
                if (key.basis == fixedBasis)
                {
                    const auto near = std::any_of(fixedNotes.begin(), fixedNotes.end(),
                                                  [&](const auto& note)
                                                  {
                                                      return std::abs(note.first - key.value) <= 12
                                                             && note.second.first < end && note.second.second > start;
                                                  });
                    alpha = near ? 0.55f : 0.15f;
                }
                guideSpanAlphas[l].push_back(alpha);
            }
        }
        guideAlphaContent = content;
        guideAlphasValid = true;
    }

    const auto compact = isKeyboardView() || pitchZoomActive;
    const auto& shownList = shownNotes();
    for (size_t l = 0; l < lanes.size(); ++l)
    {
        const auto& row = laneRects[l];
        if (guideSpans[l].empty() || row.getBottom() < clip.getY() || row.getY() > clip.getBottom())
            continue;
        for (size_t s = 0; s < guideSpans[l].size(); ++s)
        {
            const auto [start, end] = guideSpans[l][s];
            if (editingProgression
                && std::any_of(lanes[l].noteIndices.begin(), lanes[l].noteIndices.end(),
                               [&](int index)
                               {
                                   const auto& event = shownList[(size_t)index];
                                   return sameBeat(event.startBeat, start)
                                          && sameBeat(event.durationBeats, end - start);
                               }))
                continue;

            Dunvane::NoteEvent span;
            span.startBeat = start;
            span.durationBeats = end - start;
            auto r = rectInLane(span, static_cast<int>(l), area, compact);
            r = r.withSize(r.getWidth() - 1.0f, r.getHeight() - 1.0f);
            if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || !r.intersects(clip))
                continue;
            g.setColour(theme::overlay2.withAlpha(guideSpanAlphas[l][s]));
            g.fillRoundedRectangle(r.withY(r.getCentreY() - 1.0f).withHeight(2.0f), 1.0f);
        }
    }
}

void Canvas::paintEvents(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> clip)
{
    const auto& events = shownNotes();
    const auto length = shown.lengthBeats;
    if (events.empty() || !(length > 0.0) || area.getWidth() <= 0.0f)
        return;

    const auto& colours = noteColours();
    const auto compact = isKeyboardView() || pitchZoomActive;
    const auto noSelection = selectedNoteIds.empty();
    const auto multiSelection = selectedNoteIds.size() > 1;
    const auto faint = editingProgression && progressionMuted;
    const auto spanBeats = std::max(1.0, length);
    const auto playheadX =
        playheadBeat >= 0.0 ? (float)juce::roundToInt(area.getX()
                                                      + static_cast<float>(std::fmod(playheadBeat, spanBeats) / spanBeats)
                                                            * area.getWidth())
                            : -1.0e9f;

    std::unordered_set<juce::String> selected(selectedNoteIds.begin(), selectedNoteIds.end());
    juce::Path shape; // one note's outline, its storage reused from note to note
    // Copied images would be resampled in a scaled context.
    const auto useSprites = std::abs(g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) < 0.001f;
    const auto widthPerBeat = area.getWidth() / static_cast<float>(length);

    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto& event = events[i];

        // Most notes of a long Section lie outside a narrow clip: test x first.
        const auto left = area.getX() + static_cast<float>(event.startBeat) * widthPerBeat;
        const auto right = left + std::max(5.0f, static_cast<float>(event.durationBeats) * widthPerBeat);
        if (left > clip.getRight() || right < clip.getX())
            continue;

        const auto lane = laneIndexOf(event);
        const auto exact = rectInLane(event, lane, area, compact);
        if (exact.isEmpty() || !exact.intersects(clip))
            continue;
        // Notes sit on whole pixels: crisp edges, and alike notes look alike.
        const auto x0 = juce::roundToInt(exact.getX()), y0 = juce::roundToInt(exact.getY());
        const auto r = juce::Rectangle<int>(x0, y0, std::max(1, juce::roundToInt(exact.getRight()) - x0),
                                            std::max(1, juce::roundToInt(exact.getBottom()) - y0))
                           .toFloat();

        const auto index = static_cast<int>(i);
        const auto isSelected = selected.count(event.id) > 0 || (!multiSelection && index == focusedNoteIndex);
        const auto hovered = index == hoverNoteIndex && !isSelected;
        const auto outside = isOutsideScale(event);
        const auto velocity = event.velocity;
        const auto base = eventColour(velocity);
        const auto alpha = velocityAlpha(velocity);

        juce::Colour fill;
        if (isSelected)
            fill = base.interpolatedWith(theme::text, 0.45f).withAlpha(alpha);
        else if (faint)
            fill = base.withAlpha(0.06f);
        else
            fill = base.withAlpha(alpha * (noSelection ? 0.9f : 0.45f));

        if (playheadX >= r.getX() - 1.0f && playheadX <= r.getRight() + 1.0f)
            playheadEvents.emplace_back(r, playheadHighlight(lane < 0 ? 0 : lane, fill));

        const auto chanceMarks = event.chance < 1.0;
        const auto tall = r.getHeight() >= 6.0f;
        const auto plain = !isSelected && !hovered && !faint;

        // The body: the fill and, on plain notes, the velocity meter and the
        // scale warning, painted into the note's rectangle.
        const auto level = (size_t)colourLevel(velocity);
        auto meterColour = colours.levelMeters[level];
        if (!colours.levelMeterPlain[level])
            meterColour = meterColour.withAlpha(std::max(meterColour.getFloatAlpha(), fill.getFloatAlpha()));
        const auto warnColour = noSelection ? colours.scaleWarnStrong : colours.scaleWarnSoft;
        const auto paintBody = [&](juce::Graphics& target, juce::Rectangle<float> at)
        {
            shape.clear();
            shape.addRoundedRectangle(at, noteCorner);
            target.setColour(fill);
            target.fillPath(shape);
            if (!plain)
                return;

            const auto frame = outside ? at.reduced(2.25f) : at;
            const auto bottom = frame.getBottom() - (chanceMarks && tall ? 3.5f : 0.0f);
            const auto height = std::max(0.0f, bottom - frame.getY()) * meterFraction(velocity);
            const auto meter = juce::Rectangle<float>(frame.getX(), bottom - height,
                                                      std::min(3.0f, std::max(0.0f, frame.getWidth())), height);
            if (!meter.isEmpty())
            {
                // The note's own shape through the meter's pixels: a clip to
                // the shape would cost a second outline scan per note.
                juce::Graphics::ScopedSaveState state(target);
                target.reduceClipRegion(meter.getSmallestIntegerContainer());
                target.setColour(meterColour);
                target.fillPath(shape);
            }
            if (outside)
            {
                target.setColour(warnColour);
                strokeRounded(target, at, 0.75f, noteCorner, 1.5f);
            }
        };

        if (useSprites && plain && r.getWidth() <= maxSpriteWidth)
        {
            // Dense Sections repeat the same few notes: each look is drawn
            // once into an image and then copied, which costs far less than
            // filling its outline again.
            const std::array<juce::uint32, 6> key{(juce::uint32)r.getWidth() << 16 | (juce::uint32)r.getHeight(),
                                                  (juce::uint32)velocity << 2 | (outside ? 2u : 0u)
                                                      | (chanceMarks && tall ? 1u : 0u),
                                                  fill.getARGB(), meterColour.getARGB(),
                                                  outside ? warnColour.getARGB() : 0u, 0u};
            auto found = noteSprites.find(key);
            if (found == noteSprites.end())
            {
                if (noteSpritePixels > maxSpritePixels)
                {
                    noteSprites.clear();
                    noteSpritePixels = 0;
                }
                noteSpritePixels += (size_t)(r.getWidth() * r.getHeight());
                juce::Image sprite(juce::Image::ARGB, (int)r.getWidth(), (int)r.getHeight(), true,
                                   juce::SoftwareImageType());
                {
                    juce::Graphics spriteGraphics(sprite);
                    paintBody(spriteGraphics, {r.getWidth(), r.getHeight()});
                }
                found = noteSprites.emplace(key, sprite).first;
            }
            g.setOpacity(1.0f); // images take the context's opacity
            g.drawImageAt(found->second, x0, y0);
        }
        else
            paintBody(g, r);

        if (faint)
        {
            g.setColour(fill.withMultipliedAlpha(0.42f));
            strokeRounded(g, r, 0.5f, noteCorner, 1.0f);
            continue;
        }

        if (chanceMarks)
        {
            g.setColour(theme::yellow.withAlpha(0.85f));
            strokeDashed(g, r, 1.25f);
            if (tall)
            {
                const auto trackHeight = std::min(3.5f, r.getHeight());
                const auto track = juce::Rectangle<float>(r.getX() + 2.0f, r.getBottom() - trackHeight,
                                                          std::max(0.0f, r.getWidth() - 4.0f), trackHeight);
                g.setColour(theme::crust.withAlpha(0.48f));
                g.fillRoundedRectangle(track, 1.0f);
                g.setColour(theme::yellow);
                g.fillRoundedRectangle(
                    track.withWidth(track.getWidth() * static_cast<float>(std::clamp(event.chance, 0.0, 1.0))), 1.0f);
            }
        }

        if (isSelected)
        {
            g.setColour(theme::crust.withAlpha(0.85f));
            strokeRounded(g, r, 2.25f, 3.0f, 1.25f);
            g.setColour(theme::text);
            strokeRounded(g, r, 0.75f, noteCorner, 2.0f);
        }
        else if (hovered)
        {
            g.setColour(colours.hoverOutline);
            strokeRounded(g, r, 0.75f, noteCorner, 1.5f);
        }

        if (outside && (isSelected || hovered))
        {
            const auto leg = std::min({9.0f, r.getWidth(), r.getHeight()});
            juce::Path corner;
            corner.addTriangle(r.getRight() - leg, r.getY(), r.getRight(), r.getY(), r.getRight(), r.getY() + leg);
            g.setColour(colours.scaleWarnCorner);
            g.fillPath(corner);
        }
    }
}

void Canvas::paintDrawPreview(juce::Graphics& g, const Dunvane::NoteEvent& preview, bool altHeld)
{
    const auto r = noteRect(preview);
    if (r.isEmpty())
        return;
    const auto colour = eventColour(preview.velocity);
    const auto alpha = velocityAlpha(preview.velocity);
    g.setColour(colour.withAlpha(0.2f * alpha));
    g.fillRoundedRectangle(r, noteCorner);
    g.setColour(colour.withAlpha((altHeld ? 0.78f : 0.5f) * alpha));
    strokeRounded(g, r, 0.75f, noteCorner, 1.5f);
    if (r.getWidth() >= 18.0f)
    {
        g.setFont(juce::Font(14.0f, juce::Font::bold));
        g.drawText("+", r, juce::Justification::centred, false);
    }
}

void Canvas::paintOverChildren(juce::Graphics& g)
{
    if (!editable || !DunvaneTheme::hasVisibleKeyboardFocus(*this))
        return;

    auto visible = getLocalBounds().toFloat();
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        visible = visible.getIntersection(viewport->getLocalArea(this, viewport->getLocalBounds()).toFloat());
    const auto ring = visible.reduced(1.0f);
    if (ring.isEmpty())
        return;
    g.setColour(readable(theme::focusColour(), 1.0f, {theme::mantle, theme::surface0}, gridContrast));
    g.drawRoundedRectangle(ring, 5.0f, 2.0f);
}

//==============================================================================
// Label rail

void Canvas::paintRail(juce::Graphics& g)
{
    g.fillAll(theme::mantle);
    if (laneRects.size() != lanes.size())
        return;

    const auto railWidth = static_cast<float>(labelRail.getWidth());
    const auto clip = g.getClipBounds().toFloat();

    if (pitchSource == 0 && heldNoteCount > 0)
    {
        const auto variant = theme::state().variantIndex;
        if (variant != railNameVariant)
        {
            const auto& family = theme::isPlatformStyle()          ? theme::mauve
                                 : variantStartsWith("retro")      ? theme::blue
                                 : variantStartsWith("dracula")    ? theme::sky
                                 : variantStartsWith("alucard")    ? theme::sky
                                 : variantStartsWith("rose-pine")  ? theme::sky
                                                                   : theme::teal;
            railNameColour = readable(family, 1.0f, {theme::mantle}, 4.5f);
            railNameVariant = variant;
        }

        // Named after what the held keys make of each input step.
        const auto context = Dunvane::pitchContextFromHeldNotes(heldNotes.data(), std::clamp(heldNoteCount, 0, 16),
                                                                Dunvane::ScaleSpec{scaleRoot, "Major"});
        g.setFont(juce::Font(12.0f, juce::Font::bold));
        for (auto i = static_cast<int>(lanes.size()) - 1; i >= 0; --i)
        {
            const auto& lane = lanes[(size_t)i];
            const auto& row = laneRects[(size_t)i];
            if (lane.key.basis != inputBasis || lane.key.value < 0 || row.getBottom() < clip.getY()
                || row.getY() > clip.getBottom())
                continue;
            const auto pitch = Dunvane::resolvePitch(lane.target, lane.octave, context);
            if (pitch < 0)
                continue;
            g.setColour(railNameColour.withAlpha(lane.key.value < heldNoteCount ? 1.0f : 0.55f));
            g.drawText(midiNoteName(pitch), juce::Rectangle<float>(railWidth - 38.0f, row.getY(), 34.0f, row.getHeight()),
                       juce::Justification::centredRight, false);
        }
    }

    for (auto i = static_cast<int>(lanes.size()) - 2; i >= 0; --i)
    {
        const auto& row = laneRects[(size_t)i];
        if (lanes[(size_t)i + 1].key.basis == lanes[(size_t)i].key.basis && octaveGroupOf(i + 1) == octaveGroupOf(i))
            continue;
        g.setColour(separatorColour(i));
        g.fillRect(juce::Rectangle<float>(0.0f, std::round(row.getY()), railWidth, 1.0f));
    }
}
