// The synchronised property classes in the property registry, and the
// least packer of record fields.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"

namespace {

// Shared set-up for the property tests. SetUp registers the actor classes and the syncable ones,
// then fetches the brand that Make looks classes up in. TearDown destroys the brand list after
// each test, so neither the registrations nor the brand pointer may be carried from one test to
// the next.
class PropSyncable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here makes gtest skip the test body, so Make can count on registered
        // classes and a brand that isn't null.
        ASSERT_TRUE(iaRegisterActorClasses());
        ASSERT_TRUE(propRegisterSyncable());
        brand = propGetBrand();
        ASSERT_NE(brand, nullptr);
    }
    void TearDown() override { BRAND_LIST::Destroy(); }

    // A property of the class with the class's prototype as description.
    propBASE* Make(const char* cls)
    {
        BRAND_ENTRY* entry = brand->FindDesc(cls);
        brand->ParseDescTree(entry);
        propBASE* property = propCreateObject(entry);
        // The cast gives null when the prototype is no propDESC, and the property then gets a null
        // description.
        if (property)
            property->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        // The caller takes over the raw pointer: the tests either hold it in a unique_ptr or
        // append it to a container. It is null when creation failed.
        return property;
    }

    BRAND_KIND* brand = nullptr;
};

TEST_F(PropSyncable, BothClassesAreRegisteredWithNestedMasks)
{
    const dsCLASS_MASK& syncable = propGetKindMask(propKIND_SYNCABLE);
    const dsCLASS_MASK& entity = propGetKindMask(propKIND_SYNCABLE_ENTITY);
    ASSERT_FALSE(syncable.IsEmpty());
    // The more derived class's mask includes its base's and not the other way round, so a search
    // for syncables also meets syncable entities.
    EXPECT_TRUE(entity.Includes(syncable));
    EXPECT_TRUE(syncable.Includes(propDESC::s_classMask));
    EXPECT_FALSE(syncable.Includes(entity));
    EXPECT_FALSE(entity.Includes(propCONTAINER_DESC::s_classMask));

    std::unique_ptr<propBASE> made(Make("prop_syncable_entity"));
    ASSERT_NE(dynamic_cast<propSYNCABLE_ENTITY*>(made.get()), nullptr);
    // Compare gives 0 for equal masks, so the object reports exactly its own class and not just
    // something that includes it.
    EXPECT_EQ(dsCLASS_MASK::Compare(made->GetClassMask(), entity), 0);
}

TEST_F(PropSyncable, TheSyncableEntityPropertyIsFoundInATree)
{
    std::unique_ptr<propCONTAINER> root(static_cast<propCONTAINER*>(Make("prop_container")));
    propBASE* plain = Make("prop_syncable");
    propBASE* entity = Make("prop_syncable_entity");
    root->AppendPlain(plain);
    // The tree already holds a plain syncable, which must not pass for an entity.
    EXPECT_EQ(propFindSyncableEntity(root.get()), nullptr);
    root->AppendNamed(entity);
    EXPECT_EQ(propFindSyncableEntity(root.get()), entity);
    // Both children match this kind, as the entity counts as a syncable too; the one in the plain
    // list comes before the named one.
    EXPECT_EQ(propFindByKind<propKIND_SYNCABLE>(root.get()), plain);
}

// One machine alone hosts everything it has; in a running session only
// what its client's id is encoded in (an entity without a network id is no
// machine's).
TEST_F(PropSyncable, WithoutASessionEveryEntityIsHostedHere)
{
    std::unique_ptr<propBASE> made(Make("prop_syncable_entity"));
    auto* entity = dynamic_cast<propSYNCABLE_ENTITY*>(made.get());
    ASSERT_NE(entity, nullptr);
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    EXPECT_TRUE(entity->IsHostedHere());
    network.SetLocalClientId(0);
    EXPECT_TRUE(entity->IsHostedHere());
    network.SetSessionRunning(true);
    // The entity was given no network id, so once a session runs not even client 0 hosts it.
    EXPECT_FALSE(entity->IsHostedHere());
    // The map is reached through a global Get() and TearDown leaves it alone, so the test itself
    // must end the session and clear the client id for the tests that follow. The checks above are
    // EXPECTs, so these lines run even if one fails.
    network.SetSessionRunning(false);
    network.SetLocalClientId(-1);
}

TEST_F(PropSyncable, AnEntityPairsItsPartsUnderKeysAndTheFirstPairAnswers)
{
    std::unique_ptr<propBASE> made(Make("prop_syncable_entity"));
    auto* entity = dynamic_cast<propSYNCABLE_ENTITY*>(made.get());
    ASSERT_NE(entity, nullptr);
    // Declared after the entity, the parts are destroyed before it when the test ends.
    std::unique_ptr<propBASE> arm(Make("prop_syncable"));
    std::unique_ptr<propBASE> leg(Make("prop_syncable"));
    mpAddInterfaceSlot(*entity, 1, arm.get());
    mpAddInterfaceSlot(*entity, 1, leg.get());
    mpAddInterfaceSlot(*entity, 0xFFFFFFFFu, leg.get());
    mpAddInterfaceSlot(*entity, 2, nullptr);
    // Four calls leave three pairs: a repeated key is kept as a second pair, and a null part adds
    // none.
    EXPECT_EQ(entity->GetInterfaceSlots().size(), 3u);
    EXPECT_EQ(mpGetInterfaceSlot(*entity, 1), arm.get());
    EXPECT_EQ(mpGetInterfaceSlot(*entity, 0xFFFFFFFFu), leg.get());
    EXPECT_EQ(mpGetInterfaceSlot(*entity, 2), nullptr);
    // Removal takes the first pair; a key without one changes nothing.
    mpRemoveInterfaceSlot(*entity, 1);
    EXPECT_EQ(mpGetInterfaceSlot(*entity, 1), leg.get());
    mpRemoveInterfaceSlot(*entity, 7);
    EXPECT_EQ(entity->GetInterfaceSlots().size(), 2u);
    // A part that went answers nothing.
    leg.reset();
    // Both pairs still left were made with leg, so the lookup has to notice that the part was
    // deleted instead of handing out its old address.
    EXPECT_EQ(mpGetInterfaceSlot(*entity, 1), nullptr);
}

TEST_F(PropSyncable, TheNthPropertyOfAClassIsCountedDepthFirstChildrenFirst)
{
    // root: plain [syncable A, container {entity B}], named [syncable C]
    std::unique_ptr<propCONTAINER> root(static_cast<propCONTAINER*>(Make("prop_container")));
    auto* inner = static_cast<propCONTAINER*>(Make("prop_container"));
    propBASE* a = Make("prop_syncable");
    propBASE* b = Make("prop_syncable_entity");
    propBASE* c = Make("prop_syncable");
    root->AppendPlain(a);
    inner->AppendPlain(b);
    root->AppendPlain(inner);
    root->AppendNamed(c);
    // The entity b counts under both masks: it is number 1 among the syncables and number 0 among
    // the entities.
    const dsCLASS_MASK& syncable = propGetKindMask(propKIND_SYNCABLE);
    const dsCLASS_MASK& entity = propGetKindMask(propKIND_SYNCABLE_ENTITY);
    struct CASE {
        const dsCLASS_MASK* mask;
        uint32_t slot;
        propBASE* found;
    };
    const CASE cases[] = {
        {&syncable, 0, a},
        {&syncable, 1, b},
        {&syncable, 2, c},
        {&syncable, 3, nullptr},
        {&entity, 0, b},
        {&entity, 1, nullptr},
        {&syncable, 0xFFFFFFFFu, nullptr},
    };
    for (const CASE& k : cases) {
        // The trace shows just the slot, so a failure at slot 0 or 1 may belong to either mask.
        SCOPED_TRACE(k.slot);
        EXPECT_EQ(mpFindNthProperty(root.get(), *k.mask, k.slot), k.found);
    }
    EXPECT_EQ(mpFindNthProperty(nullptr, syncable, 0), nullptr);
}

TEST(PackerRegistry, TextsTravelAsALengthAndTheirBytes)
{
    const dsSTRID key = mp::PackerKey("field", "file.cpp");
    EXPECT_STREQ(key.GetStr(), "field_file.cpp");

    // The long text below needs far more than the 16 given here, so the stream has to grow while
    // packing.
    ds::BIT_STREAM stream(16);
    mp::PACKER_REGISTRY::Pack(key, stream, dsSTRING("gun"));
    // The full form: a 0 marker bit, the 16-bit length, the bytes.
    ASSERT_EQ(stream.GetBitPos(), 1u + 16u + 24u);
    {
        // A separate reader starts at bit 0 and leaves the write position of stream at bit 41,
        // where the next text is appended without alignment.
        ds::BIT_STREAM head(stream.GetData(), stream.GetByteSize());
        uint32_t marker = 1, length = 0, first = 0;
        head.Read(marker, 1);
        head.Read(length, 16);
        head.Read(first, 8);
        EXPECT_EQ(marker, 0u);
        EXPECT_EQ(length, 3u);
        EXPECT_EQ(first, uint32_t('g'));
    }

    // A text too long for the length field is cut, so length and bytes agree.
    const std::string longSource(70000, 'x');
    const dsSTRING longText(longSource.c_str(), int(longSource.size()));
    mp::PACKER_REGISTRY::Pack(key, stream, longText);

    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    dsSTRING out;
    ASSERT_TRUE(mp::PACKER_REGISTRY::Unpack(key, reader, out));
    EXPECT_STREQ(out.CStr(), "gun");
    ASSERT_TRUE(mp::PACKER_REGISTRY::Unpack(key, reader, out));
    // 70000 characters are cut to 65535, the most that 16 bits can count.
    EXPECT_EQ(out.Length(), 0xFFFF);
    // The two texts take 41 + 17 + 524280 = 524338 bits, which leaves 6 spare bits in the last
    // byte, too few for another marker and length. The failure also empties out, which still held
    // the long text.
    EXPECT_FALSE(mp::PACKER_REGISTRY::Unpack(key, reader, out));
    EXPECT_TRUE(out.IsEmpty());

    // A length with fewer bytes behind it (the marker bit 0, the length 5).
    const uint8_t shortText[] = {5 << 1, 0, 'a', 'b'};
    // Bits are read lowest first, so 5 << 1 puts the 0 marker in bit 0 and the length right above
    // it. Of the 32 bits 15 remain after the header, where five characters need 40.
    ds::BIT_STREAM cut(shortText, sizeof(shortText));
    EXPECT_FALSE(mp::PACKER_REGISTRY::Unpack(key, cut, out));
}

TEST(PackerRegistry, IntsAndBoolsRoundTripInTheirWidthsAndEndCleanly)
{
    const dsSTRID key = mp::PackerKey("RECORD::field", "file");
    const int32_t values[] = {0, -1, 7, INT32_MIN, INT32_MAX};
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        ds::BIT_STREAM stream(64);
        stream.SetByteSwap(swap);
        for (int32_t value : values)
            mp::PACKER_REGISTRY::Pack(key, stream, value);
        mp::PACKER_REGISTRY::PackBool(stream, true);
        mp::PACKER_REGISTRY::PackBool(stream, false);
        // Ints take 32 bits each with no marker before them, and a bool takes one bit.
        ASSERT_EQ(stream.GetBitPos(), 5u * 32u + 2u);
        // A swapping stream reverses the word's bytes: 7 goes out high byte first.
        EXPECT_EQ(stream.GetData()[8], swap ? 0 : 7);
        EXPECT_EQ(stream.GetData()[11], swap ? 7 : 0);

        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        // The stream's bytes don't tell the reader about swapping; without the same setting 7
        // would come back as 0x07000000.
        reader.SetByteSwap(swap);
        for (int32_t value : values) {
            // 12345 is none of the packed values, so an Unpack that left out untouched would be
            // noticed.
            int32_t out = 12345;
            ASSERT_TRUE(mp::PACKER_REGISTRY::Unpack(key, reader, out));
            EXPECT_EQ(out, value);
        }
        bool flag = false;
        ASSERT_TRUE(mp::PACKER_REGISTRY::UnpackBool(reader, flag));
        EXPECT_TRUE(flag);
        ASSERT_TRUE(mp::PACKER_REGISTRY::UnpackBool(reader, flag));
        EXPECT_FALSE(flag);
    }
    // Three bytes hold no int; an empty stream no bool.
    const uint8_t three[] = {1, 2, 3};
    ds::BIT_STREAM cut(three, sizeof(three));
    int32_t out = 5;
    EXPECT_FALSE(mp::PACKER_REGISTRY::Unpack(key, cut, out));
    // A failed read overwrites the caller's value with 0, or with false for a bool, so an old
    // value can't pass for a received one.
    EXPECT_EQ(out, 0);
    ds::BIT_STREAM empty(three, 0);
    bool flag = true;
    EXPECT_FALSE(mp::PACKER_REGISTRY::UnpackBool(empty, flag));
    EXPECT_FALSE(flag);
}

TEST(MpWorldBounds, TheLevelBoxIsWidenedToFiveHundredEachWay)
{
    struct CASE {
        const char* what;
        float levelMin, levelMax;   // on x; y and z stay inside
        float min, max;
    };
    // Each side is widened on its own: in the last row -20 moves out to -500 while 700, already
    // beyond 500, stays.
    const CASE cases[] = {
        {"a small level grows to the least box", -200.0f, 300.0f, -500.0f, 500.0f},
        {"a large level keeps its box", -800.0f, 900.0f, -800.0f, 900.0f},
        {"one side beyond", -20.0f, 700.0f, -500.0f, 700.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m3dBOX level;
        level.min = m3dV{c.levelMin, -10.0f, 0.0f};
        level.max = m3dV{c.levelMax, 10.0f, 50.0f};
        const m3dBOX box = mpWidenWorldBounds(&level);
        EXPECT_FLOAT_EQ(box.min.x, c.min);
        EXPECT_FLOAT_EQ(box.max.x, c.max);
        EXPECT_FLOAT_EQ(box.min.y, -500.0f);
        EXPECT_FLOAT_EQ(box.max.z, 500.0f);
    }
    // With no level box the result reaches 1000 each way, not the 500 that a small level is
    // widened to.
    const m3dBOX none = mpWidenWorldBounds(nullptr);
    EXPECT_FLOAT_EQ(none.min.z, -1000.0f);
    EXPECT_FLOAT_EQ(none.max.y, 1000.0f);
    // No level loaded in this test.
    EXPECT_FLOAT_EQ(mpGetWorldBounds().max.x, 1000.0f);
}

}   // namespace
