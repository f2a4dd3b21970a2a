#pragma once

#include "generators/NoteToolScope.h"
#include "generators/PerformanceTool.h"
#include "model/SectionFlattening.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"
#include "ui/dialogs/PerformanceToolDialog.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// A Written song with one 8-bar Section of four chords on a 1/16 grid and
// two notes, and a performance dialog over it whose preview callback does
// what the editor's does: it runs the performance over the tool's scope and
// hands the dialog the result.
namespace Dunvane::test
{
inline Project performanceSong()
{
    std::vector<NoteEvent> chords;
    const int roots[] = {48, 45, 53, 55};
    for (int chord = 0; chord < 4; ++chord)
        for (const auto interval : {0, 4, 7})
            chords.push_back(aNote("chord-" + juce::String(chord) + "-" + juce::String(interval))
                                 .at(8.0 * chord)
                                 .lasting(8.0)
                                 .fixed(roots[chord] + interval));
    const Performance verse = aPattern("Verse")
                                  .category("Test")
                                  .length(32.0)
                                  .quantized(Quantization::sixteenth)
                                  .progression(chords)
                                  .notes({aNote("note-user-1").at(1.0).lasting(1.0).fixed(72),
                                          aNote("note-user-2").at(9.0).lasting(1.0).fixed(74)});
    return aProject().sections({aSection("Verse").withProgression().patterns({verse})});
}

inline const DialogCard& cardTitled(const PerformanceToolDialog& dialog, const juce::String& title)
{
    static const DialogCard none;
    for (const auto& card : dialog.cards)
        if (card.title == title)
            return card;
    ADD_FAILURE() << "no card " << title;
    return none;
}

class PerformanceDialogTest : public GuiTest
{
protected:
    std::unique_ptr<PerformanceToolDialog> makeDialog(std::optional<BarSet> bars = std::nullopt,
                                                      std::vector<juce::String> selected = {},
                                                      ChordSource source = ChordSource::chords)
    {
        auto dialog = std::make_unique<PerformanceToolDialog>(project, 0, source, selected, bars);
        dialog->setSize(900, 720);
        return dialog;
    }

    // Installs the editor-like preview: a failure text makes it fail instead.
    void installPreview(PerformanceToolDialog& dialog)
    {
        dialog.preview = [this, &dialog](const PerformanceToolSettings& settings, bool showOriginal)
        {
            const SpanRecorder recorder{previewSpans};
            ++previews;
            lastSettings = settings;
            if (failWith.isNotEmpty())
                return juce::Result::fail(failWith);
            if (previewDelayMs > 0)
                juce::Thread::sleep(previewDelayMs);
            NoteToolScope scope;
            scope.followsSection = true;
            scope.chordSource = dialog.summary.chordSource;
            scope.allNotes = true;
            scope.bars = dialog.summary.bars;
            Performance result;
            if (showOriginal)
            {
                result = flattenSection(project, 0).performance;
            }
            else
            {
                const auto run = previewNoteTool(project, scope, performanceNoteTool(settings), result);
                if (run.failed())
                    return run;
            }
            std::set<juce::String> written;
            for (const auto& note : result.notes)
                written.insert(note.id);
            dialog.setResult(result, 2, (int)result.notes.size(),
                             showOriginal ? std::nullopt : std::optional<std::set<juce::String>>(written));
            return juce::Result::ok();
        };
    }

    // Whether each of the first `count` previews recorded after the first
    // started no sooner than twice the run time of the one before after that
    // one ended: how a coalesced refresh spaces its runs, however fast or slow
    // the values come. (Its timer may start a run up to a millisecond before
    // it is due.)
    ::testing::AssertionResult previewsAreSpaced(std::size_t count) const
    {
        count = std::min(count, previewSpans.size());
        for (std::size_t i = 1; i < count; ++i)
        {
            const auto& before = previewSpans[i - 1];
            const auto gap = previewSpans[i].startMs - before.finishMs;
            const auto wanted = 2.0 * (before.finishMs - before.startMs) - 1.0;
            if (gap < wanted)
                return ::testing::AssertionFailure() << "preview " << i << " started " << gap << " ms after preview "
                                                     << i - 1 << " ended, not " << wanted << " ms";
        }
        return ::testing::AssertionSuccess();
    }

    struct PreviewSpan
    {
        double startMs = 0.0;
        double finishMs = 0.0;
    };

    // Records when the preview it lives in started and ended.
    struct SpanRecorder
    {
        std::vector<PreviewSpan>& spans;
        double startMs = juce::Time::getMillisecondCounterHiRes();
        ~SpanRecorder() { spans.push_back({startMs, juce::Time::getMillisecondCounterHiRes()}); }
    };

    Project project = performanceSong();
    int previews = 0;
    std::vector<PreviewSpan> previewSpans;
    int previewDelayMs = 0;
    juce::String failWith;
    PerformanceToolSettings lastSettings;
};
} // namespace Dunvane::test
