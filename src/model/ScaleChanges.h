#pragma once

#include "model/SongRecords.h"

#include <optional>

// Key and scale changes of the song and of single Sections. In Written mode a
// change moves the written notes it concerns to the same scale degrees of the
// new scale; in the adaptive modes the notes follow the scale by themselves
// and stay as they are. Both operations work on a copy and replace the Project
// only when the result validates, so a failure leaves it untouched.

namespace Dunvane
{
// Sets the song key and scale. Sections with a scale of their own keep their notes.
juce::Result applyProjectScale(Project& project, const ScaleSpec& newScale);

// Sets the own key and scale of one Section; no value clears it, so the song scale applies again.
juce::Result applySectionScale(Project& project, int sectionIndex, const std::optional<ScaleSpec>& newScale);
} // namespace Dunvane
