/*
 * Runs one save of MIDI bytes as a chain of asynchronous steps: choose a file, confirm a
 * replacement, write, report. State holds the bytes and the callback, while the backend supplies
 * the dialogs. Answers can arrive late or twice, so callbacks hold a weak pointer and compare
 * generation counters before acting. Every ending passes through reset(), which disarms old
 * callbacks and dismisses open dialogs.
 */
#include "kit/ui/MidiFileSaveController.h"

#include "kit/FileNames.h"
#include "kit/PlatformFiles.h"
#include "kit/ui/ThemeSelection.h"

namespace tavrel
{
namespace
{
bool isEmptyFile(const juce::File& file)
{
    return file == juce::File();
}

juce::File withMidiExtension(const juce::File& file)
{
    return file.withFileExtension(".mid");
}
} // namespace

bool MidiFileSaveController::Backend::isComplete() const
{
    // Either chooser will do, but the other two are called without a null check after
    // construction. The remaining hooks are optional and tested where they are used.
    return (chooseFile || chooseFileTitled) && confirmReplace && dismiss;
}

// Shared ownership lets dialog callbacks hold weak pointers, so an answer arriving after the
// controller is gone finds nothing to act on.
class MidiFileSaveController::State : public juce::ComponentListener, public std::enable_shared_from_this<State>
{
public:
    explicit State(Backend backendToUse) : backend(std::move(backendToUse)) {}

    ~State() override
    {
        stopListening();
    }

    void save(juce::Component& parent, const juce::MemoryBlock& bytes, const juce::String& suggestedName,
              const juce::String& kind, const juce::String& title, std::function<void(const Result&)> done)
    {
        // Starting a save abandons the previous one without calling its callback.
        reset();

        component = &parent;
        parent.addComponentListener(this);
        active = true;
        onDone = std::move(done);

        // reset() left data empty; JUCE copies even an empty block with memcpy from null.
        if (bytes.getSize() > 0)
            data = bytes;

        // This ends synchronously: done runs before save() returns.
        if (data.getSize() == 0)
        {
            finish({Result::failed, {}, "The prepared MIDI file is empty."});
            return;
        }

        const auto proposed = directChildFile(proposedFolder(), proposedName(suggestedName));
        const auto shownTitle = title.isEmpty() ? kind : title;

        // The titled chooser gets the title itself, or the kind if there is none; the plain one
        // gets a title built from the kind alone.
        if (backend.chooseFileTitled)
            backend.chooseFileTitled(parent, proposed, shownTitle, selectionCallback());
        else
            backend.chooseFile(parent, proposed, "Save " + kind + " MIDI", selectionCallback());
    }

    // Abandons whatever is running; no callback of it is heard afterwards.
    void reset()
    {
        // Disarm before dismissing: an answer that closing a dialog may provoke then finds the
        // save inactive and its generation outdated.
        active = false;
        ++selectionGeneration;
        ++saveGeneration;
        onDone = nullptr;
        stopListening();

        if (backend.dismiss)
            backend.dismiss();

        data.reset();
    }

private:
    juce::File proposedFolder() const
    {
        auto folder = backend.defaultFolder ? backend.defaultFolder()
                                            : juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);

        if (!folder.isDirectory())
            folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
        return folder;
    }

    // The suggested name made legal, with its extension replaced by ".mid".
    static juce::String proposedName(const juce::String& suggestedName)
    {
        auto legal = legalFileNamePart(suggestedName);

        if (legal.isEmpty())
            legal = "Export.mid";

        // "Take.2.mid" has its last dot at 6, so the stem is "Take.2". A dot at 0 starts the name
        // rather than an extension, so it stays.
        const auto lastDot = legal.lastIndexOfChar('.');
        const auto stem = lastDot > 0 ? legal.substring(0, lastDot) : legal;
        return legalFileName(stem, ".mid", "Export");
    }

    FileCallback selectionCallback()
    {
        // Captures the counters as they stand now, so select() must advance selectionGeneration
        // before a retry asks for a new callback. If the first chooser captured 1 and its answer
        // moved the counter to 2, a retry captures 2 and a second file from the first is dropped.
        std::weak_ptr<State> weak = weak_from_this();
        const auto selectionAskedFor = selectionGeneration;
        const auto saveAskedFor = saveGeneration;

        return [weak, selectionAskedFor, saveAskedFor](const juce::File& chosen) {
            const auto self = weak.lock();

            if (self == nullptr || !self->active || self->component == nullptr
                || self->saveGeneration != saveAskedFor)
                return;

            // A cancellation is always accepted within the same save.
            if (!isEmptyFile(chosen) && self->selectionGeneration != selectionAskedFor)
                return;

            self->select(chosen);
        };
    }

    void select(const juce::File& chosen)
    {
        // Uses up the callback that led here, so it cannot deliver another file.
        ++selectionGeneration;

        if (isEmptyFile(chosen))
        {
            finish({Result::cancelled, {}, {}});
            return;
        }

        // The checks below use the final name: choosing "Take.wav" writes "Take.mid", which may
        // exist even if the chosen name does not.
        const auto destination = withMidiExtension(chosen);

        if (chosen.isDirectory() || destination.isDirectory())
        {
            reportProblem({Result::failed, chosen.isDirectory() ? chosen : destination,
                           "The destination is a directory."});
            return;
        }

        if (!destination.exists())
        {
            write(destination);
            return;
        }

        std::weak_ptr<State> weak = weak_from_this();
        const auto selectionAskedFor = selectionGeneration;

        // Comparing selectionGeneration is enough here, because reset() advances it too. The
        // increment inside makes a second answer to the same question void.
        backend.confirmReplace(*component, destination, [weak, selectionAskedFor, destination](bool replace) {
            const auto self = weak.lock();

            if (self == nullptr || !self->active || self->selectionGeneration != selectionAskedFor
                || self->component == nullptr)
                return;

            ++self->selectionGeneration;

            if (replace)
                self->write(destination);
            else
                self->reportProblem({Result::cancelled, {}, {}});
        });
    }

    // With a hook, the save stays active and the hook gets a fresh callback through which another
    // file can be chosen. Without one, the problem ends the save. Declining a replacement takes
    // this path too.
    void reportProblem(const Result& result)
    {
        if (backend.reportProblem)
            backend.reportProblem(result, selectionCallback());
        else
            finish(result);
    }

    void finish(const Result& result)
    {
        // The callback and the component check are taken first because reset() clears both.
        // Resetting before calling done lets it start another save without that save being wiped
        // afterwards.
        auto done = std::move(onDone);
        onDone = nullptr;
        const bool componentExists = component != nullptr;

        // The callback may start the next save on this very State.
        const auto keepAlive = shared_from_this();
        reset();

        if (componentExists && done)
            done(result);
    }

    void write(const juce::File& destination)
    {
        // The bytes go to a new file beside the destination, which replaces
        // it only once complete; a failure leaves it as it was.
        const auto outcome = writeFileAtomically(destination, data.getData(), data.getSize());

        if (outcome.failed())
        {
            reportProblem({Result::failed, destination, outcome.getErrorMessage()});
            return;
        }

        // Runs while the save is still active, ahead of the reset and the done callback.
        if (backend.onSaved)
            backend.onSaved(destination);
        finish({Result::saved, destination, {}});
    }

    // Ends the save silently, since the parent that its dialogs belong to is going away.
    void componentBeingDeleted(juce::Component& deleted) override
    {
        if (&deleted == component.getComponent())
            reset();
    }

    void stopListening()
    {
        if (component != nullptr)
            component->removeComponentListener(this);
        component = nullptr;
    }

    Backend backend;
    // Becomes null when the component is deleted, which the callbacks test before using it.
    juce::Component::SafePointer<juce::Component> component;
    juce::MemoryBlock data;
    std::function<void(const Result&)> onDone;
    std::uint64_t selectionGeneration = 0;
    std::uint64_t saveGeneration = 0;
    bool active = false;
};

// An incomplete backend is replaced whole, so its optional hooks are dropped as well.
MidiFileSaveController::MidiFileSaveController(Backend backend)
    : state(std::make_shared<State>(backend.isComplete() ? std::move(backend) : defaultBackend()))
{
}

MidiFileSaveController::~MidiFileSaveController()
{
    // A pending callback may briefly keep State alive, so it is disarmed here rather than left to
    // its destructor.
    cancel();
}

void MidiFileSaveController::save(juce::Component& parent, const juce::MemoryBlock& bytes,
                                  const juce::String& suggestedName, const juce::String& kind,
                                  const juce::String& title, std::function<void(const Result&)> onDone)
{
    state->save(parent, bytes, suggestedName, kind, title, std::move(onDone));
}

void MidiFileSaveController::cancel()
{
    state->reset();
}

juce::String MidiFileSaveController::statusText(const Result& result, const juce::String& kind)
{
    // A failure without a file omits the path, as in "Could not save Drums MIDI. The prepared MIDI
    // file is empty." A cancellation gives an empty string.
    switch (result.status)
    {
        case Result::saved:
            return kind + " MIDI saved to " + result.file.getFullPathName();
        case Result::failed:
            return "Could not save " + kind + " MIDI"
                   + (isEmptyFile(result.file) ? juce::String() : " to " + result.file.getFullPathName()) + ". "
                   + result.message;
        default:
            return {};
    }
}

namespace
{
// The dialogs of one step of the conversation. The look-and-feel outlives
// the alert window that draws with it.
struct NativeDialogs
{
    ~NativeDialogs()
    {
        // Detach the look-and-feel first, so the alert no longer refers to it while being
        // destroyed.
        if (alert != nullptr)
            alert->setLookAndFeel(nullptr);
        alert.reset();
        chooser.reset();
    }

    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> alert;
};

using DialogHolder = std::shared_ptr<std::shared_ptr<NativeDialogs>>;

void dismissDialogs(const DialogHolder& holder)
{
    // Emptying the slot first makes a repeated dismissal do nothing.
    auto dialogs = std::exchange(*holder, nullptr);

    if (dialogs == nullptr)
        return;

    if (dialogs->alert != nullptr)
        dialogs->alert->setVisible(false);

    // Never freed from inside their own callbacks.
    juce::MessageManager::callAsync([dialogs]() mutable { dialogs.reset(); });
}
} // namespace

MidiFileSaveController::Backend MidiFileSaveController::defaultBackend()
{
    // One slot shared by all three functions, so dismiss finds whichever dialog was opened last.
    auto holder = std::make_shared<std::shared_ptr<NativeDialogs>>();
    Backend backend;

    backend.dismiss = [holder] { dismissDialogs(holder); };

    backend.chooseFile = [holder](juce::Component&, const juce::File& proposed, const juce::String& title,
                                  FileCallback answer) {
        dismissDialogs(holder);
        auto dialogs = std::make_shared<NativeDialogs>();
        *holder = dialogs;

        // A cancelled chooser yields an empty File, which select() treats as a cancellation.
        dialogs->chooser = std::make_unique<juce::FileChooser>(title, proposed, "*.mid", true, false, nullptr);
        dialogs->chooser->launchAsync(juce::FileBrowserComponent::saveMode
                                          | juce::FileBrowserComponent::canSelectFiles,
                                      [answer](const juce::FileChooser& chooser) { answer(chooser.getResult()); });
    };

    backend.confirmReplace = [holder](juce::Component& parent, const juce::File& existing,
                                      std::function<void(bool)> answer) {
        // This is reached from within the chooser's own callback, which is why dismissDialogs()
        // defers the deletion.
        dismissDialogs(holder);
        auto dialogs = std::make_shared<NativeDialogs>();
        *holder = dialogs;

        theme::applyToLookAndFeel(dialogs->lookAndFeel);
        dialogs->alert = std::make_unique<juce::AlertWindow>(
            "Replace MIDI file?", "A file already exists at:\n" + existing.getFullPathName(),
            juce::MessageBoxIconType::QuestionIcon, &parent);
        dialogs->alert->setLookAndFeel(&dialogs->lookAndFeel);
        dialogs->alert->addButton("Replace", 1);
        dialogs->alert->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
        dialogs->alert->setAlwaysOnTop(true);
        dialogs->alert->centreAroundComponent(&parent, dialogs->alert->getWidth(), dialogs->alert->getHeight());
        // The final false leaves deletion to the unique_ptr. Only result 1 means replace; Escape
        // gives 0 and so declines.
        dialogs->alert->enterModalState(true, juce::ModalCallbackFunction::create([answer](int chosen) {
                                            answer(chosen == 1);
                                        }),
                                        false);
    };

    return backend;
}
} // namespace tavrel
