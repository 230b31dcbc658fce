// Physics data loading: a loaded template's "hkxData" block goes to the
// destruction asset library under the template's name plus ".hkx"; the
// preloaded ragdoll names keep one entry per name ignoring case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_crash.h"
#include "engine/physkit/phys_destr_library.h"
#include "engine/physkit/phys_system.h"
#include "tests/physkit/phys_asset_fixture.h"

namespace {

// Records what it is asked, then answers as the library does.
class RECORDING_LIBRARY : public physDESTR_LIBRARY {
public:
    struct CALL {
        std::string name;
        int32_t size;
        const physDESTR_ASSET* answer;
    };
    physDESTR_ASSET* LoadFromMemory(const std::string& name, int32_t size, const void* bytes) override
    {
        physDESTR_ASSET* answer = physDESTR_LIBRARY::LoadFromMemory(name, size, bytes);
        calls.push_back({name, size, answer});
        return answer;
    }
    std::vector<CALL> calls;
};

// Counts the progress reports data loading makes.
class PROGRESS_SYSTEM : public physSYSTEM {
public:
    int ReportProgress() override
    {
        ++reports;
        return 0;
    }
    int reports = 0;
};

// A block of a whole asset (the crate of phys_asset_fixture.h with that
// many leaves); its size.
int32_t AddBlock(objTEMPLATE& tpl, const char* name, int32_t leaves)
{
    if (!tpl.blobList)
        tpl.blobList = new objTPL_BLOB_LIST;
    const std::vector<uint8_t> bytes = phystest::CrateBytes(leaves);
    tpl.blobList->AddCopy(name, bytes.data(), int32_t(bytes.size()));
    return int32_t(bytes.size());
}

TEST(PhysDataLoading, TheHkxBlockLoadsOnceUnderTheTemplatesName)
{
    PROGRESS_SYSTEM system;
    RECORDING_LIBRARY library;
    objTEMPLATE crate;
    crate.name = "crate";
    AddBlock(crate, "other", 1);
    const int32_t size = AddBlock(crate, "hkxData", 8);

    system.OnTemplateLoaded(&crate);
    ASSERT_EQ(library.calls.size(), 1u);
    EXPECT_EQ(library.calls[0].name, "crate.hkx");
    EXPECT_EQ(library.calls[0].size, size);
    ASSERT_NE(library.calls[0].answer, nullptr);
    ASSERT_EQ(library.calls[0].answer->data.breakables.size(), 1u);
    EXPECT_EQ(library.calls[0].answer->data.breakables[0].pieces.size(), 9u);
    EXPECT_TRUE(library.calls[0].answer->state & physDESTR_ASSET::IN_PLACE);
    EXPECT_EQ(system.reports, 1);

    // The second load answers the asset already held.
    system.OnTemplateLoaded(&crate);
    ASSERT_EQ(library.calls.size(), 2u);
    EXPECT_EQ(library.calls[1].answer, library.calls[0].answer);
    EXPECT_EQ(library.GetAssetCount(), 1);
}

TEST(PhysDataLoading, LongNamesWorkAndTemplatesWithoutDataAddNothing)
{
    PROGRESS_SYSTEM system;
    RECORDING_LIBRARY library;

    // A name longer than any fixed buffer of the asset name.
    objTEMPLATE longName;
    const std::string name(300, 'n');
    longName.name = name.c_str();
    AddBlock(longName, "hkxData", 1);
    system.OnTemplateLoaded(&longName);
    ASSERT_EQ(library.calls.size(), 1u);
    EXPECT_EQ(library.calls[0].name, name + ".hkx");
    EXPECT_NE(library.Find(name + ".hkx"), nullptr);

    // No block list: nothing is asked.
    objTEMPLATE bare;
    bare.name = "bare";
    system.OnTemplateLoaded(&bare);
    EXPECT_EQ(library.calls.size(), 1u);

    // Blocks but no "hkxData" (the name is matched exactly): the library is
    // asked with no bytes and keeps nothing.
    objTEMPLATE other;
    other.name = "other";
    AddBlock(other, "HKXDATA", 2);
    system.OnTemplateLoaded(&other);
    ASSERT_EQ(library.calls.size(), 2u);
    EXPECT_EQ(library.calls[1].size, 0);
    EXPECT_EQ(library.calls[1].answer, nullptr);
    EXPECT_EQ(library.GetAssetCount(), 1);
}

TEST(PhysDataLoading, WithoutALibraryOrASystemNothingHappens)
{
    objTEMPLATE crate;
    crate.name = "crate";
    AddBlock(crate, "hkxData", 2);
    PROGRESS_SYSTEM system;
    ASSERT_EQ(physGetDestrLibrary(), nullptr);
    system.OnTemplateLoaded(&crate);
    system.OnTemplateLoaded(nullptr);
    EXPECT_EQ(system.reports, 0);
    // The interface the object library calls is the system.
    EXPECT_EQ(physGetInterface(), &system);
}

std::vector<std::string> gBlockLog;
void CaptureBlockLog(const char* text) { gBlockLog.emplace_back(text ? text : ""); }

// A preload list's asset block: the rest of the stream, under its name with
// ".hkx" added when it lacks it; an empty block and a system without a
// library are each one diagnostic line and no asset.
TEST(PhysDataLoading, AnAssetBlockOfAPreloadListLoadsUnderItsName)
{
    gBlockLog.clear();
    const osDEBUG_OUTPUT_SINK previous = osSetDebugOutputSink(CaptureBlockLog);
    PROGRESS_SYSTEM system;
    std::vector<uint8_t> bytes = phystest::CrateBytes(8);
    {
        fioFILE_MEM file;
        ASSERT_TRUE(file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
        system.LoadAssetBlock("crate", file);
        EXPECT_EQ(gBlockLog.size(), 1u);   // no library yet
    }
    RECORDING_LIBRARY library;
    const struct {
        const char* block;
        const char* asset;
    } cases[] = {{"crate", "crate.hkx"}, {"lamp.hkx", "lamp.hkx"}, {"a.b", "a.b.hkx"}};
    for (const auto& c : cases) {
        fioFILE_MEM file;
        ASSERT_TRUE(file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
        system.LoadAssetBlock(c.block, file);
        ASSERT_FALSE(library.calls.empty()) << c.block;
        EXPECT_EQ(library.calls.back().name, c.asset);
        EXPECT_EQ(library.calls.back().size, int32_t(bytes.size()));
        ASSERT_NE(library.calls.back().answer, nullptr) << c.block;
        EXPECT_EQ(library.calls.back().answer->data.breakables[0].pieces.size(), 9u);
    }
    EXPECT_EQ(library.GetAssetCount(), 3);
    EXPECT_EQ(gBlockLog.size(), 1u);

    // An empty block: one line naming it, the library not asked.
    fioFILE_MEM empty;
    ASSERT_TRUE(empty.OpenBuffer(bytes.data(), 0, fioFLAG_READ));
    system.LoadAssetBlock("empty", empty);
    EXPECT_EQ(library.calls.size(), 3u);
    ASSERT_EQ(gBlockLog.size(), 2u);
    EXPECT_NE(gBlockLog[1].find("empty.hkx"), std::string::npos) << gBlockLog[1];
    osSetDebugOutputSink(previous);
}

TEST(PhysDataLoading, PreloadedRagdollNamesKeepOneEntryPerNameIgnoringCase)
{
    physSYSTEM system;
    system.AddPreloadedName("Ragdoll_A");
    system.AddPreloadedName("ragdoll_a");
    system.AddPreloadedName("ragdoll_C");
    system.AddPreloadedName("RAGDOLL_B");
    const std::vector<dsSTRING>& names = system.GetPreloadedNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].CStr(), "Ragdoll_A");
    EXPECT_STREQ(names[1].CStr(), "RAGDOLL_B");
    EXPECT_STREQ(names[2].CStr(), "ragdoll_C");
    // The base part of world destruction empties them.
    system.DestroyWorld();
    EXPECT_TRUE(system.GetPreloadedNames().empty());
}

}   // namespace
