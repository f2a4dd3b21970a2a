#include "kit/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
juce::String nested(int depth)
{
    return juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth);
}

juce::var parseOk(const juce::String& text)
{
    juce::var value;
    const auto result = tavrel::json::parse(text, value);
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage() << " for " << text.substring(0, 80);
    return value;
}

juce::String parseError(const juce::String& text)
{
    juce::var value{42};
    const auto result = tavrel::json::parse(text, value);
    EXPECT_TRUE(result.failed()) << text.substring(0, 80);
    EXPECT_TRUE(value.isVoid()) << "a failed parse leaves nothing behind";
    return result.getErrorMessage();
}

// The single string held by a one-element array.
juce::String stringIn(const juce::String& arrayText)
{
    const auto value = parseOk(arrayText);
    return value.isArray() && value.size() == 1 ? value[0].toString() : juce::String("<not a one-string array>");
}
} // namespace

TEST(JsonParse, DeepNestingIsRefusedBeforeItReachesTheParser)
{
    EXPECT_EQ(parseError(nested(200000)), "JSON nesting is deeper than 64 levels");
    EXPECT_EQ(parseError(nested(65)), "JSON nesting is deeper than 64 levels");
    EXPECT_EQ(parseError(juce::String::repeatedString("{\"a\":", 65) + "1" + juce::String::repeatedString("}", 65)),
              "JSON nesting is deeper than 64 levels");

    EXPECT_TRUE(parseOk(nested(64)).isArray());
    EXPECT_TRUE(parseOk("[" + nested(63) + "," + nested(63) + "]").isArray()) << "depth is not a running total";
}

TEST(JsonParse, BracketsInsideStringsDoNotCount)
{
    const auto brackets = juce::String::repeatedString("[", 1000);
    EXPECT_EQ(stringIn("[\"" + brackets + "\"]"), brackets);
    EXPECT_EQ(stringIn(R"(["say \"[[[ \\"])"), "say \"[[[ \\");
    EXPECT_TRUE(parseOk(R"({"a\"[[[[": [1]})").isObject());
}

TEST(JsonParse, LongIntegerPartsAreRefused)
{
    EXPECT_TRUE(parseOk("[123456789012345678]").isArray());
    EXPECT_TRUE(parseOk("[-123456789012345678]").isArray());
    EXPECT_TRUE(parseOk("[1.1234567890123456789012345, 2e123456]").isArray()) << "fraction and exponent digits";

    for (const auto* text :
         {"[1234567890123456789]", "[-1234567890123456789]", "12345678901234567890", "{\"a\": 99999999999999999999.5}"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseError(text), "JSON number has more than 18 digits before its decimal point");
    }

    EXPECT_TRUE(parseOk("[\"12345678901234567890123\"]").isArray()) << "digits in strings are text";
}

// Text that JUCE's parser would crash on, overflow an integer with, or read as
// a wrong number: each is refused before JUCE sees it.
TEST(JsonParse, HostileTextIsRefusedWithAClearMessage)
{
    const auto deep = juce::String::repeatedString("[", 20000);
    const juce::String nesting = "JSON nesting is deeper than 64 levels";
    const juce::String exponent = "JSON number has more than 9 digits in its exponent";
    const juce::String minus = "JSON minus sign is not followed by a digit";

    const std::vector<std::pair<juce::String, juce::String>> cases{
        // JUCE also reads single-quoted strings: a double quote inside one opens nothing.
        {"['\"'," + deep, nesting},
        {"['\\'\"'," + deep, nesting},
        {"[\"'\"," + deep, nesting},
        {"{\"a\":'\"', \"b\":" + deep, nesting},
        {"[1e7007007005", exponent},
        {"[1e4294967297]", exponent},
        {"[1e-4294967297]", exponent},
        {"[1.5E+0000000001]", exponent},
        // After a minus sign JUCE takes any character as a digit, a quote included.
        {"[-x]", minus},
        {"[-!5]", minus},
        {"[-!123456789012345678]", minus},
        {"[--12345678901234567890123]", minus},
        {"[- 5]", minus},
        {"[-]", minus},
        {"[-\",[" + deep, minus},
    };

    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE(text.substring(0, 40));
        EXPECT_EQ(parseError(text), message);
    }
}

TEST(JsonParse, NumbersAtTheLimitsStillRead)
{
    const auto value = parseOk("[-0.5e-3, 1E+308, 2e123456789, 1.5e000000001, -7]");
    ASSERT_EQ(value.size(), 5);
    EXPECT_EQ(static_cast<double>(value[0]), -0.0005);
    EXPECT_EQ(static_cast<double>(value[1]), 1e308);
    EXPECT_EQ(static_cast<double>(value[2]), std::numeric_limits<double>::infinity());
    EXPECT_EQ(static_cast<double>(value[3]), 15.0);
    EXPECT_EQ(static_cast<int>(value[4]), -7);
    EXPECT_EQ(stringIn("['single \\' \" quoted']"), "single ' \" quoted") << "JUCE's quotes still read";
}

TEST(JsonParse, EscapedSurrogatePairsBecomeOneCharacter)
{
    const auto grin = stringIn(R"(["\ud83d\ude00"])");
    EXPECT_EQ(grin.length(), 1);
    EXPECT_EQ(grin[0], static_cast<juce::juce_wchar>(0x1f600));
    EXPECT_EQ(grin.getNumBytesAsUTF8(), 4u);

    EXPECT_EQ(stringIn(R"(["a\uD83D\uDE00b"])"), "a" + juce::String::charToString(0x1f600) + "b");
    EXPECT_EQ(stringIn("[\"" + juce::String::charToString(0x1f600) + "\"]"), juce::String::charToString(0x1f600))
        << "raw UTF-8 needs no help";
}

TEST(JsonParse, UnpairedSurrogatesBecomeReplacementCharacters)
{
    const auto replacement = juce::String::charToString(0xfffd);

    EXPECT_EQ(stringIn(R"(["\ud83d"])"), replacement);
    EXPECT_EQ(stringIn(R"(["\ude00x"])"), replacement + "x");
    EXPECT_EQ(stringIn(R"(["\ud83d\u0041"])"), replacement + "A");
    EXPECT_EQ(stringIn(R"(["\ud83d\ud83d\ude00"])"), replacement + juce::String::charToString(0x1f600));
}

TEST(JsonParse, EscapedBackslashesAreNotEscapes)
{
    EXPECT_EQ(stringIn(R"(["\\ud83d"])"), "\\ud83d");
    EXPECT_EQ(stringIn(R"(["\\\ud83d\ude00"])"), "\\" + juce::String::charToString(0x1f600));
}

TEST(JsonParse, MalformedTextFailsWithJucesMessage)
{
    for (const auto* text : {"[1,", "{\"a\" 1}", "[\"\\u12\"]", "[\"unterminated"})
    {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseError(text).isEmpty());
    }
}

TEST(JsonWrite, BellIsWrittenAsAValidEscape)
{
    const juce::String bell = juce::String::charToString(7);
    const auto text = tavrel::json::toString(juce::Array<juce::var>{bell + "\\a" + bell}, true);

    EXPECT_EQ(text, "[\"\\u0007\\\\a\\u0007\"]");
    EXPECT_EQ(stringIn(text), bell + "\\a" + bell);
}

TEST(JsonWrite, TextSurvivesARoundTrip)
{
    const auto awkward = juce::String("quote \" backslash \\ a \\a bell ") + juce::String::charToString(7)
                         + " tab \t emoji " + juce::String::charToString(0x1f600) + " accent "
                         + juce::String::charToString(0xe9);

    for (const bool oneLine : {true, false})
    {
        juce::DynamicObject::Ptr object = new juce::DynamicObject();
        object->setProperty("name", awkward);
        const auto text = tavrel::json::toString(object.get(), oneLine);

        EXPECT_FALSE(text.contains("\\a\"")) << text;
        EXPECT_EQ(parseOk(text)["name"].toString(), awkward);
    }
}

TEST(JsonWrite, StreamAndStringAgree)
{
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    object->setProperty("bell", juce::String::charToString(7));
    object->setProperty("list", juce::Array<juce::var>{1, 2.5, "x"});

    juce::MemoryOutputStream stream;
    tavrel::json::write(stream, object.get(), false);
    EXPECT_EQ(stream.toUTF8(), tavrel::json::toString(object.get(), false));
}

TEST(JsonNumberText, MatchesWhatTheWriterPrints)
{
    for (const double value : {0.0, 1.0, -2.5, 0.1, 1.0 / 3.0, 1.0e-7, 123456789.25, 4.0, 0.12345678901234566})
    {
        SCOPED_TRACE(value);
        const auto written = tavrel::json::toString(juce::Array<juce::var>{value}, true);
        EXPECT_EQ("[" + tavrel::json::numberText(value) + "]", written);
    }
}

namespace
{
// The double a one-number array reads back as, after the writer printed it.
double writtenAndReadBack(double value)
{
    const auto text = tavrel::json::toString(juce::Array<juce::var>{value}, true);
    const auto read = parseOk(text);
    EXPECT_TRUE(read.isArray() && read.size() == 1 && read[0].isDouble()) << text;
    return read.isArray() && read.size() == 1 ? static_cast<double>(read[0]) : 0.0;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}
} // namespace

TEST(JsonNumberText, EveryFiniteDoubleReadsBackExactly)
{
    struct Case
    {
        double value;
        const char* text;
    };

    // JUCE's own text wherever it reads back; the shortest exact text where it does not.
    const std::vector<Case> cases{
        {0.1, "0.1"},
        {4.0, "4.0"},
        {-2.5, "-2.5"},
        {1.0e-7, nullptr},
        {3.9999999999999996, "3.9999999999999996"},
        {0.30000000000000004, "0.30000000000000004"},
        {12345678901234568.0, "12345678901234568.0"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "0.0000000000000005e-308"},
        {-1.0e-310, nullptr},
        {std::numeric_limits<double>::min(), nullptr},
        {-0.0, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(sameBits(writtenAndReadBack(c.value), c.value)) << tavrel::json::numberText(c.value);

        if (c.text != nullptr)
        {
            EXPECT_EQ(tavrel::json::numberText(c.value), c.text);
        }
    }

    EXPECT_EQ(tavrel::json::numberText(0.1), juce::var(0.1).toString()) << "texts written before keep their bytes";

    juce::Random random(2207);

    for (int i = 0; i < 20000; ++i)
    {
        const auto bits = static_cast<juce::uint64>(random.nextInt64());
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof(value));

        if (!std::isfinite(value))
            continue;

        ASSERT_TRUE(sameBits(writtenAndReadBack(value), value)) << tavrel::json::numberText(value);
    }
}

TEST(JsonNumberText, NonFiniteValuesWriteAsNull)
{
    EXPECT_EQ(tavrel::json::numberText(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(tavrel::json::numberText(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(tavrel::json::numberText(-std::numeric_limits<double>::infinity()), "null");
}

namespace
{
juce::var objectOf(std::initializer_list<std::pair<juce::String, juce::var>> members)
{
    auto* object = new juce::DynamicObject();
    const juce::var result(object);

    for (const auto& [name, value] : members)
        object->setProperty(name, value);

    return result;
}

juce::MemoryBlock writtenThroughJuce(const juce::var& value, bool allOnOneLine, const char* newLine = "\r\n")
{
    juce::MemoryOutputStream stream;
    stream.setNewLineString(newLine);
    tavrel::json::detail::writeThroughJuce(stream, value, allOnOneLine);
    return stream.getMemoryBlock();
}

juce::MemoryBlock written(const juce::var& value, bool allOnOneLine, const char* newLine = "\r\n")
{
    juce::MemoryOutputStream stream;
    stream.setNewLineString(newLine);
    tavrel::json::write(stream, value, allOnOneLine);
    return stream.getMemoryBlock();
}

std::uint64_t writtenTextBytes(const juce::var& value, bool allOnOneLine)
{
    juce::MemoryOutputStream stream;
    tavrel::json::write(stream, value, allOnOneLine);
    return stream.getDataSize();
}
} // namespace

TEST(JsonWrittenBytes, CountsMatchTheWrittenText)
{
    const auto bell = juce::String::charToString(7);
    const auto awkward = bell + "\\a\"\t\n\r\b\f" + juce::String::charToString(1) + juce::String::charToString(31)
                         + juce::String::charToString(127) + juce::String::charToString(0xe9)
                         + juce::String::charToString(0x20ac) + juce::String::charToString(0x1f600)
                         + juce::String::charToString(0x10ffff) + "/plain";

    const std::vector<std::pair<const char*, juce::var>> cases{
        {"void", juce::var()},
        {"undefined", juce::var::undefined()},
        {"true", true},
        {"false", false},
        {"int", std::numeric_limits<int>::min()},
        {"int64", std::numeric_limits<juce::int64>::min()},
        {"zero", 0},
        {"double", 0.1 + 0.2},
        {"tiny", 5e-324},
        {"huge", -1.7976931348623157e308},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"empty text", juce::String()},
        {"awkward text", awkward},
        {"empty array", juce::Array<juce::var>()},
        {"empty object", objectOf({})},
        {"nested", juce::Array<juce::var>{objectOf({}), juce::Array<juce::var>(), 1.5,
                                          objectOf({{"a", juce::Array<juce::var>{1, 2}}, {"b", objectOf({})}})}},
        {"awkward key", objectOf({{awkward, 1}})},
    };

    for (const auto& [name, value] : cases)
        for (const auto allOnOneLine : {false, true})
        {
            SCOPED_TRACE(juce::String(name) + (allOnOneLine ? " on one line" : ""));
            EXPECT_EQ(tavrel::json::writtenBytes(value, allOnOneLine), writtenTextBytes(value, allOnOneLine));

            const auto wrapped = objectOf({{name, value}, {"list", juce::Array<juce::var>{value, value}}});
            EXPECT_EQ(tavrel::json::writtenBytes(wrapped, allOnOneLine), writtenTextBytes(wrapped, allOnOneLine));

            // The writer itself against JUCE's writer with the old fixes on top.
            EXPECT_EQ(written(wrapped, allOnOneLine), writtenThroughJuce(wrapped, allOnOneLine));
            EXPECT_EQ(written(wrapped, allOnOneLine, "\n"), writtenThroughJuce(wrapped, allOnOneLine, "\n"));
            EXPECT_EQ(tavrel::json::toString(wrapped, allOnOneLine),
                      writtenThroughJuce(wrapped, allOnOneLine).toString());
        }
}

TEST(JsonWrittenBytes, NumberBytesMatchNumberTextWhateverTheMemoryHolds)
{
    // Values chosen to share slots of the per-thread memory with each other.
    std::vector<double> values;

    for (int i = 0; i < 2000; ++i)
        values.push_back(i % 3 == 0 ? i * 0.25 : (i % 3 == 1 ? 1.0 / (i + 1) : -i * 1e-310));

    for (int round = 0; round < 2; ++round)
        for (const auto value : values)
            ASSERT_EQ(tavrel::json::numberBytes(value), tavrel::json::numberText(value).getNumBytesAsUTF8()) << value;
}

namespace
{
// An object that prints itself, as JUCE lets a DynamicObject subclass do.
class SelfWriting : public juce::DynamicObject
{
public:
    void writeAsJSON(juce::OutputStream& out, int, bool, int) override
    {
        out << "\"self\a\"";
    }
};
} // namespace

TEST(JsonWrite, SelfWritingObjectsAreWrittenAsTheFirstWriterWroteThem)
{
    for (const auto number : {0.5, 0.1 + 0.2})
    {
        juce::DynamicObject::Ptr object = new SelfWriting();
        object->setProperty("n", number);
        const auto tree = objectOf({{"inner", juce::var(object.get())}});

        for (const auto allOnOneLine : {false, true})
            EXPECT_EQ(written(tree, allOnOneLine), writtenThroughJuce(tree, allOnOneLine)) << number;
    }
}

// Numbers read as the nearest double of their first 18 significant digits on
// every platform; on Linux that is what JUCE's own reader gives.
TEST(JsonParse, NumbersReadAsTheNearestDoubleOfTheirDigits)
{
    struct Case
    {
        const char* text;
        double value;
    };

    const std::vector<Case> cases{
        {"0.1", 0.1},
        {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
        {"0.0000000000000005e-308", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1.7976931348623159e308", std::numeric_limits<double>::infinity()},
        {"6.851216169950948e-65", 6.851216169950948e-65},
        {"-9.9999999999999694e-311", -0.0}, // exponents below -308 read as zero
        {"1.23456789012345678999", 1.23456789012345678},
        {"0.000000000000000001234", 0.000000000000000001},
        {"1e-400", 0.0},
        {"5e309", std::numeric_limits<double>::infinity()},
        {"-0.0", -0.0},
        {"-0e5", -0.0},
        {"7.", 7.0},
        {"0.", 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto value = static_cast<double>(parseOk("[" + juce::String(c.text) + "]")[0]);
        EXPECT_TRUE(sameBits(value, c.value)) << value;

#if JUCE_LINUX
        // JUCE's parser reads the digits after a minus sign and negates them.
        const juce::String text(c.text);
        const auto unsignedText = text.trimCharactersAtStart("-");
        auto digits = unsignedText.getCharPointer();
        const auto juces = juce::CharacterFunctions::readDoubleValue(digits);
        EXPECT_TRUE(sameBits(value, text.startsWith("-") ? -juces : juces)) << juces;
#endif
    }
}
