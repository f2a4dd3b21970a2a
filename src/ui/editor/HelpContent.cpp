/*
 * Assembles the data that the help dialog displays: product details, service addresses, and a list
 * of topics ending with the keyboard shortcuts. It touches no widget and depends only on its two
 * arguments and the build's version. The texts name buttons, menu items and keys that are defined
 * elsewhere, so renaming a control or changing a key means editing the matching text here too.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/HostContext.h"
#include "kit/ui/HelpDialog.h"

// The help's content: its topics and shortcuts.

tavrel::HelpDialogConfig DunvaneAudioProcessorEditor::makeHelpDialogConfig(const juce::String& serviceHost,
                                                                           const juce::String& chatInviteUrl)
{
    // The single fields are set by name, so their order does not matter. The topics further down
    // are filled by position, where it does.
    tavrel::HelpDialogConfig config;
    config.productName = "Dunvane";
    // Read from the build information, so a new version needs no edit to the help.
    config.version = Dunvane::BuildInfo::version;
    // The address is made from the host that was passed in plus a fixed path, so the guide link
    // follows serviceHost, as siteHost does below.
    config.guideUrl = tavrel::webServiceUrl(serviceHost, "/dunvane/guide/");
    // The ID that this text speaks of is not part of the config. showHelp reads it and puts it
    // into the overlay each time the help opens. Neighbouring string literals are joined with
    // nothing between them, so each piece has to end with its own space, as "with Undo. Use " does
    // before "this instance ID".
    config.mcpText = "Connect an AI client through Tavrel-MCP to edit notes, a Section or the song, with Undo. Use "
                     "this instance ID to select the right plugin.";
    config.siteHost = serviceHost;
    config.chatInviteUrl = chatInviteUrl;

    // Each topic is a title, a body text and a list of key and description pairs, in that order.
    // The prose topics leave the list empty, and Shortcuts leaves the body empty and fills the
    // list. The empty braces hold a position: without the pair in the Shortcuts entry, its list
    // would stand where the body belongs. The topics keep the order written here, so a new one
    // goes where a reader should meet it. The length keys described under Shortcuts and the
    // gestures described under Piano roll overlap, so a change to drawing notes may need both
    // texts updated.
    config.topics = {
        {"Quick start",
         "Route Dunvane's MIDI output to an instrument, then start the DAW transport. Double-click in the piano roll "
         "to draw notes, pick a phrase in the Dictionary, or drop a MIDI file on Dunvane. The tool rail on the left "
         "writes and edits notes.",
         {}},
        {"Sections and progression",
         "Each Section has one editable piano roll. Select notes from anywhere in the Section. The optional "
         "progression is a silent harmonic guide that comes from a dropped MIDI file, Import from Canthera or Tavrel "
         "MCP. Play the chords in the tool rail plays it; View > Show chords in the grid shows or hides its ghost "
         "outlines.",
         {}},
        {"Tool rail",
         "The tool rail left of the piano roll holds every tool; point at an icon and this dock names it. Dictionary, "
         "Arpeggio, Chop, Bassline and Melody write a new part for the Section: Play hears it, and Replace N notes "
         "(Write notes on an empty Section) keeps it. With a progression, Follow picks the Section's Chords or only "
         "the song Scale; the progression itself stays. Quantize, Strum and Note length each open a narrow popover "
         "under their icon, on the selected notes or every note when nothing is selected; the piano roll shows the "
         "change in place, and a click or lasso there still chooses the notes. Apply, or a click outside the panel, "
         "keeps it; Escape changes nothing. Undo restores the complete edit.",
         {}},
        {"Dictionary",
         "Filter by style or role, then click a phrase to see it in the Result. Double-click it, or click Replace N "
         "notes, to write it into the Section. The progression and other Sections stay intact.",
         {}},
        {"Piano roll",
         "Double-click empty space to draw a note, and drag on to set its length; drag empty space to select. Drag "
         "selected notes to move them together and drag either edge to resize. With View > Stay in scale, drawn and "
         "moved notes land on the song scale. Right-click a note to duplicate, delete or retouch it. Length sets the "
         "Section's size; Snap sets the grid that drawn and moved notes land on; View zooms. Right-click the Sustain "
         "lane to hold the whole Section.",
         {}},
        {"Feel",
         "Feel sets Humanize and Drift for every note of the active Section. Humanize moves each note's timing the "
         "same way on every pass. Drift changes timing and touch a little on every loop: chords move together, and "
         "the first beat and pedal changes stay in place. When a Section from an older song plays an octave up or "
         "down, Feel says so; Bake octave into notes in the Section's right-click menu writes that octave into the "
         "notes, and the Section sounds the same.",
         {}},
        {"Sections",
         "Sections play in order with repeats. Auto-Advance follows the DAW timeline; Section clicks change the "
         "editing view. With it off, clicks queue a Section after the current one finishes.",
         {}},
        {"Save & export",
         "Projects saves and loads complete Dunvane songs. Drag the export icon at the foot of the tool rail, or "
         "right-click for Copy / Save to Disk. Export covers the active Section; it includes the same expressive "
         "timing, touch, articulation, probability and shared pedal as playback. With Drift, export holds the first "
         "pass after Play; record Dunvane's MIDI output to keep later loops.",
         {}},
        {"Shortcuts",
         {},
         {
             {"Double-click",
              "In empty space: draw a note at the chosen length and velocity; drag on to set its length"},
             {"1 2 3 4 5", "Length 1/16, 1/8, 1/4, 1/2 or one bar: selected notes, or the next drawn ones"},
             {"Z / X / C", "Ghost, normal or accent velocity: selected notes, or the next drawn ones"},
             {"Arrows", "Move selected notes a scale step or a grid step"},
             {"Shift + Up / Down", "Move selected notes an octave"},
             {"Cmd/Ctrl or Shift + Click", "On a note: add it to or remove it from the selection"},
             {"Cmd/Ctrl + A / Escape", "Select all notes / clear the selection"},
             {"Alt/Option + drag",
              "On a note: duplicate the selection. In empty space: draw a note of the dragged length"},
             {"Cmd/Ctrl + Z", "Undo"},
             {"Cmd/Ctrl + Shift + Z", "Redo"},
             {"Cmd/Ctrl + D", "Duplicate selected note"},
             {"Cmd/Ctrl + C / X / V", "Copy, cut or paste selected notes; each paste follows the last"},
             {"Delete / Backspace", "Delete selected note"},
         }},
    };
    // Returned by value, so the caller can adjust its config without affecting a later call.
    return config;
}
