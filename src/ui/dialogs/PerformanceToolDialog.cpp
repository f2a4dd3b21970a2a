/*
 * Drives the dialog that turns a Section's chords into an arpeggio, a chop or a bassline. The
 * settings and the controls mirror each other: syncControls writes the settings into the controls,
 * readControls reads them back, and updatingControls keeps the first from setting off the second.
 * Edits reach refreshPreview at once or, during a drag, through refreshTimer; it hands the
 * settings to the preview callback and enables Apply by the outcome. Octave range, rotation and
 * preset choice are kept per mode in arrays indexed by modeIndex. Playing and closing are left to
 * the play and close callbacks.
 */
#include "ui/dialogs/PerformanceToolDialog.h"

#include "generators/PerformancePresets.h"
#include "generators/PerformanceRenderers.h"
#include "kit/ui/Theme.h"
#include "model/PitchContext.h"
#include "model/Scales.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/SectionSummary.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;

namespace
{
const juce::StringArray modeTitles{"Arpeggio", "Chop", "Bassline"};
const juce::String playTip = "Hear the result at the song's tempo, with the chords while Play the chords is on.";
const juce::String stopTip = "Stop listening.";

// Beats the tool works on: the whole Section, or the sum of the chosen bars. The take checks use
// it as their length.
double scopeLength(double sectionBeats, const std::optional<Dunvane::BarSet>& bars)
{
    if (!bars.has_value())
        return sectionBeats;

    auto total = 0.0;
    // Bars are zero-based, four beats long, and the last bar of a run is included. In a 14-beat
    // Section, bar 0 gives 4 beats and bars 2 to 3 give min(14, 16) - 8 = 6, so the total is 10. A
    // run that starts past the Section's end counts as 0, not as a negative length.
    for (const auto& [first, last] : bars->runs())
        total += std::max(0.0, std::min(sectionBeats, (last + 1) * 4.0) - first * 4.0);
    return total;
}

void setChoice(Instrument::ChoiceControl& control, int index)
{
    control.setSelectedIndex(index, false);
}
} // namespace

//==============================================================================
PerformanceToolDialog::PerformanceToolDialog(const Dunvane::Project& project, int sectionIndex,
                                             Dunvane::ChordSource chordSource,
                                             const std::vector<juce::String>& selectedNoteIds,
                                             std::optional<Dunvane::BarSet> bars)
    : summary(project, sectionIndex, 0, selectedNoteIds, std::move(bars))
{
    // Each mode starts from the first preset of its own list, so a later setMode finds complete
    // settings waiting.
    settings.mode = Dunvane::PerformanceMode::arpeggio;
    settings.arpeggio = Dunvane::getArpeggioPresets().front().settings;
    settings.chop = Dunvane::getChopPresets().front().settings;
    settings.bassLine = Dunvane::getBassLinePresets().front().settings;

    // The requested source is taken only when neither side is notes. A summary that has settled on
    // notes keeps them, and a request for notes does not override a summary that settled on
    // something else.
    if (summary.chordSource != Dunvane::ChordSource::notes && chordSource != Dunvane::ChordSource::notes)
        summary.setChordSource(chordSource);

    setName("Performance tool dialog");
    setWantsKeyboardFocus(true);
    sectionBeats = Dunvane::flattenSection(project, sectionIndex).performance.lengthBeats;
    // The bars parameter was moved into the summary by the initialiser, so from here on only
    // summary.bars may be read.
    scopeBeats = scopeLength(sectionBeats, summary.bars);

    const auto& scale = Dunvane::sectionScaleAt(project, sectionIndex);
    // The C++ remainder keeps the sign, so a root of -1 gives -1, then 11 after adding 12; the
    // outer remainder brings 14 back to 2. The tonic therefore lies in 0 to 11.
    sectionTonic = ((scale.root % 12) + 12) % 12;
    sectionScaleMask = Dunvane::scalePitchClassMask(scale);
    chordNames = sectionChordNames(project, sectionIndex);

    titleLabel.setFont(juce::Font(20.0f, juce::Font::bold));
    targetLabel.setName("Note tool target");
    targetLabel.setText(sectionSummaryText(project, sectionIndex, summary.bars), juce::dontSendNotification);
    targetLabel.setFont(juce::Font(12.5f));
    targetLabel.setJustificationType(juce::Justification::centredLeft);
    feedbackLabel.setName("Note tool feedback");
    feedbackLabel.setFont(juce::Font(12.5f));
    for (auto* label : {&titleLabel, &targetLabel, &feedbackLabel})
    {
        // At a scale of 1.0 a text that is too long is cut off with an ellipsis and not squeezed.
        label->setMinimumHorizontalScale(1.0f);
        label->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*label);
    }
    applyColours();

    helpDock.setPlain(true);
    helpDock.label.setFont(juce::Font(11.5f));
    addAndMakeVisible(helpDock);

    chordSourceSwitch.selectedNoteCount = summary.selectedInScope;
    if (summary.hasSourceChoice())
        chordSourceSwitch.setSources(summary.availableSources());
    chordSourceSwitch.scaleText = summary.keyText;
    chordSourceSwitch.selectSource(summary.chordSource);
    chordSourceSwitch.updateDetail();
    addChildComponent(chordSourceSwitch);
    chordSourceSwitch.setVisible(summary.hasSourceChoice());
    // Attached after selectSource, so the initial selection cannot run onChordSource while the
    // dialog is still being built.
    chordSourceSwitch.onChange = [this](Dunvane::ChordSource source) { onChordSource(source); };

    refreshTimer.minIntervalMs = 16;
    refreshTimer.callback = [this] { refreshPreview(); };

    buildControls();
    applyPreset(0);
}

PerformanceToolDialog::~PerformanceToolDialog() = default;

// A middle dot with a space on each side, built from its code point so that it does not depend on
// the source file's encoding.
juce::String PerformanceToolDialog::dot()
{
    return " " + juce::String::charToString((juce::juce_wchar)0x00b7) + " ";
}

// Names the controls, gives them their options and tooltips, and wires them to their handlers. The
// order of the option texts is part of the data: readControls and syncControls translate between
// these indices and the settings, so inserting or moving an option means changing both, along with
// the clamps there.
void PerformanceToolDialog::buildControls()
{
    grooveDisplay.setName("Performance preset");
    grooveDisplay.setTooltip("A musical starting point: a rhythm with its settings. Arrows step through the presets; "
                             "click the name to see them all, each drawn as it plays on these chords.");
    grooveDisplay.stepped = [this](int delta) { stepPreset(delta); };
    grooveDisplay.opened = [this] { setPickerOpen(!pickerOpen); };
    addAndMakeVisible(grooveDisplay);

    groovePicker.setName("Performance preset picker");
    groovePicker.hovered = [this](int index) { auditionPreset(index); };
    groovePicker.chosen = [this](int index) { choosePreset(index); };
    addChildComponent(groovePicker);

    octaveRange.setName("Performance range");
    octaveRange.setTooltip("Every note plays inside these octaves (C3 = MIDI 60); outlined cells go unused. Drag the "
                           "block to move it, or a handle for one to three octaves.");
    octaveRange.caption = "C";
    // setResultPitchSpan puts MIDI 60 in cell 4, and 4 - 1 = 3 gives the C3 that the tooltip
    // promises.
    octaveRange.labelOffset = -1;
    octaveRange.cells = 8;
    octaveRange.maxCount = 3;
    octaveRange.changed = [this](int low, int count) { onRange(low, count); };
    addAndMakeVisible(octaveRange);

    const auto knob = [this](Instrument::FaceKnob& control, const juce::String& name, double low, double high,
                             double step, const juce::String& tip)
    {
        control.setName(name);
        control.setRange(low, high, step);
        control.setTooltip(tip);
        control.setWantsKeyboardFocus(true); // Tab reaches the knobs with the other face controls
        addAndMakeVisible(control);
    };
    knob(lengthKnob, "Perform note length", 0.0, 100.0, 1.0,
         "How long each note rings, from short to held until the next hit.");
    lengthKnob.formatValue = [](double value) { return juce::String(juce::roundToInt(value)) + "%"; };
    // The button state tells readControls whether this is a drag, which goes through refreshTimer,
    // or a single change such as a key press, which refreshes at once.
    lengthKnob.onValueChange = [this] { readControls(lengthKnob.isMouseButtonDown()); };

    knob(hitsKnob, "Perform hits", 1.0, 16.0, 1.0,
         "How many steps play. Turning it spreads them as evenly as the grid allows (a Euclidean rhythm) and "
         "redraws the rhythm.");
    hitsKnob.formatValue = [this](double value)
    {
        // The total is read from the current groove each time the text is made: with 16 steps a
        // bar and two bars, five hits read "5 / 32".
        return juce::String(juce::roundToInt(value)) + " / "
               + juce::String(Dunvane::stepsPerBar(currentGroove().rhythm.grid) * currentGroove().rhythm.bars);
    };
    hitsKnob.onValueChange = [this] { onHits(); };

    knob(rotateKnob, "Perform rotate", 0.0, 15.0, 1.0,
         "Turn the rhythm later, step by step, keeping every step you drew.");
    rotateKnob.formatValue = [](double value) { return "+" + juce::String(juce::roundToInt(value)); };
    rotateKnob.onValueChange = [this] { onRotate(); };

    knob(strumSpreadKnob, "Chop strum spread", 0.0, 0.5, 0.005,
         "Roll each chord: at Off its notes strike together; turn it up to spread them, up to half a beat.");
    strumSpreadKnob.setDoubleClickReturnValue(true, 0.0);
    strumSpreadKnob.formatValue = [](double value)
    { return value <= 0.0 ? juce::String("Off") : juce::String(value, 2) + " beat"; };
    strumSpreadKnob.onValueChange = [this] { readControls(strumSpreadKnob.isMouseButtonDown()); };

    const auto choice = [this](Instrument::ChoiceControl& control, const juce::String& name,
                               const juce::StringArray& options, const juce::String& tip)
    {
        control.setName(name);
        control.setOptions(options);
        control.setTooltip(tip);
        // One handler serves all the choices: readControls reads the whole panel again, so the new
        // index passed here is not needed.
        control.onChange = [this](int) { readControls(false); };
        addAndMakeVisible(control);
    };
    choice(variationLadder, "Perform variation", {"None", "Light", "Every bar", "End of phrases"},
           "Leave out some plain hits: lightly off the beat, in every bar after the first of each phrase, or only at "
           "the end of each four-bar phrase. A chord's first hit always plays. Another take draws them again.");
    choice(barsSwitch, "Perform rhythm length", {"1 bar", "2 bars"},
           "Draw one bar that repeats, or two bars for a longer figure.");
    // These are the options outside Bassline; syncControls adds Hold as index 2 in that mode.
    choice(followsSwitch, "Perform follows", {"Bar", "Chord"},
           "Bar runs the rhythm with the bar line. Chord starts it again at each chord change, so its first step (and "
           "its accent) lands on every new chord. Bassline also offers Hold: one note on each chord, held to the "
           "next.");
    choice(endingLadder, "Perform ending", {"None", "Fill last bar", "Stop on last chord"},
           "Fill last bar turns the second half of the Section's last bar into a run. Stop on last chord plays the "
           "final chord once and lets it ring.");
    choice(arpeggioShape, "Arpeggio shape", {"Up", "Down", "Up & down", "Converge", "Pedal", "Scatter"},
           "Up, Down and Up & down climb through the chord. Converge alternates outer notes inward. Pedal returns to "
           "the lowest note between the others. Scatter is a repeatable mixed order.");
    choice(arpeggioLowestNote, "Arpeggio lowest note", {"Include", "Hold under", "Leave out"},
           "Include plays the lowest chord note with the others. Hold under sustains it under the arpeggio. Leave out "
           "drops it, for an arpeggio over a separate bass part.");
    choice(arpeggioStart, "Arpeggio start", {"Shape's first note", "Nearest note"},
           "Shape's first note restarts each chord where its shape begins (the lowest note for Up, the highest for "
           "Down). Nearest note continues from the note just played.");
    choice(chopVoicing, "Chop voicing", {"Full", "No bass", "Shell", "Power", "Spread"},
           "Full plays every note. No bass leaves the lowest note to a bass part. Shell keeps root, third and "
           "seventh; Power keeps root and fifth; Spread opens the chord over two octaves.");
    choice(chopPush, "Chop push", {"Off", "1/8", "1/4"},
           "Hits this close before a chord change already play the next chord and tie over its downbeat.");
    choice(strumDirection, "Chop strum direction", {"Up", "Down", "Alternate"},
           "Which way each chord rolls: low to high (Up), high to low (Down), or turning around on every chord.");
    choice(bassNotes, "Performance bass notes", {"Root", "Root & fifth", "Octaves", "1-5-8", "Walk", "Tonic pedal"},
           "Root plays each chord's bass. Root & fifth puts the fifth on beat three, or on two and four. Octaves "
           "plays the octave above off the beat; 1-5-8 climbs root, fifth, octave. Walk steps through the scale and "
           "the chord. Tonic pedal holds the key's tonic under every chord.");
    choice(bassLine, "Performance bass line", {"Chord root", "Played bass"},
           "Chord root anchors on the detected root, so D/F# plays D. Played bass keeps the lowest note, so D/F# "
           "plays F#.");
    choice(approach, "Bass line approach", {"None", "Step below", "Step above", "Chromatic", "From its fifth", "Push"},
           "How the line goes into a new four-bar phrase (into every chord in a Walk): its last hit off beats one "
           "and three leads in by a step, a half step (Chromatic) or from its fifth, or Push plays the next bass an "
           "eighth early (a quarter on a grid of quarters) and holds it over the change. A bass that stays, or "
           "moves by a step, needs no lead-in.");

    gridDisplay.setName("Perform grid");
    gridDisplay.setTooltip("The step size of the rhythm, from one chord a bar (1/1) to sixteenth triplets. A new size "
                           "redraws the rhythm on the beat.");
    gridDisplay.onStep = [this](int delta) { stepGrid(delta); };
    addAndMakeVisible(gridDisplay);

    rhythmGrid.setName("Rhythm grid");
    rhythmGrid.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    rhythmGrid.setTooltip("Click a step for a note, Ctrl+click for a soft ghost note, Shift+click for an accent; drag "
                          "to paint. Right-click, or click a step again, to clear it. The rhythm repeats across the "
                          "Section.");
    rhythmGrid.changed = [this] { onGridEdited(); };
    addAndMakeVisible(rhythmGrid);

    const auto button = [this](Instrument::LedButton& control, const juce::String& name, const juce::String& tip)
    {
        control.setName(name);
        control.setTooltip(tip);
        addAndMakeVisible(control);
    };
    button(anotherTakeButton, "Performance variation",
           "Play it again, another way: a new repeatable take of the Variation (or of Scatter).");
    anotherTakeButton.onClick = [this] { anotherTake(); };
    button(showOriginalButton, "Performance compare",
           "Compare original notes and the result without losing your settings.");
    // The button's toggle state is the only record of which view is shown; refreshPreview and
    // setResult both read it.
    showOriginalButton.onClick = [this] { refreshPreview(); };
    button(cancelButton, "Cancel note tool", "Close without changing anything.");
    cancelButton.onClick = [this]
    {
        if (close)
            close(false);
    };
    button(applyButton, "Apply note tool", {});
    applyButton.getProperties().set("primary", true);
    applyButton.onClick = [this] { onApply(); };
    button(playButton, "Performance listen", playTip);
    playButton.onClick = [this]
    {
        // The button only asks for the opposite state. Its text changes when setPreviewPlaying
        // reports what happened, so it does not claim a playback that did not start.
        if (play)
            play(!isPreviewPlaying());
    };
}

// The labels keep the colours they are given and do not follow the theme by themselves, so
// lookAndFeelChanged has to call this again.
void PerformanceToolDialog::applyColours()
{
    targetLabel.setColour(juce::Label::textColourId, theme::subtext0);
    feedbackLabel.setColour(juce::Label::textColourId, theme::improveContrast(theme::red, theme::mantle, 4.5f));
    titleLabel.setColour(juce::Label::textColourId, theme::text);
}

void PerformanceToolDialog::lookAndFeelChanged()
{
    applyColours();
    repaint();
}

//==============================================================================
Dunvane::Groove& PerformanceToolDialog::currentGroove()
{
    // Gives the part that the three modes' settings share, by reference, so a write such as the
    // new seed in anotherTake lands in settings. The other two modes keep their own rhythm, length
    // and ending.
    switch (settings.mode)
    {
    case Dunvane::PerformanceMode::chop: return settings.chop;
    case Dunvane::PerformanceMode::bassLine: return settings.bassLine;
    case Dunvane::PerformanceMode::arpeggio:
    default: return settings.arpeggio;
    }
}

const Dunvane::Groove& PerformanceToolDialog::currentGroove() const
{
    // The cast saves a second copy of the switch. The non-const version changes nothing, and its
    // result is handed out as const again.
    return const_cast<PerformanceToolDialog&>(*this).currentGroove();
}

void PerformanceToolDialog::setMode(Dunvane::PerformanceMode mode)
{
    // Choosing the mode that is already active leaves an open picker open and rebuilds nothing.
    if (mode == settings.mode)
        return;
    // The picker lists the old mode's presets, so it closes before the switch. The mode must then
    // be set before syncControls and refreshPreview, which both take their groove from it.
    setPickerOpen(false);
    settings.mode = mode;
    syncControls();
    updateGrooveDisplay();
    refreshPreview();
    updateHelpText();
}

//==============================================================================
void PerformanceToolDialog::readControls(bool dragging)
{
    // While syncControls or syncRhythmControls is writing, some controls still hold old values;
    // reading them now would put those back into the settings.
    if (updatingControls)
        return;

    const auto mode = modeIndex();
    auto& groove = currentGroove();
    // A copy, because the next lines overwrite the groove's rhythm, and the bassline case below
    // still has to see whether it changed.
    const auto rhythmBefore = groove.rhythm;

    // The drawn grid is the source of the rhythm, except for the bar count, which comes from the
    // switch.
    groove.rhythm = rhythmGrid.pattern;
    const auto bars = juce::jlimit(1, 2, barsSwitch.selectedIndex + 1);
    if (bars != groove.rhythm.bars)
    {
        // A new bar count changes the number of steps, so the old rotation no longer fits. It is
        // worked out again from the resized rhythm and falls back to 0 when evenRhythmRotation
        // finds none. The result goes back to the grid before syncRhythmControls, which reads it
        // from there.
        groove.rhythm.bars = bars;
        groove.rhythm.fitToGrid();
        rotation[(size_t)mode] = Dunvane::evenRhythmRotation(groove.rhythm).value_or(0);
        rhythmGrid.pattern = groove.rhythm;
        rhythmGrid.repaint();
    }
    syncRhythmControls();

    // Only index 1 follows the chords. Hold, index 2, leaves this false and is stored in the
    // bassline settings below.
    groove.followsChords = followsSwitch.selectedIndex == 1;
    groove.length = lengthKnob.getValue() / 100.0;
    // The clamps keep an index outside the options, such as -1, out of the settings.
    groove.variation = juce::jlimit(0, 3, variationLadder.selectedIndex);
    groove.ending = juce::jlimit(0, 2, endingLadder.selectedIndex);

    switch (settings.mode)
    {
    case Dunvane::PerformanceMode::arpeggio:
        settings.arpeggio.shape = juce::jlimit(0, 5, arpeggioShape.selectedIndex);
        settings.arpeggio.bassNote = juce::jlimit(0, 2, arpeggioLowestNote.selectedIndex);
        settings.arpeggio.startNearest = arpeggioStart.selectedIndex == 1;
        break;
    case Dunvane::PerformanceMode::chop:
    {
        // In beats: an eighth is 0.5 and a quarter 1.0. The order matches the options of chopPush.
        static constexpr double pushes[] = {0.0, 0.5, 1.0};
        settings.chop.voicing = juce::jlimit(0, 4, chopVoicing.selectedIndex);
        settings.chop.push = pushes[juce::jlimit(0, 2, chopPush.selectedIndex)];
        settings.chop.strum = juce::jlimit(0.0, 0.5, strumSpreadKnob.getValue());
        settings.chop.strumDirection = (Dunvane::StrumDirection)juce::jlimit(0, 2, strumDirection.selectedIndex);
        break;
    }
    case Dunvane::PerformanceMode::bassLine:
    {
        auto& bass = settings.bassLine;
        bass.hold = followsSwitch.selectedIndex == 2;
        const auto notes = juce::jlimit(0, 5, bassNotes.selectedIndex);
        // The program survives a change of length or approach but not one of the note choice or
        // the rhythm. The test has to come before bass.notes is assigned, or the old choice would
        // be gone. bass.rhythm already holds the new rhythm, since groove refers to the same
        // object.
        if (notes != bass.notes || !(bass.rhythm == rhythmBefore))
            bass.program.clear();
        bass.notes = notes;
        bass.chordRoot = bassLine.selectedIndex != 1;
        const auto a = approach.selectedIndex;
        // Push is offered as the sixth approach but stored apart: index 5 becomes approach 0 with
        // a push of 0.5 beats, and indices 1 to 4 are stored as they are with no push.
        bass.approach = a < 0 || a == 5 ? 0 : a;
        bass.push = a == 5 ? 0.5 : 0.0;
        break;
    }
    }

    auditionSnapshot.reset();
    presetEdited[(size_t)mode] = true;
    updateGrooveDisplay();

    // A drag can change a value many times a second, so its refreshes are requested from the
    // timer; any other edit is previewed at once.
    if (dragging)
        refreshTimer.request(true);
    else
        refreshPreview();
}

// Writes the active mode's settings into the controls, the reverse of readControls. It starts no
// preview; callers that need one call refreshPreview afterwards.
void PerformanceToolDialog::syncControls()
{
    const juce::ScopedValueSetter<bool> guard(updatingControls, true);
    const auto mode = modeIndex();
    const auto& groove = currentGroove();

    titleLabel.setText(modeTitles[mode], juce::dontSendNotification);
    grooveDisplay.setChoices(grooveChoices());
    rhythmGrid.pattern = groove.rhythm;
    // Fits only the grid's copy; the rhythm in the settings stays as it was until the next
    // readControls.
    rhythmGrid.pattern.fitToGrid();
    rhythmGrid.repaint();
    syncRhythmControls();

    const auto bass = settings.mode == Dunvane::PerformanceMode::bassLine;
    const juce::StringArray follows = bass ? juce::StringArray{"Bar", "Chord", "Hold"} : juce::StringArray{"Bar", "Chord"};
    // The options must be in place before the index is set, because index 2 exists only with Hold
    // in the list.
    if (followsSwitch.options != follows)
        followsSwitch.setOptions(follows);
    setChoice(followsSwitch, bass && settings.bassLine.hold ? 2 : groove.followsChords ? 1 : 0);
    lengthKnob.setValue(groove.length * 100.0, juce::dontSendNotification);
    setChoice(variationLadder, groove.variation);
    setChoice(endingLadder, groove.ending);
    setChoice(arpeggioShape, settings.arpeggio.shape);
    setChoice(arpeggioLowestNote, settings.arpeggio.bassNote);
    setChoice(arpeggioStart, settings.arpeggio.startNearest ? 1 : 0);
    setChoice(chopVoicing, settings.chop.voicing);
    // Reverses the pushes table in readControls. A value between its entries still gets a
    // position: 0.25 shows as 1/8.
    setChoice(chopPush, settings.chop.push >= 1.0 ? 2 : settings.chop.push > 0.0 ? 1 : 0);
    strumSpreadKnob.setValue(settings.chop.strum, juce::dontSendNotification);
    setChoice(strumDirection, (int)settings.chop.strumDirection);
    setChoice(bassNotes, settings.bassLine.notes);
    setChoice(bassLine, settings.bassLine.chordRoot ? 0 : 1);
    // A push takes precedence over the stored approach, matching the way readControls splits index
    // 5.
    setChoice(approach, settings.bassLine.push > 0.0 ? 5 : settings.bassLine.approach);

    // For an arpeggio the number of octaves belongs to its settings; the other modes keep it in
    // the dialog.
    const auto count = settings.mode == Dunvane::PerformanceMode::arpeggio ? settings.arpeggio.octaves
                                                                          : octaveCount[(size_t)mode];
    // Moves the block down until it fits the eight cells: lowest octave 7 with three octaves is
    // shown from 5. The stored lowest octave stays 7, so a narrower range shows it there again.
    octaveRange.setRange(std::min(lowestOctave[(size_t)mode], 8 - count), count, false);
    resized();
}

// Adapts the hits and rotate knobs and the grid texts to the rhythm in rhythmGrid. Both
// syncControls and readControls use it, so the grid must hold the current pattern before the call.
void PerformanceToolDialog::syncRhythmControls()
{
    // On leaving, the guard restores the value it found. Called from syncControls, that is true,
    // so the outer protection stays in force.
    const juce::ScopedValueSetter<bool> guard(updatingControls, true);
    const auto& rhythm = rhythmGrid.pattern;
    const auto steps = std::max(1, Dunvane::stepsPerBar(rhythm.grid) * rhythm.bars);
    const auto mode = (size_t)modeIndex();

    // A rhythm of a single step would give a range from 1 to 1; the lower limit of 2 keeps some
    // travel. The rotate knob gets the same treatment with 1.
    hitsKnob.setRange(1.0, std::max(2, steps), 1.0);
    // A cleared grid has no hits, but the knob starts at 1 and shows that.
    hitsKnob.setValue(std::max(1, (int)Dunvane::countRhythmHits(rhythm)), juce::dontSendNotification);
    rotateKnob.setRange(0.0, std::max(1, steps - 1), 1.0);
    // Wraps the stored rotation into the current step count: with 8 steps, 11 becomes 3 and -1
    // becomes 7.
    rotation[mode] = (steps + rotation[mode] % steps) % steps;
    rotateKnob.setValue(rotation[mode], juce::dontSendNotification);

    static const juce::StringArray gridNames{"1/1", "1/2", "1/4", "1/8", "1/16", "1/8 triplet", "1/16 triplet"};
    gridDisplay.valueText = gridNames[juce::jlimit(0, 6, (int)rhythm.grid)];
    gridDisplay.detailText = juce::String(steps) + " steps";
    gridDisplay.repaint();
    setChoice(barsSwitch, juce::jlimit(0, barsSwitch.options.size() - 1, rhythm.bars - 1));
    // A new grid size can change the total in the knob's text while its value stays the same, so
    // it is repainted here in any case.
    hitsKnob.repaint();
}

//==============================================================================
void PerformanceToolDialog::onRange(int low, int count)
{
    const auto mode = (size_t)modeIndex();
    lowestOctave[mode] = low;
    // The cached preset choices were made for the old range; the other modes have ranges of their
    // own and keep theirs.
    grooveChoiceCache[mode].clear();
    if (settings.mode == Dunvane::PerformanceMode::arpeggio)
    {
        // The arpeggio's width is part of its settings, so changing it marks the preset as edited.
        // Moving the block, or any range change in the other modes, does not.
        if (count != settings.arpeggio.octaves)
        {
            settings.arpeggio.octaves = count;
            auditionSnapshot.reset();
            presetEdited[0] = true;
            updateGrooveDisplay();
        }
    }
    else
    {
        octaveCount[mode] = count;
    }
    resized();
    if (octaveRange.isMouseButtonDown())
        refreshTimer.request(true);
    else
        refreshPreview();
}

void PerformanceToolDialog::onChordSource(Dunvane::ChordSource source)
{
    if (source != summary.chordSource)
    {
        summary.setChordSource(source);
        // All three modes draw their choices on the chords, so a new source makes every cache
        // stale, not just the visible one.
        for (auto& cache : grooveChoiceCache)
            cache.clear();
        if (pickerOpen)
            groovePicker.setChoices(grooveChoices());
        refreshPreview();
    }
    // Called even when the source was already selected, so a listener must accept repeated values.
    if (chordSourceChanged)
        chordSourceChanged(source);
}

bool PerformanceToolDialog::anotherTakeChangesResult() const
{
    // Another take is worth offering only if the new seed can change something within the beats in
    // scope. Shape 5 is Scatter, whose order is drawn anew even when no hits are left out.
    if (settings.mode == Dunvane::PerformanceMode::bassLine)
        return Dunvane::bassLineHasTakeVariation(settings.bassLine, scopeBeats);
    if (settings.mode == Dunvane::PerformanceMode::arpeggio && settings.arpeggio.shape == 5)
        return true;
    return Dunvane::rhythmHasTakeVariation(currentGroove(), scopeBeats);
}

void PerformanceToolDialog::anotherTake()
{
    // A take is identified by its seed alone. The seed sits in the active mode's groove, so the
    // other modes keep their takes.
    currentGroove().seed += 1;
    presetEdited[(size_t)modeIndex()] = true;
    updateGrooveDisplay();
    refreshPreview();
}

void PerformanceToolDialog::onApply()
{
    // A drag may have left a refresh waiting. It has to run before Apply is checked, so that the
    // button's state belongs to the latest settings.
    if (refreshTimer.isTimerRunning())
        refreshTimer.flush();
    if (applyButton.isEnabled() && close)
        close(true);
}

juce::String PerformanceToolDialog::applyText() const
{
    const auto notes = summary.chordSource == Dunvane::ChordSource::notes;
    if (notes && settings.mode == Dunvane::PerformanceMode::bassLine)
        return "Add bass";
    // Counts what will be replaced: the selected notes when they are the chord source, otherwise
    // the notes in the chosen bars, or the whole Section's without bars. With 12 notes in the
    // Section and 5 in the chosen bars, the button speaks of 5.
    const auto n = notes ? summary.selectedInScope : summary.bars.has_value() ? summary.notesInScope : summary.noteCount;
    if (n <= 0)
        return "Write notes";
    return "Replace " + NoteToolSummary::noteCountText(n);
}

//==============================================================================
void PerformanceToolDialog::refreshPreview()
{
    // Rebuilds what depends on the settings: the choices, the button texts, and the candidate made
    // by the preview callback.
    if (updatingControls)
        return;

    // This run covers any refresh a drag still has pending.
    refreshTimer.stopTimer();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto mode = (size_t)modeIndex();
    // Must be read before grooveChoices, which can fill the cache. An open picker gets a new list
    // only when its cached one had been dropped.
    const auto cacheWasEmpty = grooveChoiceCache[mode].empty();
    grooveDisplay.setChoices(grooveChoices());
    if (cacheWasEmpty && pickerOpen)
    {
        groovePicker.setChoices(grooveChoices());
        groovePicker.currentIndex = presetIndex[mode];
        groovePicker.repaint();
    }

    targetLabel.setTooltip(summary.targetDescription());
    applyButton.setButtonText(applyText());
    anotherTakeButton.setEnabled(anotherTakeChangesResult());
    const auto showOriginal = showOriginalButton.getToggleState();
    showOriginalButton.setButtonText(showOriginal ? "Show result" : "Show original");
    resized();

    // The octave ranges live partly outside the settings, so they are put in before the callback
    // sees them.
    applyRanges(settings);
    // With no callback set, the result counts as a success and Apply stays available.
    const auto result = preview ? preview(settings, showOriginal) : juce::Result::ok();
    applyButton.setEnabled(result.wasOk());
    // A successful result has an empty message, which clears the error of an earlier refresh.
    feedbackLabel.setText(result.getErrorMessage(), juce::dontSendNotification);
    feedbackLabel.setTooltip(result.getErrorMessage());

    // The title, the hint and the marked octaves must not go on describing the last result that
    // worked.
    if (result.failed())
    {
        resultTitle = "Preview unavailable";
        resultHint = {};
        setResultPitchSpan(std::nullopt);
        resized();
        repaint();
    }

    // Every refresh counts for the spacing of the next dragged one.
    refreshTimer.lastFinishMs = juce::Time::getMillisecondCounterHiRes();
    refreshTimer.lastDurationMs = refreshTimer.lastFinishMs - started;
}

// Takes over the notes to draw and works out the texts and the marked octaves. When written has a
// value, it names the notes the tool wrote, and the others count as kept; without it, all notes
// count as the tool's own.
void PerformanceToolDialog::setResult(const Dunvane::Performance& result, int, int,
                                      std::optional<std::set<juce::String>> written)
{
    resultLengthBeats = result.lengthBeats;
    resultRegisterOffset = result.modifiers.registerOffset;
    writtenIds = std::move(written);
    resultNotes.clear();
    for (const auto& note : result.notes)
        if (note.target.basis == Dunvane::TargetBasis::fixed)
            resultNotes.push_back(note);

    const auto showOriginal = showOriginalButton.getToggleState();
    std::optional<std::pair<int, int>> span;
    // The original notes mark no octaves, so the span stays empty in that view and
    // setResultPitchSpan clears the marks.
    if (!showOriginal)
    {
        Dunvane::PitchContext context;
        context.rootPitch = 60;
        for (const auto& note : resultNotes)
        {
            // Kept notes may lie far outside the chosen range and would stretch the span, so only
            // written ones are measured.
            if (writtenIds.has_value() && writtenIds->count(note.id) == 0)
                continue;
            const auto pitch = Dunvane::resolvePitch(note.target, juce::jlimit(-6, 6, note.octave + resultRegisterOffset),
                                                     context);
            // A target that gives no pitch is skipped, as a negative number would pull the low end
            // down.
            if (pitch < 0)
                continue;
            span = span.has_value() ? std::make_pair(std::min(span->first, pitch), std::max(span->second, pitch))
                                    : std::make_pair(pitch, pitch);
        }
    }
    setResultPitchSpan(span);

    resultTitle = showOriginal ? "Original" : "Result";
    const auto choices = grooveChoices();
    const auto index = presetIndex[(size_t)modeIndex()];
    // The preset index may be negative or beyond the list, in which case the hint stays empty.
    resultHint = showOriginal ? juce::String("the Section's current notes")
                 : index >= 0 && index < (int)choices.size() ? choices[(size_t)index].name
                                                             : juce::String();
    const auto count = (int)resultNotes.size();
    resultCountText = NoteToolSummary::noteCountText(count);
    if (writtenIds.has_value())
    {
        // With 20 notes of which 8 are written, the text reads "8 new · 12 kept", or "8 replaced ·
        // 12 kept" while the original is shown.
        const auto written = (int)std::count_if(resultNotes.begin(), resultNotes.end(), [this](const auto& note)
                                                { return writtenIds->count(note.id) != 0; });
        resultCountText = juce::String(written) + (showOriginal ? " replaced" : " new") + dot()
                          + juce::String(count - written) + " kept";
    }
    resized();
    repaint();
}

void PerformanceToolDialog::setResultPitchSpan(std::optional<std::pair<int, int>> span)
{
    resultSpan = span;
    const auto had = octaveRange.hasUsedCells;
    const auto oldLow = octaveRange.usedLow, oldHigh = octaveRange.usedHigh;
    if (!span.has_value())
    {
        if (had)
            octaveRange.clearResultPitchSpan();
        return;
    }
    // Each cell is one octave starting at a C: pitch 60 gives (60 - 12) / 12 = 4. floor rounds
    // pitches under 12 down to -1, and the clamp moves them to cell 0; pitch 127 gives 9 and ends
    // in cell 7.
    const auto cell = [](int pitch) { return juce::jlimit(0, 7, (int)std::floor((pitch - 12) / 12.0)); };
    const auto low = cell(span->first), high = cell(span->second);
    // Leaves the control alone when the same cells are already marked, which is common while a
    // knob is dragged.
    if (!had || oldLow != std::min(low, high) || oldHigh != std::max(low, high))
        octaveRange.setResultPitchSpan(low, high);
}

//==============================================================================
void PerformanceToolDialog::setSuspended(bool hostIsPlaying)
{
    suspendedCalls.push_back(hostIsPlaying);
    setHostPlaying(hostIsPlaying);
}

void PerformanceToolDialog::setHostPlaying(bool playing)
{
    if (playing == hostPlaying)
        return;
    hostPlaying = playing;
    // The song and the dialog's own preview must not sound together, so the preview gives way.
    if (playing)
        stopPreview();
    // Keeps the host's half of the condition on its own, since an open picker hides the button as
    // well.
    playButtonVisible = !playing;
    playButton.setVisible(!playing && !pickerOpen);
}

void PerformanceToolDialog::setPreviewPlaying(bool playing)
{
    // The base class records the state first; the button, the grid and the repaint then follow it.
    PreviewingDialog::setPreviewPlaying(playing);
    playButton.setButtonText(playing ? "Stop" : "Play");
    playButton.setTooltip(playing ? stopTip : playTip);
    // No step may stay lit after playback ends. The check for -1 avoids a needless repaint of the
    // grid.
    if (!playing && rhythmGrid.currentStep != -1)
    {
        rhythmGrid.currentStep = -1;
        rhythmGrid.repaint();
    }
    repaint();
}

void PerformanceToolDialog::setPreviewPosition(double fraction)
{
    previewPositionCalls.push_back(fraction);
    const auto old = previewPosition;
    // Position updates arrive often, and changes under a ten-thousandth of the length are ignored.
    if (std::abs(fraction - old) < 1e-4)
        return;

    // Repaints a strip 6 px wide around the position instead of the whole dialog: at 0.25 of a 400
    // px strip that is 97 to 102 px from its left edge. It runs for the old position, to erase the
    // line, and for the new one. A negative position has no line to repaint.
    const auto column = [this](double x)
    {
        if (x < 0.0 || resultStrip.isEmpty())
            return;
        const auto px = resultStrip.getX() + (int)std::round(x * resultStrip.getWidth());
        repaint(px - 3, resultStrip.getY(), 6, resultStrip.getHeight());
    };
    column(old);
    previewPosition = fraction;
    column(fraction);

    const auto step = stepAtPosition(fraction);
    if (step != rhythmGrid.currentStep)
    {
        rhythmGrid.currentStep = step;
        rhythmGrid.repaint();
    }
}

// Finds the rhythm step under a position given as a fraction of the whole Section, or -1 when
// there is none.
int PerformanceToolDialog::stepAtPosition(double fraction) const
{
    const auto& pattern = rhythmGrid.pattern;
    if (fraction < 0.0 || pattern.steps.empty())
        return -1;

    auto g = fraction * sectionBeats;
    if (summary.bars.has_value())
    {
        // The rhythm runs through the chosen bars only, so the beat is converted to one counted
        // within them. With bars 0 and 2 chosen, beat 9 becomes 4 + 9 - 8 = 5. A position between
        // the runs stays at -1 and lights no step.
        auto sum = 0.0;
        auto mapped = -1.0;
        for (const auto& [first, last] : summary.bars->runs())
        {
            const auto start = 4.0 * first;
            const auto end = std::min(sectionBeats, 4.0 * (last + 1));
            // The small tolerance gives a position on a bar line to the bar that begins there,
            // despite rounding.
            if (g >= start - 1e-9 && g < end - 1e-9)
            {
                mapped = sum + g - start;
                break;
            }
            sum += std::max(0.0, end - start);
        }
        g = mapped;
    }
    if (g < 0.0)
        return -1;
    // The 1e-6 keeps a position that rounding left just short of a step from lighting the one
    // before. The remainder repeats the pattern: with four steps of one beat, beat 5 lights step
    // 1.
    const auto step = (int)std::floor(g / pattern.stepBeats() + 1e-6);
    return step % (int)pattern.steps.size();
}

// Expects the layout octaveRanges returns: three lowest octaves, then three counts, both in mode
// order. Stored values are clamped to the eight cells and to one to three octaves. The controls
// are synced, but no preview is built here.
void PerformanceToolDialog::setStoredOctaveRanges(const int values[6])
{
    for (size_t i = 0; i < 3; ++i)
    {
        lowestOctave[i] = juce::jlimit(0, 7, values[i]);
        octaveCount[i] = juce::jlimit(1, 3, values[i + 3]);
    }
    for (auto& cache : grooveChoiceCache)
        cache.clear();
    syncControls();
}

std::array<int, 6> PerformanceToolDialog::octaveRanges() const
{
    return {lowestOctave[0], lowestOctave[1], lowestOctave[2], octaveCount[0], octaveCount[1], octaveCount[2]};
}

//==============================================================================
bool PerformanceToolDialog::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // The first Escape closes only an open picker; the next one cancels the dialog.
        if (pickerOpen)
            setPickerOpen(false);
        else if (close)
            close(false);
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        // As in onApply, a waiting refresh runs first, since it can still enable or disable Apply.
        if (refreshTimer.isTimerRunning())
            refreshTimer.flush();
        // While Apply is disabled, Return is reported as unused, so a parent component may still
        // handle it.
        if (!applyButton.isEnabled())
            return false;
        if (close)
            close(true);
        return true;
    }
    return false;
}

void PerformanceToolDialog::updateHelpText()
{
    // Only a dialog on screen can be under the pointer; asking costs a trip to the display.
    if (!isShowing())
        return;
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    if (under == nullptr || !isParentOf(under) || !under->isShowing())
        return;

    juce::String tip;
    // Climbs from the component under the pointer to the dialog and takes the first tooltip that
    // is not empty, so a part without a text of its own shows its parent's.
    for (auto* c = under; c != nullptr && c != this; c = c->getParentComponent())
        if (auto* client = dynamic_cast<juce::TooltipClient*>(c))
            if ((tip = client->getTooltip()).isNotEmpty())
                break;
    // The pair is replaced before the single line feed; the other way round would leave stray
    // carriage returns behind.
    tip = tip.replace("\r\n", dot()).replace("\n", dot());
    // The dock is refreshed only when the text differs, so calling this repeatedly costs little.
    if (tip != helpDock.hoverText)
    {
        helpDock.hoverText = tip;
        helpDock.refresh();
    }
}
