/*
 * Checks the support snapshot, a single line of JSON that carries a processor's saved state as
 * Base64 text. The tests parse the text, decode the state field and compare the bytes with what
 * the processor held. Two tests drive the real processor through the ProcessorTest fixture; the
 * last uses a stub whose state can be set to any bytes, including none.
 */
#include "engine/SupportSnapshot.h"

#include "engine/ProcessorTestSupport.h"
#include "kit/Json.h"
#include "support/JsonKeys.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// A processor whose state is whatever the test puts there.
class StateOnlyProcessor : public juce::AudioProcessor
{
public:
    juce::MemoryBlock state;

    // Appends to the block it is given, so the result equals the state only if the caller passes
    // an empty block.
    void getStateInformation(juce::MemoryBlock& destData) override
    {
        destData.append(state.getData(), state.getSize());
    }
    void setStateInformation(const void*, int) override {}

    const juce::String getName() const override
    {
        return "state only";
    }
    // From here on the overrides only satisfy the abstract base class with neutral answers; no
    // test depends on them.
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override
    {
        return 0.0;
    }
    bool acceptsMidi() const override
    {
        return false;
    }
    bool producesMidi() const override
    {
        return false;
    }
    juce::AudioProcessorEditor* createEditor() override
    {
        return nullptr;
    }
    bool hasEditor() const override
    {
        return false;
    }
    int getNumPrograms() override
    {
        return 1;
    }
    int getCurrentProgram() override
    {
        return 0;
    }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override
    {
        return {};
    }
    void changeProgramName(int, const juce::String&) override {}
};

// Starts from a fresh block, as getStateInformation may append instead of replacing.
juce::MemoryBlock stateOf(juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

// A decoding failure is recorded as a test failure, but the function still returns its bytes, so
// the caller's comparison runs as well.
juce::MemoryBlock decodedState(const juce::var& snapshot)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE(bytes.fromBase64Encoding(snapshot["stateBase64"].toString()));
    return bytes;
}

class SupportSnapshotTest : public ProcessorTest
{
};
} // namespace

TEST_F(SupportSnapshotTest, CarriesTheWholeStateOnOneLine)
{
    startWith(songWithSections(2));
    // Writes the first song before the second replaces it, so that the state has both a written
    // baseline and a pending edit to carry.
    processor->writeProjectEdits();
    auto edited = songWithSections(3); // an unwritten edit: the state holds the baseline too
    ASSERT_TRUE(processor->replaceProject(edited, true, true));

    // One second of slack keeps the lower bound on savedAt from depending on small differences in
    // time.
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds(1.0);
    const auto text = createSupportSnapshot(*processor, "Dunvane");
    EXPECT_FALSE(text.containsChar('\n'));

    juce::var snapshot;
    ASSERT_TRUE(tavrel::json::parse(text, snapshot));
    // The comparison includes the order of the keys, so moving a field fails here too.
    EXPECT_EQ(keysOf(snapshot),
              juce::StringArray({"format", "version", "plugin", "name", "description", "savedAt", "stateBase64"}));
    EXPECT_EQ(snapshot["format"], juce::var("tavrel-plugin-project"));
    EXPECT_EQ(snapshot["version"], juce::var(1));
    EXPECT_EQ(snapshot["plugin"], juce::var("Dunvane"));
    EXPECT_EQ(snapshot["name"], juce::var("Dunvane Support Snapshot"));
    EXPECT_EQ(snapshot["description"], juce::var("Optional in-app support snapshot"));

    const auto savedAt = juce::Time::fromISO8601(snapshot["savedAt"].toString());
    // Parsing the time and writing it again must give the same text, which pins the format as well
    // as the moment.
    EXPECT_EQ(savedAt.toISO8601(true), snapshot["savedAt"].toString());
    EXPECT_GE(savedAt, before);

    // Read after the snapshot was made, so the comparison needs the state to stay the same between
    // two reads.
    const auto state = stateOf(*processor);
    // JUCE's Base64 form for memory blocks puts the byte count and a dot before the data, so an
    // ordinary Base64 decoder would not accept the field as it is.
    EXPECT_TRUE(juce::String(snapshot["stateBase64"].toString()).startsWith(juce::String(state.getSize()) + "."));
    EXPECT_EQ(decodedState(snapshot), state);
}

TEST_F(SupportSnapshotTest, AStateThatCouldNotBeRestoredTravelsAsItCame)
{
    const juce::String unreadable = "{\"version\": 99}";
    processor->setStateInformation(unreadable.toRawUTF8(), static_cast<int>(unreadable.getNumBytesAsUTF8()));
    // Confirms that the restore really failed; otherwise the comparison below would only cover an
    // ordinary state.
    ASSERT_TRUE(processor->getStateRestoreError().isNotEmpty());

    juce::var snapshot;
    ASSERT_TRUE(tavrel::json::parse(createSupportSnapshot(*processor, "Dunvane"), snapshot));
    // The rejected bytes must come back exactly as they were handed in. The byte count leaves out
    // the string's terminating zero, both here and in the call above.
    EXPECT_EQ(decodedState(snapshot), juce::MemoryBlock(unreadable.toRawUTF8(), unreadable.getNumBytesAsUTF8()));
}

TEST(SupportSnapshot, AnEmptyStateGivesNoSnapshot)
{
    StateOnlyProcessor processor;
    // No state means an empty string, not a JSON object with an empty field, so callers can test
    // the text itself.
    EXPECT_EQ(createSupportSnapshot(processor, "Dunvane"), "");

    // Bytes that are not text, zero bytes included, arrive unchanged.
    const unsigned char bytes[] = {0x00, 0xff, 0x80, 0x7f, 0x2e};
    processor.state.append(bytes, sizeof(bytes));
    juce::var snapshot;
    ASSERT_TRUE(tavrel::json::parse(createSupportSnapshot(processor, "Other"), snapshot));
    // The name is the second argument followed by "Support Snapshot"; it does not come from the
    // processor's own name, which is "state only" here.
    EXPECT_EQ(snapshot["name"], juce::var("Other Support Snapshot"));
    EXPECT_EQ(decodedState(snapshot), processor.state);
}
