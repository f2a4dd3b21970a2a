#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

// How an immutable snapshot reaches the audio thread without the audio thread
// ever waiting, allocating or freeing.
//
// libstdc++ 12's std::atomic<std::shared_ptr> is not lock-free: its load spins
// while a writer holds the pointer's lock bit, so a message thread preempted
// inside a store would stall the audio thread. Here the message thread owns
// every snapshot through shared pointers and publishes a plain atomic pointer;
// the audio thread reads that pointer with one load and never touches a
// reference count. To know when a replaced snapshot can no longer be in use,
// the audio thread counts its blocks: the count is odd while it is inside one.
// A snapshot replaced at count s is unreachable once the reader was outside a
// block at s (s even), or has left the block it was in (the count moved on).
// A host that stops calling the block callback leaves the count even, so
// nothing is kept for it.
//
// There is one reader per processor: the host never runs two blocks of one
// instance at the same time, though it may run them on different threads.

namespace Dunvane
{
// The points of a publication and a purge between which a test may pause the
// message thread, to show that the audio thread never waits for it.
enum class SnapshotStep
{
    ownerReplaced,    // the slot owns the new snapshot; the reader still sees the old one
    pointerPublished, // the reader sees the new snapshot; the old one is not retired yet
    retired,          // the old snapshot waits in a retirement list with its count
    purgeSorted,      // a purge has chosen what to free (its lock is held)
    purgeUnlocked     // a purge has let its lock go and not yet freed anything
};

// Called on the message thread at every step above; null (the default) costs
// one relaxed load per step. Tests only.
using SnapshotStepHook = void (*)(SnapshotStep);
void setSnapshotStepHook(SnapshotStepHook hook) noexcept;
void reportSnapshotStep(SnapshotStep step);

// The audio thread's block count, shared by every slot of one processor.
class SnapshotReader
{
public:
    // Audio thread: around every block that reads a slot.
    void enterBlock() noexcept
    {
        blocks.fetch_add(1);
    }

    void leaveBlock() noexcept
    {
        blocks.fetch_add(1);
    }

    class Block
    {
    public:
        explicit Block(SnapshotReader& owner) noexcept : reader(owner)
        {
            reader.enterBlock();
        }
        ~Block()
        {
            reader.leaveBlock();
        }

    private:
        SnapshotReader& reader;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
    };

    // Message thread: taken after a new pointer became visible, it says which
    // blocks could still have seen the old one.
    std::uint64_t stamp() const noexcept
    {
        return blocks.load();
    }

    // Message thread: the reader cannot hold anything that was replaced before
    // stamp s. The operations are sequentially consistent: a block that read
    // the old pointer began before the new one was stored, so the stamp taken
    // after that store counts its beginning.
    bool hasLeftSince(std::uint64_t s) const noexcept
    {
        return (s & 1u) == 0 || blocks.load() != s;
    }

    bool isInsideBlock() const noexcept
    {
        return (blocks.load() & 1u) != 0;
    }

private:
    std::atomic<std::uint64_t> blocks{0};
};

// One published snapshot. The message thread replaces it; any thread but the
// audio thread may take a shared reference to it; the audio thread reads the
// published pointer, which stays valid until it leaves its block, as long as
// every replaced snapshot goes to a retirement list that honours the
// SnapshotReader.
template <typename T>
class SnapshotSlot
{
public:
    using Pointer = std::shared_ptr<const T>;

    SnapshotSlot() = default;

    // Message thread: makes next visible to the reader in one step and returns
    // the snapshot it replaced, which the caller retires (or drops at once when
    // the audio thread never reads this slot).
    Pointer exchange(Pointer next)
    {
        const T* raw = next.get();
        Pointer old;
        {
            const std::lock_guard<std::mutex> guard(ownerLock);
            old = std::exchange(owner, std::move(next));
        }
        reportSnapshotStep(SnapshotStep::ownerReplaced);
        published.store(raw);
        reportSnapshotStep(SnapshotStep::pointerPublished);
        return old;
    }

    // Any thread but the audio thread: a reference that keeps the snapshot alive.
    Pointer load() const
    {
        const std::lock_guard<std::mutex> guard(ownerLock);
        return owner;
    }

    // Audio thread, inside a block: one load, no reference count, no retry.
    // Sequentially consistent like the block count, so that a block that still
    // sees the old pointer is one the stamp of its replacement counts.
    const T* read() const noexcept
    {
        return published.load();
    }

    // Audio thread: hides the snapshot it read, unless the message thread has
    // published another since. The message thread still owns it and frees it
    // with its next publication.
    void withdraw(const T* seen) noexcept
    {
        published.compare_exchange_strong(seen, nullptr);
    }

private:
    mutable std::mutex ownerLock; // never taken by the audio thread
    Pointer owner;
    std::atomic<const T*> published{nullptr};

    SnapshotSlot(const SnapshotSlot&) = delete;
    SnapshotSlot& operator=(const SnapshotSlot&) = delete;
};
} // namespace Dunvane
