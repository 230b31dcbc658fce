// The audio kit's memory: which blocks reach the memory callbacks, with what
// types, and that every one goes back.
#include "platform/audio/plt_audio.h"
#include "tests/platform_audio/plt_audio_test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The blocks the counting callbacks handed out, by address: their size and
// type; and the types every call was made with.
std::mutex gBlocksLock;
std::map<void*, std::pair<unsigned, unsigned>> gBlocks;
// Bits are ORed in on each alloc and realloc, refused ones included, so a type once asked for
// stays visible after its blocks are gone.
unsigned gTypesSeen = 0;
unsigned gDiscardingReallocs = 0;
// A mask, not a single type: a request that shares any bit with it gets null. Zero refuses
// nothing.
unsigned gRefuseTypes = 0;

// The type is noted before the refusal check, so a refused request shows in gTypesSeen but leaves
// no entry in gBlocks.
void* CountAlloc(unsigned size, unsigned type)
{
    std::lock_guard<std::mutex> lock(gBlocksLock);
    gTypesSeen |= type;
    if (type & gRefuseTypes)
        return nullptr;
    void* block = std::malloc(size);
    gBlocks[block] = {size, type};
    return block;
}

// A refusal returns before the old block is touched, so that block stays allocated and listed, as
// a failed realloc would leave it. AnArrayKeepsItsValues relies on this when it reads the array
// after a refused growth.
void* CountRealloc(void* block, unsigned size, unsigned type)
{
    std::lock_guard<std::mutex> lock(gBlocksLock);
    gTypesSeen |= type;
    if (type & gRefuseTypes)
        return nullptr;
    if (type & pltAUDIO_MEMORY_DISCARD)
        ++gDiscardingReallocs;
    // The entry goes before the realloc because the block may move; the result is then listed
    // under its new address with the new size and type.
    gBlocks.erase(block);
    void* out = std::realloc(block, size);
    gBlocks[out] = {size, type};
    return out;
}

void CountFree(void* block, unsigned)
{
    // The lock covers both the erase and the free. Were the block freed first and unlocked,
    // another thread could be given the same address and its new entry would be erased here.
    std::lock_guard<std::mutex> lock(gBlocksLock);
    gBlocks.erase(block);
    std::free(block);
}

// Bytes live of the blocks whose type has any of the bits.
size_t LiveBytes(unsigned bits)
{
    // The mutex is not recursive, so a test must not hold gBlocksLock when it calls this.
    std::lock_guard<std::mutex> lock(gBlocksLock);
    size_t bytes = 0;
    for (const auto& [block, entry] : gBlocks)
        if (entry.second & bits)
            bytes += entry.first;
    return bytes;
}

// Both banks hold a sample named "tone", so the bank name decides whether an event plays from
// memory or is streamed. The group g is the only one, hence index 0 in the tests.
constexpr const char kMemoryProject[] = R"(sprj 1
bank tones
bank streamed stream
group g
event g tone bank=tones sample=tone
event g stream bank=streamed sample=tone loop=1
)";

// The memory settings outlive a single audio system, so the fixture resets the counters before
// each test and puts the settings back after it.
class AudioMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        gMainThread = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(gFilesLock);
            gFiles.clear();
            gFiles["mem.sprj"].assign(kMemoryProject, kMemoryProject + std::strlen(kMemoryProject));
            gFiles["tones.sbnk"] = Bank({{"tone", Sine(1000, 4800)}, {"short", Sine(500, 2400)}});
            gFiles["streamed.sbnk"] = Bank({{"tone", Sine(1000, 48000)}}, pltAUDIO_CODEC_FLAC);
        }
        std::lock_guard<std::mutex> lock(gBlocksLock);
        gBlocks.clear();
        gTypesSeen = 0;
        gDiscardingReallocs = 0;
        gRefuseTypes = 0;
    }
    // The kit refuses other settings while blocks live, so this also checks that the test body
    // gave everything back. Systems and arrays local to the body are destroyed before TearDown
    // runs.
    void TearDown() override { EXPECT_EQ(pltAUDIO_OK, pltAudioMemoryInitialize(nullptr, 0, nullptr, 0)); }

    static pltAUDIO_MEMORY_CALLBACKS Counting() { return {CountAlloc, CountRealloc, CountFree}; }

    // Runs the whole path from file system to rendered sound. Setup steps are checked here, while
    // the code of the event fetch or the start goes back to the caller, so a test can expect a
    // refusal.
    pltAUDIO_RESULT StartAndPlay(pltAUDIO_EVENT_SYSTEM& system, const char* event)
    {
        EXPECT_EQ(pltAUDIO_OK, system.GetSystemObject()->SetFileSystem(MemoryFiles()));
        EXPECT_EQ(pltAUDIO_OK, system.Init(8, pltAUDIO_OUTPUT_LOOPBACK));
        pltAUDIO_EVENT_PROJECT* project = nullptr;
        EXPECT_EQ(pltAUDIO_OK, system.Load("mem", &project)) << system.LastError();
        pltAUDIO_EVENT_GROUP* group = nullptr;
        if (!project || project->GetGroupByIndex(0, false, &group) != pltAUDIO_OK)
            return pltAUDIO_ERR_INTERNAL;
        pltAUDIO_EVENT* e = nullptr;
        pltAUDIO_RESULT r = group->GetEvent(event, pltAUDIO_EVENT_DEFAULT, &e);
        if (r != pltAUDIO_OK)
            return r;
        r = e->Start();
        // Two floats per frame: 9600 frames make 19200 values, twice the 4800 frames of "tone", so
        // a playback of it has ended by the second Update.
        std::vector<float> out(2 * 9600);
        system.Update();
        EXPECT_EQ(pltAUDIO_OK, system.GetSystemObject()->Render(out.data(), 9600));
        system.Update();
        return r;
    }
};

}   // namespace

TEST_F(AudioMemory, SamplesStreamsAndFilesComeFromTheCallbacksAndAllGoBack)
{
    const pltAUDIO_MEMORY_CALLBACKS counting = Counting();
    // This has to come before the audio system exists, because its blocks would make a change of
    // settings fail.
    ASSERT_EQ(pltAUDIO_OK, pltAudioMemoryInitialize(nullptr, 0, &counting, pltAUDIO_MEMORY_ALL));
    {
        // The inner scope destroys the system before the final checks, which expect no block left.
        pltAUDIO_EVENT_SYSTEM system;
        ASSERT_EQ(pltAUDIO_OK, StartAndPlay(system, "tone"));
        // Both decoded samples of the bank held in memory; its file only
        // while it was decoded.
        EXPECT_GE(LiveBytes(pltAUDIO_MEMORY_SAMPLE), (4800 + 2400) * sizeof(float));
        EXPECT_EQ(0u, LiveBytes(pltAUDIO_MEMORY_FILE));
        // Without this, the zero above would also hold if file blocks had never been requested
        // from the callbacks.
        EXPECT_TRUE(gTypesSeen & pltAUDIO_MEMORY_FILE);

        pltAUDIO_EVENT_PROJECT* project = nullptr;
        ASSERT_EQ(pltAUDIO_OK, system.GetProjectByIndex(0, &project));
        pltAUDIO_EVENT_GROUP* group = nullptr;
        ASSERT_EQ(pltAUDIO_OK, project->GetGroupByIndex(0, false, &group));
        pltAUDIO_EVENT* stream = nullptr;
        ASSERT_EQ(pltAUDIO_OK, group->GetEvent("stream", pltAUDIO_EVENT_DEFAULT, &stream));
        ASSERT_EQ(pltAUDIO_OK, stream->Start());
        std::vector<float> out(2 * 9600);
        ASSERT_EQ(pltAUDIO_OK, system.GetSystemObject()->Render(out.data(), 9600));
        // A stream's read and decode blocks, which the kit rewrites whole.
        EXPECT_GT(LiveBytes(pltAUDIO_MEMORY_STREAM), 0u);
        EXPECT_TRUE(gTypesSeen & pltAUDIO_MEMORY_DISCARD);

        // Another setting while blocks live is refused; the same one is not.
        EXPECT_EQ(pltAUDIO_ERR_NOT_READY, pltAudioMemoryInitialize(nullptr, 0, nullptr, 0));
        EXPECT_EQ(pltAUDIO_OK, pltAudioMemoryInitialize(nullptr, 0, &counting, pltAUDIO_MEMORY_ALL));
        unsigned blocks = 0;
        pltAudioMemoryGetStats(&blocks, nullptr);
        // Declared after the system, the lock is released before the system is destroyed. In the
        // other order CountFree would wait for a mutex its own thread holds.
        std::lock_guard<std::mutex> lock(gBlocksLock);
        EXPECT_EQ(gBlocks.size(), size_t(blocks));
    }
    std::lock_guard<std::mutex> lock(gBlocksLock);
    EXPECT_TRUE(gBlocks.empty());
    // Both start at 1 so that a call that wrote nothing would fail the checks for zero.
    unsigned blocks = 1;
    size_t bytes = 1;
    pltAudioMemoryGetStats(&blocks, &bytes);
    EXPECT_EQ(0u, blocks);
    EXPECT_EQ(0u, bytes);
}

TEST_F(AudioMemory, OnlyTheTypesOfTheMaskReachTheCallbacks)
{
    const pltAUDIO_MEMORY_CALLBACKS counting = Counting();
    ASSERT_EQ(pltAUDIO_OK, pltAudioMemoryInitialize(nullptr, 0, &counting, pltAUDIO_MEMORY_SAMPLE));
    pltAUDIO_EVENT_SYSTEM system;
    ASSERT_EQ(pltAUDIO_OK, StartAndPlay(system, "tone"));
    // The bank's file and the streams come from the C heap.
    EXPECT_EQ(unsigned(pltAUDIO_MEMORY_SAMPLE), gTypesSeen);
    EXPECT_GE(LiveBytes(pltAUDIO_MEMORY_SAMPLE), (4800 + 2400) * sizeof(float));
}

TEST_F(AudioMemory, ARefusedBlockRefusesTheBankAndNamesIt)
{
    const pltAUDIO_MEMORY_CALLBACKS counting = Counting();
    ASSERT_EQ(pltAUDIO_OK, pltAudioMemoryInitialize(nullptr, 0, &counting, pltAUDIO_MEMORY_ALL));
    // Set after the settings are accepted and before the bank loads, so the first block for
    // decoded samples is the one refused.
    gRefuseTypes = pltAUDIO_MEMORY_SAMPLE;
    {
        pltAUDIO_EVENT_SYSTEM system;
        EXPECT_EQ(pltAUDIO_ERR_MEMORY, StartAndPlay(system, "tone"));
        EXPECT_EQ("bank tones.sbnk: entry 0 \"tone\": out of memory for its samples", system.LastError());
        // The streamed sample still plays.
        gRefuseTypes = 0;
        // The project itself stayed loaded although its bank was refused, so it can still be
        // fetched by index.
        pltAUDIO_EVENT_PROJECT* project = nullptr;
        ASSERT_EQ(pltAUDIO_OK, system.GetProjectByIndex(0, &project));
        pltAUDIO_EVENT_GROUP* group = nullptr;
        ASSERT_EQ(pltAUDIO_OK, project->GetGroupByIndex(0, false, &group));
        pltAUDIO_EVENT* stream = nullptr;
        EXPECT_EQ(pltAUDIO_OK, group->GetEvent("stream", pltAUDIO_EVENT_DEFAULT, &stream));
    }
    std::lock_guard<std::mutex> lock(gBlocksLock);
    EXPECT_TRUE(gBlocks.empty());
}

TEST_F(AudioMemory, SettingsTheKitCannotHonourAreRefused)
{
    char pool[64];
    const pltAUDIO_MEMORY_CALLBACKS counting = Counting();
    // Starts from a complete set and loses only its free callback, so the refusal can have no
    // other cause.
    pltAUDIO_MEMORY_CALLBACKS partial = counting;
    partial.free = nullptr;
    EXPECT_EQ(pltAUDIO_ERR_INVALID_PARAM, pltAudioMemoryInitialize(pool, sizeof(pool), nullptr, 0));
    // The callbacks are complete here; a pool length without a pool is enough to be refused.
    EXPECT_EQ(pltAUDIO_ERR_INVALID_PARAM, pltAudioMemoryInitialize(nullptr, 64, &counting, pltAUDIO_MEMORY_ALL));
    EXPECT_EQ(pltAUDIO_ERR_INVALID_PARAM, pltAudioMemoryInitialize(nullptr, 0, &partial, pltAUDIO_MEMORY_ALL));
}

TEST_F(AudioMemory, AnArrayKeepsItsValuesAsItGrowsUnlessItsTypeDiscardsThem)
{
    const pltAUDIO_MEMORY_CALLBACKS counting = Counting();
    ASSERT_EQ(pltAUDIO_OK, pltAudioMemoryInitialize(nullptr, 0, &counting, pltAUDIO_MEMORY_ALL));
    pltAUDIO_ARRAY<float> kept(pltAUDIO_MEMORY_SAMPLE);
    ASSERT_TRUE(kept.resize(3));
    kept[0] = 1;
    kept[1] = 2;
    kept[2] = 3;
    ASSERT_TRUE(kept.resize(1000));
    EXPECT_EQ(1.0f, kept[0]);
    EXPECT_EQ(3.0f, kept[2]);
    EXPECT_EQ(0.0f, kept[999]);   // new values are zero
    EXPECT_EQ(0u, gDiscardingReallocs);

    pltAUDIO_ARRAY<float> scratch(pltAUDIO_MEMORY_STREAM | pltAUDIO_MEMORY_DISCARD);
    ASSERT_TRUE(scratch.resize(4));
    ASSERT_TRUE(scratch.resize(4000));
    // Two resizes but one discarding realloc: the first, from empty, does not count, and the
    // growth from 4 to 4000 does.
    EXPECT_EQ(1u, gDiscardingReallocs);

    // Moved, the block goes with it; refused, the array is as it was.
    pltAUDIO_ARRAY<float> moved(std::move(kept));
    EXPECT_EQ(1000u, moved.size());
    EXPECT_TRUE(kept.empty());
    gRefuseTypes = pltAUDIO_MEMORY_SAMPLE;
    // The callback returns null for the larger block, so the size stays 1000 and the old values
    // remain readable.
    EXPECT_FALSE(moved.resize(100000));
    EXPECT_EQ(1000u, moved.size());
    EXPECT_EQ(2.0f, moved[1]);
    gRefuseTypes = 0;
    // Both arrays are emptied before the lock below is taken, since CountFree needs the same
    // mutex.
    moved.clear();
    scratch.clear();
    std::lock_guard<std::mutex> lock(gBlocksLock);
    EXPECT_TRUE(gBlocks.empty());
}
