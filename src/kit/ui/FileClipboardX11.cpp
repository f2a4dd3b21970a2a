#include "kit/ui/FileClipboardPlatform.h"

#if JUCE_LINUX || JUCE_BSD
#include "kit/FileDropData.h"
#include "kit/Utf8Text.h"

#include <juce_events/juce_events.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace tavrel::detail
{
namespace
{
constexpr const char* stage = "X11 clipboard";

FileClipboard::Result failure(const juce::String& step, const juce::String& reason)
{
    return {false, stage, step + " failed (" + reason + ")."};
}

int ignoreError(::Display*, XErrorEvent*)
{
    return 0;
}

// Xlib's default error handler ends the process, and inside a plug-in the
// host may not have installed one of its own. A program that asks for the
// clipboard and closes its window before the answer must not take the host
// down, so errors caused by our own requests are swallowed: the requests
// are flushed and answered while our handler is in place. Everything runs on
// the message thread, where JUCE makes its own X calls, so no other request
// meets this handler.
class IgnoredErrors
{
public:
    explicit IgnoredErrors(::Display* displayToSync) : display(displayToSync), previous(::XSetErrorHandler(ignoreError))
    {
    }

    ~IgnoredErrors()
    {
        ::XSync(display, False);
        ::XSetErrorHandler(previous);
    }

    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    ::Display* display;
    XErrorHandler previous;
};

// Owns the X11 CLIPBOARD for the file most recently copied: an unmapped
// window on a display connection of its own, whose requests are answered
// from JUCE's event loop. It lives until JUCE shuts down (the plug-in
// unloads); another program taking the clipboard only ends the serving.
class X11ClipboardOwner : private juce::DeletedAtShutdown
{
public:
    X11ClipboardOwner() = default;

    ~X11ClipboardOwner() override
    {
        close();
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(X11ClipboardOwner)

    FileClipboard::Result publish(const juce::String& path)
    {
        if (const auto opened = open(); !opened.ok)
            return opened;

        payload = path;
        bool owned = false;

        {
            const IgnoredErrors guard(display);
            ::XSetSelectionOwner(display, clipboard, window, CurrentTime);

            // A round trip: the server has settled who owns the clipboard.
            owned = ::XGetSelectionOwner(display, clipboard) == window;
        }

        serveQueuedEvents();

        if (!owned)
        {
            payload.clear();
            return failure("Taking clipboard ownership", "another program kept it");
        }

        return {true, stage, {}};
    }

private:
    FileClipboard::Result open()
    {
        if (display != nullptr)
            return {true, stage, {}};

        const char* name = std::getenv("DISPLAY");

        if (name == nullptr || *name == 0)
            return failure("Opening display", "no display");

        display = ::XOpenDisplay(nullptr);

        if (display == nullptr)
        {
            const auto shownName = textFromUtf8(name, std::strlen(name)).value_or("?");
            return failure("Opening display", "cannot connect to " + shownName);
        }

        {
            const IgnoredErrors guard(display);
            window = ::XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        }

        if (window == 0)
        {
            close();
            return failure("Creating clipboard owner", "no window");
        }

        clipboard = ::XInternAtom(display, "CLIPBOARD", False);
        targets = ::XInternAtom(display, "TARGETS", False);
        uriList = ::XInternAtom(display, "text/uri-list", False);
        gnomeCopiedFiles = ::XInternAtom(display, "x-special/gnome-copied-files", False);
        utf8String = ::XInternAtom(display, "UTF8_STRING", False);

        juce::LinuxEventLoop::registerFdCallback(ConnectionNumber(display), [this](int) { serveQueuedEvents(); });
        return {true, stage, {}};
    }

    void close()
    {
        if (display == nullptr)
            return;

        juce::LinuxEventLoop::unregisterFdCallback(ConnectionNumber(display));

        if (window != 0)
            ::XDestroyWindow(display, window);

        ::XCloseDisplay(display);
        display = nullptr;
        window = 0;
        payload.clear();
    }

    // Xlib may already hold events read with a reply, which the socket no
    // longer announces: everything queued is handled each time.
    void serveQueuedEvents()
    {
        if (display == nullptr)
            return;

        while (::XPending(display) > 0)
        {
            XEvent event{};
            ::XNextEvent(display, &event);

            if (event.type == SelectionRequest)
                answer(event.xselectionrequest);
            else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard)
                payload.clear();
        }
    }

    void answer(const XSelectionRequestEvent& request)
    {
        const IgnoredErrors guard(display);
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;

        // Clients before ICCCM 2 ask without a property: answer in the target's.
        const auto property = request.property != None ? request.property : request.target;

        if (request.selection == clipboard && payload.isNotEmpty())
        {
            const auto uri = fileUri(payload);

            if (request.target == targets)
            {
                const Atom offered[] = {targets, uriList, gnomeCopiedFiles, utf8String};
                ::XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                  reinterpret_cast<const unsigned char*>(offered), 4);
                reply.property = property;
            }
            else if (request.target == uriList)
            {
                reply.property = putText(request.requestor, property, uriList, uri + "\r\n");
            }
            else if (request.target == gnomeCopiedFiles)
            {
                reply.property = putText(request.requestor, property, gnomeCopiedFiles, "copy\n" + uri);
            }
            else if (request.target == utf8String)
            {
                reply.property = putText(request.requestor, property, utf8String, payload);
            }
        }

        XEvent event{};
        event.xselection = reply;
        ::XSendEvent(display, request.requestor, False, NoEventMask, &event);
    }

    Atom putText(::Window requestor, Atom property, Atom type, const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        ::XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(bytes), static_cast<int>(std::strlen(bytes)));
        return property;
    }

    ::Display* display = nullptr;
    ::Window window = 0;
    Atom clipboard = None;
    Atom targets = None;
    Atom uriList = None;
    Atom gnomeCopiedFiles = None;
    Atom utf8String = None;
    juce::String payload;
};

JUCE_IMPLEMENT_SINGLETON(X11ClipboardOwner)
} // namespace

FileClipboard::Result publishFileOnClipboard(const juce::File& file, juce::Component*)
{
    return X11ClipboardOwner::getInstance()->publish(file.getFullPathName());
}
} // namespace tavrel::detail

#elif !JUCE_WINDOWS
namespace tavrel::detail
{
FileClipboard::Result publishFileOnClipboard(const juce::File&, juce::Component*)
{
    return {false, "clipboard", "Publishing file failed (not supported on this system)."};
}
} // namespace tavrel::detail
#endif
