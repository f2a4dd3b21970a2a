/*
 * Turns a theme choice into two settings strings and back, copies the active palette onto a
 * look-and-feel, and finds sibling settings folders for the same choice. A selection holds numbers
 * while the store holds a family id and a mode word, translated through the family table in both
 * directions. The colour pass reads the shared theme state, not a Selection, so loading a choice
 * does not by itself recolour anything here. The sibling search returns folder names on which
 * further stores can be opened for the same load and save calls.
 */
#include "kit/ui/ThemeSelection.h"

namespace tavrel::theme
{
namespace
{
const juce::Identifier uiSection{"ui"};
const juce::Identifier themeKey{"theme"};
const juce::Identifier themeModeKey{"themeMode"};

// Accepts any int: a mode other than 1 or 2 is stored as "dark", so a saved mode 7 reads back as
// mode 0.
const char* modeText(int mode)
{
    return mode == 1 ? "light" : mode == 2 ? "system" : "dark";
}
} // namespace

Selection fromSettingsValues(const juce::var& themeValue, const juce::var& modeValue)
{
    Selection selection;
    const auto themeText = themeValue.toString();
    const auto& familyRows = families();

    // The position in the table is kept, not the id, so stored choices survive a reordering of the
    // families while a Selection held in memory does not. There is no early exit: if two rows
    // shared an id, the later one would win.
    for (size_t i = 0; i < familyRows.size(); ++i)
        if (themeText == familyRows[i].id)
            selection.family = (int)i;

    const auto mode = modeValue.toString();
    // The comparison is case-sensitive: "system" gives 2, but "System" falls through to 0.
    selection.mode = mode == "light" ? 1 : mode == "system" ? 2 : 0;
    return selection;
}

Selection loadSelection(SettingsStore& store)
{
    const auto mode = store.getValue(uiSection, themeModeKey);
    const auto family = store.getValue(uiSection, themeKey);
    return fromSettingsValues(family, mode);
}

bool saveSelection(const SettingsStore& store, Selection selection)
{
    // Must stay ahead of the table lookup, where the cast to size_t would turn -1 into a huge
    // index. The mode needs no such test because modeText accepts any number.
    if (selection.family < 0 || selection.family >= familyCount)
        return false;

    const juce::String family = families()[(size_t)selection.family].id;
    const juce::String mode = modeText(selection.mode);

    // Both keys are set in one update, so family and mode go out as a pair. The lambda captures
    // the two strings by reference, which relies on it being run before this function returns.
    return store.update(uiSection,
                        [&](juce::DynamicObject& ui)
                        {
                            ui.setProperty(themeKey, family);
                            ui.setProperty(themeModeKey, mode);
                        });
}

// Colours are copied by value into the look-and-feel, so a later palette change reaches it only
// when this is called again.
void applyToLookAndFeel(juce::LookAndFeel& lookAndFeel)
{
    using namespace juce;
    const auto& c = state().colours;
    auto role = [&c](Role r) { return c[(size_t)index(r)]; };

    const auto baseColour = role(Role::base);
    const auto mantleColour = role(Role::mantle);
    const auto textColour = role(Role::text);
    const auto surface0Colour = role(Role::surface0);
    const auto surface1Colour = role(Role::surface1);
    const auto surface2Colour = role(Role::surface2);
    const auto overlay2Colour = role(Role::overlay2);
    const auto mauveColour = role(Role::mauve);
    const auto subtext0Colour = role(Role::subtext0);
    const auto focus = focusColour();
    const auto transparent = Colours::transparentBlack;
    const auto selectionWash = overlay2Colour.withAlpha(0.3f);

    // Has to run before the individual colours: on a LookAndFeel_V4, setting the scheme
    // re-initialises the standard colour ids and would overwrite those set below. The nine entries
    // are matched by position, from window background to menu text, so they cannot be reordered.
    // Any other look-and-feel class gets the single ids alone.
    if (auto* v4 = dynamic_cast<LookAndFeel_V4*>(&lookAndFeel))
        v4->setColourScheme({baseColour, surface0Colour, mantleColour, surface2Colour, textColour, mauveColour,
                             textColour, surface1Colour, textColour});

    auto set = [&lookAndFeel](int id, Colour colour) { lookAndFeel.setColour(id, colour); };

    set(ResizableWindow::backgroundColourId, baseColour);
    set(DocumentWindow::backgroundColourId, baseColour);
    set(DocumentWindow::textColourId, textColour);

    set(TooltipWindow::backgroundColourId, mantleColour);
    set(TooltipWindow::textColourId, textColour);
    set(TooltipWindow::outlineColourId, surface2Colour);

    set(TextButton::buttonColourId, surface0Colour);
    set(TextButton::buttonOnColourId, surface1Colour);
    set(TextButton::textColourOffId, textColour);
    set(TextButton::textColourOnId, textColour);

    set(ToggleButton::textColourId, textColour);
    set(ToggleButton::tickColourId, mauveColour);
    set(ToggleButton::tickDisabledColourId, role(Role::overlay0));

    set(HyperlinkButton::textColourId, inkOnSurfaces(role(Role::blue)));

    set(Label::textColourId, textColour);
    set(Label::backgroundColourId, transparent);
    set(Label::outlineColourId, transparent);
    set(Label::textWhenEditingColourId, textColour);
    set(Label::backgroundWhenEditingColourId, mantleColour);
    set(Label::outlineWhenEditingColourId, improveContrast(focus, mantleColour, 3.0f));

    set(TextEditor::backgroundColourId, mantleColour);
    set(TextEditor::textColourId, textColour);
    set(TextEditor::highlightColourId, selectionWash);
    set(TextEditor::highlightedTextColourId, textColour);
    set(TextEditor::outlineColourId, surface2Colour);
    set(TextEditor::focusedOutlineColourId, focus);
    set(TextEditor::shadowColourId, transparent);

    set(CaretComponent::caretColourId, improveContrast(role(Role::rosewater), mantleColour, 3.0f));

    set(ComboBox::backgroundColourId, surface0Colour);
    set(ComboBox::buttonColourId, surface0Colour);
    set(ComboBox::textColourId, textColour);
    set(ComboBox::outlineColourId, overlay2Colour);
    set(ComboBox::arrowColourId, subtext0Colour);
    set(ComboBox::focusedOutlineColourId, focus);

    // Alpha 254 asks the look-and-feel for the rounded menu style while the
    // menu still paints as good as opaque.
    set(PopupMenu::backgroundColourId, mantleColour.withAlpha((uint8)254));
    set(PopupMenu::textColourId, textColour);
    set(PopupMenu::headerTextColourId, subtext0Colour);
    set(PopupMenu::highlightedBackgroundColourId, surface1Colour);
    set(PopupMenu::highlightedTextColourId, improveContrast(textColour, surface1Colour, 4.5f));

    set(ScrollBar::thumbColourId, overlay2Colour);
    set(ScrollBar::trackColourId, transparent);
    set(ScrollBar::backgroundColourId, transparent);

    set(ListBox::backgroundColourId, mantleColour);
    set(ListBox::outlineColourId, surface2Colour);
    set(ListBox::textColourId, textColour);

    set(AlertWindow::backgroundColourId, baseColour);
    set(AlertWindow::textColourId, textColour);
    set(AlertWindow::outlineColourId, surface2Colour);

    set(Slider::backgroundColourId, surface1Colour);
    set(Slider::trackColourId, mauveColour);
    set(Slider::thumbColourId, focus);
    set(Slider::rotarySliderFillColourId, mauveColour);
    set(Slider::rotarySliderOutlineColourId, surface1Colour);
    set(Slider::textBoxTextColourId, textColour);
    set(Slider::textBoxBackgroundColourId, mantleColour);
    set(Slider::textBoxHighlightColourId, selectionWash);
    set(Slider::textBoxOutlineColourId, surface2Colour);

    set(GroupComponent::outlineColourId, surface2Colour);
    set(GroupComponent::textColourId, role(Role::subtext1));

    set(DrawableButton::textColourId, textColour);
    set(DrawableButton::textColourOnId, textColour);
}
} // namespace tavrel::theme

namespace tavrel
{
namespace
{
struct Sibling
{
    const char* settingsFolder;
    const char* displayName;
};

// The maker's plug-ins that read the same theme keys, in the order they are
// offered.
constexpr Sibling siblings[] = {
    {"TAVREL/Canthera", "Canthera"}, {"TAVREL/Kolvi", "Kolvi"},     {"TAVREL/Dunvane", "Dunvane"},
    {"TAVREL/Zarnet", "Zarnet"},     {"TAVREL/Ploven", "Ploven"},   {"TAVREL/Sklade", "Sklade"},
    {"TAVREL/Corvath", "Corvath"},   {"TAVREL/Merrowin", "Merrowin"},
};
} // namespace

// Works in two passes over the same table: the first recognises the caller's product and cuts off
// the sub-folder part, the second puts that part behind each sibling's folder. For
// "TAVREL/Kolvi/Beta" the suffix is "/Beta", so the first candidate is "TAVREL/Canthera/Beta" and
// the caller's own folder is left out.
std::vector<ThemeSharingTarget> findThemeSharingTargets(const juce::String& ownSettingsFolder,
                                                        const juce::File& baseFolder)
{
    // A build that keeps its settings in a sub-folder of its own (a beta, say)
    // shares with the same sub-folder of each sibling.
    juce::String suffix;
    bool known = false;

    for (const auto& sibling : siblings)
    {
        const juce::String folder = sibling.settingsFolder;

        // The added slash keeps a longer name that merely begins alike, such as "TAVREL/Kolvi2",
        // from passing as Kolvi.
        if (ownSettingsFolder == folder || ownSettingsFolder.startsWith(folder + "/"))
        {
            suffix = ownSettingsFolder.substring(folder.length());
            known = true;
            break;
        }
    }

    std::vector<ThemeSharingTarget> targets;

    if (!known)
        return targets;

    for (const auto& sibling : siblings)
    {
        const auto candidate = juce::String(sibling.settingsFolder) + suffix;

        if (candidate == ownSettingsFolder)
            continue;

        // A sibling that has run once has made its settings folder.
        const auto settingsFile = SettingsStore(candidate, baseFolder).settingsFile();

        // Tests the folder, not the file, so a sibling counts even before its settings file
        // exists. An empty File is ruled out first.
        if (settingsFile != juce::File() && settingsFile.getParentDirectory().isDirectory())
            targets.push_back({candidate, sibling.displayName});
    }

    return targets;
}
} // namespace tavrel
