#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

// Small pieces the editor's command files share: the status of an edit the
// song outran, id lookups and the items of the command menus.

namespace DunvaneCommands
{
// Posted when the song changed under an edit that was therefore dropped.
inline const char* const songChangedText = "The song changed during the edit; the edit was not applied.";

inline bool containsId(const std::vector<juce::String>& ids, const juce::String& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

inline juce::PopupMenu::Item menuItem(int id, const juce::String& text, bool enabled, bool ticked = false)
{
    juce::PopupMenu::Item item(text);
    item.setID(id).setEnabled(enabled).setTicked(ticked);
    return item;
}
} // namespace DunvaneCommands
