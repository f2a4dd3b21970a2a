/*
 * Drives the real dialogs through their own calls and checks a few pixels of the result. Each turn
 * of a variant loop switches the process-wide theme first and then builds a new dialog inside the
 * fixture's parent, so no dialog carries colours over from another theme. The support test takes
 * one dialog through editing, error, sending and sent, in that order, while the welcome test
 * shares one telemetry client among its dialogs.
 */
#include "engine/ProductConfig.h"
#include "kit/ui/DialogTestSupport.h"
#include "kit/ui/SupportDialog.h"
#include "kit/ui/ThemeTestSupport.h"
#include "kit/ui/WelcomeDialog.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

// The support form in each of its states and the welcome sheet, in every
// theme variant, written as PNG renderings and sampled at known places.

namespace
{
using namespace Dunvane::test;

class DialogRenderingsTest : public ThemeTest
{
protected:
    // The veil, the panel's base and its header's mantle.
    static void expectSheetColours(const juce::Image& image, juce::Rectangle<int> panel, const juce::Colour below,
                                   const juce::String& name)
    {
        // The three points keep clear of text: a corner outside the panel, the header near its
        // right edge and the body near its left edge. The veil is a blend, so it is allowed 3 for
        // rounding where the flat colours are allowed 1.
        EXPECT_TRUE(coloursNear(image.getPixelAt(3, 3), veilOver(below), 3)) << name;
        EXPECT_TRUE(coloursNear(image.getPixelAt(panel.getRight() - 6, panel.getY() + 20), tavrel::theme::mantle, 1))
            << name;
        EXPECT_TRUE(coloursNear(image.getPixelAt(panel.getX() + 6, panel.getCentreY()), tavrel::theme::base, 1))
            << name;
    }

    SheetParent parent;
};

TEST_F(DialogRenderingsTest, SupportFormInEveryStateAndVariant)
{
    for (int variant = 0; variant < tavrel::theme::variantCount; ++variant)
    {
        // Variants run family by family with two modes each: variant 5 is family 2, mode 1. The
        // variants() table must keep the same order, or a picture is saved under another variant's
        // id.
        tavrel::theme::applySelection({variant / 2, variant % 2}, false);
        const juce::String id = tavrel::theme::variants()[(size_t)variant].id;

        // A closed local port: nothing leaves the machine, and the dialog is
        // gone before the client's "could not reach" answer is delivered.
        const auto endpoint = "http://127.0.0.1:" + juce::String(TestHttpServer::closedPort()) + "/api/plugin-support";
        tavrel::SupportDialog dialog(
            {"dunvane", "Dunvane", "1.3.9", "vst3", "Include current project JSON", endpoint, {}});
        dialog.getProjectJson = [] { return juce::String("{}"); };
        parent.addChildComponent(dialog);
        dialog.setBounds(parent.getLocalBounds());
        dialog.open({});
        const auto panel = dialog.getPanelBounds();

        auto image = render(dialog);
        saveRendering(image, "dialogs", "support-" + id + "-editing");
        expectSheetColours(image, panel, parent.fill, id);

        // This address fails the form's own check, so the first send ends in the error state. The
        // corrected one below gets through with the description left as typed.
        dialog.getReplyField().setText("someone@example");
        dialog.getDescriptionField().setText("The notes stop after a tempo change.");
        dialog.sendRequest();
        image = render(dialog);
        saveRendering(image, "dialogs", "support-" + id + "-error");
        EXPECT_GT(countPixelsNear(image, dialog.getStatusBounds(), tavrel::theme::inkOnSurfaces(tavrel::theme::red), 6),
                  8)
            << id;

        dialog.getReplyField().setText("someone@example.com");
        dialog.getProjectOption().setToggleState(true, juce::dontSendNotification);
        dialog.sendRequest();
        // The status changes within sendRequest, before any answer. Asserting it keeps a refused
        // form from being saved as the sending picture.
        ASSERT_EQ(dialog.getStatusText(), "Sending securely...");
        image = render(dialog);
        saveRendering(image, "dialogs", "support-" + id + "-sending");
        EXPECT_GT(countPixelsNear(image, dialog.getStatusBounds(),
                                  tavrel::theme::inkOnSurfaces(tavrel::theme::state().accentColour), 6),
                  8)
            << id;

        // A closed port cannot answer 200, so the success is handed in directly.
        dialog.handleResponse({true, 200, {}, "R1"});
        image = render(dialog);
        saveRendering(image, "dialogs", "support-" + id + "-sent");
        EXPECT_GT(
            countPixelsNear(image, dialog.getStatusBounds(), tavrel::theme::inkOnSurfaces(tavrel::theme::green), 6), 8)
            << id;
    }
}

TEST_F(DialogRenderingsTest, WelcomeSheetInEveryVariant)
{
    // Declared before the client so that it is destroyed after it: the client's settings live in
    // this folder.
    TemporaryFolder temporary;
    tavrel::TelemetryHostContext hostContext;
    auto config = Dunvane::createTelemetryConfig(juce::AudioProcessor::wrapperType_VST3, hostContext, "");
    tavrel::TelemetryClient::Dependencies dependencies;
    dependencies.settingsBaseFolder = temporary.get();
    tavrel::TelemetryClient telemetry(std::move(config), std::move(dependencies));

    for (int variant = 0; variant < tavrel::theme::variantCount; ++variant)
    {
        tavrel::theme::applySelection({variant / 2, variant % 2}, false);
        const juce::String id = tavrel::theme::variants()[(size_t)variant].id;

        tavrel::WelcomeDialog dialog(telemetry, {"Compose complete polyphonic songs, Section by Section. MIDI only. "
                                                 "Place it before an instrument. Use ? for details.",
                                                 "https://service.example.org/terms"});
        parent.addChildComponent(dialog);
        dialog.setBounds(parent.getLocalBounds());
        // Nothing here presses Continue, so the shared client still asks for the welcome in each
        // variant.
        ASSERT_TRUE(dialog.showIfNeeded());

        const auto image = render(dialog, parent.fill);
        saveRendering(image, "dialogs", "welcome-" + id);
        expectSheetColours(image, dialog.getPanelBounds(), parent.fill, id);
    }
}
} // namespace
