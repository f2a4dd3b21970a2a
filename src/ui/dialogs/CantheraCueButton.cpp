/*
 * Draws a small header button with a status dot and animates its arrival and its glow from one
 * timer. cueIn and pulse record start times and start the timer; each tick turns the elapsed time
 * into reveal and pulseLevel, which idealWidth and paintButton read. A negative start time means
 * that this animation is not running, and the timer stops once both are idle.
 */
#include "ui/dialogs/CantheraCueButton.h"

#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;

namespace
{
const juce::Font& labelFont()
{
    static const juce::Font font(13.0f, juce::Font::bold);
    return font;
}
} // namespace

CantheraCueButton::CantheraCueButton()
{
    setButtonText("Canthera");
    setName("Canthera import");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

CantheraCueButton::~CantheraCueButton()
{
    stopTimer();
}

double CantheraCueButton::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void CantheraCueButton::cueIn()
{
    revealStart = now();
    reveal = 0.0f;
    pulseStart = revealStart;
    pulseLevel = 0.0f;
    startTimer(stepMs);
}

void CantheraCueButton::pulse()
{
    pulseStart = now();
    pulseLevel = 0.0f;
    startTimer(stepMs);
}

void CantheraCueButton::cancelAnimation()
{
    stopTimer();
    reveal = 1.0f;
    pulseLevel = 0.0f;
    // onLayoutChange is not called from here; idealWidth already answers with the full width.
    revealStart = pulseStart = -1.0;
    repaint();
}

void CantheraCueButton::setImportable(bool value)
{
    if (importable == value)
        return;
    importable = value;
    repaint();
}

void CantheraCueButton::setUpToDate(bool value)
{
    if (upToDate == value)
        return;
    upToDate = value;
    repaint();
}

int CantheraCueButton::pillWidth()
{
    // The 39 pixels cover what paintButton takes off around the label: 3 for the inset, 25 before
    // the text and 6 after it, with 5 to spare.
    return (int)std::ceil(labelFont().getStringWidthFloat("Canthera")) + 39;
}

int CantheraCueButton::idealWidth(int extra) const
{
    // With extra 10, a 90 pixel pill and reveal 0.5 this gives 50.
    return juce::roundToInt((float)(extra + pillWidth()) * reveal);
}

void CantheraCueButton::timerCallback()
{
    const auto time = now();
    if (revealStart >= 0.0)
    {
        const auto d = juce::jlimit(0.0, 1.0, (time - revealStart) / revealMs);
        // Cubic ease-out: halfway through, at 225 ms, reveal is already 1 - 0.125 = 0.875.
        reveal = (float)(1.0 - std::pow(1.0 - d, 3.0));
        if (d >= 1.0)
        {
            revealStart = -1.0;
            reveal = 1.0f;
        }
        // Runs after the last step has set reveal to exactly 1, so the final layout gets the full
        // width.
        if (onLayoutChange)
            onLayoutChange();
    }
    if (pulseStart >= 0.0)
    {
        const auto t = (time - pulseStart) / 1000.0;
        if (t >= glowMs / 1000.0)
        {
            pulseStart = -1.0;
            pulseLevel = 0.0f;
        }
        else
        {
            // The fraction of the current second drives a squared sine, so the glow is 0 at each
            // full second and 1 at each half: three swells in 3000 ms.
            const auto s = std::sin(juce::MathConstants<double>::pi * (t - std::floor(t)));
            pulseLevel = (float)(s * s);
        }
    }
    if (revealStart < 0.0 && pulseStart < 0.0)
        stopTimer();
    repaint();
}

void CantheraCueButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto tw = (float)pillWidth();
    // The pill keeps its full width and hangs from the right edge, so while the button is still
    // narrow its left part lies outside the bounds.
    const auto pill = juce::Rectangle<float>(bounds.getRight() - tw + 1.5f, bounds.getY() + 1.5f,
                                             std::max(tw - 3.0f, 0.0f), std::max(bounds.getHeight() - 3.0f, 0.0f));

    if (reveal < 1.0f)
        g.beginTransparencyLayer(reveal);

    if (isEnabled() && (highlighted || down))
    {
        g.setColour(down ? theme::surface2 : theme::surface1);
        g.fillRoundedRectangle(pill, 4.0f);
    }
    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(pill, 4.0f, 2.0f);
    }

    const auto centre = juce::Point<float>(pill.getX() + 14.0f, pill.getCentreY());
    if (pulseLevel > 0.0f)
    {
        juce::ColourGradient glow(theme::mauve.withAlpha(0.6f * pulseLevel), centre, theme::mauve.withAlpha(0.0f),
                                  centre.translated(11.0f, 0.0f), true);
        g.setGradientFill(glow);
        g.fillEllipse(juce::Rectangle<float>(22.0f, 22.0f).withCentre(centre));
    }
    if (importable || upToDate)
    {
        // importable wins when both flags are set.
        g.setColour(importable ? theme::mauve : theme::green);
        g.fillEllipse(juce::Rectangle<float>(8.0f, 8.0f).withCentre(centre));
    }
    else
    {
        g.setColour(theme::overlay0);
        g.drawEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre(centre), 1.0f);
    }

    g.setFont(labelFont());
    g.setColour(!isEnabled()           ? theme::overlay0
                : highlighted || down ? theme::improveContrast(theme::text, theme::surface1, 4.5f)
                                      : theme::text);
    const auto textWidth = std::max(std::max(pill.getWidth() - 25.0f, 0.0f) - 6.0f, 0.0f);
    g.drawText(getButtonText(), juce::Rectangle<float>(pill.getX() + 25.0f, pill.getY(), textWidth, pill.getHeight()),
               juce::Justification::centredLeft, false);

    // Must match the test above that opened the layer; reveal does not change during a paint.
    if (reveal < 1.0f)
        g.endTransparencyLayer();
}

bool CantheraCueButton::keyPressed(const juce::KeyPress& key)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, true);
    if (key == juce::KeyPress::spaceKey && isEnabled())
    {
        juce::TextButton::keyPressed(key);
        triggerClick();
        return true;
    }
    return juce::TextButton::keyPressed(key);
}
