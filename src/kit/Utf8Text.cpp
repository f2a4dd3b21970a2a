/*
 * Checks bytes as UTF-8 one sequence at a time and builds a juce::String only from bytes that
 * pass. UTF-16 input is first re-encoded through appendUtf8 and then goes through the same check.
 * No state is kept between calls. A refusal is an empty optional, which callers must tell apart
 * from an optional holding an empty string.
 */
#include "kit/Utf8Text.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace tavrel
{
namespace
{
bool isContinuation(unsigned char byte) noexcept
{
    return (byte & 0xc0) == 0x80;
}

// The length of the well-formed sequence at p, or 0. The second byte's range
// depends on the first: it is what rules out overlong forms, surrogates and
// code points beyond U+10FFFF.
size_t sequenceLength(const unsigned char* p, const unsigned char* end) noexcept
{
    const auto lead = p[0];

    if (lead >= 0x01 && lead <= 0x7f)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;

    // A zero byte, a stray continuation byte, 0xc0, 0xc1 and anything above 0xf4 end in the last
    // branch and are refused.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;

    // For example, ed a0 80 would encode U+D800; it fails because a0 is above the 9f limit set
    // here.
    if (lead == 0xe0)
        low = 0xa0;
    else if (lead == 0xed)
        high = 0x9f;
    else if (lead == 0xf0)
        low = 0x90;
    else if (lead == 0xf4)
        high = 0x8f;

    // The length test has to come first, as it keeps p[1] and the loop below from reading past
    // end.
    if (static_cast<size_t>(end - p) < length || p[1] < low || p[1] > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if (!isContinuation(p[i]))
            return 0;

    return length;
}
} // namespace

bool isValidUtf8(const void* data, size_t size) noexcept
{
    // Tested before the pointer, so null with size 0 counts as valid empty text.
    if (size == 0)
        return true;

    if (data == nullptr)
        return false;

    auto p = static_cast<const unsigned char*>(data);
    const auto end = p + size;

    while (p < end)
    {
        const auto length = sequenceLength(p, end);

        if (length == 0)
            return false;

        p += length;
    }

    return true;
}

std::optional<juce::String> textFromUtf8(const void* data, size_t size)
{
    // fromUTF8 takes its byte count as an int, so a larger size is refused before the cast below
    // could change it.
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()) || !isValidUtf8(data, size))
        return std::nullopt;

    if (size == 0)
        return juce::String();

    return juce::String::fromUTF8(static_cast<const char*>(data), static_cast<int>(size));
}

std::optional<juce::String> textFromUtf8(const char* zeroTerminated)
{
    // A null pointer becomes size 0 and so yields empty text, not a refusal.
    return textFromUtf8(zeroTerminated, zeroTerminated != nullptr ? std::strlen(zeroTerminated) : 0);
}

void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        // U+20AC takes this branch and becomes e2 82 ac.
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

namespace
{
// UTF-16 units after the mark, as UTF-8; nothing when they are not valid UTF-16.
std::optional<juce::String> textFromUtf16(const unsigned char* p, size_t size, bool bigEndian)
{
    if (size % 2 != 0)
        return std::nullopt;

    std::string utf8;
    utf8.reserve(size);

    const auto unitAt = [p, bigEndian](size_t i) -> std::uint32_t
    { return bigEndian ? (p[i] << 8u) | p[i + 1] : p[i] | (p[i + 1] << 8u); };

    for (size_t i = 0; i < size; i += 2)
    {
        auto c = unitAt(i);

        // A high surrogate in the last unit fails the i + 2 test and is refused by the branch
        // below.
        if (c >= 0xd800 && c <= 0xdbff && i + 2 < size)
        {
            const auto low = unitAt(i + 2);

            if (low < 0xdc00 || low > 0xdfff)
                return std::nullopt;

            // The pair d83d de00 gives 0x10000 + 0xf400 + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }
        else if (c == 0 || (c >= 0xd800 && c <= 0xdfff))
        {
            return std::nullopt;
        }

        appendUtf8(utf8, c);
    }

    return textFromUtf8(utf8.data(), utf8.size());
}
} // namespace

std::optional<juce::String> textFromMarkedBytes(const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);

    // Each size test guards the reads after it, so null with size 0 is never dereferenced.
    if (size >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        return textFromUtf8(p + 3, size - 3);

    if (size >= 2 && p[0] == 0xff && p[1] == 0xfe)
        return textFromUtf16(p + 2, size - 2, false);

    if (size >= 2 && p[0] == 0xfe && p[1] == 0xff)
        return textFromUtf16(p + 2, size - 2, true);

    return textFromUtf8(data, size);
}
} // namespace tavrel
