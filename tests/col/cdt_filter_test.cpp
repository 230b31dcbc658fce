// Collision filters: the instance rules in their order, the object test
// and its modes, the query level, and the named-filter registry.

#include "engine/col/cdt_filter.h"

#include <gtest/gtest.h>

#include "engine/colgeom/cdt_flags.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

// Checks cdtFILTER and the free functions cdtTestObject and cdtTestObjectByMode, mostly by running
// tables of flag words through them and comparing the answer with the accepted column. Instance
// rows reuse one instance made by a local objSCENE, so its state is reset for each row; object
// rows build a new m3dOBJECT on the stack and give it type bits through SetTypes. Where a free
// function and a filter method cover the same rule, both must give the same answer. The last tests
// cover lifetime: a weak reference to a deleted filter, and filters made by registered factories,
// which the caller deletes.
uint64_t Bit(int n) { return 1ull << n; }

// Splits the 64-bit type set into two 32-bit words, low word first: Bit(38) gives flags64[0] = 0
// and flags64[1] = 0x40. Both words are overwritten, so types set earlier do not survive.
void SetTypes(m3dOBJECT& object, uint64_t types)
{
    object.flags64[0] = static_cast<uint32_t>(types);
    object.flags64[1] = static_cast<uint32_t>(types >> 32);
}

TEST(CdtFilter, ANewFilterHasTheDefaultLevelAndLimitWhateverItsArguments)
{
    const cdtFILTER plain;
    // Flags, groups and types are all ones here, so a level or limit derived from any of them
    // would differ from the plain filter's 9 and 500.
    const cdtFILTER full(0xFFFFFFFFu, 0xFFFFFFFFu, ~0ull, nullptr);
    for (const cdtFILTER* filter : {&plain, &full}) {
        EXPECT_EQ(filter->queryLevel, 9);
        EXPECT_EQ(filter->queryLimit, 500);
    }
    // The mask must keep its high 32 bits; a 32-bit member would cut it to 0xFFFFFFFF.
    EXPECT_EQ(full.typeMask, ~0ull);
}

TEST(CdtFilter, TheInstanceRulesRefuseInTheirOrder)
{
    objSCENE scene;
    objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
    // Stands in as the ignored instance in the rows that do not ignore the tested one. The
    // filter's pointer is then non-null in every row, so the rule has to compare identity, not
    // merely presence.
    objINSTANCE* other = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(other, nullptr);
    struct CASE {
        const char* what;
        uint32_t instFlags;
        uint32_t instFlags2;
        uint32_t groups;
        uint32_t queryFlags;
        // One common bit is enough: 0x84 & 0x4 = 0x4 passes, while 0x80 & 0x7F = 0 is refused. A
        // mask of 0 refuses even an instance that is in all groups.
        uint32_t groupMask;
        bool ignored;
        bool accepted;
    };
    // clang-format off
    const CASE cases[] = {
        {"plain",                      0,    0,          0x1,  0,                0xFFFFFFFFu, false, true},
        {"disabled",                   0x1,  0,          0x1,  0,                0xFFFFFFFFu, false, false},
        {"collision off",              0x10, 0,          0x1,  0,                0xFFFFFFFFu, false, false},
        {"the ignored instance",       0,    0,          0x1,  0,                0xFFFFFFFFu, true,  false},
        {"marked, skipping marked",    0,    0x08000000, 0x1,  CDTQ_SKIP_MARKED, 0xFFFFFFFFu, false, false},
        {"marked, not skipping",       0,    0x08000000, 0x1,  0,                0xFFFFFFFFu, false, true},
        {"no shared group",            0,    0,          0x80, 0,                0x7Fu,       false, false},
        {"one shared group",           0,    0,          0x84, 0,                0x4u,        false, true},
        {"group mask 0",               0,    0,          ~0u,  0,                0,           false, false},
    };
    // clang-format on
    for (const CASE& c : cases) {
        // The instance is shared by all rows, so both flag words are emptied first. Otherwise the
        // 0x1 of the "disabled" row would refuse every row after it.
        instance->SetFlagsOff(~0u);
        instance->SetFlags2Off(~0u);
        instance->SetFlagsOn(c.instFlags);
        instance->SetFlags2On(c.instFlags2);
        instance->SetGroups(c.groups);
        cdtFILTER filter(c.queryFlags, c.groupMask, cdtTYPE_MASK_ALL, c.ignored ? instance : other);
        EXPECT_EQ(filter.AcceptInstance(instance), c.accepted) << c.what;
        // The group rule alone, and the rest without it.
        EXPECT_EQ(filter.AcceptGroups(instance), (c.groups & c.groupMask) != 0) << c.what;
        // AcceptInstanceBase leaves the groups out, while c.accepted includes them. The two agree
        // only where the groups overlap, so rows refused by their groups are skipped.
        if (c.groups & c.groupMask) {
            EXPECT_EQ(filter.AcceptInstanceBase(instance), c.accepted) << c.what;
        }
    }
    cdtFILTER all(0, 0xFFFFFFFFu, cdtTYPE_MASK_ALL);
    // No ignored instance was given to this filter, and its masks let everything through, so the
    // refusal comes from the null pointer itself.
    EXPECT_FALSE(all.AcceptInstance(nullptr));
}

TEST(CdtFilter, TheCoreObjectTest)
{
    struct CASE {
        const char* what;
        uint32_t flags;
        uint32_t hideFlags;
        // cdtTYPE_MASK_ALL is not all 64 bits: Bit(38) passes it but Bit(12) does not. One shared
        // bit in either word is enough.
        uint64_t types;
        // CDTQ_STRICT_HIDDEN widens the set of hide bits that refuse: 0x10 and 0x04000000 count
        // only with it, 0x200 not even then. Bits 0x1, 0x4 and 0x40000 refuse without it.
        uint32_t queryFlags;
        bool accepted;
    };
    // clang-format off
    const CASE cases[] = {
        {"a type the mask holds",         0,   0,          cdtTYPE_PLR_MOVE, 0,                  true},
        {"a high-word type",              0,   0,          Bit(38),          0,                  true},
        {"no shared type",                0,   0,          Bit(12),          0,                  false},
        {"hidden",                        0,   0x1,        cdtTYPE_PLR_MOVE, 0,                  false},
        {"hide bit 0x4",                  0,   0x4,        cdtTYPE_PLR_MOVE, 0,                  false},
        {"hide bit 0x40000",              0,   0x40000,    cdtTYPE_PLR_MOVE, 0,                  false},
        {"skinned",                       0x4, 0,          cdtTYPE_PLR_MOVE, 0,                  false},
        {"hide bit 0x10, not strict",     0,   0x10,       cdtTYPE_PLR_MOVE, 0,                  true},
        {"hide bit 0x10, strict",         0,   0x10,       cdtTYPE_PLR_MOVE, CDTQ_STRICT_HIDDEN, false},
        {"hide bit 0x04000000, strict",   0,   0x04000000, cdtTYPE_PLR_MOVE, CDTQ_STRICT_HIDDEN, false},
        {"hide bit 0x200, strict",        0,   0x200,      cdtTYPE_PLR_MOVE, CDTQ_STRICT_HIDDEN, true},
    };
    // clang-format on
    for (const CASE& c : cases) {
        // A new object per row keeps flags from one row out of the next; fields not set here rely
        // on the constructor's values.
        m3dOBJECT object;
        object.flags = c.flags;
        object.hideFlags = c.hideFlags;
        SetTypes(object, c.types);
        EXPECT_EQ(cdtTestObject(&object, c.queryFlags, cdtTYPE_MASK_ALL), c.accepted) << c.what;
        cdtFILTER filter(c.queryFlags, 0xFFFFFFFFu, cdtTYPE_MASK_ALL);
        EXPECT_EQ(filter.AcceptObject(&object), c.accepted) << c.what;
    }
    EXPECT_FALSE(cdtTestObject(nullptr, 0, ~0ull));
}

TEST(CdtFilter, TheModeByteChoosesTheObjectTest)
{
    // A core-passing object, and one the core test refuses (no shared type).
    const uint64_t pass = cdtTYPE_PLR_MOVE;
    // In these rows modes 0, 1, 4, 9 and 255 act as the core test. Mode 2 refuses Bit(34) and
    // otherwise accepts Bit(35) without a core type. Mode 3 accepts Bit(12) first, so Bit(12) |
    // Bit(13) passes while Bit(13) with a core type fails. Mode 5 wants Bit(36) on top of a core
    // type. Mode 6 looks at hide bit 0x40000 and ignores both types and hide bit 0x1. Modes 7 and
    // 8 are the core test with Bit(32) or Bit(37) refused.
    struct CASE {
        uint32_t mode;
        uint64_t types;
        uint32_t hideFlags;
        bool accepted;
    };
    // clang-format off
    const CASE cases[] = {
        {0, pass, 0, true},               {0, Bit(12), 0, false},
        {1, pass, 0, true},               {4, Bit(35), 0, false},
        {9, pass, 0, true},               {255, Bit(36), 0, false},
        {2, pass | Bit(34), 0, false},    {2, Bit(35), 0, true},      {2, Bit(34) | Bit(35), 0, false},
        {2, pass, 0, true},
        {3, Bit(12), 0, true},            {3, Bit(13) | pass, 0, false}, {3, Bit(12) | Bit(13), 0, true},
        {3, pass, 0, true},
        {5, pass, 0, false},              {5, Bit(36) | pass, 0, true},  {5, Bit(36), 0, false},
        {6, 0, 0, true},                  {6, 0, 0x40000, false},       {6, pass, 0x1, true},
        {7, pass | Bit(32), 0, false},    {7, pass, 0, true},
        {8, pass | Bit(37), 0, false},    {8, pass, 0, true},
    };
    // clang-format on
    for (const CASE& c : cases) {
        m3dOBJECT object;
        object.hideFlags = c.hideFlags;
        SetTypes(object, c.types);
        // The mode sits in the top byte, so mode 5 becomes 0x05000000 and the low 24 bits hold no
        // query flags.
        const uint32_t query = c.mode << 24;
        EXPECT_EQ(cdtTestObjectByMode(&object, query, cdtTYPE_MASK_ALL), c.accepted)
            << "mode " << c.mode << " types " << std::hex << c.types;
    }
}

TEST(CdtFilter, AddFlagsSetsTheModeAndLevelFourKeepsThePlainTest)
{
    // Mode 6 lets objects through by their collision switch alone, with no type bit.
    cdtFILTER filter(0, 0xFFFFFFFFu, cdtTYPE_MASK_ALL);
    // Takes the plain mode number and does the shift itself: 6 ends up as 0x06000000.
    filter.AddFlags(6);
    EXPECT_EQ(filter.GetMode(), 6u);
    EXPECT_EQ(filter.queryFlags, 0x06000000u);
    m3dOBJECT object;
    EXPECT_TRUE(filter.AcceptObjectByMode(&object));
    object.hideFlags = 0x40000;
    EXPECT_FALSE(filter.AcceptObjectByMode(&object));

    // Query level 4: the plain test whatever the mode.
    object.hideFlags = 0;
    // Mode 6 is still in queryFlags; only the level changes. hideFlags had to be cleared before
    // this, because the plain test refuses 0x40000 too and would hide the effect of the type bits.
    filter.queryLevel = 4;
    EXPECT_FALSE(filter.AcceptObjectByMode(&object));   // no type bit
    SetTypes(object, cdtTYPE_PLR_MOVE);
    EXPECT_TRUE(filter.AcceptObjectByMode(&object));
}

TEST(CdtFilter, AWeakReferenceGoesNullWithTheFilter)
{
    // Made on the heap so that it can die while the weak reference is still in scope. The weak
    // block does not exist until a weak reference asks for it.
    auto* filter = new cdtFILTER(0, 0xFFFFFFFFu, cdtTYPE_MASK_ALL);
    EXPECT_FALSE(filter->HasWeakBlock());
    dsWEAK_REF<cdtFILTER> weak(filter);
    EXPECT_EQ(weak.Get(), filter);
    delete filter;
    EXPECT_EQ(weak.Get(), nullptr);
}

// A filter of its own, to tell the factories apart.
class NAMED_FILTER : public cdtFILTER {
public:
    explicit NAMED_FILTER(int which) : which(which) {}
    int which;
};

// Each call makes a new filter, and whoever called Create owns it.
cdtFILTER* MakeFirst() { return new NAMED_FILTER(1); }
cdtFILTER* MakeSecond() { return new NAMED_FILTER(2); }

TEST(CdtFilter, ANameRegisteredTwiceKeepsItsFirstFactory)
{
    cdtFILTER_REGISTRY& registry = cdtGetFilterRegistry();
    // Registered before "test_filter_a", so lookup has to work whatever order the names arrive in.
    EXPECT_TRUE(registry.Register("test_filter_b", MakeSecond));
    EXPECT_TRUE(registry.Register("test_filter_a", MakeFirst));
    // The refusal must also leave the stored factory alone, which the value 1 read back below
    // shows.
    EXPECT_FALSE(registry.Register("test_filter_a", MakeSecond));
    EXPECT_FALSE(registry.Register("", MakeFirst));
    EXPECT_FALSE(registry.Register("test_filter_c", nullptr));

    cdtFILTER* made = registry.Create(dsSTRID("test_filter_a"));
    ASSERT_NE(made, nullptr);
    // The cast is valid because both registered factories build a NAMED_FILTER.
    EXPECT_EQ(static_cast<NAMED_FILTER*>(made)->which, 1);
    delete made;
    made = registry.Create(dsSTRID("test_filter_b"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<NAMED_FILTER*>(made)->which, 2);
    delete made;
    EXPECT_EQ(registry.Create(dsSTRID("test_filter_unknown")), nullptr);
    EXPECT_EQ(registry.Find(dsSTRID()), nullptr);
}

}   // namespace
