/*
 * Drives a SupportDialog against a local HTTP server and checks both what the form shows and what
 * it posts. A test queues the server's reply, opens the dialog, fills it and calls sendRequest(),
 * then pumps the message loop until the answer has changed the form. Replies can be delayed so
 * that the state during sending can be seen. The posted JSON is read back from the server's list
 * of received requests, which keeps growing for the whole test. The remaining tests render the
 * dialog and compare pixels with theme colours.
 */
#include "kit/ui/SupportDialog.h"

#include "kit/Json.h"
#include "kit/ui/DialogTestSupport.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

namespace
{
using namespace Dunvane::test;
using tavrel::SupportDialog;

const juce::String supportPath = "/api/plugin-support";

// With a delay, the test gets control back while the request is still under way; without one, the
// answer may arrive at the next pump.
TestHttpServer::Reply answer(int status, std::string body, int delayMs = 0)
{
    TestHttpServer::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.delayMs = delayMs;
    return reply;
}

class SupportDialogTest : public ThemeTest
{
protected:
    // Every test starts with a dialog that has a service and a named host. Tests that need another
    // setup call makeDialog() again, which replaces it.
    SupportDialogTest()
    {
        makeDialog([] { return juce::String("HostApp"); });
    }

    // A build without a web-service host passes an empty endpoint.
    void makeDialog(std::function<juce::String()> hostName, bool withService = true)
    {
        // The old dialog leaves the parent before the assignment below destroys it.
        if (dialog != nullptr)
            parent.removeChildComponent(dialog.get());

        SupportDialog::Config config{"dunvane",
                                     "Dunvane",
                                     "1.3.9",
                                     "vst3",
                                     "Include current project JSON",
                                     withService ? server.url(supportPath) : juce::String(),
                                     std::move(hostName)};
        dialog =
            std::make_unique<SupportDialog>(std::move(config), tavrel::PlatformInfo{"linux", "x64", "Linux", "5.2"});
        // Reads the snapshot member when called, so a test can change the project after the dialog
        // is built.
        dialog->getProjectJson = [this] { return snapshot; };
        dialog->onClose = [this] { ++closes; };
        // addChildComponent leaves the dialog hidden; open() is what the tests use to show it.
        parent.addChildComponent(*dialog);
        dialog->setBounds(parent.getLocalBounds());
    }

    void fill(const juce::String& reply, const juce::String& description, bool withProject = false)
    {
        dialog->getReplyField().setText(reply);
        dialog->getDescriptionField().setText(description);
        dialog->getProjectOption().setToggleState(withProject, juce::dontSendNotification);
    }

    // Gives a void var when no request has arrived at that index. Its properties then read as
    // empty, so the caller's comparison fails instead of reading past the end of the list.
    juce::var postedDocument(size_t index = 0)
    {
        const auto received = server.received();
        if (received.size() <= index)
            return {};
        juce::var document;
        EXPECT_TRUE(tavrel::json::parse(juce::String(received[index].body), document).wasOk());
        return document;
    }

    // Declared before the dialog, so the server and the parent both outlive it when the fixture is
    // destroyed.
    TestHttpServer server{8, std::chrono::seconds(60)};
    SheetParent parent;
    std::unique_ptr<SupportDialog> dialog;
    juce::String snapshot = "{\"sections\":[]}";
    int closes = 0;
};

// Each case breaks one rule and satisfies the ones checked before it, so the expected text shows
// which check stopped the send. The dialog is opened once: a refused send must leave the form
// enabled and its text untouched, ready for the next case.
TEST_F(SupportDialogTest, FormChecksStopBeforeSendingAndKeepWhatWasTyped)
{
    struct Case
    {
        juce::String reply, description;
        bool withProject;
        juce::String projectSnapshot, status;
    };
    // The padded description has nine characters once trimmed, one short of the limit. The last
    // case has exactly ten and passes that check, then fails because a project snapshot of two
    // spaces counts as none.
    const Case cases[] = {
        {"@x.com", "The notes stop after a tempo change.", false, "{}", "Enter a valid reply email."},
        {"a@b.", "The notes stop after a tempo change.", false, "{}", "Enter a valid reply email."},
        {"a@.b", "The notes stop after a tempo change.", false, "{}", "Enter a valid reply email."},
        {"a@b.co", "  123456789  ", false, "{}", "Describe the issue in at least 10 characters."},
        {"a@b.co", "1234567890", true, "  ", "The current project could not be captured."},
    };

    dialog->open({});
    for (const auto& c : cases)
    {
        snapshot = c.projectSnapshot;
        fill(c.reply, c.description, c.withProject);
        dialog->sendRequest();

        EXPECT_EQ(dialog->getStatusText(), c.status) << c.reply << " / " << c.description;
        EXPECT_TRUE(dialog->isStatusError());
        EXPECT_EQ(dialog->getReplyField().getText(), c.reply);
        EXPECT_EQ(dialog->getDescriptionField().getText(), c.description);
        EXPECT_TRUE(dialog->getSendButton().isEnabled());
    }

    EXPECT_TRUE(server.received().empty());
}

// Ten characters is the shortest description that is accepted. The test also shows that open()
// trims the address it is given, and that a blank requestId leaves the "Reference:" part out of
// the status.
TEST_F(SupportDialogTest, TenCharactersWithoutTheProjectAreSentWithoutIt)
{
    server.queueReply(answer(200, R"({"ok":true,"requestId":""})"));
    dialog->open("  a@b.co ");
    EXPECT_EQ(dialog->getReplyField().getText(), "a@b.co");
    dialog->getDescriptionField().setText("1234567890");
    dialog->sendRequest();

    ASSERT_TRUE(pumpUntil([&] { return dialog->wasSent(); }));
    EXPECT_EQ(dialog->getStatusText(), "Message sent.");
    const auto document = postedDocument();
    EXPECT_EQ(document["reply_email"].toString(), "a@b.co");
    EXPECT_EQ(document["message"].toString(), "1234567890");
    // Passes both when the field is left out and when it is sent empty.
    EXPECT_FALSE(document.hasProperty("project_json") && document["project_json"].toString().isNotEmpty());
}

// An empty endpoint is a normal state here and not an error: the status is neutral, the inputs are
// disabled, and the cancel button is relabelled and still closes the dialog.
TEST_F(SupportDialogTest, WithoutAServiceTheFormSaysSupportIsNotAvailableAndOffersOnlyClose)
{
    makeDialog([] { return juce::String("HostApp"); }, false);
    dialog->open("a@b.co");

    EXPECT_EQ(dialog->getStatusText(), "Support requests are not available in this build.");
    EXPECT_FALSE(dialog->isStatusError());
    for (auto* input : std::initializer_list<juce::Component*>{&dialog->getReplyField(), &dialog->getDescriptionField(),
                                                               &dialog->getProjectOption(), &dialog->getSendButton()})
        EXPECT_FALSE(input->isEnabled());
    EXPECT_EQ(dialog->getCancelButton().getButtonText(), "Close");
    const auto image = render(*dialog);
    saveRendering(image, "dialogs", "support-not-available");

    // A send that reaches it anyway tells the same and asks nobody.
    fill("a@b.co", "The notes stop after a tempo change.");
    dialog->sendRequest();
    // Gives a request that was wrongly started 100 ms to reach the server before the list is
    // checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(dialog->getStatusText(), "Support requests are not available in this build.");
    EXPECT_FALSE(dialog->wasSent());
    EXPECT_TRUE(server.received().empty());

    // triggerClick() delivers the click through the message loop, so the close count has to be
    // waited for.
    dialog->getCancelButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return closes == 1; }));
    EXPECT_FALSE(dialog->isVisible());
}

// The 300 ms delay holds the answer back while the sending state is checked. After success the
// inputs stay disabled, unlike after an error.
TEST_F(SupportDialogTest, SendingDisablesTheFormAndSuccessKeepsItClosed)
{
    server.queueReply(answer(200, R"({"ok":true,"requestId":" R1 "})", 300));
    dialog->open({});
    fill("a@b.co", "The notes stop after a tempo change.", true);
    dialog->sendRequest();

    EXPECT_EQ(dialog->getStatusText(), "Sending securely...");
    EXPECT_FALSE(dialog->isStatusError());
    for (auto* input : std::initializer_list<juce::Component*>{&dialog->getReplyField(), &dialog->getDescriptionField(),
                                                               &dialog->getProjectOption(), &dialog->getSendButton()})
        EXPECT_FALSE(input->isEnabled());

    ASSERT_TRUE(pumpUntil([&] { return dialog->wasSent(); }));
    // The server sent " R1 " with spaces around it; the reference is shown trimmed.
    EXPECT_EQ(dialog->getStatusText(), "Message sent. Reference: R1");
    EXPECT_EQ(dialog->getCancelButton().getButtonText(), "Close");
    EXPECT_EQ(dialog->getSendButton().getButtonText(), "Sent");
    EXPECT_FALSE(dialog->getReplyField().isEnabled());
    EXPECT_FALSE(dialog->getSendButton().isEnabled());
    EXPECT_EQ(postedDocument()["project_json"].toString(), snapshot);

    // A direct call gets past the disabled button, so the dialog itself must refuse a second send.
    // The server still has one request after another 100 ms.
    dialog->sendRequest();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(server.received().size(), 1u);
}

// The message from the error body is shown as it came, and the form is enabled again so that the
// user can retry without typing everything anew.
TEST_F(SupportDialogTest, ServiceErrorIsShownInRedAndTheFormCanBeSentAgain)
{
    server.queueReply(answer(503, R"({"message":"Down"})"));
    dialog->open({});
    fill("a@b.co", "The notes stop after a tempo change.");
    dialog->sendRequest();

    // Waits for the status text to change, since wasSent() is what the tests use to detect
    // success.
    ASSERT_TRUE(pumpUntil([&] { return dialog->getStatusText() != "Sending securely..."; }));
    EXPECT_EQ(dialog->getStatusText(), "Down");
    EXPECT_TRUE(dialog->isStatusError());
    EXPECT_TRUE(dialog->getReplyField().isEnabled());
    EXPECT_TRUE(dialog->getSendButton().isEnabled());

    const auto image = render(*dialog);
    saveRendering(image, "dialogs", "support-error");
    // Text edges are blended with the background, so the check asks for more than eight pixels
    // close to the red ink instead of an exact picture.
    EXPECT_GT(countPixelsNear(image, dialog->getStatusBounds(), tavrel::theme::inkOnSurfaces(tavrel::theme::red), 6),
              8);
}

// An answer that belongs to a dismissed form must not touch the form opened after it. Otherwise
// the new form would claim that a message was sent which the user has not written yet.
TEST_F(SupportDialogTest, EscapeWhileSendingSilencesTheLateAnswerAndOpenStartsAFreshForm)
{
    server.queueReply(answer(200, R"({"ok":true,"requestId":"LATE"})", 400));
    dialog->open({});
    fill("a@b.co", "The notes stop after a tempo change.", true);
    dialog->sendRequest();
    // Escape is pressed once the server holds the request, so there really is an answer on its way
    // to ignore.
    ASSERT_TRUE(server.waitForRequests(1, 5000));

    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(closes, 1);

    // Reopening clears the description, the project option and the status that the dismissed form
    // left behind.
    dialog->open("a@b.co");
    EXPECT_TRUE(dialog->getDescriptionField().getText().isEmpty());
    EXPECT_FALSE(dialog->getProjectOption().getToggleState());
    EXPECT_TRUE(dialog->getStatusText().isEmpty());
    EXPECT_TRUE(dialog->getSendButton().isEnabled());

    // The reply is held for 400 ms, so pumping for 900 ms covers the moment it arrives.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(900);
    EXPECT_TRUE(dialog->getStatusText().isEmpty());
    EXPECT_FALSE(dialog->wasSent());
}

// The version posted is the "5.2" that makeDialog() puts into PlatformInfo. "standalone" is sent
// without a version, while a host name of blanks is sent as "Unknown" and keeps it.
TEST_F(SupportDialogTest, HostVersionGoesWithNamedHostsOnly)
{
    struct Case
    {
        juce::String host;
        juce::String expectedDaw;
        bool hasVersion;
    };
    const Case cases[] = {{"HostApp", "HostApp", true}, {"standalone", "standalone", false}, {"   ", "Unknown", true}};

    // The server's list spans all the cases while the dialog is rebuilt for each, so the index
    // moves on with every send.
    size_t index = 0;
    for (const auto& c : cases)
    {
        makeDialog([host = c.host] { return host; });
        server.queueReply(answer(200, R"({"ok":true})"));
        dialog->open({});
        fill("a@b.co", "The notes stop after a tempo change.");
        dialog->sendRequest();
        ASSERT_TRUE(pumpUntil([&] { return dialog->wasSent(); })) << c.host;

        const auto document = postedDocument(index++);
        EXPECT_EQ(document["daw"].toString(), c.expectedDaw) << c.host;
        EXPECT_EQ(document.hasProperty("daw_version"), c.hasVersion) << c.host;
        if (c.hasVersion)
        {
            EXPECT_EQ(document["daw_version"].toString(), "5.2");
        }
    }
}

// While it has a backdrop, the dialog paints the parent under the veil itself and can be opaque. A
// theme change makes that picture stale, so it is dropped and the dialog turns translucent.
TEST_F(SupportDialogTest, BackdropIsTheParentUnderTheVeilUntilTheThemeChanges)
{
    dialog->open({});
    ASSERT_TRUE(dialog->hasBackdrop());
    EXPECT_TRUE(dialog->isOpaque());

    auto image = render(*dialog);
    saveRendering(image, "dialogs", "support-editing");
    EXPECT_TRUE(coloursNear(image.getPixelAt(3, 3), veilOver(parent.fill), 3));
    const auto panel = dialog->getPanelBounds();
    EXPECT_EQ(panel, juce::Rectangle<int>(420, 253, 520, 314));
    // Sample points are offsets from the panel: 4 in and 60 down reads the body colour, while 5
    // down near the right edge reads the darker strip along the top.
    EXPECT_TRUE(coloursNear(image.getPixelAt(panel.getX() + 4, panel.getY() + 60), tavrel::theme::base, 1));
    EXPECT_TRUE(coloursNear(image.getPixelAt(panel.getRight() - 40, panel.getY() + 5), tavrel::theme::mantle, 1));

    switchTheme(3, 1, parent);
    EXPECT_FALSE(dialog->hasBackdrop());
    EXPECT_FALSE(dialog->isOpaque());
    // Rendered over white this time. With no backdrop, the corner pixel must show the veil over
    // white and not over the parent's fill.
    image = render(*dialog, juce::Colours::white);
    saveRendering(image, "dialogs", "support-after-theme-change");
    EXPECT_TRUE(coloursNear(image.getPixelAt(3, 3), veilOver(juce::Colours::white), 3));
    EXPECT_TRUE(coloursNear(image.getPixelAt(panel.getX() + 4, panel.getY() + 60), tavrel::theme::base, 1));
}

// The delayed reply leaves time to render the sending state before the sent state replaces it. The
// project option is on, so both pictures show it ticked.
TEST_F(SupportDialogTest, RendersEachStateOfTheForm)
{
    server.queueReply(answer(200, R"({"ok":true,"requestId":"R1"})", 300));
    dialog->open("someone@example.com");
    fill("someone@example.com", "The notes stop after a tempo change.", true);
    dialog->sendRequest();
    saveRendering(render(*dialog), "dialogs", "support-sending");
    ASSERT_TRUE(pumpUntil([&] { return dialog->wasSent(); }));

    const auto image = render(*dialog);
    saveRendering(image, "dialogs", "support-sent");
    EXPECT_GT(countPixelsNear(image, dialog->getStatusBounds(), tavrel::theme::inkOnSurfaces(tavrel::theme::green), 6),
              8);
}

// At 12 x 30 there is no room for the panel. The layout must end at zero sizes and not negative
// ones, and painting must still get through.
TEST_F(SupportDialogTest, TinyDialogPlacesEverythingWithZeroSize)
{
    dialog->setBounds(0, 0, 12, 30);
    EXPECT_TRUE(dialog->getPanelBounds().isEmpty());
    EXPECT_EQ(dialog->getSendButton().getWidth(), 0);
    EXPECT_EQ(dialog->getReplyField().getWidth(), 0);
    render(*dialog);
}
} // namespace
