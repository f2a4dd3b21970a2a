// The sibling's published song, as the editor reads it from the leader-sync
// file or an instance file: any text through parseSnapshot, then the import
// plan and the import of every importable Section into the starter song. Two
// parses of one text must agree to the content key (which decides whether the
// editor is told of a change), no text may come from a pointer, and an import
// either changes nothing or leaves a song that validates.

#include "FuzzSupport.h"

#include "engine/StarterProject.h"
#include "kit/Utf8Text.h"
#include "midi/CantheraImportPlan.h"
#include "midi/CantheraSharedFolder.h"
#include "model/ProjectValidation.h"

#include <cmath>

using namespace Dunvane;
using namespace Dunvane::CantheraImport;

namespace
{
void checkSections(const Snapshot& snapshot)
{
    for (const auto& section : snapshot.sections)
    {
        fuzz::check(!section.name.contains("Object 0x") && !section.scale.contains("Object 0x"),
                    "a pointer became text", section.name);

        double end = 0.0;

        for (const auto& token : section.chords)
        {
            fuzz::check(std::isfinite(token.lengthTicks) && token.lengthTicks > 0.0, "a token has no usable length",
                        token.name);
            fuzz::check(token.startTicks == end, "tokens do not follow one another", token.name);
            end += token.lengthTicks;
        }

        for (const auto& layer : section.layers)
            for (const auto& note : layer)
                fuzz::check(note.pitch >= 0 && note.pitch <= 127 && note.velocity >= 1 && note.velocity <= 127
                                && note.startBeat >= 0.0 && note.lengthBeats > 1e-6 && std::isfinite(note.startBeat)
                                && std::isfinite(note.lengthBeats),
                            "a layer note is out of range");
    }
}

void importEverything(const Snapshot& snapshot, size_t size)
{
    static const auto song = makeDefaultProject();
    const auto plan = planImport(song, snapshot);
    std::vector<int> indices;

    for (const auto& entry : plan.sections)
        if (entry.isImportable())
            indices.push_back(entry.index);

    ImportOptions options;
    options.content = static_cast<int>(size % 3);
    options.layerMask = 7;
    options.startEmpty = (size / 3) % 2 == 1;
    options.adaptToChords = (size / 6) % 2 == 1;

    auto project = song;
    const auto imported = importSections(project, snapshot, indices, options, nullptr);

    if (imported.failed())
    {
        fuzz::check(sameProject(project, song, false), "a refused import changed the song", imported.getErrorMessage());
        return;
    }

    const auto valid = validateProject(project);
    fuzz::check(valid.wasOk(), "an import left a song that does not validate", valid.getErrorMessage());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto text = tavrel::textFromUtf8(data, size);

    if (!text.has_value())
        return 0;

    for (const char* idKey : {"leaderId", "instanceId"})
    {
        const auto first = parseSnapshot(*text, idKey);
        const auto second = parseSnapshot(*text, idKey);
        fuzz::check(first.has_value() == second.has_value(), "two parses of one text disagree");

        if (!first.has_value())
            continue;

        fuzz::check(first->contentKey == second->contentKey, "two parses of one text give other content keys",
                    first->contentKey + "\n---\n" + second->contentKey);
        checkSections(*first);
        importEverything(*first, size);
    }

    return 0;
}
