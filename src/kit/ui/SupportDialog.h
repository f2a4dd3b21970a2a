#pragma once

#include "kit/PlatformInfo.h"
#include "kit/SupportRequestClient.h"
#include "kit/ui/RoundedShapes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavrel
{
// The editor's contact form, shown as a sheet over the whole editor: a reply
// address, a description and optionally a snapshot of the current project,
// sent to the maker's support service. The owner creates it once, keeps it as
// a hidden child covering the editor and shows it with open().
//
// Message thread only. The request runs on the client's thread; its answer
// comes back through a safe pointer, so a dialog destroyed or closed
// meanwhile receives nothing.
class SupportDialog : public juce::Component
{
public:
    struct Config
    {
        juce::String productId;
        juce::String productName;
        juce::String version;
        juce::String pluginFormat;
        juce::String projectOptionLabel;
        juce::String endpointUrl; // empty when this build has no web-service host
        std::function<juce::String()> hostName;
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

    class RoundedInputLookAndFeel : public theme::RoundedShapes<juce::LookAndFeel_V4>
    {
    public:
        void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
        void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    };

    // platformInfo replaces the running machine's for tests.
    explicit SupportDialog(Config config, PlatformInfo platformInfo = currentPlatformInfo());
    ~SupportDialog() override;

    // Shows a fresh form with the reply address prefilled (trimmed); a request
    // still on its way is cancelled and delivers nothing. In a build without
    // a web-service host the form says that support requests are not
    // available and offers only Close.
    void open(const juce::String& replyEmail);

    // Checks the form and sends it; the Send button's click.
    void sendRequest();

    // Shows the service's answer.
    void handleResponse(const SupportResponse& response);

    // Hides the sheet from any state; the Cancel button and Escape.
    void close();

    std::function<juce::String()> getProjectJson;
    std::function<void()> onClose;

    // For tests and the owner's layout.
    juce::TextEditor& getReplyField() noexcept
    {
        return replyField;
    }
    juce::TextEditor& getDescriptionField() noexcept
    {
        return descriptionField;
    }
    juce::ToggleButton& getProjectOption() noexcept
    {
        return projectOption;
    }
    juce::TextButton& getCancelButton() noexcept
    {
        return cancelButton;
    }
    juce::TextButton& getSendButton() noexcept
    {
        return sendButton;
    }
    const juce::String& getStatusText() const noexcept
    {
        return statusText;
    }
    bool isStatusError() const noexcept
    {
        return statusIsError;
    }
    bool wasSent() const noexcept
    {
        return sent;
    }
    juce::Rectangle<int> getPanelBounds() const;
    juce::Rectangle<int> getStatusBounds() const noexcept
    {
        return statusBounds;
    }
    bool hasBackdrop() const noexcept
    {
        return backdrop.isValid();
    }

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

private:
    void applyTheme();
    void setInputsEnabled(bool enabled);
    void setStatus(const juce::String& text, bool isError);
    void dropBackdrop();

    const Config config;
    SupportRequestClient client;

    DialogButtonLookAndFeel buttonLookAndFeel;
    ToggleLookAndFeel toggleLookAndFeel;
    RoundedInputLookAndFeel inputLookAndFeel;

    juce::TextEditor replyField{"Reply email"};
    juce::TextEditor descriptionField{"Problem description"};
    juce::ToggleButton projectOption;
    juce::TextButton cancelButton{"Cancel"};
    juce::TextButton sendButton{"Send to TAVREL"};

    juce::String statusText;
    bool statusIsError = false;
    bool sent = false;
    juce::Image backdrop;

    juce::Rectangle<int> replyLabelBounds, descriptionLabelBounds, noteBounds, statusBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SupportDialog)
};
} // namespace tavrel
