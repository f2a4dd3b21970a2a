#pragma once

#include "ui/widgets/ThemePainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The header's cue that Canthera has published a song: "Canthera" beside an
// LED dot, mauve while Canthera offers Sections to import, green when the
// song already has them, a grey ring otherwise. It grows into the header and
// glows three times when Canthera first shows up, and glows again when
// Canthera's song changes. Message thread only.
class CantheraCueButton : public DunvaneTheme::KeyboardFocusComponent<juce::TextButton>, private juce::Timer
{
public:
    static constexpr int stepMs = 60;
    static constexpr double revealMs = 450.0;
    static constexpr double glowMs = 3000.0;

    CantheraCueButton();
    ~CantheraCueButton() override;

    // Grows in from nothing and glows.
    void cueIn();
    // Glows again; a running reveal goes on.
    void pulse();
    // Full size at once, no glow.
    void cancelAnimation();
    void setImportable(bool importable);
    void setUpToDate(bool upToDate);

    // The width the header gives the cue, extra included; it grows from 0
    // while the cue reveals.
    int idealWidth(int extra) const;
    // The width of the pill the cue paints at full size.
    static int pillWidth();

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void timerCallback() override;

    bool isAnimating() const
    {
        return isTimerRunning();
    }

    // Called at every animation step while the cue reveals: the header lays
    // itself out again.
    std::function<void()> onLayoutChange;
    // The millisecond counter the animation reads; tests drive it.
    std::function<double()> clock;

    bool importable = false;
    bool upToDate = false;
    float reveal = 1.0f;
    float pulseLevel = 0.0f;
    double revealStart = -1.0;
    double pulseStart = -1.0;

private:
    double now() const;
};
