#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "generators/PerformanceSettings.h"
#include "kit/ui/DisplayMenu.h"
#include "kit/ui/ThemeMenu.h"
#include "kit/ui/WelcomeDialog.h"
#include "support/MidiFileFixtures.h"
#include "support/TemporaryFolders.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/editor/EditorTestSupport.h"

#include <cstdlib>
#include <functional>
#include <vector>

// The pictures of the user guide (docs/guide), drawn from the real editor on
// a real processor, in one dark and one light theme, at the default window
// size and UI scale. scripts/guide-pictures.sh builds this program and runs it
// with DUNVANE_GUIDE_PICTURES naming docs/guide/pictures; without it the
// pictures go to the build folder's ui-renderings/guide. It checks nothing of
// the editor (the test programs do) and is not part of the test suite: it
// only fails when a picture cannot be drawn or written.

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
struct PictureTheme
{
    const char* name;
    theme::Selection selection; // family, mode
};

// Catppuccin, the default family, dark and light.
const PictureTheme pictureThemes[] = {{"dark", {0, 0}}, {"light", {0, 1}}};

// C, Am, F and G, one bar each, as a Section's silent chord guide.
std::vector<NoteEvent> popProgression(const juce::String& prefix)
{
    std::vector<NoteEvent> chords;
    const int roots[] = {48, 45, 41, 43};
    for (int chord = 0; chord < 4; ++chord)
        for (const auto interval : {0, chord == 1 ? 3 : 4, 7})
            chords.push_back(aNote(prefix + juce::String(chord) + "-" + juce::String(interval))
                                 .at(4.0 * chord)
                                 .lasting(4.0)
                                 .fixed(roots[chord] + 12 + interval));
    return chords;
}

// A Written song in C major: an Intro, a Verse and a Chorus of 4 bars with the
// same progression; the Verse also carries two sustain holds and plays twice.
Project guideSong()
{
    const auto pattern = [](const juce::String& prefix, bool pedals)
    {
        auto built = aPattern("Pattern 1")
                         .category("Custom")
                         .length(16.0)
                         .quantized(Quantization::sixteenth)
                         .progression(popProgression(prefix));
        if (pedals)
            built.pedals({aPedal("hold-1").at(0.0).lasting(3.5), aPedal("hold-2").at(8.0).lasting(7.5)});
        return built;
    };
    return aProject()
        .named("Amber Koi")
        .pitchSource(PitchSource::written)
        .sections({aSection("Intro").withProgression().patterns({pattern("i", false)}),
                   aSection("Verse").withProgression().repeats(2).patterns({pattern("v", true)}),
                   aSection("Chorus").withProgression().patterns({pattern("c", false)})})
        .activeSection(1);
}

class GuidePictures : public EditorTest
{
protected:
    ~GuidePictures() override
    {
        closeEditor();
    }

    // Opens the editor on the processor's song in the theme, without the
    // welcome sheet of the first open.
    void openEditorIn(const PictureTheme& pictureTheme)
    {
        closeEditor();
        editor = openEditor();
        editor->setSize(1360, 820);
        editor->welcomeDialog->setVisible(false);
        // Opening applies the stored theme; the picture's theme is chosen after.
        theme::applySelection(pictureTheme.selection, false);
        settle();
    }

    // Lets the editor's timer and the message loop bring every view up to date.
    void settle()
    {
        for (int tick = 0; tick < 3; ++tick)
        {
            editor->timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
    }

    void closeEditor()
    {
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState(0);
        editor.reset();
    }

    // Writes Dictionary idea ideaIndex into the active Section, as a user
    // does with the ideas panel's primary button.
    void writeIdea(int ideaIndex)
    {
        editor->openIdeasBrowser();
        ASSERT_NE(editor->ideasPanel, nullptr);
        editor->ideasPanel->choose(ideaIndex);
        editor->ideasPanel->usePhrase();
        settle();
    }

    // The guide's song with the Verse filled from a Dictionary idea, as the
    // processor's song.
    void startWithGuideSong(const PictureTheme& pictureTheme)
    {
        startWith(guideSong());
        openEditorIn(pictureTheme);
        writeIdea(0);
    }

    juce::Image window()
    {
        settle();
        // The editor itself: the theme picker opens over the content, beside it.
        return render(*editor).convertedToFormat(juce::Image::RGB);
    }

    // The part of the window that the area of the content covers, with a
    // margin, clipped to the window.
    static juce::Image part(const juce::Image& whole, juce::Rectangle<int> area, int margin = 6)
    {
        return whole.getClippedImage(area.expanded(margin).getIntersection(whole.getBounds())).createCopy();
    }

    juce::Rectangle<int> boundsOf(juce::Component& component)
    {
        return editor->getLocalArea(&component, component.getLocalBounds());
    }

    static void save(const juce::Image& image, const juce::String& name, const PictureTheme& pictureTheme)
    {
        const auto fileName = name + "-" + pictureTheme.name;
        if (const char* folder = std::getenv("DUNVANE_GUIDE_PICTURES"); folder != nullptr && *folder != 0)
        {
            const auto file = juce::File(folder).getChildFile(fileName + ".png");
            ASSERT_TRUE(file.getParentDirectory().createDirectory());
            file.deleteFile();
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk()) << file.getFullPathName();
            ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out)) << file.getFullPathName();
            return;
        }
        saveRendering(image, "guide", fileName);
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

TEST_F(GuidePictures, TheStarterSong)
{
    for (const auto& pictureTheme : pictureThemes)
    {
        openEditorIn(pictureTheme);
        save(window(), "starter", pictureTheme);
    }
}

TEST_F(GuidePictures, TheEditorWithASong)
{
    for (const auto& pictureTheme : pictureThemes)
    {
        startWithGuideSong(pictureTheme);
        const auto whole = window();
        save(whole, "editor", pictureTheme);
        save(part(whole, editor->sectionRowArea), "section-strip", pictureTheme);
        save(part(whole, editor->timelineCardArea), "piano-roll", pictureTheme);
        save(part(whole, boundsOf(editor->sustainViewport).getUnion(boundsOf(editor->timelineRuler)), 24),
             "sustain-lane", pictureTheme);
        save(part(whole, editor->inspectorArea), "inspector", pictureTheme);
        save(part(whole, boundsOf(editor->toolRail)), "tool-rail", pictureTheme);
    }
}

TEST_F(GuidePictures, ALiveSongsHeader)
{
    for (const auto& pictureTheme : pictureThemes)
    {
        auto song = guideSong();
        song.pitchSource = PitchSource::chordInput;
        startWith(song);
        openEditorIn(pictureTheme);
        const auto whole = window();
        save(part(whole, {0, 0, whole.getWidth(), editor->headerBandBottom}, 0), "header-live", pictureTheme);
    }
}

TEST_F(GuidePictures, TheDictionaryIdeasPanel)
{
    for (const auto& pictureTheme : pictureThemes)
    {
        startWith(guideSong());
        openEditorIn(pictureTheme);
        editor->openIdeasBrowser();
        ASSERT_NE(editor->ideasPanel, nullptr);
        editor->ideasPanel->choose(3);
        save(window(), "dictionary", pictureTheme);
        editor->ideasPanel->close();
    }
}

TEST_F(GuidePictures, TheToolDialogs)
{
    struct Tool
    {
        const char* name;
        std::function<void(DunvaneAudioProcessorEditor&)> open;
    };
    const Tool tools[] = {
        {"melody", [](DunvaneAudioProcessorEditor& e) { e.showMelodyTool(); }},
        {"arpeggio", [](DunvaneAudioProcessorEditor& e) { e.showPerformanceTool((int)PerformanceMode::arpeggio); }},
        {"bassline", [](DunvaneAudioProcessorEditor& e) { e.showPerformanceTool((int)PerformanceMode::bassLine); }},
        {"retouch-quantize", [](DunvaneAudioProcessorEditor& e) { e.showRetouchTool(RetouchPanel::quantize); }},
        {"retouch-strum", [](DunvaneAudioProcessorEditor& e) { e.showRetouchTool(RetouchPanel::strum); }},
    };
    for (const auto& pictureTheme : pictureThemes)
        for (const auto& tool : tools)
        {
            SCOPED_TRACE(tool.name);
            startWithGuideSong(pictureTheme);
            tool.open(*editor);
            ASSERT_NE(editor->activeToolPanel, nullptr);
            save(window(), tool.name, pictureTheme);
            closeEditor();
        }
}

TEST_F(GuidePictures, TheMidiImportDialog)
{
    TemporaryFolder files, temporary;
    ScopedEnvironment tmpdir{"TMPDIR", temporary.get().getFullPathName().toRawUTF8()};
    // A chord progression of a plain MIDI file: Am, F, C and G, a bar each.
    constexpr int ticks = 480;
    MidiTrackEvents chords;
    const std::vector<std::vector<int>> voicings = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    for (size_t bar = 0; bar < voicings.size(); ++bar)
        for (const auto pitch : voicings[bar])
        {
            chords.push_back(juce::MidiMessage::noteOn(1, pitch, (juce::uint8)96).withTimeStamp(bar * 4.0 * ticks));
            chords.push_back(juce::MidiMessage::noteOff(1, pitch).withTimeStamp((bar + 1) * 4.0 * ticks - 1));
        }
    const auto file = files.get().getChildFile("progression.mid");
    ASSERT_TRUE(writeMidiFixture(file, {chords}, ticks));

    for (const auto& pictureTheme : pictureThemes)
    {
        startWith(aProject()
                      .pitchSource(PitchSource::written)
                      .sections({aSection("Verse").patterns({aPattern("Pattern 1").category("Custom").length(16.0)})}));
        openEditorIn(pictureTheme);
        editor->showMidiImport(file, 0, 0);
        ASSERT_NE(editor->midiImportDialog, nullptr);
        save(window(), "midi-import", pictureTheme);
        closeEditor();
    }
}

TEST_F(GuidePictures, TheProjectLibrary)
{
    for (const auto& pictureTheme : pictureThemes)
    {
        startWithGuideSong(pictureTheme);
        editor->saveProjectToLibrary("Amber Koi", "Verse from a Dictionary idea over C Am F G");
        settle();
        editor->projectsButton.onClick(); // as a click on Projects
        save(window(), "library", pictureTheme);
        closeEditor();
    }
}

TEST_F(GuidePictures, TheHelp)
{
    for (const auto& pictureTheme : pictureThemes)
    {
        openEditorIn(pictureTheme);
        editor->helpButton.onClick(); // as a click on ?
        // The top of the help's card: its many lines of small text make the
        // whole window a large file.
        const auto whole = window();
        save(part(whole, {240, 70, 880, 380}, 0), "help", pictureTheme);
        closeEditor();
    }
}

TEST_F(GuidePictures, TheThemePicker)
{
    for (const auto& pictureTheme : pictureThemes)
    {
        startWithGuideSong(pictureTheme);
        auto& button = editor->displayMenu->getThemeButton();
        button.showPicker();
        auto* picker = button.getPicker();
        ASSERT_NE(picker, nullptr);
        save(window(), "theme-picker", pictureTheme);
        picker->close(false);
        closeEditor();
    }
}
} // namespace
