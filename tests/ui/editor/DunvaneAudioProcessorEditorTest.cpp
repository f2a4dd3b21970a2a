/*
 * Builds the real editor on a test processor and checks the ties between the two: creation through
 * an installed factory, the refresh that follows a Section change from a peer, and the cleanup in
 * the editor's destructor. A static initializer sets the OpenGL variable before the first test
 * runs, and a value already in the environment is kept.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/ProcessorTestSupport.h"

using namespace Dunvane;
using namespace Dunvane::test;

// The editor opens in a window of its own: keep GPU rendering off.
static const bool openGLOff = [] { return setenv("TAVREL_OPENGL", "0", 0) == 0; }();

namespace
{
TEST_F(ProcessorTest, OffersAnEditorOnlyOnceItsFactoryIsInstalled)
{
    EXPECT_FALSE(processor->hasEditor());
    EXPECT_EQ(processor->createEditor(), nullptr);

    processor->setEditorFactory(&DunvaneAudioProcessorEditor::create);
    ASSERT_TRUE(processor->hasEditor());

    // The caller owns the returned editor. As a local it is destroyed before the fixture's
    // processor, which it refers to.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());

    ASSERT_NE(dynamic_cast<DunvaneAudioProcessorEditor*>(editor.get()), nullptr);
    EXPECT_EQ(&editor->processor, processor.get());
}

TEST_F(ProcessorTest, EditorRefreshesWhenAPeerMovesThisInstance)
{
    startWith(songWithSections(3));
    DunvaneAudioProcessorEditor::Seams seams;
    seams.trace = std::make_shared<DunvaneAudioProcessorEditor::Trace>();
    DunvaneAudioProcessorEditor editor(*processor, seams);
    ASSERT_TRUE(static_cast<bool>(processor->onSharedSectionChange));
    const auto refreshesBefore = editor.getSyncCount();

    processor->onSectionChanged(2, false);

    EXPECT_GT(editor.getSyncCount(), refreshesBefore);
    EXPECT_EQ(editor.lastSyncedSectionIndex, 2);
}

TEST_F(ProcessorTest, ClosingTheEditorSilencesWhatItStarted)
{
    startWith(songWithSections(3));
    auto editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor);
    // Gives the destructor something to stop: a sounding preview and an audition song both live in
    // the processor and would otherwise go on without a window.
    processor->preview.play(processor->getCompiledProjectSnapshot()->sections[0]);
    ASSERT_TRUE(processor->setAuditionProject(songWithSections(2)).wasOk());

    editor.reset();

    EXPECT_FALSE(static_cast<bool>(processor->onSharedSectionChange));
    EXPECT_FALSE(processor->preview.active.load());
    EXPECT_EQ(processor->preview.request.load(), nullptr);
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);

    processor->onSectionChanged(1, false); // must not reach the closed editor
    EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, 1);
}
} // namespace
