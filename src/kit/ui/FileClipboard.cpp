/*
 * Checks a file, hands it to the system's clipboard code and reports the outcome to the log and
 * then to the caller, with a refused file skipping the clipboard but taking the same reporting
 * path.
 */
#include "kit/ui/FileClipboard.h"

#include "kit/ui/FileClipboardPlatform.h"

namespace tavrel
{
void FileClipboard::copyFile(const juce::File& file, juce::Component* owner,
                             std::function<void(const Result&)> onDone)
{
    Result result;

    if (file.existsAsFile() && file.getSize() > 0)
        result = publishFileDrop(file, owner);
    else
        result = {false, "validation", "The MIDI file is missing or empty."};

    complete(result, std::move(onDone));
}

juce::String FileClipboard::statusText(const Result& result, const juce::String& kind)
{
    if (result.ok)
        return kind + " MIDI file copied to clipboard.";
    return "Could not copy " + kind + " MIDI file. " + result.message + " Use Save to Disk.";
}

FileClipboard::Result FileClipboard::publishFileDrop(const juce::File& file, juce::Component* owner)
{
    return detail::publishFileOnClipboard(file, owner);
}

void FileClipboard::complete(const Result& result, std::function<void(const Result&)> onDone)
{
    juce::Logger::writeToLog("MIDI file clipboard [" + result.stage
                             + "]: " + (result.ok ? juce::String("file published") : result.message));

    // The result is captured by value because the callback runs from a later message, when
    // copyFile's local result is gone.
    juce::MessageManager::callAsync([result, onDone = std::move(onDone)] {
        if (onDone)
            onDone(result);
    });
}
} // namespace tavrel
