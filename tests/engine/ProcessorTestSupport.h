#pragma once

#include "engine/DunvaneAudioProcessor.h"
#include "engine/SectionParameter.h"
#include "support/SnapshotLifetimeLog.h"
#include "support/SongBuilders.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// What the processor tests share: a private HOME per test (the bridge's
// presence files and the shared auto-advance file live under it, and ctest
// runs tests in parallel processes), processors of a chosen wrapper type, and
// small songs.

namespace Dunvane::test
{
inline std::unique_ptr<DunvaneAudioProcessor>
makeProcessor(juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto processor = std::make_unique<DunvaneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

inline SectionParameter& sectionParameterOf(DunvaneAudioProcessor& processor)
{
    auto* parameter = processor.getSectionParameter();
    EXPECT_NE(parameter, nullptr);
    return *parameter;
}

// A written-mode song of the given Sections, each holding one 4-beat Pattern
// with two fixed notes, named "Section 1", "Section 2", ...
inline Project songWithSections(int count)
{
    std::vector<Section> sections;
    for (int index = 0; index < count; ++index)
    {
        const auto prefix = "note-user-" + juce::String(index);
        sections.push_back(aSection("Section " + juce::String(index + 1))
                               .patterns({aPattern("Pattern").category("Melody").notes(
                                   {aNote(prefix + "-a").at(0.0).lasting(1.0).fixed(60 + index),
                                    aNote(prefix + "-b").at(2.0).lasting(1.0).fixed(64 + index)})}));
    }
    return aProject().named("Test Song").sections(sections);
}

// Records what the processor tells the host.
struct HostDisplayRecorder : juce::AudioProcessorListener
{
    int parameterInfoChanges = 0;
    int nonParameterStateChanges = 0;
    int gestureBegins = 0;
    int gestureEnds = 0;
    std::vector<float> notifiedValues;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float value) override
    {
        notifiedValues.push_back(value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        parameterInfoChanges += details.parameterInfoChanged ? 1 : 0;
        nonParameterStateChanges += details.nonParameterStateChanged ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override
    {
        ++gestureBegins;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override
    {
        ++gestureEnds;
    }
};

// The three playback requests a commit may leave for the audio thread.
struct Requests
{
    bool refresh = false;
    bool restart = false;
    bool resync = false;

    bool operator==(const Requests&) const = default;
};

inline void PrintTo(const Requests& requests, std::ostream* out)
{
    *out << "{refresh " << requests.refresh << ", restart " << requests.restart << ", resync " << requests.resync
         << "}";
}

// Takes the requests as the audio thread would, leaving them clear.
inline Requests takeRequests(DunvaneAudioProcessor& processor)
{
    return {processor.refreshRequested.exchange(false), processor.restartRequested.exchange(false),
            processor.resyncRequested.exchange(false)};
}

class ProcessorTest : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<DunvaneAudioProcessor> processor = makeProcessor();

    // Replaces the song without an undo step and clears what that commit asked of the audio thread.
    void startWith(const Project& project)
    {
        const auto result = processor->replaceProject(project, false, true);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        processor->undoManager.clearUndoHistory();
        takeRequests(*processor);
        processor->pendingSectionSwitch.store(-1);
        processor->pendingPlaybackMode.store(-1);
    }
};

// Step i of the edit storm that the snapshot-lifetime tests run on the message
// thread while an audio thread reads the slots: commits (every other one
// undoable, some changing a Section's length), auditions, cancels and previews.
inline void editStormStep(DunvaneAudioProcessor& processor, Project& song, int i)
{
    song.sections[static_cast<size_t>(i % 3)].sequence[0].notes[0].target.fixedMidiNote = 40 + i % 50;
    song.sections[1].sequence[0].lengthBeats = (i % 4 == 0) ? 8.0 : 4.0;
    ASSERT_TRUE(processor.replaceProject(song, i % 2 == 0, true).wasOk()) << i;
    if (i % 5 == 0)
    {
        ASSERT_TRUE(processor.setAuditionProject(songWithSections(1 + i % 4)).wasOk());
    }
    if (i % 10 == 3)
        processor.cancelAudition();
    if (i % 7 == 0)
        processor.preview.play(processor.getCompiledProjectSnapshot()->sections[0]);
    if (i % 7 == 4)
        processor.stopPreview();
}
} // namespace Dunvane::test
