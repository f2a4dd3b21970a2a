// The performance dialog's presets, their picker and drawn previews, the
// octave ranges written into the settings, and the rhythm edits that keep
// the user's accents and ghost notes.

#include "generators/PerformancePresets.h"
#include "model/PitchContext.h"
#include "ui/dialogs/PerformanceToolDialog.h"

#include <algorithm>
#include <cmath>

namespace
{
// An unlisted mode counts as the arpeggio, as it does in putPreset and buildGrooveChoices, so a
// count and an index refer to the same list.
int presetCount(Dunvane::PerformanceMode mode)
{
    switch (mode)
    {
    case Dunvane::PerformanceMode::chop: return (int)Dunvane::getChopPresets().size();
    case Dunvane::PerformanceMode::bassLine: return (int)Dunvane::getBassLinePresets().size();
    case Dunvane::PerformanceMode::arpeggio:
    default: return (int)Dunvane::getArpeggioPresets().size();
    }
}

// Puts preset i of the settings' mode into its record; false when there is none.
bool putPreset(Dunvane::PerformanceToolSettings& settings, int index)
{
    // Generic, so that the three record types share one range check. A bad index returns false and
    // leaves the record as it was.
    const auto put = [index](auto& record, const auto& presets)
    {
        if (index < 0 || index >= (int)presets.size())
            return false;
        record = presets[(size_t)index].settings;
        return true;
    };
    switch (settings.mode)
    {
    case Dunvane::PerformanceMode::chop: return put(settings.chop, Dunvane::getChopPresets());
    case Dunvane::PerformanceMode::bassLine: return put(settings.bassLine, Dunvane::getBassLinePresets());
    case Dunvane::PerformanceMode::arpeggio:
    default: return put(settings.arpeggio, Dunvane::getArpeggioPresets());
    }
}

juce::String lengthWords(const Dunvane::Groove& groove)
{
    juce::String words;
    if (groove.length <= 0.4)
        words << PerformanceToolDialog::dot() << "short";
    else if (groove.length >= 0.95)
        words << PerformanceToolDialog::dot() << "held";
    if (groove.variation != 0)
        words << PerformanceToolDialog::dot() << "varies";
    return words;
}

// The shape is clamped before it indexes the table, so a value outside 0 to 5 still names an
// existing entry. The chop and bass versions do the same.
juce::String describe(const Dunvane::ArpeggioSettings& s)
{
    static const juce::StringArray shapes{"Up", "Down", "Up & down", "Converge", "Pedal", "Scatter"};
    return shapes[juce::jlimit(0, 5, (int)s.shape)] + PerformanceToolDialog::dot() + juce::String(s.octaves)
           + (s.octaves == 1 ? " octave" : " octaves") + lengthWords(s);
}

juce::String describe(const Dunvane::ChopSettings& s)
{
    static const juce::StringArray voicings{"Full chord", "No bass", "Shell", "Power", "Spread"};
    juce::String text = voicings[juce::jlimit(0, 4, (int)s.voicing)];
    if (s.push > 0.0)
        text << PerformanceToolDialog::dot() << "pushed";
    if (s.strum > 0.0)
        text << PerformanceToolDialog::dot() << "strummed";
    return text + lengthWords(s);
}

juce::String describe(const Dunvane::BassLineSettings& s)
{
    static const juce::StringArray notes{"Root", "Root & fifth", "Octaves", "1-5-8", "Walk", "Tonic pedal"};
    juce::String text = notes[juce::jlimit(0, 5, (int)s.notes)];
    if (s.hold)
        text << PerformanceToolDialog::dot() << "one per chord";
    if (s.approach != 0 || s.program.contains("A"))
        text << PerformanceToolDialog::dot() << "lead-in";
    if (s.push > 0.0)
        text << PerformanceToolDialog::dot() << "pushed";
    return text + lengthWords(s);
}

// Keeps the presets' order, so a choice's index is also its preset's index. grooveChoices and the
// picker's currentIndex depend on that.
template <typename Settings>
std::vector<GrooveChoice> choicesOf(const std::vector<Dunvane::PerformPreset<Settings>>& presets)
{
    std::vector<GrooveChoice> choices;
    for (const auto& preset : presets)
    {
        GrooveChoice choice;
        choice.name = preset.displayName;
        choice.rhythm = preset.settings.rhythm;
        choice.description = describe(preset.settings);
        choices.push_back(std::move(choice));
    }
    return choices;
}
} // namespace

//==============================================================================
void PerformanceToolDialog::applyPreset(int index)
{
    // Works on a copy, so a bad index leaves the settings, the remembered steps and the controls
    // untouched.
    auto candidate = settings;
    if (!putPreset(candidate, index))
        return;

    const auto mode = (size_t)modeIndex();
    presetIndex[mode] = index;
    settings = candidate;
    // Read after the settings are replaced, since it describes the new rhythm. onRotate turns the
    // pattern by the difference from this value, so it has to match the rhythm; a pattern with no
    // even-rhythm rotation starts from 0.
    rotation[mode] = Dunvane::evenRhythmRotation(currentGroove().rhythm).value_or(0);
    // Levels of the previous rhythm must not reach the new preset's steps. The memory is filled
    // again from the grid below, after syncControls.
    stepLevelMemory[mode].clear();
    showOriginalButton.setToggleState(false, juce::dontSendNotification);
    presetEdited[mode] = false;
    syncControls();
    rememberStepLevels();
    updateGrooveDisplay();
    repaint();
}

// Wraps at both ends. With 5 presets, going back from 0 gives -1 % 5 = -1, then 5 - 1 = 4; going
// on from 4 gives 5 % 5 = 0, then 5 % 5 = 0.
void PerformanceToolDialog::stepPreset(int delta)
{
    const auto n = presetCount(settings.mode);
    // The remainder below would otherwise divide by zero.
    if (n == 0)
        return;
    applyPreset((n + (delta + presetIndex[(size_t)modeIndex()]) % n) % n);
    refreshPreview();
}

void PerformanceToolDialog::choosePreset(int index)
{
    // Dropped first, so that closing the picker restores nothing.
    auditionSnapshot.reset();
    setPickerOpen(false);
    applyPreset(index);
    refreshPreview();
}

// Tries a preset without choosing it; a negative index ends the trial and puts back what the
// snapshot holds. Without a snapshot, a negative index just refreshes the preview.
void PerformanceToolDialog::auditionPreset(int index)
{
    const auto mode = (size_t)modeIndex();
    if (index < 0)
    {
        if (auditionSnapshot.has_value())
        {
            settings = auditionSnapshot->settings;
            // Read again once the settings are back, so that the rotation and step levels go to
            // the slot of the restored mode.
            const auto restored = (size_t)modeIndex();
            rotation[restored] = auditionSnapshot->rotation;
            stepLevelMemory[restored] = auditionSnapshot->stepLevels;
            auditionSnapshot.reset();
            syncControls();
            updateGrooveDisplay();
        }
    }
    else
    {
        // Taken at the first trial and kept through the next ones: after trying presets 2, 5 and 7
        // in turn, ending still restores the state from before 2.
        if (!auditionSnapshot.has_value())
            auditionSnapshot = AuditionSnapshot{settings, rotation[mode], stepLevelMemory[mode]};
        // applyPreset records its preset as the current, unedited one. A trial is no choice, so
        // both values are put back, and the display is updated again because applyPreset has
        // already shown the tried index.
        const auto keptIndex = presetIndex[mode];
        const auto keptEdited = presetEdited[mode];
        applyPreset(index);
        presetIndex[mode] = keptIndex;
        presetEdited[mode] = keptEdited;
        updateGrooveDisplay();
        repaint();
    }
    refreshPreview();
}

void PerformanceToolDialog::setPickerOpen(bool open)
{
    if (open == pickerOpen)
        return;
    // Closing without a choice ends the trial. It comes before grooveChoices below, which may
    // build its previews from the settings.
    if (!open && auditionSnapshot.has_value())
        auditionPreset(-1);
    pickerOpen = open;
    groovePicker.setChoices(grooveChoices());
    groovePicker.currentIndex = presetIndex[(size_t)modeIndex()];
    grooveDisplay.pickerOpen = open;
    resized();
    repaint();
}

void PerformanceToolDialog::updateGrooveDisplay()
{
    const auto mode = (size_t)modeIndex();
    grooveDisplay.presetIndex = presetIndex[mode];
    grooveDisplay.edited = presetEdited[mode];
    groovePicker.currentIndex = presetIndex[mode];
    grooveDisplay.repaint();
    groovePicker.repaint();
    resized();
    repaint();
}

//==============================================================================
std::vector<GrooveChoice> PerformanceToolDialog::buildGrooveChoices() const
{
    switch (settings.mode)
    {
    case Dunvane::PerformanceMode::chop: return choicesOf(Dunvane::getChopPresets());
    case Dunvane::PerformanceMode::bassLine: return choicesOf(Dunvane::getBassLinePresets());
    case Dunvane::PerformanceMode::arpeggio:
    default: return choicesOf(Dunvane::getArpeggioPresets());
    }
}

// Builds a mode's list once and then returns it from that mode's cache slot.
std::vector<GrooveChoice> PerformanceToolDialog::grooveChoices()
{
    auto& cache = grooveChoiceCache[(size_t)modeIndex()];
    if (!cache.empty())
        return cache;

    auto choices = buildGrooveChoices();
    // This plain list stays out of the cache, so a later call can still add notes once a preview
    // function is installed.
    if (!groovePreview)
    {
        plainGrooveChoices = choices;
        return choices;
    }

    // Held to 1 to 8 beats: a scope of 0.5 gives 1, 6 stays 6, and 16 gives 8.
    const auto previewBeats = std::min(std::max(scopeBeats, 1.0), 8.0);
    Dunvane::PitchContext context;
    context.rootPitch = 60;
    for (int i = 0; i < (int)choices.size(); ++i)
    {
        auto& choice = choices[(size_t)i];
        choice.previewBeats = previewBeats;
        // The user's settings with one record swapped. The ranges go in after the preset, because
        // putPreset replaces the whole record, its octave range included.
        auto candidate = settings;
        putPreset(candidate, i);
        applyRanges(candidate);
        const auto performance = groovePreview(candidate);
        // The choice stays in the list without notes, so that the later indices still match their
        // presets.
        if (!performance.has_value())
            continue;
        for (const auto& note : performance->notes)
        {
            // Notes without a fixed target are left out, as are those starting at or after the
            // window's end. A note that starts inside keeps its full length, even past the end.
            if (note.target.basis != Dunvane::TargetBasis::fixed || note.startBeat >= previewBeats)
                continue;
            // The sum is clamped, not its parts: octave 5 with an offset of 3 gives 8, which
            // becomes 6.
            const auto octave = juce::jlimit(-6, 6, note.octave + performance->modifiers.registerOffset);
            choice.previewNotes.push_back({note.startBeat, note.durationBeats,
                                           Dunvane::resolvePitch(note.target, octave, context),
                                           (float)note.velocity / 127.0f});
        }
    }
    cache = choices;
    return choices;
}

// Slots 0, 1 and 2 are arpeggio, chop and bass line. The arpeggio keeps the octave count of its
// own record; the other two take theirs from the dialog, and must do so before their lowest notes
// are worked out.
void PerformanceToolDialog::applyRanges(Dunvane::PerformanceToolSettings& target) const
{
    target.chop.octaves = octaveCount[1];
    target.bassLine.octaves = octaveCount[2];
    target.bassLine.tonic = sectionTonic;
    target.bassLine.scaleMask = sectionScaleMask;
    // Lowers the start octave where the range would pass note 108. Octave 3 with 2 octaves gives 3
    // * 12 + 12 = 48; octave 7 with 3 octaves is held to 5 and gives 72, and 72 + 36 = 108.
    const auto lowest = [this](int mode, int octaves) { return std::min(lowestOctave[(size_t)mode], 8 - octaves) * 12 + 12; };
    target.arpeggio.lowestNote = lowest(0, target.arpeggio.octaves);
    target.chop.lowestNote = lowest(1, target.chop.octaves);
    target.bassLine.lowestNote = lowest(2, target.bassLine.octaves);
}

//==============================================================================
void PerformanceToolDialog::onHits()
{
    // While this flag is set, control callbacks return at once, so a value being written to a
    // control isn't read back as the user's edit.
    if (updatingControls)
        return;
    const auto& rhythm = rhythmGrid.pattern;
    // The new even rhythm has none of the user's accents; restoreStepLevels puts them back where a
    // hit falls on a remembered position.
    auto pattern = Dunvane::makeEvenRhythm(rhythm.grid, rhythm.bars, juce::roundToInt(hitsKnob.getValue()),
                                           rotation[(size_t)modeIndex()]);
    restoreStepLevels(pattern);
    pattern.fitToGrid();
    rhythmGrid.pattern = pattern;
    rhythmGrid.repaint();
    readControls(hitsKnob.isMouseButtonDown());
}

void PerformanceToolDialog::onRotate()
{
    if (updatingControls)
        return;
    const auto mode = (size_t)modeIndex();
    const auto n = juce::roundToInt(rotateKnob.getValue());
    // The knob holds an absolute rotation, the pattern is turned by the change: from 2 to 5 turns
    // it by 3, from 5 to 3 by -2.
    rhythmGrid.pattern.rotate(n - rotation[mode]);
    rotation[mode] = n;
    rhythmGrid.pattern.fitToGrid();
    rhythmGrid.repaint();
    // The accents have moved with their steps, so their new positions are remembered too. Entries
    // for the old positions remain.
    rememberStepLevels();
    readControls(rotateKnob.isMouseButtonDown());
}

void PerformanceToolDialog::onGridEdited()
{
    if (updatingControls)
        return;
    rememberStepLevels();
    readControls(false);
}

void PerformanceToolDialog::stepGrid(int delta)
{
    if (updatingControls)
        return;
    const auto& current = rhythmGrid.pattern;
    const auto grid = juce::jlimit(0, 6, (int)current.grid + delta);
    // Already at the first or last grid: the user's rhythm must not be replaced by the plain one
    // below.
    if (grid == current.grid)
        return;

    Dunvane::RhythmPattern pattern;
    pattern.grid = grid;
    pattern.bars = current.bars;
    const auto s = Dunvane::stepsPerBar(grid);
    // Spaces the hits a quarter of the bar apart: 16 steps give k = 4 and hits on 0, 4, 8 and 12.
    // With fewer than 8 steps k is 1, and each step is a hit.
    const auto k = std::max(1, s / 4);
    pattern.steps.assign((size_t)(pattern.bars * s), Dunvane::restLevel);
    for (int i = 0; i < pattern.bars * s; ++i)
        if (s < 4 || i % k == 0)
            pattern.steps[(size_t)i] = Dunvane::hitLevel;

    restoreStepLevels(pattern);
    rotation[(size_t)modeIndex()] = Dunvane::evenRhythmRotation(pattern).value_or(0);
    pattern.fitToGrid();
    rhythmGrid.pattern = pattern;
    rhythmGrid.repaint();
    readControls(false);
}

// The key is the position in 48ths of a beat, so one moment has one key on different grids: step 4
// of 0.25 beats and step 3 of a third of a beat both give 48. Rests are skipped, so a hit that is
// removed and later returns gets its old level back.
void PerformanceToolDialog::rememberStepLevels()
{
    const auto& pattern = rhythmGrid.pattern;
    auto& memory = stepLevelMemory[(size_t)modeIndex()];
    const auto stepBeats = pattern.stepBeats();
    for (size_t i = 0; i < pattern.steps.size(); ++i)
        if (pattern.steps[i] != Dunvane::restLevel)
            memory[(int)std::lround((double)i * stepBeats * 48.0)] = pattern.steps[i];
}

// Changes hits and leaves rests alone. As the memory holds no rest levels, the number of hits
// stays the same; a hit at an unknown position gets the plain level.
void PerformanceToolDialog::restoreStepLevels(Dunvane::RhythmPattern& pattern) const
{
    const auto& memory = stepLevelMemory[(size_t)modeIndex()];
    const auto stepBeats = pattern.stepBeats();
    for (size_t i = 0; i < pattern.steps.size(); ++i)
    {
        if (pattern.steps[i] == Dunvane::restLevel)
            continue;
        const auto found = memory.find((int)std::lround((double)i * stepBeats * 48.0));
        pattern.steps[i] = found != memory.end() ? found->second : Dunvane::hitLevel;
    }
}
