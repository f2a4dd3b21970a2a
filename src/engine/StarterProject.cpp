#include "engine/StarterProject.h"

namespace Dunvane
{
Project makeDefaultProject()
{
    // Every field is set here rather than left to the records' defaults, so
    // that a change of a default elsewhere cannot change what a new instance
    // starts with.
    Performance pattern;
    pattern.name = "Pattern 1";
    pattern.category = "Custom";
    pattern.lengthBeats = 16.0;
    pattern.quantization = Quantization::sixteenth;
    pattern.modifiers.registerOffset = 0;
    pattern.modifiers.spread = 0.0;
    pattern.modifiers.humanize = 0.0;
    pattern.modifiers.drift = 0.0;
    pattern.modifiers.variationSeed = 1;
    pattern.repeatCount = 1;

    Section section;
    section.name = "Section 1";
    section.repeatCount = 1;
    section.hasProgression = false;
    section.progressionSound = false;
    section.scale.reset();
    section.sequence.push_back(std::move(pattern));

    Project project;
    project.version = 11;
    project.name = "Main";
    project.midiChannel = 1;
    project.pitchSource = PitchSource::written;
    project.scale = ScaleSpec{0, "Major"};
    project.previewChord = "Cmaj7";
    project.sectionPlaybackMode = SectionPlaybackMode::loopSection;
    project.sections.push_back(std::move(section));
    project.activeSectionIndex = 0;
    return project;
}
} // namespace Dunvane
