/*
 * Checks the keyed pack and unpack calls by comparing their bits with those of the type's default
 * packer. The route a value takes depends on the state of the shared registry: inside an open
 * structure it becomes a field of that structure, otherwise the packer stored under its key
 * handles it, and without one the default packer does. Passing a factory id creates the key's
 * packer on first use. Since the registry outlives each test, keys are made unique by a counter,
 * and the expected key count is read rather than assumed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ds/ds_types_scalar.h"
#include "engine/mp/mp_pack_keyed.h"
#include "engine/mp/mp_packer_kinds.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_structure_packer.h"
#include "engine/mp/mp_type_id_external.h"

namespace {

using mp::PACKER_REGISTRY;

PACKER_REGISTRY& KeyedRegistry() { return PACKER_REGISTRY::Instance(); }

dsSTRID KeyedFreshKey(const char* field)
{
    static int serial = 0;
    return mp::PackerKey((std::string("KEYED_TEST::") + field + std::to_string(++serial)).c_str(),
                         "mp_pack_keyed_test");
}

// The braces pick the vector's constructor from a pair of pointers, because pointers cannot become
// uint8_t elements. The result is a copy of the stream's bytes.
std::vector<uint8_t> KeyedBytes(const ds::BIT_STREAM& s) { return {s.GetData(), s.GetData() + s.GetByteSize()}; }

// What the type's default packer writes for the value, no key involved.
template <class T>
std::vector<uint8_t> KeyedDefaultBits(const T& value, uint32_t& bits)
{
    ds::BIT_STREAM s(64);
    mp::AsTyped<T>(KeyedRegistry().GetDefaultPacker(ds_data::dsDATA_TYPE_IMPL<T>::Instance()))->LockedPack(s, value);
    // The length in bits is handed back separately, since a byte comparison alone would not notice
    // a different number of bits within the last byte.
    bits = s.GetBitPos();
    return KeyedBytes(s);
}

TEST(MpPackKeyed, AKeyWithoutPackerPacksWithTheTypesDefaultAndAddsNoEntry)
{
    // Compared again at the end of the test: no pack or unpack above may leave an entry behind,
    // although each loop step uses new keys.
    const int keysBefore = KeyedRegistry().GetKeyCount();
    for (int32_t value : {-1, 0, INT32_MAX}) {
        SCOPED_TRACE(value);
        const dsSTRID key = KeyedFreshKey("int");
        uint32_t defaultBits = 0;
        const std::vector<uint8_t> expected = KeyedDefaultBits<int32_t>(value, defaultBits);
        // The second round repeats the same key, to show that the first pack and unpack did not
        // change how it is handled.
        for (int call = 0; call < 2; ++call) {
            ds::BIT_STREAM s(64);
            mpPackValue(key, KeyedRegistry(), s, &value, dsSTRID());
            EXPECT_EQ(s.GetBitPos(), defaultBits);
            EXPECT_EQ(KeyedBytes(s), expected);
            ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
            // 7 is none of the tested values, so the unpack has to store its result.
            int32_t out = 7;
            ASSERT_TRUE(mpUnpackValue(KeyedRegistry(), in, key, &out, dsSTRID()));
            EXPECT_EQ(out, value);
        }
    }
    for (uint8_t value : {uint8_t(0), uint8_t(200), uint8_t(255)}) {
        const dsSTRID key = KeyedFreshKey("byte");
        uint32_t defaultBits = 0;
        const std::vector<uint8_t> expected = KeyedDefaultBits<uint8_t>(value, defaultBits);
        ds::BIT_STREAM s(16);
        mpPackKeyedByte(KeyedRegistry(), s, key, &value);
        EXPECT_EQ(s.GetBitPos(), 8u);
        EXPECT_EQ(KeyedBytes(s), expected);
        ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
        uint8_t out = 1;
        ASSERT_TRUE(mpUnpackKeyedByte(KeyedRegistry(), in, key, &out));
        EXPECT_EQ(out, value);
    }
    // Type indices, the none index -1 among them, come back unchanged.
    for (int32_t index : {-1, 0, dsGetByteType().GetTypeIndex(), INT32_MAX}) {
        const dsSTRID key = KeyedFreshKey("typeId");
        ds::BIT_STREAM s(16);
        mpPackKeyedTypeId(KeyedRegistry(), s, key, &index);
        uint32_t defaultBits = 0;
        // The plain index must travel exactly like a mpDATA_TYPE_ID_EXTERNAL value, so the
        // expected bits come from that type's default packer and not from the one for int32.
        EXPECT_EQ(KeyedBytes(s),
                  KeyedDefaultBits<mpDATA_TYPE_ID_EXTERNAL>(mpDATA_TYPE_ID_EXTERNAL(index), defaultBits));
        ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
        int32_t out = 5;
        ASSERT_TRUE(mpUnpackKeyedTypeId(KeyedRegistry(), in, key, &out));
        EXPECT_EQ(out, index);
    }
    EXPECT_EQ(KeyedRegistry().GetKeyCount(), keysBefore);
}

TEST(MpPackKeyed, AFactoryIdMakesTheKeysPackerOnFirstUseAndBothDirectionsReuseIt)
{
    // The null int kind writes nothing, so the bits show which packer ran.
    const dsSTRID nullInt("mp::PACKER_NULL_INT32");
    const dsSTRID key = KeyedFreshKey("factoryInt");
    ASSERT_EQ(KeyedRegistry().FindPacker(key), nullptr);
    const int32_t value = 123456;
    ds::BIT_STREAM s(16);
    // The key has no packer yet and the factory id names the kind to create. Zero bits written
    // prove that the null kind ran, as the default would have written the number.
    mpPackValue(key, KeyedRegistry(), s, &value, nullInt);
    EXPECT_EQ(s.GetBitPos(), 0u);
    mp::PACKER* made = KeyedRegistry().FindPacker(key);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->FactoryId(), nullInt);
    EXPECT_EQ(made->GetName(), key);
    EXPECT_TRUE(made->IsActive());
    const int keys = KeyedRegistry().GetKeyCount();

    // Puts 32 one bits where a default packer would look. It would read -1 and advance, whereas
    // the null kind has to give 0 and leave the position at 0.
    s.Write(0xFFFFFFFFu, 32);
    ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
    int32_t out = 9;
    EXPECT_TRUE(mpUnpackValue(KeyedRegistry(), in, key, &out, nullInt));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(in.GetBitPos(), 0u);
    EXPECT_EQ(KeyedRegistry().FindPacker(key), made);
    EXPECT_EQ(KeyedRegistry().GetKeyCount(), keys);

    // The byte form: a default-kind packer of its own, the default's bits.
    const dsSTRID byteKey = KeyedFreshKey("factoryByte");
    ds::BIT_STREAM b(16);
    KeyedRegistry().PackWith(byteKey, b, 0xA5, dsSTRID("mp::PACKER_DEFAULT_BYTE"));
    mp::PACKER* byteMade = KeyedRegistry().FindPacker(byteKey);
    ASSERT_NE(byteMade, nullptr);
    // The key gets its own object even for the default kind, so the packer shared by keys without
    // an entry is not the one stored here.
    EXPECT_NE(byteMade, KeyedRegistry().GetDefaultPacker(dsGetByteType()));
    ds::BIT_STREAM bin(b.GetData(), b.GetByteSize());
    uint8_t byte = 0;
    EXPECT_TRUE(KeyedRegistry().UnpackWith(byteKey, bin, byte, dsSTRID("mp::PACKER_DEFAULT_BYTE")));
    EXPECT_EQ(byte, 0xA5);
    EXPECT_EQ(KeyedRegistry().FindPacker(byteKey), byteMade);
}

// Gathers the structure's fields and finishes inline; replays a list of
// values to the reader when given one.
class KEYED_GATHERING_PACKER final : public mp::STRUCTURE_PACKER_BUFFERED {
public:
    // Values to hand to the reader in place of what the stream holds. They are set by the test
    // before the read begins.
    dsVECTOR<dsDATA> replay;

    void GetFactoryId(dsSTRID& out) const override { out = dsSTRID("test::KEYED_GATHERING"); }
    float GetRating() const override { return 1.0f; }
    const dsVECTOR<dsDATA>& Written() const { return m_written; }
    void WriteStructure(ds::BIT_STREAM& target, const dsVECTOR<dsDATA>&) override
    {
        // Goes back to where the structure began and puts the gathered field bits there, so the
        // output has no flag or code ahead of the fields.
        target.SetBitPos(m_startBit);
        target.WriteStream(m_fieldStream);
    }
    bool ReadStructure(ds::BIT_STREAM& stream, dsVECTOR<dsDATA>& values) override
    {
        values = replay;
        // Serving fields from the list is switched on only if there is something in it.
        m_replay = replay.Count() > 0 ? 1 : 0;
        return !stream.IsOverflow();
    }
};

TEST(MpPackKeyed, InsideAStructureTheValueIsAFieldOfItAndOutsideItGoesThroughTheKey)
{
    const dsSTRID structKey = KeyedFreshKey("STRUCT");
    // The shared pointer made at registration owns this object; the raw pointer is kept to inspect
    // the gathered fields and to fill replay.
    auto* gathering = new KEYED_GATHERING_PACKER();
    gathering->Activate();
    KeyedRegistry().RegisterPacker(structKey, dsSHARED_PTR<mp::PACKER>(gathering));
    // A null packer under the value's key: outside any structure the keyed
    // list gives it, and the byte is dropped.
    const dsSTRID key = KeyedFreshKey("count");
    const dsSTRID typeKey = KeyedFreshKey("type");
    ds::BIT_STREAM scratch(8);
    // This call is made for its side effect of storing a null packer under the key. The value 0
    // and the scratch stream do not matter.
    KeyedRegistry().PackWith(key, scratch, 0, dsSTRID("mp::PACKER_NULL_BYTE"));
    ASSERT_NE(KeyedRegistry().FindPacker(key), nullptr);

    const uint8_t count = 42;
    const int32_t typeIndex = dsGetByteType().GetTypeIndex();
    ds::BIT_STREAM outside(16);
    mpPackKeyedByte(KeyedRegistry(), outside, key, &count);
    EXPECT_EQ(outside.GetBitPos(), 0u);

    ds::BIT_STREAM inside(64);
    // The structure calls are static and take no part in the keyed calls' arguments, so the open
    // structure is found through shared state. The same key that dropped the byte above now yields
    // a field.
    PACKER_REGISTRY::BeginWriteStruct(structKey, inside);
    mpPackKeyedByte(KeyedRegistry(), inside, key, &count);
    mpPackKeyedTypeId(KeyedRegistry(), inside, typeKey, &typeIndex);
    PACKER_REGISTRY::EndWriteStruct(structKey, inside);
    // Both values were gathered, so the null packer under the byte's key was bypassed. The two
    // fields also keep their own types, byte and external type id.
    ASSERT_EQ(gathering->Written().Count(), 2);
    EXPECT_EQ(gathering->Written()[0].GetType(), &dsGetByteType());
    EXPECT_EQ(gathering->Written()[1].GetType(), &mpGetTypeIdExternalType());

    // A structure packer that hands back fields of other types: an int
    // becomes the byte, an int becomes the type index, an empty value
    // leaves the destination as it was.
    gathering->replay.Push(dsDATA(int(7)));
    gathering->replay.Push(dsDATA(int(typeIndex)));
    gathering->replay.Push(dsDATA());
    ds::BIT_STREAM in(inside.GetData(), 8);
    ASSERT_TRUE(PACKER_REGISTRY::BeginReadStruct(structKey, in));
    uint8_t byte = 0;
    int32_t index = 0;
    // Starts at 99 so that the empty third value can be seen to leave it alone, where a conversion
    // to 0 would show.
    uint8_t untouched = 99;
    EXPECT_TRUE(mpUnpackKeyedByte(KeyedRegistry(), in, key, &byte));
    EXPECT_TRUE(mpUnpackKeyedTypeId(KeyedRegistry(), in, typeKey, &index));
    EXPECT_TRUE(mpUnpackKeyedByte(KeyedRegistry(), in, key, &untouched));
    EXPECT_TRUE(PACKER_REGISTRY::EndReadStruct(structKey, in));
    EXPECT_EQ(byte, 7);
    EXPECT_EQ(index, typeIndex);
    EXPECT_EQ(untouched, 99);
}

TEST(MpPackKeyed, TheClientIndexByteCarriesMinusOneAs255)
{
    struct CASE {
        int32_t index;
        uint32_t wire;
        int32_t back;
    };
    // The index is cut to its low 8 bits: -1 gives 255, and 300 gives 300 - 256 = 44. On reading,
    // 255 alone among these becomes -1; 200 stays 200, so the byte is not treated as signed.
    for (const CASE& c : {CASE{-1, 255, -1}, CASE{0, 0, 0}, CASE{31, 31, 31}, CASE{200, 200, 200}, CASE{300, 44, 44}}) {
        SCOPED_TRACE(c.index);
        ds::BIT_STREAM s(4);
        mpPackClientIndex(s, c.index);
        ASSERT_EQ(s.GetBitPos(), 8u);
        EXPECT_EQ(s.GetData()[0], c.wire);
        ds::BIT_STREAM in(s.GetData(), 1);
        int32_t out = 5;
        ASSERT_TRUE(mpUnpackClientIndex(in, out));
        EXPECT_EQ(out, c.back);
    }
    // A stream of zero bytes makes the very first read fail. The outputs start at 5 and must still
    // be overwritten: the client index becomes -1, the keyed byte and type index become 0.
    ds::BIT_STREAM empty(static_cast<const void*>(""), 0);
    int32_t out = 5;
    uint8_t byte = 5;
    int32_t index = 5;
    EXPECT_FALSE(mpUnpackClientIndex(empty, out));
    EXPECT_EQ(out, -1);
    EXPECT_FALSE(mpUnpackKeyedByte(KeyedRegistry(), empty, KeyedFreshKey("gone"), &byte));
    EXPECT_FALSE(mpUnpackKeyedTypeId(KeyedRegistry(), empty, KeyedFreshKey("gone"), &index));
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(index, 0);
}

TEST(MpPackKeyed, TheRegistratorRingRunsTheSyncCoreKindsInTableOrder)
{
    // The 27 registrators of the table in its order, the relative-change
    // word's last (its factory serves the exec id keys), ahead of any other.
    mp::PACKER_REGISTRATOR* head = mp::PACKER_REGISTRATOR::GetHead();
    ASSERT_NE(head, nullptr);
    std::vector<std::string> kinds;
    mp::PACKER_REGISTRATOR* at = head;
    // The list is a ring, so the walk ends on meeting the head again; the null test covers an open
    // end. The head is visited first, which is why the check sits at the bottom.
    do {
        // A registrator without a valid kind id still takes a place as an empty text, so the
        // positions compared below do not shift.
        kinds.push_back(at->GetKindId().IsValid() ? at->GetKindId().GetStr() : "");
        at = at->GetNext();
    } while (at && at != head);
    // Stops the test here if the ring is too short, because the loop below indexes that many
    // entries.
    ASSERT_GE(kinds.size(), size_t(mp::kSyncCoreFactoryCount));
    for (int i = 0; i < mp::kSyncCoreFactoryCount; ++i)
        EXPECT_EQ(kinds[size_t(i)], mp::kSyncCoreFactoryIds[i]) << i;
    EXPECT_EQ(kinds[26], "mp::PACKER_FIRST_BITS_net::RECIPIENT_LIST");
    EXPECT_EQ(kinds[27], "mpPACKER_RELATIVE_CHANGE_WORD");
}

}   // namespace
