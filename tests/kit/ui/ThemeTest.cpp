/*
 * Pins down the palette table, the state at program start, the rules for applying a selection and
 * the contrast helpers. A variant's row is 2 * family + mode, with dark on even rows and light on
 * odd ones, and the tests rely on that numbering throughout. Palette tests compare the code's
 * table with a separate text copy. The ThemeTest-based tests change the one global state through
 * applySelection, then compare it with table rows or with the role references that view it, so a
 * selection has to be applied before a colour is read.
 */
#include "ThemeTestSupport.h"

#include <cstdlib>

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;

namespace
{
// Colours are six hex digits without alpha, parted by single spaces. The 14 accents followed by
// the 12 shades make up the 26 roles in order.
struct ExpectedRow
{
    const char* id;
    const char* displayName;
    bool isDark;
    const char* accents; // roles 0-13
    const char* shades;  // roles 14-25
};

// The palettes as published to the maker's designers, kept as text so a
// slip while copying into the code cannot be copied into the test too.
const ExpectedRow expectedRows[] = {
    {"catppuccin-mocha", "Catppuccin Mocha", true,
     "f5e0dc f2cdcd f5c2e7 cba6f7 f38ba8 eba0ac fab387 f9e2af a6e3a1 94e2d5 89dceb 74c7ec 89b4fa b4befe",
     "cdd6f4 bac2de a6adc8 9399b2 7f849c 6c7086 585b70 45475a 313244 1e1e2e 181825 11111b"},
    {"catppuccin-latte", "Catppuccin Latte", false,
     "dc8a78 dd7878 ea76cb 8839ef d20f39 e64553 fe640b df8e1d 40a02b 179299 04a5e5 209fb5 1e66f5 7287fd",
     "4c4f69 5c5f77 6c6f85 7c7f93 8c8fa1 9ca0b0 acb0be bcc0cc f6f8fc eff1f5 e6e9ef dce0e8"},
    {"dracula", "Dracula", true,
     "f9d7d3 fbb7b3 ff79c6 bd93f9 ff5555 ff678e ffb86c f1fa8c 50fa7b 76efd0 8be9fd 98d4fc 62b6ee d6acff",
     "f8f8f2 dadde2 bcc2d3 9ea8c3 808db4 6272a4 535d7f 44475a 343746 282a36 21222c 191a21"},
    {"alucard", "Alucard", false,
     "db7464 d56151 a3144d 644ac9 cb3a2a b7273c a34d14 846e15 14710a 096c65 036a96 047fb4 345ab0 7a64ce",
     "1f1f1f 464335 6c664b 7c7760 8c8875 9c9889 aca99e bcbab3 fefbed f7f4e6 e5e3da d7d6cb"},
    {"everforest-dark", "Everforest Dark", true,
     "d8b4a0 dda295 d5a7b2 d699b6 e67e80 de8c9b e69875 dbbc7f a7c080 83c092 7eb7cf 95b3b4 7fbbb3 99addd",
     "d3c6aa c0bca7 b0b3a4 9da9a0 859289 7a8478 56635f 4f585e 3d484d 2d353b 272e33 232a2e"},
    {"everforest-light", "Everforest Light", false,
     "d0694a c15c5d b869a4 df69ba f85552 e66868 f57d26 dfa000 8da101 35a77c 389ea1 4487ac 3a94c5 7485c1",
     "59666e 66757e 708089 829181 939f91 a6b0a0 bdc3af d9d8c3 fffcf2 f9f5eb f0eee2 ebe9dd"},
    {"gruvbox-dark", "Gruvbox Dark", true,
     "e7bcb1 fb9d7e dda1a6 d3869b fb4934 e76868 fe8019 fabd2f b8bb26 8ec07c 89b38a 458588 83a598 8a9eca",
     "ebdbb2 d5c4a1 bdae93 a89984 928374 7c6f64 665c54 504945 3c3836 282828 232425 1d2021"},
    {"gruvbox-light", "Gruvbox Light", false,
     "c4604a bf4352 b16286 8f3f71 9d0006 cc241d af3a03 b57614 79740e 427b58 579179 458588 076678 535696",
     "3c3836 504945 665c54 7c6f64 928374 a89984 bdae93 d5c4a1 f9f7ec f2f0e5 edeae0 e8e4da"},
    {"retro-dark", "Retro Dark", true,
     "f4d6cc f2b8b0 d6a3ad e6d6ae f08a8a e07a8a f0a87a e8d48a 9bd48a 6fd6b4 c4ecfa 3f9fb0 5e9ad6 7cc4ec",
     "efe7d3 cdc5ae a9a28d 7690a8 5f7b94 4a6680 334e68 274058 1d3349 14273a 0f1f2f 0a1724"},
    {"retro-light", "Retro Light", false,
     "a0604c d9806e 9c4a5e 1f4f80 c23a3a a8344e c2601e 9a7400 3d8b2f 0f8577 2f9fda 1c6f86 2f62a0 4a7fb5",
     "15283a 384c60 4c6176 6f6a5f 847e71 9b9483 bdb5a1 cfc8b6 f8f4e9 f1ede2 e9e4d7 ded8c9"},
    {"rose-pine-main", "Ros\xc3\xa9" " Pine", true,
     "e6d7d5 ebbcba e3a8bb c4a7e7 eb6f92 eb96a6 f4b57b f6c177 b8d497 9bd7b9 9ccfd8 31748f 4f7fa1 b4b7e1",
     "e0def4 c5c3db aba7c3 908caa 7f7b98 6e6a86 524f67 403d52 26233a 191724 16141f 100e15"},
    {"rose-pine-dawn", "Ros\xc3\xa9" " Pine Dawn", false,
     "6f5956 d7827e c27a86 907aa9 b4637a c6727c e2953e ea9d34 83ad64 53a48f 286983 56949f 3d6d8b 7984a5",
     "464261 575279 686482 797593 88849c 9893a5 b3aeb9 cecacd fffaf4 f9f3ed f3ece8 f1e8e1"},
    {"solarized-dark", "Solarized Dark", true,
     "dd9a76 e58d82 d33682 6c71c4 dc322f d83459 cb4b16 b58900 859900 2aa198 299aab 2792bf 268bd2 497ecb",
     "93a1a1 839496 74888d 657b83 586e75 446068 30525c 1a434e 073642 002b36 00222b 001a20"},
    {"solarized-light", "Solarized Light", false,
     "d47246 e16059 d33682 6c71c4 dc322f d83459 cb4b16 b58900 859900 2aa198 299aab 2792bf 268bd2 497ecb",
     "50686f 657b83 74888d 839496 93a1a1 aab3ae c1c5bb d7d6c8 fffcf1 f9f5ea f4f0e5 efece1"},
    {"tokyo-night-night", "Tokyo Night", true,
     "e0b4ac d27584 d988c2 bb9af7 f7768e db4b4b ff9e64 e0af68 9ece6a 1abc9c 2ac3de 7dcfff 7aa2f7 9a9ef7",
     "c0caf5 a9b1d6 979fc5 858cb3 737aa2 565f89 414868 3b4261 292e42 1a1b26 16161e 0c0e14"},
    {"tokyo-night-day", "Tokyo Night Day", false,
     "745e60 bd7c7e c63fab 9854f1 f52a65 c64343 b15c00 8c6c3e 587539 118c74 007197 188092 2e7de9 6368ed",
     "30509c 5c6389 5c6ca6 727fb2 848cb5 8990b3 a8aecb b6bbd3 e8e9ec e1e2e5 d2d5de cbcfda"},
    {"cupertino-dark", "Cupertino Dark", true,
     "e8c3b0 ff8a80 ff375f 0a84ff ff453a ff6961 ff9f0a ffd60a 32d74b 63e6e2 5ac8f5 3a9fd9 5e5ce6 bf5af2",
     "f5f5f7 d1d1d6 aeaeb2 98989d 7c7c80 636366 48484a 3a3a3c 2c2c2e 1e1e1e 161616 0e0e0e"},
    {"cupertino-light", "Cupertino Light", false,
     "b5715c d9534f ff2d55 007aff ff3b30 d70015 ff9500 ffcc00 28cd41 00c7be 55bef0 1c7d9e 5856d6 af52de",
     "1d1d1f 434346 5c5c61 737378 86868b 9a9aa0 b4b4ba c4c4c9 fcfcfe f5f5f7 ececee e2e2e5"},
    {"redmond-dark", "Redmond Dark", true,
     "e8b9a6 f1707b ee7acb 60cdff ff99a4 e74856 f7630c fce100 6ccb5f 00b294 a6f0ff 00b7c3 8e8cd8 c78cf0",
     "ffffff c5c5c5 9e9e9e 8b8b8b 757575 5d5d5d 454545 383838 2d2d2d 202020 1a1a1a 121212"},
    {"redmond-light", "Redmond Light", false,
     "a3624f c2414b bf0077 005fb8 c42b1c a4262c ca5010 9d5d00 0f7b0f 008272 0099bc 4a8fd0 7160e8 881798",
     "1a1a1a 444444 5a5a5a 6f6f6f 838383 969696 b5b5b5 c4c4c4 fafafa f3f3f3 ebebeb e1e1e1"},
};

TEST(ThemePalettes, EveryVariantHoldsItsPublishedColoursInRoleOrder)
{
    // The loop below indexes expectedRows by the length of the code's table, so unequal lengths
    // must stop the test here.
    ASSERT_EQ(std::size(expectedRows), theme::variants().size());

    for (size_t row = 0; row < theme::variants().size(); ++row)
    {
        const auto& variant = theme::variants()[row];
        const auto& expected = expectedRows[row];
        SCOPED_TRACE(expected.id);

        EXPECT_STREQ(variant.id, expected.id);
        EXPECT_EQ(juce::String::fromUTF8(variant.displayName), juce::String::fromUTF8(expected.displayName));
        // The flag is a number and has to be exactly 1 or 0, not merely non-zero.
        EXPECT_EQ(variant.isDark, expected.isDark ? 1u : 0u);
        // Dark first, then light, family by family.
        EXPECT_EQ(variant.isDark != 0, row % 2 == 0);

        juce::StringArray hex;
        // Joining the two strings makes a token's index equal its role number. The space between
        // them keeps role 13 and role 14 from running together.
        hex.addTokens(juce::String(expected.accents) + " " + expected.shades, " ", "");
        ASSERT_EQ(hex.size(), theme::roleCount);

        // The text has no alpha, so full opacity is added before comparing: "f5e0dc" becomes
        // 0xfff5e0dc.
        for (int role = 0; role < theme::roleCount; ++role)
            EXPECT_EQ(variant.colours[(size_t)role], 0xff000000u | (std::uint32_t)hex[role].getHexValue32())
                << "role " << role;
    }
}

TEST(ThemePalettes, FamiliesPairWithTheirVariants)
{
    // The position in this list is the family number used in a Selection, so moving an entry
    // changes what {3, 1} means. Gruvbox is 3 and owns rows 6 and 7.
    const char* expectedIds[] = {"catppuccin", "dracula",   "everforest",  "gruvbox",   "retro",
                                 "rose-pine",  "solarized", "tokyo-night", "cupertino", "redmond"};

    for (int family = 0; family < theme::familyCount; ++family)
    {
        EXPECT_STREQ(theme::families()[(size_t)family].id, expectedIds[family]);
        // The Dracula family's light row is "alucard".
        if (family != 1)
        {
            // For family 5 this looks at row 11, "rose-pine-dawn". Only light rows are checked
            // here; their dark partners sit one row before.
            EXPECT_TRUE(juce::String(theme::variants()[(size_t)(2 * family + 1)].id).startsWith(expectedIds[family]));
        }
    }

    // The name holds a non-ASCII letter, so both sides are decoded as UTF-8; JUCE's plain char
    // constructor expects ASCII.
    EXPECT_EQ(juce::String::fromUTF8(theme::families()[5].displayName), juce::String(juce::CharPointer_UTF8("Ros\xc3\xa9 Pine")));
}

TEST(ThemePalettes, LightRowsRaiseSurfacesAboveThePage)
{
    // Starting at 1 and stepping by 2 visits the light rows. In row 1 the surface is f6f8fc on a
    // page of eff1f5.
    for (int row = 1; row < theme::variantCount; row += 2)
        EXPECT_GT(theme::luminance(tableColour(row, Role::surface0)), theme::luminance(tableColour(row, Role::base)))
            << theme::variants()[(size_t)row].id;
}

TEST(ThemePalettes, RowZeroIsMochaAndRowOneHasTheLighterSurface)
{
    // Literal colours check tableColour itself, which other tests use as their reference. A shift
    // by one role or one row would show up here.
    EXPECT_EQ(tableColour(0, Role::base), juce::Colour(0xff1e1e2e));
    EXPECT_EQ(tableColour(0, Role::mauve), juce::Colour(0xffcba6f7));
    EXPECT_EQ(tableColour(1, Role::surface0), juce::Colour(0xfff6f8fc));
}

// Exits with 0 when the state is exactly as module load left it.
[[noreturn]] void exitWithStartupStateCheck()
{
    // The numbers are role positions: 3 is mauve, 17 overlay2, 20 to 22 surface2 down to surface0,
    // then base, mantle and crust. The second group compares addresses, not colours, because a
    // copied colour would look right at startup and then stay on Mocha after a theme change.
    const auto& s = theme::state();
    const bool fresh = s.variantIndex == 0 && s.selection == theme::Selection{0, 0} && s.accentRole == 3
                       && s.accentColour == juce::Colour(0xffcba6f7) && s.isDark
                       && s.colours[23] == juce::Colour(0xff1e1e2e) && theme::isStartupVariant()
                       && s.listeners.isEmpty();
    // The role references are views of the state, not copies.
    const bool bound = &theme::mauve == &s.colours[3] && &theme::accent == &s.colours[3]
                       && &theme::controlFill == &s.colours[22] && &theme::cardFill == &s.colours[22]
                       && &theme::background == &s.colours[23] && &theme::panel == &s.colours[24]
                       && &theme::outline == &s.colours[20] && &theme::hoverFill == &s.colours[21]
                       && &theme::mutedMark == &s.colours[17] && &theme::crust == &s.colours[25];
    // The exit code is what the parent process checks, so a failure does not tell which condition
    // was false.
    std::exit(fresh && bound ? 0 : 1);
}

// Runs in a fresh copy of the test program, so nothing another test did is
// seen.
TEST(ThemeStartup, StateStartsOnMochaBeforeAnyEditor)
{
    // The threadsafe style starts the test program again for the child. The fast style would fork
    // the running process, along with any theme state that earlier tests had changed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithStartupStateCheck(), ::testing::ExitedWithCode(0), "");
}

class ApplySelectionTest : public ThemeTest
{
};

TEST_F(ApplySelectionTest, ChoosesTheVariantFromFamilyAndMode)
{
    struct Case
    {
        theme::Selection call;
        bool systemIsDark;
        int variant;
        theme::Selection stored;
    };

    // The family is clamped and stored clamped, so 12 becomes 9 and gives row 18. An unknown mode
    // is stored as given: {3, 3} picks the light row 7 but keeps mode 3. The system flag counts
    // only in mode 2, where family 2 gives row 4 or 5; {3, 1} stays on row 7 although the system
    // is dark.
    const Case cases[] = {
        {{12, 0}, false, 18, {9, 0}}, // family clamped to redmond
        {{-1, 0}, false, 0, {0, 0}},
        {{3, 3}, false, 7, {3, 3}}, // an unknown mode means light
        {{3, 1}, true, 7, {3, 1}},
        {{2, 2}, true, 4, {2, 2}},
        {{2, 2}, false, 5, {2, 2}},
        {{7, 0}, false, 14, {7, 0}},
    };

    for (const auto& c : cases)
    {
        // Starts each case from the same state, so a call that did nothing cannot pass on what the
        // case before it left behind.
        resetThemeState();
        theme::applySelection(c.call, c.systemIsDark);
        const auto& s = theme::state();
        SCOPED_TRACE(juce::String(c.call.family) + "/" + juce::String(c.call.mode));

        EXPECT_EQ(s.variantIndex, c.variant);
        EXPECT_EQ(s.selection, c.stored);
        EXPECT_EQ(s.isDark, c.variant % 2 == 0);
        EXPECT_EQ(s.colours[(size_t)theme::index(Role::base)], tableColour(c.variant, Role::base));
        // The global reference must show the new colour as well, without being bound again.
        EXPECT_EQ(theme::base, tableColour(c.variant, Role::base));
    }
}

TEST_F(ApplySelectionTest, ReportsAndAnnouncesOnlyARealChange)
{
    // Listeners write their number here when called, so the vector shows both who was told and in
    // what order.
    std::vector<int> told;
    RecordingListener first(told, 1);
    RecordingListener second(told, 2);
    RecordingListener third(told, 3);
    theme::state().listeners.add(&second); // a second add keeps one entry

    EXPECT_TRUE(theme::applySelection({9, 0}, false));
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));

    told.clear();
    // Repeating the active selection returns false and calls nobody, so a caller can apply it
    // again without causing repaints.
    EXPECT_FALSE(theme::applySelection({9, 0}, false));
    EXPECT_TRUE(told.empty());
}

TEST_F(ApplySelectionTest, FollowingTheSystemIntoTheSameVariantStoresTheChoiceOnly)
{
    std::vector<int> told;
    RecordingListener listener(told, 1);
    const auto before = theme::state().colours;

    // Family 0 on a dark system resolves to row 0, which is already active. The stored mode still
    // has to become 2, or the choice to follow the system would be lost; false means that the
    // palette did not change, not that the call was ignored.
    EXPECT_FALSE(theme::applySelection({0, 2}, true));

    EXPECT_EQ(theme::state().selection, (theme::Selection{0, 2}));
    EXPECT_EQ(theme::state().colours, before);
    EXPECT_TRUE(told.empty());
}

TEST_F(ApplySelectionTest, AListenerMayLeaveWhileListenersAreTold)
{
    // Removes itself from inside the callback, which changes the list while it is being walked.
    struct Leaving : theme::Listener
    {
        void themeChanged() override
        {
            ++calls;
            theme::state().listeners.remove(this);
        }
        int calls = 0;
    } leaving;

    std::vector<int> told;
    // Added ahead of the recording listener, so its removal moves the entry behind it. A plain
    // index walk could then skip that one.
    theme::state().listeners.add(&leaving);
    RecordingListener after(told, 7);

    theme::applySelection({4, 0}, false);
    theme::applySelection({4, 1}, false);

    // The first change reaches both listeners and the second only the one that stayed, hence one
    // call here and two entries of 7.
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(told, (std::vector<int>{7, 7}));
}

TEST_F(ApplySelectionTest, AccentIsTheVariantsMauve)
{
    for (int family = 0; family < theme::familyCount; ++family)
        for (int mode = 0; mode < 2; ++mode)
        {
            theme::applySelection({family, mode}, false);
            // Mauve is role 3 in the table. Both the colour and the role number are checked, since
            // the state stores them separately.
            EXPECT_EQ(theme::state().accentColour, tableColour(2 * family + mode, Role::mauve));
            EXPECT_EQ(theme::state().accentRole, 3);
        }
}

TEST_F(ApplySelectionTest, OnlyDesktopLookalikesArePlatformStyled)
{
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        // Rows 16 to 19 belong to families 8 and 9, cupertino and redmond.
        EXPECT_EQ(theme::isPlatformStyle(), variant >= 16) << variant;
        EXPECT_EQ(theme::isStartupVariant(), variant == 0) << variant;
    }
}

class ContrastTest : public ThemeTest
{
};

TEST_F(ContrastTest, RatiosFollowTheWcagFormula)
{
    // White over black is (1 + 0.05) / (0 + 0.05) = 21. Swapping the arguments must not matter,
    // because the lighter colour goes on top of the fraction. The third check has the same grey at
    // alpha 0 and still gives 1, so alpha is ignored.
    EXPECT_FLOAT_EQ(theme::contrastRatio(juce::Colours::white, juce::Colours::black), 21.0f);
    EXPECT_FLOAT_EQ(theme::contrastRatio(juce::Colours::black, juce::Colours::white), 21.0f);
    EXPECT_FLOAT_EQ(theme::contrastRatio(juce::Colour(0xff808080), juce::Colour(0x00808080)), 1.0f);
    EXPECT_FLOAT_EQ(theme::luminance(juce::Colours::white), 1.0f);
    EXPECT_FLOAT_EQ(theme::luminance(juce::Colours::black), 0.0f);

    // Channel 10 of 255 = 0.0392 lies under the 0.03928 knee, where the
    // 0.04045 threshold would already take the power curve.
    EXPECT_FLOAT_EQ(theme::luminance(juce::Colour(0xff0a0a0a)), (float)(10.0 / 255.0 / 12.92));
    // Pure red leaves just the red channel's weight in the luminance sum.
    EXPECT_NEAR(theme::luminance(juce::Colour(0xffff0000)), 0.2126f, 1e-6f);

    EXPECT_NEAR(theme::contrastRatio(tableColour(0, Role::mauve), tableColour(0, Role::base)), 8.07f, 0.01f);
}

TEST_F(ContrastTest, ImproveContrastLeavesAReadableColourAlone)
{
    // Already readable on base, so it must come back bit for bit, including its half alpha.
    const auto fg = juce::Colour(0x80cdd6f4);
    const auto result = theme::improveContrast(fg, tableColour(0, Role::base), 4.5f);
    EXPECT_EQ(result.getARGB(), fg.getARGB());
}

TEST_F(ContrastTest, WhiteOnWhiteStopsAtTheFirstReadableGrey)
{
    const auto white = juce::Colours::white;
    const auto result = theme::improveContrast(white, white, 4.5f);

    // The accepted ratio lies slightly under the 4.5 asked for, so checks against 4.5 itself could
    // fail on a valid result.
    EXPECT_GE(theme::contrastRatio(result, white), 4.485f);
    EXPECT_EQ(result.getRed(), result.getGreen());
    EXPECT_EQ(result.getRed(), result.getBlue());
    EXPECT_GT(result.getRed(), 100); // far short of black

    // It is one of the 40 mixes towards black, and the mix before it was
    // not yet readable.
    int step = 1;
    // Tries the mixes in steps of 2.5% until one equals the result; with no match, step ends at 41
    // and the assertion below catches it. Step 21 is a grey near 121 at about 4.35:1, while step
    // 22 is near 115 at about 4.74:1, so 22 is the first that passes.
    while (step <= 40 && white.interpolatedWith(juce::Colours::black, (float)step * 0.025f) != result)
        ++step;
    ASSERT_LE(step, 40);
    EXPECT_LT(theme::contrastRatio(white.interpolatedWith(juce::Colours::black, (float)(step - 1) * 0.025f), white),
              4.485f);
}

TEST_F(ContrastTest, ImproveContrastKeepsAlphaAndMovesAwayFromTheBackground)
{
    const auto base = tableColour(0, Role::base);
    // This is Mocha's surface0 at half alpha, which hardly stands out from base and therefore has
    // to be moved.
    const auto fg = juce::Colour(0x80313244);
    const auto result = theme::improveContrast(fg, base, 4.5f);

    EXPECT_EQ(result.getAlpha(), 0x80);
    EXPECT_GE(theme::contrastRatio(result, base), 4.485f);
    EXPECT_GT(theme::luminance(result), theme::luminance(fg)); // towards white on a dark page
}

TEST_F(ContrastTest, AnUnreachableRatioEndsAtThePole)
{
    const auto grey = juce::Colour(0xff777777);
    // Neither pole reaches 21:1 on this grey: black gives about 4.69 and white about 4.48. The
    // result is the pole itself and not an error. Black on black goes the other way, to white, and
    // keeps its alpha of 0x40.
    EXPECT_EQ(theme::improveContrast(grey, grey, 21.0f), juce::Colours::black);
    EXPECT_EQ(theme::improveContrast(juce::Colour(0x40000000), juce::Colours::black, 30.0f),
              juce::Colour(0x40ffffff));
}

TEST_F(ContrastTest, InkOnSurfacesReadsOnBothSurfaces)
{
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);

        for (auto role : {Role::blue, Role::yellow, Role::overlay0, Role::text})
        {
            // One ink has to serve both surfaces. Raising it against surface0 alone could leave it
            // too weak on base, so the two ratios are checked separately.
            const auto ink = theme::inkOnSurfaces(roleColour(role));
            EXPECT_GE(theme::contrastRatio(ink, theme::surface0), 4.485f) << variant;
            EXPECT_GE(theme::contrastRatio(ink, theme::base), 4.485f) << variant;
        }
    }
}

TEST_F(ContrastTest, TextOnAFillPrefersThePageColour)
{
    // Mauve on Mocha reads at about 8:1 with base, so text is never tried.
    EXPECT_EQ(theme::textColourOn(theme::mauve, 4.5f), tableColour(0, Role::base));

    // A mid grey fails with both; the stronger of the pushed pair wins.
    const auto grey = juce::Colour(0xff767676);
    // White reaches about 4.54:1 on this grey and black about 4.62:1, so 7 is out of reach and the
    // test asks only for 4. The result must also differ from plain base and plain text, which
    // shows that a pushed colour was returned.
    const auto result = theme::textColourOn(grey, 7.0f);
    EXPECT_GE(theme::contrastRatio(result, grey), 4.0f);
    EXPECT_NE(result, tableColour(0, Role::base));
    EXPECT_NE(result, tableColour(0, Role::text));
}

TEST_F(ContrastTest, DesktopLookalikesPutWhiteOnColouredFills)
{
    theme::applySelection({8, 1}, false); // cupertino-light
    // White on this blue, 5856d6, reads at about 5.65:1 and passes. On the yellow below, ffcc00,
    // it gets only about 1.5:1, and the pale page colour does no better, so the dark text colour
    // is used.
    EXPECT_EQ(theme::textColourOn(theme::blue, 4.5f), juce::Colours::white);

    // Too pale for white: the usual choice.
    EXPECT_EQ(theme::textColourOn(theme::yellow, 4.5f), theme::text);
}

TEST_F(ContrastTest, FamiliesPickTheirFocusAndAccentRoles)
{
    // The three numbers are the roles that familyAccentRole gives for teal (9), sky (10) and
    // lavender (13). In family 2 teal stays 9 while sky and lavender both become blue, 12. The
    // focus role agrees with the lavender column in every row, so a change to one of them needs
    // the other changed too.
    struct Case
    {
        int family;
        Role focus;
        int teal, sky, lavender;
    };

    const Case cases[] = {
        {0, Role::lavender, 9, 10, 13}, {1, Role::lavender, 10, 10, 13}, {2, Role::blue, 9, 12, 12},
        {3, Role::blue, 9, 12, 12},     {4, Role::lavender, 12, 10, 13}, {5, Role::mauve, 10, 10, 3},
        {6, Role::blue, 9, 9, 12},      {7, Role::lavender, 9, 10, 13},  {8, Role::mauve, 3, 3, 3},
        {9, Role::mauve, 3, 3, 3},
    };

    // Both modes must give the same roles: the mapping goes by family, while the colours behind
    // the roles differ between dark and light.
    for (const auto& c : cases)
        for (int mode = 0; mode < 2; ++mode) // the light Dracula row is "alucard"
        {
            theme::applySelection({c.family, mode}, false);
            SCOPED_TRACE(theme::variants()[(size_t)theme::state().variantIndex].id);

            EXPECT_EQ(theme::focusColour(), roleColour(c.focus));
            EXPECT_EQ(theme::familyAccentRole(9), c.teal);
            EXPECT_EQ(theme::familyAccentRole(10), c.sky);
            EXPECT_EQ(theme::familyAccentRole(13), c.lavender);
            // Roles that have no family mapping come back unchanged, here text and mauve.
            EXPECT_EQ(theme::familyAccentRole(14), 14);
            EXPECT_EQ(theme::familyAccentRole(3), 3);
        }
}

TEST_F(ContrastTest, ActiveAccentIsLavenderOrTheAccentWarmedTowardsText)
{
    for (int family = 0; family < theme::familyCount; ++family)
        for (int mode = 0; mode < 2; ++mode)
        {
            theme::applySelection({family, mode}, false);
            // These are catppuccin, dracula and tokyo-night. The set is not the same as the
            // families that focus on lavender: retro, family 4, does so too, yet its active accent
            // is the mix.
            const bool lavenderFamily = family == 0 || family == 1 || family == 7;
            const auto expected = lavenderFamily
                                      ? theme::lavender
                                      : theme::state().accentColour.interpolatedWith(theme::text, 0.2f);
            // The mix moves the accent a fifth of the way to the text colour, so it turns lighter
            // on a dark theme and darker on a light one.
            EXPECT_EQ(theme::activeAccent(), expected) << family << "/" << mode;
        }
}
} // namespace
