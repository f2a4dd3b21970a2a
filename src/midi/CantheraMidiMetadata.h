#pragma once

#include "midi/MidiFiles.h"

#include <juce_core/juce_core.h>

// The tag that Canthera, the sibling plug-in, writes into each layer it
// exports as a MIDI file: one text meta event holding "TAVREL_CANTHERA_V1:"
// and a JSON object with the layer's role, its phrase length and, optionally,
// the key and scale it was written in. The import uses the key to carry the
// layer's notes into the destination scale.

namespace Dunvane
{
// Texts that begin with this belong to Canthera's metadata, whatever their version.
inline constexpr const char* cantheraMetadataFamilyPrefix = "TAVREL_CANTHERA_";

// The one version of the metadata this reader understands; the JSON object follows at once.
inline constexpr const char* cantheraMetadataPrefix = "TAVREL_CANTHERA_V1:";

// The failure of metadata that is not a JSON object (or not UTF-8 text at all).
inline constexpr const char* invalidCantheraMetadataMessage = "Invalid Canthera MIDI metadata";

// The longest phrase Canthera's metadata may state, in beats.
inline constexpr double maxCantheraPhraseBeats = 256.0;

// Checks one metadata text strictly and records it in info: role, lengthBeats
// raised to the phrase length, and sourceKey when the text names a key.
// alreadyFound says whether an earlier event of the same file was accepted; a
// file may carry only one. On failure info may be partly updated, and the
// whole read fails with the message.
juce::Result parseCantheraMetadata(const juce::String& text, MidiFileInfo& info, bool alreadyFound);
} // namespace Dunvane
