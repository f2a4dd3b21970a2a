#pragma once

#include "generators/NoteToolRecords.h"
#include "model/Retouch.h"
#include "model/SongRecords.h"
#include "ui/dialogs/RetouchCloseButton.h"
#include "ui/dialogs/RetouchSegments.h"
#include "ui/widgets/CoalescedUpdate.h"
#include "ui/widgets/InstrumentControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The small floating card of one retouch tool (Quantize, Strum or Note
// length) over the active Section. It never edits the song: it turns its
// controls into the four numbers of the preview callback and reports how the
// user finished through onFinish. Modal while open: a click outside keeps the
// change, Escape discards it. The card leaves a 14 px margin on every side
// for its shadow, and may carry a pointer towards the button it belongs to.
// Message thread only.
class RetouchPanel : public juce::Component
{
public:
    enum Kind
    {
        quantize = 0,
        strum = 1,
        noteLength = 2
    };

    static constexpr int shadowMargin = 14;
    static constexpr int pointerHeight = 7;

    RetouchPanel(int kind, const Dunvane::Project& project, int sectionIndex,
                 const std::vector<juce::String>& selectedNoteIds);
    ~RetouchPanel() override;

    // Runs the preview with the controls' values; Apply follows its success.
    void refreshPreview();
    // Reports once (a pending preview runs first); apply counts only while
    // Apply is enabled. Finishing may be tried again while the panel stays
    // the foremost modal component.
    void finish(bool apply);
    // The target line from the summary.
    void showTarget();
    // Highlights the quick length that matches the Length knob, if any.
    void showQuickLength();
    void applyThemeColours();

    // The card and the pointer in panel coordinates.
    juce::Rectangle<float> cardBounds() const;
    juce::Path pointerPath() const;
    // The side the pointer sits on (0 none, 1 top, 2 bottom) and its centre x.
    void setPointer(int side, int x);

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void inputAttemptWhenModal() override;
    bool canModalEventBeSentToComponent(const juce::Component* target) override;
    bool hitTest(int x, int y) override;
    void lookAndFeelChanged() override;

    std::function<juce::Result(double gridBeats, double spreadBeats, Dunvane::StrumDirection direction,
                               double lengthRatio)>
        preview;
    std::function<void(bool apply)> onFinish;
    std::function<void()> onSelectAll;
    std::function<void()> onLayoutChanged;
    std::function<bool(const juce::Component*)> allowWhileModal;

    const int kind;
    NoteToolSummary summary;
    juce::Label title, target, feedback, directionName;
    RetouchSegments gridSelector, directionSelector;
    Instrument::FaceKnob spreadKnob, lengthKnob;
    RetouchSegments lengthPresets;
    RetouchCloseButton cancelButton;
    Instrument::LedButton applyButton;
    int pointerSide = 0;
    int pointerX = 0;
    bool finished = false;
    CoalescedUpdate previewUpdate;

private:
    // The blurred shadow is the costly part of a repaint: it is drawn once
    // per size, pointer and shadow colour and then only copied.
    void paintShadow(juce::Graphics& g, const juce::Path& shape);
    juce::Image shadowImage;
    juce::Rectangle<int> shadowBounds;
    int shadowSide = -1, shadowPointerX = -1;
    juce::Colour shadowColour;

public:

    // The grid of each quantize option in beats, and each quick length's percent.
    static const std::array<double, 7> gridBeats;
    static const std::array<int, 4> quickLengthPercents;
};
