// The melody dialog opened from the editor's tool rail in a real window under
// Xvfb (skipped without a display): a real click opens it with focus, a real
// Ctrl+Z steps its history and Escape puts back the selection of the opening.

#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/WelcomeDialog.h"
#include "support/UiTestSupport.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/editor/EditorTestSupport.h"

#include <functional>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
Project writtenVerse()
{
    std::vector<NoteEvent> chords;
    for (int chord = 0; chord < 4; ++chord)
        for (const auto interval : {0, 4, 7})
            chords.push_back(aNote("c" + juce::String(chord) + "-" + juce::String(interval))
                                 .at(4.0 * chord)
                                 .lasting(4.0)
                                 .fixed(48 + 5 * (chord % 2) + interval));
    return aProject()
        .pitchSource(PitchSource::written)
        .sections({aSection("Verse").withProgression().patterns(
            {aPattern("Pattern 1")
                 .category("Custom")
                 .length(16.0)
                 .quantized(Quantization::sixteenth)
                 .progression(chords)
                 .notes({aNote("a").at(0.0).lasting(1.0).fixed(72)})})});
}

class MelodyDialogWindowTest : public EditorTest
{
protected:
    // Sends a key through the display until the condition holds: a key can
    // be lost on its way to the window, and sending it again is harmless here.
    static bool pressUntil(juce::Component& target, const char* key, const std::function<bool()>& done)
    {
        return pumpRetryingUntil([&] { return giveKeyboardFocus(target) && runXdotool({"key", key}); }, done);
    }
};
} // namespace

TEST_F(MelodyDialogWindowTest, RealClickOpensItAndRealKeysStepAndCancel)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    startWith(writtenVerse());
    auto editor = openEditor();
    editor->welcomeDialog->setVisible(false);
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return editor->getPeer() != nullptr && editor->isShowing(); }));
    editor->timelineCanvas->setSelectedNoteIds({"section:0:0:a"});

    auto& button = editor->toolRail.buttons[ToolRail::melody];
    ASSERT_TRUE(button.isEnabled());
    const auto melody = [&] { return dynamic_cast<MelodyDialog*>(editor->activeToolPanel.get()); };
    // A lost click is tried again.
    pumpRetryingUntil(
        [&]
        {
            return movePointerOntoUntil(*editor, button.getScreenBounds().getCentre(), [&] { return button.isOver(); })
                   && runXdotool({"click", "1"});
        },
        [&] { return melody() != nullptr; });
    ASSERT_NE(melody(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return melody()->isShowing() && melody()->hasKeyboardFocus(true); }));

    const auto opening = melody()->currentSettings();
    melody()->newIdeaButton.onClick();
    ASSERT_NE(melody()->currentSettings().seed, opening.seed);

    ASSERT_TRUE(pressUntil(*melody(), "ctrl+z", [&] { return melody()->currentSettings() == opening; }));
    ASSERT_TRUE(pressUntil(*melody(), "Escape", [&] { return !melody()->isVisible(); }));
    EXPECT_EQ(editor->timelineCanvas->getSelectedNoteIds(), std::vector<juce::String>{"section:0:0:a"});
    EXPECT_EQ(editor->toolBaseline, nullptr);
    parkPointerOffTheWindow(*editor);
    editor->removeFromDesktop();
}
