#include "engine/ProductConfig.h"
#include "kit/ui/DialogTestSupport.h"
#include "kit/ui/HelpDialog.h"
#include "kit/ui/SupportDialog.h"
#include "kit/ui/ThemeTestSupport.h"
#include "kit/ui/WelcomeDialog.h"
#include "support/TestHttpServer.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include <gtest/gtest.h>

// The three sheets over a real 1360 × 820 window under Xvfb: keyboard focus,
// keys through the window's peer, and the X clipboard read by another program.

using namespace Dunvane::test;

namespace
{
class DialogWindowTest : public ThemeTest
{
protected:
    void openWindow()
    {
        window = std::make_unique<SheetParent>();
        window->setOpaque(true);
        window->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible(true);
        peer = window->getPeer();
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(pumpUntil([this] { return window->isShowing(); }, 2000));
    }

    ~DialogWindowTest() override
    {
        if (window != nullptr)
            window->removeFromDesktop();
    }

    // Focus arrives when the X server says so.
    static bool focusArrives(juce::Component& target)
    {
        return pumpUntil([&] { return target.hasKeyboardFocus(false); }, 2000);
    }

    bool press(const juce::KeyPress& key)
    {
        return peer->handleKeyPress(key);
    }

    std::unique_ptr<SheetParent> window;
    juce::ComponentPeer* peer = nullptr;
};

TEST_F(DialogWindowTest, TabWalksTheSupportFormAndEscapeClosesIt)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    openWindow();
    // A build with a service (a closed local port: every check here fails
    // before anything is sent); without one the form offers only Close.
    const auto endpoint = "http://127.0.0.1:" + juce::String(TestHttpServer::closedPort()) + "/api/plugin-support";
    tavrel::SupportDialog dialog({"dunvane", "Dunvane", "1.3.9", "vst3", "Include current project JSON", endpoint, {}});
    int closes = 0;
    dialog.onClose = [&] { ++closes; };
    window->addChildComponent(dialog);
    dialog.setBounds(window->getLocalBounds());

    dialog.open({});
    ASSERT_TRUE(focusArrives(dialog.getReplyField()));

    const juce::KeyPress tab(juce::KeyPress::tabKey);
    for (auto* next : std::initializer_list<juce::Component*>{&dialog.getDescriptionField(), &dialog.getProjectOption(),
                                                              &dialog.getCancelButton(), &dialog.getSendButton()})
    {
        press(tab);
        EXPECT_TRUE(focusArrives(*next)) << next->getName() << " / " << next->getTitle();
    }

    // A failed check sends the focus back to the field at fault.
    dialog.getReplyField().setText("@x.com");
    dialog.getDescriptionField().setText("The notes stop after a tempo change.");
    dialog.sendRequest();
    EXPECT_TRUE(focusArrives(dialog.getReplyField()));
    dialog.getReplyField().setText("a@b.co");
    dialog.getDescriptionField().setText("too short");
    dialog.sendRequest();
    EXPECT_TRUE(focusArrives(dialog.getDescriptionField()));

    press(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(closes, 1);
}

TEST_F(DialogWindowTest, HelpClosesOnEscapeAndCopiesTheIdToTheXClipboard)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!juce::File("/usr/bin/xclip").existsAsFile())
        GTEST_SKIP() << "needs xclip";
    openWindow();

    tavrel::HelpDialog dialog(DunvaneAudioProcessorEditor::makeHelpDialogConfig("", ""));
    window->addAndMakeVisible(dialog);
    dialog.setBounds(window->getLocalBounds());
    auto& content = dialog.getContent();
    const juce::String id = "dunvane-" + juce::Uuid().toString().substring(0, 8);
    content.instanceId = id;
    content.instanceIdLabel.setText(id, juce::dontSendNotification);
    dialog.resized();
    dialog.grabKeyboardFocus();
    ASSERT_TRUE(focusArrives(dialog));

    content.copyIdButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return content.copyIdButton.getButtonText() == "Copied"; }, 2000));

    // JUCE leaves its claim on the clipboard in Xlib's output buffer; a round
    // trip to the server (the pointer query) sends it before xclip asks, as a
    // running host's event loop soon would. JUCE answers the server's requests
    // for the clipboard on this thread, so the loop keeps running while xclip
    // reads it.
    juce::ignoreUnused(juce::Desktop::getMousePosition());
    juce::ChildProcess xclip;
    ASSERT_TRUE(xclip.start(juce::StringArray{"xclip", "-selection", "clipboard", "-o"}));
    ASSERT_TRUE(pumpUntil([&] { return !xclip.isRunning(); }, 5000));
    EXPECT_EQ(xclip.readAllProcessOutput().trim(), id);

    int closes = 0;
    dialog.onClose = [&] { ++closes; };
    press(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(closes, 1);
}

TEST_F(DialogWindowTest, WelcomeIgnoresEscapeAndLeavesOnlyThroughContinue)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    openWindow();
    TemporaryFolder temporary;
    tavrel::TelemetryHostContext hostContext;
    auto config = Dunvane::createTelemetryConfig(juce::AudioProcessor::wrapperType_VST3, hostContext, "");
    tavrel::TelemetryClient::Dependencies dependencies;
    dependencies.settingsBaseFolder = temporary.get();
    tavrel::TelemetryClient telemetry(std::move(config), std::move(dependencies));

    tavrel::WelcomeDialog dialog(telemetry, {"Dunvane writes MIDI.", {}});
    window->addChildComponent(dialog);
    dialog.setBounds(window->getLocalBounds());
    ASSERT_TRUE(dialog.showIfNeeded());
    dialog.getContinueButton().grabKeyboardFocus();
    ASSERT_TRUE(focusArrives(dialog.getContinueButton()));

    press(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(dialog.isVisible());

    press(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([&] { return !dialog.isVisible(); }, 2000));
    EXPECT_FALSE(telemetry.shouldShowWelcome());
}
} // namespace
