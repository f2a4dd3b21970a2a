/*
 * Carries out at most one file drag per pointer gesture. beginGesture arms the controller; start
 * then uses up the gesture, checks a guard shared by the whole process, asks the caller for the
 * file, tests it and passes its path or URI to the native drag. The guard is an Operation that
 * start marks active and that the drag's completion, or a failed start, marks inactive.
 */
#include "kit/ui/FileDragController.h"

#include "kit/FileDropData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TAVREL_SOURCE_REVISION
#define TAVREL_SOURCE_REVISION "unknown"
#endif

namespace tavrel
{
namespace
{
// The build at hand: the plug-in and the kit come from one repository, so
// both carry its commit; Debian's JUCE has no commit id, so its version
// stands in for one.
juce::String buildIdentification()
{
    const juce::String revision(TAVREL_SOURCE_REVISION);
    const auto juceVersion = juce::String(JUCE_MAJOR_VERSION) + "." + juce::String(JUCE_MINOR_VERSION) + "."
                             + juce::String(JUCE_BUILDNUMBER);

    return "build=plugin:" + revision + ",kit:" + revision + ",juce:" + juceVersion + " "
           + juce::SystemStats::getJUCEVersion();
}

bool isReadableFile(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() < 1)
        return false;

    // Opening the file is the real test, since a file can exist with a size and still deny
    // reading.
    juce::FileInputStream stream(file);
    return stream.openedOk();
}

// What the native drag receives for a file. JUCE's X11 drag writes "file://"
// and the raw path into its URI list, which a drop target decodes wrongly
// when the path holds a space or a "%"; an entry that already is a URI is
// passed through unchanged.
juce::String dragArgumentFor(const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    return fileUri(file.getFullPathName());
#else
    return file.getFullPathName();
#endif
}

constexpr bool guardCanExpire()
{
#if JUCE_LINUX || JUCE_BSD
    return true;
#else
    return false;
#endif
}
} // namespace

// The state sits behind a shared pointer so that a completion can hold it weakly and notice that
// the controller is gone.
FileDragController::FileDragController(PerformDrag performDragToUse, Clock clockToUse)
    : state(std::make_shared<State>()),
      performDrag(std::move(performDragToUse)),
      clock(std::move(clockToUse))
{
    if (!performDrag)
        performDrag = [](const juce::StringArray& files, bool canMoveFiles, juce::Component* source,
                         std::function<void()> completion) {
            return juce::DragAndDropContainer::performExternalDragDropOfFiles(files, canMoveFiles, source,
                                                                               std::move(completion));
        };

    if (!clock)
        clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
}

// The static pointer is weak, so it does not keep an operation alive. The completion handed to the
// native drag does, and if that callback is destroyed without running, the guard frees itself.
std::weak_ptr<FileDragController::Operation>& FileDragController::currentOperation()
{
    static std::weak_ptr<Operation> operation;
    return operation;
}

void FileDragController::beginGesture()
{
    state->gestureConsumed = false;
    ++state->gestureCounter;
}

FileDragController::Result FileDragController::start(juce::Component& sourceComponent,
                                                     std::function<juce::File()> fileProvider,
                                                     const juce::String& label, std::function<void()> onComplete)
{
    if (state->gestureConsumed)
        return ignored;
    // Marked before the checks below, so a refused or failed attempt also uses up the gesture and
    // further mouse moves do not retry.
    state->gestureConsumed = true;

    const auto context = label + " gesture=" + juce::String(state->gestureCounter);

    if (const auto running = currentOperation().lock(); running != nullptr && running->active)
    {
        // With a drag started at 10000 ms, a try at 40000 is still ignored and one at 40001 goes
        // on. The new operation then replaces the old one as guard, and a late completion of the
        // old drag clears only its own flag.
        if (guardCanExpire() && clock() - running->startedMs > guardExpiryMs)
        {
            trace(context, "guard expired");
        }
        else
        {
            trace(context, "ignored: another native drag is active");
            return ignored;
        }
    }

    const auto file = fileProvider ? fileProvider() : juce::File();
    const auto size = file.existsAsFile() ? file.getSize() : juce::int64{0};

    trace(context, buildIdentification() + " peer="
                       + (sourceComponent.getPeer() != nullptr ? "present" : "missing")
                       + " file=" + file.getFullPathName() + " bytes=" + juce::String(size));

    if (!isReadableFile(file))
    {
        trace(context, "invalid or unreadable file");
        return unreadableFile;
    }

    const auto argument = dragArgumentFor(file);
    trace(context, "argument=" + argument);

    // The guard is in place before performDrag is called, so a completion that runs before that
    // call returns still finds it active and can clear it.
    auto operation = std::make_shared<Operation>();
    operation->active = true;
    operation->startedMs = clock();
    currentOperation() = operation;

    std::weak_ptr<State> weakState = state;
    const auto gesture = state->gestureCounter;
    juce::Component::SafePointer<juce::Component> source(&sourceComponent);

    // The active flag turns a second call into a no-op. The guard is released even when the
    // controller or source is gone; only onComplete depends on them, and on the counter, which a
    // newer beginGesture has changed.
    auto completion = [operation, weakState, gesture, source, context, onComplete] {
        if (!operation->active)
            return;

        operation->active = false;
        trace(context, "native operation ended (import outcome unknown)");

        const auto owner = weakState.lock();

        if (owner != nullptr && owner->gestureCounter == gesture && source != nullptr && onComplete)
            onComplete();
    };

    const bool didStart = performDrag(juce::StringArray(argument), false, &sourceComponent, std::move(completion));
    trace(context, didStart ? "native start=true" : "native start=false");

    if (!didStart)
    {
        // This frees the guard for the next gesture and also silences the completion, should it
        // still be called.
        operation->active = false;
        return startFailed;
    }

    return started;
}

juce::String FileDragController::statusText(int result, const juce::String& kind)
{
    switch (result)
    {
        case started:
            return kind + " MIDI drag started";
        case unreadableFile:
            return "Could not create a readable " + kind + " MIDI file.";
        case startFailed:
            return "Could not start " + kind + " MIDI drag. Try again or use Save to Disk.";
        // Covers ignored and, since the parameter is a plain int, values outside the enum.
        default:
            return {};
    }
}

void FileDragController::trace(const juce::String& context, const juce::String& message)
{
    const char* setting = std::getenv("TAVREL_MIDI_DRAG_TRACE");

    if (setting == nullptr || std::strcmp(setting, "1") != 0)
        return;

    std::fprintf(stderr, "[Tavrel MIDI drag] %s: %s\n", context.toRawUTF8(), message.toRawUTF8());
    std::fflush(stderr);
}
} // namespace tavrel
