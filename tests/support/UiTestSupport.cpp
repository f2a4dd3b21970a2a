#include "support/UiTestSupport.h"

#include "kit/ui/QueuedWindowEvents.h"
#include "support/XlibQueue.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

#ifndef DUNVANE_UI_RENDERINGS_DIR
#error "DUNVANE_UI_RENDERINGS_DIR must name the folder for PNG renderings"
#endif

namespace Dunvane::test
{
namespace
{
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

// JUCE loads the X libraries itself when it first opens the display and
// unloads them at shutdown, while Xlib still holds memory it allocated for
// the display's lifetime. Unloaded, that memory looks leaked to
// LeakSanitizer; kept loaded (RTLD_NODELETE, once per process), it stays
// reachable as it would in a host.
void keepXLibrariesLoaded()
{
    static const bool loaded = []
    {
        for (const char* name : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                 "libXrender.so.1", "libXrandr.so.2"})
            ::dlopen(name, RTLD_LAZY | RTLD_NODELETE);

        return true;
    }();
    juce::ignoreUnused(loaded);
}
// Names the line whose wait timed out and saves what every window on the
// screen showed then.
void reportTimedOutWait(int timeoutMs, const std::source_location& waitedAt)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto testName = test != nullptr ? juce::String(test->test_suite_name()) + "." + test->name()
                                          : juce::String("outside-a-test");
    const auto line = juce::File(waitedAt.file_name()).getFileNameWithoutExtension() + "-" +
                      juce::String(waitedAt.line());

    juce::StringArray saved;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent(i); window != nullptr && window->isShowing())
            saved.add(saveRendering(render(*window), "timeouts", testName + "-" + line + "-" + juce::String(i))
                          .getFullPathName());

    std::fprintf(stderr, "%s:%u: waited %d ms for a state that did not come; the windows showed:\n  %s\n",
                 waitedAt.file_name(), (unsigned)waitedAt.line(), timeoutMs,
                 saved.isEmpty() ? "(no window on the screen)" : saved.joinIntoString("\n  ").toRawUTF8());
}

// pumpBrieflyUntil, knocking every 200 ms: a knock the display answered
// shows within a few frames, and the overall bound is the caller's.
//
// The knocks ride on one wait rather than on a wait of 200 ms per knock: a
// check can take that long by itself (a screen grab on a loaded machine), and
// waits cut that short would each end on their first check, one after the
// other, without the message loop ever turning in between.
bool pumpKnockingBrieflyUntil(const std::function<void()>& knock, const std::function<bool()>& condition,
                              int timeoutMs)
{
    constexpr juce::uint32 knockEveryMs = 200;
    auto nextKnock = juce::Time::getMillisecondCounter() + knockEveryMs;
    return pumpBrieflyUntil(
        [&]
        {
            if (condition())
                return true;
            if (juce::Time::getMillisecondCounter() >= nextKnock)
            {
                knock();
                nextKnock = juce::Time::getMillisecondCounter() + knockEveryMs;
            }
            return false;
        },
        timeoutMs);
}
} // namespace

GuiRuntime::GuiRuntime()
{
    // Read when JUCE first lists the fonts: only DejaVu is found, so text
    // lands on the same pixels on every machine.
    ::setenv("JUCE_FONT_PATH", "/usr/share/fonts/truetype/dejavu", 1);

    // JUCE installs its X error handlers only for a standalone app, which it
    // recognises by this factory being set.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    keepXLibrariesLoaded();
    juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

GuiRuntime::~GuiRuntime()
{
    juceRuntime.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}

bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

bool pumpBrieflyUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    if (condition())
        return true;

    // The loop turns before every further check and the time is looked at
    // only after a check that followed a turn: a check slower than the whole
    // wait still lets the loop run once, and a wait never gives up on a state
    // that the last turn brought.
    do
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        tavrel::readQueuedWindowEvents();

        if (condition())
            return true;
    } while (juce::Time::getMillisecondCounter() <= end);

    return false;
}

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs, std::source_location waitedAt)
{
    if (pumpBrieflyUntil(condition, timeoutMs))
        return true;

    reportTimedOutWait(timeoutMs, waitedAt);
    return false;
}

bool pumpRetryingUntil(const std::function<bool()>& send, const std::function<bool()>& condition, int tries,
                       int tryMs, const std::function<void()>& knock, std::source_location waitedAt)
{
    for (int attempt = 0; attempt < tries; ++attempt)
    {
        if (condition())
            return true;
        if (send()
            && (knock ? pumpKnockingBrieflyUntil(knock, condition, tryMs) : pumpBrieflyUntil(condition, tryMs)))
            return true;
    }
    if (condition())
        return true;
    reportTimedOutWait(tries * tryMs, waitedAt);
    return false;
}

bool pumpUntilPostedMessagesRan(std::source_location waitedAt)
{
    auto ran = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([ran] { *ran = true; });
    return pumpUntil([ran] { return *ran; }, 10000, waitedAt);
}

void movePointerTo(juce::Point<int> screenPosition)
{
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, screenPosition.x, screenPosition.y);
    XSync(display, False);
    XCloseDisplay(display);
}

void parkPointerOffTheWindow(const juce::Component& window)
{
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    const auto screen = DefaultScreen(display);
    const juce::Point<int> corner(DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1);
    XCloseDisplay(display);
    EXPECT_FALSE(window.getScreenBounds().contains(corner)) << "the window covers the whole screen";
    movePointerTo(corner);
}

bool movePointerOntoUntil(const juce::Component& window, juce::Point<int> screenPosition,
                          const std::function<bool()>& condition, int timeoutMs, std::source_location waitedAt)
{
    const auto bringOntoIt = [&]
    {
        parkPointerOffTheWindow(window);
        movePointerTo(screenPosition);
    };
    bringOntoIt();
    return pumpKnockingUntil(bringOntoIt, condition, timeoutMs, waitedAt);
}

bool isMappedOnTheServer(const juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XWindowAttributes attributes{};
    const auto known = XGetWindowAttributes(display, (::Window)(juce::pointer_sized_uint)peer->getNativeHandle(),
                                            &attributes) != 0;
    XCloseDisplay(display);
    return known && attributes.map_state == IsViewable;
}

void knockOnWindow(const juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return;
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    const auto handle = (::Window)(juce::pointer_sized_uint)peer->getNativeHandle();
    const unsigned char value = 1;
    XChangeProperty(display, handle, XInternAtom(display, "DUNVANE_TEST_KNOCK", False), XA_INTEGER, 8,
                    PropModeReplace, &value, 1);
    XSync(display, False);
    XCloseDisplay(display);
}

bool pumpKnockingUntil(const juce::Component& window, const std::function<bool()>& condition, int timeoutMs,
                       std::source_location waitedAt)
{
    return pumpKnockingUntil([&window] { knockOnWindow(window); }, condition, timeoutMs, waitedAt);
}

bool pumpKnockingUntil(const std::function<void()>& knock, const std::function<bool()>& condition, int timeoutMs,
                       std::source_location waitedAt)
{
    if (pumpKnockingBrieflyUntil(knock, condition, timeoutMs))
        return true;
    reportTimedOutWait(timeoutMs, waitedAt);
    return false;
}

unsigned long clipboardOwner()
{
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 0;
    const auto owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    XCloseDisplay(display);
    return owner;
}

juce::Image grabScreen(juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    XSync(display, False);
    area = area.getIntersection(
        {0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))});
    juce::Image image(juce::Image::RGB, juce::jmax(1, area.getWidth()), juce::jmax(1, area.getHeight()), true);
    if (auto* grabbed = XGetImage(display, DefaultRootWindow(display), area.getX(), area.getY(),
                                  (unsigned)area.getWidth(), (unsigned)area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel(grabbed, x, y);
                image.setPixelAt(x, y,
                                 juce::Colour((juce::uint8)((pixel >> 16) & 0xff), (juce::uint8)((pixel >> 8) & 0xff),
                                              (juce::uint8)(pixel & 0xff)));
            }
        XDestroyImage(grabbed);
    }
    XCloseDisplay(display);
    return image;
}

bool hasXdotool()
{
    return juce::File("/usr/bin/xdotool").existsAsFile();
}

bool runXdotool(const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);
    if (!process.start(command, 0))
        return false;
    return pumpUntil([&process] { return !process.isRunning(); }) && process.getExitCode() == 0;
}

bool giveKeyboardFocus(juce::Component& target)
{
    return pumpUntil(
        [&]
        {
            // The display answers a window's focus request with a FocusIn
            // event, which hands the focus to the window's own component:
            // read it now, not after the test has moved the focus on.
            target.grabKeyboardFocus();
            settleWindowEvents();
            return target.hasKeyboardFocus(false);
        });
}

juce::Image render(juce::Component& component, juce::Colour background)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()), juce::jmax(1, component.getHeight()),
                      true, juce::SoftwareImageType());
    juce::Graphics g(image);

    if (!background.isTransparent())
        g.fillAll(background);

    component.paintEntireComponent(g, true);
    return image;
}

juce::File saveRendering(const juce::Image& image, const juce::String& area, const juce::String& name)
{
    const auto folder = juce::File(DUNVANE_UI_RENDERINGS_DIR).getChildFile(area);
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();

    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    EXPECT_TRUE(stream.openedOk() && png.writeImageToStream(image, stream)) << file.getFullPathName();
    return file;
}

bool coloursNear(juce::Colour a, juce::Colour b, int tolerance)
{
    auto near = [tolerance](juce::uint8 x, juce::uint8 y) { return std::abs((int)x - (int)y) <= tolerance; };
    return near(a.getRed(), b.getRed()) && near(a.getGreen(), b.getGreen()) && near(a.getBlue(), b.getBlue())
           && near(a.getAlpha(), b.getAlpha());
}

int countPixelsNear(const juce::Image& image, juce::Rectangle<int> box, juce::Colour expected, int tolerance)
{
    const auto area = box.getIntersection(image.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursNear(image.getPixelAt(x, y), expected, tolerance))
                ++count;

    return count;
}

juce::MouseEvent mouseEventOn(juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    return pointerEvent(target, position, position, modifiers);
}

juce::MouseEvent pointerEvent(juce::Component& target, juce::Point<float> position, juce::Point<float> pressPosition,
                              juce::ModifierKeys modifiers, int clicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &target, &target, now, pressPosition, now, clicks,
                            dragged);
}

RepaintCounter& RepaintCounter::installOn(juce::Component& component)
{
    auto* counter = new RepaintCounter();
    component.setCachedComponentImage(counter);
    counter->reset(); // installing it repaints the component once
    return *counter;
}

void RepaintCounter::reset()
{
    repaints = 0;
    areas.clear();
    whole = false;
}

bool RepaintCounter::invalidateAll()
{
    ++repaints;
    whole = true;
    return true;
}

bool RepaintCounter::invalidate(const juce::Rectangle<int>& area)
{
    ++repaints;
    areas.add(area);
    return true;
}
} // namespace Dunvane::test
