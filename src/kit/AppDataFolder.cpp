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
        // "." and ".." would let a path leave the application-data folder or
        // climb back out of its own pieces.
        if (piece.isNotEmpty() && piece != "." && piece != "..")
            folder = folder.getChildFile(piece);
    }

    return folder;
}
} // namespace tavrel
