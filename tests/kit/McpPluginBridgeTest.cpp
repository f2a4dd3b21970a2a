/*
 * Tests the file protocol around the bridge: starting and stopping, the presence file, reading
 * request files, refusing bad ones, and the cache of answers. The tests put files into a temporary
 * folder, call runTickNow() by hand and then inspect response files, folder modes and
 * getLastError(). Time comes from a manual clock, so limits such as 4999 against 5000 ms are hit
 * exactly without waiting. A response file stays until the test deletes it, which matters: while
 * it is there, a request with the same id is dropped instead of answered.
 */
#include "McpBridgeFakes.h"

#include "kit/Json.h"
#include "kit/PlatformFiles.h"
#include "support/FolderEntries.h"
#include "support/HostileFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
using namespace Dunvane::mcptest;

// ^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$
bool isUuid(const juce::String& text)
{
    // Checked first so that the fixed positions read below lie inside the text.
    if (text.length() != 36)
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = text[i];
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23.
        const bool isDashPosition = i == 8 || i == 13 || i == 18 || i == 23;

        // A dash must stand at these positions and nowhere else. Upper-case digits are refused
        // too, as the bridge is expected to write lower case.
        if (isDashPosition ? c != '-' : !juce::String("0123456789abcdef").containsChar(c))
            return false;
    }

    // Index 14 is the first digit of the third group and holds the version, 4 for a random UUID.
    // Index 19 starts the fourth group and holds the variant.
    return text[14] == '4' && juce::String("89ab").containsChar(text[19]);
}

bool isLowerHexDigest(const juce::String& text)
{
    return text.length() == 64 && text.containsOnly("0123456789abcdef");
}

// Makes a new object on each call. A juce::var shares its object, so a single sample would carry
// one test's edits into others. It includes activeSectionIndex, the key the fake's default
// configuration ignores.
juce::var sampleProject()
{
    juce::var project(new juce::DynamicObject());
    project.getDynamicObject()->setProperty("name", "Song");
    project.getDynamicObject()->setProperty("activeSectionIndex", 0);
    project.getDynamicObject()->setProperty("sections", juce::Array<juce::var>{juce::var("Verse")});
    return project;
}

// Gives raw bytes, so that a file rewritten with the same meaning but another layout still counts
// as changed. A file that cannot be read gives an empty block.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

// Members are destroyed in reverse order, and the bridge comes last for that reason: it goes
// first, while the clock, the fake and the temporary folder that it uses still exist.
class McpPluginBridgeTest : public ::testing::Test
{
protected:
    // Constructing the bridge on the message thread starts it at once; no
    // message loop runs, so ticks happen only when a test runs one.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TemporaryFolder temporary;
    juce::File root = temporary.get().getChildFile("instances");
    ManualClock clock;
    JsonProjectFake fake{sampleProject()};
    std::unique_ptr<Bridge> bridge;

    Bridge& makeBridge()
    {
        return makeBridge(fake.makeConfig(root));
    }

    // The new bridge is built before the old one is destroyed. A test that makes several in a loop
    // therefore resets the pointer itself when the old one must go first.
    Bridge& makeBridge(Bridge::Config config)
    {
        bridge = std::make_unique<Bridge>(std::move(config), clock.clock());
        return *bridge;
    }

    // Needs a bridge, even one whose start failed, because the folder path is read from it.
    juce::File requestFile(const juce::String& name) const
    {
        return Access::requestsFolder(*bridge).getChildFile(name);
    }

    juce::File responseFile(const juce::String& id) const
    {
        return Access::responsesFolder(*bridge).getChildFile(id + ".json");
    }

    // Stamps the request with the manual clock's time, so it is current for the bridge no matter
    // what the real time is.
    juce::var request(const juce::String& id, const juce::String& operation = "get_json") const
    {
        return makeRequest(id, bridge->instanceId, operation, clock.nowMs);
    }

    // Places one request, runs one tick and returns the answer written under id.
    juce::var send(const juce::String& id, const juce::var& document)
    {
        // Written straight into the requests folder, without the rename a client needs, since no
        // tick can run between the write and the next line.
        writeRequestFile(requestFile(id + ".json"), document);
        bridge->runTickNow();
        // Leaves the response file in place. Sending the same id again needs a deleteFile() first,
        // or the request is dropped and this reads the old answer.
        return readJsonFile(responseFile(id));
    }

    // The one response file in the responses folder, for answers whose name
    // the test cannot know in advance.
    juce::File onlyResponseFile() const
    {
        const auto files = Dunvane::test::filesIn(Access::responsesFolder(*bridge), "*.json");
        EXPECT_EQ(files.size(), 1);
        // The expectation above does not stop the function, so an empty list has to be handled
        // here.
        return files.isEmpty() ? juce::File() : files.getFirst();
    }

    void expectError(const juce::var& response, const juce::String& code, const juce::String& message)
    {
        EXPECT_EQ(response["ok"], juce::var(false));
        EXPECT_EQ(response["errorCode"].toString(), code);
        EXPECT_EQ(response["errorMessage"].toString(), message);
        EXPECT_EQ(response["contentChanged"], juce::var(false));
        EXPECT_TRUE(response["project"].isVoid());
        EXPECT_EQ(keysOf(response["payload"]).size(), 0);
        // An error still carries a payload object, only without keys, so a client can read the
        // field in the same way for both outcomes.
        EXPECT_TRUE(response["payload"].isObject());
    }
};

TEST_F(McpPluginBridgeTest, ConstructionPublishesAPrivateInstanceFolderAndPresence)
{
    makeBridge();

    EXPECT_TRUE(bridge->isStarted());
    EXPECT_EQ(bridge->getLastError(), "");
    EXPECT_TRUE(isUuid(bridge->instanceId)) << bridge->instanceId;
    // The folder is named after the instance id, which is how several instances can share one
    // root.
    EXPECT_EQ(bridge->getInstanceFolder(), root.getChildFile(bridge->instanceId));

    for (const auto& folder :
         {root, bridge->getInstanceFolder(), Access::requestsFolder(*bridge), Access::responsesFolder(*bridge)})
    {
        SCOPED_TRACE(folder.getFullPathName());
        EXPECT_TRUE(folder.isDirectory());
        // Owner only: other users of the machine can neither list the requests nor place their
        // own.
        EXPECT_EQ(permissionsOf(folder), 0700);
    }

    const auto presenceFile = bridge->getInstanceFolder().getChildFile("presence.json");
    EXPECT_EQ(permissionsOf(presenceFile), 0600);

    const auto presence = readJsonFile(presenceFile);
    // The list pins the order of the keys as well as their names.
    EXPECT_EQ(keysOf(presence), juce::StringArray({"format", "version", "instanceId", "product", "pluginVersion",
                                                   "displayName", "instanceName", "roleId", "instrumentId",
                                                   "activeSectionName", "sectionCount", "writable", "readOnlyReason",
                                                   "revision", "contentRevision", "updatedAtMs", "leaseUntilMs"}));
    EXPECT_EQ(presence["format"].toString(), "tavrel-mcp-instance");
    EXPECT_EQ(presence["version"], juce::var(1));
    EXPECT_EQ(presence["instanceId"].toString(), bridge->instanceId);
    EXPECT_EQ(presence["product"].toString(), "Dunvane");
    EXPECT_EQ(presence["pluginVersion"].toString(), "1.3.9");
    EXPECT_EQ(presence["displayName"].toString(), "Dunvane - Amber Falcon");
    EXPECT_EQ(presence["instanceName"].toString(), "Amber Falcon");
    EXPECT_EQ(presence["activeSectionName"].toString(), "Verse");
    EXPECT_EQ(static_cast<int>(presence["sectionCount"]), 1);
    EXPECT_EQ(presence["writable"], juce::var(true));
    EXPECT_EQ(presence["readOnlyReason"].toString(), "");
    // The first snapshot is revision 1, which is why a request naming expectedRevision 0 is
    // invalid.
    EXPECT_EQ(static_cast<juce::int64>(presence["revision"]), 1);
    EXPECT_TRUE(isLowerHexDigest(presence["contentRevision"].toString()));
    EXPECT_EQ(static_cast<juce::int64>(presence["updatedAtMs"]), clock.nowMs);
    // The lease runs three times as long as the five seconds between rewrites, so a late rewrite
    // or two does not make a live instance look gone.
    EXPECT_EQ(static_cast<juce::int64>(presence["leaseUntilMs"]), clock.nowMs + 15000);
}

TEST_F(McpPluginBridgeTest, PresenceIsRewrittenOnceFiveSecondsHavePassed)
{
    makeBridge();
    const auto presenceFile = bridge->getInstanceFolder().getChildFile("presence.json");
    const auto startedAtMs = clock.nowMs;

    // One millisecond short of the interval: the tick runs but leaves the file alone.
    clock.nowMs = startedAtMs + 4999;
    bridge->runTickNow();
    EXPECT_EQ(static_cast<juce::int64>(readJsonFile(presenceFile)["updatedAtMs"]), startedAtMs);

    fake.editInEditor("name", "Edited");
    clock.nowMs = startedAtMs + 5000;
    bridge->runTickNow();
    const auto presence = readJsonFile(presenceFile);
    EXPECT_EQ(static_cast<juce::int64>(presence["updatedAtMs"]), startedAtMs + 5000);
    // 5000 ms for the time of the rewrite plus the lease of 15000 ms.
    EXPECT_EQ(static_cast<juce::int64>(presence["leaseUntilMs"]), startedAtMs + 20000);
    EXPECT_EQ(static_cast<juce::int64>(presence["revision"]), 2) << "presence follows an edit made in the editor";
}

TEST_F(McpPluginBridgeTest, PresenceFillsInMissingDescriptionFields)
{
    struct Case
    {
        const char* name;
        std::function<void(Bridge::Description&)> change;
        const char* field;
        // A function and not a fixed text, because the fallback name contains the first eight
        // characters of an id that is random for each bridge.
        std::function<juce::String(const Bridge&)> expected;
    };

    const std::vector<Case> cases{
        {"no names at all",
         [](auto& d)
         {
             // A blank name counts as missing, as does an empty product, which becomes "Plugin".
             // The name is then put together from product, Section and short id.
             d.displayName = " ";
             d.product = "";
             d.activeSectionName = "Verse";
         },
         "displayName", [](const Bridge& b) { return "Plugin - Verse - " + b.instanceId.substring(0, 8); }},
        {"product without a section",
         [](auto& d)
         {
             d.displayName = "";
             d.product = " Dunvane ";
             // A blank Section is left out together with its separator, so the name has two parts
             // and not three. The blanks around the product are trimmed as well.
             d.activeSectionName = " ";
         },
         "displayName", [](const Bridge& b) { return "Dunvane - " + b.instanceId.substring(0, 8); }},
        {"negative section count", [](auto& d) { d.sectionCount = -3; }, "sectionCount",
         [](const Bridge&) { return juce::String("0"); }},
        {"read-only without a reason",
         [](auto& d)
         {
             d.writable = false;
             d.readOnlyReason = "";
         },
         "readOnlyReason", [](const Bridge&) { return juce::String("INSTANCE_READ_ONLY"); }},
        {"writable with a stray reason", [](auto& d) { d.readOnlyReason = "INSTANCE_BUSY"; }, "readOnlyReason",
         [](const Bridge&) { return juce::String(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        JsonProjectFake described(sampleProject());
        c.change(described.description);
        makeBridge(described.makeConfig(root));

        const auto presence = readJsonFile(bridge->getInstanceFolder().getChildFile("presence.json"));
        // Compared as text so that one table can hold both strings and the section count, which
        // reads "0" here.
        EXPECT_EQ(presence[c.field].toString(), c.expected(*bridge));
        // The bridge holds callbacks into described, which ends with this pass of the loop, so the
        // bridge has to go first.
        bridge.reset();
    }
}

TEST_F(McpPluginBridgeTest, GetJsonAnswersWithTheExportedProjectAndRemovesTheRequest)
{
    makeBridge();
    const auto response = send("r1", request("r1"));

    EXPECT_EQ(keysOf(response), juce::StringArray({"format", "version", "requestId", "instanceId", "operation", "ok",
                                                   "revision", "contentRevision", "contentChanged", "changeId",
                                                   "project", "payload", "errorCode", "errorMessage"}));
    EXPECT_EQ(response["format"].toString(), "tavrel-mcp-response");
    EXPECT_EQ(response["version"], juce::var(1));
    EXPECT_EQ(response["requestId"].toString(), "r1");
    EXPECT_EQ(response["instanceId"].toString(), bridge->instanceId);
    EXPECT_EQ(response["operation"].toString(), "get_json");
    EXPECT_EQ(response["ok"], juce::var(true));
    EXPECT_EQ(static_cast<juce::int64>(response["revision"]), 1);
    EXPECT_EQ(response["contentRevision"].toString(), Access::current(*bridge).contentRevision);
    EXPECT_EQ(response["contentChanged"], juce::var(false));
    EXPECT_EQ(response["changeId"].toString(), "");
    // Both sides are compared in the bridge's own text form, so the project in the answer is the
    // very content that the revision describes.
    EXPECT_EQ(Access::text(response["project"]), Access::current(*bridge).text);
    EXPECT_EQ(response["project"]["name"].toString(), "Song");
    EXPECT_EQ(keysOf(response["payload"]).size(), 0);
    EXPECT_EQ(response["errorCode"].toString(), "");
    EXPECT_EQ(response["errorMessage"].toString(), "");

    EXPECT_FALSE(requestFile("r1.json").exists());
    EXPECT_EQ(permissionsOf(responseFile("r1")), 0600);
    EXPECT_TRUE(responseFile("r1").loadFileAsString().contains("\r\n")) << "lines end with CR LF";
}

TEST_F(McpPluginBridgeTest, GetJsonSeesEditsMadeInTheEditorSinceTheLastTick)
{
    makeBridge();
    fake.editInEditor("name", "Changed");

    // The clock has not moved, so no presence rewrite is due; handling the request is what makes
    // the bridge export again and find revision 2.
    const auto response = send("r1", request("r1"));
    EXPECT_EQ(response["project"]["name"].toString(), "Changed");
    EXPECT_EQ(static_cast<juce::int64>(response["revision"]), 2);
}

TEST_F(McpPluginBridgeTest, InvalidRequestsAreRefusedWithTheirCodeAndMessage)
{
    struct Case
    {
        const char* name;
        // Receives a valid get_json and spoils it. Each case should leave the rest valid, since
        // the checks stop at the first fault and answer with that one.
        std::function<void(juce::DynamicObject&, juce::int64 nowMs)> change;
        const char* code; // empty: accepted
        const char* message;
    };

    const std::vector<Case> cases{
        {"version with a fraction", [](auto& r, auto) { r.setProperty("version", 1.0); }, "UNSUPPORTED_VERSION",
         "Unsupported MCP request version"},
        {"version 2", [](auto& r, auto) { r.setProperty("version", 2); }, "UNSUPPORTED_VERSION",
         "Unsupported MCP request version"},
        {"version as text", [](auto& r, auto) { r.setProperty("version", "1"); }, "UNSUPPORTED_VERSION",
         "Unsupported MCP request version"},
        {"other format", [](auto& r, auto) { r.setProperty("format", "x"); }, "UNSUPPORTED_FORMAT",
         "Unsupported MCP request format"},
        {"no format", [](auto& r, auto) { r.removeProperty("format"); }, "UNSUPPORTED_FORMAT",
         "Unsupported MCP request format"},
        {"requestId not a string", [](auto& r, auto) { r.setProperty("requestId", 7); }, "INVALID_REQUEST",
         "Request ID is invalid"},
        {"other instance", [](auto& r, auto) { r.setProperty("instanceId", "0b8f0b4e-8c3e-4c0e-9d1e-3f0d2c1b0a99"); },
         "WRONG_INSTANCE", "Request targets a different plugin instance"},
        {"unknown operation", [](auto& r, auto) { r.setProperty("operation", "delete_everything"); },
         "UNSUPPORTED_OPERATION", "Unsupported MCP operation"},
        {"creation time zero", [](auto& r, auto) { r.setProperty("createdAtMs", 0); }, "INVALID_REQUEST",
         "Request timestamps are invalid"},
        {"expiry before creation", [](auto& r, auto now) { r.setProperty("expiresAtMs", now); }, "INVALID_REQUEST",
         "Request timestamps are invalid"},
        {"creation time as a fraction", [](auto& r, auto now) { r.setProperty("createdAtMs", double(now) + 0.5); },
         "INVALID_REQUEST", "Request timestamps are invalid"},
        {"created 5000 ms ahead",
         [](auto& r, auto now)
         {
             // 5000 ms is the largest lead still accepted for a client whose clock runs fast. The
             // expiry is moved too, so that it stays after the creation time.
             r.setProperty("createdAtMs", now + 5000);
             r.setProperty("expiresAtMs", now + 60000);
         },
         "", ""},
        {"created 5001 ms ahead",
         [](auto& r, auto now)
         {
             r.setProperty("createdAtMs", now + 5001);
             r.setProperty("expiresAtMs", now + 60000);
         },
         "INVALID_REQUEST", "Request creation time is in the future"},
        {"expires now",
         [](auto& r, auto now)
         {
             // Creation is moved back so that it still lies before the expiry; otherwise the
             // timestamps themselves would be invalid. An expiry equal to the current time counts
             // as passed.
             r.setProperty("createdAtMs", now - 10);
             r.setProperty("expiresAtMs", now);
         },
         "REQUEST_EXPIRED", "Request has expired"},
        {"expectedRevision 0", [](auto& r, auto) { r.setProperty("expectedRevision", 0); }, "INVALID_REQUEST",
         "expectedRevision is invalid"},
        {"payload not an object", [](auto& r, auto) { r.setProperty("payload", juce::Array<juce::var>()); },
         "INVALID_REQUEST", "payload must be a JSON object"},
        {"empty transactionId", [](auto& r, auto) { r.setProperty("transactionId", ""); }, "INVALID_REQUEST",
         "transactionId is invalid"},
        {"changeId with a blank", [](auto& r, auto) { r.setProperty("changeId", "a b"); }, "INVALID_REQUEST",
         "changeId is invalid"},
        {"validate_json without a project", [](auto& r, auto) { r.setProperty("operation", "validate_json"); },
         "INVALID_REQUEST", "This operation requires a project object"},
        {"set_json without expectedRevision",
         [](auto& r, auto)
         {
             r.setProperty("operation", "set_json");
             // The project is supplied because it is checked before expectedRevision; without it
             // the case would stop at the earlier error.
             r.setProperty("project", sampleProject());
         },
         "INVALID_REQUEST", "This operation requires expectedRevision"},
        {"commit without transactionId", [](auto& r, auto) { r.setProperty("operation", "commit"); }, "INVALID_REQUEST",
         "This operation requires transactionId"},
        {"set_json without changeId",
         [](auto& r, auto)
         {
             r.setProperty("operation", "set_json");
             r.setProperty("project", sampleProject());
             // With project and revision both present, only the changeId is missing.
             r.setProperty("expectedRevision", 1);
         },
         "INVALID_REQUEST", "This operation requires changeId"},
    };

    makeBridge();
    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new id for each case keeps the cache and waiting answers out of the way.
        const auto id = "case-" + juce::String(index++);
        auto document = request(id);
        c.change(*document.getDynamicObject(), clock.nowMs);

        const auto response = send(id, document);

        // Holds even where the document's requestId is the number 7, so the answer's id has to
        // come from the file name.
        EXPECT_EQ(response["requestId"].toString(), id);
        // The answer names the instance that wrote it, also when the request was meant for another
        // one.
        EXPECT_EQ(response["instanceId"].toString(), bridge->instanceId);
        // Refused requests are removed like accepted ones, or the next tick would meet them again.
        EXPECT_FALSE(requestFile(id + ".json").exists());

        if (juce::String(c.code).isEmpty())
        {
            EXPECT_EQ(response["ok"], juce::var(true));
            EXPECT_EQ(response["errorCode"].toString(), "");
        }
        else
        {
            expectError(response, c.code, c.message);
            EXPECT_EQ(response["changeId"].toString(), "") << "errors found in the request name no change";
        }
    }
}

TEST_F(McpPluginBridgeTest, FilesWithAnInvalidStemAreAnsweredUnderAFreshId)
{
    makeBridge();

    // A leading dot, a stem of 129 characters and a blank are three ways for a stem to be unfit as
    // an id. As no answer can be filed under it, the bridge makes up a UUID.
    for (const auto& stem : {juce::String(".x"), juce::String::repeatedString("a", 129), juce::String("a b")})
    {
        SCOPED_TRACE(stem.substring(0, 10));
        auto document = request("bad id");
        writeRequestFile(requestFile(stem + ".json"), document);
        bridge->runTickNow();

        const auto answer = onlyResponseFile();
        const auto answerId = answer.getFileNameWithoutExtension();
        EXPECT_TRUE(isUuid(answerId)) << answerId;

        const auto response = readJsonFile(answer);
        EXPECT_EQ(response["requestId"].toString(), answerId);
        expectError(response, "INVALID_REQUEST", "Request ID is invalid");
        EXPECT_FALSE(requestFile(stem + ".json").exists());
        // Cleared so that the next pass again finds exactly one response file.
        answer.deleteFile();
    }
}

TEST_F(McpPluginBridgeTest, ARequestNamingAnotherIdCannotTouchThatIdsAnswer)
{
    makeBridge();
    const auto victimAnswer = responseFile("abd");
    // Plays an answer that another client has yet to collect. Its text is unlike anything the
    // bridge writes, so an overwrite would show.
    victimAnswer.replaceWithText("{\"uncollected\": true}");
    const auto victimBytes = bytesOf(victimAnswer);

    // The file is abc.json but the document inside says abd. The error goes to abc, the name of
    // the file, so the sender cannot aim it at another id.
    const auto response = send("abc", request("abd"));

    expectError(response, "INVALID_REQUEST", "Request filename must match requestId");
    EXPECT_EQ(response["requestId"].toString(), "abc");
    EXPECT_EQ(bytesOf(victimAnswer), victimBytes);

    // Once the client collects its answer, the real request runs normally
    // rather than receiving the mismatch error from the cache.
    victimAnswer.deleteFile();
    const auto victim = send("abd", request("abd"));
    EXPECT_EQ(victim["ok"], juce::var(true));
    EXPECT_EQ(victim["project"]["name"].toString(), "Song");
}

TEST_F(McpPluginBridgeTest, OversizedEmptyAndMalformedFilesAreRefusedWithoutHarm)
{
    makeBridge();

    // A valid get_json padded with blanks to an exact size.
    const auto paddedRequest = [this](const juce::String& id, int size)
    {
        const auto text = tavrel::json::toString(request(id), false);
        // Blanks after the closing brace are valid JSON, so size is the only thing that varies. A
        // text of 300 bytes, for example, gets 4194304 - 300 blanks to reach the limit exactly.
        return text + juce::String::repeatedString(" ", size - static_cast<int>(text.getNumBytesAsUTF8()));
    };

    struct Case
    {
        const char* name;
        std::function<juce::String(const juce::String& id)> text;
        const char* code; // empty: accepted
        const char* message;
    };

    const std::vector<Case> cases{
        {"exactly 4 MiB", [&](const auto& id) { return paddedRequest(id, 4194304); }, "", ""},
        {"one byte more", [&](const auto& id) { return paddedRequest(id, 4194305); }, "MESSAGE_TOO_LARGE",
         "Request exceeds the 4 MB limit"},
        {"empty", [](const auto&) { return juce::String(); }, "INVALID_REQUEST", "Request file is empty"},
        {"truncated",
         [this](const auto& id) { return tavrel::json::toString(request(id), false).dropLastCharacters(3); },
         "INVALID_REQUEST", "Request is not a JSON object"},
        {"100000 nested brackets", [](const auto&) { return juce::String::repeatedString("[", 100000); },
         "INVALID_REQUEST", "Request is not a JSON object"},
        {"an array", [](const auto&) { return juce::String("[1, 2]"); }, "INVALID_REQUEST",
         "Request is not a JSON object"},
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto id = "size-" + juce::String(index++);
        // Written as raw text, since several of these cases are not valid JSON and could not be
        // produced from a document.
        writeRawFile(requestFile(id + ".json"), c.text(id));
        bridge->runTickNow();

        const auto response = readJsonFile(responseFile(id));
        EXPECT_EQ(response["requestId"].toString(), id);
        // Also holds for the file that is too large and those that cannot be parsed: they are
        // answered once and do not stay to be read on each tick.
        EXPECT_FALSE(requestFile(id + ".json").exists());

        if (juce::String(c.code).isEmpty())
            EXPECT_EQ(response["ok"], juce::var(true));
        else
            expectError(response, c.code, c.message);
    }
}

TEST_F(McpPluginBridgeTest, RequestsWithAByteOrderMarkAreReadInTheirEncoding)
{
    makeBridge();
    const auto text = tavrel::json::toString(request("u16"), false);

    juce::MemoryOutputStream utf16;
    // The bytes FF FE mark UTF-16 with the low byte first, the order in which writeShort() writes
    // its two bytes.
    utf16.writeByte(static_cast<char>(0xff));
    utf16.writeByte(static_cast<char>(0xfe));

    // One 16-bit unit per character is enough only because the request is plain ASCII; characters
    // beyond 16 bits would need surrogate pairs.
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        utf16.writeShort(static_cast<short>(*p));

    requestFile("u16.json").replaceWithData(utf16.getData(), utf16.getDataSize());
    bridge->runTickNow();

    EXPECT_EQ(readJsonFile(responseFile("u16"))["ok"], juce::var(true));
}

TEST_F(McpPluginBridgeTest, ALinkInTheRequestsFolderIsRemovedAndItsTargetLeftAlone)
{
    makeBridge();
    const auto target = temporary.get().getChildFile("secret.json");
    // The target holds a request that would be valid under this id. If the bridge followed the
    // link, the answer would be ok and the test would notice.
    target.replaceWithText(tavrel::json::toString(request("l1"), false));
    const auto targetBytes = bytesOf(target);
    ASSERT_EQ(::symlink(target.getFullPathName().toRawUTF8(), requestFile("l1.json").getFullPathName().toRawUTF8()), 0);

    bridge->runTickNow();

    expectError(readJsonFile(responseFile("l1")), "INVALID_REQUEST", "Request files cannot be symbolic links");
    EXPECT_FALSE(requestFile("l1.json").existsAsFile());
    // Checked separately, because existsAsFile() looks at the target of a link, while this asks
    // about the link itself.
    EXPECT_FALSE(requestFile("l1.json").isSymbolicLink());
    EXPECT_EQ(bytesOf(target), targetBytes);
}

TEST_F(McpPluginBridgeTest, AFifoIsAnsweredAsEmptyWithoutBlocking)
{
    makeBridge();
    // Opening a FIFO to read normally waits for a writer, and there is none. A bridge that opened
    // it that way would hang this test, and in a host the message thread.
    ASSERT_EQ(::mkfifo(requestFile("f.json").getFullPathName().toRawUTF8(), 0600), 0);

    bridge->runTickNow();

    expectError(readJsonFile(responseFile("f")), "INVALID_REQUEST", "Request file is empty");
    // permissionsOf() gives 0 for a missing path, so this checks that the entry itself is gone.
    EXPECT_EQ(permissionsOf(requestFile("f.json")), 0) << "the FIFO is removed";
}

TEST_F(McpPluginBridgeTest, ARequestOwnedByAnotherUserIsAnsweredAsEmpty)
{
    // Only root may hand a file to another user, so an ordinary run cannot set this case up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";

    makeBridge();
    writeRequestFile(requestFile("o1.json"), request("o1"));
    ASSERT_EQ(::chown(requestFile("o1.json").getFullPathName().toRawUTF8(), 65534, 65534), 0);

    bridge->runTickNow();

    // The file does hold a valid request. The reply is the one for an empty file, so content from
    // another owner is not acted on.
    expectError(readJsonFile(responseFile("o1")), "INVALID_REQUEST", "Request file is empty");
    EXPECT_FALSE(requestFile("o1.json").exists());
}

TEST_F(McpPluginBridgeTest, ResendingAnIdIsDroppedWhileItsAnswerWaitsAndAnsweredFromTheCacheAfter)
{
    makeBridge();
    const auto first = send("r1", request("r1"));
    ASSERT_EQ(first["ok"], juce::var(true));

    const auto answer = responseFile("r1");
    const auto bytes = bytesOf(answer);
    const auto oldTime = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
    // Moved back an hour so that a rewrite with identical bytes would still show in the
    // modification time.
    ASSERT_TRUE(answer.setLastModificationTime(oldTime));

    // With the song changed, an answer made afresh would differ from the first, which lets both
    // halves of the test tell a cached answer from a new one.
    fake.editInEditor("name", "Changed");
    writeRequestFile(requestFile("r1.json"), request("r1"));
    bridge->runTickNow();

    EXPECT_FALSE(requestFile("r1.json").exists());
    EXPECT_EQ(bytesOf(answer), bytes);
    // Compared in whole seconds, since a file system may store times less finely than in
    // milliseconds.
    EXPECT_EQ(answer.getLastModificationTime().toMilliseconds() / 1000, oldTime.toMilliseconds() / 1000);

    // After collection the same id gets the same answer, not a fresh one.
    answer.deleteFile();
    const auto again = send("r1", request("r1"));
    EXPECT_EQ(again["project"]["name"].toString(), "Song");
    EXPECT_EQ(bytesOf(answer), bytes);
}

TEST_F(McpPluginBridgeTest, AnUnwritableAnswerLeavesTheRequestToBeAnsweredFromTheCache)
{
    makeBridge();
    const auto answer = responseFile("r1");
    // A link where the answer belongs makes writing it fail, while the request itself can be
    // carried out normally.
    ASSERT_EQ(::symlink("/nonexistent-target", answer.getFullPathName().toRawUTF8()), 0);

    writeRequestFile(requestFile("r1.json"), request("r1"));
    bridge->runTickNow();

    EXPECT_EQ(bridge->getLastError(), "MCP output path cannot be a symbolic link: " + answer.getFullPathName());
    // The request stays as the reminder to try again. Its answer is already made and cached, so
    // the retry does not carry it out twice.
    EXPECT_TRUE(requestFile("r1.json").existsAsFile());

    answer.deleteFile();
    fake.editInEditor("name", "Changed");
    clock.nowMs += 100;
    bridge->runTickNow();

    EXPECT_EQ(bridge->getLastError(), "");
    EXPECT_FALSE(requestFile("r1.json").exists());
    // The old name proves that the retry wrote the cached answer: the song was renamed before this
    // tick.
    EXPECT_EQ(readJsonFile(answer)["project"]["name"].toString(), "Song");
}

TEST_F(McpPluginBridgeTest, ATickAnswersTheFirst32FilesInByteOrder)
{
    makeBridge();
    juce::StringArray ids;

    for (int i = 0; i < 39; ++i)
        ids.add("b" + juce::String(i).paddedLeft('0', 2));

    // Added last, but its byte value is lower than that of "b", so it must come first. With the 39
    // others it makes 40 files.
    ids.add("A");

    for (const auto& id : ids)
        writeRequestFile(requestFile(id + ".json"), request(id));

    bridge->runTickNow();

    auto sorted = ids;
    // Compares the UTF-8 bytes and does not rely on the locale or on the order in which the folder
    // lists its files.
    std::sort(sorted.begin(), sorted.end(),
              [](const juce::String& a, const juce::String& b) { return a.toStdString() < b.toStdString(); });
    ASSERT_EQ(sorted[0], "A");

    for (int i = 0; i < sorted.size(); ++i)
    {
        SCOPED_TRACE(sorted[i]);
        // The first tick answers A and b00 to b30, which makes 32. The eight files b31 to b38 wait
        // for the next one.
        EXPECT_EQ(responseFile(sorted[i]).existsAsFile(), i < 32);
        EXPECT_EQ(requestFile(sorted[i] + ".json").existsAsFile(), i >= 32);
    }

    bridge->runTickNow();
    EXPECT_TRUE(Dunvane::test::filesIn(Access::requestsFolder(*bridge)).isEmpty());
}

TEST_F(McpPluginBridgeTest, ATickTakesNoNewFileOnceItHasUsedItsTimeBudget)
{
    makeBridge();

    // Every export takes 30 ms of the bridge's clock, as a song near the size
    // limit would: one request (two refreshes) uses up a tick's budget.
    fake.exportOverride = [this]
    {
        // The override is set after the start, so only exports made for requests move the clock.
        // Two refreshes cost a request 60 ms.
        clock.nowMs += 30;
        return fake.project;
    };

    for (const auto id : {"a", "b", "c"})
        writeRequestFile(requestFile(juce::String(id) + ".json"), request(id));

    bridge->runTickNow();
    // The budget is checked between files and not within one: a request that has begun is finished
    // even when it runs over.
    EXPECT_TRUE(responseFile("a").existsAsFile());
    EXPECT_TRUE(requestFile("b.json").existsAsFile());
    EXPECT_TRUE(requestFile("c.json").existsAsFile());

    // One tick for each remaining file, since each uses up a whole budget again. No file starves,
    // however slow the exports are.
    bridge->runTickNow();
    bridge->runTickNow();
    EXPECT_TRUE(responseFile("b").existsAsFile());
    EXPECT_TRUE(responseFile("c").existsAsFile());
}

TEST_F(McpPluginBridgeTest, ASongThatCannotBeExportedIsRetriedOnceASecondNotOnEveryTick)
{
    makeBridge();
    // No request is waiting, so a presence rewrite has to be due for the tick to export at all.
    clock.nowMs += Bridge::presenceIntervalMs;
    fake.exportOverride = [] { return juce::var("not an object"); };
    const auto callsBefore = fake.exportCalls;

    bridge->runTickNow();
    EXPECT_EQ(bridge->getLastError(), "exportJson must return a JSON object");
    const auto callsAfterFailure = fake.exportCalls;
    EXPECT_GT(callsAfterFailure, callsBefore);

    // Nine steps of 100 ms reach 900 ms after the failure, still inside the pause. The step after
    // the loop makes it 1000 ms and the export is tried again.
    for (int tick = 0; tick < 9; ++tick)
    {
        clock.nowMs += 100;
        bridge->runTickNow();
    }

    EXPECT_EQ(fake.exportCalls, callsAfterFailure) << "no export within the second after a failed one";

    clock.nowMs += 100;
    bridge->runTickNow();
    EXPECT_GT(fake.exportCalls, callsAfterFailure);
}

TEST_F(McpPluginBridgeTest, TheAnswerCacheDropsTheOldestAnswersBeyondItsSizeLimit)
{
    // Each answer holds a project of about 4 MB, so the cache cannot keep
    // them all within its byte limit.
    fake.project.getDynamicObject()->setProperty("padding", juce::String::repeatedString("x", 4000000));
    makeBridge();

    // The division tells how many projects of this size fit, and two more make sure the limit is
    // passed. A limit of 16000000 bytes, for example, would give 4 + 2 = 6 answers.
    const int answers = static_cast<int>(Bridge::maxCachedResponseBytes / 4000000) + 2;

    for (int i = 0; i < answers; ++i)
    {
        const auto id = "r" + juce::String(i);
        ASSERT_EQ(send(id, request(id))["ok"], juce::var(true));
        // Collected at once, because a waiting answer would make the bridge drop the same id when
        // it is sent again below.
        responseFile(id).deleteFile();
    }

    fake.editInEditor("name", "Changed");

    // The newest answer is still cached; the oldest was dropped, so its id
    // gets a fresh answer that sees the edit.
    const auto newestId = "r" + juce::String(answers - 1);
    EXPECT_EQ(send(newestId, request(newestId))["project"]["name"].toString(), "Song");
    EXPECT_EQ(send("r0", request("r0"))["project"]["name"].toString(), "Changed");
}

TEST_F(McpPluginBridgeTest, WritingAnAnswerRestoresOnlyTheOwnersWriteAccess)
{
    makeBridge();
    // Without the write bit an ordinary owner cannot create files in the folder. Root is not held
    // back by this, but the mode check at the end still shows the repair.
    ASSERT_EQ(::chmod(Access::responsesFolder(*bridge).getFullPathName().toRawUTF8(), 0500), 0);

    const auto response = send("r1", request("r1"));

    EXPECT_EQ(response["ok"], juce::var(true));
    EXPECT_EQ(permissionsOf(Access::responsesFolder(*bridge)), 0700);
}

TEST_F(McpPluginBridgeTest, StartTakesGroupAndOtherWriteAccessAwayFromAnOwnedRoot)
{
    ASSERT_TRUE(root.createDirectory().wasOk());
    // Open to everybody at first. Only the write bits of group and others are taken away, so 0777
    // becomes 0755, whereas a root that the bridge creates itself gets 0700.
    ASSERT_EQ(::chmod(root.getFullPathName().toRawUTF8(), 0777), 0);

    makeBridge();

    EXPECT_TRUE(bridge->isStarted());
    EXPECT_EQ(permissionsOf(root), 0755);
}

TEST_F(McpPluginBridgeTest, StartRefusesARootOwnedByAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";

    ASSERT_TRUE(root.createDirectory().wasOk());
    ASSERT_EQ(::chown(root.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    makeBridge();

    // Start is refused outright here: permissions can be tightened on a folder of one's own, but
    // another owner could loosen them again.
    EXPECT_FALSE(bridge->isStarted());
    EXPECT_EQ(bridge->getLastError(), "MCP bridge folder is not private: " + root.getFullPathName());
}

TEST_F(McpPluginBridgeTest, StartNamesTheFirstMissingCallback)
{
    struct Case
    {
        const char* message;
        std::function<void(Bridge::Config&)> remove;
    };

    const std::vector<Case> cases{
        {"Missing MCP exportJson callback", [](auto& c) { c.exportJson = nullptr; }},
        {"Missing MCP validateJson callback",
         [](auto& c)
         {
             // Two callbacks are missing in this case, which pins the order of the checks:
             // validateJson is reported before applyJson.
             c.validateJson = nullptr;
             c.applyJson = nullptr;
         }},
        {"Missing MCP applyJson callback", [](auto& c) { c.applyJson = nullptr; }},
        {"Missing MCP describe callback", [](auto& c) { c.describe = nullptr; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Taken anew for each case, so that a callback removed earlier is present again.
        auto config = fake.makeConfig(root);
        c.remove(config);
        makeBridge(std::move(config));

        EXPECT_FALSE(bridge->isStarted());
        EXPECT_EQ(bridge->getLastError(), c.message);
        bridge.reset();
    }
}

TEST_F(McpPluginBridgeTest, AFailedStartIsRetriedEverySecondUntilThePathIsARealFolder)
{
    // The first start fails after the folders exist, so the test can plant a
    // link where the responses folder belongs.
    fake.exportOverride = [] { return juce::var(); };
    makeBridge();
    ASSERT_FALSE(bridge->isStarted());
    EXPECT_EQ(bridge->getLastError(), "exportJson must return a JSON object");

    const auto responses = Access::responsesFolder(*bridge);
    const auto elsewhere = temporary.get().getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory().wasOk());
    // The real folder has to go before a link can take its name.
    ASSERT_TRUE(tavrel::removeEntry(responses).wasOk());
    ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), responses.getFullPathName().toRawUTF8()), 0);
    fake.exportOverride = nullptr;
    const auto firstAttemptMs = clock.nowMs;

    // Exactly one second after the first attempt, so the bridge tries again and meets the link.
    // This also sets the time from which the next pause counts.
    clock.nowMs = firstAttemptMs + 1000;
    bridge->runTickNow();
    EXPECT_FALSE(bridge->isStarted());
    EXPECT_EQ(bridge->getLastError(), "MCP bridge path is not a real directory: " + responses.getFullPathName());

    // Removes the link and not the folder it points to, which is still needed for the last check.
    ASSERT_TRUE(responses.deleteFile());
    // Only 999 ms after the attempt at 1000, so nothing happens yet although the path is clear
    // again. The next attempt falls due at 2000.
    clock.nowMs = firstAttemptMs + 1999;
    bridge->runTickNow();
    EXPECT_FALSE(bridge->isStarted()) << "no new attempt within the second";

    clock.nowMs = firstAttemptMs + 2000;
    bridge->runTickNow();
    EXPECT_TRUE(bridge->isStarted());
    EXPECT_EQ(bridge->getLastError(), "");
    EXPECT_TRUE(responses.isDirectory());
    EXPECT_FALSE(responses.isSymbolicLink());
    // Nothing was written through the link while it stood in place of the responses folder.
    EXPECT_TRUE(Dunvane::test::entriesIn(elsewhere).isEmpty());
}

TEST_F(McpPluginBridgeTest, AStartWhosePresenceCannotBeWrittenIsRetried)
{
    // As in the test before, a first start that fails at the export leaves the folders behind and
    // gives the test time to place an obstacle.
    fake.exportOverride = [] { return juce::var(); };
    makeBridge();
    ASSERT_FALSE(bridge->isStarted());

    // A folder where the presence file belongs cannot be replaced by a file.
    const auto presenceFile = Access::presenceFile(*bridge);
    ASSERT_TRUE(presenceFile.createDirectory().wasOk());
    fake.exportOverride = nullptr;
    clock.nowMs += 1000;
    bridge->runTickNow();

    // The folders and the snapshot are fine by now. A start still does not count until the
    // presence file is written, because clients find the instance through it.
    EXPECT_FALSE(bridge->isStarted());
    EXPECT_EQ(bridge->getLastError(), "Could not publish MCP JSON file: " + presenceFile.getFullPathName());

    ASSERT_TRUE(tavrel::removeEntry(presenceFile).wasOk());
    clock.nowMs += 1000;
    bridge->runTickNow();

    EXPECT_TRUE(bridge->isStarted());
    EXPECT_TRUE(presenceFile.existsAsFile());
}

TEST_F(McpPluginBridgeTest, DestructionDeletesTheInstanceFolderOnly)
{
    makeBridge();
    // Copied before the reset, since the bridge cannot be asked for its folder afterwards.
    const auto instanceFolder = bridge->getInstanceFolder();
    // Left unanswered on purpose: a request still waiting must not keep the folder from being
    // deleted.
    writeRequestFile(requestFile("pending.json"), request("pending"));
    ASSERT_TRUE(instanceFolder.isDirectory());

    bridge.reset();

    EXPECT_FALSE(instanceFolder.exists());
    // The root is shared by the instances, so it stays when one of them ends.
    EXPECT_TRUE(root.isDirectory());
}

// AI clients write into the instance folder: by shutdown it may hold any name,
// link or FIFO. JUCE's own removal overflowed a heap buffer on a name that is
// not UTF-8, crashing the host at plug-in unload.
TEST_F(McpPluginBridgeTest, DestructionRemovesAnInstanceFolderHoldingAnythingAndNothingOutsideIt)
{
    makeBridge();
    const auto instanceFolder = bridge->getInstanceFolder();
    const auto outside = temporary.get().getChildFile("outside");
    // A fatal failure inside a helper only leaves the helper. This wrapper stops the test too, so
    // it does not go on with a half-made setup.
    ASSERT_NO_FATAL_FAILURE(Dunvane::test::makeOutsideFolder(outside));
    // Planted at two depths, in the requests folder and in the instance folder itself, because the
    // removal has to cope with such entries at each level.
    ASSERT_NO_FATAL_FAILURE(Dunvane::test::plantHostileEntries(Access::requestsFolder(*bridge), outside));
    ASSERT_NO_FATAL_FAILURE(Dunvane::test::plantHostileEntries(instanceFolder, outside, 8));

    bridge.reset();

    EXPECT_FALSE(instanceFolder.exists());
    EXPECT_TRUE(root.isDirectory());
    // Links may point at this folder; removing a link must not reach through to what it names.
    EXPECT_TRUE(Dunvane::test::outsideFolderIsUntouched(outside));
}

TEST(McpPluginBridgeFolders, TheDefaultRootLiesInTheUsersApplicationData)
{
    // Spelled out step by step, because clients look for instances under this path: changing it
    // would leave them unable to find the plug-in.
    const auto expected = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                              .getChildFile("TAVREL")
                              .getChildFile("MCP")
                              .getChildFile("bridge")
                              .getChildFile("v1")
                              .getChildFile("instances");
    EXPECT_EQ(Bridge::instancesFolder(), expected);
}
} // namespace
