/*
 * Holds the palette tables and the one State filled from them, and derives readable colours from
 * the active palette. applySelection turns a family and a mode into a table row, loadVariant
 * copies that row into the State, and listeners are told after the colours, isDark and
 * accentColour agree. The helpers that choose a role by family look at the start of the active
 * row's id, so variantIndex has to be set before they are called. The contrast functions all build
 * on luminance: some search towards white or black, others first try colours of the palette.
 */
#include "kit/ui/Theme.h"

#include <cmath>
#include <cstring>

namespace tavrel::theme
{
namespace
{
// The position in this table is the number Selection::family holds, and applySelection finds the
// palette row from it by arithmetic, without comparing ids. A family that moves or is inserted
// here needs its dark and light rows at the matching place in variantTable.
const std::array<Family, familyCount> familyTable{{
    {"catppuccin", "Catppuccin"},
    {"dracula", "Dracula"},
    {"everforest", "Everforest"},
    {"gruvbox", "Gruvbox"},
    {"retro", "Retro"},
    {"rose-pine", "Ros\xc3\xa9" " Pine"},
    {"solarized", "Solarized"},
    {"tokyo-night", "Tokyo Night"},
    {"cupertino", "Cupertino"},
    {"redmond", "Redmond"},
}};

// Row 0 is the published Catppuccin Mocha palette, row 1 Catppuccin Latte with
// a lighter surface0 (in every light row surface0 is lighter than base, so
// raised controls stand out from the page); the rest are the kit's own.
const std::array<Variant, variantCount> variantTable{{
    {"catppuccin-mocha", "Catppuccin Mocha", 1,
     {0xfff5e0dc, 0xfff2cdcd, 0xfff5c2e7, 0xffcba6f7, 0xfff38ba8, 0xffeba0ac, 0xfffab387, 0xfff9e2af, 0xffa6e3a1, 0xff94e2d5, 0xff89dceb, 0xff74c7ec, 0xff89b4fa, 0xffb4befe, 0xffcdd6f4, 0xffbac2de, 0xffa6adc8, 0xff9399b2, 0xff7f849c, 0xff6c7086, 0xff585b70, 0xff45475a, 0xff313244, 0xff1e1e2e, 0xff181825, 0xff11111b}},
    {"catppuccin-latte", "Catppuccin Latte", 0,
     {0xffdc8a78, 0xffdd7878, 0xffea76cb, 0xff8839ef, 0xffd20f39, 0xffe64553, 0xfffe640b, 0xffdf8e1d, 0xff40a02b, 0xff179299, 0xff04a5e5, 0xff209fb5, 0xff1e66f5, 0xff7287fd, 0xff4c4f69, 0xff5c5f77, 0xff6c6f85, 0xff7c7f93, 0xff8c8fa1, 0xff9ca0b0, 0xffacb0be, 0xffbcc0cc, 0xfff6f8fc, 0xffeff1f5, 0xffe6e9ef, 0xffdce0e8}},
    {"dracula", "Dracula", 1,
     {0xfff9d7d3, 0xfffbb7b3, 0xffff79c6, 0xffbd93f9, 0xffff5555, 0xffff678e, 0xffffb86c, 0xfff1fa8c, 0xff50fa7b, 0xff76efd0, 0xff8be9fd, 0xff98d4fc, 0xff62b6ee, 0xffd6acff, 0xfff8f8f2, 0xffdadde2, 0xffbcc2d3, 0xff9ea8c3, 0xff808db4, 0xff6272a4, 0xff535d7f, 0xff44475a, 0xff343746, 0xff282a36, 0xff21222c, 0xff191a21}},
    {"alucard", "Alucard", 0,
     {0xffdb7464, 0xffd56151, 0xffa3144d, 0xff644ac9, 0xffcb3a2a, 0xffb7273c, 0xffa34d14, 0xff846e15, 0xff14710a, 0xff096c65, 0xff036a96, 0xff047fb4, 0xff345ab0, 0xff7a64ce, 0xff1f1f1f, 0xff464335, 0xff6c664b, 0xff7c7760, 0xff8c8875, 0xff9c9889, 0xffaca99e, 0xffbcbab3, 0xfffefbed, 0xfff7f4e6, 0xffe5e3da, 0xffd7d6cb}},
    {"everforest-dark", "Everforest Dark", 1,
     {0xffd8b4a0, 0xffdda295, 0xffd5a7b2, 0xffd699b6, 0xffe67e80, 0xffde8c9b, 0xffe69875, 0xffdbbc7f, 0xffa7c080, 0xff83c092, 0xff7eb7cf, 0xff95b3b4, 0xff7fbbb3, 0xff99addd, 0xffd3c6aa, 0xffc0bca7, 0xffb0b3a4, 0xff9da9a0, 0xff859289, 0xff7a8478, 0xff56635f, 0xff4f585e, 0xff3d484d, 0xff2d353b, 0xff272e33, 0xff232a2e}},
    {"everforest-light", "Everforest Light", 0,
     {0xffd0694a, 0xffc15c5d, 0xffb869a4, 0xffdf69ba, 0xfff85552, 0xffe66868, 0xfff57d26, 0xffdfa000, 0xff8da101, 0xff35a77c, 0xff389ea1, 0xff4487ac, 0xff3a94c5, 0xff7485c1, 0xff59666e, 0xff66757e, 0xff708089, 0xff829181, 0xff939f91, 0xffa6b0a0, 0xffbdc3af, 0xffd9d8c3, 0xfffffcf2, 0xfff9f5eb, 0xfff0eee2, 0xffebe9dd}},
    {"gruvbox-dark", "Gruvbox Dark", 1,
     {0xffe7bcb1, 0xfffb9d7e, 0xffdda1a6, 0xffd3869b, 0xfffb4934, 0xffe76868, 0xfffe8019, 0xfffabd2f, 0xffb8bb26, 0xff8ec07c, 0xff89b38a, 0xff458588, 0xff83a598, 0xff8a9eca, 0xffebdbb2, 0xffd5c4a1, 0xffbdae93, 0xffa89984, 0xff928374, 0xff7c6f64, 0xff665c54, 0xff504945, 0xff3c3836, 0xff282828, 0xff232425, 0xff1d2021}},
    {"gruvbox-light", "Gruvbox Light", 0,
     {0xffc4604a, 0xffbf4352, 0xffb16286, 0xff8f3f71, 0xff9d0006, 0xffcc241d, 0xffaf3a03, 0xffb57614, 0xff79740e, 0xff427b58, 0xff579179, 0xff458588, 0xff076678, 0xff535696, 0xff3c3836, 0xff504945, 0xff665c54, 0xff7c6f64, 0xff928374, 0xffa89984, 0xffbdae93, 0xffd5c4a1, 0xfff9f7ec, 0xfff2f0e5, 0xffedeae0, 0xffe8e4da}},
    {"retro-dark", "Retro Dark", 1,
     {0xfff4d6cc, 0xfff2b8b0, 0xffd6a3ad, 0xffe6d6ae, 0xfff08a8a, 0xffe07a8a, 0xfff0a87a, 0xffe8d48a, 0xff9bd48a, 0xff6fd6b4, 0xffc4ecfa, 0xff3f9fb0, 0xff5e9ad6, 0xff7cc4ec, 0xffefe7d3, 0xffcdc5ae, 0xffa9a28d, 0xff7690a8, 0xff5f7b94, 0xff4a6680, 0xff334e68, 0xff274058, 0xff1d3349, 0xff14273a, 0xff0f1f2f, 0xff0a1724}},
    {"retro-light", "Retro Light", 0,
     {0xffa0604c, 0xffd9806e, 0xff9c4a5e, 0xff1f4f80, 0xffc23a3a, 0xffa8344e, 0xffc2601e, 0xff9a7400, 0xff3d8b2f, 0xff0f8577, 0xff2f9fda, 0xff1c6f86, 0xff2f62a0, 0xff4a7fb5, 0xff15283a, 0xff384c60, 0xff4c6176, 0xff6f6a5f, 0xff847e71, 0xff9b9483, 0xffbdb5a1, 0xffcfc8b6, 0xfff8f4e9, 0xfff1ede2, 0xffe9e4d7, 0xffded8c9}},
    {"rose-pine-main", "Ros\xc3\xa9" " Pine", 1,
     {0xffe6d7d5, 0xffebbcba, 0xffe3a8bb, 0xffc4a7e7, 0xffeb6f92, 0xffeb96a6, 0xfff4b57b, 0xfff6c177, 0xffb8d497, 0xff9bd7b9, 0xff9ccfd8, 0xff31748f, 0xff4f7fa1, 0xffb4b7e1, 0xffe0def4, 0xffc5c3db, 0xffaba7c3, 0xff908caa, 0xff7f7b98, 0xff6e6a86, 0xff524f67, 0xff403d52, 0xff26233a, 0xff191724, 0xff16141f, 0xff100e15}},
    {"rose-pine-dawn", "Ros\xc3\xa9" " Pine Dawn", 0,
     {0xff6f5956, 0xffd7827e, 0xffc27a86, 0xff907aa9, 0xffb4637a, 0xffc6727c, 0xffe2953e, 0xffea9d34, 0xff83ad64, 0xff53a48f, 0xff286983, 0xff56949f, 0xff3d6d8b, 0xff7984a5, 0xff464261, 0xff575279, 0xff686482, 0xff797593, 0xff88849c, 0xff9893a5, 0xffb3aeb9, 0xffcecacd, 0xfffffaf4, 0xfff9f3ed, 0xfff3ece8, 0xfff1e8e1}},
    {"solarized-dark", "Solarized Dark", 1,
     {0xffdd9a76, 0xffe58d82, 0xffd33682, 0xff6c71c4, 0xffdc322f, 0xffd83459, 0xffcb4b16, 0xffb58900, 0xff859900, 0xff2aa198, 0xff299aab, 0xff2792bf, 0xff268bd2, 0xff497ecb, 0xff93a1a1, 0xff839496, 0xff74888d, 0xff657b83, 0xff586e75, 0xff446068, 0xff30525c, 0xff1a434e, 0xff073642, 0xff002b36, 0xff00222b, 0xff001a20}},
    {"solarized-light", "Solarized Light", 0,
     {0xffd47246, 0xffe16059, 0xffd33682, 0xff6c71c4, 0xffdc322f, 0xffd83459, 0xffcb4b16, 0xffb58900, 0xff859900, 0xff2aa198, 0xff299aab, 0xff2792bf, 0xff268bd2, 0xff497ecb, 0xff50686f, 0xff657b83, 0xff74888d, 0xff839496, 0xff93a1a1, 0xffaab3ae, 0xffc1c5bb, 0xffd7d6c8, 0xfffffcf1, 0xfff9f5ea, 0xfff4f0e5, 0xffefece1}},
    {"tokyo-night-night", "Tokyo Night", 1,
     {0xffe0b4ac, 0xffd27584, 0xffd988c2, 0xffbb9af7, 0xfff7768e, 0xffdb4b4b, 0xffff9e64, 0xffe0af68, 0xff9ece6a, 0xff1abc9c, 0xff2ac3de, 0xff7dcfff, 0xff7aa2f7, 0xff9a9ef7, 0xffc0caf5, 0xffa9b1d6, 0xff979fc5, 0xff858cb3, 0xff737aa2, 0xff565f89, 0xff414868, 0xff3b4261, 0xff292e42, 0xff1a1b26, 0xff16161e, 0xff0c0e14}},
    {"tokyo-night-day", "Tokyo Night Day", 0,
     {0xff745e60, 0xffbd7c7e, 0xffc63fab, 0xff9854f1, 0xfff52a65, 0xffc64343, 0xffb15c00, 0xff8c6c3e, 0xff587539, 0xff118c74, 0xff007197, 0xff188092, 0xff2e7de9, 0xff6368ed, 0xff30509c, 0xff5c6389, 0xff5c6ca6, 0xff727fb2, 0xff848cb5, 0xff8990b3, 0xffa8aecb, 0xffb6bbd3, 0xffe8e9ec, 0xffe1e2e5, 0xffd2d5de, 0xffcbcfda}},
    {"cupertino-dark", "Cupertino Dark", 1,
     {0xffe8c3b0, 0xffff8a80, 0xffff375f, 0xff0a84ff, 0xffff453a, 0xffff6961, 0xffff9f0a, 0xffffd60a, 0xff32d74b, 0xff63e6e2, 0xff5ac8f5, 0xff3a9fd9, 0xff5e5ce6, 0xffbf5af2, 0xfff5f5f7, 0xffd1d1d6, 0xffaeaeb2, 0xff98989d, 0xff7c7c80, 0xff636366, 0xff48484a, 0xff3a3a3c, 0xff2c2c2e, 0xff1e1e1e, 0xff161616, 0xff0e0e0e}},
    {"cupertino-light", "Cupertino Light", 0,
     {0xffb5715c, 0xffd9534f, 0xffff2d55, 0xff007aff, 0xffff3b30, 0xffd70015, 0xffff9500, 0xffffcc00, 0xff28cd41, 0xff00c7be, 0xff55bef0, 0xff1c7d9e, 0xff5856d6, 0xffaf52de, 0xff1d1d1f, 0xff434346, 0xff5c5c61, 0xff737378, 0xff86868b, 0xff9a9aa0, 0xffb4b4ba, 0xffc4c4c9, 0xfffcfcfe, 0xfff5f5f7, 0xffececee, 0xffe2e2e5}},
    {"redmond-dark", "Redmond Dark", 1,
     {0xffe8b9a6, 0xfff1707b, 0xffee7acb, 0xff60cdff, 0xffff99a4, 0xffe74856, 0xfff7630c, 0xfffce100, 0xff6ccb5f, 0xff00b294, 0xffa6f0ff, 0xff00b7c3, 0xff8e8cd8, 0xffc78cf0, 0xffffffff, 0xffc5c5c5, 0xff9e9e9e, 0xff8b8b8b, 0xff757575, 0xff5d5d5d, 0xff454545, 0xff383838, 0xff2d2d2d, 0xff202020, 0xff1a1a1a, 0xff121212}},
    {"redmond-light", "Redmond Light", 0,
     {0xffa3624f, 0xffc2414b, 0xffbf0077, 0xff005fb8, 0xffc42b1c, 0xffa4262c, 0xffca5010, 0xff9d5d00, 0xff0f7b0f, 0xff008272, 0xff0099bc, 0xff4a8fd0, 0xff7160e8, 0xff881798, 0xff1a1a1a, 0xff444444, 0xff5a5a5a, 0xff6f6f6f, 0xff838383, 0xff969696, 0xffb5b5b5, 0xffc4c4c4, 0xfffafafa, 0xfff3f3f3, 0xffebebeb, 0xffe1e1e1}},
}};

// Row of variantTable that the State is built with. isStartupVariant compares against this row's
// id written out as text, so the two have to change together.
constexpr int startupVariant = 0;

// One prefix covers both rows of a family when their ids share it: "rose-pine" matches
// rose-pine-main and rose-pine-dawn. This asks state(), so it must not be called while the State
// is still being constructed.
bool activeIdStartsWith(const char* prefix)
{
    return std::strncmp(variantTable[(size_t)state().variantIndex].id, prefix, std::strlen(prefix)) == 0;
}

// The Dracula family's light row is called "alucard".
bool activeIsDracula()
{
    return activeIdStartsWith("dracula") || activeIdStartsWith("alucard");
}

// Takes the row as an argument, so it can be asked about any row, not just the active one.
bool isPlatformVariant(int variant)
{
    const char* id = variantTable[(size_t)variant].id;
    // 9 and 7 are the lengths of the two literals and have to follow any change to them.
    return std::strncmp(id, "cupertino", 9) == 0 || std::strncmp(id, "redmond", 7) == 0;
}

// Works on the State it is handed and does not call state(), because the State constructor runs it
// before that function's static is ready. accentColour is left as it was, so the caller has to set
// it afterwards.
void loadVariant(State& s, int variant)
{
    // The index is not checked: the row must be 0 to 19, which applySelection ensures by clamping
    // the family.
    const auto& row = variantTable[(size_t)variant];
    s.variantIndex = variant;

    for (size_t i = 0; i < row.colours.size(); ++i)
        s.colours[i] = juce::Colour(row.colours[i]);

    s.isDark = row.isDark != 0;
}

// Returns a copy taken now. Unlike the named references at the end, it does not follow a later
// theme change.
juce::Colour roleColour(Role role)
{
    return state().colours[(size_t)index(role)];
}

// Every text colour passes through the contrast search, so the 256 possible
// linearised channel values are worked out once.
double linearChannel(juce::uint8 channel)
{
    // A function-local static is built on the first call, and the language makes that
    // initialisation thread-safe.
    static const auto table = []
    {
        std::array<double, 256> values{};

        for (size_t i = 0; i < values.size(); ++i)
        {
            // Undoes the sRGB transfer curve. Channels 0 to 10 fall on the straight part (10 / 255
            // is 0.0392, giving about 0.003); from 11 upwards the power curve applies, ending at 1
            // for 255.
            const double c = (double)i / 255.0;
            values[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }

        return values;
    }();

    // A uint8 cannot exceed 255, so the lookup needs no range check.
    return table[channel];
}
} // namespace

const std::array<Family, familyCount>& families() noexcept
{
    return familyTable;
}

const std::array<Variant, variantCount>& variants() noexcept
{
    return variantTable;
}

// Nothing called from here may go through state(): that function's static is still being
// initialised at this point, and entering it again would be undefined behaviour. This is why the
// accent is read from the member array and not with roleColour.
State::State()
{
    loadVariant(*this, startupVariant);
    // Family 0 in mode 0 resolves to row 0, so the stored selection agrees with the row just
    // loaded.
    selection = {};
    accentRole = index(Role::mauve);
    accentColour = colours[(size_t)accentRole];
}

// The function-local static lets code in other files ask for the theme during static
// initialisation, whatever order the files are initialised in. variantTable holds only constants,
// so it is ready by then too.
State& state()
{
    static State instance;
    return instance;
}

bool applySelection(Selection selection, bool systemIsDark)
{
    auto& s = state();
    // A family outside the table is pulled to the nearest end: 12 becomes 9 and -1 becomes 0. The
    // mode is stored as given.
    selection.family = juce::jlimit(0, familyCount - 1, (int)selection.family);
    // Mode 2 takes the caller's answer about the desktop. Otherwise 0 means dark and any other
    // value means light.
    const bool dark = selection.mode == 2 ? systemIsDark : selection.mode == 0;
    // Family 3 in mode 1 gives 2 * 3 + 1 = 7, gruvbox-light; in mode 0 it gives 6, gruvbox-dark.
    const int variant = 2 * selection.family + (dark ? 0 : 1);

    // Stored before the early return, because a change of mode can leave the row alone: going from
    // dark to "follow the desktop" on a dark desktop does. Later dark-mode changes are resolved
    // from this stored mode.
    s.selection = selection;

    if (variant == s.variantIndex)
        return false;

    // Has to come before the accent is chosen, since activeIdStartsWith and familyAccentRole read
    // the new variantIndex.
    loadVariant(s, variant);

    // The retro and platform families use mauve whatever accentRole says; for the others
    // familyAccentRole may swap the role for one that suits the family.
    const int role = activeIdStartsWith("retro") || isPlatformVariant(variant) ? index(Role::mauve)
                                                                             : familyAccentRole(s.accentRole);
    s.accentColour = s.colours[(size_t)role];

    // JUCE's ListenerList calls the newest listener first; listeners are told
    // in the order they joined. One that leaves while others are told (or is
    // removed by one of them) is skipped.
    const auto joined = s.listeners.getListeners();

    // The loop walks a copy of the list, so listeners may join or leave during it without
    // upsetting the iteration. One that joins meanwhile is not told in this round. The contains
    // check comes before the pointer is used, as the object may be gone by then.
    for (auto* listener : joined)
        if (s.listeners.contains(listener))
            listener->themeChanged();

    return true;
}

// The three weights add up to 1, so white gives 1 and pure red gives 0.2126.
float luminance(juce::Colour colour)
{
    return (float)(0.2126 * linearChannel(colour.getRed()) + 0.7152 * linearChannel(colour.getGreen())
                   + 0.0722 * linearChannel(colour.getBlue()));
}

namespace
{
float ratioOfLuminances(float la, float lb)
{
    return (juce::jmax(la, lb) + 0.05f) / (juce::jmin(la, lb) + 0.05f);
}
} // namespace

float contrastRatio(juce::Colour a, juce::Colour b)
{
    return ratioOfLuminances(luminance(a), luminance(b));
}

juce::Colour improveContrast(juce::Colour foreground, juce::Colour background, float minRatio)
{
    // A small tolerance: 4.5 counts as reached at 4.485.
    const float target = minRatio - 0.015f;
    // The background never changes during the search: measure it once.
    const float backgroundLuminance = luminance(background);
    // Alpha plays no part in this test: a half-transparent colour is measured as if it were
    // opaque.
    auto reaches = [&](juce::Colour c) { return ratioOfLuminances(luminance(c), backgroundLuminance) >= target; };

    if (reaches(foreground))
        return foreground;

    const auto white = juce::Colours::white;
    const auto black = juce::Colours::black;
    // The direction depends on the background alone. At luminance 0.5 white reaches 1.05 / 0.55 =
    // 1.9 and black 0.55 / 0.05 = 11, so black is chosen, even for a foreground lighter than the
    // background. The pole takes the foreground's alpha so that mixing leaves the alpha alone.
    const auto pole = (ratioOfLuminances(luminance(white), backgroundLuminance)
                               >= ratioOfLuminances(luminance(black), backgroundLuminance)
                           ? white
                           : black)
                          .withAlpha(foreground.getAlpha());

    constexpr int steps = 40;
    auto current = foreground;

    // The test comes before the mix, so each pass judges the colour made by the previous one. Step
    // 40 is the pole itself and is returned untested, so a ratio that cannot be reached yields
    // plain white or black. Up to about 4.58 one of the two poles reaches the ratio on any
    // background.
    for (int i = 1; i <= steps; ++i)
    {
        if (reaches(current))
            break;

        // Each step mixes from the original colour, so rounding never piles up.
        current = i == steps ? pole : foreground.interpolatedWith(pole, (float)i * 0.025f);
    }

    return current;
}

juce::Colour inkOnSurfaces(juce::Colour colour)
{
    const auto surface = roleColour(Role::surface0);
    const auto page = roleColour(Role::base);
    // In the dark rows surface0 is the lighter of the two, so light ink has less contrast there;
    // in the light rows dark ink has less contrast on base. A tie goes to base.
    const auto weaker = contrastRatio(colour, surface) >= contrastRatio(colour, page) ? page : surface;
    return improveContrast(colour, weaker, 4.5f);
}

// Tries cheap answers first and returns the first that passes, not the one with the highest
// contrast; mixed colours are the last resort.
juce::Colour textColourOn(juce::Colour background, float minRatio)
{
    const auto white = juce::Colours::white;

    // Desktop looks put white text on coloured fills wherever it is legible.
    if (isPlatformStyle() && contrastRatio(white, background) >= 3.0f)
        return white;

    const auto page = roleColour(Role::base);
    const auto ink = roleColour(Role::text);

    // base is tried before text, so it wins when both pass.
    for (auto candidate : {page, ink})
        if (contrastRatio(candidate, background) >= minRatio)
            return candidate;

    // In dark rows text is the lighter one and base the darker; in light rows they swap. Sorting
    // them by luminance sends each towards its nearer pole.
    const bool pageIsLighter = luminance(page) > luminance(ink);
    const auto lighter = pageIsLighter ? page : ink;
    const auto darker = pageIsLighter ? ink : page;

    // Moves a fifth of the way per step, each time from the starting colour, and stops at the
    // first mix that passes. The fifth step is the pole itself, returned even if it fails too.
    auto pushed = [&](juce::Colour start, juce::Colour pole)
    {
        auto candidate = start;

        for (int i = 1; i <= 5 && contrastRatio(candidate, background) < minRatio; ++i)
            candidate = start.interpolatedWith(pole, (float)i * 0.2f);

        return candidate;
    };

    const auto lightened = pushed(lighter, white);
    const auto darkened = pushed(darker, juce::Colours::black);
    // The higher ratio wins, even if the other candidate passed with a smaller change; a tie goes
    // to the lighter one.
    return contrastRatio(lightened, background) >= contrastRatio(darkened, background) ? lightened : darkened;
}

// For each of the ten families this is the role familyAccentRole gives for lavender, so a change
// to one of them breaks that match. Catppuccin, Dracula, Retro and Tokyo Night reach the last
// line.
juce::Colour focusColour()
{
    if (isPlatformStyle() || activeIdStartsWith("rose-pine"))
        return roleColour(Role::mauve);

    if (activeIdStartsWith("solarized") || activeIdStartsWith("gruvbox") || activeIdStartsWith("everforest"))
        return roleColour(Role::blue);

    return roleColour(Role::lavender);
}

int familyAccentRole(int role)
{
    const int teal = index(Role::teal);
    const int sky = index(Role::sky);
    const int lavender = index(Role::lavender);

    // Other roles, mauve among them, pass through in every family.
    if (role != teal && role != sky && role != lavender)
        return role;

    const int mauve = index(Role::mauve);
    const int blue = index(Role::blue);

    // Replacements for teal, sky and lavender, in that order.
    auto pick = [&](int forTeal, int forSky, int forLavender)
    { return role == teal ? forTeal : role == sky ? forSky : forLavender; };

    if (isPlatformStyle())
        return mauve;
    // For Retro a request for teal gives blue, while sky and lavender stay as they are.
    if (activeIdStartsWith("retro"))
        return pick(blue, sky, lavender);
    if (activeIsDracula())
        return pick(sky, sky, lavender);
    if (activeIdStartsWith("rose-pine"))
        return pick(sky, sky, mauve);
    // Here teal stands in for sky as well, and lavender becomes blue.
    if (activeIdStartsWith("solarized"))
        return pick(teal, teal, blue);
    if (activeIdStartsWith("gruvbox") || activeIdStartsWith("everforest"))
        return pick(teal, blue, blue);

    // Catppuccin and Tokyo Night get here and keep the requested role.
    return role;
}

juce::Colour familyAccent(Role role)
{
    return state().colours[(size_t)familyAccentRole(index(role))];
}

juce::Colour activeAccent()
{
    const auto& s = state();

    // These families show lavender unmixed, but only while accentRole is mauve; with another role
    // they take the mix below.
    if (s.accentRole == index(Role::mauve)
        && (activeIdStartsWith("catppuccin") || activeIsDracula() || activeIdStartsWith("tokyo-night")))
        return roleColour(Role::lavender);

    // A fifth of the way towards the text colour: in redmond-dark, where text is white, the accent
    // gets lighter, and in redmond-light it gets darker.
    return s.accentColour.interpolatedWith(roleColour(Role::text), 0.2f);
}

// Compares the whole id, so catppuccin-latte does not count. Choosing the first row again later
// makes it true again.
bool isStartupVariant()
{
    return std::strcmp(variantTable[(size_t)state().variantIndex].id, "catppuccin-mocha") == 0;
}

bool isPlatformStyle()
{
    return isPlatformVariant(state().variantIndex);
}

// Bound during module load: this creates the state before any editor exists.
#define TAVREL_THEME_ROLE_REFERENCE(name, role) const juce::Colour& name = state().colours[(size_t)index(Role::role)];
// Each line binds a name to one element of the State's array. loadVariant overwrites the elements
// in place, so the names show the new palette without being bound again. Static initialisers in
// other files may run before this binding; state() can be used even then. Names for the same role,
// such as surface0, controlFill and cardFill, share one element, and accent is bound to the mauve
// element, not to accentColour.
TAVREL_THEME_ROLE_REFERENCE(rosewater, rosewater)
TAVREL_THEME_ROLE_REFERENCE(flamingo, flamingo)
TAVREL_THEME_ROLE_REFERENCE(pink, pink)
TAVREL_THEME_ROLE_REFERENCE(mauve, mauve)
TAVREL_THEME_ROLE_REFERENCE(red, red)
TAVREL_THEME_ROLE_REFERENCE(maroon, maroon)
TAVREL_THEME_ROLE_REFERENCE(peach, peach)
TAVREL_THEME_ROLE_REFERENCE(yellow, yellow)
TAVREL_THEME_ROLE_REFERENCE(green, green)
TAVREL_THEME_ROLE_REFERENCE(teal, teal)
TAVREL_THEME_ROLE_REFERENCE(sky, sky)
TAVREL_THEME_ROLE_REFERENCE(sapphire, sapphire)
TAVREL_THEME_ROLE_REFERENCE(blue, blue)
TAVREL_THEME_ROLE_REFERENCE(lavender, lavender)
TAVREL_THEME_ROLE_REFERENCE(text, text)
TAVREL_THEME_ROLE_REFERENCE(subtext1, subtext1)
TAVREL_THEME_ROLE_REFERENCE(subtext0, subtext0)
TAVREL_THEME_ROLE_REFERENCE(overlay2, overlay2)
TAVREL_THEME_ROLE_REFERENCE(overlay1, overlay1)
TAVREL_THEME_ROLE_REFERENCE(overlay0, overlay0)
TAVREL_THEME_ROLE_REFERENCE(surface2, surface2)
TAVREL_THEME_ROLE_REFERENCE(surface1, surface1)
TAVREL_THEME_ROLE_REFERENCE(surface0, surface0)
TAVREL_THEME_ROLE_REFERENCE(base, base)
TAVREL_THEME_ROLE_REFERENCE(mantle, mantle)
TAVREL_THEME_ROLE_REFERENCE(crust, crust)
TAVREL_THEME_ROLE_REFERENCE(controlFill, surface0)
TAVREL_THEME_ROLE_REFERENCE(cardFill, surface0)
TAVREL_THEME_ROLE_REFERENCE(background, base)
TAVREL_THEME_ROLE_REFERENCE(outline, surface2)
TAVREL_THEME_ROLE_REFERENCE(panel, mantle)
TAVREL_THEME_ROLE_REFERENCE(hoverFill, surface1)
TAVREL_THEME_ROLE_REFERENCE(mutedMark, overlay2)
TAVREL_THEME_ROLE_REFERENCE(accent, mauve)
#undef TAVREL_THEME_ROLE_REFERENCE
} // namespace tavrel::theme
