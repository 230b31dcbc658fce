#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_pack_plan.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_structure_packer.h"

namespace {

using mp::PACKER_REGISTRY;

struct PLAN_RECORD {
    int32_t netId = -1;
    dsSTRID name;
    float x = 0;
    int32_t health = 0;
    bool alive = false;
    uint8_t flags = 0;
    uint16_t word = 0;
    bool operator==(const PLAN_RECORD&) const = default;
};

// Keys of one plan under test: a prefix no other test uses.
struct PLAN_KEYS {
    dsSTRID record, name, x, health, alive, flags, word;
    explicit PLAN_KEYS(const std::string& prefix)
        : record(Key(prefix, "")), name(Key(prefix, "::name")), x(Key(prefix, "::x")), health(Key(prefix, "::health")),
          alive(Key(prefix, "::alive")), flags(Key(prefix, "::flags")), word(Key(prefix, "::word"))
    {
    }
    static dsSTRID Key(const std::string& prefix, const char* field)
    {
        return mp::PackerKey((prefix + field).c_str(), "mp_pack_plan_test");
    }
};

void PlanWriteId(ds::BIT_STREAM& s, const PLAN_RECORD& r) { mpWriteEntityId(s, r.netId); }
bool PlanReadId(ds::BIT_STREAM& s, PLAN_RECORD& r) { return mpReadEntityId(s, r.netId); }

mp::PACK_PLAN<PLAN_RECORD> PlanOf(const PLAN_KEYS& k)
{
    mp::PACK_PLAN<PLAN_RECORD> plan(k.record);
    plan.Bits(&PlanWriteId, &PlanReadId)
        .Field(&PLAN_RECORD::name, k.name)
        .Field(&PLAN_RECORD::x, k.x)
        .Field(&PLAN_RECORD::health, k.health)
        .Field(&PLAN_RECORD::alive, k.alive)
        .Field(&PLAN_RECORD::flags, k.flags)
        .Field(&PLAN_RECORD::word, k.word);
    return plan;
}

// The same record field by field through the registry.
void PlanWriteByHand(const PLAN_KEYS& k, ds::BIT_STREAM& s, const PLAN_RECORD& r)
{
    PACKER_REGISTRY::BeginWriteStruct(k.record, s);
    mpWriteEntityId(s, r.netId);
    PACKER_REGISTRY::PackValueField<dsSTRID>(k.name, s, r.name);
    PACKER_REGISTRY::PackValueField<float>(k.x, s, r.x);
    PACKER_REGISTRY::PackIntField(k.health, s, r.health);
    PACKER_REGISTRY::PackBoolField(k.alive, s, r.alive);
    PACKER_REGISTRY::PackValueField<uint8_t>(k.flags, s, r.flags);
    PACKER_REGISTRY::PackValueField<uint16_t>(k.word, s, r.word);
    PACKER_REGISTRY::EndWriteStruct(k.record, s);
}

std::vector<PLAN_RECORD> PlanRecords()
{
    return {
        {-1, dsSTRID(), 0.0f, 0, false, 0, 0},
        {(1 << 16) | 7, dsSTRID("walker"), -2.5f, 100, true, 0xA5, 65535},
        {(31 << 16) | 0xFFFF, dsSTRID("lamp"), 3.0e38f, -1, true, 255, 1},
    };
}

std::vector<uint8_t> PlanBytes(const ds::BIT_STREAM& s) { return {s.GetData(), s.GetData() + s.GetByteSize()}; }

// Writes the records by hand and through the plan, with and without byte
// swap; the bits must agree and read back through the plan (without the
// health when a null packer drops it).
void ExpectPlanMatchesHand(const PLAN_KEYS& k, mp::PACK_PLAN<PLAN_RECORD>& plan, bool dropsHealth = false)
{
    const std::vector<PLAN_RECORD> records = PlanRecords();
    std::vector<PLAN_RECORD> expected = records;
    for (PLAN_RECORD& r : expected)
        r.health = dropsHealth ? 0 : r.health;
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        ds::BIT_STREAM hand(256u);
        ds::BIT_STREAM planned(256u);
        hand.SetByteSwap(swap);
        planned.SetByteSwap(swap);
        for (const PLAN_RECORD& r : records)
            PlanWriteByHand(k, hand, r);
        plan.WriteAll(planned, records.data(), records.size());
        ASSERT_EQ(planned.GetBitPos(), hand.GetBitPos());
        EXPECT_EQ(PlanBytes(planned), PlanBytes(hand));
        ds::BIT_STREAM in(planned.GetData(), planned.GetByteSize());
        in.SetByteSwap(swap);
        std::vector<PLAN_RECORD> back(records.size());
        ASSERT_TRUE(plan.ReadAll(in, back.data(), back.size()));
        EXPECT_EQ(back, expected);
        EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 0);
    }
}

TEST(MpPackPlan, APlanWritesTheBitsOfTheFieldByFieldPathAndReadsThemBack)
{
    const PLAN_KEYS k("PLAN_DEFAULT");
    mp::PACK_PLAN<PLAN_RECORD> plan = PlanOf(k);
    EXPECT_TRUE(plan.IsStraight());
    ExpectPlanMatchesHand(k, plan);
}

// Fields in place are written in runs whose room is checked once a
// record: in a caller's buffer of every size up to past the records' bits,
// from every bit offset, the plan writes the bits (or the overflow) the
// field-by-field path gives, and never past the buffer, with string ids the
// thread remembers, one the plan meets first and one too long to remember.
TEST(MpPackPlan, AtEveryCapacityAndOffsetThePlanWritesWhatTheFieldByFieldPathWrites)
{
    const PLAN_KEYS k("PLAN_EDGES");
    mp::PACK_PLAN<PLAN_RECORD> plan = PlanOf(k);
    std::vector<PLAN_RECORD> records = PlanRecords();
    records.insert(records.begin() + 1,
                   {(2 << 16) | 9, dsSTRID("a text longer than thirteen bytes"), 1.5f, 7, false, 3, 300});
    constexpr size_t kGuard = 16;
    int compared = 0;
    for (uint32_t capacity = 0; capacity <= 200; ++capacity) {
        for (uint32_t offset = 0; offset < 64; offset += 5) {
            const std::string at = std::to_string(capacity) + " " + std::to_string(offset);
            // A text no earlier write met, written by the plan first.
            records[0].name = dsSTRID(("first " + at).c_str());
            std::vector<uint8_t> handBytes(capacity + kGuard, 0x5A);
            std::vector<uint8_t> planBytes = handBytes;
            ds::BIT_STREAM planned(ds::BIT_STREAM::WRITE_TO, planBytes.data(), capacity, offset);
            ds::BIT_STREAM hand(ds::BIT_STREAM::WRITE_TO, handBytes.data(), capacity, offset);
            plan.WriteAll(planned, records.data(), records.size());
            for (const PLAN_RECORD& r : records)
                PlanWriteByHand(k, hand, r);
            ASSERT_EQ(planned.IsOverflow(), hand.IsOverflow()) << at;
            for (size_t i = capacity; i < capacity + kGuard; ++i) {
                ASSERT_EQ(planBytes[i], 0x5A) << "the plan wrote past the buffer at " << at;
                ASSERT_EQ(handBytes[i], 0x5A) << "the field-by-field path wrote past the buffer at " << at;
            }
            // What an overflowed stream holds is no message (a text the
            // thread remembers is refused whole, another cut where it ends).
            if (hand.IsOverflow())
                continue;
            ASSERT_EQ(planned.GetBitPos(), hand.GetBitPos()) << at;
            ASSERT_EQ(planBytes, handBytes) << at;
            ++compared;
        }
    }
    // Buffers large enough for every record are met from every offset.
    EXPECT_GT(compared, 13 * 50);
}

// The same record read field by field through the registry, as a
// structure packer of its own would read it; false at the first field that
// does not read whole.
bool PlanReadByHand(const PLAN_KEYS& k, ds::BIT_STREAM& s, PLAN_RECORD& r)
{
    if (!PACKER_REGISTRY::BeginReadStruct(k.record, s))
        return false;
    const int depth = PACKER_REGISTRY::GetReadDepth();
    const bool ok = mpReadEntityId(s, r.netId) && !s.IsOverflow() &&
                    PACKER_REGISTRY::UnpackValueField<dsSTRID>(k.name, s, r.name) && !s.IsOverflow() &&
                    PACKER_REGISTRY::UnpackValueField<float>(k.x, s, r.x) && !s.IsOverflow() &&
                    PACKER_REGISTRY::UnpackValueField<int32_t>(k.health, s, r.health) && !s.IsOverflow() &&
                    PACKER_REGISTRY::UnpackValueField<bool>(k.alive, s, r.alive) && !s.IsOverflow() &&
                    PACKER_REGISTRY::UnpackValueField<uint8_t>(k.flags, s, r.flags) && !s.IsOverflow() &&
                    PACKER_REGISTRY::UnpackValueField<uint16_t>(k.word, s, r.word) && !s.IsOverflow();
    if (PACKER_REGISTRY::GetReadDepth() >= depth)
        return PACKER_REGISTRY::EndReadStruct(k.record, s) && ok;
    return ok;
}

// Fixed-width fields in place are read in runs whose bounds are checked
// once: a stream cut after every byte, read from every bit offset, with and
// without byte swap, gives through the plan the answer, the overflow, the
// position and the fields (those read before the cut, the one cut emptied,
// the rest left) the field-by-field path gives. The buffer holds exactly
// the cut's bytes, so a read past it shows under the address sanitizer.
TEST(MpPackPlan, AtEveryCutAndOffsetThePlanReadsWhatTheFieldByFieldPathReads)
{
    const PLAN_KEYS k("PLAN_READ_EDGES");
    mp::PACK_PLAN<PLAN_RECORD> plan = PlanOf(k);
    std::vector<PLAN_RECORD> records = PlanRecords();
    records.push_back({(2 << 16) | 9, dsSTRID("a text longer than thirteen bytes"), 1.5f, 7, false, 3, 300});
    const PLAN_RECORD left{5, dsSTRID("left"), 9.0f, 9, true, 9, 9};
    for (bool swap : {false, true}) {
        for (uint32_t offset = 0; offset < 64; offset += 5) {
            ds::BIT_STREAM whole(1024u);
            whole.SetByteSwap(swap);
            whole.Write64(0, offset);
            for (const PLAN_RECORD& r : records)
                PlanWriteByHand(k, whole, r);
            for (uint32_t capacity = 0; capacity <= whole.GetByteSize(); ++capacity) {
                SCOPED_TRACE(testing::Message() << swap << " " << offset << " " << capacity);
                const std::vector<uint8_t> bytes(whole.GetData(), whole.GetData() + capacity);
                ds::BIT_STREAM hand(bytes.data(), capacity, offset);
                ds::BIT_STREAM planned(bytes.data(), capacity, offset);
                hand.SetByteSwap(swap);
                planned.SetByteSwap(swap);
                std::vector<PLAN_RECORD> byHand(records.size(), left);
                std::vector<PLAN_RECORD> byPlan(records.size(), left);
                bool handOk = true;
                for (PLAN_RECORD& r : byHand)
                    if (!(handOk = PlanReadByHand(k, hand, r)))
                        break;
                const bool planOk = plan.ReadAll(planned, byPlan.data(), byPlan.size());
                ASSERT_EQ(planOk, handOk);
                ASSERT_EQ(planned.IsOverflow(), hand.IsOverflow());
                ASSERT_EQ(planned.GetBitPos(), hand.GetBitPos());
                ASSERT_EQ(byPlan, byHand);
                ASSERT_EQ(PACKER_REGISTRY::GetReadDepth(), 0);
                if (capacity == whole.GetByteSize()) {
                    EXPECT_EQ(byPlan, records);
                }
            }
        }
    }
}

TEST(MpPackPlan, APackerRegisteredLaterIsUsedFromTheNextCall)
{
    const PLAN_KEYS k("PLAN_LATER");
    mp::PACK_PLAN<PLAN_RECORD> plan = PlanOf(k);
    ds::BIT_STREAM before(256u);
    plan.Write(before, PlanRecords()[1]);
    // A null packer under the health key drops the field from now on.
    ds::BIT_STREAM scratch(8);
    PACKER_REGISTRY::Pack<int32_t>(k.health, scratch, 0, dsSTRID("mp::PACKER_NULL_INT32"));
    ds::BIT_STREAM after(256u);
    plan.Write(after, PlanRecords()[1]);
    EXPECT_EQ(after.GetBitPos() + 32, before.GetBitPos());
    ExpectPlanMatchesHand(k, plan, true);
}

// A structure packer that gathers the fields and finishes inline.
class PLAN_GATHERING_PACKER final : public mp::STRUCTURE_PACKER_BUFFERED {
public:
    void GetFactoryId(dsSTRID& out) const override { out = dsSTRID("test::PLAN_GATHERING"); }
    float GetRating() const override { return 1.0f; }
    void WriteStructure(ds::BIT_STREAM& target, const dsVECTOR<dsDATA>&) override
    {
        target.SetBitPos(m_startBit);
        target.WriteStream(m_fieldStream);
    }
    bool ReadStructure(ds::BIT_STREAM& stream, dsVECTOR<dsDATA>&) override
    {
        m_replay = 0;
        return !stream.IsOverflow();
    }
};

TEST(MpPackPlan, AStructurePackerThatKeepsStateTakesTheRegistrysPath)
{
    const PLAN_KEYS k("PLAN_GATHERED");
    auto* gathering = new PLAN_GATHERING_PACKER();
    gathering->Activate();
    PACKER_REGISTRY::Instance().RegisterPacker(k.record, dsSHARED_PTR<mp::PACKER>(gathering));
    mp::PACK_PLAN<PLAN_RECORD> plan = PlanOf(k);
    EXPECT_FALSE(plan.IsStraight());
    ExpectPlanMatchesHand(k, plan);
    EXPECT_EQ(gathering->GetWrittenCount(), 6);
}

TEST(MpPackPlan, AShortStreamFailsAtTheRecordItCannotRead)
{
    const PLAN_KEYS k("PLAN_SHORT");
    mp::PACK_PLAN<PLAN_RECORD> plan = PlanOf(k);
    const std::vector<PLAN_RECORD> records = PlanRecords();
    ds::BIT_STREAM out(256u);
    plan.WriteAll(out, records.data(), records.size());
    for (uint32_t cut = 0; cut < out.GetByteSize(); ++cut) {
        ds::BIT_STREAM in(out.GetData(), cut);
        std::vector<PLAN_RECORD> back(records.size());
        EXPECT_FALSE(plan.ReadAll(in, back.data(), back.size())) << cut;
        EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 0);
    }
}

}   // namespace
