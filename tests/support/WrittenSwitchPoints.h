#pragma once

#include <juce_graphics/juce_graphics.h>

// Where, in the editor's 1360 x 820 view of a Live song at 100 %, a test
// clicks "Written" in the header and then the reference dialog's "Convert
// song", and a point of the dialog's own fill clear of its texts. The host
// test clicks them from outside; the editor tests check them against the
// editor's layout, so that a layout change shows there first.

namespace Dunvane::test
{
inline const juce::Point<int> writtenButtonPoint{592, 25};
inline const juce::Point<int> convertSongPoint{629, 510};
inline const juce::Point<int> referenceDialogFillPoint{500, 533};
} // namespace Dunvane::test
