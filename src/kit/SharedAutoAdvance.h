#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <limits>

namespace tavrel
{
// Keeps several plug-in instances of one user in step on two choices: whether
// Auto-Advance is on and which Section is chosen. Every instance reads and
// writes one small JSON file; there is no lock between instances, the newest
// change stamp wins, and a peer's change is taken over only when both songs
// have the same Section names. All work runs on the message thread.
class SharedAutoAdvance : public juce::Timer
{
public:
    // The parsed shared file.
    struct FileState
    {
        bool valid = false;
        bool autoAdvance = false;
        bool hasSections = false;
        juce::int32 section = -1;
        juce::int64 changedAtMs = 0;
        juce::String source;
        juce::StringArray sections;
    };

    // Milliseconds since 1970-01-01 UTC.
    using Clock = std::function<juce::int64()>;

    // The largest change stamp ever held or written: the largest integer of
    // 18 digits, the longest the JSON reader takes, so every stamp written
    // reads back.
    static constexpr juce::int64 maxStamp = 999'999'999'999'999'999;

    // A stamp later than this past the clock is taken as the time it was
    // read. A file from a clock far ahead, or from a hostile writer, would
    // otherwise hold a stamp that no later change could beat, and the
    // instances would stop following each other for good.
    static constexpr juce::int64 maxStampAheadMs = 24 * 60 * 60 * 1000;

    // The largest shared file that is read; the real one holds one short line.
    static constexpr size_t maxFileBytes = 64 * 1024;

    // The shared file every instance of the user watches: "auto-advance.json"
    // in "TAVREL/Shared" under the application-data folder.
    static juce::File getDefaultSharedFile();

    // Takes in the file's present content without applying it, then polls
    // every 250 ms unless the file is the empty file. clock and sourceId
    // replace the wall clock and the random id (32 lower-case hex digits);
    // left empty they take the real ones.
    explicit SharedAutoAdvance(juce::File file, Clock clock = {}, juce::String sourceId = {});
    ~SharedAutoAdvance() override;

    SharedAutoAdvance(const SharedAutoAdvance&) = delete;
    SharedAutoAdvance& operator=(const SharedAutoAdvance&) = delete;

    // One look at the shared file; applies a newer change of another instance.
    void pollSharedFile();

    // Writes the user's choice for the other instances; section is -1 when
    // only Auto-Advance changed.
    void publish(bool autoAdvance, int section);

    const juce::String& getSourceId() const noexcept
    {
        return sourceId;
    }

    const juce::File& getSharedFile() const noexcept
    {
        return sharedFile;
    }

    std::function<juce::StringArray()> sectionNames;
    std::function<void(bool)> onAutoAdvanceChanged;
    std::function<void(int, bool)> onSectionChanged;

    void timerCallback() override;

private:
    juce::String readSharedText() const;
    juce::int64 now() const;
    juce::int64 stampAsRead(juce::int64 stamp) const;

    juce::File sharedFile;
    juce::String sourceId;
    juce::String lastText;
    juce::int64 lastChangedAtMs = 0;
    Clock clock;
};

// Parses the shared file's text; anything that is not a JSON object with both
// "autoAdvance" and "changedAtMs" gives the empty, invalid state. Stamps are
// held to 0..SharedAutoAdvance::maxStamp and the Section to the int32 range.
SharedAutoAdvance::FileState parseAutoAdvanceState(const juce::String& text);

// Each name trimmed of surrounding white space and lower-cased, so that names
// compare without regard to case or stray blanks.
juce::StringArray normaliseSectionNames(const juce::StringArray& names);
} // namespace tavrel
