#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// Save to Disk: proposes a file name in a sensible folder, opens the save
// dialog without blocking, asks before replacing an existing file, writes the
// bytes through a staged file that replaces the destination only when whole,
// and reports one result.
//
// Every dialog is reached through the Backend, so the conversation can be
// driven without native dialogs. Answers that arrive late (a dialog left open
// while another save began, or while the parent component went away) are
// recognised by generation counters and dropped. Everything runs on the
// message thread.

namespace tavrel
{
class MidiFileSaveController
{
public:
    struct Result
    {
        enum Status
        {
            saved = 0,
            cancelled = 1,
            failed = 2
        };

        int status = cancelled;
        // The destination when saved, or when failed at a known destination.
        juce::File file;
        // The reason, when failed.
        juce::String message;
    };

    using FileCallback = std::function<void(const juce::File&)>;

    struct Backend
    {
        // Shows a save dialog proposing a file; answers the chosen file, or
        // the empty file when cancelled.
        std::function<void(juce::Component& parent, const juce::File& proposed, const juce::String& title,
                           FileCallback answer)>
            chooseFile;
        // Asks whether to replace an existing file; answers true to replace.
        std::function<void(juce::Component& parent, const juce::File& existing, std::function<void(bool)> answer)>
            confirmReplace;
        // Closes whatever dialog is showing.
        std::function<void()> dismiss;
        // Preferred over chooseFile when set; receives the caller's title.
        std::function<void(juce::Component& parent, const juce::File& proposed, const juce::String& title,
                           FileCallback answer)>
            chooseFileTitled;
        // Shows a failure or a declined replacement and lets the user choose
        // another destination; without it such a result ends the save.
        std::function<void(const Result& result, FileCallback answer)> reportProblem;
        // The folder to propose; without it the user's Documents folder.
        std::function<juce::File()> defaultFolder;
        // Told after a successful save, before the result.
        std::function<void(const juce::File& destination)> onSaved;

        bool isComplete() const;
    };

    // Uses backend when it is complete; otherwise the native dialogs.
    explicit MidiFileSaveController(Backend backend = {});
    ~MidiFileSaveController();

    MidiFileSaveController(const MidiFileSaveController&) = delete;
    MidiFileSaveController& operator=(const MidiFileSaveController&) = delete;

    // Starts a save of bytes, abandoning silently any save still running.
    // onDone runs at most once, and never when the save is abandoned.
    void save(juce::Component& parent, const juce::MemoryBlock& bytes, const juce::String& suggestedName,
              const juce::String& kind, const juce::String& title, std::function<void(const Result&)> onDone);

    // Abandons a running save without calling its completion callback.
    void cancel();

    // The status-line text of a result, with a kind word ("Section"); empty
    // when cancelled.
    static juce::String statusText(const Result& result, const juce::String& kind);

    // The native dialogs: JUCE's file chooser and a themed alert window.
    static Backend defaultBackend();

private:
    class State;
    std::shared_ptr<State> state;
};
} // namespace tavrel
