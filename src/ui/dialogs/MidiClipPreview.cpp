/*
 * Names the chords that a clip's notes form and draws the clip as a small piano roll with those
 * names above it. setClip stores the notes and runs clipChordEntries once; chordNames and paint
 * then read the stored entries, so a repaint costs no new analysis. The public flags
 * showProgression and showNotes affect colours alone, and whoever changes them has to ask for the
 * repaint. Horizontal positions are beats divided by the clip length, which setClip keeps above
 * zero.
 */
#include "ui/dialogs/MidiClipPreview.h"

#include "kit/ui/Theme.h"
#include "model/ChordRecognition.h"
#include "model/Scales.h"
#include "ui/dialogs/ChordBands.h"
#include "ui/widgets/ThemePainting.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace theme = tavrel::theme;

namespace
{
// Measured in beats. It lets starts that differ by rounding count as one chord, and keeps a note
// that ends where the next begins out of the next chord.
constexpr double startTolerance = 1e-6;

// Gives the stored number without a range check. The chord sweep clamps it before using it as an
// index, while paint takes it as it is.
int pitchOf(const Dunvane::NoteEvent& note)
{
    return note.target.fixedMidiNote;
}
} // namespace

// Looks at the notes just where one starts, so a silence adds no entry and a name holds until a
// later start changes it. No notes give no entries.
std::vector<MidiClipPreview::ChordEntry> clipChordEntries(const std::vector<Dunvane::NoteEvent>& notes)
{
    // A note sounds at beat b when start <= b + tolerance and b < end - tolerance.
    // Walking the distinct starts in order, notes join as their start comes
    // into reach and leave once their end is passed; the sounding notes are
    // counted per pitch, so each step costs the notes that join and leave.
    struct Edge
    {
        double beat;
        int pitch;
    };
    std::vector<Edge> starts, ends;
    starts.reserve(notes.size());
    ends.reserve(notes.size());
    for (const auto& note : notes)
    {
        const auto pitch = juce::jlimit(0, 127, pitchOf(note));
        starts.push_back({note.startBeat, pitch});
        // The tolerance is taken off here so that the sweep can compare with b directly: a note
        // from 0 lasting 4 beats ends at 3.999999 and is gone at beat 4.
        ends.push_back({note.startBeat + note.durationBeats - startTolerance, pitch});
    }
    const auto byBeat = [](const Edge& a, const Edge& b) { return a.beat < b.beat; };
    std::sort(starts.begin(), starts.end(), byBeat);
    std::sort(ends.begin(), ends.end(), byBeat);

    // Counts instead of flags, because two overlapping notes may share a pitch and the first to
    // end must not silence the other.
    std::array<int, 128> sounding{};
    std::vector<MidiClipPreview::ChordEntry> entries;
    size_t nextStart = 0, nextEnd = 0;
    double lastBeat = 0.0;
    bool anyBeat = false;
    for (const auto& start : starts)
    {
        const auto b = start.beat;
        // Starts at 2.0 and 2.0000005 are one step, since the first already let the second join.
        // Without anyBeat the initial lastBeat of 0 would swallow a clip's first start at beat 0.
        if (anyBeat && std::abs(b - lastBeat) <= startTolerance)
            continue;
        anyBeat = true;
        lastBeat = b;

        // Join every note starting by b + tolerance; drop every note whose
        // end lies at or before b. A note that ends before it starts (no
        // length) joins and leaves in the same step, as the rule says it must.
        for (; nextStart < starts.size() && starts[nextStart].beat <= b + startTolerance; ++nextStart)
            ++sounding[(size_t)starts[nextStart].pitch];
        for (; nextEnd < ends.size() && ends[nextEnd].beat <= b; ++nextEnd)
            --sounding[(size_t)ends[nextEnd].pitch];

        Dunvane::PitchClassMask mask = 0;
        int lowest = -1;
        for (int pitch = 0; pitch < 128; ++pitch)
            if (sounding[(size_t)pitch] > 0)
            {
                mask = (Dunvane::PitchClassMask)(mask | (1u << Dunvane::pitchClassOf(pitch)));
                if (lowest < 0)
                    lowest = pitch;
            }

        juce::String name;
        // A name needs three different pitch classes. Pitches 48, 60 and 67 are three notes but
        // two classes, so they leave the name empty.
        if (juce::countNumberOfBits((juce::uint32)mask) >= 3)
            name = Dunvane::chordNameForPitchClasses(mask, Dunvane::pitchClassOf(lowest));
        // Unnamed starts before the first chord are dropped, but a later one is kept because it
        // marks where the previous chord stops. C, then unnamed, then C again gives three entries.
        if (entries.empty() ? name.isNotEmpty() : name != entries.back().name)
            entries.push_back({b, name});
    }
    return entries;
}

void MidiClipPreview::setClip(std::vector<Dunvane::NoteEvent> clipNotes, double lengthBeats)
{
    notes = std::move(clipNotes);
    // An infinite or undefined length also becomes 0.25, as paint divides by it.
    length = std::isfinite(lengthBeats) ? juce::jmax(lengthBeats, 0.25) : 0.25;
    // Reads the member, because clipNotes has been moved from by now.
    chords = clipChordEntries(notes);
    repaint();
}

// Repeated names stay in the list, so C, G, C counts as three chords. As unnamed entries are left
// out, an index here does not match one in chords.
juce::StringArray MidiClipPreview::chordNames() const
{
    juce::StringArray names;
    for (const auto& entry : chords)
        if (entry.name.isNotEmpty())
            names.add(entry.name);
    return names;
}

void MidiClipPreview::paint(juce::Graphics& g)
{
    if (notes.empty())
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto inner = bounds.reduced(2.0f);
    g.setColour(theme::mantle);
    g.fillRoundedRectangle(bounds, 5.0f);
    juce::Path clip;
    clip.addRoundedRectangle(inner, 3.0f);
    g.reduceClipRegion(clip);

    const auto x = [&](double beat) { return inner.getX() + inner.getWidth() * (float)(beat / length); };
    const auto named = !chordNames().isEmpty();
    auto notesArea = inner;
    auto nameStrip = juce::Rectangle<float>();
    if (named)
    {
        // The strip and its gap are taken off when at least one chord has a name; otherwise the
        // notes get the full height.
        nameStrip = notesArea.removeFromTop(18.0f);
        notesArea.removeFromTop(3.0f);
    }

    std::vector<double> boundaries;
    for (const auto& entry : chords)
        boundaries.push_back(entry.beat);
    if (chords.empty())
        boundaries = chordStartBeats({}, length);
    paintChordBands(g, inner, boundaries, length, theme::surface1.withAlpha(0.3f));

    g.setColour(theme::surface1.withAlpha(0.6f));
    // Starts at the second bar and stops just short of the end, so a clip of 16 beats gets lines
    // at 4, 8 and 12 but none on its right edge.
    for (double bar = 4.0; bar < length - 1e-6; bar += 4.0)
        g.drawVerticalLine(juce::roundToInt(x(bar)), notesArea.getY(), notesArea.getBottom());

    const juce::Font nameFont(11.0f, juce::Font::bold);
    g.setFont(nameFont);
    const auto nameColour =
        showProgression ? theme::improveContrast(theme::mauve, theme::mantle, 4.5f) : theme::overlay0;
    for (size_t i = 0; i < chords.size(); ++i)
    {
        const auto lineX = x(chords[i].beat);
        g.setColour(theme::surface2.withAlpha(0.7f));
        g.drawLine(lineX, inner.getY(), lineX, inner.getBottom(), 1.0f);
        if (!named || chords[i].name.isEmpty())
            continue;
        // A name may reach to the next entry, named or not, or to the right edge. One that does
        // not fit with 6 pixels to spare is left out instead of cut, though its line is still
        // drawn.
        const auto nextX = i + 1 < chords.size() ? x(chords[i + 1].beat) : inner.getRight();
        const auto width = nameFont.getStringWidthFloat(chords[i].name);
        if (nextX - lineX < width + 6.0f)
            continue;
        g.setColour(nameColour);
        g.drawText(chords[i].name, juce::Rectangle<float>(lineX + 4.0f, nameStrip.getY(), nextX - lineX - 4.0f, 18.0f),
                   juce::Justification::centredLeft, false);
    }

    int lowest = 127, highest = 0;
    for (const auto& note : notes)
    {
        lowest = juce::jmin(lowest, pitchOf(note));
        highest = juce::jmax(highest, pitchOf(note));
    }
    // Counts both end pitches, so a clip on a single pitch has one row and the division below is
    // valid. Rows stop growing at 6 pixels and the block is then centred: pitches 60 to 72 make 13
    // rows, at most 78 pixels.
    const auto rows = highest - lowest + 1;
    const auto rowHeight = juce::jmin(notesArea.getHeight() / (float)rows, 6.0f);
    const auto top = notesArea.getCentreY() - rowHeight * (float)rows / 2.0f;
    // Leaves a pixel between rows where there is room; in tightly packed clips the minimum of 1.5
    // wins and rows may touch or overlap.
    const auto height = juce::jmax(rowHeight - 1.0f, 1.5f);
    const auto third = DunvaneTheme::distinctAccent();
    for (const auto& note : notes)
    {
        const auto left = x(note.startBeat);
        // Ending a pixel early separates repeated notes, and the 2 pixel minimum keeps very short
        // ones visible.
        const auto right = juce::jmax(x(note.startBeat + note.durationBeats) - 1.0f, left + 2.0f);
        const auto y = top + rowHeight * (float)(highest - pitchOf(note));
        juce::Colour fill;
        // Notes that will not be imported are grey. The others change colour at velocities 70, 100
        // and 120, and below 70 they fade, down to an opacity of about 0.11 at velocity 1.
        if (!showNotes)
            fill = theme::overlay2.withAlpha(0.4f);
        else if (note.velocity < 70)
            fill = theme::teal.withAlpha(
                0.9f * (0.12f + 0.88f * juce::jlimit(0.0f, 1.0f, (float)(note.velocity - 1) / 69.0f)));
        else if (note.velocity < 100)
            fill = theme::teal.withAlpha(0.9f);
        else if (note.velocity < 120)
            fill = third.withAlpha(0.9f);
        else
            fill = theme::mauve.withAlpha(0.9f);
        g.setColour(fill);
        g.fillRoundedRectangle({left, y, right - left, height}, juce::jmin(0.3f * height, 4.0f));
    }
}
