#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <source_location>

// Shared support for tests of drawing code.
//
// Painting is checked on images rendered headlessly: sample pixels at known
// places against the theme's values (fills exactly, text and strokes by
// searching their box within a small tolerance), never whole images against
// stored files. Every rendering a test makes is also written as PNG under
// the build folder's tests/ui-renderings/<area>/ for a person to look at.
//
// Tests that need a real window run under Xvfb and skip when DISPLAY is
// unset (see skipWithoutDisplay).

namespace Dunvane::test
{
// JUCE's GUI runtime for as long as it exists, with the font pinned to the
// DejaVu family so text metrics match across machines, and with JUCE's X
// error handlers installed: without them a window manager atom missing
// under Xvfb makes Xlib exit the test program.
class GuiRuntime
{
public:
    GuiRuntime();
    ~GuiRuntime();

    GuiRuntime(const GuiRuntime&) = delete;
    GuiRuntime& operator=(const GuiRuntime&) = delete;

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
};

// A fixture for tests that paint or build components.
class GuiTest : public ::testing::Test
{
protected:
    GuiRuntime runtime;
};

// True when an X display is there to open windows on.
bool hasDisplay();

#define DUNVANE_SKIP_WITHOUT_DISPLAY()                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!::Dunvane::test::hasDisplay())                                                                            \
            GTEST_SKIP() << "needs a display (run under xvfb-run)";                                                    \
    } while (false)

// Lets the message loop run until the condition holds, at most timeoutMs:
// the one way a test waits for a state, whether of a window or of anything
// the message loop brings. The X server answers windows in its own time, and
// JUCE reads its connection only when the socket turns readable, so between
// turns of the loop the wait also hands JUCE the events already in Xlib's
// queue (tavrel::readQueuedWindowEvents, as the editor's timer does): a press
// that arrived while JUCE waited for a reply is not left there.
//
// A wait that times out names the line that waited and saves a rendering of
// every window on the screen as ui-renderings/timeouts/<test>-<line>-<n>.png.
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 10000,
               std::source_location waitedAt = std::source_location::current());

// Waits until every message posted to the message loop so far has been
// delivered (a marker posted now has run): what a closed window or a call
// through callAsync left behind is done before the test goes on.
bool pumpUntilPostedMessagesRan(std::source_location waitedAt = std::source_location::current());

// The same for one try of several that the caller makes: its timeout is an
// answer, not a fault, and saves nothing. However long the condition takes to
// check, the message loop turns between two checks, and at least once before
// the wait gives up.
bool pumpBrieflyUntil(const std::function<bool()>& condition, int timeoutMs);

// Sends an input that the display may lose on a loaded machine (a key, a
// click whose second arrival does no harm) and waits up to tryMs for the
// state it brings, sending it again up to tries times in all while the state
// has not come; send returns false when it could not send. With a knock,
// each try knocks as pumpKnockingUntil does. Only the last try's timeout is
// a fault, reported like pumpUntil's.
bool pumpRetryingUntil(const std::function<bool()>& send, const std::function<bool()>& condition, int tries = 3,
                       int tryMs = 3000, const std::function<void()>& knock = {},
                       std::source_location waitedAt = std::source_location::current());

// Moves the real pointer to a point of the screen through a connection of
// its own to the display, and returns once the server has moved it.
//
// A move made through JUCE's own connection comes back on that connection as
// crossing and motion events, and JUCE reads its connection only when the
// socket turns readable: a request that waits for a reply there (a pointer
// query, a window property read) pulls those events into Xlib's queue, where
// they wait unseen until something else arrives from the server.
void movePointerTo(juce::Point<int> screenPosition);

// Moves the pointer to the screen's bottom-right corner, away from the
// window: a button under a resting pointer shows its hover fill, and the
// pointer rests wherever an earlier test on the same display left it.
void parkPointerOffTheWindow(const juce::Component& window);

// Brings the real pointer from outside the window onto a point of the screen
// until the condition holds, at most timeoutMs. Every try starts off the
// window, so the server sends fresh crossing events even when the pointer
// already rested on the point, the window appeared after it moved, or the
// events of an earlier try were read during a reply and never dispatched.
//
// Like pumpUntil, a wait that times out names its line and saves what the
// windows showed.
bool movePointerOntoUntil(const juce::Component& window, juce::Point<int> screenPosition,
                          const std::function<bool()>& condition, int timeoutMs = 10000,
                          std::source_location waitedAt = std::source_location::current());

// Whether the X server shows the window (it has mapped it and its
// parents), asked through a connection of its own: JUCE calls a window
// showing as soon as it asked for the mapping, and another program that acts
// on the window (a drag's source or target) meets it only once it is mapped.
bool isMappedOnTheServer(const juce::Component& window);

// Has the display send the window's connection an event (a property of the
// window changes), so that JUCE reads what waits in Xlib's queue: messages
// from other programs (a drag's positions) arrive without pointer events,
// and moving the pointer cannot bring them.
void knockOnWindow(const juce::Component& window);

// pumpUntil, knocking on the window every 200 ms as well: a fallback for a
// window whose X events JUCE might not have taken up by the time the wait
// reads Xlib's queue.
bool pumpKnockingUntil(const juce::Component& window, const std::function<bool()>& condition,
                       int timeoutMs = 10000, std::source_location waitedAt = std::source_location::current());

// The same with a knock of the caller's: for a connection this process's
// JUCE does not own (a hosted plug-in's), whose window only the caller knows
// how to reach, e.g. by nudging the pointer inside it.
bool pumpKnockingUntil(const std::function<void()>& knock, const std::function<bool()>& condition,
                       int timeoutMs = 10000, std::source_location waitedAt = std::source_location::current());

// The X window that owns the clipboard (the CLIPBOARD selection), 0 when
// none does, asked through a connection of its own.
unsigned long clipboardOwner();

// The screen area as the X server shows it (windows of other programs and
// embedded plug-in views included), read through a connection of its own;
// only what lies on the screen is read.
juce::Image grabScreen(juce::Rectangle<int> area);

// Whether xdotool, which presses buttons and keys on the display, is there.
bool hasXdotool();

// Runs xdotool with the arguments and keeps the message loop going until it
// ends; true when it ended well.
bool runXdotool(const juce::StringArray& arguments);

// Asks for keyboard focus on a component of a showing window until the
// display gives it (a window is focusable only once the server maps it).
bool giveKeyboardFocus(juce::Component& target);

// The component and its children painted into a new ARGB image of its size,
// over a background colour (transparent by default).
juce::Image render(juce::Component& component, juce::Colour background = juce::Colours::transparentBlack);

// Writes the image as <build>/tests/ui-renderings/<area>/<name>.png and
// returns the file; the folder is created on demand.
juce::File saveRendering(const juce::Image& image, const juce::String& area, const juce::String& name);

// True when every channel, alpha included, differs by at most tolerance.
bool coloursNear(juce::Colour a, juce::Colour b, int tolerance);

// How many pixels inside box (clipped to the image) are near the colour.
int countPixelsNear(const juce::Image& image, juce::Rectangle<int> box, juce::Colour expected, int tolerance);

// A mouse event from the desktop's main mouse source, at a position in the
// target's own coordinates, for handing straight to a mouse callback.
juce::MouseEvent mouseEventOn(juce::Component& target, juce::Point<float> position,
                              juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier);

// A press, drag or release at a position, with the press position, click
// count and drag flag a real gesture would carry.
juce::MouseEvent pointerEvent(juce::Component& target, juce::Point<float> position, juce::Point<float> pressPosition,
                              juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier, int clicks = 1,
                              bool dragged = false);

// Counts the repaint requests a component receives, without needing a
// window: installed as the component's cached image (which the component
// then owns), it sees every repaint() of that component. The component then
// paints nothing, so use it on fixtures whose look does not matter.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& installOn(juce::Component& component);

    int count() const noexcept
    {
        return repaints;
    }

    // What the repaints asked for since the last reset, in the component's
    // coordinates; wasAllRepainted tells of a repaint of the whole component.
    const juce::RectangleList<int>& area() const noexcept
    {
        return areas;
    }
    bool wasAllRepainted() const noexcept
    {
        return whole;
    }
    void reset();

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>&) override;
    void releaseResources() override {}

private:
    int repaints = 0;
    juce::RectangleList<int> areas;
    bool whole = false;
};
} // namespace Dunvane::test
