#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Puts a file on the system clipboard as a file, the form in which file
// managers copy files, so the user can paste it into a host's track, a folder
// or another program. Knows nothing of songs: it takes a file and a kind word
// for the messages.
//
// Windows: a CF_HDROP file drop. Linux: the X11 CLIPBOARD, served by a window
// of our own on its own display connection as a URI list (which file
// managers and hosts paste), GNOME's copied-files form and the plain path.
// On Linux the data lives in this process, so the clipboard serves the file
// while the plug-in stays loaded, until another program takes the clipboard.
//
// Everything runs on the message thread.

namespace tavrel
{
class FileClipboard
{
public:
    struct Result
    {
        bool ok = false;
        // "validation" when the file was refused before any clipboard work,
        // otherwise the clipboard route: "Windows CF_HDROP", "X11 clipboard".
        juce::String stage;
        // Empty when ok; otherwise the reason.
        juce::String message;
    };

    // Copies file to the clipboard. owner, when given and on screen, owns
    // the clipboard on Windows. onDone always runs later on the message
    // thread, never before copyFile returns; a caller that may be gone by
    // then captures itself weakly.
    static void copyFile(const juce::File& file, juce::Component* owner, std::function<void(const Result&)> onDone);

    // The status-line text of a result, with a kind word ("Section").
    static juce::String statusText(const Result& result, const juce::String& kind);

private:
    static Result publishFileDrop(const juce::File& file, juce::Component* owner);
    static void complete(const Result& result, std::function<void(const Result&)> onDone);
};
} // namespace tavrel
