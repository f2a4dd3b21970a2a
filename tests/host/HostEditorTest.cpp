// The editor as a host sees it: the plug-in's VST3 view embedded in a host
// window under X11 (skipped without a display), resized by the host, closed
// and reopened while the host restores songs and moves the Section parameter.

#include "host/TestHost.h"

#include "engine/PluginState.h"
#include "engine/ProductConfig.h"
#include "kit/Json.h"
#include "kit/PlatformFiles.h"
#include "kit/SettingsStore.h"
#include "kit/TelemetryClient.h"

#include "support/FolderEntries.h"
#include "support/MidiFileFixtures.h"
#include "support/SongBuilders.h"
#include "support/WrittenVerse.h"
#include "support/UiTestSupport.h"
#include "support/WrittenSwitchPoints.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace Dunvane;
using namespace Dunvane::TestHost;
using namespace Dunvane::test;

// The views open at 100 %, 1360 x 820 and larger, and the plug-in fits its
// window to the screen it is on: when the program runs editor tests it starts
// an X server of its own with a screen of 2560 x 1600 before anything opens
// a display, and the server ends with the program. Without Xvfb the tests
// keep the display they were given.
class LargeScreen : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!hasDisplay() || !runsEditorTests())
            return;
        if (const auto display = startServer(); !display.empty())
            setenv("DISPLAY", display.c_str(), 1);
    }

private:
    static bool runsEditorTests()
    {
        const auto& unitTest = *::testing::UnitTest::GetInstance();
        for (int i = 0; i < unitTest.total_test_suite_count(); ++i)
            if (const auto* suite = unitTest.GetTestSuite(i);
                suite->test_to_run_count() > 0 && std::strcmp(suite->name(), "HostEditorTest") == 0)
                return true;
        return false;
    }

    // ":<number>" of the new server, or empty when it did not start.
    static std::string startServer()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return {};
        const auto parent = getpid();
        const auto child = fork();
        if (child == 0)
        {
            // The server goes when this program ends, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            close(ready[0]);
            dup2(ready[1], 3);
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "2560x1600x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd answer{ready[0], POLLIN, 0};
        char c = 0;
        while (child > 0 && poll(&answer, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        return number.empty() ? std::string() : ":" + number;
    }
};

[[maybe_unused]] const auto* const largeScreen = ::testing::AddGlobalTestEnvironment(new LargeScreen);

// A private HOME (the editor stores its window settings there) with the
// temporary folder inside it, and GPU rendering off, for the test's lifetime.
class ScopedEditorEnvironment
{
public:
    ScopedEditorEnvironment()
    {
        if (const char* old = std::getenv("HOME"))
            previousHome = old;
        if (const char* old = std::getenv("TMPDIR"))
            previousTemporary = old;
        if (const char* old = std::getenv("TAVREL_OPENGL"))
            previousOpenGL = old;
        getTemporary().createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv("TMPDIR", getTemporary().getFullPathName().toRawUTF8(), 1);
        setenv("TAVREL_OPENGL", "0", 1);
    }

    ~ScopedEditorEnvironment()
    {
        restore("HOME", previousHome);
        restore("TMPDIR", previousTemporary);
        restore("TAVREL_OPENGL", previousOpenGL);
        tavrel::removeEntry(home);
    }

    const juce::File& getHome() const noexcept
    {
        return home;
    }

    juce::File getTemporary() const
    {
        return home.getChildFile("tmp");
    }

private:
    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("dunvane-host-editor-" + juce::Uuid().toString());
    std::optional<std::string> previousHome, previousTemporary, previousOpenGL;
};

Project songOf(int sections, const juce::String& name)
{
    Project song;
    song.name = name;
    for (int s = 0; s < sections; ++s)
    {
        Section section;
        section.name = name + " " + juce::String(s + 1);
        auto pattern = makePattern("Pattern", "Melody");
        pattern.notes.push_back(fixedNote("note-" + juce::String(s), 0.0, 1.0, 60 + s));
        section.sequence.push_back(pattern);
        song.sections.push_back(section);
    }
    return song;
}

// The logical size the plug-in's editor stored last (it stores it a quarter
// of a second after the window's size changed); (0, 0) when none is stored.
juce::Point<int> storedLogicalSize()
{
    const tavrel::SettingsStore settings("TAVREL/Dunvane");
    return {(int)settings.getValue("ui", "logicalWidth"), (int)settings.getValue("ui", "logicalHeight")};
}

// Shows an opaque 1360 x 820 host window on the desktop.
void showHostWindow(juce::Component& window, int styleFlags = 0)
{
    window.setOpaque(true);
    window.setBounds(0, 0, 1360, 820);
    window.addToDesktop(styleFlags);
    window.setVisible(true);
}

// Sizes the hosted view and its window alike, then waits for the view to
// take the size and for the plug-in to store it as its logical size.
void resizeHostedView(juce::Component& view, juce::Component& window, int width, int height)
{
    view.setSize(width, height);
    window.setSize(width, height);
    EXPECT_TRUE(pumpUntil([&] { return view.getWidth() == width && view.getHeight() == height; }));
    EXPECT_TRUE(pumpUntil([=] { return storedLogicalSize() == juce::Point<int>(width, height); }, 5000))
        << storedLogicalSize().toString();
}

// The middle of the Auto-Advance dot in the 1360 x 820 view.
const juce::Point<int> autoAdvanceDot(1090, 77);
// Where the 1360 x 820 view shows its Section row's panel, and the panel's
// fill in the default theme.
const juce::Point<int> sectionRowPanel(700, 77);
const juce::Colour panelFill(0xff313244);
// The Sections strip of the 1360 x 820 view, whose tiles name the Sections.
const juce::Rectangle<int> sectionsStrip(65, 61, 560, 32);

// Whether the window shows other pixels in area than it did in before.
bool showsAChange(const juce::Component& window, const juce::Image& before, juce::Rectangle<int> area)
{
    const auto now = grabScreen(window.getScreenBounds());
    if (!now.isValid() || !before.isValid())
        return false;
    area = area.getIntersection(now.getBounds()).getIntersection(before.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (now.getPixelAt(x, y) != before.getPixelAt(x, y))
                return true;
    return false;
}

// xdotool's input reaches the plug-in's own X connection, which this
// process's JUCE does not read: the plug-in's editor hands its JUCE the
// events queued there on its timer, and as a fallback small pointer moves
// bring fresh events, and with them the queued ones.
std::function<void()> nudgeAt(juce::Point<int> at)
{
    return [at, nudge = 0]() mutable { movePointerTo(at + juce::Point<int>(++nudge % 2, 0)); };
}

// Waits until the condition holds, nudging the pointer at `at`.
bool deliverUntil(juce::Point<int> at, const std::function<bool()>& done, int timeoutMs = 10000,
                  std::source_location waitedAt = std::source_location::current())
{
    return pumpKnockingUntil(nudgeAt(at), done, timeoutMs, waitedAt);
}

// What the window shows once the pixel at `at` has the colour (or after 5 s):
// invalid when no grab worked.
juce::Image grabWhenShowing(const juce::Component& window, juce::Point<int> at, juce::Colour colour)
{
    juce::Image shot;
    pumpUntil(
        [&]
        {
            shot = grabScreen(window.getScreenBounds());
            return shot.isValid() && shot.getPixelAt(at.x, at.y) == colour;
        },
        5000);
    return shot;
}

// The instance's view in a shown host window at 100 %, closed as a host
// closes it when the helper goes.
class ViewInWindow
{
public:
    explicit ViewInWindow(juce::AudioPluginInstance& instanceToShow) : instance(instanceToShow)
    {
        showHostWindow(window);
        if (pumpUntil([&] { return window.getPeer() != nullptr; }))
            view.reset(instance.createEditor());
        if (view != nullptr)
            window.addAndMakeVisible(*view);
    }

    ~ViewInWindow()
    {
        if (view != nullptr)
        {
            window.removeChildComponent(view.get());
            instance.editorBeingDeleted(view.get());
            view.reset();
        }
        window.removeFromDesktop();
        pumpUntilPostedMessagesRan();
    }

    // Whether the view opened at its 100 % size.
    bool isOpen() const
    {
        return view != nullptr && pumpUntil([&] { return view->getWidth() == 1360 && view->getHeight() == 820; });
    }

    juce::AudioPluginInstance& instance;
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> view;
};

class HostEditorTest : public ::testing::Test
{
protected:
    // Every test shows the view in a window. Views open at 100 % and
    // without the welcome sheet, which would dim the window: it was seen.
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        ASSERT_TRUE(tavrel::SettingsStore("TAVREL/Dunvane").setValue("ui", "scale", 1.0));
        tavrel::TelemetryHostContext context;
        tavrel::TelemetryClient telemetry(
            Dunvane::createTelemetryConfig(juce::AudioProcessor::wrapperType_VST3, context, {}));
        telemetry.acknowledgeWelcome();
    }

    ScopedEditorEnvironment environment;
    GuiRuntime gui; // with JUCE's X error handlers: Xvfb lacks some atoms
    BundleHost host;
};

TEST_F(HostEditorTest, TheViewResizesAndSurvivesReopeningWhileTheHostChangesTheSong)
{
    ASSERT_EQ(host.getDescriptions().size(), 1);
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(instance->hasEditor());
    auto* section = findParameter(*instance, "Section");
    ASSERT_NE(section, nullptr);

    juce::Component window;
    showHostWindow(window, juce::ComponentPeer::windowIsResizable);
    ASSERT_TRUE(pumpUntil([&] { return window.getPeer() != nullptr; }));

    for (int round = 0; round < 10; ++round)
    {
        // Closed: the host restores another song and moves the parameter.
        ASSERT_TRUE(setComponentState(*instance, songState(songOf(2 + round % 3, "Song " + juce::String(round)))));
        section->setValueNotifyingHost((float)(round % 2) * 0.5f);

        std::unique_ptr<juce::AudioProcessorEditor> view(instance->createEditor());
        ASSERT_NE(view, nullptr) << round;
        window.addAndMakeVisible(*view);
        ASSERT_TRUE(pumpUntil([&] { return view->getWidth() > 0 && view->getHeight() > 0; })) << round;

        if (round == 0)
        {
            EXPECT_EQ(view->getWidth(), 1360);
            EXPECT_EQ(view->getHeight(), 820);
            // The plug-in's layout follows at scale 1: it stores the new
            // logical size, and its bottom bar moves to the window's foot.
            resizeHostedView(*view, window, 1500, 900);
            const auto resizedShot = grabWhenShowing(window, {700, 863}, juce::Colour(0xff313244));
            ASSERT_TRUE(resizedShot.isValid());
            saveRendering(resizedShot, "host", "catppuccin-mocha-1500x900");
            EXPECT_EQ(resizedShot.getPixelAt(700, 863), juce::Colour(0xff313244));

            resizeHostedView(*view, window, 1360, 820);

            // What the host's window shows: the Section row's panel.
            const auto shot = grabWhenShowing(window, {700, 77}, juce::Colour(0xff313244));
            ASSERT_TRUE(shot.isValid());
            saveRendering(shot, "host", "catppuccin-mocha-open");
            EXPECT_EQ(shot.getPixelAt(700, 77), juce::Colour(0xff313244));
        }

        // Open: the same while the view shows, until its Sections strip
        // shows the new song's names.
        ASSERT_TRUE(grabWhenShowing(window, sectionRowPanel, panelFill).isValid()) << round;
        const auto beforeTheChange = grabScreen(window.getScreenBounds());
        ASSERT_TRUE(setComponentState(*instance, songState(songOf(3, "Open " + juce::String(round)))));
        section->setValueNotifyingHost((float)((round + 1) % 2) * 0.5f);
        EXPECT_TRUE(pumpUntil([&] { return showsAChange(window, beforeTheChange, sectionsStrip); })) << round;

        window.removeChildComponent(view.get());
        instance->editorBeingDeleted(view.get());
        view.reset();
        pumpUntilPostedMessagesRan();
    }
    window.removeFromDesktop();

    // The instance lives on without its window: its presence is still renewed.
    const auto closedAt = juce::Time::getCurrentTime();
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            for (const auto& path : Dunvane::test::pathsUnder(environment.getHome()))
                if (const auto file = environment.getHome().getChildFile(juce::String(path));
                    file.getFileName() == "presence.json" && file.getLastModificationTime() > closedAt)
                    return true;
            return false;
        },
        6000));
}

TEST_F(HostEditorTest, TheInspectorShowsAndReopensTwentyTimesOverRestoredSongs)
{
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;

    juce::Component window;
    showHostWindow(window);
    ASSERT_TRUE(pumpUntil([&] { return window.getPeer() != nullptr; }));

    for (int round = 0; round < 20; ++round)
    {
        auto song = songOf(1 + round % 4, "Feel " + juce::String(round));
        song.sections[0].sequence[0].modifiers.humanize = 0.35;
        song.sections[0].sequence[0].modifiers.drift = 0.004;
        ASSERT_TRUE(setComponentState(*instance, songState(song))) << round;

        std::unique_ptr<juce::AudioProcessorEditor> view(instance->createEditor());
        ASSERT_NE(view, nullptr) << round;
        window.addAndMakeVisible(*view);
        ASSERT_TRUE(pumpUntil([&] { return view->getWidth() > 0 && view->getHeight() > 0; })) << round;

        if (round == 0)
        {
            // The Humanize cell of the inspector, as the host's window shows it.
            const auto mantle = juce::Colour(0xff181825), surface1 = juce::Colour(0xff45475a);
            juce::Image shot;
            pumpUntil(
                [&]
                {
                    shot = grabScreen(window.getScreenBounds());
                    return shot.isValid() && shot.getPixelAt(22, 728) == mantle;
                },
                5000);
            ASSERT_TRUE(shot.isValid());
            saveRendering(shot, "host", "catppuccin-mocha-inspector");
            EXPECT_EQ(shot.getPixelAt(22, 728), mantle);
            EXPECT_EQ(shot.getPixelAt(20, 728), surface1);
        }

        window.removeChildComponent(view.get());
        instance->editorBeingDeleted(view.get());
        view.reset();
        pumpUntilPostedMessagesRan();
    }
    window.removeFromDesktop();
}

// The rows of a window capture where a long run of pixels shows one colour
// (within a tolerance): the first and last such row, and each row's run.
struct ColourBlock
{
    int top = -1, bottom = -1;
    std::vector<juce::Range<int>> runs; // by row from top
};

ColourBlock findBlock(const juce::Image& shot, juce::Colour colour, int tolerance, int minimumRun)
{
    ColourBlock block;
    for (int y = 0; y < shot.getHeight(); ++y)
    {
        juce::Range<int> longest, current;
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            if (coloursNear(shot.getPixelAt(x, y), colour, tolerance))
            {
                current = current.isEmpty() ? juce::Range<int>(x, x + 1) : current.withEnd(x + 1);
                if (current.getLength() > longest.getLength())
                    longest = current;
            }
            else
                current = {};
        }
        if (longest.getLength() < minimumRun)
            continue;
        if (block.top < 0)
            block.top = y;
        block.bottom = y;
        block.runs.resize((size_t)(y - block.top));
        block.runs.push_back(longest);
    }
    return block;
}

TEST_F(HostEditorTest, ALoudNoteShowsMauveOverTheGridInTheHostsWindow)
{
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;

    auto song = songOf(1, "Loud");
    auto& note = song.sections[0].sequence[0].notes[0];
    note.startBeat = 1.0;
    note.durationBeats = 2.0;
    note.velocity = 127;
    ASSERT_TRUE(setComponentState(*instance, songState(song)));

    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());
    // A note under the pointer would show its hover outline.
    parkPointerOffTheWindow(shown.window);

    // Catppuccin Mocha, the start-up theme: mauve at 0.9 over its mantle.
    const auto mauve = juce::Colour(0xffcba6f7), mantle = juce::Colour(0xff181825);
    juce::Image shot;
    ColourBlock noteBlock;
    pumpUntil(
        [&]
        {
            shot = grabScreen(shown.window.getScreenBounds());
            noteBlock = findBlock(shot, mantle.overlaidWith(mauve.withAlpha(0.9f)), 14, 100);
            return noteBlock.bottom - noteBlock.top >= 8;
        },
        10000);
    ASSERT_TRUE(shot.isValid());
    saveRendering(shot, "host", "catppuccin-mocha-loud-note");
    ASSERT_GE(noteBlock.bottom - noteBlock.top, 8) << "no note found in the window";

    // A quarter down the note, left of the beat line inside it; and the grid
    // a few pixels left of the note, where the same rows and bands lie.
    const auto y = noteBlock.top + (noteBlock.bottom - noteBlock.top + 1) / 4;
    const auto run = noteBlock.runs[(size_t)(y - noteBlock.top)];
    const auto inside = shot.getPixelAt(run.getStart() + run.getLength() * 3 / 16, y);
    const auto grid = shot.getPixelAt(run.getStart() - 8, y);
    const auto expected = grid.overlaidWith(mauve.withAlpha(0.9f));
    EXPECT_TRUE(coloursNear(inside, expected, 2))
        << inside.toDisplayString(false) << " instead of " << expected.toDisplayString(false) << " over "
        << grid.toDisplayString(false);
}
} // namespace

namespace
{
int allNotesOffCount(const Playback& playback, int channel)
{
    int count = 0;
    for (const auto& event : playback.events)
        if (event.message.isAllNotesOff() && event.message.getChannel() == channel)
            ++count;
    return count;
}

TEST_F(HostEditorTest, ClickingPanicReleasesEverythingOnTheNextBlockEvenWhenTheViewClosesAtOnce)
{
    if (!juce::File("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    auto song = songOf(2, "Panic");
    song.midiChannel = 5;
    ASSERT_TRUE(setComponentState(*instance, songState(song)));
    instance->prepareToPlay(defaultSampleRate, defaultBlockSize);

    juce::Component window;
    showHostWindow(window);
    ASSERT_TRUE(pumpUntil([&] { return window.getPeer() != nullptr && window.isShowing(); }));
    std::unique_ptr<juce::AudioProcessorEditor> view(instance->createEditor());
    ASSERT_NE(view, nullptr);
    window.addAndMakeVisible(*view);
    ASSERT_TRUE(pumpUntil([&] { return view->getWidth() == 1360; }));
    parkPointerOffTheWindow(window);
    ASSERT_TRUE(grabWhenShowing(window, {5, 5}, juce::Colour(0xff1e1e2e)).isValid());

    // Whatever the song change asked for is played out first.
    playBlocks(*instance, nullptr, 4);
    ASSERT_EQ(allNotesOffCount(playBlocks(*instance, nullptr, 1), 5), 0);

    // Panic's middle (x 1262 to 1318); on a screen that cuts the window
    // short, its last columns that still lie inside Panic.
    auto at = window.getScreenPosition() + juce::Point<int>(1290, 25);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        at.x = juce::jmin(at.x, display->totalArea.getRight() - 4);
    ASSERT_GE(at.x - window.getScreenX(), 1262);
    // Panic answers in the status line in the status colour, subtext1 (the
    // hover help there is subtext0). Panic twice does no more than once, so
    // a click lost on a loaded machine is sent again.
    const juce::Rectangle<int> statusLine(12, 794, 588, 24);
    const auto answered = [&]
    {
        const auto shot = grabScreen(window.getScreenBounds());
        return shot.isValid() && countPixelsNear(shot, statusLine, juce::Colour(0xffbac2de), 0) >= 10;
    };
    ASSERT_TRUE(pumpUntil([&] { return !answered(); })) << "an earlier message stayed";
    ASSERT_TRUE(pumpRetryingUntil(
        [&]
        {
            movePointerTo(at - juce::Point<int>(3, 3));
            return runXdotool({"mousemove", "--sync", juce::String(at.x), juce::String(at.y), "click", "1"});
        },
        answered, 3, 5000, nudgeAt(at)))
        << "Panic's answer never showed";

    // The view goes at once; the request stays with the plug-in.
    window.removeChildComponent(view.get());
    instance->editorBeingDeleted(view.get());
    view.reset();

    EXPECT_EQ(allNotesOffCount(playBlocks(*instance, nullptr, 1), 5), 1);
    EXPECT_EQ(allNotesOffCount(playBlocks(*instance, nullptr, 1), 5), 0);
    window.removeFromDesktop();
}
} // namespace

namespace
{
TEST_F(HostEditorTest, TheToolRailHighlightsTheButtonUnderTheRealPointer)
{
    if (!juce::File("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());

    // The rail's own fill, then Dictionary (the first button, centred at
    // (34, 126)) under the pointer.
    const auto surface0 = juce::Colour(0xff313244), surface1 = juce::Colour(0xff45475a);
    const auto idle = grabWhenShowing(shown.window, {12, 400}, surface0);
    ASSERT_TRUE(idle.isValid());
    EXPECT_EQ(idle.getPixelAt(12, 400), surface0);

    const auto at = shown.window.getScreenPosition() + juce::Point<int>(34, 126);
    EXPECT_TRUE(runXdotool({"mousemove", "--sync", juce::String(at.x), juce::String(at.y)}));
    juce::Image hovered;
    deliverUntil(at,
                 [&]
                 {
                     hovered = grabScreen(shown.window.getScreenBounds());
                     return hovered.isValid() && hovered.getPixelAt(22, 112) == surface1;
                 });
    ASSERT_TRUE(hovered.isValid());
    saveRendering(hovered, "host", "catppuccin-mocha-tool-rail-hover");
    EXPECT_EQ(hovered.getPixelAt(22, 112), surface1);
    movePointerTo(shown.window.getScreenPosition() + juce::Point<int>(700, 500));
}

} // namespace

namespace
{
TEST_F(HostEditorTest, TheAutoAdvanceDotFollowsTheHostsSectionChoice)
{
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    auto* section = findParameter(*instance, "Section");
    ASSERT_NE(section, nullptr);

    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());
    const auto& window = shown.window;

    ASSERT_TRUE(setComponentState(*instance, songState(songOf(3, "Chain"))));
    parkPointerOffTheWindow(window);
    const auto dotCentre = autoAdvanceDot;
    const auto showsAt = [&](juce::Colour expected, const juce::String& name)
    {
        juce::Image shot;
        const auto shown = pumpUntil(
            [&]
            {
                shot = grabScreen(window.getScreenBounds());
                return shot.isValid() && shot.getPixelAt(dotCentre.x, dotCentre.y) == expected;
            },
            5000);
        if (shot.isValid())
            saveRendering(shot, "host", name);
        return shown;
    };

    section->setValueNotifyingHost(1.0f); // the last step: Auto-Advance
    EXPECT_EQ(section->getText(section->getValue(), 64), "Auto-Advance");
    EXPECT_TRUE(showsAt(juce::Colour(0xffcba6f7), "catppuccin-mocha-auto-advance"));

    section->setValueNotifyingHost(0.0f); // Section 1: the ring's inside shows the panel
    EXPECT_TRUE(showsAt(juce::Colour(0xff313244), "catppuccin-mocha-section-1"));
}
} // namespace

namespace
{
// A song of three Sections of unequal length, one note on every beat, each
// Section on its own pitch: Verse 4 bars, Chorus a Pattern of 8 bars played
// twice, Bridge 2 bars. In Auto-Advance a pass of the song takes 22 bars.
struct ChainSection
{
    const char* name;
    int pitch;
    int patternBars;
    int repeats;
};
const ChainSection chainSections[] = {{"Verse", 60, 4, 1}, {"Chorus", 64, 8, 2}, {"Bridge", 67, 2, 1}};

Project chainSong()
{
    Project song;
    song.name = "Chain " + juce::Uuid().toString().substring(0, 8);
    for (const auto& chain : chainSections)
    {
        std::vector<NoteEvent> notes;
        for (int beat = 0; beat < 4 * chain.patternBars; ++beat)
            notes.push_back(fixedNote(juce::String(chain.name) + "-" + juce::String(beat), beat, 0.5, chain.pitch));
        song.sections.push_back(
            aSection(chain.name)
                .repeats(chain.repeats)
                .patterns({aPattern("Pattern").category("Melody").length(4.0 * chain.patternBars).notes(notes)}));
    }
    return song;
}

// The Section each bar of the song plays in Auto-Advance, from bar 0 on.
int chainSectionOfBar(int bar)
{
    constexpr int songBars = 22;
    bar %= songBars;
    for (int section = 0; section < (int)std::size(chainSections); ++section)
    {
        const auto bars = chainSections[section].patternBars * chainSections[section].repeats;
        if (bar < bars)
            return section;
        bar -= bars;
    }
    return -1;
}

// The pitch each bar of the song plays in Auto-Advance, from bar 0 on.
int chainPitchOfBar(int bar)
{
    const auto section = chainSectionOfBar(bar);
    return section >= 0 ? chainSections[section].pitch : -1;
}

// The Section the plug-in's window shows, as its saved state tells; -1 when
// the state cannot be read.
int shownSection(juce::AudioPluginInstance& instance)
{
    const auto block = getPluginBlock(instance);
    juce::var song;
    if (!block.has_value() || tavrel::json::parse(block->toString(), song).failed()
        || !song.hasProperty("activeSectionIndex"))
        return -1;
    return (int)song["activeSectionIndex"];
}

// The song of a plug-in state without the Section the window shows.
juce::String withoutShownSection(const juce::MemoryBlock& state)
{
    juce::var song;
    EXPECT_TRUE(tavrel::json::parse(state.toString(), song).wasOk());
    if (auto* object = song.getDynamicObject())
        object->removeProperty("activeSectionIndex");
    return tavrel::json::toString(song, true);
}

TEST_F(HostEditorTest, AutoAdvanceChosenByTheHostPlaysEverySectionWhileTheEditorFollows)
{
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    auto* section = findParameter(*instance, "Section");
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(setComponentState(*instance, songState(chainSong())));
    instance->prepareToPlay(defaultSampleRate, defaultBlockSize);

    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());

    // Before play the host chooses Auto-Advance, the parameter's last step,
    // and the view shows its dot.
    parkPointerOffTheWindow(shown.window);
    section->setValueNotifyingHost(1.0f);
    ASSERT_TRUE(grabWhenShowing(shown.window, autoAdvanceDot, juce::Colour(0xffcba6f7)).isValid());
    const auto songBefore = getPluginBlock(*instance);
    ASSERT_TRUE(songBefore.has_value());

    // 24 bars at 240 BPM (100 blocks a bar), 13 blocks at a time, so that
    // the editor's timer, which runs between them, sees each Section begin
    // at a different moment of its first bar.
    FakePlayHead playHead;
    playHead.bpm = 240.0;
    constexpr int samplesPerBar = 48000, bars = 24, blocksPerBar = samplesPerBar / defaultBlockSize, sliceBlocks = 13;
    std::vector<TimedMidi> noteOns;
    for (int played = 0; played < bars * blocksPerBar;)
    {
        const auto slice = juce::jmin(sliceBlocks, bars * blocksPerBar - played);
        const auto ons = playBlocks(*instance, &playHead, slice).noteOns();
        noteOns.insert(noteOns.end(), ons.begin(), ons.end());
        played += slice;
        // The editor follows the Section of the last block played.
        const auto playing = chainSectionOfBar((played - 1) / blocksPerBar);
        ASSERT_TRUE(pumpUntil([&] { return shownSection(*instance) == playing; })) << "bar " << played / blocksPerBar;
    }

    // What each bar played: its note-ons as (beat, pitch).
    std::vector<std::vector<std::pair<int, int>>> heard(bars), expected(bars);
    for (const auto& on : noteOns)
    {
        const auto beat = (int)(on.sample * 4 / samplesPerBar);
        if (on.sample * 4 % samplesPerBar == 0 && beat < 4 * bars)
            heard[(size_t)(beat / 4)].emplace_back(beat % 4, on.message.getNoteNumber());
        else
            ADD_FAILURE() << "a note-on off the beat at sample " << on.sample;
    }
    for (int beat = 0; beat < 4 * bars; ++beat)
        expected[(size_t)(beat / 4)].emplace_back(beat % 4, chainPitchOfBar(beat / 4));
    for (int bar = 0; bar < bars; ++bar)
        EXPECT_EQ(heard[(size_t)bar], expected[(size_t)bar]) << "bar " << bar;

    // The song is as the host left it; only the Section the window shows moved on.
    const auto songAfter = getPluginBlock(*instance);
    ASSERT_TRUE(songAfter.has_value());
    EXPECT_EQ(withoutShownSection(*songAfter), withoutShownSection(*songBefore));
}
} // namespace

namespace
{
bool clickAt(juce::Point<int> at)
{
    // A synchronous move to where the pointer already is never returns.
    movePointerTo(at - juce::Point<int>(3, 3));
    return runXdotool({"mousemove", "--sync", juce::String(at.x), juce::String(at.y), "click", "1"});
}

// Clicks until the condition holds: a click can be lost in the plug-in's
// queue, and clicking again where nothing has changed yet is harmless.
bool clickUntil(juce::Point<int> at, const std::function<bool()>& done,
                std::source_location waitedAt = std::source_location::current())
{
    return pumpRetryingUntil([at] { return clickAt(at); }, done, 5, 2000, nudgeAt(at), waitedAt);
}

// The views open in the default theme, whose mantle fills the overlays'
// header bands.
const juce::Colour defaultMantle(0xff181825);

// Whether the window shows a header band at both points: an opaque band, not
// the editor dimmed behind an overlay.
bool showsBandAt(const juce::Component& window, juce::Point<int> left, juce::Point<int> right)
{
    const auto shot = grabScreen(window.getScreenBounds());
    return shot.isValid() && shot.getPixelAt(left.x, left.y) == defaultMantle
           && shot.getPixelAt(right.x, right.y) == defaultMantle;
}

mode_t permissionsOf(const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

TEST_F(HostEditorTest, AProjectSavedFromTheViewIsAskedAboutBeforeItReplacesARestoredSong)
{
    if (!juce::File("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(setComponentState(*instance, songState(songOf(2, "Demo"))));
    const auto folder = environment.getHome().getChildFile(".config/TAVREL/Dunvane/projects");
    const auto demo = folder.getChildFile("Demo.json");

    // The header's Projects button and, in the 1360 x 820 view, the library's
    // name field and Load button and the unsaved-changes question's "Load
    // without saving".
    const juce::Point<int> projects(1214, 25), nameField(880, 244), load(880, 571), loadWithoutSaving(827, 468);
    // Points of the library's header band, and of the question's, where the
    // library card has its body.
    const juce::Point<int> libraryBand(360, 140), libraryBandRight(900, 140);
    const juce::Point<int> questionBand(360, 272), questionBandRight(1000, 272);
    const auto libraryShows = [&](const juce::Component& window)
    { return showsBandAt(window, libraryBand, libraryBandRight); };

    {
        ViewInWindow shown(*instance);
        ASSERT_TRUE(shown.isOpen());
        const auto origin = shown.window.getScreenPosition();
        ASSERT_FALSE(libraryShows(shown.window));
        ASSERT_TRUE(clickUntil(origin + projects, [&] { return libraryShows(shown.window); }))
            << "the library did not open";
        // Keys can come before the name field has the focus, or be lost in
        // the plug-in's queue: the field is clicked, the name typed over
        // whatever it holds and Return pressed, until the file is there.
        ASSERT_TRUE(pumpRetryingUntil(
            [&]
            {
                return clickAt(origin + nameField) && runXdotool({"key", "ctrl+a"})
                       && runXdotool({"type", "--delay", "20", "Demo"}) && runXdotool({"key", "Return"});
            },
            [&] { return demo.existsAsFile(); }, 10, 1000, nudgeAt(origin + nameField)));
    }

    EXPECT_EQ(permissionsOf(folder), 0700u);
    EXPECT_EQ(permissionsOf(demo), 0600u);
    EXPECT_FALSE(demo.loadFileAsString().containsAnyOf("\r\n"));
    juce::ChildProcess reader;
    ASSERT_TRUE(reader.start(juce::StringArray{"python3", "-m", "json.tool", demo.getFullPathName()},
                             juce::ChildProcess::wantStdErr));
    reader.readAllProcessOutput();
    EXPECT_EQ(reader.getExitCode(), 0u);

    // Closed, the host restores another song; reopened, loading Demo asks first.
    ASSERT_TRUE(setComponentState(*instance, songState(songOf(3, "Other"))));
    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());
    const auto origin = shown.window.getScreenPosition();
    const auto restored = getComponentState(*instance);
    ASSERT_TRUE(restored.has_value());
    ASSERT_TRUE(clickUntil(origin + projects, [&] { return libraryShows(shown.window); }));
    ASSERT_FALSE(showsBandAt(shown.window, questionBand, questionBandRight));
    EXPECT_TRUE(clickUntil(origin + load, [&] { return showsBandAt(shown.window, questionBand, questionBandRight); }))
        << "Unsaved Changes did not show";
    saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "library-unsaved-changes");
    EXPECT_EQ(getComponentState(*instance), restored) << "nothing loaded before the answer";

    EXPECT_TRUE(clickUntil(origin + loadWithoutSaving, [&] { return getComponentState(*instance) != restored; }));
}

TEST_F(HostEditorTest, TheDictionaryOpensFromTheRailPreviewsItsIdeaOnReturnAndClosesOnEscape)
{
    if (!juce::File("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(setComponentState(*instance, songState(songOf(1, "Demo"))));
    instance->prepareToPlay(defaultSampleRate, defaultBlockSize);

    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());
    const auto origin = shown.window.getScreenPosition();
    // The rail's Dictionary button in the 1360 x 820 view, a point of the
    // browser's card and a corner of the view that the browser dims.
    const juce::Point<int> dictionary(34, 126), card(100, 60), corner(5, 5);
    // The view's own background, once it has painted, in the default theme.
    const juce::Colour editorCorner(0xff1e1e2e);
    ASSERT_TRUE(grabWhenShowing(shown.window, corner, editorCorner).isValid());
    const auto browserShows = [&]
    {
        const auto shot = grabScreen(shown.window.getScreenBounds());
        return shot.isValid() && shot.getPixelAt(card.x, card.y) == juce::Colour(0xff1e1e2e)
               && shot.getPixelAt(corner.x, corner.y) != editorCorner;
    };
    ASSERT_TRUE(clickUntil(origin + dictionary, browserShows)) << "the browser did not open";
    saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "dictionary-open");

    // Return in the search box previews the idea while the transport stands:
    // the song itself plays nothing then, so every note heard is the idea's.
    FakePlayHead playHead;
    playHead.playing = false;
    std::set<int> pitches;
    const auto heard = [&]
    {
        for (const auto& on : playBlocks(*instance, &playHead, 20).noteOns())
            pitches.insert(on.message.getNoteNumber());
        return pitches.size() > 1;
    };
    // Return starts and stops the preview, so another press goes only after
    // a long wait: on a loaded machine the first may still be on its way.
    // A click in the search box first gives the window the display's key
    // focus, which the browser's own focus does not move.
    const juce::Point<int> searchBox(500, 130);
    const auto previewed = pumpRetryingUntil(
        [&] { return clickAt(origin + searchBox) && runXdotool({"key", "Return"}); }, heard, 3, 8000,
        nudgeAt(origin + card));
    if (!previewed)
        saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "dictionary-not-previewed");
    EXPECT_TRUE(previewed) << "no preview was heard; pitches heard: " << pitches.size();

    // Escape closes the browser and the editor shows again.
    const auto closed = pumpRetryingUntil(
        [] { return runXdotool({"key", "Escape"}); },
        [&]
        {
            const auto shot = grabScreen(shown.window.getScreenBounds());
            return shot.isValid() && shot.getPixelAt(corner.x, corner.y) == editorCorner;
        },
        5, 2000, nudgeAt(origin + card));
    const auto after = grabScreen(shown.window.getScreenBounds());
    saveRendering(after, "host", "dictionary-closed");
    EXPECT_TRUE(closed) << "the browser did not close: " << after.getPixelAt(corner.x, corner.y).toDisplayString(true)
                        << " against " << editorCorner.toDisplayString(true);
    instance->releaseResources();
}
} // namespace

namespace
{
// The starts of the first Section's notes in the plug-in's saved state (read
// from the JSON itself: after an edit the state also holds the Write baseline).
std::vector<double> savedStarts(juce::AudioPluginInstance& instance)
{
    std::vector<double> starts;
    const auto block = getPluginBlock(instance);
    if (!block.has_value())
        return starts;
    juce::var state;
    if (tavrel::json::parse(block->toString(), state).failed())
        return starts;
    const auto* patterns = state["sections"][0]["sequence"].getArray();
    if (patterns == nullptr)
        return starts;
    for (const auto& pattern : *patterns)
        if (const auto* notes = pattern["notes"].getArray())
            for (const auto& note : *notes)
                starts.push_back((double)note["startBeat"]);
    return starts;
}

TEST_F(HostEditorTest, QuantizeFromTheRailKeepsQuarterBeatStartsOnReturn)
{
    if (!juce::File("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    auto song = songOf(1, "Retouch");
    auto& notes = song.sections[0].sequence[0].notes;
    notes.clear();
    for (int i = 0; i < 4; ++i)
        notes.push_back(aNote("n" + juce::String(i)).at(i + 0.1).lasting(0.5).fixed(60 + i).freeTiming());
    ASSERT_TRUE(setComponentState(*instance, songState(song)));
    ASSERT_EQ(savedStarts(*instance), (std::vector<double>{0.1, 1.1, 2.1, 3.1}));

    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());
    const auto origin = shown.window.getScreenPosition();
    const juce::Colour base(0xff1e1e2e), surface1(0xff45475a);
    const auto shows = [&](juce::Point<int> at, juce::Colour colour)
    {
        const auto shot = grabScreen(shown.window.getScreenBounds());
        return shot.isValid() && shot.getPixelAt(at.x, at.y) == colour;
    };

    // Quantize's button; its card opens below it over the rail, whose fill
    // the card's left padding then covers.
    // One click only: the button toggles the card, so a second click sent
    // while the first still waits in the queue would close it again.
    ASSERT_FALSE(shows({14, 450}, base));
    ASSERT_TRUE(clickAt(origin + juce::Point<int>(34, 329)));
    ASSERT_TRUE(deliverUntil(origin + juce::Point<int>(34, 329), [&] { return shows({14, 450}, base); }))
        << "the Quantize card did not open";
    // "1/4": the first cell of the grid's second row, filled once chosen.
    ASSERT_TRUE(clickUntil(origin + juce::Point<int>(42, 447), [&] { return shows({26, 447}, surface1); }));
    saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "retouch-quantize-quarter");

    // Return keeps the change and closes the card. The saved state may show
    // the preview before that, so the card's closing tells when Return was
    // read; a key lost in the queue costs another press.
    const auto closed = [&] { return !shows({14, 450}, base); };
    EXPECT_TRUE(pumpRetryingUntil([] { return runXdotool({"key", "Return"}); }, closed, 5, 2000,
                                  nudgeAt(origin + juce::Point<int>(42, 447))))
        << "the card stayed open";
    const auto quartered = [&] { return savedStarts(*instance) == std::vector<double>{0.0, 1.0, 2.0, 3.0}; };
    deliverUntil(origin + juce::Point<int>(42, 447), quartered);
    EXPECT_EQ(savedStarts(*instance), (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
}
} // namespace

namespace
{
// The sections of the song in a plug-in state.
juce::var savedSections(juce::AudioPluginInstance& instance)
{
    const auto state = getComponentState(instance);
    juce::var song;
    if (!state.has_value() || tavrel::json::parse(state->toString(), song).failed())
        return {};
    return song["sections"];
}

TEST_F(HostEditorTest, ThePlusAddsASectionAndADragInTheSustainTrackAddsAHoldToTheSavedState)
{
    if (!juce::File("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(setComponentState(*instance, songState(songOf(1, "Strip"))));

    // In the 1360 x 820 view: the "+" after the one tile (the strip starts at
    // x 65, y 61), and a stretch of the sustain track (its lane starts at
    // x 70, y 596, the track 52 px further right and 8 px lower) early in
    // the new 16-beat Section.
    const juce::Point<int> plus(65 + 128 + 18, 61 + 16);
    const juce::Point<int> holdFrom(70 + 52 + 76, 596 + 20), holdTo(70 + 52 + 152, 596 + 20);

    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());
    const auto origin = shown.window.getScreenPosition();
    ASSERT_TRUE(clickUntil(origin + plus, [&] { return savedSections(*instance).size() == 2; }))
        << "no Section was added";

    // The new Section is the one shown; its track takes the drag.
    const auto pedalCount = [&]
    {
        const auto sections = savedSections(*instance);
        auto count = 0;
        for (int s = 0; s < sections.size(); ++s)
            for (int p = 0; p < sections[s]["sequence"].size(); ++p)
                count += sections[s]["sequence"][p]["pedal"].size();
        return count;
    };
    ASSERT_EQ(pedalCount(), 0);
    const auto from = origin + holdFrom, to = origin + holdTo;
    const auto drawn = pumpRetryingUntil(
        [&]
        {
            movePointerTo(from - juce::Point<int>(3, 3));
            return runXdotool({"mousemove", "--sync", juce::String(from.x), juce::String(from.y), "mousedown", "1"})
                   && runXdotool({"mousemove", "--sync", juce::String(to.x), juce::String(to.y), "mouseup", "1"});
        },
        [&] { return pedalCount() > 0; }, 5, 2000, nudgeAt(to));
    ASSERT_TRUE(drawn) << "no hold was saved";
    EXPECT_EQ(pedalCount(), 1);
    EXPECT_EQ(savedSections(*instance).size(), 2);
}
} // namespace

namespace
{
// The notes of the first Pattern of the song the plug-in would save now; -1
// when the state cannot be read.
int savedNoteCount(juce::AudioPluginInstance& instance, double* lastStart = nullptr)
{
    const auto block = getPluginBlock(instance);
    PluginStateContent content;
    if (!block.has_value() || !readPluginState(block->getData(), block->getSize(), content).wasOk()
        || content.song.sections.empty() || content.song.sections[0].sequence.empty())
        return -1;
    const auto& notes = content.song.sections[0].sequence[0].notes;
    if (lastStart != nullptr && !notes.empty())
        *lastStart = notes.back().startBeat;
    return (int)notes.size();
}

TEST_F(HostEditorTest, ADoubleClickOnThePianoRollDrawsANoteThatCtrlZTakesBack)
{
    if (!juce::File("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(setComponentState(*instance, songState(songOf(1, "Draw"))));
    ASSERT_EQ(savedNoteCount(*instance), 1);

    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());
    // A click before the view has painted lands on nothing: on a busy
    // machine the piano roll may not be there yet when the window is.
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            const auto shot = grabScreen(shown.window.getScreenBounds());
            return shot.isValid() && shot.getPixelAt(5, 5) == juce::Colour(0xff1e1e2e);
        }))
        << "the view did not paint";

    // In the 1360 x 820 view the grid of the 4-beat Pattern runs from x 122
    // (beat 0) to x 1338 (beat 4), its one row around y 380: beat 2.1, which
    // the 1/16 grid snaps down to beat 2.
    const auto at = shown.window.getScreenPosition() + juce::Point<int>(760, 380);
    movePointerTo(at - juce::Point<int>(3, 3));
    ASSERT_TRUE(runXdotool({"mousemove", "--sync", juce::String(at.x), juce::String(at.y), "click", "--repeat", "2",
                            "--delay", "60", "1"}));
    ASSERT_TRUE(deliverUntil(at, [&] { return savedNoteCount(*instance) == 2; })) << "no note was drawn";
    double start = -1.0;
    savedNoteCount(*instance, &start);
    EXPECT_DOUBLE_EQ(start, 2.0);

    pumpRetryingUntil([] { return runXdotool({"key", "ctrl+z"}); },
                      [&] { return savedNoteCount(*instance) == 1; }, 5, 2000, nudgeAt(at));
    EXPECT_EQ(savedNoteCount(*instance), 1) << "Ctrl+Z did not take the note back";
}
} // namespace

namespace
{
// The notes of the active Section in the song the plug-in would save now, as
// (start beat, pitch) in playing order, with their ids.
struct SavedNotes
{
    std::vector<std::pair<double, int>> played;
    juce::StringArray ids;
};

SavedNotes savedActiveSectionNotes(juce::AudioPluginInstance& instance)
{
    SavedNotes saved;
    const auto block = getPluginBlock(instance);
    PluginStateContent content;
    if (!block.has_value() || !readPluginState(block->getData(), block->getSize(), content).wasOk())
        return saved;
    if (const auto* section = content.song.currentSection())
        for (const auto& pattern : section->sequence)
            for (const auto& note : pattern.notes)
            {
                saved.played.emplace_back(note.startBeat, note.target.fixedMidiNote);
                saved.ids.add(note.id);
            }
    std::sort(saved.played.begin(), saved.played.end());
    return saved;
}

// The note-ons of the Section's 4 bars from its start at 240 BPM (12000
// samples a beat), as (beat, pitch) in playing order.
std::vector<std::pair<double, int>> playFourBars(juce::AudioPluginInstance& instance)
{
    FakePlayHead playHead;
    playHead.bpm = 240.0;
    constexpr int samplesPerBeat = 12000;
    std::vector<std::pair<double, int>> heard;
    for (const auto& on : playBlocks(instance, &playHead, 16 * samplesPerBeat / defaultBlockSize).noteOns())
        heard.emplace_back((double)on.sample / samplesPerBeat, on.message.getNoteNumber());
    std::sort(heard.begin(), heard.end());
    return heard;
}

// Whether two lists of (beat, pitch) agree pitch for pitch, their beats within
// two samples at 240 BPM (the notes' own starts are not on the sample grid).
bool playsAsSaved(const std::vector<std::pair<double, int>>& heard, const std::vector<std::pair<double, int>>& saved)
{
    return heard.size() == saved.size()
           && std::equal(heard.begin(), heard.end(), saved.begin(),
                         [](const auto& a, const auto& b)
                         { return a.second == b.second && std::abs(a.first - b.first) <= 2.0 / 12000.0; });
}

juce::String describeNotes(const std::vector<std::pair<double, int>>& notes)
{
    juce::StringArray text;
    for (const auto& [beat, pitch] : notes)
        text.add(juce::String(beat, 4) + ":" + juce::String(pitch));
    return text.joinIntoString(" ");
}

TEST_F(HostEditorTest, MelodyFromTheRailReplacesTheSectionsNotesAndTheViewClosesWithTheDialogOpen)
{
    if (!juce::File("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(setComponentState(*instance, songState(writtenVerseSong(true))));
    instance->prepareToPlay(defaultSampleRate, defaultBlockSize);
    ASSERT_EQ(savedActiveSectionNotes(*instance).ids, juce::StringArray({"a", "b"}));

    // In the 1360 x 820 view the rail starts at x 10, y 101 and holds 38 px
    // buttons from 6 px down: Melody, the fifth, is centred at (34, 278). The
    // dialog, 900 x 720, is centred in the view (x 230 to 1130, y 50 to 770);
    // its primary button, "Replace 2 notes" here, takes the last 150 px of
    // the button row 26 px in from its right and 22 px up from its bottom:
    // centred at (1029, 730). The dialog's base fills (240, 60) while its
    // backdrop dims the view's corner.
    const juce::Point<int> melody(34, 278), replaceNotes(1029, 730), dialogPoint(240, 60), corner(5, 5);
    const juce::Colour base(0xff1e1e2e);
    const auto dialogShows = [&](const juce::Component& window)
    {
        const auto shot = grabScreen(window.getScreenBounds());
        return shot.isValid() && shot.getPixelAt(dialogPoint.x, dialogPoint.y) == base
               && shot.getPixelAt(corner.x, corner.y) != base;
    };
    const auto melodySaved = [&]
    {
        const auto ids = savedActiveSectionNotes(*instance).ids;
        return ids.contains("tool:0") && !ids.contains("a") && !ids.contains("b");
    };

    SavedNotes written;
    {
        ViewInWindow shown(*instance);
        ASSERT_TRUE(shown.isOpen());
        const auto origin = shown.window.getScreenPosition();
        ASSERT_TRUE(grabWhenShowing(shown.window, corner, base).isValid());
        ASSERT_FALSE(dialogShows(shown.window));

        // One click each, then a wait: a second click on Melody would land on
        // the dialog's backdrop, and one on Replace notes on the view behind.
        ASSERT_TRUE(clickAt(origin + melody));
        ASSERT_TRUE(deliverUntil(origin + melody, [&] { return dialogShows(shown.window); }))
            << "the melody dialog did not open";
        saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "melody-dialog");
        ASSERT_TRUE(clickAt(origin + replaceNotes));
        ASSERT_TRUE(deliverUntil(origin + replaceNotes, melodySaved)) << "no melody was saved";
        const auto closed = deliverUntil(origin + replaceNotes, [&] { return !dialogShows(shown.window); });
        if (!closed)
            saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "melody-dialog-stayed");
        EXPECT_TRUE(closed) << "the dialog stayed open";

        written = savedActiveSectionNotes(*instance);
        for (int i = 0; i < written.ids.size(); ++i)
            EXPECT_TRUE(written.ids.contains("tool:" + juce::String(i))) << written.ids.joinIntoString(" ");
        const auto heard = playFourBars(*instance);
        EXPECT_TRUE(playsAsSaved(heard, written.played))
            << describeNotes(heard) << "\ninstead of\n" << describeNotes(written.played);

        // The dialog again, left open while the host closes the view.
        ASSERT_TRUE(clickAt(origin + melody));
        ASSERT_TRUE(deliverUntil(origin + melody, [&] { return dialogShows(shown.window); }))
            << "the melody dialog did not open again";
    }

    // Nothing was applied, and the blocks play the saved melody, not the
    // dialog's preview.
    const auto after = savedActiveSectionNotes(*instance);
    EXPECT_EQ(after.ids, written.ids);
    EXPECT_EQ(after.played, written.played);
    const auto heard = playFourBars(*instance);
    EXPECT_TRUE(playsAsSaved(heard, written.played))
        << describeNotes(heard) << "\ninstead of\n" << describeNotes(written.played);
    instance->releaseResources();
}
} // namespace

namespace
{
// The default theme's mauve and green, which fill the Canthera cue's dot
// while it offers Sections to import and once the song has them.
const juce::Colour defaultMauve(0xffcba6f7), defaultGreen(0xffa6e3a1);

// The centre of a dot of the colour in the right half of the header band of
// a 1360 x 820 view (where the cue sits, clear of the word mark's gradient);
// nullopt when no such dot shows.
std::optional<juce::Point<int>> cueDotIn(const juce::Image& shot, juce::Colour colour = defaultMauve)
{
    if (!shot.isValid())
        return std::nullopt;
    juce::Rectangle<int> dot;
    for (int y = 10; y < juce::jmin(40, shot.getHeight()); ++y)
        for (int x = 680; x < shot.getWidth(); ++x)
            if (shot.getPixelAt(x, y) == colour)
                dot = dot.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : dot.getUnion({x, y, 1, 1});
    // A dot of 8 px fills at least a few whole pixels; a stray edge does not.
    if (dot.getWidth() < 3 || dot.getHeight() < 3 || dot.getWidth() > 10 || dot.getHeight() > 10)
        return std::nullopt;
    return dot.getCentre();
}

// The names of the song's Sections in the plug-in's saved state.
juce::StringArray savedSectionNames(juce::AudioPluginInstance& instance)
{
    juce::StringArray names;
    const auto sections = savedSections(instance);
    for (int s = 0; s < sections.size(); ++s)
        names.add(sections[s]["name"].toString());
    return names;
}

TEST_F(HostEditorTest, TheCantheraCueImportsTheSiblingsSectionsAndHidesWhenItsFileGoes)
{
    if (!juce::File("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
    // Canthera, as the sibling writes it: two Sections under a lease that
    // does not run out during the test.
    const auto leaderFile = environment.getHome().getChildFile(".config/TAVREL/Canthera/leader-sync.json");
    ASSERT_TRUE(leaderFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(leaderFile.replaceWithText(
        "{\"schemaVersion\": 1, \"leaderId\": \"leader-1\", \"leaseUntilMs\": 99999999999999, \"payload\": "
        "{\"sections\": ["
        "{\"name\": \"Verse\", \"progression\": \"C:1 F:1\", \"rootKey\": \"C\", \"scale\": \"Major\", "
        "\"layers\": {\"bass\": [[36, 0, 4, 90]]}}, "
        "{\"name\": \"Chorus\", \"progression\": \"Am:1 F:1\", \"rootKey\": \"C\", \"scale\": \"Major\", "
        "\"layers\": {}}]}}"));

    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(setComponentState(*instance, songState(songOf(1, "Host"))));
    ASSERT_FALSE(savedSectionNames(*instance).contains("Verse"));

    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());
    const auto origin = shown.window.getScreenPosition();

    // The cue grows into the header and its dot shows in mauve.
    std::optional<juce::Point<int>> dot;
    pumpUntil(
        [&]
        {
            dot = cueDotIn(grabScreen(shown.window.getScreenBounds()));
            return dot.has_value();
        },
        10000);
    saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "canthera-cue");
    ASSERT_TRUE(dot.has_value()) << "no mauve cue in the header";

    // The dialog dims the view behind it: the view's corner leaves the base
    // colour. The cue opens the dialog once, so it is clicked once and the
    // dialog waited for.
    const juce::Point<int> corner(5, 5);
    const juce::Colour editorCorner(0xff1e1e2e);
    const auto dialogShows = [&]
    {
        const auto shot = grabScreen(shown.window.getScreenBounds());
        return shot.isValid() && shot.getPixelAt(corner.x, corner.y) != editorCorner;
    };
    ASSERT_FALSE(dialogShows());
    ASSERT_TRUE(clickAt(origin + *dot));
    ASSERT_TRUE(deliverUntil(origin + *dot, dialogShows)) << "the import dialog did not open";
    saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "canthera-dialog");

    // Import, at the foot of the 1120 x 680 dialog centred in the view. One
    // import closes the dialog; a click lost in the queue is sent again
    // only while the dialog still shows.
    const juce::Point<int> import(1136, 710);
    const auto imported = [&]
    {
        const auto names = savedSectionNames(*instance);
        return names.contains("Verse") && names.contains("Chorus");
    };
    pumpRetryingUntil([&] { return dialogShows() && clickAt(origin + import); }, imported, 5, 2000,
                      nudgeAt(origin + import));
    EXPECT_TRUE(imported()) << savedSectionNames(*instance).joinIntoString(", ");
    ASSERT_TRUE(pumpUntil([&] { return !dialogShows(); }, 5000)) << "the dialog stayed open";

    // The song has Canthera's Sections now: the dot turns green. Then the
    // file goes, and the cue hides. How soon is the watch's own business
    // (LeaderWatchTest times it on its clock); on a busy machine the
    // editor's twice-a-second look may come seconds late, so this waits for
    // the state, not for a time.
    EXPECT_TRUE(pumpUntil([&] { return cueDotIn(grabScreen(shown.window.getScreenBounds()), defaultGreen).has_value(); },
                     5000))
        << "the cue did not turn green";
    ASSERT_TRUE(leaderFile.deleteFile());
    const auto deletedAt = juce::Time::getMillisecondCounter();
    const auto hidden = pumpUntil(
        [&]
        {
            const auto shot = grabScreen(shown.window.getScreenBounds());
            return shot.isValid() && !cueDotIn(shot).has_value() && !cueDotIn(shot, defaultGreen).has_value();
        });
    saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "canthera-cue-gone");
    EXPECT_TRUE(hidden) << "the cue still showed after " << juce::Time::getMillisecondCounter() - deletedAt << " ms";
}
} // namespace

namespace
{
// Where a program was installed by scripts/install-deps.sh; empty when it is not.
juce::String installedProgram(const juce::String& name)
{
    const auto file = juce::File("/usr/bin").getChildFile(name);
    return file.existsAsFile() ? file.getFullPathName() : juce::String();
}

// Debian's python3-mido belongs to the system interpreter.
bool hasMido()
{
    juce::ChildProcess python;
    return python.start(juce::StringArray{"/usr/bin/python3", "-c", "import mido"}, 0)
           && pumpUntil([&] { return !python.isRunning(); }, 10000) && python.getExitCode() == 0;
}

// Runs a program to its end (at most 10 s) while the message loop serves the
// plug-in, which answers clipboard requests from it; what it printed, or
// nothing when it did not end well.
std::optional<juce::String> runServingThePlugIn(const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut))
        return std::nullopt;
    // Reading the output blocks, so it waits for the end; what the programs
    // here print fits the pipe.
    if (!pumpUntil([&] { return !process.isRunning(); }, 10000))
    {
        process.kill();
        return std::nullopt;
    }
    const auto output = process.readAllProcessOutput();
    return process.getExitCode() == 0 ? std::optional<juce::String>(output) : std::nullopt;
}

// The notes of a MIDI file as mido reads them: (start beat, pitch) in
// playing order.
std::vector<std::pair<double, int>> midoNotes(const juce::File& file)
{
    const auto output = runServingThePlugIn(
        {"/usr/bin/python3", "-c",
         "import sys, mido\n"
         "f = mido.MidiFile(sys.argv[1])\n"
         "for track in f.tracks:\n"
         "    tick = 0\n"
         "    for m in track:\n"
         "        tick += m.time\n"
         "        if m.type == 'note_on' and m.velocity > 0:\n"
         "            print(tick / f.ticks_per_beat, m.note)\n",
         file.getFullPathName()});
    std::vector<std::pair<double, int>> notes;
    if (!output.has_value())
        return notes;
    for (const auto& line : juce::StringArray::fromLines(output->trim()))
        if (const auto fields = juce::StringArray::fromTokens(line, false); fields.size() == 2)
            notes.emplace_back(fields[0].getDoubleValue(), fields[1].getIntValue());
    std::sort(notes.begin(), notes.end());
    return notes;
}

// The bounding box of the pixels that differ between two shots of one area
// inside `within`; empty when none does.
juce::Rectangle<int> changedArea(const juce::Image& before, const juce::Image& after, juce::Rectangle<int> within)
{
    juce::Rectangle<int> changed;
    within = within.getIntersection(before.getBounds()).getIntersection(after.getBounds());
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            if (before.getPixelAt(x, y) != after.getPixelAt(x, y))
                changed = changed.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : changed.getUnion({x, y, 1, 1});
    return changed;
}

// In the 1360 x 820 view the rail (x 10, y 101) ends with the Section MIDI
// button below the third group: 38 px buttons from 6 px down, groups of 5, 5
// and 1 each after a 13 px separator, then one more separator: the button
// spans y 463 to 501 of the rail, centred at (34, 583) in the view.
const juce::Point<int> sectionMidiButton(34, 583);

TEST_F(HostEditorTest, CopyFromTheSectionMidiMenuPutsAFileOfTheSectionsNotesOnTheClipboard)
{
    if (installedProgram("xdotool").isEmpty() || installedProgram("xclip").isEmpty())
        GTEST_SKIP() << "needs xdotool and xclip (scripts/install-deps.sh)";
    if (!hasMido())
        GTEST_SKIP() << "needs python3-mido (scripts/install-deps.sh)";
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(setComponentState(*instance, songState(writtenVerseSong(false))));
    const auto saved = savedActiveSectionNotes(*instance).played;
    ASSERT_EQ(saved.size(), 2u);

    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());
    const auto origin = shown.window.getScreenPosition();
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            const auto shot = grabScreen(shown.window.getScreenBounds());
            return shot.isValid() && shot.getPixelAt(5, 5) == juce::Colour(0xff1e1e2e);
        }))
        << "the view did not paint";

    // The menu opens inside the view, upwards from the button, which sits in
    // the lower half: it is what changes above the button. A right-click
    // while the menu shows would close it, so each one is waited for; only a
    // click that nothing came of in that long is sent again.
    const auto before = grabScreen(shown.window.getScreenBounds());
    const juce::Rectangle<int> aboveTheButton(0, 101, 680, sectionMidiButton.y - 19 - 101);
    juce::Rectangle<int> menu;
    const auto menuShows = [&]
    {
        menu = changedArea(before, grabScreen(shown.window.getScreenBounds()), aboveTheButton);
        return menu.getHeight() >= 30 && menu.getWidth() >= 60;
    };
    const auto opened = pumpRetryingUntil(
        [&]
        {
            movePointerTo(origin + sectionMidiButton - juce::Point<int>(3, 3));
            return runXdotool({"mousemove", "--sync", juce::String(origin.x + sectionMidiButton.x),
                               juce::String(origin.y + sectionMidiButton.y), "click", "3"});
        },
        menuShows, 3, 10000, nudgeAt(origin + sectionMidiButton));
    saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "section-midi-menu");
    ASSERT_TRUE(opened) << "the export menu did not open: " << menu.toString();

    // "Copy" is the first of two items: the menu's upper quarter.
    const auto copy = origin + juce::Point<int>(menu.getCentreX(), menu.getY() + menu.getHeight() / 4);
    const auto offersUriList = [&]
    {
        const auto targets = runServingThePlugIn({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"});
        return targets.has_value() && juce::StringArray::fromLines(targets->trim()).contains("text/uri-list");
    };
    // The menu polls the pointer's buttons as well: a press held for a few
    // of its polls is seen even when the click's events wait unread.
    // The menu takes the press and the release as events, in order, and
    // triggers its item on the release.
    movePointerTo(copy);
    ASSERT_TRUE(runXdotool({"mousedown", "1"}));
    ASSERT_TRUE(runXdotool({"mouseup", "1"}));
    const auto copied = deliverUntil(copy, offersUriList);
    if (!copied)
        saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "section-midi-copy-missing");
    ASSERT_TRUE(copied) << "nothing was put on the clipboard";

    const auto uriList = runServingThePlugIn({"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"});
    ASSERT_TRUE(uriList.has_value());
    ASSERT_TRUE(uriList->startsWith("file:///")) << *uriList;
    const juce::File file(juce::URL::removeEscapeChars(uriList->trim().substring(7)));
    ASSERT_TRUE(file.existsAsFile()) << *uriList;
    EXPECT_EQ(file.getFileName(), "Verse.mid");
    EXPECT_EQ(midoNotes(file), saved);
}

// Drops one file at a screen point the way a file manager does, through the
// desktop's drag protocol (XDND) from an X connection of its own: on the
// deepest window there that takes drops, the plug-in's view rather than the
// host window around it, as a host that hands drops on to its plug-ins would.
// nudge runs while the plug-in is slow to answer. True when the target
// accepted the drop and said it finished.
bool dropFileAt(juce::Point<int> at, const juce::File& file, const std::function<void()>& nudge)
{
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const auto root = DefaultRootWindow(display);
    const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
               status = atom("XdndStatus"), drop = atom("XdndDrop"), finished = atom("XdndFinished"),
               leave = atom("XdndLeave"), selection = atom("XdndSelection"), copy = atom("XdndActionCopy"),
               uriListType = atom("text/uri-list");

    // The deepest window under the point that takes drops, and its protocol version.
    Window target = None;
    long version = 0;
    for (Window window = root, child = None; window != None; window = child)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, aware, 0, 1, False, AnyPropertyType, &type, &format, &items, &left,
                               &data)
                == Success
            && data != nullptr)
        {
            if (format == 32 && items == 1)
            {
                target = window;
                version = juce::jmin(5L, (long)*reinterpret_cast<unsigned long*>(data));
            }
            XFree(data);
        }
        int x = 0, y = 0;
        if (XTranslateCoordinates(display, root, window, at.x, at.y, &x, &y, &child) == 0)
            break;
    }
    if (target == None)
    {
        XCloseDisplay(display);
        return false;
    }

    const auto source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, source, CurrentTime);
    const auto send = [&](Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)source;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    };
    const auto moveTo = [&](juce::Point<int> point)
    { send(position, 0, ((long)point.x << 16) | point.y, CurrentTime, (long)copy); };
    const auto uriList = juce::URL(file).toString(false) + "\r\n";

    // The target asks for the file list when the drag enters (JUCE answers
    // the entry as a first position); a position after that is the one it
    // reacts to, and once it answered that one, the drop.
    send(enter, version << 24, (long)uriListType, None, None);
    moveTo(at - juce::Point<int>(1, 0));
    int statuses = 0, statusesBeforeLastMove = -1;
    bool served = false, accepted = false, dropped = false, done = false;
    // One step of the drag protocol on every turn of the message loop, which
    // serves the plug-in meanwhile; the nudges bring the plug-in's JUCE the
    // messages queued on its connection.
    const auto answered = [&]
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest)
            {
                const auto& request = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = None;
                if (request.target == uriListType)
                {
                    XChangeProperty(display, request.requestor, request.property, uriListType, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(uriList.toRawUTF8()),
                                    (int)uriList.getNumBytesAsUTF8());
                    reply.xselection.property = request.property;
                    served = true;
                }
                XSendEvent(display, request.requestor, False, NoEventMask, &reply);
                XFlush(display);
            }
            else if (event.type == ClientMessage && event.xclient.message_type == status)
            {
                ++statuses;
                accepted = (event.xclient.data.l[1] & 1) != 0;
            }
            else if (event.type == ClientMessage && event.xclient.message_type == finished)
            {
                done = true;
            }
        }
        if (done)
            return true;
        if (served && statusesBeforeLastMove < 0)
        {
            statusesBeforeLastMove = statuses;
            moveTo(at);
            return false;
        }
        if (statusesBeforeLastMove >= 0 && statuses > statusesBeforeLastMove && !dropped)
        {
            if (!accepted)
                return true; // refused: nothing to drop
            send(drop, 0, CurrentTime, 0, 0);
            dropped = true;
        }
        return false;
    };
    pumpKnockingUntil(nudge, answered);
    if (!done)
        send(leave, 0, 0, 0, 0);
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return done && accepted;
}

// The MIDI import's private folders in a temporary folder.
juce::StringArray importFoldersIn(const juce::File& temporary)
{
    juce::StringArray names;
    for (const auto& name : tavrel::listFolderEntries(temporary, tavrel::FolderEntries::folders))
        if (name.startsWith("dunvane-midi-import-"))
            names.add(name);
    return names;
}

TEST_F(HostEditorTest, TheViewClosesWithTheMidiImportDialogOpenAndTakesItsPrivateCopyAlong)
{
    const auto temporary = environment.getTemporary();
    const auto file = environment.getHome().getChildFile("drops/x.mid");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(writeMidiFixture(file,
                                 {{juce::MidiMessage::noteOn(1, 60, (juce::uint8)100).withTimeStamp(0),
                                   juce::MidiMessage::noteOff(1, 60).withTimeStamp(960)}},
                                 960));

    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(setComponentState(*instance, songState(writtenVerseSong(true))));
    const auto before = getPluginBlock(*instance);
    ASSERT_TRUE(before.has_value());

    // The import dialog dims the view behind it: its corner leaves the base
    // colour.
    const juce::Point<int> corner(5, 5);
    const juce::Colour base(0xff1e1e2e);
    {
        ViewInWindow shown(*instance);
        ASSERT_TRUE(shown.isOpen());
        const auto origin = shown.window.getScreenPosition();
        ASSERT_TRUE(grabWhenShowing(shown.window, corner, base).isValid());
        const auto dialogShows = [&]
        {
            const auto shot = grabScreen(shown.window.getScreenBounds());
            return shot.isValid() && shot.getPixelAt(corner.x, corner.y) != base;
        };

        // In the middle of the piano roll, away from the Section strip: the
        // import goes to the active Section.
        const auto at = origin + juce::Point<int>(700, 450);
        int nudges = 0;
        ASSERT_TRUE(dropFileAt(at, file, [&] { movePointerTo(at + juce::Point<int>(++nudges % 2, 0)); }))
            << "the view did not take the drop";
        ASSERT_TRUE(deliverUntil(at, dialogShows)) << "the import dialog did not open";
        saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "midi-import-dialog");
        const auto folders = importFoldersIn(temporary);
        ASSERT_EQ(folders.size(), 1) << folders.joinIntoString(", ");
        EXPECT_TRUE(temporary.getChildFile(folders[0]).getChildFile("x.mid").existsAsFile());
    }

    // Closed by the host with the dialog open: the private copy went with it,
    // and nothing was imported.
    EXPECT_TRUE(importFoldersIn(temporary).isEmpty()) << importFoldersIn(temporary).joinIntoString(", ");
    const auto after = getPluginBlock(*instance);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(withoutShownSection(*after), withoutShownSection(*before));
}
} // namespace

namespace
{
// The pitch source of the song the plug-in would save now, and whether every
// note of it is written at a fixed pitch; nullopt when the state cannot be read.
std::optional<std::pair<PitchSource, bool>> savedPitchSource(juce::AudioPluginInstance& instance)
{
    const auto block = getPluginBlock(instance);
    PluginStateContent content;
    if (!block.has_value() || !readPluginState(block->getData(), block->getSize(), content).wasOk())
        return std::nullopt;
    auto allFixed = true;
    for (const auto& section : content.song.sections)
        for (const auto& pattern : section.sequence)
            for (const auto& note : pattern.notes)
                allFixed = allFixed && note.target.basis == TargetBasis::fixed;
    return std::make_pair(content.song.pitchSource, allFixed);
}

TEST_F(HostEditorTest, WrittenAsksForTheReferenceHarmonyOverTheDimmedViewAndConvertSongSavesAWrittenSong)
{
    if (!juce::File("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
    juce::String error;
    auto instance = host.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    // A Live song whose notes follow the held chord.
    auto song = songOf(1, "Adaptive");
    song.pitchSource = PitchSource::chordInput;
    song.sections[0].sequence[0].notes = {aNote("c0").at(0.0).lasting(1.0).chordTone(0),
                                          aNote("c1").at(1.0).lasting(1.0).chordTone(1)};
    ASSERT_TRUE(setComponentState(*instance, songState(song)));
    ASSERT_EQ(savedPitchSource(*instance), std::make_pair(PitchSource::chordInput, false));

    ViewInWindow shown(*instance);
    ASSERT_TRUE(shown.isOpen());
    const auto origin = shown.window.getScreenPosition();
    // The view's own background in the default theme, and the same dimmed by
    // the backdrop (mantle at 85 %).
    const juce::Point<int> corner(5, 5);
    const juce::Colour base(0xff1e1e2e);
    const auto dimmedBase = base.overlaidWith(defaultMantle.withAlpha(0.85f));
    ASSERT_TRUE(grabWhenShowing(shown.window, corner, base).isValid());
    const auto dialogShows = [&]
    {
        const auto shot = grabScreen(shown.window.getScreenBounds());
        return shot.isValid() && shot.getPixelAt(referenceDialogFillPoint.x, referenceDialogFillPoint.y) == base
               && coloursNear(shot.getPixelAt(corner.x, corner.y), dimmedBase, 2);
    };
    ASSERT_FALSE(dialogShows());

    // One click, then a wait: a second one would land on the backdrop.
    // The dialog is modal: a click lost on a loaded machine is sent again
    // only while no dialog shows.
    ASSERT_TRUE(clickUntil(origin + writtenButtonPoint, dialogShows)) << "Written opened no dialog";
    saveRendering(grabScreen(shown.window.getScreenBounds()), "host", "reference-dialog");
    EXPECT_EQ(savedPitchSource(*instance), std::make_pair(PitchSource::chordInput, false))
        << "nothing changes before the choice";

    // Convert song closes the dialog; a click lost in the queue is sent
    // again only while the dialog still shows.
    const auto converted = [&] { return savedPitchSource(*instance) == std::make_pair(PitchSource::written, true); };
    pumpRetryingUntil([&] { return dialogShows() && clickAt(origin + convertSongPoint); }, converted, 5, 2000,
                      nudgeAt(origin + convertSongPoint));
    EXPECT_TRUE(converted()) << "the saved song is not Written";
    EXPECT_TRUE(pumpUntil([&] { return !dialogShows(); }, 5000)) << "the dialog stayed open";
}
} // namespace
