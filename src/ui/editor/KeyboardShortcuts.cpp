/*
 * Turns a key press into one Shortcut kind, then carries it out on the undo manager, the sustain
 * lane or the timeline canvas. keyPressed asks classifyShortcut for the kind and then works
 * through a series of gates: text fields, dialogs, overlays and the focused lane. The order of the
 * gates decides which of them gets the key. Returning true consumes the key even where nothing
 * changed, and false leaves it to whoever handles it next. The velocity and length cases rely on
 * classification having ruled out the -1 that their lookup helpers give for other keys.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"
#include "kit/ui/WelcomeDialog.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/ProjectDirtyOverlay.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/editor/HelpOverlay.h"
#include "ui/timeline/TimelineCanvas.h"

// Keyboard shortcuts: which keys the editor takes, and where it sends them.

bool DunvaneAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    // The host's transport owns the space bar.
    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        // Tested by key code before modifiers are read, so Shift+Space is given up as well.
        giveAwayKeyboardFocus();
        return false;
    }

    const auto kind = classifyShortcut(key);
    if (kind == Shortcut::none)
        return false;

    // A TextEditor may sit deep inside another component, so the walk climbs from the focused
    // component up to this editor. With nothing focused the loop doesn't run and typing stays
    // false.
    auto typing = false;
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr && c != this;
         c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*>(c) != nullptr)
            typing = true;

    // These dialogs get undo and delete too, so this has to come before the busy test, which would
    // swallow them. The null check matters: without it, a dialog that doesn't exist would match
    // "nothing is modal".
    if (auto* modal = juce::Component::getCurrentlyModalComponent();
        modal != nullptr
        && (modal == activeToolPanel.get() || modal == midiImportDialog.get() || modal == cantheraImportDialog.get()
            || modal == referenceDialog.get()))
        return false;

    const auto shows = [](const juce::Component* c) { return c != nullptr && c->isVisible(); };
    const auto busy = typing || sectionNameEditor.isVisible() || shows(helpOverlay.get()) || shows(projectLibrary.get())
                      || shows(projectDirtyOverlay.get()) || shows(welcomeDialog.get());
    // Cut and paste are not in this group, so with an overlay in front they are passed on, while
    // these four are swallowed.
    const auto editsSong =
        kind == Shortcut::undo || kind == Shortcut::redo || kind == Shortcut::duplicate || kind == Shortcut::remove;

    // A field or overlay in front may use the other keys; these never edit
    // the song behind it.
    if (busy)
        return editsSong;

    // Undo, redo, duplicate and remove still reach the song past the ideas panel or another modal
    // component.
    if (!editsSong
        && (shows(ideasPanel.get()) || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0))
        return false;

    if (kind == Shortcut::undo || kind == Shortcut::redo)
    {
        // Runs before either direction is applied. The key counts as handled even if there is no
        // step to take.
        settleKnobEditsForUndo();
        if (kind == Shortcut::redo)
            processor.undoManager.redo();
        else
            processor.undoManager.undo();
        return true;
    }

    auto& canvas = *timelineCanvas;
    // Asks for focus on the lane itself, not its children. Duplicate is swallowed here so that it
    // can't copy notes while the lane has focus, and the remaining kinds are passed on. Undo and
    // redo were dealt with above and work from the lane too.
    if (sustainLane.hasKeyboardFocus(false))
    {
        if (kind == Shortcut::remove)
        {
            sustainLane.removeSelectedHold();
            return true;
        }
        return kind == Shortcut::duplicate;
    }

    switch (kind)
    {
    // Without a focused note the arrow is left unconsumed.
    case Shortcut::arrow: return canvas.focusedNoteIndex >= 0 && canvas.keyPressed(key);

    case Shortcut::velocity:
    {
        const auto velocity = shortcutVelocity(key);
        // The three possible values map to one word each: 127 is accent, 70 is ghost and 100 is
        // normal.
        const auto level = velocity >= 127 ? "accent" : (velocity <= 70 ? "ghost" : "normal");
        const auto label = juce::String(level) + " (" + juce::String(velocity) + ")";
        if (canvas.chooseVelocity(velocity))
            showStatus("Selected notes set to " + label + ".");
        else
            showStatus("Velocity " + label + ": the next drawn notes take it.");
        return true;
    }

    case Shortcut::length:
    {
        // Between 0 and 4 here, because the key was classified with the same function.
        const auto index = shortcutLengthIndex(key);
        const auto name = TimelineCanvas::lengthChoiceName(index) + (canvas.ownSnapBeats.has_value() ? "T" : "");
        if (canvas.chooseLength(index))
            showStatus("Note length " + name + ": the selected notes and the next drawn notes.");
        else
            showStatus("Note length " + name + ": the next drawn notes take it.");
        return true;
    }

    case Shortcut::selectAll: return canvas.keyPressed(key);

    case Shortcut::copy:
        // An empty selection gives no message, but the key is still consumed.
        if (canvas.copySelectedNotes())
            showStatus("Notes copied. Cmd/Ctrl+V pastes them after the copied notes.");
        return true;

    case Shortcut::cut:
        // A following paste puts the notes back where they were.
        if (canvas.mayBeEdited() && canvas.copySelectedNotes())
        {
            // If copying a 2-beat selection at beat 4 left pasteBeat at 6, this moves it back to
            // 4. The copy must come before the delete, which removes the notes it reads.
            canvas.pasteBeat -= canvas.copiedLengthBeats;
            canvas.deleteSelectedNotes();
        }
        return true;

    case Shortcut::paste: canvas.pasteNotes(); return true;

    case Shortcut::duplicate: canvas.duplicateSelectedNotes(); return true;

    case Shortcut::remove:
        if (canvas.focusedNoteIndex >= 0)
            canvas.deleteSelectedNotes();
        return true;

    // These kinds returned earlier. Naming them instead of using a default lets a compiler warn
    // when a new kind has no case.
    case Shortcut::none:
    case Shortcut::undo:
    case Shortcut::redo: break;
    }
    return false;
}

namespace
{
// Letters match in either case; Ctrl is the command modifier.
bool isLetter(const juce::KeyPress& key, char upper)
{
    // Pass upper as a capital, since just the key's side is converted.
    return juce::CharacterFunctions::toUpperCase((juce::juce_wchar)key.getKeyCode()) == (juce::juce_wchar)upper;
}
} // namespace

// Gives 0 to 4 for the digits 1 to 5, or -1. Modifiers are not looked at here; classifyShortcut
// rules out Ctrl and Alt but allows Shift, which a French keyboard needs for digits.
int DunvaneAudioProcessorEditor::shortcutLengthIndex(const juce::KeyPress& key)
{
    // The digit, the same key on a French keyboard without Shift, or the keypad digit.
    static const juce::juce_wchar unshifted[] = {'&', 0xe9, '"', '\'', '('};
    for (int i = 0; i < 5; ++i)
    {
        const auto digit = (juce::juce_wchar)('1' + i);
        // Either the key code or the typed character may match. A French 2 key that types 0xe9
        // matches at i = 1 and gives 1.
        for (const auto c : {(juce::juce_wchar)key.getKeyCode(), key.getTextCharacter()})
            if (c == digit || c == unshifted[i])
                return i;
        if (key.getKeyCode() == juce::KeyPress::numberPad0 + 1 + i)
            return i;
    }
    return -1;
}

int DunvaneAudioProcessorEditor::shortcutVelocity(const juce::KeyPress& key)
{
    // The key to the left of X reads Z on QWERTY, W on AZERTY and Y on QWERTZ.
    if (isLetter(key, 'Z') || isLetter(key, 'W') || isLetter(key, 'Y'))
        return 70;
    if (isLetter(key, 'X'))
        return 100;
    if (isLetter(key, 'C'))
        return 127;
    return -1;
}

DunvaneAudioProcessorEditor::Shortcut DunvaneAudioProcessorEditor::classifyShortcut(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto ctrl = mods.isCommandDown(), shift = mods.isShiftDown(), alt = mods.isAltDown();
    const auto code = key.getKeyCode();

    // This block returns in all cases, so Ctrl+C can't fall through and be taken for the velocity
    // key C. Ctrl with Alt, which is how Windows reports AltGr, skips it and fails the tests
    // below, ending as none.
    if (ctrl && !alt)
    {
        if (isLetter(key, 'A'))
            return Shortcut::selectAll;
        if (isLetter(key, 'Z'))
            return shift ? Shortcut::redo : Shortcut::undo;
        if (!shift)
        {
            if (isLetter(key, 'D'))
                return Shortcut::duplicate;
            if (isLetter(key, 'C'))
                return Shortcut::copy;
            if (isLetter(key, 'X'))
                return Shortcut::cut;
            if (isLetter(key, 'V'))
                return Shortcut::paste;
        }
        return Shortcut::none;
    }
    const auto plain = !ctrl && !shift && !alt;
    if (plain && (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey))
        return Shortcut::remove;
    // Shift is allowed, and the canvas is handed the whole key press with its modifiers.
    if (!ctrl && !alt
        && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey
            || code == juce::KeyPress::rightKey))
        return Shortcut::arrow;
    if (!ctrl && !alt && shortcutLengthIndex(key) >= 0)
        return Shortcut::length;
    if (plain && shortcutVelocity(key) > 0)
        return Shortcut::velocity;
    return Shortcut::none;
}
