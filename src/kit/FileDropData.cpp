/*
 * Puts one file path into two forms that other programs accept: a binary drop block and a
 * percent-escaped URI. Both builders write byte by byte from JUCE's own encodings of the path,
 * UTF-16 for the block and UTF-8 for the URI, and keep no state.
 */
#include "kit/FileDropData.h"

namespace tavrel
{
namespace
{
// Shifting out the lowest byte first fixes the layout whatever the machine's byte order: 20 is
// stored as 14 00 00 00 in hexadecimal. The caller must leave four bytes of room at offset.
void putUint32(juce::MemoryBlock& block, size_t offset, juce::uint32 value)
{
    auto* bytes = static_cast<juce::uint8*>(block.getData()) + offset;

    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<juce::uint8>((value >> (8 * i)) & 0xff);
}

bool isUnreserved(juce::uint8 byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
           || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
}
} // namespace

juce::MemoryBlock makeFileDropBlock(const juce::String& fullPath)
{
    constexpr size_t headerSize = 20;
    const auto utf16 = fullPath.toUTF16();
    const auto* units = reinterpret_cast<const juce::uint16*>(utf16.getAddress());

    size_t unitCount = 0;
    while (units[unitCount] != 0)
        ++unitCount;

    // The path, its terminating zero and the zero that ends the list.
    juce::MemoryBlock block(headerSize + (unitCount + 2) * 2, true);
    // The block starts zeroed, so the remaining header fields and both closing zeros need no
    // write. A path of four units takes 20 + (4 + 2) * 2 = 32 bytes.
    putUint32(block, 0, static_cast<juce::uint32>(headerSize));
    putUint32(block, 16, 1);

    auto* bytes = static_cast<juce::uint8*>(block.getData()) + headerSize;

    for (size_t i = 0; i < unitCount; ++i)
    {
        bytes[2 * i] = static_cast<juce::uint8>(units[i] & 0xff);
        bytes[2 * i + 1] = static_cast<juce::uint8>(units[i] >> 8);
    }

    return block;
}

juce::String fileUri(const juce::String& fullPath)
{
    static const char* const hex = "0123456789ABCDEF";
    juce::String uri("file://");
    const auto* bytes = reinterpret_cast<const juce::uint8*>(fullPath.toRawUTF8());

    for (; *bytes != 0; ++bytes)
    {
        if (isUnreserved(*bytes))
        {
            uri += juce::String::charToString(static_cast<juce::juce_wchar>(*bytes));
        }
        else
        {
            // The high half of the byte comes first, so a space, 0x20, becomes "%20".
            const char escaped[] = {'%', hex[*bytes >> 4], hex[*bytes & 0x0f], 0};
            uri += escaped;
        }
    }

    return uri;
}
} // namespace tavrel
