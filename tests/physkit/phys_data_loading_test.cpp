// Physics data loading: a loaded template's "hkxData" block goes to the
// destruction asset library under the template's name plus ".hkx"; the
// preloaded ragdoll names keep one entry per name ignoring case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_template.h"
#include "engine/physkit/phys_destr_library.h"
#include "engine/physkit/phys_system.h"

namespace {

// Records what it is asked, then answers as the library does.
class RECORDING_LIBRARY : public physDESTR_LIBRARY {
public:
    struct CALL {
        std::string name;
        int32_t size;
        const physDESTR_ASSET* answer;
    };
    const physDESTR_ASSET* LoadFromMemory(const std::string& name, int32_t size, const void* bytes) override
    {
        const physDESTR_ASSET* answer = physDESTR_LIBRARY::LoadFromMemory(name, size, bytes);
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

void AddBlock(objTEMPLATE& tpl, const char* name, int32_t size)
{
    if (!tpl.blobList)
        tpl.blobList = new objTPL_BLOB_LIST;
    std::vector<uint8_t> bytes(size_t(size), uint8_t(0x5A));
    tpl.blobList->AddCopy(name, bytes.data(), size);
}

TEST(PhysDataLoading, TheHkxBlockLoadsOnceUnderTheTemplatesName)
{
    PROGRESS_SYSTEM system;
    RECORDING_LIBRARY library;
    objTEMPLATE crate;
    crate.name = "crate";
    AddBlock(crate, "other", 8);
    AddBlock(crate, "hkxData", 1200);

    system.OnTemplateLoaded(&crate);
    ASSERT_EQ(library.calls.size(), 1u);
    EXPECT_EQ(library.calls[0].name, "crate.hkx");
    EXPECT_EQ(library.calls[0].size, 1200);
    ASSERT_NE(library.calls[0].answer, nullptr);
    EXPECT_EQ(library.calls[0].answer->bytes.size(), 1200u);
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
    AddBlock(longName, "hkxData", 16);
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
    AddBlock(other, "HKXDATA", 32);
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
    AddBlock(crate, "hkxData", 64);
    PROGRESS_SYSTEM system;
    ASSERT_EQ(physGetDestrLibrary(), nullptr);
    system.OnTemplateLoaded(&crate);
    system.OnTemplateLoaded(nullptr);
    EXPECT_EQ(system.reports, 0);
    // The interface the object library calls is the system.
    EXPECT_EQ(physGetInterface(), &system);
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
