#include "engine/StarterProject.h"

#include "model/SectionCommands.h"

namespace Dunvane
{
Project makeDefaultProject()
{
    // Every field is set here rather than left to the records' defaults, so
    // that a change of a default elsewhere cannot change what a new instance
    // starts with.
    Project project;
    project.version = 11;
    project.name = "Main";
    project.midiChannel = 1;
    project.pitchSource = PitchSource::written;
    project.scale = ScaleSpec{0, "Major"};
    project.previewChord = "Cmaj7";
    project.sectionPlaybackMode = SectionPlaybackMode::loopSection;
    project.sections.push_back(makeDefaultSection("Section 1"));
    project.activeSectionIndex = 0;
    return project;
}
} // namespace Dunvane
