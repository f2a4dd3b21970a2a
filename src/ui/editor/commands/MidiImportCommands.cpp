#include "ui/editor/DunvaneAudioProcessorEditor.h"

// The MIDI file import command.


