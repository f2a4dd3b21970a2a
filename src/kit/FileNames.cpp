/*
 * Turns arbitrary text into a file name and places that name in a folder. legalFileName runs the
 * name, then if need be the fallback, through legalFileNamePart, cuts the result to leave room for
 * the extension and joins the two. directChildFile does its own checks on the finished name, so it
 * does not depend on how that name was made. An empty string or an empty File means refusal
 * throughout, and callers must test for it.
 */
#include "kit/FileNames.h"

namespace tavrel
{
namespace
{
// Only the part before the first dot counts, without trailing spaces: "con .txt" gives "CON" and
// matches.
bool isDeviceName(const juce::String& name)
{
    // Windows keeps these names for devices in every folder, whatever
    // extension follows them.
    const auto stem = name.upToFirstOccurrenceOf(".", false, false).trimEnd().toUpperCase();

    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;

    // The length test keeps "COM10" and "COMPOSER" usable; "COM0" passes because the digit must be
    // 1 to 9.
    if (stem.length() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT")))
        return stem[3] >= '1' && stem[3] <= '9';

    return false;
}

juce::String withoutControlCharacters(const juce::String& text)
{
    juce::String result;
    result.preallocateBytes(text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= 0x20 && c != 0x7f)
            result += juce::String::charToString(c);
    }

    return result;
}

// The longest start of text that takes at most maxBytes bytes of UTF-8.
juce::String cutToBytes(const juce::String& text, int maxBytes)
{
    if (static_cast<int>(text.getNumBytesAsUTF8()) <= maxBytes)
        return text;

    int bytes = 0;
    int characters = 0;

    // Leaving by break skips the increment, so characters counts only those that fit. With two
    // bytes allowed, "aé" needs three and is cut to "a". A negative limit gives an empty string.
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++characters)
    {
        const auto c = p.getAndAdvance();
        const auto size = static_cast<int>(juce::CharPointer_UTF8::getBytesRequiredFor(c));

        if (bytes + size > maxBytes)
            break;
        bytes += size;
    }

    return text.substring(0, characters);
}
} // namespace

FileNameRules nativeFileNameRules() noexcept
{
#if JUCE_WINDOWS
    return FileNameRules::windows;
#else
    return FileNameRules::posix;
#endif
}

juce::String legalFileNamePart(const juce::String& name, FileNameRules rules)
{
    auto legal = withoutControlCharacters(juce::File::createLegalFileName(name));

    if (rules == FileNameRules::windows)
    {
        while (legal.endsWithChar('.') || legal.endsWithChar(' '))
            legal = legal.dropLastCharacters(1);

        if (isDeviceName(legal))
            return {};
    }

    // Needed for the POSIX rules, under which the dots have not been trimmed away.
    if (legal == "." || legal == "..")
        return {};
    return legal;
}

juce::String legalFileName(const juce::String& name, const juce::String& extension, const juce::String& fallback,
                           FileNameRules rules)
{
    auto stem = legalFileNamePart(name, rules);

    if (stem.isEmpty())
        stem = legalFileNamePart(fallback, rules);
    if (stem.isEmpty())
        return {};

    // The name part may hold 128 characters, which can exceed the byte limit. With ".mid" there is
    // room for 251 bytes, so 128 three-byte characters are cut to 83, or 249 bytes. An extension
    // that uses up all the room leaves the stem empty, and no name is returned.
    const auto room = maxFileNameBytes - static_cast<int>(extension.getNumBytesAsUTF8());
    stem = cutToBytes(stem, room);

    // A cut may leave what Windows would trim from the end of a name.
    if (rules == FileNameRules::windows && extension.isEmpty())
        while (stem.endsWithChar('.') || stem.endsWithChar(' '))
            stem = stem.dropLastCharacters(1);

    if (stem.isEmpty())
        return {};
    return stem + extension;
}

juce::File directChildFile(const juce::File& folder, const juce::String& fileName)
{
    if (fileName.isEmpty() || folder == juce::File() || fileName.containsAnyOf("/\\"))
        return {};

    const auto child = folder.getChildFile(fileName);

    // Compares the resolved path with what was asked for: ".." has no separator but resolves to
    // the folder's parent, and is refused here.
    if (child.getParentDirectory() != folder || child.getFileName() != fileName)
        return {};
    return child;
}
} // namespace tavrel
