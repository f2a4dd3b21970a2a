// The editor's timer and the previews of open tool dialogs: the dialog's
// playhead follows the processor's preview player, its Play state is turned
// off once the preview has ended, and its Play button hides while the host
// plays.

#include "ui/dialogs/CantheraImportDialog.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/editor/EditorTestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 12000; // half a beat at the 120 BPM of a host without a play head

// Which dialog slot a preview lives in, and the editor's flag for it.
enum class Slot
{
    melody,
    performance,
    canthera
};

struct SlotCase
{
    Slot slot;
    const char* name;
};

void PrintTo(const SlotCase& c, std::ostream* out)
{
    *out << c.name;
}

class ToolDialogPreviewTest : public EditorTest
{
protected:
    ToolDialogPreviewTest()
    {
        startWith(songWithSections(2));
        processor->prepareToPlay(sampleRate, blockSize);
        editor = openEditor();
    }

    ~ToolDialogPreviewTest() override
    {
        editor.reset();
        processor->releaseResources();
    }

    // Opens a dialog in its slot, shown, as a launcher would.
    PreviewingDialog& openDialog(Slot slot)
    {
        std::unique_ptr<PreviewingDialog> dialog;
        if (slot == Slot::melody)
            dialog = std::make_unique<MelodyDialog>(*processor->getProjectSnapshot(), 0, MelodySettings{}, ChordSource::chords, std::optional<BarSet>{});
        else if (slot == Slot::performance)
            dialog = std::make_unique<PerformanceToolDialog>(*processor->getProjectSnapshot(), 0, ChordSource::chords,
                                                                     std::vector<juce::String>{},
                                                                     std::optional<BarSet>{});
        else
            dialog = std::make_unique<CantheraImportDialog>();
        auto& shown = *dialog;
        editor->contentWrapper.addAndMakeVisible(shown);
        (slot == Slot::canthera ? editor->cantheraImportDialog : editor->activeToolPanel) = std::move(dialog);
        return shown;
    }

    bool& flagOf(Slot slot)
    {
        return slot == Slot::canthera ? editor->cantheraPreviewPlaying : editor->toolPreviewPlaying;
    }

    // What a dialog's Play does: the preview player starts on the first
    // Section, the editor's flag is set and the dialog shows Stop.
    double startPreview(PreviewingDialog& dialog, Slot slot)
    {
        const auto& section = processor->getCompiledProjectSnapshot()->sections[0];
        processor->preview.play(section);
        flagOf(slot) = true;
        dialog.setPreviewPlaying(true);
        return section.lengthBeats;
    }

    // One audio block of a host whose transport stands.
    void block()
    {
        audio.setSize(2, blockSize, false, false, true);
        midi.clear();
        processor->processBlock(audio, midi);
    }

    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

class EveryPreviewingDialog : public ToolDialogPreviewTest, public ::testing::WithParamInterface<SlotCase>
{
};

TEST_P(EveryPreviewingDialog, PlayheadFollowsThePlayerUntilThePreviewEnds)
{
    const auto slot = GetParam().slot;
    auto& dialog = openDialog(slot);
    // The tool dialogs are modal: a modal tick still follows their preview.
    if (slot != Slot::canthera)
        dialog.enterModalState(false);

    const auto lengthBeats = startPreview(dialog, slot);
    ASSERT_EQ(lengthBeats, 4.0);

    // Started, but no audio block has taken it up yet: still playing.
    tick();
    EXPECT_TRUE(flagOf(slot));
    EXPECT_TRUE(dialog.isPreviewPlaying());
    EXPECT_EQ(dialog.previewPositionCalls, std::vector<double>{0.0});

    block();
    tick();
    EXPECT_TRUE(flagOf(slot));
    EXPECT_DOUBLE_EQ(dialog.getPreviewPosition(), 0.5 / lengthBeats);
    EXPECT_EQ(dialog.suspendedCalls, (std::vector<bool>{false, false}));

    for (int i = 1; i < 8; ++i) // 4 beats in all
        block();
    ASSERT_FALSE(processor->preview.playing.load());
    tick();
    EXPECT_FALSE(flagOf(slot));
    EXPECT_FALSE(dialog.isPreviewPlaying());
    EXPECT_EQ(dialog.getPreviewPosition(), -1.0);
    EXPECT_EQ(dialog.previewPlayingCalls, (std::vector<bool>{true, false}));

    // Once turned off, later ticks leave the dialog's preview alone.
    const auto positions = dialog.previewPositionCalls.size();
    tick(3);
    EXPECT_EQ(dialog.previewPlayingCalls.size(), 2u);
    EXPECT_EQ(dialog.previewPositionCalls.size(), positions);

    if (slot != Slot::canthera)
        dialog.exitModalState(0);
}

INSTANTIATE_TEST_SUITE_P(ToolDialogPreviewTest, EveryPreviewingDialog,
                         ::testing::Values(SlotCase{Slot::melody, "melody"}, SlotCase{Slot::performance, "performance"},
                                           SlotCase{Slot::canthera, "canthera"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolDialogPreviewTest, EachFlagBelongsToItsOwnSlot)
{
    auto& melody = openDialog(Slot::melody);
    auto& sibling = openDialog(Slot::canthera);
    startPreview(melody, Slot::melody);
    sibling.setPreviewPlaying(true);
    for (int i = 0; i < 8; ++i)
        block();

    // Only the melody dialog believes its preview plays: the sibling dialog's
    // Play state is not the timer's to turn off.
    tick();
    EXPECT_FALSE(editor->toolPreviewPlaying);
    EXPECT_FALSE(melody.isPreviewPlaying());
    EXPECT_TRUE(sibling.isPreviewPlaying());
    EXPECT_TRUE(sibling.previewPositionCalls.empty());

    // A preview stopped from elsewhere is over once a block has let it go.
    startPreview(melody, Slot::melody);
    block();
    processor->stopPreview();
    block();
    tick();
    EXPECT_FALSE(editor->toolPreviewPlaying);
    EXPECT_FALSE(melody.isPreviewPlaying());
}

TEST_F(ToolDialogPreviewTest, HostPlayHidesThePlayButtonAndStopsAPlayingPreview)
{
    auto& dialog = openDialog(Slot::performance);
    // The editor's preview toggle, as the launcher installs it.
    dialog.play = [&](bool play)
    {
        processor->stopPreview();
        editor->toolPreviewPlaying = false;
        dialog.setPreviewPlaying(false);
        if (play)
            startPreview(dialog, Slot::performance);
    };
    startPreview(dialog, Slot::performance);
    block();

    processor->hostIsPlaying.store(true);
    tick();
    EXPECT_FALSE(dialog.isPlayButtonVisible());
    EXPECT_FALSE(dialog.isPreviewPlaying());
    EXPECT_FALSE(editor->toolPreviewPlaying);
    EXPECT_FALSE(processor->preview.active.load());
    tick(2); // already hidden: nothing more to stop
    EXPECT_EQ(dialog.previewPlayingCalls, (std::vector<bool>{true, false}));

    processor->hostIsPlaying.store(false);
    tick();
    EXPECT_TRUE(dialog.isPlayButtonVisible());
    EXPECT_EQ(dialog.suspendedCalls, (std::vector<bool>{true, true, true, false}));
}

TEST_F(ToolDialogPreviewTest, AHiddenDialogIsNotSuspendedButItsEndedPreviewIsTurnedOff)
{
    auto& dialog = openDialog(Slot::melody);
    startPreview(dialog, Slot::melody);
    dialog.setVisible(false);
    processor->hostIsPlaying.store(true);
    tick();
    EXPECT_TRUE(dialog.suspendedCalls.empty());
    EXPECT_TRUE(dialog.isPlayButtonVisible());
    EXPECT_TRUE(editor->toolPreviewPlaying); // not taken up by a block yet

    for (int i = 0; i < 8; ++i)
        block(); // blocks of a standing transport play the preview to its end
    tick();
    EXPECT_FALSE(editor->toolPreviewPlaying);
    EXPECT_FALSE(dialog.isPreviewPlaying());
}

TEST_F(ToolDialogPreviewTest, OtherToolPanelsAndAnEmptySlotAreLeftAlone)
{
    editor->activeToolPanel = std::make_unique<juce::Component>(); // a retouch panel
    editor->contentWrapper.addAndMakeVisible(*editor->activeToolPanel);
    editor->toolPreviewPlaying = true;
    editor->cantheraPreviewPlaying = true;
    tick();
    EXPECT_TRUE(editor->toolPreviewPlaying);
    EXPECT_TRUE(editor->cantheraPreviewPlaying);
}
} // namespace
