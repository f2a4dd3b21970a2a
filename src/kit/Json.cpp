#include "kit/Json.h"

#include <cmath>
#include <cstring>

namespace tavrel::json
{
namespace
{
// JUCE gathers an integer part in a signed 64-bit value without checking for
// overflow; 18 digits always fit.
constexpr int maxIntegerDigits = 18;

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isHighSurrogate(int unit) noexcept
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

bool isLowSurrogate(int unit) noexcept
{
    return unit >= 0xdc00 && unit <= 0xdfff;
}

// One pass over the UTF-8 bytes, without recursion: checks nesting depth and
// integer lengths outside strings, and rewrites escaped surrogates inside
// strings. JUCE's parser decodes each half of an escaped surrogate pair on
// its own, which would corrupt characters outside the Basic Multilingual
// Plane. Every character that matters here is ASCII, and no byte of a
// multi-byte UTF-8 sequence is, so the scan can walk bytes.
bool isStructural(char c) noexcept
{
    return c == '"' || c == '[' || c == ']' || c == '{' || c == '}' || c == '-' || (c >= '0' && c <= '9');
}

bool isQuoteOrBackslash(char c) noexcept
{
    return c == '"' || c == '\\';
}

// The first byte at or after p that matters, or end. A plain loop rather than
// strcspn: checked builds make every strcspn call measure the rest of the text,
// which turns a scan of a large document quadratic.
template <typename Predicate>
const char* skipUntil(const char* p, const char* end, Predicate matters) noexcept
{
    while (p < end && !matters(*p))
        ++p;
    return p;
}

class Scanner
{
public:
    explicit Scanner(const juce::String& source)
        : text(source), begin(source.toRawUTF8()), end(begin + std::strlen(begin))
    {
    }

    juce::Result scan()
    {
        int depth = 0;

        for (auto p = begin; p < end;)
        {
            // Outside strings only these characters matter.
            p = skipUntil(p, end, isStructural);

            if (p == end)
                break;

            const auto c = *p++;

            switch (c)
            {
            case '"': p = scanString(p); break;
            case '[':
            case '{':
                if (++depth > maxNestingDepth)
                    return juce::Result::fail("JSON nesting is deeper than " + juce::String(maxNestingDepth)
                                              + " levels");
                break;
            case ']':
            case '}': --depth; break;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                // A number: only its integer part is limited; the fraction and
                // exponent that may follow are skipped.
                if (p = skipNumber(p - 1); p == nullptr)
                    return juce::Result::fail("JSON number has more than " + juce::String(maxIntegerDigits)
                                              + " digits before its decimal point");
                break;
            default: break;
            }
        }

        return juce::Result::ok();
    }

    // The text to hand to JUCE: the original unless a surrogate escape was rewritten.
    juce::String result()
    {
        if (!rewritten)
            return text;

        rebuilt.write(copiedTo, static_cast<size_t>(end - copiedTo));
        return rebuilt.toUTF8();
    }

private:
    const juce::String& text;
    const char* const begin;
    const char* const end;
    juce::MemoryOutputStream rebuilt;
    const char* copiedTo = begin;
    bool rewritten = false;

    // The UTF-16 unit of the four hex digits at p, or -1 when they are not all there.
    int readUtf16Unit(const char* p) const noexcept
    {
        if (end - p < 4)
            return -1;

        int unit = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto value = hexValue(p[i]);

            if (value < 0)
                return -1;

            unit = unit * 16 + value;
        }

        return unit;
    }

    // The unit of a "\uXXXX" escape at p, or -1.
    int readEscapedUnit(const char* p) const noexcept
    {
        return end - p >= 6 && p[0] == '\\' && p[1] == 'u' ? readUtf16Unit(p + 2) : -1;
    }

    // p is at the number's first character; returns the position after the
    // number, or null when its integer part is too long.
    const char* skipNumber(const char* p) const noexcept
    {
        if (*p == '-')
            ++p;

        const auto integerStart = p;

        while (p < end && isDigit(*p))
            ++p;

        if (p - integerStart > maxIntegerDigits)
            return nullptr;

        while (p < end && (isDigit(*p) || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'))
            ++p;

        return p;
    }

    // p is just past the opening quote; returns the position after the closing one.
    const char* scanString(const char* p)
    {
        while (p < end)
        {
            // Most of a string is plain text. The text ends at its first NUL,
            // as JUCE's parse does.
            p = skipUntil(p, end, isQuoteOrBackslash);

            if (p == end)
                break;

            const auto c = *p++;

            if (c == '"')
                break;

            if (c != '\\' || p == end)
                continue;

            if (*p != 'u')
            {
                ++p; // any other escape is a single character
                continue;
            }

            const auto escapeStart = p - 1;
            const auto unit = readUtf16Unit(p + 1);

            if (unit < 0)
                continue; // malformed: JUCE reports it

            const auto next = p + 5;

            if (isHighSurrogate(unit))
            {
                if (const auto low = readEscapedUnit(next); isLowSurrogate(low))
                {
                    replace(escapeStart, next + 6,
                            static_cast<juce::juce_wchar>(0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
                    p = next + 6;
                    continue;
                }

                replace(escapeStart, next, 0xfffd);
            }
            else if (isLowSurrogate(unit))
            {
                replace(escapeStart, next, 0xfffd);
            }

            p = next;
        }

        return p;
    }

    void replace(const char* from, const char* to, juce::juce_wchar character)
    {
        rewritten = true;
        rebuilt.write(copiedTo, static_cast<size_t>(from - copiedTo));

        char utf8[8] = {};
        const auto bytes = juce::CharPointer_UTF8(utf8).getBytesRequiredFor(character);
        juce::CharPointer_UTF8(utf8).write(character);
        rebuilt.write(utf8, bytes);
        copiedTo = to;
    }
};

// Passes JSON text through, turning JUCE's "\a" escape into "\u0007". JUCE
// writes backslashes only as escapes inside strings, so one character of
// state tells an escape's letter from literal text.
class BellEscapeFilter : public juce::OutputStream
{
public:
    explicit BellEscapeFilter(juce::OutputStream& target) : destination(target) {}

    void flush() override
    {
        destination.flush();
    }

    bool setPosition(juce::int64) override
    {
        return false;
    }

    juce::int64 getPosition() override
    {
        return destination.getPosition();
    }

    bool write(const void* data, size_t numBytes) override
    {
        const auto* bytes = static_cast<const char*>(data);
        const auto* const end = bytes + numBytes;
        auto runStart = bytes;
        auto p = bytes;

        if (afterBackslash && p < end)
        {
            afterBackslash = false;

            if (*p == 'a')
            {
                if (!destination.write("u0007", 5))
                    return false;

                runStart = ++p;
            }
            else
            {
                ++p;
            }
        }

        while (p < end)
        {
            const auto* backslash = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)));

            if (backslash == nullptr)
                break;

            p = backslash + 1;

            if (p == end)
            {
                afterBackslash = true;
                break;
            }

            if (*p == 'a')
            {
                if (!destination.write(runStart, static_cast<size_t>(p - runStart)) || !destination.write("u0007", 5))
                    return false;

                runStart = p + 1;
            }

            ++p; // the escape's letter, never the start of another escape
        }

        return destination.write(runStart, static_cast<size_t>(end - runStart));
    }

private:
    juce::OutputStream& destination;
    bool afterBackslash = false;
};

// JUCE ignores the cap for doubles; it still applies to nothing else we write.
constexpr int maximumDecimalPlaces = 15;
} // namespace

namespace detail
{
juce::Result guardText(const juce::String& text, juce::String& prepared)
{
    Scanner scanner(text);
    const auto scanned = scanner.scan();

    if (scanned.wasOk())
        prepared = scanner.result();

    return scanned;
}
} // namespace detail

juce::Result parse(const juce::String& text, juce::var& out)
{
    out = juce::var();
    juce::String prepared;

    if (auto guarded = detail::guardText(text, prepared); guarded.failed())
        return guarded;

    juce::var parsed;

    if (auto parseResult = juce::JSON::parse(prepared, parsed); parseResult.failed())
        return parseResult;

    out = std::move(parsed);
    return juce::Result::ok();
}

void write(juce::OutputStream& stream, const juce::var& value, bool allOnOneLine)
{
    BellEscapeFilter filter(stream);
    juce::JSON::writeToStream(filter, value, allOnOneLine, maximumDecimalPlaces);
}

juce::String toString(const juce::var& value, bool allOnOneLine)
{
    juce::MemoryOutputStream stream;
    write(stream, value, allOnOneLine);
    return stream.toUTF8();
}

juce::String numberText(double value)
{
    if (!std::isfinite(value))
        return "null";

    // A var holding a double prints exactly as JUCE's JSON writer prints it.
    return juce::var(value).toString();
}
} // namespace tavrel::json
