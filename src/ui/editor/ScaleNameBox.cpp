/*
 * An unset hook is skipped; a set one finishes before JUCE opens the list.
 */
#include "ui/editor/ScaleNameBox.h"

void ScaleNameBox::showPopup()
{
    if (beforePopup)
        beforePopup();
    juce::ComboBox::showPopup();
}
