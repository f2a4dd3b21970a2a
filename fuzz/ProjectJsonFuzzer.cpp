// Project JSON from outside: text → safe parse → reader → validation. Whatever
// is accepted must write, read back and write again to the same text, on one
// line and on many, and the size measure must count what the writer writes.

#include "FuzzSupport.h"

#include "kit/Json.h"
#include "kit/Utf8Text.h"
#include "model/ProjectJson.h"
#include "model/ProjectJsonSize.h"
#include "model/ProjectValidation.h"

using namespace Dunvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto text = tavrel::textFromUtf8(data, size);

    if (!text.has_value())
        return 0;

    juce::var json;

    if (tavrel::json::parse(*text, json).failed())
        return 0;

    Project project;

    if (parseProject(json, project).failed())
        return 0;

    fuzz::check(validateProject(project).wasOk(), "the reader accepted a project that does not validate");

    for (const bool oneLine : {true, false})
    {
        const auto written = tavrel::json::toString(projectToJson(project), oneLine);
        juce::var again;
        const auto parsed = tavrel::json::parse(written, again);
        fuzz::check(parsed.wasOk(), "written project JSON does not parse", parsed.getErrorMessage() + "\n" + written);

        Project reread;
        const auto read = parseProject(again, reread);
        fuzz::check(read.wasOk(), "written project JSON is refused", read.getErrorMessage() + "\n" + written);
        fuzz::check(tavrel::json::toString(projectToJson(reread), oneLine) == written,
                    "project JSON changes on a second write", written);

        if (!oneLine)
            fuzz::check(measuredJsonBytes(projectToJson(project)) == written.getNumBytesAsUTF8(),
                        "the size measure disagrees with the writer");
    }

    fuzz::check(projectJsonBytesCeiling(project) >= measuredJsonBytes(projectToJson(project)),
                "the cheap size bound is below the real size");
    return 0;
}
