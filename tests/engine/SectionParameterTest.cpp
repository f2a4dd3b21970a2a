/*
 * Pins how a value from 0 to 1 selects a step in the current song, where the steps are the song's
 * Sections in order plus one last step for Auto-Advance. With n Sections the step is the value
 * times n, rounded, so index n is Auto-Advance. Fixture tests publish a project into the slot and
 * then question the parameter, which reads the slot through its callback. The mapping tests pass a
 * Section count to the static functions and need no song. The last test runs a writer and a reader
 * thread against one parameter.
 */
#include "engine/SectionParameter.h"
#include "engine/SnapshotSlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Dunvane;

namespace
{
class SectionParameterTest : public ::testing::Test
{
protected:
    // Stands in for the processor's current-song slot.
    SnapshotSlot<Project> currentProject;
    // The callback captures this and loads the slot when it is called, so a song published later
    // is seen without rebuilding the parameter. The slot is declared first and therefore outlives
    // the parameter, which is destroyed before it.
    SectionParameter parameter{[this] { return currentProject.load(); }};

    // Replaces the whole snapshot rather than editing the old one, since the slot holds a pointer
    // to a const Project. An empty list still publishes a project, which is a different case from
    // a null snapshot.
    void useSections(const std::vector<juce::String>& names)
    {
        Project project;

        for (const auto& name : names)
        {
            Section section;
            section.name = name;
            project.sections.push_back(section);
        }

        currentProject.exchange(std::make_shared<const Project>(std::move(project)));
    }

    // Converts text to a value and back to an index, so tests can compare whole steps instead of
    // floats. Both conversions use the song that is current at the time of the call.
    int indexForText(const juce::String& text) const
    {
        return parameter.indexForValue(parameter.getValueForText(text));
    }
};

TEST_F(SectionParameterTest, PresentsItselfToTheHostAsOneAutomatableContinuousParameter)
{
    useSections({"A", "B"});

    EXPECT_EQ(parameter.getParameterID(), "activeSection");
    EXPECT_EQ(parameter.getVersionHint(), 1);
    EXPECT_EQ(parameter.getName(100), "Section");
    EXPECT_EQ(parameter.getLabel(), "");
    EXPECT_EQ(parameter.getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_TRUE(parameter.isAutomatable());
    EXPECT_FALSE(parameter.isMetaParameter());
    EXPECT_FALSE(parameter.isOrientationInverted());
    // The parameter reports itself as continuous although its values fall onto steps; the range
    // below has no interval either, so a set value is not snapped.
    EXPECT_FALSE(parameter.isDiscrete());
    EXPECT_FALSE(parameter.isBoolean());
    EXPECT_EQ(parameter.getDefaultValue(), 0.0f);
    EXPECT_EQ(parameter.getValue(), 0.0f);

    const auto& range = parameter.getNormalisableRange();
    EXPECT_EQ(range.start, 0.0f);
    EXPECT_EQ(range.end, 1.0f);
    EXPECT_EQ(range.interval, 0.0f);
    // Compares addresses, not contents: a second parameter, built without a callback, must hand
    // out the very same range object. A range stored in each instance would fail here.
    EXPECT_EQ(&range, &SectionParameter(nullptr).getNormalisableRange());
}

TEST(SectionParameterMapping, ValueRoundsToTheNearestStepWithHalvesToEven)
{
    struct Case
    {
        int sections;
        float value;
        int index;
    };
    // The product is rounded, with halves going to the even step: 3 x 0.5 = 1.5 gives 2, while 2 x
    // 0.25 = 0.5 gives 0. Values outside 0 to 1 land on the first or last step, and a count of
    // zero or less gives 0.
    const std::vector<Case> cases{
        {3, 1.0f, 3},   {3, 0.5f, 2},  {3, 0.4f, 1}, {3, 0.0f, 0}, {2, 0.25f, 0}, {2, 0.75f, 2},
        {4, 0.375f, 2}, {3, -0.5f, 0}, {3, 2.0f, 3}, {0, 0.7f, 0}, {-1, 1.0f, 0}, {64, 1.0f, 64},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sections << " Sections, value " << c.value);
        EXPECT_EQ(SectionParameter::indexForValue(c.value, c.sections), c.index);
    }
}

TEST(SectionParameterMapping, IndexClampsIntoTheStepsAndMapsBackToItself)
{
    EXPECT_FLOAT_EQ(SectionParameter::valueForIndex(2, 3), 2.0f / 3.0f);
    // Indices outside the steps are clamped before they become values, and a count of zero gives 0
    // instead of a division by zero.
    EXPECT_EQ(SectionParameter::valueForIndex(-1, 3), 0.0f);
    EXPECT_EQ(SectionParameter::valueForIndex(9, 3), 1.0f);
    EXPECT_EQ(SectionParameter::valueForIndex(4, 0), 0.0f);

    // The inner loop includes index == sections because that is the Auto-Advance step. Fractions
    // such as 1/3 are inexact as floats, so the round trip depends on the rounding to get the
    // index back.
    for (int sections = 1; sections <= 64; ++sections)
        for (int index = 0; index <= sections; ++index)
            ASSERT_EQ(SectionParameter::indexForValue(SectionParameter::valueForIndex(index, sections), sections),
                      index)
                << sections << " Sections, index " << index;
}

TEST_F(SectionParameterTest, StepsAndTextsFollowTheCurrentSong)
{
    // Three Sections make four steps. The unnamed one is shown by its position counted from 1,
    // hence "Section 2" for index 1, which 0.4 reaches through 3 x 0.4 = 1.2.
    useSections({"Intro", "", "Chorus"});

    EXPECT_EQ(parameter.getNumSteps(), 4);
    EXPECT_EQ(parameter.getText(0.0f, 100), "Intro");
    EXPECT_EQ(parameter.getText(0.4f, 100), "Section 2");
    EXPECT_EQ(parameter.getText(0.5f, 100), "Chorus");
    EXPECT_EQ(parameter.getText(1.0f, 100), "Auto-Advance");
    // A maximum length of 3 does not shorten this text.
    EXPECT_EQ(parameter.getText(1.0f, 3), "Auto-Advance");
    EXPECT_EQ(parameter.getAllValueStrings(), juce::StringArray({"Intro", "Section 2", "Chorus", "Auto-Advance"}));

    parameter.setValue(0.5f);
    EXPECT_EQ(parameter.getSectionIndex(), 2);

    // The same value means another step once the song has more Sections.
    useSections({"A", "B", "C", "D", "E"});
    EXPECT_EQ(parameter.getSectionCount(), 5);
    EXPECT_EQ(parameter.getNumSteps(), 6);
    EXPECT_EQ(parameter.getSectionIndex(), 2); // 2.5 rounds to even
    EXPECT_EQ(parameter.getText(1.0f, 100), "Auto-Advance");
    // With five Sections, 0.2 x 5 = 1 selects index 1.
    EXPECT_EQ(parameter.getText(0.2f, 100), "B");
    EXPECT_FLOAT_EQ(parameter.valueForIndex(5), 1.0f);
}

TEST_F(SectionParameterTest, WithoutSectionsOnlyAutoAdvanceRemains)
{
    struct Case
    {
        const char* name;
        bool emptyProject; // otherwise no snapshot at all
    };

    // Both ways of having no Sections must look the same from outside: a project with an empty
    // list, and a slot that holds null.
    for (const auto& c : {Case{"empty project", true}, Case{"no snapshot", false}})
    {
        SCOPED_TRACE(c.name);

        if (c.emptyProject)
            useSections({});
        else
            currentProject.exchange(nullptr);

        EXPECT_EQ(parameter.getSectionCount(), 0);
        EXPECT_EQ(parameter.getNumSteps(), 1);
        EXPECT_EQ(parameter.getAllValueStrings(), juce::StringArray({"Auto-Advance"}));

        // Index 0 is normally the first Section, but with a count of zero it is the only step and
        // so means Auto-Advance.
        for (const float value : {0.0f, 0.5f, 1.0f})
        {
            EXPECT_EQ(parameter.indexForValue(value), 0);
            EXPECT_EQ(parameter.getText(value, 100), "Auto-Advance");
        }

        // Auto-Advance sits at 0.0 here, not at 1.0 as in a song with Sections, because index 0 is
        // the last step.
        EXPECT_EQ(parameter.getValueForText("Auto-Advance"), 0.0f);
        EXPECT_EQ(parameter.getValueForText("3"), 0.0f);
    }
}

TEST_F(SectionParameterTest, TextSelectsAutoAdvanceThenANameThenANumber)
{
    useSections({"Intro", "Verse", "", "verse", "Outro"});

    struct Case
    {
        const char* text;
        int index;
    };
    // Numbers count from 1, so "3" is index 2; those below 1 go to the first Section and those
    // above the count to Auto-Advance at index 5. Names and Auto-Advance match regardless of case
    // and surrounding blanks. "2nd" counts as 2 through its leading digit, and text that matches
    // nothing, such as "Bridge", selects index 0.
    const std::vector<Case> cases{
        {"3", 2},
        {"0", 0},
        {"42", 5},
        {" auto-advance ", 5},
        {"AUTO-ADVANCE", 5},
        {"VERSE", 1}, // the first of two equal names
        {"\t Outro \n", 4},
        {"2nd", 1},
        {"Bridge", 0},
        {"-3", 0},
        {"99999999999", 5}, // longer than an int: still above the Section count
        {"4294967297", 5},  // would wrap around to 1 in 32 bits
        {"-2147483648", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(indexForText(c.text), c.index);
    }
}

TEST_F(SectionParameterTest, SetValueKeepsTheValueWithinZeroToOne)
{
    useSections({"A", "B", "C"});

    struct Case
    {
        float value;
        float stored;
    };

    for (const auto& c : {Case{0.25f, 0.25f}, Case{1.5f, 1.0f}, Case{-0.5f, 0.0f}, Case{1.0f, 1.0f}})
    {
        SCOPED_TRACE(c.value);
        parameter.setValue(c.value);
        EXPECT_EQ(parameter.getValue(), c.stored);
    }

    // The last case left 1.0 stored, which is step 3 of a three-Section song: Auto-Advance.
    EXPECT_EQ(parameter.getSectionIndex(), 3);
}

// Meant for ThreadSanitizer builds: the host may set the value on its own
// thread while the audio thread reads it every block.
TEST_F(SectionParameterTest, ValueCanBeSetOnAHostThreadWhileTheAudioThreadReadsIt)
{
    useSections({"A", "B", "C"});
    const std::vector<float> written{0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    std::atomic<bool> hostDone{false};
    std::atomic<int> oddReads{0};

    std::thread audio(
        [&]
        {
            int reads = 0;

            // The reader goes on until the writer is done and at least 1000 reads were made, so it
            // still does its share if the writer finishes first.
            while (!hostDone.load() || reads < 1000)
            {
                const float value = parameter.getValue();
                // Value and index are two separate reads and a write may fall between them, so
                // each is checked alone and not against the other.
                const int index = parameter.getSectionIndex();

                if (std::find(written.begin(), written.end(), value) == written.end() || index < 0 || index > 3)
                    oddReads.fetch_add(1);

                ++reads;
            }
        });

    std::thread host(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                parameter.setValue(written[static_cast<size_t>(i) % written.size()]);

            hostDone.store(true);
        });

    host.join();
    audio.join();

    EXPECT_EQ(oddReads.load(), 0);
    // The last write has i = 19999, and 19999 % 4 = 3, so 1.0 must remain.
    EXPECT_EQ(parameter.getValue(), written[(20000 - 1) % written.size()]);
}
} // namespace
