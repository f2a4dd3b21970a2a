/*
 * Moves the song between the processor and JSON project files. Library saves, copies and saves
 * made before a load all end in writeProjectFile, which reports success as an empty string and
 * failure as the message to show. It updates the processor's record of the loaded file only after
 * the file is written, and loadProjectFile does so only after the song is applied. Both then call
 * markProjectClean, which takes the song as it stands at that moment as the new baseline.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"
#include "kit/FileNames.h"
#include "kit/PlatformFiles.h"
#include "model/ProjectFile.h"
#include "model/ProjectJson.h"
#include "ui/dialogs/ProjectDirtyOverlay.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/editor/ProjectLibraryFiles.h"

// Project file commands: the library's save, save a copy, load and delete, and
// the baseline that tells whether the song has unsaved changes. The loaded
// project's record lives in the processor, so that an editor opened later
// still knows what the song was loaded from.

namespace
{
// The library file a trimmed project name is saved to, or none when the name
// makes no file name.
juce::File libraryTarget(const juce::File& folder, const juce::String& name)
{
    const auto fileName = tavrel::legalFileName(name, ".json", {});
    return fileName.isEmpty() ? juce::File() : tavrel::directChildFile(folder, fileName);
}
} // namespace

// The baseline is the exported song parsed again, not a plain copy, so it holds what survives the
// JSON form. If parsing fails there is no baseline. Call this only when the song and the file
// agree.
void DunvaneAudioProcessorEditor::markProjectClean()
{
    auto baseline = std::make_shared<Dunvane::Project>();
    if (Dunvane::parseProject(processor.exportProjectJson(), *baseline).wasOk())
        processor.cleanBaseline = std::move(baseline);
    else
        processor.cleanBaseline = nullptr;
    projectDirty = false;
    lastComparisonMs = nowMs();
    if (projectLibrary != nullptr)
        projectLibrary->setCurrentProject(loadedProjectKey(), false);
}

// The library identifies a project by its full path. An empty key means that no file is loaded.
juce::String DunvaneAudioProcessorEditor::loadedProjectKey() const
{
    const auto& file = processor.currentProjectFile;
    return file == juce::File() ? juce::String() : file.getFullPathName();
}

// Without a stored name the file name serves: "Dawn.json" gives "Dawn". With no file either, the
// result is empty, which callers must allow for.
juce::String DunvaneAudioProcessorEditor::loadedProjectName() const
{
    return processor.currentProjectName.isNotEmpty() ? processor.currentProjectName
                                                     : processor.currentProjectFile.getFileNameWithoutExtension();
}

// Shows the message in the editor and, if there is a library overlay, in its status line too.
void DunvaneAudioProcessorEditor::showLibraryError(const juce::String& message)
{
    showError(message);
    if (projectLibrary != nullptr)
        projectLibrary->setStatus(message, true);
}

// Checks the target, validates the song, writes the file and only then touches the processor's
// record, so a failure at any step leaves the record as it was. An existing target is refused
// unless overwrite is true.
juce::String DunvaneAudioProcessorEditor::writeProjectFile(const juce::String& name, const juce::String& description,
                                                           const juce::File& target, bool overwrite)
{
    const auto trimmedName = name.trim();
    const auto trimmedDescription = description.trim();
    if (trimmedName.isEmpty())
        return "Project name required.";

    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory() && tavrel::createPrivateFolder(folder).failed())
        return "Could not create project folder.";

    // The file this song came from may have been changed or removed by
    // another program since: writing over it would lose that work.
    const auto& loadedFile = processor.currentProjectFile;
    // Applies only when saving back to the loaded file and its hash is known. Any other target is
    // covered by the overwrite rule below.
    if (loadedFile != juce::File() && processor.loadedHash.isNotEmpty() && target == loadedFile)
    {
        // An empty digest is taken to mean that the file is gone. A digest that differs from the
        // one kept at the last load or save means its contents have changed since.
        const auto digest = Dunvane::hashProjectFile(target);
        if (digest.isEmpty())
            return "Project was deleted outside Dunvane. Save with a new name.";
        if (digest != processor.loadedHash)
            return "Project changed outside Dunvane. Reload it before saving.";
    }

    // Read before the write, because afterwards the file exists in either case. The id and the
    // messages below depend on it.
    const auto existed = target.exists();
    if (existed && !overwrite)
        return "Project already exists.";

    const auto json = processor.exportProjectJson();
    if (auto valid = processor.validateProjectJson(json); valid.failed())
        return "Current project is invalid: " + valid.getErrorMessage();

    // Overwriting keeps the id already in the file. A new file, or one that yields no id, gets a
    // fresh one.
    auto projectId = existed ? Dunvane::getProjectFileId(target) : juce::String();
    if (projectId.isEmpty())
        projectId = juce::Uuid().toDashedString();

    juce::var fileObject;
    if (auto built = Dunvane::buildProjectFile(projectId, trimmedName, trimmedDescription, json, fileObject, {});
        built.failed())
        return built.getErrorMessage();

    juce::String digest;
    // Also fills in the digest, which becomes the loaded hash below.
    if (Dunvane::writeProjectFileObject(target, fileObject, digest).failed())
        return "Could not save project.";

    // From here on the song belongs to the target. The new hash lets the next save recognise its
    // own file; with the old one it would be refused as changed outside.
    processor.currentProjectFile = target;
    processor.loadedHash = digest;
    processor.currentProjectName = trimmedName;
    processor.loadedDescription = trimmedDescription;
    processor.writeProjectEdits();
    markProjectClean();
    showStatus((existed ? "Project overwritten: " : "Project saved: ") + trimmedName);
    if (projectLibrary != nullptr)
    {
        projectLibrary->setStatus((existed ? "Overwritten: " : "Saved: ") + trimmedName, false);
        // The list is read from disk again, because the save may have added a file or changed a
        // name.
        projectLibrary->setProjects(
            Dunvane::makeProjectEntries(Dunvane::getSortedProjectFiles(Dunvane::getProjectsFolder())),
            target.getFullPathName());
        projectLibrary->setCurrentProject(target.getFullPathName(), false);
    }
    return {};
}

// Finds the file for a project name and passes it to saveProjectFile. It may pick a file whose
// name differs from the project's.
void DunvaneAudioProcessorEditor::saveProjectToLibrary(const juce::String& name, const juce::String& description)
{
    const auto trimmedName = name.trim();
    const auto folder = Dunvane::getProjectsFolder();
    // Catches both an empty name and one that makes no legal file name.
    if (libraryTarget(folder, trimmedName) == juce::File())
    {
        showLibraryError("Project name required");
        return;
    }
    if (!folder.isDirectory() && tavrel::createPrivateFolder(folder).failed())
    {
        showLibraryError("Could not create project folder");
        return;
    }

    // A name picks the file it belongs to: the loaded project's, else the
    // file whose project goes by that name, whatever the file is called.
    auto target = libraryTarget(folder, trimmedName);
    // The comparison ignores case. If "Old.json" holds a project named "Dawn", saving as "dawn"
    // goes to "Old.json" and not to a second file. When several entries share the name, the last
    // one in the list is taken.
    if (processor.currentProjectFile.existsAsFile() && processor.currentProjectName.equalsIgnoreCase(trimmedName))
        target = processor.currentProjectFile;
    else
        for (const auto& entry : Dunvane::makeProjectEntries(Dunvane::getSortedProjectFiles(folder)))
            if (entry.name.equalsIgnoreCase(trimmedName))
                target = entry.file;

    // Whether the target exists now decides both if the user is asked and if overwriting is
    // allowed.
    saveProjectFile(trimmedName, description, target, target.exists());
}

void DunvaneAudioProcessorEditor::saveProjectFile(const juce::String& name, const juce::String& description,
                                                  const juce::File& target, bool targetExists)
{
    // The values are captured as copies, because the answer may come after the caller's references
    // are gone. If targetExists is false and the file appears before the write, writeProjectFile
    // refuses it instead of replacing it.
    auto write = [this, name, description, target, targetExists]
    {
        if (const auto error = writeProjectFile(name, description, target, targetExists); error.isNotEmpty())
            showLibraryError(error);
    };
    // The question names the file, which need not be called after the project.
    if (targetExists && projectLibrary != nullptr && projectLibrary->isVisible())
        projectLibrary->confirmOverwrite(target.getFileName(), std::move(write));
    else
        write();
}

// Passes false for overwrite, so a copy cannot replace an existing project. The follow-up step
// runs only after a successful save, and the error text goes back to the caller to show.
juce::String DunvaneAudioProcessorEditor::saveProjectAs(const juce::String& name, const juce::String& description,
                                                        const std::function<void()>& then)
{
    const auto trimmedName = name.trim();
    const auto target = libraryTarget(Dunvane::getProjectsFolder(), trimmedName);
    if (target == juce::File())
        return "Project name required.";
    auto error = writeProjectFile(trimmedName, description, target, false);
    if (error.isEmpty() && then)
        then();
    return error;
}

// Loads at once when nothing would be lost. Otherwise the load is handed to the dirty overlay as a
// continuation, and this method returns before the user has decided.
void DunvaneAudioProcessorEditor::runAfterProjectDirtyDecision(const juce::File& file)
{
    auto load = [this, file]
    {
        if (loadProjectFile(file) && projectLibrary != nullptr)
            projectLibrary->close();
    };
    if (!hasUnsavedChanges())
    {
        load();
        return;
    }
    // Without the overlay there is no way to ask, so the load is refused and the song kept.
    if (projectDirtyOverlay == nullptr)
    {
        showError("Save or discard the current project first");
        return;
    }

    const auto name = loadedProjectName();
    // A failed save returns its message and skips the load, so the unsaved song is not replaced.
    auto saveInPlace = [this, load]() -> juce::String
    {
        if (processor.currentProjectFile == juce::File())
            return "No current project to save.";
        auto error =
            writeProjectFile(loadedProjectName(), processor.loadedDescription, processor.currentProjectFile, true);
        if (error.isEmpty())
            load();
        return error;
    };
    auto saveCopy = [this, load](const juce::String& copyName, const juce::String& copyDescription)
    { return saveProjectAs(copyName, copyDescription, load); };
    // The suggested copy name for "Dawn" is "Dawn Copy"; a song without a name gets "Untitled
    // Project". The last callback loads without saving.
    projectDirtyOverlay->open(name, processor.currentProjectFile.existsAsFile(),
                              name.isNotEmpty() ? name + " Copy" : juce::String("Untitled Project"),
                              processor.loadedDescription, std::move(saveInPlace), std::move(saveCopy),
                              std::move(load));
}

bool DunvaneAudioProcessorEditor::loadProjectFile(const juce::File& file)
{
    Dunvane::ProjectFile header;
    juce::String digest;
    // Reading, validating and applying each return early on failure, before the undo history or
    // the file record is touched.
    if (auto read = Dunvane::readProjectFile(file, header, digest); read.failed())
    {
        showLibraryError(read.getErrorMessage());
        return false;
    }
    if (auto valid = processor.validateProjectJson(header.project); valid.failed())
    {
        showLibraryError(valid.getErrorMessage());
        return false;
    }
    if (auto applied = processor.applyProjectJson(header.project, false); applied.failed())
    {
        showLibraryError(applied.getErrorMessage());
        return false;
    }

    // The older undo steps belong to the previous song and must not be applied to the new one.
    processor.undoManager.clearUndoHistory();
    processor.notifyHostOfActiveSection();
    // All four values describe the same file and have to change together, or a later save would
    // check the wrong hash or offer the wrong name.
    processor.currentProjectFile = file;
    processor.loadedHash = digest;
    processor.currentProjectName = header.name;
    processor.loadedDescription = header.description;
    processor.writeProjectEdits();
    // Reset before the sync, because the new song may have fewer patterns than the old one.
    shownPatternIndex = 0;
    syncFromProject();
    repaint();
    // Comes after the new song is applied, since it takes the processor's current song as the
    // baseline.
    markProjectClean();
    showStatus("Project loaded: " + header.name);
    return true;
}

void DunvaneAudioProcessorEditor::deleteProject(const juce::File& file)
{
    // The name is read from the file, so it has to be fetched before the file is deleted.
    const auto name = ProjectLibraryEntry::fromFile(file).name;
    if (!file.deleteFile())
    {
        showLibraryError("Could not delete project");
        return;
    }

    // The song was saved in the file just deleted: it is saved nowhere now.
    if (file == processor.currentProjectFile)
    {
        // The song itself stays open. Only its link to the file and its baseline are dropped.
        processor.currentProjectFile = juce::File();
        processor.loadedHash.clear();
        processor.currentProjectName.clear();
        processor.loadedDescription.clear();
        processor.cleanBaseline = nullptr;
    }
    // Worked out again after the baseline may have been dropped, and passed on to the library
    // below.
    projectDirty = hasUnsavedChanges();
    showStatus("Project deleted: " + name);
    if (projectLibrary != nullptr)
    {
        projectLibrary->setStatus("Deleted: " + name, false);
        projectLibrary->setProjects(
            Dunvane::makeProjectEntries(Dunvane::getSortedProjectFiles(Dunvane::getProjectsFolder())));
        projectLibrary->setCurrentProject(loadedProjectKey(), projectDirty);
    }
}
