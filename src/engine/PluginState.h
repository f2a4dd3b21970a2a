#pragma once

#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <optional>

// The plug-in state the host stores with its own project: one line of project
// JSON for the song, with the edit baseline under "editBaseline" when the song
// has edits that were not written. Everything here works on plain values, so
// the processor only decides when to save, what to commit and what to keep.

namespace Dunvane
{
// What a state block holds once read.
struct PluginStateContent
{
    Project song;
    // Absent when the block had no baseline or one that could not be read: the
    // song is then its own baseline.
    std::optional<Project> editBaseline;
};

// Appends the state block: the song's project JSON on one line, then
// "editBaseline" after the song's own keys when editBaseline is not null. The
// same songs always give the same bytes.
void writePluginState(juce::OutputStream& out, const Project& song, const Project* editBaseline);
void appendPluginState(juce::MemoryBlock& destination, const Project& song, const Project* editBaseline);

// Reads a state block of size bytes. Fails when the bytes are not UTF-8 text,
// when the JSON text is refused, or when the song cannot be read; out is then
// unchanged. A baseline that cannot be read is dropped without failing.
juce::Result readPluginState(const void* data, size_t size, PluginStateContent& out);

// A restored song is named after its instance unless a live peer already uses
// that name. Older instances tagged their names with four hexadecimal digits,
// which go. The baseline of the same song takes the same final name.
void nameRestoredState(PluginStateContent& state, const juce::StringArray& peerNames);

// The text the editor shows for a state that could not be restored.
juce::String stateRestoreErrorText(const juce::String& failure);

// A state that could not be restored. Its bytes are kept exactly, so that the
// host's next save writes the user's song back rather than whatever this
// instance happened to hold, until a real edit of the song or a successful
// restore makes them obsolete.
//
// Not thread-safe: the owner serialises every call.
class UnreadableState
{
public:
    // Keeps the bytes and the failure; true when the error text changed.
    bool keep(const void* data, size_t size, const juce::String& failure);

    // Drops what was kept; true when something was.
    bool forget();

    bool isKept() const noexcept
    {
        return kept;
    }

    const juce::MemoryBlock& getBytes() const noexcept
    {
        return bytes;
    }

    // Empty when nothing is kept.
    const juce::String& getError() const noexcept
    {
        return error;
    }

private:
    bool kept = false;
    juce::MemoryBlock bytes;
    juce::String error;
};
} // namespace Dunvane
