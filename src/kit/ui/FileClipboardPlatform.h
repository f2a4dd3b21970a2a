#pragma once

#include "kit/ui/FileClipboard.h"

// The clipboard work of FileClipboard, one implementation per system:
// FileClipboardWindows.cpp and FileClipboardX11.cpp.

namespace tavrel::detail
{
FileClipboard::Result publishFileOnClipboard(const juce::File& file, juce::Component* owner);
} // namespace tavrel::detail
