/*
 * Defines the key names that the project JSON is read with, one Identifier for each. Code that
 * needs a key refers to these objects through their extern declarations, and the reader's key
 * lists store their addresses. Including the header here is what gives the constants external
 * linkage: a const at namespace scope would otherwise be private to this file and the link would
 * fail.
 */
#include "model/ProjectJsonKeys.h"

namespace Dunvane::keys
{
// The quoted text is the spelling in saved songs, so changing it makes the reader refuse existing
// files as having an unknown property.
const juce::Identifier activeSectionIndex{"activeSectionIndex"};
const juce::Identifier basis{"basis"};
const juce::Identifier category{"category"};
const juce::Identifier chance{"chance"};
const juce::Identifier chromaticOffset{"chromaticOffset"};
const juce::Identifier degree{"degree"};
const juce::Identifier degreeCount{"degreeCount"};
const juce::Identifier density{"density"};
const juce::Identifier drift{"drift"};
const juce::Identifier durationBeats{"durationBeats"};
const juce::Identifier fixedMidiNote{"fixedMidiNote"};
const juce::Identifier freeTiming{"freeTiming"};
const juce::Identifier hold{"hold"};
const juce::Identifier humanize{"humanize"};
// Shared by notes, pedal events and voices.
const juce::Identifier id{"id"};
const juce::Identifier identity{"identity"};
const juce::Identifier importance{"importance"};
const juce::Identifier index{"index"};
const juce::Identifier instrument{"instrument"};
const juce::Identifier lengthBeats{"lengthBeats"};
const juce::Identifier midiChannel{"midiChannel"};
const juce::Identifier modifiers{"modifiers"};
// One key serves several objects: identity, scale, section, pattern and voice all have a name.
const juce::Identifier name{"name"};
const juce::Identifier notePlaybackMode{"notePlaybackMode"};
const juce::Identifier notes{"notes"};
// Used in a note and again inside its scale position.
const juce::Identifier octave{"octave"};
const juce::Identifier pedal{"pedal"};
const juce::Identifier pitchSource{"pitchSource"};
const juce::Identifier previewChord{"previewChord"};
const juce::Identifier progression{"progression"};
const juce::Identifier progressionSound{"progressionSound"};
const juce::Identifier quantization{"quantization"};
const juce::Identifier registerOffset{"registerOffset"};
const juce::Identifier repeatCount{"repeatCount"};
const juce::Identifier role{"role"};
const juce::Identifier root{"root"};
const juce::Identifier scale{"scale"};
const juce::Identifier scalePosition{"scalePosition"};
const juce::Identifier sectionPlaybackMode{"sectionPlaybackMode"};
const juce::Identifier sections{"sections"};
const juce::Identifier sequence{"sequence"};
const juce::Identifier spread{"spread"};
const juce::Identifier startBeat{"startBeat"};
const juce::Identifier swing{"swing"};
const juce::Identifier target{"target"};
const juce::Identifier value{"value"};
const juce::Identifier variationSeed{"variationSeed"};
const juce::Identifier velocity{"velocity"};
const juce::Identifier version{"version"};
const juce::Identifier voiceId{"voiceId"};
const juce::Identifier voices{"voices"};
} // namespace Dunvane::keys
