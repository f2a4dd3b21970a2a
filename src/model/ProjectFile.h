#pragma once

#include "model/ProjectJsonSize.h"

#include <juce_core/juce_core.h>

#include <cstddef>

// A song of the project library on disk: one JSON object on one line with a
// small header ("format", "version", "plugin", "projectId", "name",
// "description", "savedAt") around the song's project JSON ("project").
//
// Library files are outside input: anything may have put anything in the
// folder, so every read is capped, refuses links and other non-regular files,
// checks its UTF-8 and parses through the guarded JSON reader. Nothing here
// throws, and on failure no output and no file is changed.

namespace Dunvane
{
// Larger files are neither read nor written: a song's own JSON may take 4 MiB,
// the header and the one-line form need far less than the megabyte on top.
inline constexpr size_t projectFileByteLimit = projectJsonByteLimit + 1048576;

// The checked header of a library file. The texts are trimmed; project is the
// file's "project" object as read, not converted.
struct ProjectFile
{
    juce::String projectId;
    juce::String name;
    juce::String description;
    juce::String savedAt;
    juce::var project;
};

// Builds the file object for a song (its project JSON), the checks first:
// the song must read as a Project, the id must pass isValidProjectId and the
// trimmed name must not be empty. An empty (or blank) savedAt stands for now.
juce::Result buildProjectFile(const juce::String& projectId, const juce::String& name, const juce::String& description,
                              const juce::var& project, juce::var& out, const juce::String& savedAt);

// Reads and checks a library file; digest receives the SHA-256 of its bytes
// (64 lower-case hex digits). A missing, empty, over-large, linked or
// non-regular file, or one whose bytes are not UTF-8, gives "Could not read
// project file".
juce::Result readProjectFile(const juce::File& file, ProjectFile& out, juce::String& digest);

// Checks a parsed file object; out is written only on success.
juce::Result validateProjectFile(const juce::var& value, ProjectFile& out);

// Whether the trimmed text is a UUID in its 36-character dashed form, in
// either case.
bool isValidProjectId(const juce::String& text);

// The project id of a readable, valid library file; empty otherwise.
juce::String getProjectFileId(const juce::File& file);

// The SHA-256 of the file's bytes, or empty when nothing is there. A file
// that is there but cannot be read (a link, a FIFO, too large) gives a text
// that equals no digest, so it never passes for the file that was saved.
juce::String hashProjectFile(const juce::File& file);

// The SHA-256 of bytes as hashProjectFile writes it.
juce::String projectFileDigest(const void* data, size_t size);

// Writes the file object as one line of JSON in place of target, through a
// staged file (mode 0600; a link at target is replaced, not followed), and
// gives the digest of the bytes written. Refuses a text over
// projectFileByteLimit, which could never be read back.
juce::Result writeProjectFileObject(const juce::File& target, const juce::var& fileObject, juce::String& digest);
} // namespace Dunvane
