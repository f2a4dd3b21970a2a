#include "kit/Json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <typeinfo>

namespace tavrel::json
{
namespace
{
// JUCE gathers an integer part in a signed 64-bit value without checking for
// overflow; 18 digits always fit.
constexpr int maxIntegerDigits = 18;

// JUCE gathers an exponent in an int, also unchecked; nine digits always fit.
constexpr int maxExponentDigits = 9;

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
// numbers outside strings, and rewrites escaped surrogates inside strings.
// JUCE's parser, and Parser below, which reads as it does, decode each half
// of an escaped surrogate pair on its own, which would corrupt characters
// outside the Basic Multilingual Plane.
//
// The scan reads the text as JUCE's parser does wherever that parser would
// still go on: strings in either quote kind, with the same escapes, and
// numbers up to the character where JUCE stops reading them. Otherwise a
// bracket that JUCE recurses into could hide inside what the scan took for a
// string. Where JUCE reads something JSON does not allow and the two readings
// could part (a minus sign not followed by a digit, which JUCE takes whatever
// it is), the text is refused. Every character that matters here is ASCII,
// and JUCE never takes an ASCII byte into a multi-byte character, so the scan
// can walk bytes.
bool isStructural(char c) noexcept
{
    return c == '"' || c == '\'' || c == '[' || c == ']' || c == '{' || c == '}' || c == '-' || (c >= '0' && c <= '9');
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

const char* skipDigits(const char* p, const char* end) noexcept
{
    while (p < end && isDigit(*p))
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
            case '"':
            case '\'': p = scanString(p, c); break;
            case '[':
            case '{':
                if (++depth > maxNestingDepth)
                    return juce::Result::fail("JSON nesting is deeper than " + juce::String(maxNestingDepth)
                                              + " levels");
                break;
            case ']':
            case '}': --depth; break;
            default:
                // A minus sign or a digit: a number.
                if (auto checked = scanNumber(p - 1, p); checked.failed())
                    return checked;
                break;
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

    // p is at the number's first character; after sets next to the position
    // after the number as JUCE reads it: an integer part, then, when a point
    // or an exponent follows, the fraction and exponent of JUCE's double
    // reader. JUCE gathers both the integer part and the exponent in
    // integers without overflow checks.
    juce::Result scanNumber(const char* p, const char*& next) const
    {
        if (*p == '-' && (++p == end || !isDigit(*p)))
            return juce::Result::fail("JSON minus sign is not followed by a digit");

        const auto integerEnd = skipDigits(p, end);

        if (integerEnd - p > maxIntegerDigits)
            return juce::Result::fail("JSON number has more than " + juce::String(maxIntegerDigits)
                                      + " digits before its decimal point");

        p = integerEnd;

        if (p < end && *p == '.')
            p = skipDigits(p + 1, end);

        if (p < end && (*p == 'e' || *p == 'E'))
        {
            ++p;

            if (p < end && (*p == '+' || *p == '-'))
                ++p;

            const auto exponentEnd = skipDigits(p, end);

            if (exponentEnd - p > maxExponentDigits)
                return juce::Result::fail("JSON number has more than " + juce::String(maxExponentDigits)
                                          + " digits in its exponent");

            p = exponentEnd;
        }

        next = p;
        return juce::Result::ok();
    }

    // p is just past the opening quote; returns the position after the closing one.
    const char* scanString(const char* p, char quote)
    {
        while (p < end)
        {
            // Most of a string is plain text. The text ends at its first NUL,
            // as JUCE's parse does.
            p = skipUntil(p, end, [quote](char c) { return c == quote || c == '\\'; });

            if (p == end)
                break;

            const auto c = *p++;

            if (c == quote)
                break;

            if (p == end)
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

        const auto text = juce::String::charToString(character);
        rebuilt.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
        copiedTo = to;
    }
};

// Reads a number as JUCE's double reader does on Linux, from text that starts
// at a digit, a point or a sign: at most 18 significant digits are kept (the
// zeros after a point count among them) and the rest dropped, an exponent
// beyond the double range gives zero or infinity, and the digits kept become
// the nearest double. JUCE's MinGW build reads numbers with a reader of its
// own that misses the nearest double by a bit now and then, so the project
// reads every number here, on every platform.
double readDouble(juce::String::CharPointerType& text) noexcept
{
    constexpr int maxSignificantDigits = 18;
    // Sign, digits, point, "e-" and three exponent digits.
    char buffer[maxSignificantDigits + 7] = {};
    char* write = buffer;

    const auto start = text;
    bool negative = false;

    if (*text == '-' || *text == '+')
    {
        negative = *text == '-';

        if (negative)
            *write++ = '-';

        ++text;
    }

    int significantDigits = 0;
    int extraExponent = 0;
    bool pointFound = false;
    bool leadingZeros = false;

    for (;;)
    {
        if (text.isDigit())
        {
            const auto digit = static_cast<char>(text.getAndAdvance());

            if (pointFound)
            {
                if (significantDigits >= maxSignificantDigits)
                    continue;
            }
            else
            {
                if (significantDigits >= maxSignificantDigits)
                {
                    ++extraExponent;
                    continue;
                }

                if (significantDigits == 0 && digit == '0')
                {
                    leadingZeros = true;
                    continue;
                }
            }

            *write++ = digit;
            ++significantDigits;
        }
        else if (!pointFound && *text == '.')
        {
            ++text;
            *write++ = '.';
            pointFound = true;
        }
        else
        {
            break;
        }
    }

    if (!leadingZeros && significantDigits == 0)
    {
        text = start;
        return 0.0;
    }

    const auto writeExponent = [&write](int exponent)
    {
        *write++ = static_cast<char>('0' + exponent / 100);
        *write++ = static_cast<char>('0' + exponent / 10 % 10);
        *write++ = static_cast<char>('0' + exponent % 10);
    };

    int exponent = 0;

    if (*text == 'e' || *text == 'E')
    {
        const auto exponentStart = text;
        *write++ = 'e';
        bool exponentNegative = false;

        if (*++text == '-' || *text == '+')
        {
            exponentNegative = *text == '-';
            ++text;
        }

        const auto digitsStart = text;

        while (text.isDigit())
            exponent = exponent * 10 + static_cast<int>(text.getAndAdvance() - '0');

        if (text == digitsStart)
            text = exponentStart;

        exponent = extraExponent + (exponentNegative ? -exponent : exponent);

        if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
            return negative ? -0.0 : 0.0;
        if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

        if (exponent < 0)
            *write++ = '-';

        writeExponent(std::abs(exponent));
    }
    else if (extraExponent > 0)
    {
        exponent = extraExponent;
        *write++ = 'e';
        writeExponent(exponent);
    }

    double value = 0.0;
    const auto [end, error] = std::from_chars(buffer, write, value);
    juce::ignoreUnused(end);

    // Text without a digit reads as zero; a value beyond the range as
    // infinity or zero, whichever side its exponent lies on.
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range)
    {
        if (exponent > 0)
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return negative ? -0.0 : 0.0;
    }

    return value;
}

// JUCE's JSON parser, read for read, except that numbers go through
// readDouble: the same values, the same refusals and the same messages,
// "line:column: error: ..." included.
class Parser
{
public:
    explicit Parser(juce::String::CharPointerType text) : start(text), current(text) {}

    juce::Result parse(juce::var& out)
    {
        try
        {
            out = parseObjectOrArray();
        }
        catch (const Failure& failure)
        {
            return juce::Result::fail(failure.description);
        }

        return juce::Result::ok();
    }

private:
    struct Failure
    {
        juce::String description;
    };

    juce::String::CharPointerType start, current;

    [[noreturn]] void fail(const juce::String& message, juce::String::CharPointerType location) const
    {
        int line = 1, column = 1;

        for (auto i = start; i < location && !i.isEmpty(); ++i)
        {
            ++column;

            if (*i == '\n')
            {
                column = 1;
                ++line;
            }
        }

        throw Failure{juce::String(line) + ":" + juce::String(column) + ": error: " + message};
    }

    void skipWhitespace()
    {
        current = current.findEndOfWhitespace();
    }

    juce::juce_wchar readChar()
    {
        return current.getAndAdvance();
    }

    bool matchIf(char c)
    {
        if (*current != static_cast<juce::juce_wchar>(c))
            return false;

        ++current;
        return true;
    }

    bool matchString(const char* t)
    {
        while (*t != 0)
            if (!matchIf(*t++))
                return false;

        return true;
    }

    juce::var parseObjectOrArray()
    {
        skipWhitespace();

        if (matchIf('{'))
            return parseObject();
        if (matchIf('['))
            return parseArray();
        if (*current != 0)
            fail("Expected '{' or '['", current);

        return {};
    }

    juce::String parseString(juce::juce_wchar quote)
    {
        juce::MemoryOutputStream buffer(256);

        for (;;)
        {
            auto c = readChar();

            if (c == quote)
                break;

            if (c == '\\')
            {
                const auto errorLocation = current;
                c = readChar();

                switch (c)
                {
                case 'a': c = '\a'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'u':
                    c = 0;

                    for (int i = 0; i < 4; ++i)
                    {
                        const auto digit = juce::CharacterFunctions::getHexDigitValue(readChar());

                        if (digit < 0)
                            fail("Syntax error in unicode escape sequence", errorLocation);

                        c = static_cast<juce::juce_wchar>((c << 4) + static_cast<juce::juce_wchar>(digit));
                    }
                    break;
                default: break; // the character itself: quotes, backslash, slash and any other
                }
            }

            if (c == 0)
                fail("Unexpected EOF in string constant", current);

            buffer.appendUTF8Char(c);
        }

        return buffer.toUTF8();
    }

    juce::var parseAny()
    {
        skipWhitespace();
        const auto location = current;

        switch (readChar())
        {
        case '{': return parseObject();
        case '[': return parseArray();
        case '"': return parseString('"');
        case '\'': return parseString('\'');
        case '-': skipWhitespace(); return parseNumber(true);
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': current = location; return parseNumber(false);
        case 't':
            if (matchString("rue"))
                return juce::var(true);
            break;
        case 'f':
            if (matchString("alse"))
                return juce::var(false);
            break;
        case 'n':
            if (matchString("ull"))
                return {};
            break;
        default: break;
        }

        fail("Syntax error", location);
    }

    juce::var parseNumber(bool negative)
    {
        const auto numberStart = current;
        auto integer = static_cast<juce::int64>(readChar() - '0');

        for (;;)
        {
            const auto before = current;
            const auto c = readChar();
            const auto digit = static_cast<int>(c) - '0';

            if (digit >= 0 && digit < 10)
            {
                integer = integer * 10 + digit;
                continue;
            }

            if (c == 'e' || c == 'E' || c == '.')
            {
                current = numberStart;
                const auto value = readDouble(current);
                return juce::var(negative ? -value : value);
            }

            if (juce::CharacterFunctions::isWhitespace(c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                current = before;
                break;
            }

            fail("Syntax error in number", before);
        }

        const auto corrected = negative ? -integer : integer;
        return (integer >> 31) != 0 ? juce::var(corrected) : juce::var(static_cast<int>(corrected));
    }

    juce::var parseObject()
    {
        auto* object = new juce::DynamicObject();
        juce::var result(object);
        auto& properties = object->getProperties();
        const auto objectStart = current;

        for (;;)
        {
            skipWhitespace();
            auto errorLocation = current;
            const auto c = readChar();

            if (c == '}')
                break;
            if (c == 0)
                fail("Unexpected EOF in object declaration", objectStart);
            if (c != '"')
                fail("Expected a property name in double-quotes", errorLocation);

            errorLocation = current;
            const juce::Identifier name(parseString('"'));

            if (!name.isValid())
                fail("Invalid property name", errorLocation);

            skipWhitespace();
            errorLocation = current;

            if (readChar() != ':')
                fail("Expected ':'", errorLocation);

            properties.set(name, parseAny());
            skipWhitespace();

            if (matchIf(','))
                continue;
            if (matchIf('}'))
                break;

            fail("Expected ',' or '}'", current);
        }

        return result;
    }

    juce::var parseArray()
    {
        juce::var result(juce::Array<juce::var>{});
        auto* array = result.getArray();
        const auto arrayStart = current;

        for (;;)
        {
            skipWhitespace();

            if (matchIf(']'))
                break;
            if (*current == 0)
                fail("Unexpected EOF in array declaration", arrayStart);

            array->add(parseAny());
            skipWhitespace();

            if (matchIf(','))
                continue;
            if (matchIf(']'))
                break;

            fail("Expected ',' or ']'", current);
        }

        return result;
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

// Whether parse() reads text back as exactly value. Every text tried
// here has a point or an exponent, so the parser reads it as a double with
// this same function (a leading minus sign gives the same bits either way).
bool readsBackAs(const juce::String& text, double value)
{
    auto p = text.getCharPointer();

    // parse() refuses long integer parts before JUCE would read them.
    auto digit = p + (*p == '-' ? 1 : 0);
    int integerDigits = 0;

    for (; digit.isDigit(); ++digit)
        if (++integerDigits > maxIntegerDigits)
            return false;

    const auto read = readDouble(p);
    return std::memcmp(&read, &value, sizeof(double)) == 0;
}

// The shortest decimal text of value, plain or in scientific form, with ".0"
// added when it would otherwise read as an integer.
juce::String shortestText(double value, bool scientific)
{
    char buffer[64] = {};
    const auto last = buffer + sizeof(buffer) - 3;
    const auto end = scientific ? std::to_chars(buffer, last, value, std::chars_format::scientific).ptr
                                : std::to_chars(buffer, last, value).ptr;
    juce::String text(buffer, static_cast<size_t>(end - buffer));

    if (!text.containsAnyOf(".eE"))
        text << ".0";

    return text;
}

// JUCE's double reader returns zero for any exponent below -308, so tiny
// values move their digits behind the point instead: 5e-324 becomes
// 0.0000000000000005e-308.
juce::String tinyText(double value)
{
    char buffer[64] = {};
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific).ptr;
    const std::string scientific(buffer, end);
    const auto exponentAt = scientific.find('e');
    const auto negative = scientific[0] == '-';
    auto digits = scientific.substr(negative ? 1 : 0, exponentAt - (negative ? 1 : 0));
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const auto exponent = std::stoi(scientific.substr(exponentAt + 1));
    const auto zeros = -309 - exponent;

    if (zeros < 0)
        return {};

    return juce::String(negative ? "-0." : "0.") + juce::String::repeatedString("0", zeros) + juce::String(digits)
           + "e-308";
}

// The text the writer prints for a finite double: JUCE's own text wherever
// that reads back as the same double, so files written before keep their
// bytes; otherwise one that does. JUCE keeps at most 16 significant digits,
// which loses the last bit of many doubles.
juce::String exactNumberText(double value)
{
    auto jucesText = juce::var(value).toString();

    if (readsBackAs(jucesText, value))
        return jucesText;

    // JUCE's reader keeps 18 significant digits and counts the zeros after a
    // point among them, so small values need the scientific form.
    for (auto candidate : {shortestText(value, false), shortestText(value, true), tinyText(value)})
        if (candidate.isNotEmpty() && readsBackAs(candidate, value))
            return candidate;

    return jucesText;
}

// A number in a tree on its way to JUCE's writer, which prints an object by
// asking it to write itself: this one writes its exact text.
class ExactNumber : public juce::DynamicObject
{
public:
    explicit ExactNumber(juce::String numberText) : text(std::move(numberText)) {}

    void writeAsJSON(juce::OutputStream& out, int, bool, int) override
    {
        out << text;
    }

private:
    juce::String text;
};

bool isInexactNumber(const juce::var& value)
{
    if (!value.isDouble())
        return false;

    const auto number = static_cast<double>(value);
    return std::isfinite(number) && !readsBackAs(value.toString(), number);
}

bool containsInexactNumber(const juce::var& value)
{
    if (value.isDouble())
        return isInexactNumber(value);

    if (const auto* array = value.getArray())
        return std::any_of(array->begin(), array->end(), containsInexactNumber);

    if (auto* object = value.getDynamicObject(); object != nullptr && dynamic_cast<ExactNumber*>(object) == nullptr)
        for (const auto& property : object->getProperties())
            if (containsInexactNumber(property.value))
                return true;

    return false;
}

// value, or a copy of it in which each double that JUCE would print
// inexactly is an ExactNumber. Only the containers on the way to such a
// double are copied; the common tree goes to JUCE untouched.
juce::var withExactNumbers(const juce::var& value)
{
    if (!containsInexactNumber(value))
        return value;

    if (value.isDouble())
        return new ExactNumber(exactNumberText(static_cast<double>(value)));

    if (const auto* array = value.getArray())
    {
        juce::Array<juce::var> copy;
        copy.ensureStorageAllocated(array->size());

        for (const auto& element : *array)
            copy.add(withExactNumbers(element));

        return copy;
    }

    auto* copy = new juce::DynamicObject();
    const juce::var result(copy);

    for (const auto& property : value.getDynamicObject()->getProperties())
        copy->setProperty(property.name, withExactNumbers(property.value));

    return result;
}
// numberText(value), from a small per-thread memory: songs repeat a few
// values (grid beats, lengths, chances) many times, and each number text
// costs a formatted conversion or more.
const juce::String& cachedNumberText(double value)
{
    struct Remembered
    {
        std::uint64_t bits = 0;
        juce::String text; // empty until filled, as no number text is
    };

    static thread_local std::array<Remembered, 256> memory{};

    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    auto& slot = memory[(bits ^ (bits >> 29) ^ (bits >> 47)) % memory.size()];

    if (slot.text.isEmpty() || slot.bits != bits)
        slot = {bits, numberText(value)};

    return slot.text;
}

// Bytes of one character as JUCE's writeString prints it, after the bell
// filter: two-character escapes, \u0007 for BEL, \uXXXX for the other
// controls and everything beyond ASCII, two of those outside the Basic
// Multilingual Plane.
std::uint64_t escapedCharacterBytes(juce::juce_wchar c) noexcept
{
    switch (c)
    {
    case '"':
    case '\\':
    case '\b':
    case '\f':
    case '\t':
    case '\r':
    case '\n': return 2;
    case '\a': return 6;
    default: break;
    }

    if (c >= 32 && c < 127)
        return 1;

    return juce::CharPointer_UTF16::getBytesRequiredFor(c) > 2 ? 12 : 6;
}

// Whether a byte stands for itself in written text.
bool isPlainByte(char c) noexcept
{
    return c >= 32 && c < 127 && c != '"' && c != '\\';
}

// Bytes of a string's characters as written, without its quotes; the text
// ends at its first NUL, as the writer's does.
std::uint64_t escapedBytes(juce::CharPointer_UTF8 text) noexcept
{
    std::uint64_t total = 0;

    for (;;)
    {
        const auto runStart = text.getAddress();

        while (isPlainByte(*text.getAddress()))
            ++text;

        total += static_cast<std::uint64_t>(text.getAddress() - runStart);

        const auto c = text.getAndAdvance();

        if (c == 0)
            return total;

        total += escapedCharacterBytes(c);
    }
}

std::uint64_t valueBytes(const juce::var& value, std::uint64_t indent, bool allOnOneLine);

std::uint64_t arrayBytes(const juce::Array<juce::var>& array, std::uint64_t indent, bool allOnOneLine)
{
    std::uint64_t members = 0;

    for (const auto& element : array)
        members += valueBytes(element, indent + indentSize, allOnOneLine);

    return listBytes(static_cast<std::uint64_t>(array.size()), members, indent, allOnOneLine, false);
}

std::uint64_t objectBytes(juce::DynamicObject& object, std::uint64_t indent, bool allOnOneLine)
{
    const auto& properties = object.getProperties();
    std::uint64_t members = 0;

    for (const auto& property : properties)
        members +=
            stringBytes(property.name.toString()) + 2 + valueBytes(property.value, indent + indentSize, allOnOneLine);

    return listBytes(static_cast<std::uint64_t>(properties.size()), members, indent, allOnOneLine, true);
}

std::uint64_t valueBytes(const juce::var& value, std::uint64_t indent, bool allOnOneLine)
{
    if (value.isString())
        return stringBytes(value.toString());

    if (value.isVoid())
        return 4;

    if (value.isUndefined())
        return 9;

    if (value.isBool())
        return static_cast<bool>(value) ? 4 : 5;

    if (value.isDouble())
        return numberBytes(static_cast<double>(value));

    if (value.isInt() || value.isInt64())
        return integerBytes(static_cast<juce::int64>(value));

    if (const auto* array = value.getArray())
        return arrayBytes(*array, indent, allOnOneLine);

    if (value.isObject())
    {
        auto* object = value.getDynamicObject();
        return object != nullptr ? objectBytes(*object, indent, allOnOneLine) : 0;
    }

    return value.toString().getNumBytesAsUTF8();
}
// Builds the writer's text in memory, the way JUCE's writer lays it out, with
// the bell escape and exact numbers of write(), and hands it to the stream in
// one piece: JUCE's writer makes many tiny writes, each of which grows the
// host's block or passes through the bell filter.
class TextWriter
{
public:
    // The line break is always JUCE's default one: the first writer wrote
    // through a filter stream that never took the destination's.
    explicit TextWriter(bool oneLine) : allOnOneLine(oneLine) {}

    void value(const juce::var& v, int indent)
    {
        if (v.isString())
            string(v.toString());
        else if (v.isVoid())
            text += "null";
        else if (v.isUndefined())
            text += "undefined";
        else if (v.isBool())
            text += static_cast<bool>(v) ? "true" : "false";
        else if (v.isDouble())
            number(static_cast<double>(v));
        else if (v.isInt() || v.isInt64())
            integer(static_cast<juce::int64>(v));
        else if (const auto* array = v.getArray())
            list(*array, indent);
        else if (v.isObject())
            object(v, indent);
        else
            text += v.toString().toStdString();
    }

    std::string text;

private:
    const std::string newLine = juce::NewLine::getDefault();
    const bool allOnOneLine;

    void string(const juce::String& s)
    {
        text += '"';
        escaped(s.getCharPointer());
        text += '"';
    }

    void escaped(juce::CharPointer_UTF8 chars)
    {
        for (;;)
        {
            const auto runStart = chars.getAddress();

            while (isPlainByte(*chars.getAddress()))
                ++chars;

            text.append(runStart, static_cast<size_t>(chars.getAddress() - runStart));

            const auto c = chars.getAndAdvance();

            switch (c)
            {
            case 0: return;
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '\a': text += "\\u0007"; break;
            case '\b': text += "\\b"; break;
            case '\f': text += "\\f"; break;
            case '\t': text += "\\t"; break;
            case '\r': text += "\\r"; break;
            case '\n': text += "\\n"; break;
            default:
                if (juce::CharPointer_UTF16::getBytesRequiredFor(c) > 2)
                {
                    // The UTF-16 pair, as JUCE's writer splits it.
                    const auto offset = static_cast<std::uint32_t>(c) - 0x10000;
                    unit(static_cast<std::uint16_t>(0xd800 + (offset >> 10)));
                    unit(static_cast<std::uint16_t>(0xdc00 + (offset & 0x3ff)));
                }
                else
                {
                    unit(static_cast<std::uint16_t>(c));
                }
                break;
            }
        }
    }

    void unit(std::uint16_t value)
    {
        static constexpr char hexDigits[] = "0123456789abcdef";
        const char escape[] = {'\\',
                               'u',
                               hexDigits[(value >> 12) & 0xf],
                               hexDigits[(value >> 8) & 0xf],
                               hexDigits[(value >> 4) & 0xf],
                               hexDigits[value & 0xf]};
        text.append(escape, sizeof escape);
    }

    void number(double d)
    {
        const auto& written = cachedNumberText(d);
        text.append(written.toRawUTF8(), written.getNumBytesAsUTF8());
    }

    void integer(juce::int64 i)
    {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, i).ptr;
        text.append(buffer, static_cast<size_t>(end - buffer));
    }

    void spaces(int count)
    {
        text.append(static_cast<size_t>(count), ' ');
    }

    // After a member: a comma unless it is the last, then the line break.
    void separator(bool last)
    {
        if (allOnOneLine)
        {
            if (!last)
                text += ", ";
        }
        else
        {
            if (!last)
                text += ',';
            text += newLine;
        }
    }

    void list(const juce::Array<juce::var>& array, int indent)
    {
        text += '[';

        if (!array.isEmpty())
        {
            if (!allOnOneLine)
                text += newLine;

            for (int i = 0; i < array.size(); ++i)
            {
                if (!allOnOneLine)
                    spaces(indent + static_cast<int>(indentSize));

                value(array.getReference(i), indent + static_cast<int>(indentSize));
                separator(i == array.size() - 1);
            }

            if (!allOnOneLine)
                spaces(indent);
        }

        text += ']';
    }

    void object(const juce::var& v, int indent)
    {
        auto* dynamicObject = v.getDynamicObject();

        if (dynamicObject == nullptr)
            return;

        // An object that writes itself its own way keeps doing so, unless it
        // holds a number JUCE would print inexactly: the first writer then
        // wrote a plain copy of it.
        if (typeid(*dynamicObject) != typeid(juce::DynamicObject) && !containsInexactNumber(v))
        {
            juce::MemoryOutputStream out;
            BellEscapeFilter filter(out);
            dynamicObject->writeAsJSON(filter, indent, allOnOneLine, maximumDecimalPlaces);
            text.append(static_cast<const char*>(out.getData()), out.getDataSize());
            return;
        }

        const auto& properties = dynamicObject->getProperties();
        text += '{';

        if (!allOnOneLine)
            text += newLine;

        for (int i = 0; i < properties.size(); ++i)
        {
            if (!allOnOneLine)
                spaces(indent + static_cast<int>(indentSize));

            text += '"';
            escaped(properties.getName(i).getCharPointer());
            text += "\": ";
            value(properties.getValueAt(i), indent + static_cast<int>(indentSize));
            separator(i == properties.size() - 1);
        }

        if (!allOnOneLine)
            spaces(indent);

        text += '}';
    }
};
} // namespace

namespace detail
{
void writeThroughJuce(juce::OutputStream& stream, const juce::var& value, bool allOnOneLine)
{
    BellEscapeFilter filter(stream);
    juce::JSON::writeToStream(filter, withExactNumbers(value), allOnOneLine, maximumDecimalPlaces);
}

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

    if (auto parseResult = Parser(prepared.getCharPointer()).parse(parsed); parseResult.failed())
        return parseResult;

    out = std::move(parsed);
    return juce::Result::ok();
}

void write(juce::OutputStream& stream, const juce::var& value, bool allOnOneLine)
{
    TextWriter writer(allOnOneLine);
    writer.value(value, 0);
    stream.write(writer.text.data(), writer.text.size());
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

    return exactNumberText(value);
}

std::optional<juce::String> scalarText(const juce::var& value)
{
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isVoid())
        return value.toString();

    return std::nullopt;
}

std::uint64_t writtenBytes(const juce::var& value, bool allOnOneLine)
{
    return valueBytes(value, 0, allOnOneLine);
}

std::uint64_t stringBytes(const juce::String& text)
{
    return 2 + escapedBytes(text.getCharPointer());
}

std::uint64_t numberBytes(double value)
{
    return cachedNumberText(value).getNumBytesAsUTF8();
}

std::uint64_t listBytes(std::uint64_t count, std::uint64_t memberBytes, std::uint64_t indent, bool allOnOneLine,
                        bool isObject) noexcept
{
    if (allOnOneLine)
        return 2 + memberBytes + (count > 0 ? 2 * (count - 1) : 0);

    const auto newLine = newLineBytes();

    // JUCE breaks the line after an object's brace even when it is empty.
    if (count == 0)
        return isObject ? 2 + newLine + indent : 2;

    // Each member sits on its own indented line; commas end all but the last.
    return 2 + newLine + count * (indent + indentSize + newLine) + (count - 1) + memberBytes + indent;
}

std::uint64_t integerBytes(juce::int64 value) noexcept
{
    auto magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::uint64_t digits = 1;

    while (magnitude >= 10)
    {
        magnitude /= 10;
        ++digits;
    }

    return digits + (value < 0 ? 1 : 0);
}
} // namespace tavrel::json
