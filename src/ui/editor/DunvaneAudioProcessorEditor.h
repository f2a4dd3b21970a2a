#pragma once

#include "dunvane/BuildInfo.h"
#include "engine/DunvaneAudioProcessor.h"
#include "kit/ui/HelpDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's window for now: it shows the instance and its Sections and
// keeps the processor's promises that any editor makes. While it exists it
// refreshes when a peer instance moves this one; when it goes, nothing it
// started (a preview, an audition) keeps playing. Message thread only.
class DunvaneAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::ChangeListener
{
public:
    class TimelineCanvas;

    explicit DunvaneAudioProcessorEditor(DunvaneAudioProcessor& processor);
    ~DunvaneAudioProcessorEditor() override;

    // The processor's editor factory (DunvaneAudioProcessor::setEditorFactory).
    static juce::AudioProcessorEditor* create(DunvaneAudioProcessor& processor);

    // Dunvane's help: its topics and shortcuts, the MCP text, the version and
    // the maker's site on serviceHost (empty: links stay idle).
    static tavrel::HelpDialogConfig
    makeHelpDialogConfig(const juce::String& serviceHost = Dunvane::BuildInfo::webServiceHost,
                         const juce::String& chatInviteUrl = Dunvane::BuildInfo::chatInviteUrl);

    void paint(juce::Graphics& g) override;

    // What the window shows: the instance name and the active Section.
    juce::String getSummaryText() const;
    int getRefreshCount() const noexcept
    {
        return refreshCount;
    }

private:
    void refreshFromSong();
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    DunvaneAudioProcessor& dunvane;
    juce::String summary;
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DunvaneAudioProcessorEditor)
};
