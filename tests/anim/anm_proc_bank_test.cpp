// Procedural animation banks: the "bank_proc" chunk, LINEAR_DIST from the
// root motion, and banks found, loaded by name or from a package.
#include "engine/anim/anm_proc_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/anim/anm_tpl_flags.h"
#include "engine/fio/fio_file_mem.h"
#include "tests/anim/anm_bank_fixture.h"

using namespace anim_test;

namespace {

// Writes small animation banks into memory, loads them back and checks what the procedural loader
// adds to them. Bank produces the bytes, with a callback for the extension chunks; LoadProc puts
// them through the procedural loader into the shared registry and returns the index by which
// Entries and the tests find the bank. The registry and the registered sections outlive a single
// test, so the fixture clears them. The distance test registers its sections before it loads the
// banks that name them.
class AnmProcBank : public ::testing::Test {
protected:
    // Starting from an empty registry matters: the package test expects its first bank at index 0.
    void SetUp() override { animGetBankRegistry().Clear(); }
    void TearDown() override
    {
        animGetBankRegistry().Clear();
        animClearBankSections();
    }
    // A bank of "walk" (frames 0-60) and "still", a root path moving 60
    // along x, and the extension chunks the writer adds.
    static BANK_FILE Bank(const BANK_WRITER& extension)
    {
        return BankFile([&](fioFILE& f) {
            WriteSequences(f, {Sequence("walk", 0.0f, 60.0f), Sequence("still", 0.0f, 0.5f)});
            WritePaths(f, {{"ROOT", MovingTrack()}});
            WriteExtension(f, extension);
        });
    }
    static int32_t LoadProc(const BANK_FILE& bytes, const char* name)
    {
        // Load takes the loader over, so each bank gets a new one.
        auto loader = std::make_unique<animPROC_BANK_LOADER>();
        // Static, so the address given as owner stays valid after the return and is the same for
        // every load.
        static const int kOwner = 0;
        loader->owner = &kOwner;
        return Load(bytes, name, std::move(loader));
    }
    static const dsVECTOR<animPROC_ANIM>& Entries(int32_t index)
    {
        // Valid only for an index that the procedural loader filled. For a bank from the base
        // loader the pointer is null and must not be followed.
        return *animBankProcAnims(animGetBankRegistry().GetBank(index));
    }
};

void WriteProps(fioFILE& g)
{
    fioCHUNK c;
    g.BeginChunk(animBANK_CHUNK_SEQ_PROPS, &c);
    // One name for each sequence, in the order Bank writes them: "walk_props" goes to "walk" and
    // "still_props" to "still".
    for (const char* name : {"walk_props", "still_props"})
        fioWriteString(&g, name, int32_t(std::strlen(name)));
    g.EndChunk(&c);
}

}   // namespace

TEST_F(AnmProcBank, TheProcChunkGivesTheEntries)
{
    // A bank without the chunk loads normally and has an empty list of entries, not a null one.
    const int32_t none = LoadProc(Bank([](fioFILE&) {}), "none");
    ASSERT_GE(none, 0);
    EXPECT_TRUE(Entries(none).IsEmpty());

    // The text breaks off inside an open brace. The bank itself still loads; only its entries are
    // lost.
    const int32_t bad = LoadProc(Bank([](fioFILE& g) { WriteStringChunk(g, animBANK_CHUNK_PROC, "look { "); }), "bad");
    ASSERT_GE(bad, 0);
    EXPECT_TRUE(Entries(bad).IsEmpty());

    const char* text = "look { Properties { PanMaxAngle = 45.0 }\n"
                       "       Pivots { spine { PanEnabled = yes; Pan { Weight = 0.5; Angle = 5.0 } }\n"
                       "                neck { PanEnabled = yes; TiltEnabled = yes; Pan { Weight = 0.5 }\n"
                       "                       Tilt { Weight = 1.0 } } } }\n"
                       "odd = 3\n"
                       "aim { }\n";
    const int32_t good = LoadProc(Bank([&](fioFILE& g) { WriteStringChunk(g, animBANK_CHUNK_PROC, text); }), "good");
    ASSERT_GE(good, 0);
    const dsVECTOR<animPROC_ANIM>& entries = Entries(good);
    ASSERT_EQ(entries.Count(), 3);   // a value that is no section gives an empty entry
    EXPECT_EQ(entries[0].name, dsSTRID("look"));
    EXPECT_EQ(entries[0].panMax, 45.0f);
    // The text does not mention this value, so -1 is the default.
    EXPECT_EQ(entries[0].heightBase, -1.0f);
    // The outer index is the axis, not the bone. The pan list holds spine and neck, the tilt list
    // only neck.
    ASSERT_EQ(entries[0].pivots.Count(), 2);
    ASSERT_EQ(entries[0].pivots[animPIVOT_AXIS_PAN].Count(), 2);
    EXPECT_STREQ(entries[0].pivots[animPIVOT_AXIS_PAN][0].bone.CStr(), "spine");   // file order
    EXPECT_EQ(entries[0].pivots[animPIVOT_AXIS_TILT].Count(), 1);
    // "odd = 3" keeps its place as an entry without name or pivots, so "aim" is at index 2 and not
    // 1.
    EXPECT_TRUE(entries[1].name.IsEmpty());
    EXPECT_TRUE(entries[1].pivots.IsEmpty());
    EXPECT_EQ(entries[2].name, dsSTRID("aim"));
    // The base loader knows no chunk 640: the block ends there.
    const int32_t plain = Load(Bank([&](fioFILE& g) { WriteStringChunk(g, animBANK_CHUNK_PROC, text); }), "plain");
    // Null here means that the bank was not loaded as a procedural one, unlike the empty list
    // above.
    EXPECT_EQ(animBankProcAnims(animGetBankRegistry().GetBank(plain)), nullptr);
}

TEST_F(AnmProcBank, LinearDistanceIsTheRootDisplacement)
{
    // Registered before the load, under the same names that WriteProps puts into the bank.
    animRegisterBankSection("walk_props", "bank_seq_props", BankSection("PLAY_RATE = 1.5"));
    animRegisterBankSection("still_props", "bank_seq_props", BankSection("PLAY_RATE = 1.0"));
    const int32_t index = LoadProc(Bank(WriteProps), "moving");
    ASSERT_GE(index, 0);
    const animLOADED_BANK& bank = *animGetBankRegistry().GetBank(index);
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    // "walk" covers frames 0 to 60, so it gets the path's whole 60 units along x.
    EXPECT_NEAR(bank.sequences[0].values.GetFloat(schema.linearDist), 60.0f, 1e-3f);
    // Half a frame moves the root less than 1.0: none.
    EXPECT_EQ(bank.sequences[1].values.GetFloat(schema.linearDist), 0.0f);

    // Written without Bank because that always adds the root path. The same properties are there,
    // but with no path to measure the distance is 0.
    const int32_t rootless = LoadProc(BankFile([](fioFILE& f) {
                                          WriteSequences(f, {Sequence("walk", 0.0f, 60.0f)});
                                          WriteExtension(f, WriteProps);
                                      }),
                                      "rootless");
    EXPECT_EQ(animGetBankRegistry().GetBank(rootless)->sequences[0].values.GetFloat(schema.linearDist), 0.0f);
}

// The same name from a package and later by name keeps the first bank.
TEST_F(AnmProcBank, APackagesBankStaysWhenTheNameIsAskedAgain)
{
    BANK_FILE first = Bank([](fioFILE&) {});
    fioFILE_MEM stream;
    stream.OpenBuffer(first.data(), int32_t(first.size()), fioFLAG_READ);
    // The registry was empty, so this bank gets index 0.
    EXPECT_TRUE(animLoadBankFromPackage("hero", stream));
    animBANK_REGISTRY& registry = animGetBankRegistry();
    animLOADED_BANK* kept = registry.GetBank(0);
    ASSERT_NE(kept, nullptr);
    // The content differs on purpose: had this bank replaced the first, "walk" would no longer be
    // found below.
    BANK_FILE second = BankFile([](fioFILE& f) { WriteSequences(f, {Sequence("other", 0.0f, 1.0f)}); });
    fioFILE_MEM again;
    again.OpenBuffer(second.data(), int32_t(second.size()), fioFLAG_READ);
    // True although nothing is added: a name already present counts as success and keeps its bank.
    EXPECT_TRUE(animLoadBankFromPackage("hero", again));
    int32_t index = -1;
    EXPECT_EQ(animFindOrLoadBank(registry, "hero", &index), kept);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(registry.Count(), 1);
    EXPECT_EQ(kept->FindSequence("walk"), 0);
    // Not there and no bank folder configured: nothing.
    EXPECT_EQ(animFindOrLoadBank(registry, "absent", &index), nullptr);
    // The 0 left from the lookup before is overwritten with -1, so a failed call leaves no old
    // index behind.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(animFindOrLoadBankWith(registry, nullptr, "absent", &index), nullptr);
    // A damaged package record is not added.
    const uint8_t damaged[] = {0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0x7F};
    fioFILE_MEM bad;
    // OpenBuffer takes a pointer to non-const bytes, hence the cast; the stream is opened for
    // reading only.
    bad.OpenBuffer(const_cast<uint8_t*>(damaged), int32_t(sizeof damaged), fioFLAG_READ);
    EXPECT_FALSE(animLoadBankFromPackage("broken", bad));
    // Still only "hero": the failed load left no partly read bank in the registry.
    EXPECT_EQ(registry.Count(), 1);
}
