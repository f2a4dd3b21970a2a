#include "kit/McpPluginBridge.h"

#include "kit/AppDataFolder.h"
#include "kit/Json.h"
#include "kit/McpOperations.h"
#include "kit/PlatformFiles.h"
#include "kit/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace tavrel
{
namespace
{
const juce::StringArray& operationNames()
{
    static const juce::StringArray names{
        "get_json", "validate_json",          "set_json",         "undo", "prepare_set", "commit", "finalize",
        "rollback", "get_transaction_status", "abort_transaction"};
    return names;
}

// Operations of another product of the maker; this one serves none of them.
bool isProductResourceOperation(const juce::String&)
{
    return false;
}

bool satisfiesIdentifierRule(const juce::String& text)
{
    const int length = text.length();

    if (length < 1 || length > 128 || text[0] == '.')
        return false;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
                             || c == '_' || c == '-';

        if (!allowed)
            return false;
    }

    return true;
}

juce::String newLowerCaseUuid()
{
    return juce::Uuid().toDashedString().toLowerCase();
}

bool isJsonInteger(const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

#if JUCE_WINDOWS
// Any reparse point (symbolic link, junction) counts as a link.
bool isSymbolicLink(const juce::File& file)
{
    return file.isSymbolicLink();
}

// Clears the read-only attribute; the access list, which is what keeps others
// out, is left as the folder inherited it.
bool makeOwnerWritable(const juce::File& folder)
{
    return folder.setReadOnly(false);
}
#else
bool isSymbolicLink(const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Gives the owner write access back ("clearing read-only") without ever
// handing it to anyone else: JUCE's setReadOnly(false) would add group and
// other write bits as well.
bool makeOwnerWritable(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    struct stat info
    {
    };

    if (::lstat(path.toRawUTF8(), &info) != 0)
        return false;

    const auto mode = info.st_mode & 07777;
    const auto wanted = (mode | S_IWUSR) & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);

    return wanted == mode || ::chmod(path.toRawUTF8(), wanted) == 0;
}
#endif

bool deleteRequestFile(const juce::File& file)
{
#if JUCE_WINDOWS
    // Gives true when the file is already gone.
    return file.deleteFile();
#else
    return ::unlink(file.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT;
#endif
}

juce::String outputLimitMessage(size_t maxBytes)
{
    return "MCP JSON output exceeds the " + juce::String(maxBytes / 1048576) + " MB limit";
}

juce::var emptyObject()
{
    return juce::var(new juce::DynamicObject());
}
} // namespace

juce::File McpPluginBridge::instancesFolder()
{
    return getAppDataFolder("TAVREL/MCP/bridge/v1/instances");
}

McpPluginBridge::McpPluginBridge(Config configToUse) : McpPluginBridge(std::move(configToUse), Clock{}) {}

McpPluginBridge::McpPluginBridge(Config configToUse, Clock clockToUse)
    : instanceId(newLowerCaseUuid()), config(std::move(configToUse)),
      clock(clockToUse ? std::move(clockToUse) : Clock([] { return juce::Time::currentTimeMillis(); })),
      rootFolder(config.rootFolder == juce::File() ? instancesFolder() : config.rootFolder),
      instanceFolder(rootFolder.getChildFile(instanceId)), presenceFile(instanceFolder.getChildFile("presence.json")),
      requestsFolder(instanceFolder.getChildFile("requests")),
      responsesFolder(instanceFolder.getChildFile("responses")), operations(std::make_unique<McpOperations>(*this))
{
    for (const auto& key : config.revisionIgnoredKeys)
        ignoredKeyHistory.emplace_back(key, juce::StringArray());

    // Off the message thread the callbacks may not be called; the first tick
    // starts the bridge instead.
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        const auto result = start();

        if (result.wasOk())
        {
            started = true;
        }
        else
        {
            setLastError(result.getErrorMessage());
            nextStartAttemptMs = now() + startRetryMs;
        }
    }

    startTimer(tickIntervalMs);
}

McpPluginBridge::~McpPluginBridge()
{
    stopTimer();

    // Only ever the folder this bridge made for itself. AI clients write into
    // it, so it may hold any name, link or FIFO by now; what cannot be removed
    // stays, and nobody is left to tell.
    if (instanceFolder.getParentDirectory() == rootFolder && instanceFolder.getFileName() == instanceId)
        removeEntry(instanceFolder);
}

juce::String McpPluginBridge::getLastError() const
{
    const juce::SpinLock::ScopedLockType lock(lastErrorLock);
    return lastError;
}

void McpPluginBridge::setLastError(const juce::String& message)
{
    const juce::SpinLock::ScopedLockType lock(lastErrorLock);
    lastError = message;
}

juce::int64 McpPluginBridge::now() const
{
    return clock();
}

void McpPluginBridge::runTickNow()
{
    timerCallback();
}

juce::Result McpPluginBridge::preparePrivateFolder(const juce::File& folder) const
{
    const auto path = folder.getFullPathName();

#if JUCE_WINDOWS
    // Requests are executed as this user. A folder under the user's profile
    // is private already through the access list it inherits, so there is no
    // owner to check, only that the folder is a real one. JUCE looks at the
    // entry itself: a link (any reparse point) exists and is a link, whether
    // or not what it points to is there.
    if (!folder.exists())
    {
        const auto created = createPrivateFolder(folder);

        if (created.failed())
            return juce::Result::fail("Could not create MCP bridge folder: " + path + " (" + created.getErrorMessage()
                                      + ")");
    }

    if (folder.isSymbolicLink() || !folder.isDirectory())
        return juce::Result::fail("MCP bridge path is not a real directory: " + path);
#else
    struct stat info
    {
    };

    if (::lstat(path.toRawUTF8(), &info) != 0)
    {
        const auto created = createPrivateFolder(folder);

        if (created.failed())
            return juce::Result::fail("Could not create MCP bridge folder: " + path + " (" + created.getErrorMessage()
                                      + ")");

        if (::lstat(path.toRawUTF8(), &info) != 0)
            return juce::Result::fail("Could not create MCP bridge folder: " + path + " ("
                                      + juce::String(std::strerror(errno)) + ")");
    }

    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
        return juce::Result::fail("MCP bridge path is not a real directory: " + path);

    // Requests are executed as this user, so nobody else may own or write
    // into any of the four folders.
    if (info.st_uid != ::geteuid())
        return juce::Result::fail("MCP bridge folder is not private: " + path);
#endif

    if (!makeOwnerWritable(folder))
        return juce::Result::fail("Could not make MCP bridge folder writable: " + path);

    return juce::Result::ok();
}

juce::Result McpPluginBridge::start()
{
    if (!config.exportJson)
        return juce::Result::fail("Missing MCP exportJson callback");
    if (!config.validateJson)
        return juce::Result::fail("Missing MCP validateJson callback");
    if (!config.applyJson)
        return juce::Result::fail("Missing MCP applyJson callback");
    if (!config.describe)
        return juce::Result::fail("Missing MCP describe callback");

    for (const auto& folder : {rootFolder, instanceFolder, requestsFolder, responsesFolder})
    {
        const auto prepared = preparePrivateFolder(folder);

        if (prepared.failed())
            return prepared;
    }

    const auto refreshed = refreshSnapshot();

    if (refreshed.failed())
        return refreshed;

    publishPresence();

    const auto error = getLastError();

    if (error.isNotEmpty())
        return juce::Result::fail(error);
    if (!presenceFile.existsAsFile())
        return juce::Result::fail("Could not publish MCP instance presence");

    return juce::Result::ok();
}

void McpPluginBridge::timerCallback()
{
    const auto tickMs = now();

    if (!started)
    {
        if (tickMs < nextStartAttemptMs)
            return;

        const auto result = start();

        if (result.failed())
        {
            setLastError(result.getErrorMessage());
            nextStartAttemptMs = tickMs + startRetryMs;
            return;
        }

        started = true;
        setLastError({});
    }

    expireFinalized(tickMs);
    transactionHousekeeping(tickMs);

    // A listing of our own: a request file's name is outside input, and JUCE's
    // listing makes text of the name's bytes unchecked.
    const auto names = listFolderEntries(requestsFolder, FolderEntries::files);

    // Plain byte order, so the order does not depend on locale or case rules.
    std::vector<std::pair<std::string, juce::File>> ordered;
    ordered.reserve(static_cast<size_t>(names.size()));

    for (const auto& name : names)
        if (name.endsWithIgnoreCase(".json"))
            ordered.emplace_back(name.toStdString(), requestsFolder.getChildFile(name));

    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const auto count = std::min(ordered.size(), static_cast<size_t>(maxRequestsPerTick));

    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0 && now() - tickMs >= tickBudgetMs)
            break;

        processRequestFile(ordered[i].second);
    }

    if (tickMs >= nextPresenceMs)
        publishPresence();
}

void McpPluginBridge::processRequestFile(const juce::File& file)
{
    refreshSnapshot();

    const auto stem = file.getFileNameWithoutExtension();
    const bool stemIsValid = satisfiesIdentifierRule(stem);

    // Answers always go out under the file's own name: a document naming some
    // other id must never overwrite or poison that request's answer.
    const auto answerId = stemIsValid ? stem : newLowerCaseUuid();
    const auto answerFile = responsesFolder.getChildFile(answerId + ".json");

    Request request;
    request.requestId = answerId;
    request.instanceId = instanceId;

    if (isSymbolicLink(file))
    {
        const auto response =
            makeErrorResponse(request, {}, "INVALID_REQUEST", "Request files cannot be symbolic links");

        if (writeJsonFile(answerFile, response, maxResponseBytes).wasOk())
            deleteRequestFile(file);
        return;
    }

    // An earlier answer under this name has not been collected yet.
    if (stemIsValid && answerFile.existsAsFile())
    {
        deleteRequestFile(file);
        return;
    }

    if (const auto* cached = findCachedResponse(answerId))
    {
        const auto written = writeJsonFile(answerFile, *cached, maxResponseBytes);

        if (written.wasOk())
            deleteRequestFile(file);

        setLastError(written.wasOk() ? juce::String() : written.getErrorMessage());
        return;
    }

    // Request files are hostile input: never read through a link, never
    // blocking on a FIFO or device, only a regular file of this user, and
    // never more than one byte past the limit.
    juce::var response;
    juce::MemoryBlock bytes;
    auto failure = ReadFailure::none;
    ReadOptions options;
    options.mustBeOwnedByCurrentUser = true;
    readRegularFile(file, maxRequestBytes, bytes, options, &failure);

    if (failure == ReadFailure::tooLarge)
    {
        response = makeErrorResponse(request, {}, "MESSAGE_TOO_LARGE", "Request exceeds the 4 MB limit");
    }
    else if (failure != ReadFailure::none || bytes.isEmpty())
    {
        response = makeErrorResponse(request, {}, "INVALID_REQUEST", "Request file is empty");
    }
    else
    {
        // Text that is not valid in its encoding is not JSON either: it reads as no document.
        const auto text = textFromMarkedBytes(bytes.getData(), bytes.getSize());
        juce::var document;

        if (!text.has_value() || json::parse(*text, document).failed())
            document = juce::var();

        juce::String errorCode;
        juce::String errorMessage;

        if (parseRequest(document, stem, request, errorCode, errorMessage))
            response = dispatch(request);
        else
            response = makeErrorResponse(request, {}, errorCode, errorMessage);
    }

    size_t textBytes = 0;
    auto written = writeJsonFile(answerFile, response, maxResponseBytes, &textBytes);
    juce::String keptError;

    // An answer too large to write would hold its request, and one of every
    // tick's slots, forever: a small error goes out in its place, and the
    // large answer is never cached.
    if (written.failed() && written.getErrorMessage() == outputLimitMessage(maxResponseBytes))
    {
        keptError = written.getErrorMessage();
        response = makeErrorResponse(request, request.changeId, "MESSAGE_TOO_LARGE", keptError);
        written = writeJsonFile(answerFile, response, maxResponseBytes, &textBytes);
    }

    if (findCachedResponse(answerId) == nullptr)
        cacheResponse(answerId, response, textBytes);

    if (written.wasOk())
    {
        deleteRequestFile(file);
        setLastError(keptError);
    }
    else
    {
        setLastError(written.getErrorMessage());
    }
}

bool McpPluginBridge::parseRequest(const juce::var& document, const juce::String& stem, Request& request,
                                   juce::String& errorCode, juce::String& errorMessage) const
{
    const auto refuse = [&errorCode, &errorMessage](const char* code, const char* message)
    {
        errorCode = code;
        errorMessage = message;
        return false;
    };

    auto* object = document.getDynamicObject();

    if (!document.isObject() || object == nullptr)
        return refuse("INVALID_REQUEST", "Request is not a JSON object");

    const auto& format = object->getProperty("format");

    if (!format.isString() || format.toString() != "tavrel-mcp-request")
        return refuse("UNSUPPORTED_FORMAT", "Unsupported MCP request format");

    const auto& version = object->getProperty("version");

    if (!isJsonInteger(version) || static_cast<juce::int64>(version) != 1)
        return refuse("UNSUPPORTED_VERSION", "Unsupported MCP request version");

    // The answer id (request.requestId) is fixed by the file name; the
    // document's id is only checked against it.
    const auto& requestId = object->getProperty("requestId");

    if (!requestId.isString() || !satisfiesIdentifierRule(requestId.toString()))
        return refuse("INVALID_REQUEST", "Request ID is invalid");

    if (requestId.toString() != stem)
        return refuse("INVALID_REQUEST", "Request filename must match requestId");

    const auto& target = object->getProperty("instanceId");

    if (!target.isString() || target.toString() != instanceId)
        return refuse("WRONG_INSTANCE", "Request targets a different plugin instance");

    const auto& operation = object->getProperty("operation");

    if (!operation.isString()
        || !(operationNames().contains(operation.toString()) || isProductResourceOperation(operation.toString())))
        return refuse("UNSUPPORTED_OPERATION", "Unsupported MCP operation");

    request.operation = operation.toString();

    const auto& createdAt = object->getProperty("createdAtMs");
    const auto& expiresAt = object->getProperty("expiresAtMs");

    if (!isJsonInteger(createdAt) || !isJsonInteger(expiresAt))
        return refuse("INVALID_REQUEST", "Request timestamps are invalid");

    request.createdAtMs = static_cast<juce::int64>(createdAt);
    request.expiresAtMs = static_cast<juce::int64>(expiresAt);

    if (request.createdAtMs < 1 || request.expiresAtMs <= request.createdAtMs)
        return refuse("INVALID_REQUEST", "Request timestamps are invalid");

    const auto checkedAtMs = now();

    if (request.createdAtMs > checkedAtMs + maxCreatedAheadMs)
        return refuse("INVALID_REQUEST", "Request creation time is in the future");
    if (request.expiresAtMs <= checkedAtMs)
        return refuse("REQUEST_EXPIRED", "Request has expired");

    if (object->hasProperty("expectedRevision"))
    {
        const auto& expected = object->getProperty("expectedRevision");

        if (!isJsonInteger(expected) || static_cast<juce::int64>(expected) < 1)
            return refuse("INVALID_REQUEST", "expectedRevision is invalid");

        request.hasExpectedRevision = true;
        request.expectedRevision = static_cast<juce::int64>(expected);
    }

    if (object->hasProperty("project"))
        request.project = object->getProperty("project").clone();

    if (object->hasProperty("payload"))
    {
        request.payload = object->getProperty("payload").clone();

        if (!request.payload.isObject() || request.payload.getDynamicObject() == nullptr)
            return refuse("INVALID_REQUEST", "payload must be a JSON object");
    }

    if (object->hasProperty("transactionId"))
    {
        const auto& transactionId = object->getProperty("transactionId");

        if (!transactionId.isString() || !satisfiesIdentifierRule(transactionId.toString()))
            return refuse("INVALID_REQUEST", "transactionId is invalid");

        request.transactionId = transactionId.toString();
    }

    if (object->hasProperty("changeId"))
    {
        const auto& changeId = object->getProperty("changeId");

        if (!changeId.isString() || !satisfiesIdentifierRule(changeId.toString()))
            return refuse("INVALID_REQUEST", "changeId is invalid");

        request.changeId = changeId.toString();
    }

    const auto& op = request.operation;
    const bool hasProjectObject = request.project.isObject() && request.project.getDynamicObject() != nullptr;
    const bool hasTransactionId = object->hasProperty("transactionId");
    const bool hasChangeId = object->hasProperty("changeId");

    if ((op == "validate_json" || op == "set_json" || op == "prepare_set") && !hasProjectObject)
        return refuse("INVALID_REQUEST", "This operation requires a project object");
    if ((op == "set_json" || op == "undo" || op == "prepare_set") && !request.hasExpectedRevision)
        return refuse("INVALID_REQUEST", "This operation requires expectedRevision");
    if ((op == "prepare_set" || op == "commit" || op == "finalize" || op == "rollback" || op == "abort_transaction")
        && !hasTransactionId)
        return refuse("INVALID_REQUEST", "This operation requires transactionId");
    if ((op == "set_json" || op == "undo" || op == "prepare_set") && !hasChangeId)
        return refuse("INVALID_REQUEST", "This operation requires changeId");
    if (isProductResourceOperation(op)
        && !(request.payload.isObject() && request.payload.getDynamicObject() != nullptr))
        return refuse("INVALID_REQUEST", "This operation requires a payload object");

    return true;
}

McpPluginBridge::Description McpPluginBridge::presenceDescription() const
{
    auto description = config.describe ? config.describe() : Description();

    if (description.displayName.trim().isEmpty())
    {
        auto name = description.product.trim();

        if (name.isEmpty())
            name = "Plugin";

        const auto sectionName = description.activeSectionName.trim();

        if (sectionName.isNotEmpty())
            name << " - " << sectionName;

        name << " - " << instanceId.substring(0, 8);
        description.displayName = name;
    }

    description.sectionCount = std::max(0, description.sectionCount);

    if (description.writable)
        description.readOnlyReason = {};
    else if (description.readOnlyReason.isEmpty())
        description.readOnlyReason = "INSTANCE_READ_ONLY";

    return description;
}

juce::var McpPluginBridge::makePresence(juce::int64 updatedAtMs) const
{
    const auto description = presenceDescription();
    auto* presence = new juce::DynamicObject();
    const juce::var document(presence);

    presence->setProperty("format", "tavrel-mcp-instance");
    presence->setProperty("version", 1);
    presence->setProperty("instanceId", instanceId);
    presence->setProperty("product", description.product);
    presence->setProperty("pluginVersion", description.pluginVersion);
    presence->setProperty("displayName", description.displayName);
    presence->setProperty("instanceName", description.instanceName);
    presence->setProperty("roleId", description.roleId);
    presence->setProperty("instrumentId", description.instrumentId);
    presence->setProperty("activeSectionName", description.activeSectionName);
    presence->setProperty("sectionCount", description.sectionCount);
    presence->setProperty("writable", description.writable);
    presence->setProperty("readOnlyReason", description.readOnlyReason);
    presence->setProperty("revision", current.revision);
    presence->setProperty("contentRevision", current.contentRevision);
    presence->setProperty("updatedAtMs", updatedAtMs);
    presence->setProperty("leaseUntilMs", updatedAtMs + presenceLeaseMs);
    return document;
}

void McpPluginBridge::publishPresence()
{
    const auto refreshed = refreshSnapshot();

    // Presence must never show a stale revision as if it were current, so
    // nothing is written. A song that cannot be exported (one just over the
    // bridge's size limit) would fail again at once: trying on every tick
    // would keep the message thread busy, so the next try waits a second.
    if (refreshed.failed())
    {
        setLastError(refreshed.getErrorMessage());
        nextPresenceMs = now() + startRetryMs;
        return;
    }

    const auto publishedAtMs = now();
    const auto written = writeJsonFile(presenceFile, makePresence(publishedAtMs), maxPresenceBytes);
    setLastError(written.wasOk() ? juce::String() : written.getErrorMessage());
    nextPresenceMs = publishedAtMs + presenceIntervalMs;
}

juce::Result McpPluginBridge::writeJsonFile(const juce::File& target, const juce::var& document, size_t maxBytes,
                                            size_t* textBytes) const
{
    if (isSymbolicLink(target))
        return juce::Result::fail("MCP output path cannot be a symbolic link: " + target.getFullPathName());

    const auto folder = target.getParentDirectory();
    const auto created = createPrivateFolder(folder);

    if (created.failed())
        return juce::Result::fail("Could not create MCP output folder: " + created.getErrorMessage());

    if (isSymbolicLink(folder) || !folder.isDirectory())
        return juce::Result::fail("MCP output folder is not a real directory: " + folder.getFullPathName());

    if (!makeOwnerWritable(folder))
        return juce::Result::fail("Could not make MCP bridge folder writable: " + folder.getFullPathName());

    const auto text = jsonText(document);
    const auto size = utf8Size(text);

    if (textBytes != nullptr)
        *textBytes = size;

    if (size > maxBytes)
        return juce::Result::fail(outputLimitMessage(maxBytes));

    // A new 0600 file beside the target, renamed into place: readers see the
    // old document or the new one, never part of one. Nothing of the bridge
    // outlives its instance, so the files need not survive a power cut, and
    // skipping the disk flushes keeps a tick of 32 answers short.
    const auto staged = writeFileAtomically(target, text, Durability::processLifetime);

    if (staged.failed())
        return juce::Result::fail("Could not publish MCP JSON file: " + target.getFullPathName());

    return juce::Result::ok();
}

juce::var McpPluginBridge::makeResponse(const Request& request, bool ok, bool contentChanged,
                                        const juce::String& changeId, const juce::var& project,
                                        const juce::String& errorCode, const juce::String& errorMessage,
                                        const juce::var& payload) const
{
    auto* response = new juce::DynamicObject();
    const juce::var document(response);

    response->setProperty("format", "tavrel-mcp-response");
    response->setProperty("version", 1);
    response->setProperty("requestId", request.requestId);
    response->setProperty("instanceId", instanceId);
    response->setProperty("operation", request.operation);
    response->setProperty("ok", ok);
    response->setProperty("revision", current.revision);
    response->setProperty("contentRevision", current.contentRevision);
    response->setProperty("contentChanged", contentChanged);
    response->setProperty("changeId", changeId);
    response->setProperty("project", project.isObject() ? project : juce::var());
    response->setProperty("payload", payload.isObject() ? payload : emptyObject());
    response->setProperty("errorCode", errorCode);
    response->setProperty("errorMessage", errorMessage);
    return document;
}

juce::var McpPluginBridge::makeErrorResponse(const Request& request, const juce::String& changeId,
                                             const juce::String& errorCode, const juce::String& errorMessage) const
{
    return makeResponse(request, false, false, changeId, {}, errorCode, errorMessage);
}

const juce::var* McpPluginBridge::findCachedResponse(const juce::String& requestId) const
{
    for (const auto& entry : responseCache)
        if (entry.requestId == requestId)
            return &entry.response;

    return nullptr;
}

void McpPluginBridge::cacheResponse(const juce::String& requestId, const juce::var& response, size_t textBytes)
{
    responseCache.push_back({requestId, response, textBytes});
    cachedResponseBytes += textBytes;

    // The newest answer always stays, however large: it is the one a retry asks for.
    while (responseCache.size() > maxCachedResponses
           || (responseCache.size() > 1 && cachedResponseBytes > maxCachedResponseBytes))
    {
        cachedResponseBytes -= responseCache.front().textBytes;
        responseCache.pop_front();
    }
}

juce::var McpPluginBridge::dispatch(const Request& request)
{
    if (isProductResourceOperation(request.operation))
        return makeErrorResponse(request, request.changeId, "UNSUPPORTED_OPERATION",
                                 "Product resource operations are not supported by this plugin");

    const auto refreshed = refreshSnapshot();

    if (refreshed.failed())
    {
        const auto& message = refreshed.getErrorMessage();
        return makeErrorResponse(request, request.changeId,
                                 message.containsIgnoreCase("4 MB") ? "MESSAGE_TOO_LARGE" : "EXPORT_FAILED", message);
    }

    if (request.operation == "get_json")
        return makeResponse(request, true, false, {}, current.json, {}, {});

    return dispatchOperation(request);
}

} // namespace tavrel
