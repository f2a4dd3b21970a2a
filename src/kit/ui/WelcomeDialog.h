#pragma once

#include "kit/TelemetryClient.h"
#include "kit/ui/DialogParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavrel
{
// The first-run sheet: what the plug-in is, and whether the user agrees to
// anonymous usage data (on by default). "Continue" records the answer and the
// welcome text seen in the telemetry client's settings, so the sheet returns
// only when the welcome version changes. It has no other way out: no close
// button, no keys. Message thread only.
class WelcomeDialog : public juce::Component
{
public:
    struct Config
    {
        juce::String description;
        juce::String termsUrl; // empty when this build has no web-service host
    };

    class DialogButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                  bool highlighted, bool down) override;
        void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    };

    class ToggleLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    };

    // The terms link, drawn bold without underline; it opens through the
    // kit's launcher.
    class LinkButton : public dialogs::LauncherLink
    {
    public:
        using dialogs::LauncherLink::LauncherLink;

        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    };

    WelcomeDialog(TelemetryClient& telemetry, Config config);
    ~WelcomeDialog() override;

    // Shows the sheet, switch on, when the stored welcome version differs
    // from the configured one; true when it is showing.
    bool showIfNeeded();

    std::function<void(bool shareUsage)> onContinue;

    juce::ToggleButton& getTelemetrySwitch() noexcept
    {
        return telemetrySwitch;
    }
    LinkButton& getTermsLink() noexcept
    {
        return termsLink;
    }
    juce::TextButton& getContinueButton() noexcept
    {
        return continueButton;
    }
    const juce::String& getProductName() const noexcept
    {
        return productName;
    }
    juce::Rectangle<int> getPanelBounds() const;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void applyTheme();
    void continueClicked();

    TelemetryClient& telemetry;
    const juce::String productName;
    const juce::String description;

    DialogButtonLookAndFeel buttonLookAndFeel;
    ToggleLookAndFeel toggleLookAndFeel;
    juce::ToggleButton telemetrySwitch;
    LinkButton termsLink;
    juce::TextButton continueButton{"Continue"};

    juce::Rectangle<int> descriptionBounds, headingBounds, consentBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WelcomeDialog)
};
} // namespace tavrel
