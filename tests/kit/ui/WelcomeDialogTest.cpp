/*
 * Runs the welcome dialog against a telemetry client whose settings live in a temporary folder,
 * and checks when it appears, what it records and how it is drawn. makeClient() and store() use
 * the same folder, so a test can prepare the stored state, let the dialog act through its client
 * and read the result back. Clicks are delivered as posted messages, so the tests pump the message
 * loop before they look at the outcome.
 */
#include "kit/ui/WelcomeDialog.h"

#include "engine/ProductConfig.h"
#include "kit/SettingsStore.h"
#include "kit/ui/DialogTestSupport.h"
#include "kit/ui/ThemeTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using namespace Dunvane::test;
using tavrel::TelemetryClient;
using tavrel::WelcomeDialog;

const juce::String description =
    "Compose complete polyphonic songs, Section by Section. MIDI only. Place it before an instrument. Use ? for "
    "details.";

class WelcomeDialogTest : public ThemeTest
{
protected:
    // Clients made by one test share its temporary folder, so a second client finds what the first
    // one stored. The tests keep the client in a local declared before the dialog, which makes the
    // dialog go first on destruction.
    std::unique_ptr<TelemetryClient> makeClient(const juce::String& productName = "Dunvane")
    {
        // No service host: the client never sends anything.
        auto config = Dunvane::createTelemetryConfig(juce::AudioProcessor::wrapperType_VST3, hostContext, "");
        config.productName = productName;
        TelemetryClient::Dependencies dependencies;
        dependencies.settingsBaseFolder = temporary.get();
        return std::make_unique<TelemetryClient>(std::move(config), std::move(dependencies));
    }

    std::unique_ptr<WelcomeDialog> makeDialog(TelemetryClient& client)
    {
        auto dialog = std::make_unique<WelcomeDialog>(
            client, WelcomeDialog::Config{description, "https://service.example.org/terms"});
        // Collects the address in opened instead of launching a browser.
        dialog->getTermsLink().opener = [this](const juce::String& url) { opened.push_back(url); };
        // Unlike addAndMakeVisible(), this does not show the dialog, so the visibility the tests
        // see is the work of showIfNeeded().
        parent.addChildComponent(*dialog);
        dialog->setBounds(parent.getLocalBounds());
        return dialog;
    }

    tavrel::SettingsStore store() const
    {
        return tavrel::SettingsStore("TAVREL/Dunvane", temporary.get());
    }

    TemporaryFolder temporary;
    tavrel::TelemetryHostContext hostContext;
    SheetParent parent;
    std::vector<juce::String> opened;
};

TEST_F(WelcomeDialogTest, ShowsUnlessThisWelcomeWasSeenAndThenWithTheSwitchOn)
{
    // No stored version, an earlier one, an empty one and the matching one: only the last keeps
    // the dialog hidden.
    const std::optional<juce::String> stored[] = {std::nullopt, juce::String("2026-01-01"), juce::String(""),
                                                  juce::String("2026-08-26")};

    for (const auto& version : stored)
    {
        // Every round uses the same folder, so the section is emptied first; otherwise a version
        // stored by an earlier round would remain.
        store().setSection("telemetry", juce::var(new juce::DynamicObject()));
        if (version)
        {
            ASSERT_TRUE(store().setValue("telemetry", "welcome_version", *version));
        }

        auto client = makeClient();
        auto dialog = makeDialog(*client);
        // Starts the switch in the off position, so finding it on afterwards proves that
        // showIfNeeded() set it.
        dialog->getTelemetrySwitch().setToggleState(false, juce::dontSendNotification);
        const bool expected = !version || *version != "2026-08-26";

        EXPECT_EQ(dialog->showIfNeeded(), expected) << version.value_or("(none)");
        EXPECT_EQ(dialog->isVisible(), expected);
        if (expected)
        {
            EXPECT_TRUE(dialog->getTelemetrySwitch().getToggleState());
        }
    }
}

TEST_F(WelcomeDialogTest, ContinueRecordsTheChoiceAndTheWelcomeSeen)
{
    auto client = makeClient();
    auto dialog = makeDialog(*client);
    std::vector<bool> answers;
    dialog->onContinue = [&](bool shareUsage) { answers.push_back(shareUsage); };
    ASSERT_TRUE(dialog->showIfNeeded());

    dialog->getTelemetrySwitch().setToggleState(false, juce::dontSendNotification);
    dialog->getContinueButton().triggerClick();
    // triggerClick() only posts the click; the callback runs once the message loop is pumped.
    ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));

    // Comparing the whole vector also checks that the callback ran just once.
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(store().getValue("telemetry", "telemetry_enabled"), juce::var(false));
    EXPECT_EQ(store().getValue("telemetry", "consent_version").toString(), "2026-07-10");
    EXPECT_EQ(store().getValue("telemetry", "welcome_version").toString(), "2026-08-26");

    // A new client on the same folder has only the stored settings to go by, so this shows that
    // the recorded version alone suppresses the dialog.
    auto nextClient = makeClient();
    auto next = makeDialog(*nextClient);
    EXPECT_FALSE(next->showIfNeeded());
}

TEST_F(WelcomeDialogTest, EmptyProductNameReadsProduct)
{
    // The name is three spaces, so a name of blanks has to count as empty too.
    auto client = makeClient("   ");
    auto dialog = makeDialog(*client);

    EXPECT_EQ(dialog->getName(), "Welcome to Product");
    EXPECT_EQ(dialog->getTelemetrySwitch().getButtonText(), "Help improve Product");
    EXPECT_EQ(dialog->getTelemetrySwitch().getTooltip(), TelemetryClient::getConsentText());
}

TEST_F(WelcomeDialogTest, TermsLinkOpensThroughTheLauncherOnly)
{
    auto client = makeClient();
    auto dialog = makeDialog(*client);
    dialog->showIfNeeded();

    dialog->getTermsLink().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<juce::String>{"https://service.example.org/terms"});

    // Without a web-service host there is no terms page: the link is not offered.
    WelcomeDialog idle(*client, {description, {}});
    EXPECT_FALSE(idle.getTermsLink().isVisible());
    idle.getTermsLink().opener = [this](const juce::String& url) { opened.push_back(url); };
    idle.getTermsLink().triggerClick();
    // Lets a posted click run before the check, since a late opening would otherwise go unnoticed.
    // The single entry is the one from the first dialog.
    pumpUntilPostedMessagesRan();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(WelcomeDialogTest, PaintsTheSheetInTheThemeColours)
{
    auto client = makeClient();

    for (const auto& [family, mode, name] : {std::tuple{0, 0, "welcome-dark"}, std::tuple{0, 1, "welcome-light"}})
    {
        // The palette is chosen before the dialog is built and shown, so each round draws in its
        // own colours; the fixture restores the start-up palette at the end.
        tavrel::theme::applySelection({family, mode}, false);
        auto dialog = makeDialog(*client);
        dialog->showIfNeeded();
        dialog->sendLookAndFeelChange();

        const auto image = render(*dialog, parent.fill);
        saveRendering(image, "dialogs", name);

        const auto panel = dialog->getPanelBounds();
        EXPECT_EQ(panel.getWidth(), 540);
        // With a width of 540 this centre puts the panel between x 410 and 950, so the pixel at
        // (3, 3) below is on the veil and not on the panel.
        EXPECT_EQ(panel.getCentreX(), 680);
        EXPECT_TRUE(coloursNear(image.getPixelAt(3, 3), veilOver(parent.fill), 3)) << name;
        // Two samples 6 pixels inside the right edge: 20 down is still the mantle band, 60 down is
        // already the base fill.
        EXPECT_TRUE(coloursNear(image.getPixelAt(panel.getRight() - 6, panel.getY() + 20), tavrel::theme::mantle, 1));
        EXPECT_TRUE(coloursNear(image.getPixelAt(panel.getRight() - 6, panel.getY() + 60), tavrel::theme::base, 1));
        EXPECT_GT(dialog->getTelemetrySwitch().getHeight(), 0);
        EXPECT_EQ(dialog->getContinueButton().getWidth(), 88);
    }
}

TEST_F(WelcomeDialogTest, TinyEditorShrinksThePanelAndGivesPiecesNoHeight)
{
    auto client = makeClient();
    auto dialog = makeDialog(*client);
    dialog->setBounds(0, 0, 200, 90);

    const auto panel = dialog->getPanelBounds();
    // The panel leaves 24 of the 200 pixels free across and 8 of the 90 down.
    EXPECT_EQ(panel.getWidth(), 176);
    EXPECT_EQ(panel.getHeight(), 82);
    EXPECT_EQ(dialog->getTelemetrySwitch().getHeight(), 0);
    // Has no expectation on the image: painting pieces without height just has to complete.
    render(*dialog);
}
} // namespace
