// The block callback runs on the host's audio thread, where a heap allocation
// or a lock can stall the host's audio. This program replaces the C and C++
// allocation functions and interposes the pthread lock calls, and counts every
// call made on a thread while it is inside the block callback. Meanwhile the
// test's message thread commits, auditions and cancels as the editor would.
//
// Sanitizer builds bring their own allocator and lock interceptors, so there
// the hooks stay out. The RealtimeSanitizer build (clang) checks the same
// scenarios its own way: every counted block runs inside a function marked
// nonblocking, and the sanitizer stops the program at the first allocation,
// free, lock or blocking system call made inside it.

#include "engine/ProcessorTestSupport.h"
#include "support/CountingAllocator.h"
#include "support/MidiStreamChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(DUNVANE_REALTIME_SANITIZER)
#define DUNVANE_BLOCK_HOOKS 0
#else
#define DUNVANE_BLOCK_HOOKS 1
#endif

namespace
{
thread_local bool insideBlock = false;
std::atomic<long> blockAllocations{0};
std::atomic<long> blockLocks{0};

[[maybe_unused]] void noteAllocation() noexcept
{
    if (insideBlock)
        blockAllocations.fetch_add(1, std::memory_order_relaxed);
}

[[maybe_unused]] void noteLock() noexcept
{
    if (insideBlock)
        blockLocks.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if DUNVANE_BLOCK_HOOKS
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

extern "C"
{
    // glibc's own allocator, under the names it exports for exactly this use.
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* pointer, size_t size);
    void __libc_free(void* pointer);
    void* __libc_memalign(size_t alignment, size_t size);

    void* malloc(size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc(pointer, size);
    }

    void free(void* pointer)
    {
        if (pointer != nullptr)
            noteAllocation();
        __libc_free(pointer);
    }

    void* aligned_alloc(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    void* memalign(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* pointer = __libc_memalign(alignment, size);
        if (pointer == nullptr)
            return ENOMEM;
        *result = pointer;
        return 0;
    }
}

namespace
{
// The next definition of a function after this program's own, looked up once.
template <typename Function>
Function nextDefinition(std::atomic<Function>& cache, const char* name) noexcept
{
    auto function = cache.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        cache.store(function, std::memory_order_release);
    }
    return function;
}

using MutexCall = int (*)(pthread_mutex_t*);
using RwlockCall = int (*)(pthread_rwlock_t*);
std::atomic<MutexCall> nextMutexLock{nullptr};
std::atomic<MutexCall> nextMutexTrylock{nullptr};
std::atomic<RwlockCall> nextRdlock{nullptr};
std::atomic<RwlockCall> nextWrlock{nullptr};
std::atomic<RwlockCall> nextTryRdlock{nullptr};
std::atomic<RwlockCall> nextTryWrlock{nullptr};
} // namespace

extern "C"
{
    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        noteLock();
        return nextDefinition(nextMutexLock, "pthread_mutex_lock")(mutex);
    }

    int pthread_mutex_trylock(pthread_mutex_t* mutex)
    {
        noteLock();
        return nextDefinition(nextMutexTrylock, "pthread_mutex_trylock")(mutex);
    }

    int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
    {
        noteLock();
        return nextDefinition(nextRdlock, "pthread_rwlock_rdlock")(lock);
    }

    int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
    {
        noteLock();
        return nextDefinition(nextWrlock, "pthread_rwlock_wrlock")(lock);
    }

    int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock)
    {
        noteLock();
        return nextDefinition(nextTryRdlock, "pthread_rwlock_tryrdlock")(lock);
    }

    int pthread_rwlock_trywrlock(pthread_rwlock_t* lock)
    {
        noteLock();
        return nextDefinition(nextTryWrlock, "pthread_rwlock_trywrlock")(lock);
    }
}
#endif

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
constexpr double sampleRate = 48000.0;

#if defined(DUNVANE_REALTIME_SANITIZER)
#define DUNVANE_NONBLOCKING [[clang::nonblocking]]
#else
#define DUNVANE_NONBLOCKING
#endif

// The host's call of the block callback, checked by RealtimeSanitizer in its build.
void runBlock(DunvaneAudioProcessor& processor, juce::AudioBuffer<float>& audio,
              juce::MidiBuffer& midi) DUNVANE_NONBLOCKING
{
    processor.processBlock(audio, midi);
}

// A block that breaks the rule on purpose: it writes more MIDI than its buffer
// has room for, so the buffer grows.
[[maybe_unused]] void growMidiBuffer(juce::MidiBuffer& midi) DUNVANE_NONBLOCKING
{
    for (int i = 0; i < 1000; ++i)
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), i);
}

// Counts what the block callback does while the flag is up.
class InsideBlock
{
public:
    InsideBlock() noexcept
    {
        insideBlock = true;
    }
    ~InsideBlock()
    {
        insideBlock = false;
    }
};

// Sections with fixed and adaptive notes on every basis, pedal holds and
// drift, in the given lengths.
Project busySong(int sections, PitchSource source)
{
    std::vector<Section> built;
    for (int s = 0; s < sections; ++s)
    {
        const double lengthBeats = 2.0 + s % 3 * 2.0;
        std::vector<NoteEvent> notes;
        for (int i = 0; i < 24; ++i)
        {
            auto note = aNote("note-user-" + juce::String(s) + "-" + juce::String(i))
                            .at(i * 0.25 * (lengthBeats / 6.0))
                            .lasting(0.25 + (i % 5) * 0.5);
            if (i % 4 == 0)
                note.fixed(48 + (s + i) % 36);
            else
                note.tone(static_cast<TargetBasis>(i % 3), i % 7 - 2);
            notes.push_back(note);
        }
        built.push_back(aSection("Section " + juce::String(s + 1))
                            .patterns({aPattern("Pattern")
                                           .category("Melody")
                                           .length(lengthBeats)
                                           .notes(notes)
                                           .pedals({aPedal("pedal-" + juce::String(s)).at(0.0)})
                                           .drift(s % 2 == 0 ? 0.5 : 0.0)}));
    }
    return aProject().named("Realtime Song").pitchSource(source).sections(built);
}

// Runs a scenario on an audio thread of its own, counting inside every block
// after the warm-up, while the test thread edits the song as an editor would.
class BlockRealtimeTest : public ProcessorTest
{
protected:
    BlockRealtimeTest()
    {
        processor->prepareToPlay(sampleRate, 1024);
        processor->setPlayHead(&head);
        audio.setSize(2, 1024);
        // The room JUCE's VST3 wrapper gives its MIDI buffer before processing
        // starts (about 340 events); a busy block needs more.
        midi.ensureSize(2048);
    }

    ~BlockRealtimeTest() override
    {
        processor->setPlayHead(nullptr);
    }

    // One block of n samples with the given input, counted when `counted`.
    void block(int n, const std::vector<std::pair<int, juce::MidiMessage>>& input = {}, bool counted = true)
    {
        audio.setSize(2, n, false, false, true);
        midi.clear();
        for (const auto& [sample, message] : input)
            midi.addEvent(message, sample);
        if (counted)
        {
            const InsideBlock inside;
            runBlock(*processor, audio, midi);
        }
        else
        {
            processor->processBlock(audio, midi);
        }
        head.advance(n, sampleRate);
        if (counted)
        {
            generatedEvents += midi.getNumEvents();
            largestBlock = std::max(largestBlock, midi.getNumEvents());
        }
        ++blocksRun;
    }

    // The audio thread runs `scenario` after 100 blocks of warm-up while the
    // test thread makes `edit(i)` calls until the scenario is over.
    void runConcurrently(const std::function<void()>& scenario, const std::function<void(int)>& edit)
    {
        std::atomic<bool> done{false};
        editsMade.store(0);
        std::thread audioThread(
            [&]
            {
                for (int i = 0; i < 100; ++i)
                    block(512 + i % 3 * 100, {}, false);
                scenario();
                done.store(true);
            });

        for (int i = 0; !done.load(); ++i)
        {
            edit(i);
            editsMade.store(i + 1);
            if (::testing::Test::HasFatalFailure())
                break;
            std::this_thread::yield();
        }
        audioThread.join();
    }

    // Mixed message-thread activity: content edits that keep or change
    // lengths, auditions and their cancellation, Section choices and previews.
    void editLikeAnEditor(const Project& base, int i)
    {
        auto song = base;
        auto& pattern = song.sections[static_cast<size_t>(i) % song.sections.size()].sequence[0];
        pattern.notes[0].target.fixedMidiNote = 40 + i % 40;
        if (i % 9 == 0)
            pattern.lengthBeats += 2.0;
        ASSERT_TRUE(processor->replaceProject(song, i % 2 == 0, true).wasOk()) << i;
        if (i % 4 == 1)
        {
            ASSERT_TRUE(processor->setAuditionProject(song).wasOk());
        }
        if (i % 8 == 3)
            processor->cancelAudition();
        if (i % 5 == 2)
        {
            ASSERT_TRUE(processor->selectSection(i % static_cast<int>(song.sections.size()), false).wasOk());
        }
        if (i % 7 == 0)
            processor->preview.play(processor->getCompiledProjectSnapshot()->sections[0]);
        if (i % 7 == 5)
            processor->stopPreview();
        processor->undoManager.clearUndoHistory();
    }

    // minimumEvents shows that the scenario really played; how much a scenario
    // that races the editor plays depends on the scheduling of the two threads.
    void expectNothingCounted(long minimumEvents = 100) const
    {
        EXPECT_GE(generatedEvents, minimumEvents) << "the scenario played";
#if DUNVANE_BLOCK_HOOKS
        EXPECT_EQ(blockAllocations.load(), 0) << "allocation calls inside the block callback";
        EXPECT_EQ(blockLocks.load(), 0) << "lock calls inside the block callback";
#endif
    }

    // Without the hooks (sanitizer builds) the scenarios still run, for the sanitizers' sake.
    void SetUp() override
    {
        blockAllocations.store(0);
        blockLocks.store(0);
    }

    FakePlayHead head;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    int blocksRun = 0;
    long generatedEvents = 0; // what the counted blocks played
    int largestBlock = 0;     // events of the busiest counted block
    std::atomic<int> editsMade{0};
};
} // namespace

TEST(BlockHooks, SeeAllocationsAndLocksOnlyInsideTheBlock)
{
#if !DUNVANE_BLOCK_HOOKS
    GTEST_SKIP() << "sanitizer builds own the allocator and the lock calls";
#else
    blockAllocations.store(0);
    blockLocks.store(0);
    std::mutex mutex;
    // Called as functions, so that the compiler may not leave the pairs out.
    const auto allocateAndFree = []
    {
        void* volatile p = std::malloc(16);
        std::free(p);
        void* q = ::operator new(32);
        ::operator delete(q);
    };
    {
        const InsideBlock inside;
        allocateAndFree();
        const std::lock_guard<std::mutex> lock(mutex);
    }
    EXPECT_EQ(blockAllocations.load(), 4);
    EXPECT_EQ(blockLocks.load(), 1);

    allocateAndFree();
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(blockAllocations.load(), 4) << "outside the block nothing counts";
    EXPECT_EQ(blockLocks.load(), 1);

    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    {
        const InsideBlock inside;
        growMidiBuffer(midi);
    }
    EXPECT_GT(blockAllocations.load(), 4) << "a host buffer that grows inside the block";
#endif
}

TEST(RealtimeSanitizer, StopsABlockThatGrowsItsMidiBuffer)
{
#if !defined(DUNVANE_REALTIME_SANITIZER)
    GTEST_SKIP() << "only the RealtimeSanitizer build checks this";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    EXPECT_DEATH(growMidiBuffer(midi), "RealtimeSanitizer");
#endif
}

TEST_F(BlockRealtimeTest, LoopAndSwitchPlaybackWithChordInputAllocatesNothingAndLocksNothing)
{
    const auto base = busySong(8, PitchSource::chordInput);
    startWith(base);

    const auto scenario = [this]
    {
        // Every block brings 512 chord-input events (and some beyond the table).
        std::vector<std::pair<int, juce::MidiMessage>> chords;
        for (int i = 0; i < 600; ++i)
        {
            const int note = 48 + (i * 7) % 30;
            chords.emplace_back(i, i % 3 == 2 ? juce::MidiMessage::noteOff(1 + i % 2, note)
                                              : juce::MidiMessage::noteOn(1 + i % 2, note, 0.7f));
        }
        chords.emplace_back(700, juce::MidiMessage::allNotesOff(2));

        // The host's loops go back a little further than the blocks move on:
        // starting well inside the song keeps every block after its start,
        // where it plays (nothing plays before beat 0).
        head.playing = true;
        head.ppq = 8.0;
        for (int i = 0; i < 400; ++i)
        {
            head.bpm = 60.0 + (i * 13) % 200; // tempo changes
            if (i % 50 == 10)
                head.ppq = *head.ppq - 3.0; // the host loops back
            if (i % 60 == 20)
                processor->stopAllRequested.store(true);
            if (i % 70 == 30)
                head.hasPosition = false;
            if (i % 70 == 33)
                head.hasPosition = true;
            if (i % 90 == 45)
                head.playing = false;
            if (i % 90 == 47)
                head.playing = true;
            block(1024, i % 2 == 0 ? chords : std::vector<std::pair<int, juce::MidiMessage>>{});
        }
        head.playing = false;
        block(512);
    };

    runConcurrently(scenario, [&](int i) { editLikeAnEditor(base, i); });
    expectNothingCounted();
}

TEST_F(BlockRealtimeTest, StartsPreRollsAndStepsBackAllocateNothingAndLockNothing)
{
    const auto base = busySong(8, PitchSource::scale);
    startWith(base);

    const auto scenario = [this]
    {
        // A pre-roll block that the host sends again from the bar line as
        // Ardour does, one it does not send again, a count-in, a pre-roll
        // longer than a block, starts just after a bar line and inside a bar,
        // and later a step back of a few samples, while the editor chooses
        // Sections.
        const double preRoll = -750.0 / 24000.0;
        const std::vector<double> starts{preRoll, preRoll, -2.0, 3.95, 4.05, 5.3, 7.9};
        for (int round = 0; round < 40; ++round)
        {
            for (size_t s = 0; s < starts.size(); ++s)
            {
                head.playing = false;
                block(512);
                head.playing = true;
                head.ppq = starts[s];
                block(752);
                if (s == 0)
                    head.ppq = 0.0;
                for (int i = 0; i < 12; ++i)
                {
                    if (i == 8)
                        head.ppq = *head.ppq - 2.0 / 24000.0;
                    block(256 + (i % 3) * 384);
                }
            }
        }
        head.playing = false;
        block(512);
    };

    runConcurrently(scenario, [&](int i) { editLikeAnEditor(base, i); });
    expectNothingCounted();
}

TEST_F(BlockRealtimeTest, AutoAdvanceThroughSixtyFourSectionsAllocatesNothingAndLocksNothing)
{
    const auto base = busySong(64, PitchSource::scale);
    startWith(base);
    ASSERT_TRUE(processor->setSectionPlaybackMode(1, true).wasOk());

    const auto scenario = [this]
    {
        head.playing = true;
        head.ppq = 0.0;
        head.bpm = 400.0;
        for (int i = 0; i < 3000; ++i)
        {
            if (i == 1500)
                head.ppq = 7.0; // a jump back into the song
            if (i % 500 == 100)
                head.ppq = *head.ppq - 2.0 / 24000.0; // a step back of a few samples
            if (i % 500 == 250)
            {
                // A start from a count-in, then one with a pre-roll the host sends again.
                head.playing = false;
                block(512);
                head.playing = true;
                head.ppq = -2.0;
                for (int k = 0; k < 20; ++k) // on into the song
                    block(1024);
                head.playing = false;
                block(512);
                head.playing = true;
                head.ppq = -750.0 / 24000.0;
                block(752);
                head.ppq = 0.0;
            }
            block(1024);
        }
        head.playing = false;
        block(512);
    };

    runConcurrently(scenario,
                    [&](int i)
                    {
                        if (i % 3 == 0)
                        {
                            ASSERT_TRUE(processor->setAuditionProject(base).wasOk());
                        }
                        else
                            processor->cancelAudition();
                    });
    expectNothingCounted();
}

TEST_F(BlockRealtimeTest, PreviewWhileTheTransportStandsAllocatesNothingAndLocksNothing)
{
    const auto base = busySong(3, PitchSource::scale);
    startWith(base);

    const auto scenario = [this]
    {
        head.playing = false;
        // Long enough for the editor's previews to come and go many times
        // while the counted blocks run, and for one of them to be heard.
        const int editsBefore = editsMade.load();
        for (int i = 0; i < 2000 || editsMade.load() < editsBefore + 200 || (generatedEvents == 0 && i < 200000); ++i)
            block(256);
    };

    runConcurrently(scenario,
                    [&](int i)
                    {
                        processor->preview.play(
                            processor->getCompiledProjectSnapshot()->sections[static_cast<size_t>(i % 3)]);
                        if (i % 4 == 0)
                            processor->stopPreview();
                        if (i % 6 == 0)
                        {
                            ASSERT_TRUE(processor->setAuditionProject(base).wasOk());
                        }
                    });
    expectNothingCounted(1);
}

//==============================================================================
// The first block that is busier than any before it: the host's buffer holds
// only what JUCE's wrapper reserved, and nothing may grow it.

namespace
{
// One Section of one Pattern of `count` notes of `length` beats, `step` beats
// apart, on pitches cycling through 36..99 (free timing keeps them where they are).
Project denseSong(int count, double step, double length)
{
    std::vector<NoteEvent> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back(fixedNote("note-user-" + juce::String(i), i * step, length, 36 + i % 64));
    return aProject()
        .named("Dense Song")
        .sections({aSection("Dense").patterns(
            {aPattern("Pattern").category("Melody").quantized(Quantization::free).notes(notes)})});
}

// Thirty-two long notes that all sound from beat 0 in each of `sections` Sections.
Project chordSong(int sections)
{
    std::vector<Section> built;
    for (int s = 0; s < sections; ++s)
    {
        std::vector<NoteEvent> notes;
        for (int i = 0; i < 32; ++i)
            notes.push_back(
                fixedNote("note-user-" + juce::String(s) + "-" + juce::String(i), 0.0, 4.0, 40 + i + s % 8));
        built.push_back(
            aSection("Section " + juce::String(s + 1)).patterns({aPattern("Pattern").category("Melody").notes(notes)}));
    }
    return aProject().named("Chord Song").sections(built);
}

std::vector<std::pair<int, juce::MidiMessage>> chordInput(int count)
{
    std::vector<std::pair<int, juce::MidiMessage>> input;
    for (int i = 0; i < count; ++i)
        input.emplace_back(i, i % 2 == 0 ? juce::MidiMessage::noteOn(1, 48 + i % 24, 0.7f)
                                         : juce::MidiMessage::noteOff(1, 48 + i % 24));
    return input;
}
} // namespace

TEST_F(BlockRealtimeTest, ADenseSongWritesHundredsOfEventsInOneBlockWithoutGrowingTheHostBuffer)
{
    // 600 notes of a thousandth of a beat in 0.6 beats: at 400 BPM one block
    // of 4096 samples holds more than 500 of them.
    startWith(denseSong(600, 0.001, 0.0005));
    head.bpm = 400.0;
    for (int i = 0; i < 100; ++i)
        block(512, {}, false);

    head.playing = true;
    head.ppq = 0.0;
    block(4096);
    head.playing = false;
    block(512);

    EXPECT_GE(largestBlock, 600) << "the block wrote more than the host's buffer had room for";
    expectNothingCounted(600);
}

TEST_F(BlockRealtimeTest, TheFirstBusiestBlockOfEachKindAllocatesNothingAndLocksNothing)
{
    struct Case
    {
        const char* name;
        int sections;
        std::function<void()> before; // uncounted, after the warm-up
        std::function<void()> counted;
    };
    const auto playing = [this]
    {
        head.playing = true;
        head.ppq = 0.0;
        for (int i = 0; i < 40; ++i)
            block(256, {}, false); // 32 notes sound now
    };
    const std::vector<Case> cases{
        {"a stop releases 32 notes while 512 chord-input events arrive", 1, playing,
         [this]
         {
             processor->stopAllRequested.store(true);
             block(1024, chordInput(512));
         }},
        {"the host loops back", 1, playing,
         [this]
         {
             head.ppq = 0.0;
             block(1024, chordInput(512));
         }},
        {"a Section switch at a bar line", 2,
         [this, playing]
         {
             playing();
             while (*head.ppq < 3.95)
                 block(256, {}, false);
             ASSERT_TRUE(processor->selectSection(1, false).wasOk());
             block(256, {}, false); // the switch is queued for the bar line
         },
         [this] { block(2048, chordInput(512)); }},
        {"Auto-Advance over 64 Sections", 64,
         [this, playing]
         {
             ASSERT_TRUE(processor->setSectionPlaybackMode(1, true).wasOk());
             playing();
         },
         [this]
         {
             head.bpm = 400.0;
             for (int i = 0; i < 500; ++i)
                 block(4096);
         }},
        {"a preview starts", 1,
         [this] { processor->preview.play(processor->getCompiledProjectSnapshot()->sections[0]); },
         [this] { block(1024, chordInput(512)); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor = makeProcessor();
        processor->prepareToPlay(sampleRate, 4096);
        processor->setPlayHead(&head);
        head = FakePlayHead();
        midi = juce::MidiBuffer();
        midi.ensureSize(2048);
        generatedEvents = 0;
        largestBlock = 0;
        startWith(chordSong(c.sections));
        for (int i = 0; i < 100; ++i)
            block(512, {}, false);
        c.before();
        SetUp();

        c.counted();
        head.playing = false;
        block(512);
        expectNothingCounted(32);
        processor->setPlayHead(nullptr);
    }
}
