/*
 * Turns the user's picks into one settings value, has the editor run it, and shows what comes
 * back. Control handlers build a candidate and pass it to applySettings, which records it in a
 * bounded history, syncs the controls and calls refreshPreview; that sends request() through the
 * preview callback, and setResult takes the notes, chords and report for display. Syncing runs
 * under updatingControls, so the choice, range and bars handlers ignore changes made by the dialog
 * itself. The chord source lives in the summary, outside the history, so undo steps through
 * melodies but leaves the source alone. Closing is only requested, through the close callback.
 */
#include "ui/dialogs/MelodyDialog.h"

#include "generators/MelodyProfile.h"
#include "kit/ui/Theme.h"
#include "model/BarsText.h"
#include "model/PitchContext.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/ChordRuler.h"
#include "ui/dialogs/SectionSummary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace theme = tavrel::theme;

namespace
{
const juce::String againTip = " Ctrl+Z goes back to the previous melody.";
const juce::String playTip = "Hear the melody at the song's tempo, with the chords while Play the chords is on.";
const juce::String riffSpaceTip = "A guitar riff sets its own space: muted notes, rings and stops.";
const juce::String spaceTip = "How much air the melody leaves between its notes.";

// Two settings are the same whatever the request flag says.
bool sameSettings(Dunvane::MelodySettings a, const Dunvane::MelodySettings& b)
{
    // The parameter is a copy, so levelling the flag here leaves the caller's settings untouched
    // while every other field still takes part in the comparison.
    a.scaleOnly = b.scaleOnly;
    return a == b;
}

// Builds one text per option by calling describe with each index, so the texts line up with a
// names list of the same order and count.
juce::StringArray optionTexts(int count, juce::String (*describe)(int))
{
    juce::StringArray texts;
    for (int i = 0; i < count; ++i)
        texts.add(describe(i));
    return texts;
}

// The bars a Section (or its chosen runs of bars) lasts, in beats.
double ownLength(double sectionBeats, const std::optional<Dunvane::BarSet>& bars)
{
    if (!bars.has_value())
        return sectionBeats;
    auto total = 0.0;
    // Runs are zero-based and include their last bar, at four beats a bar. A run is cut at the
    // Section's end: in a 16-beat Section, bars 2 to 4 give min(16, 20) - 8 = 8 beats, and a run
    // wholly past the end adds 0.
    for (const auto& [first, last] : bars->runs())
        total += std::max(0.0, std::min(sectionBeats, 4.0 * (last + 1)) - 4.0 * first);
    return total;
}

juce::String noteWord(int n)
{
    return juce::String(n) + (n == 1 ? " note" : " notes");
}

bool listHas(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}
} // namespace

//==============================================================================
MelodyDialog::MelodyDialog(const Dunvane::Project& project, int sectionIndex, const Dunvane::MelodySettings& initial,
                           Dunvane::ChordSource chordSource, std::optional<Dunvane::BarSet> bars)
    : summary(project, sectionIndex, 0, {}, std::move(bars))
{
    summary.setChordSource(chordSource);
    settings = initial;
    setName("Melody dialog");
    setWantsKeyboardFocus(true);

    // The flattened length is held here only while the bar choices are worked out; the member goes
    // back to a one-bar placeholder below and gets its lasting value in setResult.
    sectionBeats = Dunvane::flattenSection(project, sectionIndex).performance.lengthBeats;
    // Reads the bars from the summary because the constructor's own parameter has already been
    // moved into it.
    ownLengthBeats = ownLength(sectionBeats, summary.bars);
    shorterBars = Dunvane::barCountsShorterThan(ownLengthBeats);
    // Counts that lengthen the Section are offered only when there is no choice of chord source
    // and the dialog covers the whole Section rather than chosen bars.
    if (!summary.hasSourceChoice() && !summary.bars.has_value())
        longerBars = Dunvane::barCountsLongerThan(ownLengthBeats);
    sectionBeats = 4.0;

    // The Range control holds at most three octaves, so a wider stored range keeps its start and
    // is cut to three before anything is shown or recorded.
    if (auto [start, span] = Dunvane::melodyRange(settings); span > 3)
        settings = Dunvane::withMelodyRange(settings, {start, 3});
    // A lengthening count is not carried over into a newly opened dialog; it starts again at 0,
    // the Section's own length, and has to be picked afresh.
    if (listHas(longerBars, settings.bars))
        settings.bars = 0;
    // The opening settings are the first history entry, so undo can return to them and the history
    // is never empty.
    history = {settings};
    historyIndex = 0;

    buildControls(project, sectionIndex);
}

MelodyDialog::~MelodyDialog() = default;

void MelodyDialog::buildControls(const Dunvane::Project& project, int sectionIndex)
{
    titleLabel.setText("Melody", juce::dontSendNotification);
    titleLabel.setFont(juce::Font(20.0f, juce::Font::bold));
    targetLabel.setName("Note tool target");
    targetLabel.setText(sectionSummaryText(project, sectionIndex, summary.bars), juce::dontSendNotification);
    targetLabel.setFont(juce::Font(12.5f));
    targetLabel.setJustificationType(juce::Justification::centredLeft);
    summaryLabel.setName("Melody summary");
    summaryLabel.setFont(juce::Font(11.5f));
    noteCountLabel.setFont(juce::Font(11.5f));
    noteCountLabel.setJustificationType(juce::Justification::centredRight);
    feedbackLabel.setName("Note tool feedback");
    feedbackLabel.setFont(juce::Font(12.5f));
    for (auto* label : {&titleLabel, &targetLabel, &summaryLabel, &noteCountLabel, &feedbackLabel})
    {
        label->setMinimumHorizontalScale(1.0f);
        label->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*label);
    }

    chordNames = sectionChordNames(project, sectionIndex);

    chordSourceSwitch.selectedNoteCount = summary.selectedInScope;
    chordSourceSwitch.scaleText = summary.keyText;
    if (summary.availableSources().size() >= 2)
        chordSourceSwitch.setSources(summary.availableSources());
    chordSourceSwitch.selectSource(summary.chordSource);
    chordSourceSwitch.updateDetail();
    addChildComponent(chordSourceSwitch);
    chordSourceSwitch.setVisible(summary.hasSourceChoice());
    chordSourceSwitch.onChange = [this](Dunvane::ChordSource source) { onChordSource(source); };

    // Wires one choice control to a settings field. The field is captured by value, so all four
    // controls share onChoice and differ only in the number they pass.
    const auto selector = [this](Instrument::ChoiceControl& control, const char* name, const char* tip,
                                 const juce::StringArray& names, const juce::StringArray& tips, int field)
    {
        control.setName(name);
        control.setTooltip(tip);
        control.setOptions(names);
        control.optionTooltips = tips;
        control.onChange = [this, field](int value) { onChoice(field, value); };
        addAndMakeVisible(control);
    };
    selector(moodSelector, "Melody mood", "How the melody feels.", Dunvane::melodyMoodNames(),
             optionTexts(Dunvane::melodyMoodNames().size(), Dunvane::melodyMoodDescription), moodField);
    selector(styleSelector, "Melody style", "What kind of line it is.", Dunvane::melodyStyleNames(),
             optionTexts(Dunvane::melodyStyleNames().size(), Dunvane::melodyStyleDescription), styleField);
    lengthLadder.valueTexts = {"An idea that comes back", "Asks, then answers", "Keeps developing to the end"};
    selector(lengthLadder, "Melody length",
             "A short idea that repeats, phrases that ask and answer, or one long line. The melody always fills "
             "the Section.",
             Dunvane::melodyLengthNames(),
             optionTexts(Dunvane::melodyLengthNames().size(), Dunvane::melodyLengthDescription), lengthField);
    // The tooltip is left empty here because syncControls fills it in, with a text that depends on
    // whether the style is Riff.
    selector(spaceSwitch, "Melody space", "", Dunvane::melodySpaceNames(),
             optionTexts(Dunvane::melodySpaceNames().size(), Dunvane::melodySpaceDescription), spaceField);
    spaceLabel.setText("Space", juce::dontSendNotification);
    spaceLabel.setFont(juce::Font(12.5f));
    addAndMakeVisible(spaceLabel);

    rangeControl.setName("Melody range");
    rangeControl.cells = 7;
    rangeControl.maxCount = 3;
    rangeControl.resizable = true;
    rangeControl.vertical = true;
    rangeControl.caption = "C";
    rangeControl.changed = [this](int start, int span) { onRange(start, span); };
    addAndMakeVisible(rangeControl);

    barsLabel.setText("Bars", juce::dontSendNotification);
    barsLabel.setFont(juce::Font(12.5f));
    barsLabel.setJustificationType(juce::Justification::centredRight);
    barsSwitch.setName("Melody bars");
    // The order is shorter counts, the own length, then longer counts, and onBars and
    // barsOptionIndex both rely on it. With shorter {1, 2} and longer {8, 16}, index 2 is the own
    // length and index 3 is 8 bars.
    juce::StringArray barOptions;
    for (const auto count : shorterBars)
        barOptions.add(juce::String(count));
    const auto own = Dunvane::beatsAsBarsText(ownLengthBeats, false);
    barOptions.add(own);
    for (const auto count : longerBars)
        barOptions.add(juce::String(count));
    barsSwitch.setOptions(barOptions);
    juce::String barsTip = "Bars: how many bars the melody is written over before it repeats to fill the Section; "
                           + own + ", the Section's length, writes it once over the whole Section.";
    if (!longerBars.empty())
        barsTip << " 8 or 16 write a longer melody and lengthen the Section to it; Undo restores both.";
    barsSwitch.setTooltip(barsTip);
    barsSwitch.onChange = [this](int option) { onBars(option); };
    addChildComponent(barsLabel);
    addChildComponent(barsSwitch);

    const auto button = [this](Instrument::LedButton& b, const char* name, const juce::String& tip)
    {
        b.setName(name);
        b.setTooltip(tip);
        addAndMakeVisible(b);
    };
    button(newIdeaButton, "Melody new idea",
           "Write a completely new melody with the same Style, Mood, Length, Space and Range." + againTip);
    button(varyButton, "Melody vary it",
           "Keep the opening and the endings, and rewrite what happens in between." + againTip);
    button(playButton, "Melody play preview", playTip);
    button(compareButton, "Melody compare",
           "Compare the Section's current notes with the melody without losing your choices.");
    button(cancelButton, "Cancel note tool", "Close without changing anything.");
    button(applyButton, "Apply note tool",
           "Swap every note of this Section for this melody. The progression stays. Undo restores them.");
    applyButton.getProperties().set("primary", true);

    newIdeaButton.onClick = [this] { onNewIdea(); };
    varyButton.onClick = [this] { onVary(); };
    playButton.onClick = [this]
    {
        if (play)
            play(!previewPlaying);
    };
    compareButton.onClick = [this] { refreshPreview(); };
    cancelButton.onClick = [this]
    {
        if (close)
            close(false);
    };
    // Checks the enabled state as well, so a melody whose preview failed cannot be written from
    // here; Enter follows the same rule in keyPressed.
    applyButton.onClick = [this]
    {
        if (close && applyButton.isEnabled())
            close(true);
    };

    helpDock.setPlain(true);
    helpDock.label.setFont(juce::Font(11.5f));
    addAndMakeVisible(helpDock);

    // Runs last because it clamps each selection to the options its control holds, so those must
    // be set first.
    syncControls();
}

//==============================================================================
bool MelodyDialog::boundToProgression() const
{
    // Selected notes bind the melody whether or not the Section has a progression; any other
    // source binds it only when there is a progression and the source is not the scale.
    return summary.chordSource == Dunvane::ChordSource::notes
           || (summary.sectionHasProgression && summary.chordSource != Dunvane::ChordSource::scale);
}

int MelodyDialog::chosenBars() const
{
    // A shorter count also gives 0: it repeats inside the Section and does not lengthen it. A
    // bound melody gives 0 even while a longer count is still stored.
    return !boundToProgression() && listHas(longerBars, settings.bars) ? settings.bars : 0;
}

Dunvane::MelodySettings MelodyDialog::request() const
{
    auto asked = settings;
    asked.scaleOnly = !boundToProgression();
    // The bar count applies only to melodies on the scale. It is cleared in the copy alone, so the
    // user's stored choice comes back when the chord source returns to the scale.
    if (!asked.scaleOnly)
        asked.bars = 0;
    return asked;
}

std::pair<int, int> MelodyDialog::shownRange() const
{
    // A span of 1 stands for the automatic range, so the octaves measured by setResult are shown
    // instead. Until a result with fixed notes has arrived the measured span is 0 and the stored
    // range is used.
    if (settings.rangeSpan == 1 && resultOctaveSpan > 0)
        return {juce::jlimit(0, 6, resultLowOctave), std::min(resultOctaveSpan, 3)};
    const auto [start, span] = Dunvane::melodyRange(settings);
    return {start, std::min(span, 3)};
}

// Every change to the settings after construction passes through here. A candidate equal to the
// current settings, apart from the request flag, ends early, with no history entry, no control
// sync and no new preview.
void MelodyDialog::applySettings(Dunvane::MelodySettings candidate, bool record)
{
    if (const auto [start, span] = Dunvane::melodyRange(candidate); span > 3)
        candidate = Dunvane::withMelodyRange(candidate, {start, 3});
    if (sameSettings(candidate, settings))
        return;

    settings = candidate;
    if (record)
    {
        // A new choice made after stepping back drops the entries ahead of it. With five entries
        // and the index at 2, entries 3 and 4 go and the new one becomes index 3.
        history.erase(history.begin() + historyIndex + 1, history.end());
        history.push_back(settings);
        // Past the limit the oldest entry is dropped; the index is then taken from the size, so it
        // still points at the entry just added.
        if ((int)history.size() > maxHistory)
            history.erase(history.begin());
        historyIndex = (int)history.size() - 1;
    }
    feedbackLabel.setText({}, juce::dontSendNotification);
    syncControls();
    refreshPreview();
}

void MelodyDialog::onChoice(int field, int value)
{
    if (updatingControls)
        return;
    auto candidate = settings;
    // This is a reference into the candidate, so the assignment below edits the candidate and
    // leaves the settings as they were for the range decision.
    auto& target = field == moodField    ? candidate.mood
                   : field == styleField ? candidate.style
                   : field == lengthField ? candidate.length
                                          : candidate.space;
    if (target == value)
        return;
    target = value;

    constexpr int riff = Dunvane::styleRiff;
    const auto [start, span] = Dunvane::melodyRange(settings);
    // Decides what happens to the range when a choice changes. Outside Riff, or with a riff wider
    // than its minimum, a span above one octave is carried over. A riff at its minimum keeps that
    // width while the style stays Riff, and returns to the automatic range with no offset when the
    // style changes.
    if (settings.style != riff || span > settings.minimumRangeSpan())
    {
        if (span > 1)
            candidate = Dunvane::withMelodyRange(candidate, {start, span});
    }
    else if (candidate.style == riff)
        candidate = Dunvane::withMelodyRange(candidate, {start, candidate.minimumRangeSpan()});
    else
    {
        candidate.rangeSpan = 1;
        candidate.rangeOffset = 0;
    }
    applySettings(candidate, true);
}

void MelodyDialog::onRange(int start, int span)
{
    if (updatingControls)
        return;
    const auto [shownStart, shownSpan] = shownRange();
    // An automatic range cannot be made narrower than the octaves the line plays, nor a stored one
    // narrower than the style's minimum. The drag is refused, and syncRange puts the block back
    // because the control has already moved.
    if (span < shownSpan && (settings.rangeSpan == 1 || span < settings.minimumRangeSpan()))
    {
        syncRange();
        return;
    }

    auto candidate = settings;
    // Moving the block without resizing it keeps an automatic range automatic and only shifts its
    // offset: from a shown start of 3 to 4 adds 1. Any other accepted drag stores an explicit
    // range.
    if (settings.rangeSpan == 1 && span == shownSpan)
        candidate.rangeOffset += start - shownStart;
    else
        candidate = Dunvane::withMelodyRange(settings, {start, std::min(span, 3)});

    // applySettings would return early on unchanged settings without touching the control, so the
    // block has to be put back here.
    if (sameSettings(candidate, settings))
        syncRange();
    else
        applySettings(candidate, true);
}

void MelodyDialog::onBars(int option)
{
    if (updatingControls)
        return;
    // Translates a switch position into a bar count. With shorter {1, 2} and longer {8, 16},
    // option 1 gives 2, option 2 gives 0 for the own length, and option 4 gives longer[4 - 2 - 1],
    // which is 16.
    const auto shorter = (int)shorterBars.size();
    auto count = 0;
    if (option < shorter)
        count = shorterBars[(size_t)option];
    else if (option > shorter && !longerBars.empty())
        count = longerBars[(size_t)std::min(option - shorter - 1, (int)longerBars.size() - 1)];

    const auto offered = [this](int bars)
    { return bars == 0 || listHas(shorterBars, bars) || listHas(longerBars, bars); };
    if (count == settings.bars || (!offered(count) && !offered(settings.bars)))
        return;
    auto candidate = settings;
    candidate.bars = count;
    applySettings(candidate, true);
}

void MelodyDialog::onNewIdea()
{
    // Collects the seeds already tried with the same mood, style and length, so the callback can
    // avoid them. Space, range and bars are not compared, so a seed tried with another Space still
    // counts as used.
    std::vector<std::uint32_t> used;
    for (const auto& entry : history)
        if (entry.mood == settings.mood && entry.style == settings.style && entry.length == settings.length)
            used.push_back(entry.seed);

    // Without a callback the next seed is simply the current one plus one.
    auto seed = settings.seed + 1u;
    if (newIdea)
    {
        const auto choice = newIdea(request(), used);
        if (!choice.found)
        {
            // The settings stay as they are, so the current melody remains; the message lasts
            // until the next applied change or chord source switch clears it.
            feedbackLabel.setText("No other melody fits this choice here. Try another Style, Mood or Length.",
                                  juce::dontSendNotification);
            return;
        }
        seed = choice.seed;
    }
    auto candidate = settings;
    candidate.seed = seed;
    // A new seed starts again at its first variation instead of inheriting the count reached on
    // the previous melody.
    candidate.variation = 1;
    applySettings(candidate, true);
}

void MelodyDialog::onVary()
{
    auto variation = settings.variation + 1;
    if (vary)
    {
        const auto choice = vary(request());
        if (!choice.found)
        {
            feedbackLabel.setText("This Section is too short to vary. Try New idea.", juce::dontSendNotification);
            return;
        }
        // The callback's seed field carries a variation number here; the melody's own seed is
        // kept.
        variation = (int)choice.seed;
    }
    auto candidate = settings;
    candidate.variation = variation;
    applySettings(candidate, true);
}

void MelodyDialog::onChordSource(Dunvane::ChordSource source)
{
    if (source == summary.chordSource)
        return;
    // The source is not part of the settings, so this skips applySettings and leaves no history
    // entry. The controls and preview are refreshed before the owner is told.
    summary.setChordSource(source);
    feedbackLabel.setText({}, juce::dontSendNotification);
    syncControls();
    refreshPreview();
    if (chordSourceChanged)
        chordSourceChanged(source);
}

void MelodyDialog::refreshPreview()
{
    targetLabel.setTooltip(summary.targetDescription());
    // Counts the notes that writing would replace: the selected ones when the melody follows
    // notes, those inside the chosen bars when there are any, otherwise the whole Section's.
    const auto count = summary.chordSource == Dunvane::ChordSource::notes ? summary.selectedInScope
                       : summary.bars.has_value()                       ? summary.notesInScope
                                                                         : summary.noteCount;
    applyButton.setButtonText(count == 0 ? juce::String("Write notes") : "Replace " + noteWord(count));
    compareButton.setButtonText(compareButton.getToggleState() ? "Show result" : "Show original");
    resized();

    // With no preview callback the run counts as successful, so the apply button stays enabled.
    const auto result = preview ? preview(request(), compareButton.getToggleState()) : juce::Result::ok();
    applyButton.setEnabled(result.wasOk());
    if (result.failed())
    {
        // Written after the callback returns, so the error replaces any summary that setResult put
        // there during the call.
        summaryLabel.setText(result.getErrorMessage(), juce::dontSendNotification);
        stopPreview();
    }
    repaint();
}

void MelodyDialog::setResult(const Dunvane::Performance& pattern, const std::vector<Dunvane::NoteEvent>& chords,
                             std::optional<Dunvane::MelodyReport> report)
{
    const auto comparing = compareButton.getToggleState();
    sectionBeats = pattern.lengthBeats;
    melodyBeats = pattern.lengthBeats;
    // When the melody repeats, only one pass is kept for display. In a 32-beat Section, 2 written
    // bars played 4 times give 8 beats. While comparing, or with chosen bars, the full length
    // stays.
    if (!comparing && !summary.bars.has_value() && report.has_value() && report->barsWritten > 0
        && report->repeats >= 2)
        melodyBeats = 4.0 * report->barsWritten;

    registerShift = pattern.modifiers.registerOffset;
    resultNotes.clear();
    Dunvane::PitchContext neutral;
    auto fixedCount = 0, lowest = 127, highest = 0;
    for (const auto& note : pattern.notes)
    {
        // Only fixed targets are counted and drawn. Their pitch is resolved with a default
        // context, so no chord or key is supplied.
        if (note.target.basis != Dunvane::TargetBasis::fixed)
            continue;
        ++fixedCount;
        const auto pitch = Dunvane::resolvePitch(note.target, juce::jlimit(-6, 6, note.octave + registerShift), neutral);
        lowest = std::min(lowest, pitch);
        highest = std::max(highest, pitch);
        // The count and pitch extremes above cover every repeat, while the stored notes stop after
        // the first pass. The small tolerance keeps out a note that starts right where the second
        // pass begins.
        if (note.startBeat < melodyBeats - 1e-9)
            resultNotes.push_back(note);
    }

    // Skipped while comparing, so the Range control keeps showing the melody's octaves and not
    // those of the Section's current notes.
    if (!comparing)
    {
        if (fixedCount == 0)
            resultOctaveSpan = 0;
        else
        {
            // Octave 0 starts at MIDI 24. A line from 48 to 71 gives a low octave of 2 and a high
            // one of 3, so a span of 2; pitches outside the seven octaves are clamped to the
            // nearest.
            resultLowOctave = juce::jlimit(0, 6, (int)std::floor((lowest - 24) / 12.0));
            resultOctaveSpan = juce::jlimit(0, 6, (int)std::floor((highest - 24) / 12.0)) - resultLowOctave + 1;
        }
        syncRange();
    }

    chordNotes.clear();
    for (const auto& note : chords)
        if (note.startBeat < melodyBeats - 1e-9)
            chordNotes.push_back(note);

    noteCountLabel.setText(noteWord(fixedCount), juce::dontSendNotification);
    if (comparing)
        summaryLabel.setText("The Section's current notes", juce::dontSendNotification);
    else if (report.has_value())
    {
        auto text = Dunvane::describeMelodyReport(*report);
        // Names the new length only when writing the melody would lengthen the Section.
        if (const auto grows = chosenBars(); grows != 0)
            text = "The Section grows to " + juce::String(grows) + " bars "
                   + juce::String::charToString((juce::juce_wchar)0x00b7) + " "
                   + text;
        summaryLabel.setText(text, juce::dontSendNotification);
    }
    repaint();
}

//==============================================================================
void MelodyDialog::setSuspended(bool hostIsPlaying)
{
    suspendedCalls.push_back(hostIsPlaying);
    // The button should be visible exactly when the host is stopped. If the two flags differ it is
    // already in the right state, so repeated calls do nothing more.
    if (hostIsPlaying != playButton.isVisible())
        return;
    if (hostIsPlaying)
        stopPreview();
    playButtonVisible = !hostIsPlaying;
    playButton.setVisible(!hostIsPlaying);
}

void MelodyDialog::setPreviewPlaying(bool playing)
{
    PreviewingDialog::setPreviewPlaying(playing);
    playButton.setButtonText(playing ? "Stop" : "Play");
    playButton.setTooltip(playing ? "Stop listening." : playTip);
    repaint();
}

void MelodyDialog::setPreviewPosition(double fraction)
{
    previewPositionCalls.push_back(fraction);
    // Folds the Section's position onto the single pass on display. With 32 beats, an 8-beat
    // melody and a fraction of 0.3, beat 9.6 becomes 1.6, which is 0.2 of the chart. Negative
    // values, meaning no position, pass through unchanged.
    if (fraction >= 0.0 && melodyBeats > 0.0 && melodyBeats < sectionBeats - 1e-9)
        fraction = std::fmod(sectionBeats * fraction, melodyBeats) / melodyBeats;
    const auto old = previewPosition;
    if (std::abs(fraction - old) < 1e-4)
        return;

    // Repaints only a six-pixel strip around a playhead position, not the whole chart. It is
    // called for the old place and the new one, so the old line is erased; a negative position has
    // no strip.
    const auto column = [this](double x)
    {
        if (x < 0.0 || chartArea.isEmpty())
            return;
        const auto px = chartArea.getX() + (int)std::round(x * chartArea.getWidth());
        repaint(px - 3, chartArea.getY(), 6, chartArea.getHeight());
    };
    column(old);
    previewPosition = fraction;
    column(fraction);
}

//==============================================================================
int MelodyDialog::barsOptionIndex() const
{
    // The inverse of the mapping in onBars. A stored count that is not on offer shows as the
    // Section's own length.
    const auto shorter = (int)shorterBars.size();
    for (int i = 0; i < shorter; ++i)
        if (shorterBars[(size_t)i] == settings.bars)
            return i;
    for (int i = 0; i < (int)longerBars.size(); ++i)
        if (longerBars[(size_t)i] == settings.bars)
            return shorter + 1 + i;
    return shorter;
}

void MelodyDialog::syncControls()
{
    const juce::ScopedValueSetter<bool> guard(updatingControls, true);
    // An out-of-range stored value shows the nearest option and is not itself changed. The inner
    // maximum keeps the limits in order when a control has no options.
    const auto pick = [](Instrument::ChoiceControl& control, int value)
    { control.setSelectedIndex(juce::jlimit(0, std::max(0, control.options.size() - 1), value), false); };
    barsSwitch.setSelectedIndex(barsOptionIndex(), false);
    pick(moodSelector, settings.mood);
    pick(styleSelector, settings.style);
    pick(lengthLadder, settings.length);
    pick(spaceSwitch, settings.space);

    // Riff changes what other controls mean: moods take riff descriptions, and Space is disabled
    // because the riff sets its own gaps. The stored Space value is kept for when another style is
    // picked.
    const auto riff = settings.style == Dunvane::styleRiff;
    moodSelector.optionTooltips = optionTexts(Dunvane::melodyMoodNames().size(),
                                              riff ? Dunvane::riffDescription : Dunvane::melodyMoodDescription);
    spaceSwitch.setEnabled(!riff);
    spaceSwitch.optionTooltips = riff ? juce::StringArray{}
                                      : optionTexts(Dunvane::melodySpaceNames().size(),
                                                    Dunvane::melodySpaceDescription);
    spaceSwitch.setTooltip(riff ? riffSpaceTip : spaceTip);
    spaceLabel.setTooltip(riff ? riffSpaceTip : spaceTip);

    // Needed on each sync, since the Space label's colour depends on the style.
    applyThemeColours();
    syncRange();
}

void MelodyDialog::syncRange()
{
    // The setter restores the previous value, so when syncControls calls this the guard stays on
    // until that outer call ends.
    const juce::ScopedValueSetter<bool> guard(updatingControls, true);
    const auto [shownStart, shownSpan] = shownRange();
    const auto span = juce::jlimit(1, 3, shownSpan);
    // Keeps the whole block within the seven cells: a span of 3 can start no higher than 4.
    const auto start = juce::jlimit(0, 7 - span, shownStart);
    rangeControl.setRange(start, span, false);

    const auto riff = settings.style == Dunvane::styleRiff;
    // The top is the last semitone of the block. Start 3 and span 2 give 12 * 5 + 23 = 83, named
    // B4 when C3 is MIDI 60.
    juce::String tip = "Range: every note plays from C" + juce::String(start) + " to "
                       + juce::MidiMessage::getMidiNoteName(12 * (start + span) + 23, true, true, 3) + ". ";
    tip << (riff ? "Drag the block to move the whole riff by octaves, or a handle to give it up to 3 octaves; a riff "
                   "always keeps at least two (C3 = MIDI 60)."
                 : "Drag the block to move the whole line by octaves, or a handle to let it travel over up to 3 "
                   "octaves; the block is never narrower than the octaves the line plays (C3 = MIDI 60).");
    rangeControl.setTooltip(tip);
}

// The labels hold their own copies of these colours, so a theme change reaches them only when this
// runs again.
void MelodyDialog::applyThemeColours()
{
    summaryLabel.setColour(juce::Label::textColourId, theme::overlay1);
    noteCountLabel.setColour(juce::Label::textColourId, theme::overlay1);
    targetLabel.setColour(juce::Label::textColourId, theme::subtext0);
    feedbackLabel.setColour(juce::Label::textColourId, theme::improveContrast(theme::red, theme::mantle, 4.485f));
    barsLabel.setColour(juce::Label::textColourId, theme::subtext0);
    spaceLabel.setColour(juce::Label::textColourId,
                         settings.style == Dunvane::styleRiff ? theme::overlay0 : theme::subtext0);
    titleLabel.setColour(juce::Label::textColourId, theme::text);
}

void MelodyDialog::lookAndFeelChanged()
{
    applyThemeColours();
    repaint();
}

//==============================================================================
void MelodyDialog::stepHistory(int delta)
{
    const auto next = historyIndex + delta;
    if (next < 0 || next >= (int)history.size())
        return;
    historyIndex = next;
    // Not recorded, so the entries ahead of the index survive and can be stepped forward to again.
    // Steps past either end are ignored above.
    applySettings(history[(size_t)next], false);
}

bool MelodyDialog::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (close)
            close(false);
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        // Enter is left unhandled while there is nothing valid to write, so the key can pass on to
        // a parent component.
        if (!applyButton.isEnabled())
            return false;
        if (close)
            close(true);
        return true;
    }
    const auto mods = key.getModifiers();
    // The key code is lowered so that either letter case matches. Adding Shift steps forward
    // instead of back, and the key counts as handled even at the end of the history.
    if (std::tolower(key.getKeyCode()) == 'z' && mods.isCommandDown() && !mods.isAltDown())
    {
        stepHistory(mods.isShiftDown() ? 1 : -1);
        return true;
    }
    return false;
}
