// The gravity-link weapon's program-wide objects: its sync interface, the
// value types of its two records, and its target query filter.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/colgeom/cdt_flags.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/obj/obj_instance.h"
#include "game/gravlink/wpn_gravlink_globals.h"

namespace {

// Exercises objects that the whole program shares, reached through accessor functions, so each
// test sees the same instances. The first test sets the globals up and looks for the sync
// interface in the ring; the others take the record types and the filter straight from their
// accessors. Record values pass through the type's own calls: construct, write, read, destroy.
TEST(wpnGravlinkGlobals, TheInterfaceIsInTheRingWithOneTargetPerMachine)
{
    wpnGravlinkInitGlobals();
    mpSYNC_INTERFACE& iface = wpnGravlinkInterface();
    EXPECT_EQ(&iface, &wpnGravlinkInterface());
    EXPECT_STREQ(iface.GetName(), "wpnGRAVLINK");
    int found = 0;
    // The ring is circular, so the walk ends when the next entry is the head again; the null test
    // covers an empty ring. Counting over the full circle also catches an interface linked in
    // twice.
    for (mpSYNC_INTERFACE* it = mpSYNC_INTERFACE::GetRingHead(); it; it = it->GetNext()) {
        found += it == &iface;
        if (it->GetNext() == mpSYNC_INTERFACE::GetRingHead())
            break;
    }
    EXPECT_EQ(found, 1);
    mpPAYLOAD payload;
    // Starts from a different context type, so the STATIC seen afterwards must have been written
    // by PreparePayload.
    payload.contextType = mpCONTEXT_TYPE::UID;
    EXPECT_EQ(iface.PreparePayload(nullptr, payload), 0);
    EXPECT_EQ(payload.contextType, mpCONTEXT_TYPE::STATIC);
    EXPECT_EQ(iface.GetContextType(1), mpCONTEXT_TYPE::STATIC);
    EXPECT_EQ(iface.FindTarget(payload), nullptr);
}

TEST(wpnGravlinkGlobals, TheTwoRecordTypesHaveTypeIndicesOfTheirOwn)
{
    const dsDATA_TYPE& first = wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::FIRST);
    const dsDATA_TYPE& second = wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::SECOND);
    EXPECT_NE(&first, &second);
    EXPECT_GE(first.GetTypeIndex(), int(dsTYPE_INDEX_FIRST_FREE));
    EXPECT_GE(second.GetTypeIndex(), int(dsTYPE_INDEX_FIRST_FREE));
    EXPECT_NE(first.GetTypeIndex(), second.GetTypeIndex());
    // Asking again must give the same index, not register a further type.
    EXPECT_EQ(first.GetTypeIndex(), wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::FIRST).GetTypeIndex());
    EXPECT_STREQ(second.GetTypeName(), "__MP_DATA_WRAPPER__");
}

TEST(wpnGravlinkGlobals, ARecordTravelsThroughItsValueTypeAndABadOneReadsEmpty)
{
    const dsDATA_TYPE& type = wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::SECOND);
    void* written = nullptr;
    type.ConstructDefault(&written);
    wpnGRAVLINK_RECORD* record = static_cast<wpnGRAVLINK_RECORD*>(type.GetData(&written));
    // The zero in the middle shows that the length comes from the stored count and not from a
    // terminator.
    for (uint8_t b : {uint8_t(7), uint8_t(0), uint8_t(255)})
        record->bytes.Push(b);
    ds::BIT_STREAM stream(64);
    type.WriteBits(&written, &stream, nullptr);

    void* read = nullptr;
    type.ConstructDefault(&read);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    type.ReadBits(&reader, &read, nullptr);
    const auto* back = static_cast<const wpnGRAVLINK_RECORD*>(type.GetConstData(&read));
    ASSERT_EQ(back->bytes.Count(), 3);
    EXPECT_EQ(std::memcmp(back->bytes.Data(), record->bytes.Data(), 3), 0);

    // Cut after the count, then a count above the limit: both read empty.
    ds::BIT_STREAM cut(stream.GetData(), 3);
    // The value still holds the three bytes of the read before, so a count of 0 shows that a
    // failed read clears old content. The pointer taken earlier is used again, which relies on the
    // record staying in place.
    type.ReadBits(&cut, &read, nullptr);
    EXPECT_EQ(back->bytes.Count(), 0);
    const uint8_t tooLong[2] = {0xFF, 0xFF};
    ds::BIT_STREAM over(tooLong, 2);
    wpnGRAVLINK_RECORD plain;
    EXPECT_FALSE(plain.Read(over));
    EXPECT_EQ(plain.bytes.Count(), 0);
    // One byte above the limit is the smallest record that must be refused. The bit position of 0
    // below shows that the refusal comes before anything is written, so no partial record stays in
    // the stream.
    plain.bytes.Resize(int32_t(wpnGRAVLINK_MAX_RECORD) + 1);
    ds::BIT_STREAM none(wpnGRAVLINK_MAX_RECORD + 16);
    EXPECT_FALSE(plain.Write(none));
    EXPECT_EQ(none.GetBitPos(), 0u);

    type.Destroy(&written);
    type.Destroy(&read);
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
    // An instance passes when its groups share a bit with the mask. The weapon group alone leaves
    // nothing after the mask, while a second group beside it still matches; no groups at all match
    // nothing.
    const CASE cases[] = {{cdtGROUP_WEAPON, false},
                          {cdtGROUP_DEFAULT, true},
                          {cdtGROUP_WEAPON | cdtGROUP_PHYS_REGULAR, true},
                          {0, false}};
    for (const CASE& c : cases) {
        instance.SetGroups(c.groups);
        EXPECT_EQ(filter.AcceptInstance(&instance), c.accepted) << std::hex << c.groups;
    }
}

}   // namespace
