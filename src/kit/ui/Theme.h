#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

// The one colour theme of the process. Every instance of every plug-in built
// on the kit that this host process loaded shares it: a change made in one
// editor recolours all of them.
//
// Everything here is for the message thread only; the audio thread never
// reads the theme.

namespace tavrel::theme
{
// Palette slots, in the order of the published Catppuccin palette. 0-13 are
// accent hues, 14-16 text shades, 17-19 overlays (muted marks, outlines),
// 20-22 raised surfaces and 23-25 backgrounds (base the main one, mantle a
// deeper one for menus, fields and panels, crust the deepest).
enum class Role : int
{
    rosewater,
    flamingo,
    pink,
    mauve,
    red,
    maroon,
    peach,
    yellow,
    green,
    teal,
    sky,
    sapphire,
    blue,
    lavender,
    text,
    subtext1,
    subtext0,
    overlay2,
    overlay1,
    overlay0,
    surface2,
    surface1,
    surface0,
    base,
    mantle,
    crust
};

inline constexpr int roleCount = 26;
inline constexpr int familyCount = 10;
inline constexpr int variantCount = 20;

constexpr int index(Role role) noexcept
{
    return static_cast<int>(role);
}

struct Family
{
    const char* id;
    // A UTF-8 literal of ours.
    const char* displayName;
};

// Two rows per family, dark first: family f is row 2f (dark) and 2f + 1
// (light). Colours are opaque ARGB in role order.
struct Variant
{
    const char* id;
    // A UTF-8 literal of ours.
    const char* displayName;
    std::uint32_t isDark;
    std::array<std::uint32_t, roleCount> colours;
};

const std::array<Family, familyCount>& families() noexcept;
const std::array<Variant, variantCount>& variants() noexcept;

// What the user chose: a family (0..9) and a mode (0 dark, 1 light, 2 follow
// the desktop's dark-mode setting).
struct Selection
{
    std::int32_t family = 0;
    std::int32_t mode = 0;

    bool operator==(const Selection&) const = default;
};

class Listener
{
public:
    virtual ~Listener() = default;

    // Called after the palette changed. A listener adds itself to
    // state().listeners when it is built and must remove itself before it is
    // destroyed.
    virtual void themeChanged() = 0;
};

struct State
{
    State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::array<juce::Colour, roleCount> colours;
    bool isDark;
    // The last selection handed to applySelection, family clamped.
    Selection selection;
    int variantIndex;
    // Which role becomes the accent; fixed at mauve.
    int accentRole;
    juce::Colour accentColour;
    // Adding a listener twice keeps one entry; a listener may remove itself
    // while listeners are being told.
    juce::ListenerList<Listener> listeners;
};

// The state, created on first use (thread-safe) with the first row
// ("catppuccin-mocha"). It never moves, so references into it stay valid.
State& state();

// Makes the selection the active theme and tells every listener, in the order
// they were added, when the variant changed. The selection is stored even
// when the variant stays. Returns whether the variant changed.
bool applySelection(Selection selection, bool systemIsDark);

// WCAG 2.0 relative luminance (0 black .. 1 white); alpha is ignored.
float luminance(juce::Colour colour);

// (lighter luminance + 0.05) / (darker luminance + 0.05): 1 for equal
// luminance, 21 for black on white.
float contrastRatio(juce::Colour a, juce::Colour b);

// The foreground moved towards white or black, in 40 steps at most, just far
// enough to reach minRatio against the background (within 0.015). A colour
// that reaches it already comes back unchanged; the alpha is always kept.
juce::Colour improveContrast(juce::Colour foreground, juce::Colour background, float minRatio);

// The colour made readable (4.5:1) as text or thin marks on both surface0 and
// base.
juce::Colour inkOnSurfaces(juce::Colour colour);

// A text colour for a filled background: base or text when one of them
// reaches minRatio, otherwise the better of the two pushed towards a pole.
juce::Colour textColourOn(juce::Colour background, float minRatio);

// The focus-ring and focus-outline colour of the active family.
juce::Colour focusColour();

// The role that suits the active family for a requested accent role; only
// teal, sky and lavender are ever remapped.
int familyAccentRole(int role);

// The colour of a requested accent role in the active family.
juce::Colour familyAccent(Role role);

// The colour of switched-on and active marks.
juce::Colour activeAccent();

// True while the palette is the start-up one, "catppuccin-mocha".
bool isStartupVariant();

// True while the active variant imitates a desktop system look ("cupertino"
// and "redmond" families).
bool isPlatformStyle();

// Live views of the active palette, one per role, bound when the module
// loads: painting code reads them and always sees the current theme.
extern const juce::Colour& rosewater;
extern const juce::Colour& flamingo;
extern const juce::Colour& pink;
extern const juce::Colour& mauve;
extern const juce::Colour& red;
extern const juce::Colour& maroon;
extern const juce::Colour& peach;
extern const juce::Colour& yellow;
extern const juce::Colour& green;
extern const juce::Colour& teal;
extern const juce::Colour& sky;
extern const juce::Colour& sapphire;
extern const juce::Colour& blue;
extern const juce::Colour& lavender;
extern const juce::Colour& text;
extern const juce::Colour& subtext1;
extern const juce::Colour& subtext0;
extern const juce::Colour& overlay2;
extern const juce::Colour& overlay1;
extern const juce::Colour& overlay0;
extern const juce::Colour& surface2;
extern const juce::Colour& surface1;
extern const juce::Colour& surface0;
extern const juce::Colour& base;
extern const juce::Colour& mantle;
extern const juce::Colour& crust;

// Second names for the roles painting code reaches for by purpose.
extern const juce::Colour& controlFill;   // surface0
extern const juce::Colour& cardFill;      // surface0
extern const juce::Colour& background;    // base
extern const juce::Colour& outline;       // surface2
extern const juce::Colour& panel;         // mantle
extern const juce::Colour& hoverFill;     // surface1
extern const juce::Colour& mutedMark;     // overlay2
extern const juce::Colour& accent;        // mauve
} // namespace tavrel::theme
