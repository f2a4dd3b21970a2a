#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The song-scale box: runs beforePopup just before its list opens.
class ScaleNameBox : public juce::ComboBox
{
public:
    void showPopup() override;

    std::function<void()> beforePopup;
};
