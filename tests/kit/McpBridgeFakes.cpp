#include "McpBridgeFakes.h"

#include "engine/SectionCompiler.h"
#include "engine/StarterProject.h"
#include "kit/Json.h"
#include "model/ProjectJson.h"
#include "model/ProjectValidation.h"

#include <sys/stat.h>

namespace Dunvane::mcptest
{
JsonProjectFake::JsonProjectFake(juce::var initialProject) : project(std::move(initialProject))
{
    description.product = "Dunvane";
    description.pluginVersion = "1.3.9";
    description.displayName = "Dunvane - Amber Falcon";
    description.instanceName = "Amber Falcon";
    description.activeSectionName = "Verse";
    description.sectionCount = 1;
}

Bridge::Config JsonProjectFake::makeConfig(const juce::File& rootFolder, const juce::StringArray& ignoredKeys)
{
    Bridge::Config config;
    config.exportJson = [this]
    {
        ++exportCalls;
        return exportOverride ? exportOverride() : project.clone();
    };
    config.validateJson = [this](const juce::var& candidate)
    {
        validated.push_back(candidate);
        return validateResult;
    };
    config.applyJson = [this](const juce::var& candidate)
    {
        applied.push_back(candidate);

        if (applyOverride)
            return applyOverride(candidate, project);

        project = candidate.clone();
        return juce::Result::ok();
    };

    if (normalise)
    {
        config.normaliseJson = [this](const juce::var& candidate, juce::var& output)
        {
            normalised.push_back(candidate);
            return normalise(candidate, output);
        };
    }

    config.describe = [this] { return description; };
    config.onProjectChanged = [this](const juce::String& changeId) { changeNotices.add(changeId); };
    config.revisionIgnoredKeys = ignoredKeys;
    config.rootFolder = rootFolder;
    return config;
}

void JsonProjectFake::editInEditor(const juce::String& key, const juce::var& value)
{
    project = withProperty(project, key, value);
}

void JsonProjectFake::failApplyWithoutChange(const juce::String& message)
{
    applyOverride = [message](const juce::var&, juce::var&) { return juce::Result::fail(message); };
}

void JsonProjectFake::storeInsteadOnApply(std::function<juce::var(const juce::var&)> transform)
{
    applyOverride = [transform = std::move(transform)](const juce::var& candidate, juce::var& stored)
    {
        stored = transform(candidate);
        return juce::Result::ok();
    };
}

ModelProjectFake::ModelProjectFake() : project(Dunvane::makeDefaultProject())
{
    project.name = "Amber Falcon";
}

Bridge::Config ModelProjectFake::makeConfig(const juce::File& rootFolder)
{
    Bridge::Config config;
    config.exportJson = [this] { return Dunvane::projectToJson(project); };
    config.validateJson = [](const juce::var& candidate)
    {
        auto parsed = Dunvane::makeDefaultProject();
        const auto read = Dunvane::parseProject(candidate, parsed);

        if (read.failed())
            return read;

        std::shared_ptr<const Dunvane::CompiledProject> compiled;
        return Dunvane::compileProject(parsed, compiled);
    };
    config.applyJson = [this](const juce::var& candidate)
    {
        applied.push_back(candidate);
        auto parsed = Dunvane::makeDefaultProject();
        const auto read = Dunvane::parseProject(candidate, parsed);

        if (read.wasOk())
            project = parsed;

        return read;
    };
    config.normaliseJson = [](const juce::var& candidate, juce::var& output)
    {
        auto parsed = Dunvane::makeDefaultProject();
        auto result = Dunvane::parseProject(candidate, parsed);

        if (result.wasOk())
            result = Dunvane::validateProject(parsed);
        if (result.wasOk())
            output = Dunvane::projectToJson(parsed);

        return result;
    };
    config.describe = [this]
    {
        Bridge::Description description;
        description.product = "Dunvane";
        description.pluginVersion = "1.3.9";
        description.displayName = "Dunvane - " + project.name;
        description.instanceName = project.name;

        if (const auto* section = project.currentSection())
            description.activeSectionName = section->name;

        description.sectionCount = static_cast<int>(project.sections.size());
        description.writable = true;
        return description;
    };
    config.onProjectChanged = [this](const juce::String& changeId) { changeNotices.add(changeId); };
    config.revisionIgnoredKeys = juce::StringArray("activeSectionIndex");
    config.rootFolder = rootFolder;
    return config;
}

juce::var makeRequest(const juce::String& requestId, const juce::String& instanceId, const juce::String& operation,
                      juce::int64 nowMs)
{
    auto* request = new juce::DynamicObject();
    const juce::var document(request);
    request->setProperty("format", "tavrel-mcp-request");
    request->setProperty("version", 1);
    request->setProperty("requestId", requestId);
    request->setProperty("instanceId", instanceId);
    request->setProperty("operation", operation);
    request->setProperty("createdAtMs", nowMs);
    request->setProperty("expiresAtMs", nowMs + 60000);
    return document;
}

void writeRequestFile(const juce::File& file, const juce::var& document)
{
    writeRawFile(file, tavrel::json::toString(document, false));
}

void writeRawFile(const juce::File& file, const juce::String& text)
{
    file.replaceWithText(text, false, false, nullptr);
}

juce::var readJsonFile(const juce::File& file)
{
    juce::var value;

    if (!file.existsAsFile() || tavrel::json::parse(file.loadFileAsString(), value).failed())
        return {};

    return value;
}

juce::var withProperty(const juce::var& object, const juce::String& key, const juce::var& value)
{
    auto copy = object.clone();
    copy.getDynamicObject()->setProperty(key, value);
    return copy;
}

int permissionsOf(const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : 0;
}
} // namespace Dunvane::mcptest
