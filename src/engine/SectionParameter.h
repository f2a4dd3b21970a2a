#pragma once

#include "model/SongRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

// The one host parameter, "activeSection": one step per Section of the
// current song, in order, then a last step "Auto-Advance". The steps follow
// the song as it is edited, so every call reads the Section count from the
// processor's current Project snapshot instead of caching it.
//
// JUCE 7.0.5's VST3 wrapper asks a parameter for its step count once, when it
// builds the controller's parameter list, and never again. A song that gains
// or loses Sections would leave the host snapping to stale steps, so the
// parameter tells the host it is continuous (isDiscrete false); the texts and
// the value <-> index mapping below still describe the real steps, and the
// host reaches every Section through them.
//
// Threads:
// - setValue: any thread the host uses for parameter changes.
// - getValue: any thread, the audio thread included (one atomic float).
// - getSectionCount, indexForValue (member), valueForIndex (member),
//   getSectionIndex: message thread, and also the audio thread as long as the
//   processor guarantees that the snapshot the source hands out is never
//   released last there (its retirement list keeps replaced snapshots alive).
//   They allocate nothing and take no lock of ours.
// - getText, getValueForText, getAllValueStrings: message thread or the host's
//   UI threads; they build Strings.
// - The static mapping helpers are pure and may run anywhere.

namespace Dunvane
{
class SectionParameter : public juce::RangedAudioParameter
{
public:
    // Hands out the processor's current Project snapshot (empty when there is
    // none). Called on every query; it must not allocate, since the audio
    // thread may reach it through getSectionIndex.
    using ProjectSource = std::function<std::shared_ptr<const Project>()>;

    static constexpr const char* parameterIdentifier = "activeSection";
    static constexpr int parameterVersionHint = 1;
    static constexpr const char* autoAdvanceText = "Auto-Advance";

    explicit SectionParameter(ProjectSource currentProject);
    ~SectionParameter() override;

    // The mapping between a normalised value and a step, for a song of
    // sectionCount Sections. Index sectionCount means Auto-Advance; below it,
    // the Section of that index. Shared with the block callback, which maps the
    // value against the Project it loaded for the block.
    //
    // indexForValue: 0 without Sections; otherwise sectionCount * value
    // (single precision) rounded as juce::roundToInt does, limited to
    // 0..sectionCount.
    static int indexForValue(float value, int sectionCount) noexcept;
    // valueForIndex: 0 without Sections; otherwise the index limited to
    // 0..sectionCount, divided by sectionCount.
    static float valueForIndex(int index, int sectionCount) noexcept;

    // The number of Sections in the current snapshot; 0 without a snapshot.
    int getSectionCount() const;

    // The mapping against the current snapshot's Section count.
    int indexForValue(float value) const;
    float valueForIndex(int index) const;

    // The step the parameter stands on now.
    int getSectionIndex() const;

    // The text of step i: the Section's name, "Section " + (i + 1) for an
    // unnamed one, or "Auto-Advance" for i == sectionCount.
    static juce::String textForIndex(const Project* project, int index);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    juce::StringArray getAllValueStrings() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

private:
    std::shared_ptr<const Project> snapshot() const;

    ProjectSource currentProject;
    std::atomic<float> value{0.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SectionParameter)
};
} // namespace Dunvane
