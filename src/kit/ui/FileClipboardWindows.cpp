/*
 * On Windows, publishes one path as a CF_HDROP memory block on the system clipboard; elsewhere it
 * compiles to nothing. Once an owner window exists, each step runs only if the one before it
 * succeeded, and a failure is recorded instead of returned at once. Control thus always reaches
 * the shared clean-up at the end, steered by the flags and the block's handle.
 */
#include "kit/ui/FileClipboardPlatform.h"

#if JUCE_WINDOWS
#include "kit/FileDropData.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>

namespace tavrel::detail
{
namespace
{
constexpr const char* stage = "Windows CF_HDROP";

// The error code must be read right after the failing call, before any
// clean-up changes it.
FileClipboard::Result failure(const char* step, DWORD error)
{
    return {false, stage,
            juce::String(step) + " failed (Windows " + juce::String(static_cast<juce::uint64>(error)) + ")."};
}
} // namespace

FileClipboard::Result publishFileOnClipboard(const juce::File& file, juce::Component* owner)
{
    HWND window = nullptr;
    bool ownWindow = false;

    if (owner != nullptr)
        if (auto* peer = owner->getPeer())
            window = static_cast<HWND>(peer->getNativeHandle());

    if (window == nullptr)
    {
        // Opening the clipboard with a null window would make SetClipboardData fail after
        // EmptyClipboard, so a message-only window, which is never shown, stands in as owner.
        window = ::CreateWindowExW(0, L"STATIC", L"Tavrel file clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr)
            return failure("Creating clipboard owner", ::GetLastError());
        ownWindow = true;
    }

    const auto payload = makeFileDropBlock(file.getFullPathName());
    FileClipboard::Result result{true, stage, {}};
    // The clipboard takes movable global memory, hence GMEM_MOVEABLE and the lock around the copy.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, payload.getSize());
    bool clipboardOpen = false;
    bool blockPlaced = false;

    if (block == nullptr)
    {
        result = failure("Allocating clipboard data", ::GetLastError());
    }
    else if (void* locked = ::GlobalLock(block); locked == nullptr)
    {
        result = failure("Locking clipboard data", ::GetLastError());
    }
    else
    {
        std::memcpy(locked, payload.getData(), payload.getSize());
        ::GlobalUnlock(block);

        if (!::OpenClipboard(window))
        {
            result = failure("Opening clipboard", ::GetLastError());
        }
        else
        {
            clipboardOpen = true;

            if (!::EmptyClipboard())
                result = failure("Emptying clipboard", ::GetLastError());
            else if (::SetClipboardData(CF_HDROP, block) == nullptr)
                result = failure("Publishing file", ::GetLastError());
            else
                blockPlaced = true;
        }
    }

    if (clipboardOpen)
        ::CloseClipboard();
    // After a successful SetClipboardData the system owns the block and it must not be freed here;
    // on the other paths it is still ours.
    if (block != nullptr && !blockPlaced)
        ::GlobalFree(block);
    if (ownWindow)
        ::DestroyWindow(window);

    return result;
}
} // namespace tavrel::detail
#endif
