/*
 * Builds, checks, reads, writes and fingerprints the library's project files. Saving goes through
 * buildProjectFile to get the file object and then writeProjectFileObject to put it on disk;
 * loading goes through readProjectFile, which takes raw bytes to text, to JSON and then to
 * validateProjectFile. Both directions run the song through parseProject, so a song that cannot be
 * read as a Project is refused on the way out as well as on the way in. Digests are taken over the
 * file's bytes, which lets the digest from a read or write be compared with a later
 * hashProjectFile.
 */
#include "model/ProjectFile.h"

#include "kit/Json.h"
#include "kit/PlatformFiles.h"
#include "model/ProjectJson.h"

#include <juce_cryptography/juce_cryptography.h>

namespace Dunvane
{
namespace
{
// The member names as they stand in the file. Building and validating share them, so changing a
// text here makes files already saved fail validation.
const juce::Identifier formatKey{"format"};
const juce::Identifier versionKey{"version"};
const juce::Identifier pluginKey{"plugin"};
const juce::Identifier projectIdKey{"projectId"};
const juce::Identifier nameKey{"name"};
const juce::Identifier descriptionKey{"description"};
const juce::Identifier savedAtKey{"savedAt"};
const juce::Identifier projectKey{"project"};

constexpr const char* formatName = "tavrel-plugin-project";
constexpr const char* pluginName = "Dunvane";
constexpr int fileVersion = 2;

// Stands for a file that is there but could not be read: no digest is ever
// this text, so such a file never passes for the one that was saved.
constexpr const char* unreadableDigest = "unreadable";

bool isExactString(const juce::var& value, const char* expected)
{
    // The type test comes first because toString() would also turn a number or boolean into text.
    return value.isString() && value.toString() == expected;
}

// A string that still holds something after trimming.
bool isFilledString(const juce::var& value)
{
    return value.isString() && value.toString().trim().isNotEmpty();
}

// JUCE's isObject() is true for arrays as well.
bool isJsonObject(const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

juce::Result checkSong(const juce::var& project)
{
    // The parsed song is thrown away and only the verdict kept: the file carries the project JSON
    // as it was given, even in an older version.
    Project song;
    return parseProject(project, song);
}
} // namespace

bool isValidProjectId(const juce::String& text)
{
    const auto id = text.trim();
    if (id.length() != 36)
        return false;
    for (int i = 0; i < 36; ++i)
    {
        const auto c = id[i];
        const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
        // Dashes belong at 8, 13, 18 and 23, which makes groups of 8, 4, 4, 4 and 12 hex digits.
        // Any hex digit will do in any group.
        if (dashPlace ? c != '-' : juce::CharacterFunctions::getHexDigitValue(c) < 0)
            return false;
    }
    return true;
}

juce::Result buildProjectFile(const juce::String& projectId, const juce::String& name, const juce::String& description,
                              const juce::var& project, juce::var& out, const juce::String& savedAt)
{
    // The song's own message goes back as it is, since it names the JSON path of the fault.
    if (auto song = checkSong(project); song.failed())
        return song;
    if (!isValidProjectId(projectId))
        return juce::Result::fail("Project ID is missing or invalid");
    if (name.trim().isEmpty())
        return juce::Result::fail("Project name is missing");

    const auto stamp = savedAt.trim();
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty(formatKey, formatName);
    object->setProperty(versionKey, fileVersion);
    object->setProperty(pluginKey, pluginName);
    object->setProperty(projectIdKey, projectId.trim());
    object->setProperty(nameKey, name.trim());
    object->setProperty(descriptionKey, description.trim());
    object->setProperty(savedAtKey, stamp.isNotEmpty() ? stamp : juce::Time::getCurrentTime().toISO8601(true));
    object->setProperty(projectKey, project);
    // The var takes over the reference-counted object. It comes after all checks, so a refused
    // song leaves out untouched.
    out = juce::var(object.release());
    return juce::Result::ok();
}

juce::Result validateProjectFile(const juce::var& value, ProjectFile& out)
{
    if (!isJsonObject(value))
        return juce::Result::fail("Invalid project file");

    // Looking up an absent member gives a void var, so a missing key fails the same type test as a
    // wrong one.
    const auto& members = value.getDynamicObject()->getProperties();
    if (!isExactString(members[formatKey], formatName))
        return juce::Result::fail("Not an TAVREL project");

    // 2.0 and "2" are refused: only the integer was ever written.
    const auto& version = members[versionKey];
    if (!(version.isInt() || version.isInt64()) || static_cast<juce::int64>(version) != fileVersion)
        return juce::Result::fail("Unsupported project version");

    if (!isExactString(members[pluginKey], pluginName))
        return juce::Result::fail("Project belongs to another plugin");

    const auto& projectId = members[projectIdKey];
    if (!projectId.isString() || !isValidProjectId(projectId.toString()))
        return juce::Result::fail("Project ID is missing or invalid");

    const auto& name = members[nameKey];
    if (!isFilledString(name))
        return juce::Result::fail("Project name is missing");

    const auto& description = members[descriptionKey];
    // Unlike the name, the description may be empty, but it must be there as a string.
    if (!description.isString())
        return juce::Result::fail("Project description is invalid");

    const auto& savedAt = members[savedAtKey];
    if (!isFilledString(savedAt))
        return juce::Result::fail("Project timestamp is missing");

    const auto& project = members[projectKey];
    if (!isJsonObject(project))
        return juce::Result::fail("Project data is missing");
    if (auto song = checkSong(project); song.failed())
        return song;

    // Filled only once every check has passed, so a caller's earlier header survives a bad file.
    out.projectId = projectId.toString().trim();
    out.name = name.toString().trim();
    out.description = description.toString().trim();
    out.savedAt = savedAt.toString().trim();
    out.project = project;
    return juce::Result::ok();
}

juce::Result readProjectFile(const juce::File& file, ProjectFile& out, juce::String& digest)
{
    const auto unreadable = juce::Result::fail("Could not read project file");

    juce::MemoryBlock bytes;
    if (tavrel::readRegularFile(file, projectFileByteLimit, bytes).failed() || bytes.isEmpty())
        return unreadable;

    juce::String text;
    if (tavrel::textFromFileBytes(file, bytes, text).failed())
        return unreadable;

    juce::var parsed;
    if (auto json = tavrel::json::parse(text, parsed); json.failed())
        return json;

    if (auto checked = validateProjectFile(parsed, out); checked.failed())
        return checked;

    // Taken over the raw bytes, not the decoded text, so that it equals what hashProjectFile gives
    // for the unchanged file.
    digest = projectFileDigest(bytes.getData(), bytes.getSize());
    return juce::Result::ok();
}

juce::String getProjectFileId(const juce::File& file)
{
    ProjectFile header;
    juce::String digest;
    return readProjectFile(file, header, digest).wasOk() ? header.projectId : juce::String();
}

juce::String projectFileDigest(const void* data, size_t size)
{
    return juce::SHA256(data, size).toHexString();
}

juce::String hashProjectFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    bool missing = false;
    // Only a missing file gives the empty text; every other failed read gives the marker.
    if (tavrel::readRegularFile(file, projectFileByteLimit, bytes, &missing).failed())
        return missing ? juce::String() : juce::String(unreadableDigest);
    // An empty file gets an ordinary digest here, although readProjectFile refuses it.
    return projectFileDigest(bytes.getData(), bytes.getSize());
}

juce::Result writeProjectFileObject(const juce::File& target, const juce::var& fileObject, juce::String& digest)
{
    const auto text = tavrel::json::toString(fileObject, true);
    // The limit counts UTF-8 bytes, not characters, as the read side does.
    const auto size = text.getNumBytesAsUTF8();
    if (size > projectFileByteLimit)
        return juce::Result::fail("Project file exceeds the size limit");

    if (auto written = tavrel::writeFileAtomically(target, text.toRawUTF8(), size); written.failed())
        return written;

    // Set only after the write succeeded, over the same bytes and length that were written.
    digest = projectFileDigest(text.toRawUTF8(), size);
    return juce::Result::ok();
}
} // namespace Dunvane
