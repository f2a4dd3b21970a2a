#include "kit/MidiExportFolder.h"

#include "kit/FileNames.h"
#include "kit/PlatformFiles.h"
#include "kit/Utf8Text.h"

#include <cstdlib>
#include <cstring>

namespace tavrel
{
namespace
{
// A level we create or reuse: created private when missing, and then it must
// be a private folder of ours itself, not a link to one.
bool makePrivateLevel(const juce::File& folder)
{
    return createPrivateFolder(folder).wasOk() && isPrivateFolder(folder);
}

#if !JUCE_WINDOWS
std::optional<juce::File> privateRuntimeFolder()
{
    const char* value = std::getenv("XDG_RUNTIME_DIR");

    if (value == nullptr)
        return std::nullopt;

    const auto text = textFromUtf8(value, std::strlen(value));

    if (!text || !juce::File::isAbsolutePath(*text))
        return std::nullopt;

    const juce::File folder(*text);

    if (!isPrivateFolder(folder, true))
        return std::nullopt;
    return folder;
}
#endif
} // namespace

juce::File midiExportBaseFolder()
{
#if JUCE_WINDOWS
    return juce::File::getSpecialLocation(juce::File::tempDirectory);
#else
    if (const auto runtime = privateRuntimeFolder())
        return *runtime;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".cache");
#endif
}

juce::File makeMidiExportFile(const juce::String& productName, const juce::File& base)
{
    const auto productFolderName = legalFileNamePart(productName);

    if (base == juce::File() || productFolderName.isEmpty())
        return {};

    // The base may be reached through a link (a home folder often is) and
    // is only created when missing; the levels below are ours alone.
    if (createPrivateFolder(base).failed())
        return {};

    const auto exports = base.getChildFile("Tavrel MIDI Exports");
    const auto product = directChildFile(exports, productFolderName);

    if (product == juce::File() || !makePrivateLevel(exports) || !makePrivateLevel(product))
        return {};

    const auto id = product.getChildFile(juce::Uuid().toString());

    if (createNewPrivateFolder(id).failed() || !isPrivateFolder(id))
        return {};
    return id;
}

juce::File makeMidiExportFile(const juce::String& productName)
{
    return makeMidiExportFile(productName, midiExportBaseFolder());
}

juce::File sectionMidiExportFile(const juce::File& exportFolder, const juce::String& sectionName, int sectionNumber)
{
    const auto name = legalFileName(sectionName, ".mid", "Section " + juce::String(sectionNumber));
    return directChildFile(exportFolder, name);
}
} // namespace tavrel
