/*
 * Shows a Section's progression as a strip of chord names above beat marks and lets the user
 * choose bars on it. setProgression rebuilds the spans and totalBeats; painting, tooltips and
 * pointer handling then read them, with xOfBeat and beatAt converting between beats and pixels of
 * the shown part. Presses and drags go to barSelector as bar numbers, and paint has it draw the
 * selection. A totalBeats of 0 means there is nothing to show: paint stops after the background
 * and presses are ignored.
 */
#include "ui/timeline/ChordProgressionOverview.h"

#include "kit/ui/Theme.h"
#include "model/BarsText.h"
#include "ui/timeline/BeatMarks.h"

#include <algorithm>
#include <cmath>

void ChordProgressionOverview::setProgression(const Dunvane::Project& project, int sectionIndex, int editedSpanIndex,
                                              const std::vector<Dunvane::HarmonyOverride>& overrides,
                                              Dunvane::HarmonicPhraseOptions options)
{
    chordSpans.clear();
    patternSpans.clear();
    totalBeats = 0.0;
    editedSpan = editedSpanIndex;

    // An index out of range or a Section without a progression skips this block and leaves the
    // lists empty and totalBeats at 0.
    if (sectionIndex >= 0 && sectionIndex < (int)project.sections.size()
        && project.sections[(size_t)sectionIndex].hasProgression)
    {
        const auto& section = project.sections[(size_t)sectionIndex];
        for (size_t i = 0; i < section.sequence.size(); ++i)
        {
            const auto& pattern = section.sequence[i];
            // The span covers all repeats: a 4-beat Pattern played twice after 8 beats runs from 8
            // to 16.
            const auto end = totalBeats + pattern.repeatCount * pattern.lengthBeats;
            patternSpans.push_back({totalBeats, end, (int)i});
            totalBeats = end;
        }

        chordSpans = buildSectionChords(project, sectionIndex, overrides, options);
        if (chordSpans.empty() && totalBeats > 0.0)
        {
            // A Section that has length but yields no chords gets one span over all of it, so the
            // strip and the summary say "Unknown" instead of staying blank.
            SectionChordSpan unknown;
            unknown.end = totalBeats;
            unknown.label = "Unknown";
            unknown.harmony.isRest = false;
            unknown.harmony.root = -1;
            chordSpans.push_back(unknown);
        }
    }

    juce::StringArray names;
    for (const auto& span : chordSpans)
        names.add(span.label);
    summary =
        Dunvane::beatsAsBarsText(totalBeats, false) + " bars of Section progression: " + names.joinIntoString(" / ");
    // Title and description are what JUCE hands to screen readers, which cannot read the painted
    // names.
    setTitle(summary);
    setDescription(summary + ". Drop a MIDI file to replace it.");
    repaint();
}

//==============================================================================
// Geometry, pointer and tooltip

namespace
{
namespace theme = tavrel::theme;

const juce::String replaceHint = "Section progression. Drop a MIDI file to replace it.";
} // namespace

float ChordProgressionOverview::xOfBeat(double beat) const
{
    // With 4 beats shown from beat 8 on a width of 400, beat 9 lies at 1 / 4 * 400 = 100. The
    // result is not clamped, so beats out of view give an x outside the component.
    return static_cast<float>((beat - viewStartBeats) / shownBeats() * getWidth());
}

double ChordProgressionOverview::beatAt(float x) const
{
    // Without this, the clamp below would get an upper limit under its lower one, which is
    // undefined for std::clamp.
    if (!(totalBeats > 1e-9))
        return 0.0;
    const auto beat = x / std::max(1.0, (double)getWidth()) * shownBeats() + viewStartBeats;
    // Stops just short of the end so that the right edge still belongs to the last bar: with 16
    // beats, barAt gives 3, not 4.
    return std::clamp(beat, 0.0, totalBeats - 1e-9);
}

std::int32_t ChordProgressionOverview::barAt(float x) const
{
    return static_cast<std::int32_t>(std::floor(beatAt(x) / 4.0));
}

juce::String ChordProgressionOverview::tooltipAt(float x) const
{
    const auto beat = beatAt(x);
    for (const auto& span : chordSpans)
    {
        // A span includes its start but not its end, so a beat on a change belongs to the new
        // chord.
        if (!(span.start <= beat && beat < span.end))
            continue;

        // The bar number counts from 1 and may fall inside a bar: "3.5".
        auto tip = span.label + " at bar " + Dunvane::beatsAsBarsText(span.start + 4.0, false) + ".";
        if (span.harmony.ambiguous)
            tip << "\nAmbiguous chord: the played root is used.";
        else if (!span.harmony.isRest && !span.harmony.named)
            tip << "\nUnrecognized chord: a fixed root is used.";
        return tip;
    }
    return replaceHint;
}

juce::String ChordProgressionOverview::getTooltip()
{
    return tooltipAt((float)getMouseXYRelative().x);
}

void ChordProgressionOverview::mouseMove(const juce::MouseEvent&)
{
    setMouseCursor(totalBeats > 0.0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void ChordProgressionOverview::mouseDown(const juce::MouseEvent& event)
{
    KeyboardFocusComponent::mouseDown(event);
    if (!(totalBeats > 0.0))
        return;
    // For other buttons, -1 makes the selector drop its anchor, so the drag that follows chooses
    // nothing.
    const auto bar = event.mods.isLeftButtonDown() ? barAt(event.position.x) : -1;
    barSelector.press(bar, event.mods.isShiftDown(), event.mods.isCommandDown());
}

void ChordProgressionOverview::mouseDrag(const juce::MouseEvent& event)
{
    barSelector.dragTo(barAt(event.position.x));
}

void ChordProgressionOverview::mouseUp(const juce::MouseEvent& event)
{
    barSelector.release(event.getNumberOfClicks());
}

void ChordProgressionOverview::focusGained(juce::Component::FocusChangeType cause)
{
    KeyboardFocusComponent::focusGained(cause);
    // The focus outline is drawn in paint, so it appears and goes only with a repaint.
    repaint();
}

void ChordProgressionOverview::focusLost(juce::Component::FocusChangeType cause)
{
    KeyboardFocusComponent::focusLost(cause);
    repaint();
}

//==============================================================================
// Painting

void ChordProgressionOverview::paint(juce::Graphics& g)
{
    g.fillAll(theme::crust);
    if (!(totalBeats > 0.0))
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    const auto span = shownBeats();
    const auto viewEnd = viewStartBeats + span;
    const juce::Font font(11.0f, juce::Font::bold);

    // Painted before the text so that names and ticks stay on top; the height less 1 leaves the
    // bottom line's row free.
    barSelector.paintSelection(g, [this](double beat) { return xOfBeat(beat); }, totalBeats, (float)height - 1.0f);

    // Chord names, each from where its chord starts (or the view's left
    // edge), with a bar marking a change that lies in view.
    g.setFont(font);
    for (const auto& chord : chordSpans)
    {
        if (!(chord.end > viewStartBeats && chord.start < viewEnd))
            continue;
        const auto x0 = std::max(0.0f, xOfBeat(chord.start));
        const auto x1 = std::min((float)width, xOfBeat(chord.end));
        g.setColour(chord.pitchClassSet != 0 ? theme::text : theme::subtext0);
        g.drawText(chord.label, juce::Rectangle<float>(x0 + 4.0f, 0.0f, std::max(0.0f, x1 - x0 - 8.0f), 20.0f),
                   juce::Justification::centredLeft, true);
        // A chord that began before the view has its x0 cut to the left edge, where a bar would
        // mark a change that is not there.
        if (chord.start >= viewStartBeats)
        {
            g.setColour(theme::mauve);
            g.fillRect(juce::Rectangle<float>(x0, 3.0f, 1.5f, (float)height - 3.0f));
        }
    }

    BeatMarks marks;
    marks.beatZeroX = xOfBeat(0.0);
    marks.pixelsPerBeat = static_cast<float>(width / span);
    marks.numberTop = 20.0f;
    marks.boxesFitText = true;
    marks.rightEdgeIncluded = true;
    marks.font = font;
    // The first beat is rounded down and may lie left of the view, where paintBeatMarks skips it.
    // The end is exclusive: 16 beats give marks for 0 to 15.
    paintBeatMarks(g, marks, static_cast<int>(std::max(0.0, std::floor(viewStartBeats))),
                   static_cast<int>(std::ceil(std::min(viewEnd, totalBeats))), width, height);

    g.setColour(editing ? theme::mauve : theme::surface2);
    g.fillRect(0, height - 1, width, 1);

    if (playheadBeat >= 0.0)
    {
        // Wraps at the Section's length, so beat 18 of 16 shows at 2. The early return above keeps
        // fmod from dividing by 0.
        const auto x = xOfBeat(std::fmod(playheadBeat, totalBeats));
        juce::Path head;
        head.addTriangle(x - 4.0f, 20.0f, x + 4.0f, 20.0f, x, 26.0f);
        g.setColour(
            theme::state().colours[(size_t)theme::familyAccentRole(theme::index(theme::Role::lavender))]);
        g.fillPath(head);
    }

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(1.5f), 4.0f, 1.0f);
    }
}
