#include "engine/video/vid_sdr_cache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/fio/fio_system.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_shader_cache.h"
#include "tests/support/byte_pass.h"
#include "tests/support/test_package.h"

namespace {

namespace fs = std::filesystem;

// A render pass with the shader name "basic": SKIN (0) and the counted
// defines 8-19 for the vertex shader, FOG (1) for both, TINT (2) for the
// pixel shader.
class ScPass final : public tvxtest::BYTE_PASS {
public:
    ScPass() : BYTE_PASS("basic")
    {
        vidRegisterPassDefine(EditDefines(), 0, "SKIN", vidDEFINE_VERTEX);
        vidRegisterPassDefine(EditDefines(), 1, "FOG", vidDEFINE_VERTEX | vidDEFINE_PIXEL);
        vidRegisterPassDefine(EditDefines(), 2, "TINT", vidDEFINE_PIXEL);
        // Bit i takes name i - 8, so bit 9 is V1 and bit 19 is V11. The strings are members, built
        // before this body runs, so their pointers stay valid as long as the pass lives.
        for (int32_t i = 8; i < 20; ++i)
            vidRegisterPassDefine(EditDefines(), i, m_names[i - 8].c_str(), vidDEFINE_VERTEX);
    }

private:
    std::string m_names[12] = {"V0", "V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8", "V9", "V10", "V11"};
};

// A compiler whose blob is "kind:mask words" and whose shader objects are
// heap copies of the blob; it counts what it did.
class ScCompiler final : public vid_sdrc::SDR_COMPILER {
public:
    // The blob spells out the kind, the pass and the mask as the cache passed it, so a test can
    // read which defines were left after reduction: kind 0, pass 3 and mask word 1 give "compiled
    // 0:3 1 0 0 0 0 0".
    bool Compile(int32_t kind, int32_t pass, const uint32_t* mask, dsVECTOR<uint8_t>& bytecode, const char*,
                 vid_sdrc::INCLUDE_LIST* includes) override
    {
        ++compiles;
        std::string text = "compiled " + std::to_string(kind) + ":" + std::to_string(pass);
        for (int32_t i = 0; i < vid_sdrc::SDR_MASK_WORDS; ++i)
            text += " " + std::to_string(mask[i]);
        bytecode.Clear();
        for (char c : text)
            bytecode.Push(uint8_t(c));
        // The list may be null. When there is one, the variant's own source file goes in as an
        // include, chosen by kind: 0 is vertex, otherwise pixel.
        if (includes)
            includes->Insert(dsSTRING(kind == 0 ? "basic.vsh" : "basic.psh"), dsSORTED_KEEP);
        return true;
    }
    // The length is passed along because the blob has no closing zero. Each object is a heap
    // string that must come back through ReleaseShader; live counts those still out.
    bool CreateShader(int32_t, int32_t, const uint32_t*, const dsVECTOR<uint8_t>& bytecode, void*& shader) override
    {
        ++creates;
        shader = new std::string(reinterpret_cast<const char*>(bytecode.Data()), size_t(bytecode.Count()));
        ++live;
        return true;
    }
    // A null shader is accepted as a success and not counted, so releases equals the number of
    // real objects freed.
    bool ReleaseShader(int32_t, void* shader) override
    {
        if (shader) {
            delete static_cast<std::string*>(shader);
            ++releases;
            --live;
        }
        return true;
    }
    int compiles = 0;
    int creates = 0;
    int releases = 0;
    int live = 0;
};

// A define mask written as a list of bit numbers: {0, 2} sets word 0 to 5, and bit 35 would be bit
// 3 of word 1. Bits must lie below 32 times SDR_MASK_WORDS, as nothing checks them.
struct ScMask {
    uint32_t words[vid_sdrc::SDR_MASK_WORDS] = {};
    ScMask(std::initializer_list<int> bits)
    {
        for (int bit : bits)
            words[bit / 32] |= 1u << (bit % 32);
    }
    // The counted vertex defines 8-19 as the bits of n.
    static ScMask Counted(uint32_t n)
    {
        ScMask mask{};
        // Twelve bits give 4,096 different masks, after which n repeats: 3 gives 768, and 4099
        // gives 768 again. A test needing more pairs than that must change the selector too.
        mask.words[0] = (n & 0xFFF) << 8;
        return mask;
    }
};

// Reads a shader object back as the blob it was made from. A missing shader becomes a text of its
// own, so tests can compare it like any other.
std::string ScText(void* shader) { return shader ? *static_cast<std::string*>(shader) : "<null>"; }

// The time the injected clock reports; it moves only when a test changes it, so a wait of a minute
// costs nothing.
uint32_t gScClockMs = 0;
uint32_t ScClock() { return gScClockMs; }

// Owns the folder, the pass and the cache for one test. A test that swaps the cache must remember
// that the compiler goes with it.
struct SdrCache : ::testing::Test {
    void SetUp() override
    {
        // The process number keeps test processes running side by side out of each other's
        // folders; the removal below clears what an earlier run may have left.
        root = fs::path(::testing::TempDir()) / ("sdr_cache_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "src");
        WriteText(root / "src" / "basic.vsh", "vertex source");
        WriteText(root / "src" / "basic.psh", "pixel source");
        vidSetPass(3, &pass);
        Make();
    }
    void TearDown() override
    {
        // The cache goes first, while the pass and the folders it was given still exist.
        cache.reset();
        vidSetPass(3, nullptr);
        // The file system object is shared by the whole process, so a source under the prebuilt
        // package's name must not carry over into the next test.
        fioSYSTEM::Get().RemoveSource("pc_test_basic");
        fs::remove_all(root);
    }
    // Stands for a fresh start of the program: the folder stays, while the cache and the
    // compiler's counts begin anew. The old cache is destroyed before the new one opens the same
    // folder.
    void Make(const char* vertexProfile = "vs_3_0")
    {
        cache.reset();
        compiler = new ScCompiler;
        cache = std::make_unique<vid_sdrCACHE>();
        cache->Init((root / "local").c_str(), (root / "src").c_str(), (root / "prebuild").c_str(), compiler);
        cache->SetPlatform("pc_test", vertexProfile, "ps_3_0", 0);
    }
    static void WriteText(const fs::path& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // Asks for both halves even when the caller wants one, so each call can fill two slots and
    // compile twice. The result of GetPair is dropped; a failure shows as "<null>".
    void Get(int32_t pair, std::string* vertex, std::string* pixel)
    {
        void* shaders[2] = {};
        cache->GetPair(pair, &shaders[0], &shaders[1]);
        if (vertex)
            *vertex = ScText(shaders[0]);
        if (pixel)
            *pixel = ScText(shaders[1]);
    }

    fs::path root;
    ScPass pass;
    ScCompiler* compiler = nullptr;   // owned by the cache
    std::unique_ptr<vid_sdrCACHE> cache;
};

TEST_F(SdrCache, PixelOnlyDefinesShareTheVertexSlotAndFramesStampFrom10000)
{
    // Bits 0 and 2 make mask word 5. The vertex half keeps SKIN, giving 1, and the pixel half
    // keeps TINT, giving 4, so this pair and the next differ only in their pixel variant.
    const int32_t a = cache->FindOrAddPair(ScMask{0, 2}.words, 3, 0);   // SKIN TINT
    const int32_t b = cache->FindOrAddPair(ScMask{0}.words, 3, 0);      // SKIN
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(cache->FindOrAddPair(ScMask{0, 2}.words, 3, 0), a);
    // The selector is part of the key: the same mask and pass with 7 instead of 0 takes the next
    // number.
    EXPECT_EQ(cache->FindOrAddPair(ScMask{0, 2}.words, 3, 7), 2);   // another selector
    EXPECT_EQ(cache->FindOrAddPair(ScMask{0}.words, 35, 0), -1);

    std::string vertexA, pixelA, vertexB, pixelB;
    Get(a, &vertexA, &pixelA);
    Get(b, &vertexB, &pixelB);
    EXPECT_EQ(cache->GetPairEntry(a).slot[0], cache->GetPairEntry(b).slot[0]);
    EXPECT_NE(cache->GetPairEntry(a).slot[1], cache->GetPairEntry(b).slot[1]);
    EXPECT_EQ(vertexA, "compiled 0:3 1 0 0 0 0 0");   // TINT reduced away
    EXPECT_EQ(pixelA, "compiled 1:3 4 0 0 0 0 0");    // SKIN reduced away
    EXPECT_EQ(pixelB, "compiled 1:3 0 0 0 0 0 0");
    // Two pairs have four halves, but the vertex variant is shared, which leaves one vertex and
    // two pixel compiles.
    EXPECT_EQ(compiler->compiles, 3);
    EXPECT_EQ(cache->GetSlot(cache->GetPairEntry(a).slot[0]).lastUsed, 10000u);
    EXPECT_EQ(cache->GetUsedSlotCount(), 3);
    // Slot 0 is handed out first.
    EXPECT_EQ(cache->GetPairEntry(a).slot[0], 0);

    // Stamps are written when a pair is fetched, not when the frame moves on. Fetching a renews
    // the shared vertex slot to 10001, while b's own pixel slot stays at 10000.
    cache->NextFrame();
    Get(a, nullptr, nullptr);
    EXPECT_EQ(cache->GetFrame(), 10001u);
    EXPECT_EQ(cache->GetSlot(cache->GetPairEntry(a).slot[0]).lastUsed, 10001u);
    EXPECT_EQ(cache->GetSlot(cache->GetPairEntry(b).slot[1]).lastUsed, 10000u);
    EXPECT_EQ(compiler->compiles, 3);
}

TEST_F(SdrCache, ReleaseDeviceShadersRecreatesFromTheArchivesAndFlushAllRestartsPairs)
{
    const int32_t a = cache->FindOrAddPair(ScMask{1}.words, 3, 0);
    std::string vertex, pixel;
    Get(a, &vertex, &pixel);
    ASSERT_EQ(compiler->compiles, 2);
    ASSERT_EQ(compiler->live, 2);

    // Drops the device objects and empties the slots but keeps the pair numbers, so a caller may
    // go on using a after a device loss.
    cache->ReleaseDeviceShaders();
    EXPECT_EQ(compiler->live, 0);
    EXPECT_EQ(cache->GetPairEntry(a).slot[0], vid_sdrCACHE::NO_SLOT);
    EXPECT_EQ(cache->GetPairEntry(a).slot[1], vid_sdrCACHE::NO_SLOT);
    EXPECT_EQ(cache->GetFreeSlotCount(), vid_sdrCACHE::MAX_SLOTS);
    std::string vertexAgain, pixelAgain;
    Get(a, &vertexAgain, &pixelAgain);
    EXPECT_EQ(compiler->compiles, 2);   // from the local archive
    EXPECT_EQ(compiler->live, 2);
    EXPECT_EQ(vertexAgain, vertex);
    EXPECT_EQ(pixelAgain, pixel);

    // Unlike the release above, this forgets the pairs as well. Numbers handed out earlier no
    // longer hold, and the next key gets 0.
    cache->FlushAll();
    EXPECT_EQ(compiler->live, 0);
    EXPECT_EQ(cache->GetPairCount(), 0);
    EXPECT_EQ(cache->FindOrAddPair(ScMask{2}.words, 3, 0), 0);
    // Both pointers start out non-null to prove that a failed GetPair clears them rather than
    // leaving old values behind. Pair 5 lies past the single pair in the table.
    void* shaders[2] = {&vertex, &pixel};
    EXPECT_FALSE(cache->GetPair(5, &shaders[0], &shaders[1]));
    EXPECT_EQ(shaders[0], nullptr);
    EXPECT_EQ(shaders[1], nullptr);
}

TEST_F(SdrCache, LocalArchiveBeatsThePrebuiltOneWhichBeatsTheCompiler)
{
    // The prebuilt package: macros FOG (key byte 1) and SKIN (2); binary 0
    // the vertex variant FOG, binary 1 the vertex variant SKIN.
    auto number = [](int32_t v) {
        // Four bytes, lowest first: 2 becomes 02 00 00 00. The cast to unsigned keeps the shift
        // well defined for negative input too.
        std::string out;
        for (int i = 0; i < 4; ++i)
            out += char(uint32_t(v) >> (8 * i));
        return out;
    };
    // A string is stored as its length followed by its bytes, with no closing zero.
    auto text = [&](const std::string& s) { return number(int32_t(s.size())) + s; };
    const std::vector<tvxtest::PACKAGE_FILE> members = {
        {"src", number(0)},
        {"binarydictionarysize", number(2)},
        {"macro", number(2) + text("FOG") + text("SKIN")},
        {"shaderbinary000000", "prebuilt fog"},
        {"shaderbinary000001", "prebuilt skin"},
        {std::string("\x01\x01", 2), number(0)},
        {std::string("\x01\x02", 2), number(1)},
    };
    const std::vector<unsigned char> package = tvxtest::BuildPackage(members);
    fs::create_directories(root / "prebuild");
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // Make looks for the package.
    std::ofstream(root / "prebuild" / "pc_test_basic.sdc", std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
    // The cache from SetUp was made before the package existed; a new one is needed to load it.
    Make();
    ASSERT_TRUE(cache->GetPrebuildArchive(3)->IsLoaded());

    // FOG is in the local archive too, with other bytes.
    const char local[] = "local fog";
    // The size leaves out the literal's closing zero, which would otherwise become part of the
    // shader's bytes.
    cache->GetLocalArchive(3)->Add(ScMask{1}.words, 0, local, uint32_t(sizeof local - 1));

    std::string vertex;
    Get(cache->FindOrAddPair(ScMask{1}.words, 3, 0), &vertex, nullptr);
    EXPECT_EQ(vertex, "local fog");
    Get(cache->FindOrAddPair(ScMask{0}.words, 3, 0), &vertex, nullptr);
    EXPECT_EQ(vertex, "prebuilt skin");
    // The vertex halves came from the archives. The pixel halves, one with FOG and one with no
    // defines, were in neither archive.
    EXPECT_EQ(compiler->compiles, 2);   // the two pixel variants only
    // SKIN and FOG together make mask 3, a variant of its own: having each define alone in an
    // archive does not help.
    Get(cache->FindOrAddPair(ScMask{0, 1}.words, 3, 0), &vertex, nullptr);
    EXPECT_EQ(vertex, "compiled 0:3 3 0 0 0 0 0");
}

TEST_F(SdrCache, LevelsAndProfilesNameTheArchives)
{
    const std::string local = (root / "local").string() + "\\";
    EXPECT_EQ(std::string(cache->GetLocalArchive(3)->GetPath().CStr()), local + "local_3_0_basic.sdrc");
    EXPECT_EQ(std::string(cache->GetLevelName().CStr()), "initial_textures");
    const int32_t rebuilds = cache->GetRebuildCount();
    cache->SetLevel("initial_textures");
    EXPECT_EQ(cache->GetRebuildCount(), rebuilds);
    // A text that merely adds a folder or an extension still counts as a change and rebuilds,
    // while the identical text above did not. The folder and extension are cut off for the level
    // name, as moon_base shows.
    cache->SetLevel("levels\\initial_textures");
    EXPECT_EQ(cache->GetRebuildCount(), rebuilds + 1);
    cache->SetLevel("initial_textures.lvl");
    EXPECT_EQ(cache->GetRebuildCount(), rebuilds + 2);
    cache->SetLevel("levels/moon_base.lvl");
    EXPECT_EQ(std::string(cache->GetLevelName().CStr()), "moon_base");

    // The same platform again rebuilds nothing; a changed option byte only
    // releases the device shaders.
    Get(cache->FindOrAddPair(ScMask{}.words, 3, 0), nullptr, nullptr);
    cache->SetPlatform("pc_test", "vs_3_0", "ps_3_0", 0);
    EXPECT_EQ(compiler->live, 2);
    cache->SetPlatform("pc_test", "vs_3_0", "ps_3_0", 4);
    EXPECT_EQ(compiler->live, 0);
    // The three come from the three changed level texts; neither SetPlatform call added one.
    EXPECT_EQ(cache->GetRebuildCount(), rebuilds + 3);

    // These profile texts have no underscore-separated version, so the file name loses its "3_0_"
    // part.
    cache->SetPlatform("pc_test", "vs30", "ps30", 4);
    EXPECT_EQ(std::string(cache->GetLocalArchive(3)->GetPath().CStr()), local + "local_basic.sdrc");
    // The flag adds "common_" in front of the platform name. The archives are rebuilt by hand so
    // that their paths take it up.
    pass.commonCache = true;
    cache->RebuildArchives();
    EXPECT_EQ(std::string(cache->GetPrebuildArchive(3)->GetBasePath().CStr()),
              (root / "prebuild").string() + "\\common_pc_test_basic");
}

TEST_F(SdrCache, EvictionKeeps512SlotsFreeOldestFirst)
{
    // 1,601 slots: 1,600 vertex variants and one shared pixel variant.
    std::vector<int32_t> pairs;
    for (uint32_t n = 0; n < 1600; ++n) {
        // Pairs 0 to 99 keep stamp 10000 on their vertex slots. The shared pixel slot is fetched
        // again with every later pair, so it ends at 10001 and counts as recent.
        if (n == 100)
            cache->NextFrame();   // the first 100 pairs are a frame older
        pairs.push_back(cache->FindOrAddPair(ScMask::Counted(n).words, 3, 0));
        Get(pairs.back(), nullptr, nullptr);
    }
    ASSERT_EQ(cache->GetUsedSlotCount(), 1601);
    const uint16_t pixelSlot = cache->GetPairEntry(pairs[0]).slot[1];
    const int releases = compiler->releases;
    cache->NextFrame();
    // With 1,601 of 2,048 slots used, 447 are free, 65 short of the 512 wanted. Eviction stops
    // exactly there instead of clearing the whole older frame.
    EXPECT_EQ(cache->GetFreeSlotCount(), vid_sdrCACHE::MIN_FREE_SLOTS);
    EXPECT_EQ(compiler->releases - releases, 1601 - (2048 - 512));
    // 65 evicted: vertex slots of pairs 0-64 (stamp 10000, lowest numbers
    // first; the pixel slot was used at 10001).
    for (int32_t i = 0; i < 100; ++i)
        EXPECT_EQ(cache->GetPairEntry(pairs[i]).slot[0] == vid_sdrCACHE::NO_SLOT, i <= 64) << i;
    EXPECT_EQ(cache->GetPairEntry(pairs[0]).slot[1], pixelSlot);
    EXPECT_EQ(cache->GetSlot(0).kind, vid_sdrCACHE::FREE_KIND);
    // An evicted pair comes back from the local archive.
    std::string vertex;
    const int compiles = compiler->compiles;
    // The pair number outlives its slot: fetching pair 3 fills a slot again, and 3 shifted by 8
    // bits is the 768 seen in the text.
    Get(pairs[3], &vertex, nullptr);
    EXPECT_EQ(vertex, "compiled 0:3 " + std::to_string(3u << 8) + " 0 0 0 0 0");
    EXPECT_EQ(compiler->compiles, compiles);
}

TEST_F(SdrCache, FullTablesAnswerNoPairAndNoShader)
{
    // Slots: 2,047 vertex variants and one pixel variant fill the table.
    for (uint32_t n = 0; n < 2047; ++n)
        Get(cache->FindOrAddPair(ScMask::Counted(n).words, 3, 0), nullptr, nullptr);
    ASSERT_EQ(cache->GetFreeSlotCount(), 0);
    // Pairs and slots are separate tables, so a full slot table still gives out a pair number. It
    // is the fetch that then finds no room.
    const int32_t extra = cache->FindOrAddPair(ScMask::Counted(2047).words, 3, 0);
    std::string vertex, pixel;
    testing::internal::CaptureStderr();
    Get(extra, &vertex, &pixel);
    // The variant without a slot is named once, however often it is asked for.
    Get(extra, &vertex, &pixel);
    // 2047 has its low eleven bits set, hence V0 to V10 in the message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "shader basic.vsh: no free shader slot (defines V0 V1 V2 V3 V4 V5 V6 V7 V8 V9 V10)\n");
    EXPECT_EQ(vertex, "<null>");
    // One half failing does not take the other down: this pixel variant already has its slot.
    EXPECT_EQ(pixel, "compiled 1:3 0 0 0 0 0 0");
    EXPECT_EQ(cache->GetPairEntry(extra).slot[0], vid_sdrCACHE::NO_SLOT);

    // Pairs: the table takes 8,192 and refuses the next one.
    for (uint32_t n = 0; cache->GetPairCount() < vid_sdrCACHE::MAX_PAIRS; ++n)
        ASSERT_GE(cache->FindOrAddPair(ScMask::Counted(n).words, 3, uint8_t(1 + n / 4096)), 0);
    // The first 2,048 pairs used selector 0. The other 6,144 took all 4,096 masks with selector 1
    // and 2,048 masks with selector 2, so selector 200 is a new key with no room left.
    EXPECT_EQ(cache->FindOrAddPair(ScMask{0}.words, 3, 200), -1);
    // Selector 1 started right after pairs 0 to 2047, so its sixth mask has number 2053.
    EXPECT_EQ(cache->FindOrAddPair(ScMask::Counted(5).words, 3, 1), 2048 + 5);   // old ones are still found
    void* shaders[2] = {&vertex, &pixel};
    EXPECT_FALSE(cache->GetPair(-1, &shaders[0], &shaders[1]));
    EXPECT_EQ(shaders[0], nullptr);
    EXPECT_EQ(shaders[1], nullptr);
}

TEST_F(SdrCache, AVariantInNoArchiveWithoutACompilerIsNamedOnStderrOnce)
{
    // The old cache owned the compiler, so the fixture's pointer to it dangles from here on and
    // must not be used in this test.
    cache.reset();
    cache = std::make_unique<vid_sdrCACHE>();
    cache->Init((root / "local").c_str(), (root / "src").c_str(), (root / "prebuild").c_str(), nullptr);
    cache->SetPlatform("pc_test", "vs_3_0", "ps_3_0", 0);
    const int32_t pair = cache->FindOrAddPair(ScMask{1, 2, 9}.words, 3, 0);   // FOG TINT V1
    testing::internal::CaptureStderr();
    std::string vertex, pixel;
    Get(pair, &vertex, &pixel);
    // The second fetch fails just the same but prints nothing, since each variant is reported
    // once. The message lists the reduced defines: TINT is missing from the vertex line and V1
    // from the pixel line.
    Get(pair, &vertex, &pixel);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "shader basic.vsh: in no shader archive, and no compiler to make it (defines FOG V1)\n"
              "shader basic.psh: in no shader archive, and no compiler to make it (defines FOG TINT)\n");
    EXPECT_EQ(vertex, "<null>");
    EXPECT_EQ(pixel, "<null>");
}

TEST_F(SdrCache, FlushedPassesReleaseThroughTheRingThreeFramesLater)
{
    Get(cache->FindOrAddPair(ScMask{0}.words, 3, 0), nullptr, nullptr);
    const int32_t passes[] = {3};
    // The slots are empty at once, but the two shader objects wait in the ring and are released by
    // the third NextFrame.
    cache->FlushPasses(passes, 1);
    EXPECT_EQ(cache->GetUsedSlotCount(), 0);
    EXPECT_EQ(cache->GetRingCount(), 2);
    EXPECT_EQ(compiler->releases, 0);
    cache->NextFrame();
    cache->NextFrame();
    EXPECT_EQ(compiler->releases, 0);
    cache->NextFrame();
    EXPECT_EQ(compiler->releases, 2);
    EXPECT_EQ(cache->GetRingCount(), 0);
}

// A driver that counts the context binds the video lock makes.
class SC_BIND_COUNTER : public vidDRIVER {
public:
    // Counts first, then lets the driver do its normal bind, so the lock behaves as usual.
    void BindThread() override
    {
        ++binds;
        vidDRIVER::BindThread();
    }
    int binds = 0;
};

// A frame binds the context only when it releases device objects: a due
// ring record or an eviction. The releases still happen on the frame they
// did before.
TEST_F(SdrCache, AFrameTakesTheVideoLockOnlyWhenItReleasesObjects)
{
    SC_BIND_COUNTER driver;
    vidSetDriver(&driver);
    // Runs one frame and gives back the binds it made; the releases go out through the pointer.
    // Both are differences, so earlier work in the test does not count.
    const auto frame = [&](int* releases) {
        const int binds = driver.binds;
        const int released = compiler->releases;
        cache->NextFrame();
        *releases = compiler->releases - released;
        return driver.binds - binds;
    };
    int releases = 0;
    EXPECT_EQ(frame(&releases), 0);   // nothing held
    Get(cache->FindOrAddPair(ScMask{0}.words, 3, 0), nullptr, nullptr);
    EXPECT_EQ(frame(&releases), 0);   // slots in use, none to free
    const int32_t passes[] = {3};
    cache->FlushPasses(passes, 1);
    EXPECT_EQ(frame(&releases), 0);   // the ring's records wait three frames
    EXPECT_EQ(frame(&releases), 0);
    // Both ring records fall due together and share a single bind.
    EXPECT_EQ(frame(&releases), 1);
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(frame(&releases), 0);
    for (uint32_t n = 0; n < 1600; ++n)
        Get(cache->FindOrAddPair(ScMask::Counted(n).words, 3, 0), nullptr, nullptr);
    EXPECT_EQ(frame(&releases), 1);   // eviction down to 512 free
    // The same sum as in the eviction test, 65 objects, again under one bind.
    EXPECT_EQ(releases, 1601 - (2048 - 512));
    EXPECT_EQ(frame(&releases), 0);
    // The driver is local to this test, so the global pointer must be cleared before it goes out
    // of scope.
    vidSetDriver(nullptr);
}

TEST_F(SdrCache, TheTimedSaveRunsOnTheInjectedClock)
{
    cache->SetClock(ScClock);
    Get(cache->FindOrAddPair(ScMask{0}.words, 3, 0), nullptr, nullptr);
    const fs::path file = root / "local" / "local_3_0_basic.sdrc";
    gScClockMs = 0xFFFF0000u;   // the clock wraps on the way
    cache->NextFrame();         // starts the clock
    gScClockMs += 60000;
    cache->NextFrame();
    // Exactly 60,000 ms after the starting frame is still too early; the save needs one
    // millisecond more. Until then the new variants exist only in memory and the archive stays
    // dirty.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(cache->GetLocalArchive(3)->IsDirty());
    gScClockMs += 1;
    cache->NextFrame();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(cache->GetLocalArchive(3)->IsDirty());
}

TEST_F(SdrCache, SourceStampsHoldWithinARunAndEmptyTheArchiveAtTheNextStart)
{
    // Names are matched without regard to case: this spelling finds basic.vsh and gives the same
    // stamp as the lower-case one below. Zero is the answer for a file that is not there.
    const uint32_t stamp = cache->GetSourceStamp("BASIC.vsh");
    EXPECT_NE(stamp, 0u);
    EXPECT_EQ(cache->GetSourceStamp("missing.vsh"), 0u);
    Get(cache->FindOrAddPair(ScMask{0}.words, 3, 0), nullptr, nullptr);
    cache->SaveArchives();
    WriteText(root / "src" / "basic.vsh", "vertex source, changed");
    // The stamp is remembered after the first request, so an edit during a run goes unnoticed
    // until ClearStamps.
    EXPECT_EQ(cache->GetSourceStamp("basic.vsh"), stamp);
    cache->ClearStamps();
    EXPECT_NE(cache->GetSourceStamp("basic.vsh"), stamp);

    Make();   // the next start
    // The archive was saved with the old vertex stamp. The mismatch drops everything in it, the
    // pixel variant included, which is why two compiles follow on the new compiler's fresh count.
    EXPECT_EQ(cache->GetLocalArchive(3)->GetEntryCount(), 0);
    Get(cache->FindOrAddPair(ScMask{0}.words, 3, 0), nullptr, nullptr);
    EXPECT_EQ(compiler->compiles, 2);
}

TEST_F(SdrCache, ConcurrentFindOrAddPairHandsOutOneNumberPerKey)
{
    constexpr uint32_t kKeys = 2000;
    // Each thread writes to its own list, so the test itself needs no lock. A key that was never
    // reached would keep its -1.
    std::vector<std::vector<int32_t>> numbers(4, std::vector<int32_t>(kKeys, -1));
    // Each thread walks all keys in its own order (strides prime to kKeys).
    const uint32_t strides[4] = {1, 3, 7, 11};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < kKeys; ++i) {
                // 2,000 has only the prime factors 2 and 5, so none of the strides shares one with
                // it and each thread meets each key once. The offset of 97 per thread makes them
                // start at different keys.
                const uint32_t key = (i * strides[t] + t * 97) % kKeys;
                numbers[t][key] = cache->FindOrAddPair(ScMask::Counted(key).words, 3, uint8_t(key >> 12));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(cache->GetPairCount(), int32_t(kKeys));
    // Sorted, the numbers must read 0 to 1999: a gap or a duplicate would mean two threads were
    // given different numbers, or the same one, wrongly.
    std::vector<int32_t> sorted = numbers[0];
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t i = 0; i < kKeys; ++i)
        ASSERT_EQ(sorted[i], int32_t(i));
    for (uint32_t t = 1; t < 4; ++t)
        EXPECT_EQ(numbers[t], numbers[0]);
}

// Sets an environment variable for a test's life (null: unset).
class SC_ENV_SETTING {
public:
    SC_ENV_SETTING(const char* name, const char* value) : m_name(name)
    {
        // The text is copied at once, because setenv and unsetenv may invalidate the pointer
        // getenv returned. m_had tells a variable that was unset from one that was empty.
        const char* old = getenv(name);
        m_had = old != nullptr;
        m_old = old ? old : "";
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~SC_ENV_SETTING()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// The local archives the game writes go to the user's cache folder, never
// beside the data: "shaders/KEY/" there, one KEY for each sources' folder.
TEST_F(SdrCache, LoadingAtStartUpUsesTheDefaultFolders)
{
    const SC_ENV_SETTING cacheHome("XDG_CACHE_HOME", (root / "cache").c_str());
    ASSERT_EQ(vidGetShaderCache(), nullptr);
    EXPECT_TRUE(vidLoadShaderCaches());
    vid_sdrCACHE* loaded = vidGetShaderCache();
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetSourceDirectory().CStr(), "..\\..\\COMMON\\SHADERS_2\\");
    const std::string local = loaded->GetLocalDirectory().CStr();
    // The trailing backslash makes no difference: the loaded cache keeps its source folder with
    // one, yet gets the same local folder as this text without it.
    EXPECT_EQ(local, vidShaderLocalFolder("..\\..\\COMMON\\SHADERS_2"));
    const std::string shaders = (root / "cache" / "torvexion" / "shaders").string() + "/";
    EXPECT_EQ(local.substr(0, shaders.size()), shaders);
    EXPECT_EQ(local.size(), shaders.size() + 9);
    EXPECT_NE(vidShaderLocalFolder("..\\SHADERS_2"), local);
    {
        // Without a cache folder there are no local archives.
        const SC_ENV_SETTING noCache("XDG_CACHE_HOME", nullptr);
        // HOME has to go as well, since no folder is found only when both variables are unset.
        // Both come back at the end of this block.
        const SC_ENV_SETTING noHome("HOME", nullptr);
        EXPECT_EQ(vidShaderLocalFolder("..\\SHADERS_2"), "");
        vid_sdrCACHE bare;
        // An empty local folder stays empty instead of turning into a lone separator.
        bare.Init("", "src", "prebuild", nullptr);
        EXPECT_TRUE(bare.GetLocalDirectory().IsEmpty());
    }
    EXPECT_STREQ(loaded->GetPrebuildDirectory().CStr(), "..\\prebuild\\SHADERS_2_cache\\prebuild\\");
    EXPECT_EQ(loaded->GetRebuildCount(), 1);
    EXPECT_EQ(vidShaderCacheEndFrame(), 1);
    EXPECT_EQ(loaded->GetFrame(), 10001u);
    // Clears the global cache, which the check at the top of this test expects to find unset.
    // Ending a frame without one answers 0.
    vidReleaseShaderCaches();
    EXPECT_EQ(vidGetShaderCache(), nullptr);
    EXPECT_EQ(vidShaderCacheEndFrame(), 0);
}

}   // namespace
