// The gravity-link weapon's program-wide objects: its sync interface, its
// two records with their wire forms and value types, and its shot filter.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/colgeom/cdt_flags.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/obj/obj_instance.h"
#include "game/gravlink/services/wpn_gravlink_globals.h"

namespace {

// Reads the weapon's program-wide objects through their accessors and checks their identity, wire
// form and filtering. The first test calls wpnGravlinkInitGlobals before it asks for the
// interface. The record tests write a record to a bit stream, read it into a fresh one, then feed
// Read shortened copies of the same bytes, which it has to refuse. The last test works on the
// shared filter itself, so it has to put back what it changes there.
TEST(wpnGravlinkGlobals, TheInterfaceIsInTheRingWithItsTwoMessages)
{
    wpnGravlinkInitGlobals();
    mpSYNC_INTERFACE& iface = wpnGravlinkInterface();
    EXPECT_EQ(&iface, &wpnGravlinkInterface());
    EXPECT_STREQ(iface.GetName(), "wpnGRAVLINK");
    int found = 0;
    // The list is a ring, so the walk ends when the next element is the head again; waiting for
    // null alone would never end. Counting the matches also catches an interface linked in twice.
    for (mpSYNC_INTERFACE* it = mpSYNC_INTERFACE::GetHead(); it; it = it->GetNext()) {
        found += it == &iface;
        if (it->GetNext() == mpSYNC_INTERFACE::GetHead())
            break;
    }
    EXPECT_EQ(found, 1);
    // The variant numbers matter: PreparePayload returns 0 for a weapon addressed by entity id and
    // 1 for one behind an owner reference.
    EXPECT_EQ(iface.GetContextType(0), mpCONTEXT_TYPE::UID);
    EXPECT_EQ(iface.GetContextType(1), mpCONTEXT_TYPE::EXTENDED);
    mpPAYLOAD payload;
    payload.contextType = mpCONTEXT_TYPE::UID;
    payload.netId = 12345;
    EXPECT_EQ(iface.FindTarget(payload), nullptr);   // no entity has the id
}

TEST(wpnGravlinkGlobals, TheTwoRecordTypesHaveTypeIndicesOfTheirOwn)
{
    const dsDATA_TYPE& start = wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::START);
    const dsDATA_TYPE& stop = wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::STOP);
    EXPECT_NE(&start, &stop);
    EXPECT_GE(start.GetTypeIndex(), int(dsTYPE_INDEX_FIRST_FREE));
    EXPECT_GE(stop.GetTypeIndex(), int(dsTYPE_INDEX_FIRST_FREE));
    EXPECT_NE(start.GetTypeIndex(), stop.GetTypeIndex());
    EXPECT_EQ(start.GetTypeIndex(), wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::START).GetTypeIndex());
    EXPECT_STREQ(stop.GetTypeName(), "__MP_DATA_WRAPPER__");
}

// The release record's wire form: three raw floats per vector, a bit per
// flag, least significant bit first.
TEST(wpnGravlinkGlobals, TheReleaseRecordsBytesAndItsCutForms)
{
    gvlPUSH_INFO record;
    record.direction = {1.0f, 0.0f, 0.0f};
    record.target = {0.0f, 2.0f, 0.0f};
    record.aimAssisted = true;
    record.velocity = {0.0f, 0.0f, -3.0f};
    ds::BIT_STREAM stream(64);
    record.Write(stream);
    ASSERT_EQ(stream.GetBitPos(), 96u * 3 + 2);   // 37 bytes
    // 1.0f, 0, 0 | 0, 2.0f, 0 | flags 1, 0 | 0, 0, -3.0f (0xC0400000, two
    // bits on).
    const uint8_t golden[] = {0x00, 0x00, 0x80, 0x3F, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00,
                              0x40, 0,    0,    0,    0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x03};
    // 290 bits round up to 37 bytes. The last float starts at bit 258, so its bit 22 lands in bit
    // 0 of byte 35 (0x01) and its two top bits in byte 36 (0x03).
    ASSERT_EQ(stream.GetByteSize(), sizeof golden);
    EXPECT_EQ(std::memcmp(stream.GetData(), golden, sizeof golden), 0);

    gvlPUSH_INFO back;
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    ASSERT_TRUE(back.Read(reader));
    EXPECT_EQ(back.direction.x, 1.0f);
    EXPECT_EQ(back.target.y, 2.0f);
    EXPECT_TRUE(back.aimAssisted);
    EXPECT_FALSE(back.alongAim);
    EXPECT_EQ(back.velocity.z, -3.0f);
    EXPECT_FALSE(back.IsDrop());
    // 12 and 24 end exactly after a vector, 25 just after the flags but inside the velocity, and
    // 36 bytes hold 288 bits, two short of the whole.
    for (const uint32_t bytes : {0u, 5u, 12u, 24u, 25u, 36u}) {
        SCOPED_TRACE(bytes);
        gvlPUSH_INFO cut;
        ds::BIT_STREAM short_(stream.GetData(), bytes);
        EXPECT_FALSE(cut.Read(short_));
    }
    // A zero direction is a drop, whatever the velocity.
    gvlPUSH_INFO drop;
    drop.velocity = {5.0f, 0.0f, 0.0f};
    EXPECT_TRUE(drop.IsDrop());
    // The check for zero has a tolerance: a length of 1e-7 still counts as no direction.
    drop.direction = {1e-7f, 0.0f, 0.0f};
    EXPECT_TRUE(drop.IsDrop());
}

TEST(wpnGravlinkGlobals, TheStartRecordCarriesTheTargetAndTheAimPoint)
{
    gvlMANIP_START_DATA start;
    start.target.SetPoint(m3dV{1.0f, 2.0f, 3.0f});
    start.aimPoint = {4.0f, 5.0f, 6.0f};
    ds::BIT_STREAM stream(256);
    start.Write(stream);
    const uint32_t bytes = stream.GetByteSize();
    ASSERT_GE(bytes, 12u);
    gvlMANIP_START_DATA back;
    ds::BIT_STREAM reader(stream.GetData(), bytes);
    ASSERT_TRUE(back.Read(reader));
    EXPECT_EQ(back.aimPoint.y, 5.0f);
    EXPECT_NEAR(back.target.GetPoint()->z, 3.0f, 0.05f);   // the hit record's own precision
    for (const uint32_t cut : {0u, bytes / 2, bytes - 1}) {
        gvlMANIP_START_DATA shorter;
        ds::BIT_STREAM part(stream.GetData(), cut);
        EXPECT_FALSE(shorter.Read(part)) << cut;
    }
}

TEST(wpnGravlinkGlobals, TheTargetFilterLeavesOutTheWeaponGroup)
{
    wpnGRAVLINK_FILTER& filter = wpnGravlinkFilter();
    EXPECT_EQ(filter.queryFlags, 0u);
    EXPECT_EQ(filter.groupMask, ~0x2000u);
    EXPECT_EQ(filter.typeMask, 32u);
    objINSTANCE instance;
    struct CASE {
        uint32_t groups;
        bool accepted;
    };
    // One group left over after the mask is enough: a weapon that is also in another group passes,
    // while an instance in no group has nothing to match.
    const CASE cases[] = {{cdtGROUP_WEAPON, false},
                          {cdtGROUP_DEFAULT, true},
                          {cdtGROUP_WEAPON | cdtGROUP_PHYS_REGULAR, true},
                          {0, false}};
    for (const CASE& c : cases) {
        instance.SetGroups(c.groups);
        EXPECT_EQ(filter.AcceptInstance(&instance), c.accepted) << std::hex << c.groups;
    }
    // The extra instance (the shooter's shield) is refused too.
    instance.SetGroups(cdtGROUP_DEFAULT);
    // The instance is now in a group accepted above, so only this pointer can cause the refusal;
    // `other`, in the same group, still passes.
    filter.extraIgnored = &instance;
    EXPECT_FALSE(filter.AcceptInstance(&instance));
    objINSTANCE other;
    other.SetGroups(cdtGROUP_DEFAULT);
    EXPECT_TRUE(filter.AcceptInstance(&other));
    // The filter outlives this test, and the pointer is to a local object.
    filter.extraIgnored = nullptr;
}

}   // namespace
