/*
 * Exercises the plug-in's saved state from the plain functions up to a live processor. The first
 * tests write and read the bytes directly: a song as one-line project JSON, optionally followed by
 * its edit baseline. Next come the naming rule for restored songs and the holder that keeps bytes
 * which could not be restored. The processor tests then send the same kinds of bytes through
 * `getStateInformation` and `setStateInformation`, checking undo history, snapshots, change
 * messages and two threads at work. Expected bytes are mostly built with the same writer, so those
 * checks are exact comparisons of whole states.
 */
#include "engine/PluginState.h"

#include "engine/ProcessorTestSupport.h"
#include "kit/Json.h"
#include "model/ProjectJson.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// A valid two-Section song with a number the writer prints with many digits.
Project stateSong(const juce::String& name = "Quiet Owl")
{
    // Two notes here and a second Section below leave room to make a differing baseline: a test
    // can pop one note or the Chorus and still hold a song with content.
    const Performance verse = aPattern("Verse riff")
                                  .category("Melody")
                                  .notes({aNote("note-user-1").at(0.0).lasting(1.0 / 3.0).fixed(60),
                                          aNote("note-user-2").at(1.0).lasting(0.5).fixed(64)});

    return aProject().named(name).sections(
        {aSection("Verse").patterns({verse}),
         aSection("Chorus").patterns({makePattern("Chorus riff", "Chords", 8.0, 2)})});
}

// Goes through a `juce::String`, so it suits blocks that hold text. `stateBytes` copies by pointer
// and size instead, and would also show a zero byte.
std::string bytesOf(const juce::MemoryBlock& block)
{
    return block.toString().toStdString();
}

// A null `baseline` writes the song alone. The string takes the block's full size, so a
// terminating zero counted in that size would show up as an extra last character.
std::string stateBytes(const Project& song, const Project* baseline)
{
    juce::MemoryBlock block;
    appendPluginState(block, song, baseline);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// Hands over an explicit length rather than a C string, so test input may end in the middle of a
// character. `out` is passed straight through, which lets callers check what a failed read did to
// it.
juce::Result readBytes(const std::string& bytes, PluginStateContent& out)
{
    return readPluginState(bytes.data(), bytes.size(), out);
}

// Starts from a song that reads well and changes nothing but the version, so the version is the
// sole reason for a refusal.
juce::String versionTwelveText()
{
    auto json = projectToJson(stateSong());
    json.getDynamicObject()->setProperty("version", 12);
    return tavrel::json::toString(json, true);
}

// ---------------------------------------------------------------------------

TEST(PluginStateWriting, TheSongAloneIsItsProjectJsonOnOneLine)
{
    const auto song = stateSong();
    const auto bytes = stateBytes(song, nullptr);

    EXPECT_EQ(bytes, tavrel::json::toString(projectToJson(song), true).toStdString());
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_EQ(bytes.find("editBaseline"), std::string::npos);
    // Catches a writer that counts the string's terminating zero as part of the state.
    EXPECT_NE(bytes.back(), '\0');
}

TEST(PluginStateWriting, TheBaselineFollowsEveryKeyOfTheSong)
{
    const auto song = stateSong();
    auto baseline = stateSong();
    // Dropping the Chorus makes the baseline differ from the song, so writing the song twice by
    // mistake would fail the last comparison.
    baseline.sections.pop_back();

    juce::var json;
    ASSERT_TRUE(tavrel::json::parse(juce::String(stateBytes(song, &baseline)), json).wasOk());
    // A reference into the object that `json` owns, valid only while `json` lives.
    const auto& properties = json.getDynamicObject()->getProperties();

    // A copy, not a reference: the `var` returned by `projectToJson` is gone at the end of this
    // statement, and its properties with it.
    const auto songKeys = projectToJson(song).getDynamicObject()->getProperties();
    // Asserted before the loop because the lines below index by position. With n song keys,
    // indexes 0 to n - 1 must match the song's order and index n is the baseline.
    ASSERT_EQ(properties.size(), songKeys.size() + 1);
    for (int index = 0; index < songKeys.size(); ++index)
        EXPECT_EQ(properties.getName(index), songKeys.getName(index)) << "key " << index;
    EXPECT_EQ(properties.getName(songKeys.size()).toString(), "editBaseline");
    EXPECT_EQ(tavrel::json::toString(properties.getValueAt(songKeys.size()), true),
              tavrel::json::toString(projectToJson(baseline), true));
}

TEST(PluginStateWriting, AppendsAfterWhatTheBlockAlreadyHolds)
{
    // Four bytes without the literal's terminating zero, so the appended text has to start
    // directly at offset 4.
    juce::MemoryBlock block("host", 4);
    appendPluginState(block, stateSong(), nullptr);

    EXPECT_EQ(bytesOf(block), "host" + stateBytes(stateSong(), nullptr));
}

TEST(PluginStateWriting, TheSameSongsGiveTheSameBytesAfterARoundTrip)
{
    const auto song = stateSong();
    auto baseline = stateSong();
    // Leaves the Verse one note in the baseline against two in the song, so the two halves of the
    // state cannot be swapped unnoticed.
    baseline.sections.front().sequence.front().notes.pop_back();
    const auto written = stateBytes(song, &baseline);

    PluginStateContent read;
    ASSERT_TRUE(readBytes(written, read).wasOk());
    ASSERT_TRUE(read.editBaseline.has_value());

    // First the content that was read is written again, then a song built afresh with equal
    // content. Both must give the first bytes, so the output depends on content and not on which
    // object is written.
    EXPECT_EQ(stateBytes(read.song, &*read.editBaseline), written);
    EXPECT_EQ(stateBytes(stateSong(), &baseline), written);
}

// ---------------------------------------------------------------------------

TEST(PluginStateReading, ReadsTheSongAndItsBaseline)
{
    const auto song = stateSong();
    auto baseline = stateSong("Quiet Owl 3F2A");
    baseline.sections.pop_back();

    PluginStateContent read;
    ASSERT_TRUE(readBytes(stateBytes(song, &baseline), read).wasOk());

    EXPECT_TRUE(sameProject(read.song, song, false));
    ASSERT_TRUE(read.editBaseline.has_value());
    EXPECT_TRUE(sameProject(*read.editBaseline, baseline, false));
    // Reading leaves the name as it was saved, suffix included. Dropping the suffix is the work of
    // `nameRestoredState`, tested further down.
    EXPECT_EQ(read.editBaseline->name, "Quiet Owl 3F2A");
}

TEST(PluginStateReading, ABaselineThatCannotBeReadLeavesTheSongItsOwnBaseline)
{
    struct Case
    {
        const char* label;
        juce::var baseline;
    };
    // An object with every key of a real song, unlike the other cases, so it gets past any check
    // of the value's type and fails for its version.
    auto versionTwelve = projectToJson(stateSong());
    versionTwelve.getDynamicObject()->setProperty("version", 12);
    const std::vector<Case> cases{
        {"a number", 42},
        {"null", juce::var()},
        {"a text", "Verse"},
        {"an array", juce::Array<juce::var>{1, 2}},
        {"a version-12 song", versionTwelve},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto json = projectToJson(stateSong());
        json.getDynamicObject()->setProperty("editBaseline", c.baseline);

        PluginStateContent read;
        const auto result = readBytes(tavrel::json::toString(json, true).toStdString(), read);

        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE(sameProject(read.song, stateSong(), false));
        // A bad baseline does not fail the read. The optional stays empty, just as for a state
        // saved without one, and the song itself is still delivered.
        EXPECT_FALSE(read.editBaseline.has_value());
    }
}

TEST(PluginStateReading, RefusesWhatIsNotASongAndLeavesTheResultAlone)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        juce::String message; // empty: the safe-parse helper's own message for the text
    };
    // The byte cases are each malformed in their own way. F0 opens a four-byte character, so F0 9F
    // stops two bytes short; 80 may only continue a character; ED A0 80 would decode to U+D800, a
    // surrogate, which UTF-8 does not allow. The bracket case must end in the depth message at 64
    // levels rather than recurse 200,000 deep.
    const std::vector<Case> cases{
        {"text that is not JSON", "this is not JSON", {}},
        {"200,000 nested brackets", std::string(200000, '['), "JSON nesting is deeper than 64 levels"},
        {"a version-12 song", versionTwelveText().toStdString(), "$.version: must be 1 through 7, 10, or 11"},
        {"an array", "[1, 2]", "$: expected an object"},
        {"an unknown root key", "{\"version\": 11, \"foo\": 1}", "$.foo: unknown property"},
        {"a character cut off by the end of the block", "{\"a\": \"\xF0\x9F", "the saved state is not UTF-8 text"},
        {"a stray continuation byte", "{\x80}", "the saved state is not UTF-8 text"},
        {"an encoded surrogate", "{\"a\": \"\xED\xA0\x80\"}", "the saved state is not UTF-8 text"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto expected = c.message;
        // Asks the parser for its own wording instead of repeating it here. The assertion on
        // `direct` also proves that such a case really is text the parser refuses.
        if (expected.isEmpty())
        {
            juce::var ignored;
            const auto direct = tavrel::json::parse(juce::String(c.bytes), ignored);
            ASSERT_TRUE(direct.failed());
            expected = direct.getErrorMessage();
        }

        PluginStateContent read;
        // A marker that a failed read must leave in place. Together with the empty Section list it
        // shows that nothing was filled in before the failure was found.
        read.song.name = "Untouched";
        const auto result = readBytes(c.bytes, read);

        ASSERT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), expected);
        EXPECT_EQ(read.song.name, "Untouched");
        EXPECT_TRUE(read.song.sections.empty());
    }
}

// A number that needs all 17 significant digits used to be saved as the next
// beat, which put the note outside its Pattern and the next load failed.
TEST(PluginStateReading, ANoteJustBeforeThePatternEndSurvivesEverySave)
{
    // 3.9999999999999996 is the last double below 4.0, the Pattern's length. Rounded to 15 digits
    // it becomes 4.0, which is no longer inside the Pattern.
    auto pattern = makePattern("Riff", "Melody", 4.0, 1, Quantization::free);
    pattern.notes.push_back(fixedNote("note-user-1", 3.9999999999999996, 0.25, 60));
    const auto written = stateBytes(projectWith({pattern}), nullptr);

    PluginStateContent read;
    ASSERT_TRUE(readBytes(written, read).wasOk());
    // Compared exactly on purpose: the neighbouring double is 4.0, so a tolerance would accept the
    // very value this test must reject.
    EXPECT_EQ(read.song.sections[0].sequence[0].notes[0].startBeat, 3.9999999999999996);
    EXPECT_EQ(stateBytes(read.song, nullptr), written);
    EXPECT_TRUE(juce::String(written).contains("\"startBeat\": 3.9999999999999996")) << written;
}

// A block the host cut exactly at the end of the text carries no terminating
// zero; the last byte must still be read and nothing past it.
TEST(PluginStateReading, ReadsABlockWithoutATerminatingZero)
{
    const auto text = stateBytes(stateSong(), nullptr);
    // Allocated to exactly the text's size. A `std::string` keeps a zero after its characters,
    // which would hide a reader that depends on one; here a read past the last byte leaves the
    // allocation.
    juce::HeapBlock<char> exact(text.size());
    std::memcpy(exact.get(), text.data(), text.size());

    PluginStateContent read;
    const auto result = readPluginState(exact.get(), text.size(), read);

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE(sameProject(read.song, stateSong(), false));
}

// ---------------------------------------------------------------------------

TEST(PluginStateNaming, TheRestoredSongTakesANameNoLivePeerUses)
{
    struct Case
    {
        const char* song;
        const char* baseline; // null: no baseline
        juce::StringArray peers;
        const char* songAfter;
        const char* baselineAfter;
    };
    // A suffix such as " 3F2A" is dropped first, while the lower-case " 3f2a" counts as part of
    // the name. If a peer then holds the result, the first free number from 2 is added: with
    // "Quiet Owl" and "Quiet Owl 2" taken it becomes "Quiet Owl 3". A baseline whose name equals
    // the song's once suffixes are dropped follows the song to its new name; "Blue Finch" differs,
    // so it stays.
    const std::vector<Case> cases{
        {"Quiet Owl 3F2A", nullptr, {}, "Quiet Owl", nullptr},
        {"Quiet Owl 3F2A", nullptr, {"Quiet Owl"}, "Quiet Owl 2", nullptr},
        {"Quiet Owl", nullptr, {"Quiet Owl", "Quiet Owl 2"}, "Quiet Owl 3", nullptr},
        {"Quiet Owl 3f2a", nullptr, {"Quiet Owl"}, "Quiet Owl 3f2a", nullptr},
        {"Quiet Owl 3F2A", "Quiet Owl 3F2A", {"Quiet Owl"}, "Quiet Owl 2", "Quiet Owl 2"},
        {"Quiet Owl 3F2A", "Quiet Owl", {"Quiet Owl"}, "Quiet Owl 2", "Quiet Owl 2"},
        {"Quiet Owl", "Blue Finch", {"Quiet Owl"}, "Quiet Owl 2", "Blue Finch"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.song) + " / " + (c.baseline != nullptr ? c.baseline : "no baseline") + " / "
                     + c.peers.joinIntoString(", "));
        PluginStateContent state;
        state.song.name = c.song;
        if (c.baseline != nullptr)
        {
            // The optional has to hold a Project before its name can be set; naming needs no other
            // content.
            state.editBaseline.emplace();
            state.editBaseline->name = c.baseline;
        }

        nameRestoredState(state, c.peers);

        EXPECT_EQ(state.song.name, c.songAfter);
        // Must be an assertion, because the line that reads the baseline's name would otherwise
        // dereference an empty optional.
        ASSERT_EQ(state.editBaseline.has_value(), c.baselineAfter != nullptr);
        if (c.baselineAfter != nullptr)
        {
            EXPECT_EQ(state.editBaseline->name, c.baselineAfter);
        }
    }
}

// ---------------------------------------------------------------------------

TEST(UnreadableStateTest, KeepsTheBytesExactlyAndNamesTheFailure)
{
    UnreadableState state;
    EXPECT_FALSE(state.isKept());
    EXPECT_TRUE(state.getError().isEmpty());

    // The length is given because the literal holds a zero byte: 14 characters of JSON, the zero,
    // FF and the 5 of " tail" make 21. Without it the string would end after the 14th.
    const std::string bytes("{\"version\":12}\0\xff tail", 21);
    EXPECT_TRUE(state.keep(bytes.data(), bytes.size(), "$.version: must be 1 through 7, 10, or 11"));

    EXPECT_TRUE(state.isKept());
    // Compares by size, so the zero and the byte that is not valid UTF-8 must both have been kept.
    EXPECT_EQ(std::string(static_cast<const char*>(state.getBytes().getData()), state.getBytes().getSize()), bytes);
    EXPECT_EQ(state.getError(), "The saved song could not be restored: $.version: must be 1 through 7, 10, or 11");
}

TEST(UnreadableStateTest, ReportsAChangeOnlyWhenTheErrorChanges)
{
    UnreadableState state;
    ASSERT_TRUE(state.keep("first", 5, "$.version: must be 1 through 7, 10, or 11"));

    // A later failure replaces the bytes even when the message stays.
    EXPECT_FALSE(state.keep("second", 6, "$.version: must be 1 through 7, 10, or 11"));
    // `keep` returned false above, yet the bytes are the new ones. The return value speaks of the
    // error text alone and must not be read as "nothing was stored".
    EXPECT_EQ(state.getBytes().toString(), "second");

    EXPECT_TRUE(state.keep("third", 5, "$: expected an object"));
    EXPECT_EQ(state.getError(), "The saved song could not be restored: $: expected an object");

    // The first `forget` clears both bytes and error and reports a change. The second finds
    // nothing kept and returns false, so calling it repeatedly does no harm.
    EXPECT_TRUE(state.forget());
    EXPECT_FALSE(state.isKept());
    EXPECT_TRUE(state.getError().isEmpty());
    EXPECT_EQ(state.getBytes().getSize(), 0u);
    EXPECT_FALSE(state.forget());
}

// ---------------------------------------------------------------------------
// The processor's state calls.

std::string savedState(DunvaneAudioProcessor& processor)
{
    // Starts from an empty block, so the result is exactly what the processor wrote.
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

void restoreState(DunvaneAudioProcessor& processor, const std::string& bytes)
{
    processor.setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
}

// The check is an `EXPECT` because gtest's `ASSERT` macros return without a value and work only in
// void functions. After a failed parse the caller gets whatever `json` then holds.
juce::var parsedState(const std::string& bytes)
{
    juce::var json;
    EXPECT_TRUE(tavrel::json::parse(juce::String(bytes), json).wasOk());
    return json;
}

// A state as another instance saved it: the song under the given name, and a baseline when given.
std::string stateOf(Project song, const juce::String& name, const Project* baseline = nullptr)
{
    // The song was taken by value, so the caller's own copy keeps its name. The baseline is
    // written under the name it already has.
    song.name = name;
    return stateBytes(song, baseline);
}

// The state with "Quiet Owl" renamed to hold U+D800 encoded as UTF-8, which
// JUCE's own check lets through and which would read back as U+FFFD.
std::string withEncodedSurrogate(std::string state)
{
    const std::string name = "Quiet Owl";
    // Replaces the first occurrence only, which is enough to spoil the whole text. If the name is
    // missing, the test is marked as failed and the state comes back unchanged instead of
    // `replace` throwing.
    const auto at = state.find(name);
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? state : state.replace(at, name.size(), "Quiet \xED\xA0\x80 Owl");
}

// Writes a live peer's presence file as the MCP bridge of another instance would.
void writePeerPresence(const juce::String& instanceName)
{
    // A fresh UUID for each call gives each peer its own folder, so several peers can be live at
    // once without overwriting one another.
    const auto folder = tavrel::McpPluginBridge::instancesFolder().getChildFile(juce::Uuid().toDashedString());
    ASSERT_TRUE(folder.createDirectory().wasOk());
    // The raw pointer is owned from the moment it is wrapped in a `juce::var` below; the object is
    // reference counted and must not be deleted by hand.
    auto* presence = new juce::DynamicObject();
    presence->setProperty("product", "Dunvane");
    presence->setProperty("instanceName", instanceName);
    // 600,000 ms puts the end of the lease ten minutes ahead, far longer than a test needs, so the
    // peer does not expire halfway.
    presence->setProperty("leaseUntilMs", juce::Time::currentTimeMillis() + 600000);
    ASSERT_TRUE(
        folder.getChildFile("presence.json").replaceWithText(tavrel::json::toString(juce::var(presence), true)));
}

// Counts the change messages the processor sends, delivered on demand.
struct ChangeCounter : juce::ChangeListener
{
    // Public and writable so that a test can set it back to 0 between two steps and count only
    // what follows.
    int changes = 0;
    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        ++changes;
    }
};

// A valid song that the compiler refuses: one Section repeats 8 times a
// Pattern of 600 notes that itself repeats 8 times.
Project songThatCannotCompile()
{
    std::vector<NoteEvent> notes;
    // Starts run from 0 to 63 * 0.25 = 15.75 and each note lasts 0.25, so the last ends at 16.0,
    // the Pattern's length. Pitches stay within 36 to 83. The notes themselves are thus acceptable
    // and only their number is too high.
    for (int index = 0; index < 600; ++index)
        notes.push_back(fixedNote("note-user-" + juce::String(index), (index % 64) * 0.25, 0.25, 36 + index % 48));
    // 600 notes * 8 Pattern repeats * 8 Section repeats make 38,400 notes, above the 32,768 events
    // the compiler accepts. Lowering any factor may bring the song under the limit and turn the
    // refusal into a normal restore.
    return aProject().sections(
        {aSection().repeats(8).patterns({aPattern("Dense").category("Melody").length(16.0).repeats(8).notes(notes)})});
}

// Adds two steps to the shared processor fixture. `startWritten` makes the current song the
// written one, and `editContent` then moves the song away from it, so tests can choose whether
// unwritten content exists.
class ProcessorStateTest : public ProcessorTest
{
protected:
    // The song under Write, so that only what a test does afterwards counts as unwritten.
    void startWritten(const Project& project)
    {
        startWith(project);
        processor->writeProjectEdits();
    }

    // One undoable content edit: the first note of the first Section moves up a semitone.
    void editContent()
    {
        auto project = processor->getProject();
        // Needs a song whose first Section has a Pattern with at least one note. The change is
        // made on a copy and takes effect through `replaceProject`.
        project.sections[0].sequence[0].notes[0].target.fixedMidiNote += 1;
        // Opens a new undo step, so the edit is not merged into whatever was done before it.
        processor->undoManager.beginNewTransaction();
        const auto result = processor->replaceProject(project, true, true);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    }
};

TEST_F(ProcessorStateTest, TheBaselineIsSavedOnlyWhileTheSongHasUnwrittenContent)
{
    struct Case
    {
        const char* label;
        std::function<void()> after;
        bool savesBaseline;
    };
    // A Section choice changes the song's state but not its content, so it must not bring a
    // baseline into the saved state. Write makes the edited song the written one, after which
    // there is again nothing to compare against.
    const std::vector<Case> cases{
        {"right after Write", [] {}, false},
        {"after only a Section choice", [this] { ASSERT_TRUE(processor->selectSection(1, false).wasOk()); }, false},
        {"after a content edit", [this] { editContent(); }, true},
        {"after a content edit and Write",
         [this]
         {
             editContent();
             processor->writeProjectEdits();
         },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        startWritten(songWithSections(3));
        // Taken before the step runs. In the edit case this is the song as it was before the edit,
        // which is what the saved baseline must hold.
        const auto written = processor->getWrittenProjectSnapshot();
        c.after();

        const auto json = parsedState(savedState(*processor));
        const auto& keys = json.getDynamicObject()->getProperties();
        // Copied, since the temporary `var` behind it ends with the statement; `keys` may stay a
        // reference because `json` lives through the round.
        const auto songKeys = projectToJson(processor->getProject()).getDynamicObject()->getProperties();
        ASSERT_EQ(keys.size(), songKeys.size() + (c.savesBaseline ? 1 : 0));
        for (int index = 0; index < songKeys.size(); ++index)
            EXPECT_EQ(keys.getName(index), songKeys.getName(index)) << "key " << index;
        if (c.savesBaseline)
        {
            EXPECT_EQ(keys.getName(songKeys.size()).toString(), "editBaseline");
            EXPECT_EQ(tavrel::json::toString(keys.getValueAt(songKeys.size()), true),
                      tavrel::json::toString(projectToJson(*written), true));
        }
    }
}

TEST_F(ProcessorStateTest, ARestoredSongKeepsItsNameUnlessALivePeerUsesIt)
{
    struct Case
    {
        const char* label;
        juce::StringArray livePeers;
        const char* expected;
    };
    // The order matters: the loop does not remove the presence files it writes, so a case without
    // peers has to come before one that has them.
    const std::vector<Case> cases{
        {"no peer", {}, "Quiet Owl"},
        {"a live peer named Quiet Owl", {"Quiet Owl"}, "Quiet Owl 2"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        for (const auto& peer : c.livePeers)
            writePeerPresence(peer);

        // The baseline, of other content, carries the old-style name too.
        auto baseline = songWithSections(2);
        baseline.name = "Quiet Owl 3F2A";
        restoreState(*processor, stateOf(songWithSections(3), "Quiet Owl 3F2A", &baseline));

        ASSERT_TRUE(processor->getStateRestoreError().isEmpty()) << processor->getStateRestoreError();
        EXPECT_EQ(processor->getProject().name, c.expected);
        EXPECT_EQ(processor->getWrittenProjectSnapshot()->name, c.expected);
        // The song has three Sections and its baseline two, so the restored song counts as edited
        // although nobody touched it in this instance.
        EXPECT_TRUE(processor->hasUnwrittenEdits());
    }
}

TEST_F(ProcessorStateTest, ASuccessfulRestoreStartsAFreshHistory)
{
    struct Case
    {
        const char* label;
        std::optional<Project> baseline;
        bool unwrittenEdits;
    };
    // Shares name and content with the song restored below and differs in `activeSectionIndex`
    // alone, so it must not count as unwritten content.
    auto otherSelection = songWithSections(3);
    otherSelection.name = "Blue Finch";
    otherSelection.activeSectionIndex = 2;
    const std::vector<Case> cases{
        {"no baseline", std::nullopt, false},
        {"a baseline of other content", songWithSections(2), true},
        {"a baseline that only chose another Section", otherSelection, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Gives the old song everything a restore has to clear: an undo step, an audition and an
        // unwritten edit. It has one Section and the restored song three, so the counts below tell
        // which song is in place.
        startWritten(songWithSections(1));
        editContent();
        ASSERT_TRUE(processor->setAuditionProject(songWithSections(1)).wasOk());
        ASSERT_TRUE(processor->undoManager.canUndo());

        // The pointer refers into `cases`, which outlives the call. An empty optional becomes null
        // and the state is written without a baseline.
        restoreState(*processor, stateOf(songWithSections(3), "Blue Finch", c.baseline ? &*c.baseline : nullptr));

        EXPECT_EQ(processor->getProject().sections.size(), 3u);
        EXPECT_EQ(processor->getCompiledProjectSnapshot()->sections.size(), 3u);
        EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
        EXPECT_FALSE(processor->undoManager.canUndo());
        EXPECT_EQ(processor->hasUnwrittenEdits(), c.unwrittenEdits);
    }
}

TEST_F(ProcessorStateTest, AnEmptyBlockChangesNothing)
{
    // Sets up something to lose: an undo step, kept bytes and an error message. On a fresh
    // processor these checks could hardly fail.
    startWritten(songWithSections(2));
    editContent();
    restoreState(*processor, "not a song");
    const auto song = processor->getProjectSnapshot();
    const auto error = processor->getStateRestoreError();
    const char byte = '{';

    // Covers each way a block can be empty: no pointer, with or without a size, and a real pointer
    // with a size of zero or below. The byte is an opening brace, so reading it would give a new
    // parse error.
    processor->setStateInformation(nullptr, 0);
    processor->setStateInformation(nullptr, 10);
    processor->setStateInformation(&byte, 0);
    processor->setStateInformation(&byte, -1);

    // Snapshots are compared as pointers, so the song must still be the same object and not merely
    // an equal copy.
    EXPECT_EQ(processor->getProjectSnapshot(), song);
    EXPECT_TRUE(processor->undoManager.canUndo());
    EXPECT_EQ(processor->getStateRestoreError(), error);
    EXPECT_EQ(savedState(*processor), "not a song");
}

TEST_F(ProcessorStateTest, AnUnreadableStateIsSavedBackUntilTheSongChanges)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        const char* failure; // null: the safe-parse helper's own message
    };
    auto versionTwelve = projectToJson(songWithSections(2));
    versionTwelve.getDynamicObject()->setProperty("version", 12);
    // The cases fail at different stages. Most are refused while the bytes are read; the last
    // reads as a valid song and fails only when it is compiled. The outcome has to be the same for
    // each of them.
    const std::vector<Case> cases{
        {"text that is not JSON", "Dunvane song", nullptr},
        {"a version-12 song", tavrel::json::toString(versionTwelve, true).toStdString(),
         "$.version: must be 1 through 7, 10, or 11"},
        {"200,000 nested brackets", std::string(200000, '['), "JSON nesting is deeper than 64 levels"},
        {"a song name holding an encoded surrogate", withEncodedSurrogate(stateOf(songWithSections(2), "Quiet Owl")),
         "the saved state is not UTF-8 text"},
        {"a song that does not compile", stateOf(songThatCannotCompile(), "Quiet Owl"),
         "Repeated section exceeds 32768 events; reduce its repeat counts or notes"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A null pointer gives an empty `juce::String`, which is what the next check looks for.
        juce::String failure = c.failure;
        if (failure.isEmpty())
        {
            juce::var ignored;
            failure = tavrel::json::parse(juce::String(c.bytes), ignored).getErrorMessage();
        }
        startWritten(songWithSections(2));
        editContent();
        // All three are held to prove by pointer that a failed restore publishes nothing: neither
        // a new song, nor a compiled form, nor a baseline.
        const auto song = processor->getProjectSnapshot();
        const auto compiled = processor->getCompiledProjectSnapshot();
        const auto baseline = processor->getWrittenProjectSnapshot();
        ChangeCounter counter;
        processor->addChangeListener(&counter);

        restoreState(*processor, c.bytes);
        processor->dispatchPendingMessages();

        EXPECT_EQ(processor->getProjectSnapshot(), song);
        EXPECT_EQ(processor->getCompiledProjectSnapshot(), compiled);
        EXPECT_EQ(processor->getWrittenProjectSnapshot(), baseline);
        EXPECT_TRUE(processor->undoManager.canUndo());
        EXPECT_EQ(processor->getStateRestoreError(), "The saved song could not be restored: " + failure);
        EXPECT_EQ(counter.changes, 1);

        // A Section choice, Write and an audition keep the song's content, and the bytes.
        EXPECT_EQ(savedState(*processor), c.bytes);
        // These calls leave the content alone. If one of them dropped the kept bytes, the next
        // save would write the current song over a state the user may still be able to open
        // elsewhere.
        ASSERT_TRUE(processor->selectSection(1, false).wasOk());
        processor->writeProjectEdits();
        ASSERT_TRUE(processor->setAuditionProject(processor->getProject()).wasOk());
        processor->cancelAudition();
        EXPECT_EQ(savedState(*processor), c.bytes);

        // One content edit saves the song again.
        processor->dispatchPendingMessages();
        // Reset after the messages of the Section choice, Write and audition have been delivered,
        // so the 1 expected below belongs to the content edit.
        counter.changes = 0;
        editContent();
        processor->dispatchPendingMessages();
        EXPECT_TRUE(processor->getStateRestoreError().isEmpty());
        EXPECT_EQ(counter.changes, 1);
        const auto current = processor->getProject();
        const auto written = processor->getWrittenProjectSnapshot();
        // The kept bytes are gone and a normal state is saved. It includes a baseline because the
        // edit came after the Write above and is still unwritten.
        EXPECT_EQ(savedState(*processor), stateBytes(current, written.get()));

        // The counter ends with this round while the processor goes on to the next, so it must not
        // stay registered.
        processor->removeChangeListener(&counter);
    }
}

TEST_F(ProcessorStateTest, ALaterRestoreReplacesOrDropsTheKeptBytes)
{
    startWritten(songWithSections(2));
    restoreState(*processor, "first");
    restoreState(*processor, "second");
    EXPECT_EQ(savedState(*processor), "second");

    // Saved without a baseline, so the restored song has no unwritten content and the next save
    // adds none. That is why the bytes can be compared directly with `state`.
    const auto state = stateOf(songWithSections(3), "Cedar Fox");
    restoreState(*processor, state);

    EXPECT_TRUE(processor->getStateRestoreError().isEmpty());
    EXPECT_EQ(savedState(*processor), state);
}

TEST_F(ProcessorStateTest, TheSameSongSavesTheSameBytesWhetherEditedOrRestored)
{
    // A duration the writer prints with every digit JUCE gives it.
    auto song = songWithSections(3);
    song.sections[1].sequence[0].notes[0].durationBeats = 1.0 / 3.0;
    startWritten(song);
    editContent();
    // With an edit in the first Section and the third one selected, the state carries both a
    // baseline and a selection, and both have to survive the restore.
    ASSERT_TRUE(processor->selectSection(2, false).wasOk());
    const auto edited = savedState(*processor);

    restoreState(*processor, edited);
    ASSERT_TRUE(processor->getStateRestoreError().isEmpty()) << processor->getStateRestoreError();
    EXPECT_EQ(savedState(*processor), edited);

    // Another instance that restores it saves the same bytes.
    const auto other = makeProcessor();
    // The second processor has no history of its own with this song, so equal bytes show that the
    // state alone carries all that saving needs.
    restoreState(*other, edited);
    EXPECT_EQ(savedState(*other), edited);
}

// The compiled song the audio thread plays belongs to the song it reads.
bool compiledMatchesSong(const Project& song, const CompiledProject& compiled)
{
    // Checked first so that the loop can index both lists. Section count and lengths are enough to
    // tell the songs of the threading tests apart, for instance 2 Sections of 8 beats from 3 of 4.
    if (compiled.sections.size() != song.sections.size())
        return false;
    for (size_t index = 0; index < song.sections.size(); ++index)
        if (compiled.sections[index].lengthBeats != sectionLengthBeats(song.sections[index]))
            return false;
    return true;
}

// On Linux the host saves and restores on its own thread while JUCE's message
// thread runs the bridge and the shared auto-advance callbacks.
TEST_F(ProcessorStateTest, RestoresOnTheHostThreadInterleaveWithMessageThreadEdits)
{
    // Restored songs have 2 Sections of 8 beats, applied ones 3 of 4 beats.
    auto restored = songWithSections(2);
    for (auto& section : restored.sections)
        section.sequence[0].lengthBeats = 8.0;
    const auto state = stateOf(restored, "Night Heron");
    const auto applied = projectToJson(songWithSections(3));

    // Both are shared between the two threads, hence atomic: the test thread sets `stop` and the
    // host thread counts `restores`.
    std::atomic<bool> stop{false};
    std::atomic<int> restores{0};
    std::thread host(
        [&]
        {
            while (!stop.load())
            {
                restoreState(*processor, state);
                ++restores;
            }
        });

    // Counted instead of asserted, because a fatal assertion inside the loop would return while
    // the host thread is still running, and destroying a joinable `std::thread` ends the program.
    int mismatches = 0;
    // Runs at least 300 rounds and goes on until 50 restores are done, so a host thread that is
    // slow to start still gets to overlap with the edits.
    for (int round = 0; round < 300 || restores.load() < 50; ++round)
    {
        // Even rounds apply a song, with the flag true in rounds 0, 4, 8 and false in 2, 6, 10.
        // Odd rounds select Section 0 or 1: round 1 gives 0, round 3 gives 1. Both indexes exist
        // in either song, whichever is in place.
        if (round % 2 == 0)
            processor->applyProjectJson(applied, round % 4 == 0);
        else
            processor->selectSection((round / 2) % 2, false);

        // Keeps a restore from landing between the two snapshot reads, which would look like a
        // mismatch although each commit was whole. It is released at the end of the round, so the
        // host thread can go on.
        const juce::ScopedLock edit(processor->getEditLock());
        const auto song = processor->getProjectSnapshot();
        const auto compiled = processor->getCompiledProjectSnapshot();
        if (!compiledMatchesSong(*song, *compiled))
            ++mismatches;
    }
    stop.store(true);
    // The thread uses `state`, `stop` and `restores` by reference, so it has to finish before they
    // go. After the join the last checks read a processor nobody else is changing.
    host.join();

    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(processor->getStateRestoreError().isEmpty());
    EXPECT_TRUE(compiledMatchesSong(*processor->getProjectSnapshot(), *processor->getCompiledProjectSnapshot()));
}

// A restore that arrives while the message thread is in the middle of a commit
// waits for it, so the song and its compiled form are never published torn.
TEST_F(ProcessorStateTest, ARestoreWaitsForACommitInProgress)
{
    startWritten(songWithSections(3));
    const auto state = stateOf(songWithSections(2), "Night Heron");
    std::atomic<bool> started{false};
    std::atomic<bool> restored{false};
    bool restoredDuringCommit = false;
    std::thread host;

    processor->beforeCommitPlaybackRequests = [&]
    {
        // `exchange` returns the old value, so only the first commit gets past this line. Later
        // ones, such as the restore's own, return at once; assigning a second thread to `host`
        // while it is joinable would end the program.
        if (started.exchange(true))
            return;
        host = std::thread(
            [&]
            {
                restoreState(*processor, state);
                restored.store(true);
            });
        // Room for a restore that ignored the commit in progress to land inside it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Read while the commit is still in progress. True would mean that the restore finished
        // inside it instead of waiting.
        restoredDuringCommit = restored.load();
    };
    ASSERT_TRUE(processor->selectSection(1, false).wasOk());
    // The restore can go through once `selectSection` has let go. Joining comes before the hook is
    // cleared, since the host thread may still be calling it.
    host.join();
    // The hook refers to locals of this test, while the processor belongs to the fixture and
    // outlives them.
    processor->beforeCommitPlaybackRequests = nullptr;

    EXPECT_FALSE(restoredDuringCommit);
    // The restore was held back and not dropped: it ran after the commit, so its song is the one
    // in place.
    EXPECT_EQ(processor->getProject().name, "Night Heron");
    EXPECT_TRUE(compiledMatchesSong(*processor->getProjectSnapshot(), *processor->getCompiledProjectSnapshot()));
}

} // namespace

// ---------------------------------------------------------------------------
// Whatever the plug-in saved, it restores to exactly the same bytes.

namespace
{
// A trimmed name of random characters: quotes, escapes, control characters,
// characters of every UTF-8 length, noncharacters and the replacement character.
juce::String randomName(juce::Random& random)
{
    static const std::vector<juce::juce_wchar> awkward{
        '"',   '\\',  '/',    7,      8,      9,      10,     13,     31,      127,     0xe9,
        0x7ff, 0x800, 0x2028, 0xd7ff, 0xe000, 0xfeff, 0xfffd, 0xffff, 0x10000, 0x1f600, 0x10ffff};
    // The N at each end keeps the name trimmed and not empty, even when the characters between are
    // spaces or line breaks or there are none.
    juce::String name = "N";

    // Adds 0 to 11 characters, as `nextInt(12)` stays below 12.
    for (int i = random.nextInt(12); i > 0; --i)
    {
        juce::juce_wchar c = 0;

        // Besides the fixed list, the ranges are 32 to 126, 0x80 to 0xD7FF and 0xE000 to 0x10FFFF.
        // The gap from 0xD800 to 0xDFFF is left out on purpose: those are surrogates, and a state
        // holding one is refused as not being UTF-8.
        switch (random.nextInt(4))
        {
        case 0: c = awkward[static_cast<size_t>(random.nextInt(static_cast<int>(awkward.size())))]; break;
        case 1: c = static_cast<juce::juce_wchar>(32 + random.nextInt(95)); break;
        case 2: c = static_cast<juce::juce_wchar>(0x80 + random.nextInt(0xd800 - 0x80)); break;
        default: c = static_cast<juce::juce_wchar>(0xe000 + random.nextInt(0x110000 - 0xe000)); break;
        }

        name += juce::String::charToString(c);
    }

    return name + "N";
}

// A valid song whose beats are random doubles, most of which need 17 significant digits.
Project randomSong(juce::Random& random)
{
    Project project;
    project.name = randomName(random);

    // Makes 1 to 3 Sections with one Pattern each, so the song is never empty.
    for (int s = 1 + random.nextInt(3); s > 0; --s)
    {
        auto pattern = makePattern(randomName(random), randomName(random), 4.0, 1, Quantization::free);

        for (int n = 1 + random.nextInt(4); n > 0; --n)
        {
            // The count runs down to 1, so each Pattern gets one note at the last double below its
            // length of 4.0. The other starts are below 4.0 as well, because `nextDouble` stays
            // under 1.
            const auto start = n == 1 ? 3.9999999999999996 : random.nextDouble() * 4.0;
            pattern.notes.push_back(fixedNote("note-user-" + juce::String(n), start, 0.01 + random.nextDouble() * 0.5,
                                              36 + random.nextInt(48)));
        }

        Section section;
        section.name = randomName(random);
        // Moved, so `pattern` must not be used after this line; the next round makes a new one.
        section.sequence.push_back(std::move(pattern));
        project.sections.push_back(std::move(section));
    }

    return project;
}
} // namespace

TEST_F(ProcessorStateTest, EveryStateItSavedRestoresToTheSameBytes)
{
    // A fixed seed repeats the same sequence of songs on a rerun, so the round number in the trace
    // is enough to find a failing one again.
    juce::Random random(2222);

    for (int i = 0; i < 150; ++i)
    {
        const auto song = randomSong(random);
        SCOPED_TRACE(i);
        // Brings the random song into the processor. These first bytes are not compared; the
        // promise tested here is about what the processor itself saves.
        restoreState(*processor, stateBytes(song, nullptr));
        ASSERT_TRUE(processor->getStateRestoreError().isEmpty()) << processor->getStateRestoreError();

        const auto saved = savedState(*processor);
        restoreState(*processor, saved);
        ASSERT_TRUE(processor->getStateRestoreError().isEmpty()) << processor->getStateRestoreError();
        // Fatal, so the first differing song ends the test and the processor is left as that song
        // made it.
        ASSERT_EQ(savedState(*processor), saved);
    }
}
