#include "kit/AppDataFolder.h"

namespace tavrel
{
juce::File getAppDataFolder(const juce::String& relativePath)
{
    auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);

    juce::StringArray pieces;
    pieces.addTokens(relativePath, "/\\", {});

    for (const auto& piece : pieces)
    {
        if (piece.isNotEmpty())
            folder = folder.getChildFile(piece);
    }

    return folder;
}
} // namespace tavrel
