#pragma once

#include "model/ProjectValidation.h"

#include <cstdint>
#include <vector>

// The 4 MiB limit on a Project's JSON text, checked without writing the JSON
// of ordinary songs: a cheap upper bound from per-record ceilings measured
// once per process decides whether the exact count is needed at all.

namespace Dunvane
{
inline constexpr std::uint64_t projectJsonByteLimit = 4194304;

// Bounds at or below this pass without the JSON being written.
inline constexpr std::uint64_t projectJsonCheapBoundLimit = 3774870;

// An output stream that stores nothing and counts the bytes written to it.
class ByteCounter : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition(juce::int64) override
    {
        return false;
    }
    juce::int64 getPosition() override
    {
        return static_cast<juce::int64>(count);
    }
    bool write(const void*, size_t numBytes) override
    {
        count += numBytes;
        return true;
    }

    std::uint64_t bytes() const noexcept
    {
        return count;
    }

private:
    std::uint64_t count = 0;
};

struct JsonCeilings
{
    std::uint64_t baseBytes = 0;
    std::uint64_t sectionBytes = 0;
    std::uint64_t patternBytes = 0;
    std::uint64_t noteBytes = 0;
    std::uint64_t progressionBytes = 0;
    std::uint64_t pedalBytes = 0;
};

// Bytes of the value's multi-line JSON text, as the project's writer writes it,
// counted without writing it.
std::uint64_t measuredJsonBytes(const juce::var& value);

// Bytes of the multi-line JSON text of projectToJson(project), counted
// straight from the records without building the JSON value.
std::uint64_t projectJsonBytes(const Project& project);

const JsonCeilings& jsonCeilings();

// An upper bound of the Project's JSON bytes, computed without writing JSON.
std::uint64_t projectJsonBytesCeiling(const Project& project);

// The value with the most JSON bytes; the earlier one on ties.
double longestJsonDouble(const std::vector<double>& values);

// Bytes a legacy member adds to a note ("notes", array) or modifiers
// ("modifiers", not an array) object, not counting its value.
std::int64_t legacyKeyOverheadBytes(const juce::String& listName, bool isArray, const juce::String& member);

// Ok, or "Project JSON exceeds the 4 MB limit".
juce::Result checkProjectJsonSize(const Project& project, const std::vector<LegacyPatternValues>* legacy);

namespace detail
{
// How often the size check wrote a Project's JSON to count it exactly.
std::uint64_t exactJsonSizeMeasurements() noexcept;
} // namespace detail
} // namespace Dunvane
