#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// Turns one pointer gesture into at most one native file drag: the caller's
// file is prepared only when a drag may really start, checked to be readable
// and handed to the operating system's drag. One process-wide guard keeps
// two native drags from overlapping, since every instance of every plug-in
// of the maker in a host shares the process.
//
// Everything runs on the message thread, the drag's completion included; it
// may arrive long after the source component or the controller are gone and
// reaches them only through weak references.
//
// With the environment variable TAVREL_MIDI_DRAG_TRACE set to exactly "1",
// every step is traced to the standard error stream for support.

namespace tavrel
{
class FileDragController
{
public:
    enum Result
    {
        ignored = 0,
        started = 1,
        unreadableFile = 2,
        startFailed = 3
    };

    // Starts the native drag of the listed files; true when it started. The
    // completion callback runs when the drag has ended.
    using PerformDrag = std::function<bool(const juce::StringArray& files, bool canMoveFiles,
                                           juce::Component* sourceComponent, std::function<void()> completion)>;

    // Milliseconds on a steady clock; only differences count.
    using Clock = std::function<double()>;

    // An empty performDrag uses JUCE's external file drag; an empty clock the
    // system's millisecond counter.
    explicit FileDragController(PerformDrag performDrag = {}, Clock clock = {});

    // A qualifying mouse-down: the gesture may try one drag.
    void beginGesture();

    // Tries the drag of the file that fileProvider prepares. Returns ignored
    // without calling the provider when this gesture already tried, when no
    // gesture began, or while another native drag is still running.
    // onComplete runs when the native drag ends, unless the controller, the
    // source component or the gesture have moved on by then.
    Result start(juce::Component& sourceComponent, std::function<juce::File()> fileProvider,
                 const juce::String& label, std::function<void()> onComplete = {});

    // The status-line text for a result, with a kind word ("Active Section");
    // empty for ignored.
    static juce::String statusText(int result, const juce::String& kind);

    // One trace line, "[Tavrel MIDI drag] <context>: <message>", when tracing is on.
    static void trace(const juce::String& context, const juce::String& message);

    // How long a native drag may block the next one. Some drop targets never
    // answer, and the guard would otherwise hold forever (Linux only).
    static constexpr double guardExpiryMs = 30000.0;

private:
    struct State
    {
        bool gestureConsumed = true;
        std::uint64_t gestureCounter = 0;
    };

    struct Operation
    {
        bool active = false;
        double startedMs = 0.0;
    };

    static std::weak_ptr<Operation>& currentOperation();

    std::shared_ptr<State> state;
    PerformDrag performDrag;
    Clock clock;
};
} // namespace tavrel
