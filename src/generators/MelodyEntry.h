#pragma once

#include "generators/MelodyReport.h"
#include "generators/MelodySettings.h"
#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The melody tool from the outside: the call that writes a melody into a
// Pattern, the Bars wrapper that writes fewer bars and repeats them, the check
// of the finished Pattern, and the "New idea" and "Vary it" searches behind the
// melody dialog's buttons. Pure functions, on the message thread.

namespace Dunvane
{
// Replaces the pattern's notes (the chords it follows) with a melody whose
// notes are "melody-N". On failure neither the pattern nor the report changes.
juce::Result writeMelody(Performance& pattern, const MelodySettings& settings, const ScaleSpec& key,
                         MelodyReport* report = nullptr);

// The melody over the first Bars bars, laid end to end over the whole Section
// (or the whole Section once). The notes have no ids.
juce::Result composeMelodyOverBars(const Performance& chordSource, const MelodySettings& settings,
                                   const ScaleSpec& key, std::vector<NoteEvent>& notes, MelodyReport& report);

// The pattern as the only Pattern of a one-Section project named "Melody".
juce::Result validateMelodyPattern(const Performance& pattern);

// The report of the melody these settings write, or nothing when none fits.
std::optional<MelodyReport> tryMelody(const Performance& chordSource, const MelodySettings& settings,
                                      const ScaleSpec& key);

// The opening notes as (tick, pitch), the pitch -1 where it was not chosen by
// the search.
std::vector<std::pair<int, int>> melodyOpeningSignature(const MelodyReport& report);

// "New idea": another idea seed whose melody differs from the current one and
// from those of the used seeds.
MelodySeedChoice chooseFreshMelodySeed(const Performance& chordSource, const MelodySettings& settings,
                                       const ScaleSpec& key, const std::vector<std::uint32_t>& usedSeeds);

// "Vary it": the next variation number whose melody changes enough notes.
MelodySeedChoice chooseNextMelodyVariation(const Performance& chordSource, const MelodySettings& settings,
                                           const ScaleSpec& key);

// Test seam: called with the settings of every generator run a search makes.
void setMelodySearchObserver(std::function<void(const MelodySettings&)> observer);
} // namespace Dunvane
