// Hit records: filling from collision results, liveness of the hit entity,
// and the wire form with its ranges, "none" values and truncated streams.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/colactor/ent_hit_info.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

using entity_test::EntityTest;

// A scene with one live entity, whose instance has a tree of two nodes: the root at index 0 and
// its lid at index 1. Tests reach the lid by that index.
class HitInfoTest : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_tree = new m3dOBJECT();
        m_tree->SetName("barrel");
        m3dOBJECT* lid = new m3dOBJECT();
        lid->SetName("lid");
        // Twelve faces keep the face numbers the tests hit on the lid, such as 4, in range.
        lid->faceCount = 12;
        m_tree->AddChild(lid);
        // Numbering comes after the lid is attached, so that the lid gets index 1.
        m3dOBJECT::Renumber(m_tree, 0);
        objTEMPLATE* tpl = m_scene->AllocTemplate();
        tpl->SetName("barrel");
        tpl->root = m_tree;
        objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
        instance->SetName("barrel_01");
        instance->SetTemplateName("barrel");
        m_entity = new entENTITY();
        m_entity->SetInstance(instance);
        ASSERT_TRUE(iaMANAGER::Get().StartObject(m_entity, 0));
        // Taken from the instance and not from m_tree, because the tests compare it with what a
        // record finds through the instance.
        m_lid = instance->GetObject(1);
        ASSERT_NE(m_lid, nullptr);
    }
    void TearDown() override
    {
        // Tests put pointers to their own locals into the scene's static objects and the entity
        // map. Those locals are gone by now, so both lists are emptied before the base tears down
        // the rest.
        m_scene->staticObjects.Clear();
        mpENTITY_MAP::Get().Clear();
        EntityTest::TearDown();
        // The tree goes last, since the template points at it for as long as the scene exists.
        m3dOBJECT::DeleteTree(m_tree);
    }

    // A face hit on the lid of the barrel.
    entHIT_INFO LidHit()
    {
        // The result carries both the node (1) and the face (4), so a test can tell which of the
        // two a record put in which field.
        cdtRESULT result;
        result.Set(m_entity->GetInstance(), 1, 7.5f, {1.0f, 2.0f, 3.0f}, 4, cdtHIT | cdtKIND_FACE);
        return entHIT_INFO(result);
    }

    // Writes the record and reads it back into a fresh one.
    static entHIT_INFO RoundTrip(const entHIT_INFO& sent, bool byteSwap = false)
    {
        // The buffer has to take the whole record, which the overflow check confirms. Both ends
        // get the same swap setting, or the values would come back with their bytes reversed.
        ds::BIT_STREAM writer(64);
        writer.SetByteSwap(byteSwap);
        sent.Write(writer);
        EXPECT_FALSE(writer.IsOverflow());
        // The reader works on the writer's own bytes, so the writer has to stay alive until the
        // read is done.
        ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
        reader.SetByteSwap(byteSwap);
        entHIT_INFO received;
        EXPECT_TRUE(received.Read(reader));
        return received;
    }

    m3dOBJECT* m_tree = nullptr;
    m3dOBJECT* m_lid = nullptr;
    entENTITY* m_entity = nullptr;
};

// Index 1 holds the face for a mesh face and the part for a bone or primitive; index 2 is filled
// only for a primitive face. The last two columns are what converting back gives, which need not
// be what went in: the bone enters with part 3 and face 0 and returns with 3 in both.
TEST_F(HitInfoTest, KindsMirrorTheResultBothWays)
{
    const m3dV p{1.0f, 2.0f, 3.0f};
    // clang-format off
    const struct { const char* what; int32_t index; int32_t face; uint32_t resultFlags;
                   uint32_t hitFlags; int32_t index1; int32_t index2; int32_t part; int32_t face2; } cases[] = {
        {"mesh face",      1, 4, cdtHIT | cdtKIND_FACE,       0x5,  4, -1, 1,  4},
        {"bone",           3, 0, cdtHIT | cdtKIND_PRIM_LOCAL, 0x9,  3, -1, 3,  3},
        {"primitive",      5, 0, cdtHIT | cdtKIND_PRIMITIVE,  0x11, 5, -1, 5,  5},
        {"primitive face", 5, 9, cdtHIT | cdtKIND_PRIMITIVE | cdtKIND_PRIM_FACE, 0x31, 5, 9, 5, 9},
        {"object point",   1, 0, cdtHIT | cdtKIND_OBJECT,     0x1, -1, -1, 1, -1},
    };
    // clang-format on
    for (const auto& c : cases) {
        cdtRESULT result;
        result.Set(m_entity->GetInstance(), c.index, 7.5f, p, c.face, c.resultFlags);
        entHIT_INFO hit(result);
        // The entity flag is added here and not in the table, because every row hits the same
        // entity's instance.
        EXPECT_EQ(hit.GetFlags(), c.hitFlags | entHIT_HAS_ENTITY) << c.what;
        EXPECT_EQ(hit.GetIndex1(), c.index1) << c.what;
        EXPECT_EQ(hit.GetIndex2(), c.index2) << c.what;
        EXPECT_EQ(hit.GetEntity(), m_entity) << c.what;
        cdtRESULT back;
        hit.ToResult(back);
        EXPECT_EQ(back.flags, c.resultFlags) << c.what;
        // For the mesh face neither index holds the part: index 1 is 4 and index 2 is -1, yet node
        // 1 comes back, so the record must keep the node apart from its indices.
        EXPECT_EQ(back.index, c.part) << c.what;
        EXPECT_EQ(back.face, c.face2) << c.what;
        EXPECT_EQ(back.instance, m_entity->GetInstance()) << c.what;
        EXPECT_EQ(back.dist, 7.5f) << c.what;
    }
    const entHIT_INFO lid = LidHit();
    EXPECT_EQ(lid.GetObject(), m_lid);
    EXPECT_EQ(lid.GetFaceIndex(), 4);
    EXPECT_STREQ(lid.GetInstanceName().CStr(), "barrel_01");
    EXPECT_STREQ(lid.GetTemplateName().CStr(), "barrel");
}

// An entity ends in two steps, removal and destruction, and a record has to report both as stale
// while telling them apart.
TEST_F(HitInfoTest, EndedEntityMakesTheRecordStale)
{
    entHIT_INFO hit = LidHit();
    ASSERT_TRUE(hit.IsValid());

    // Dead but not yet destroyed: no longer live.
    iaMANAGER::Get().RemoveObject(m_entity, nullptr);
    EXPECT_FALSE(hit.IsValid());
    EXPECT_TRUE(hit.IsEntityDead());
    EXPECT_TRUE(hit.IsStale());

    iaMANAGER::Get().Purge();   // destroys the entity
    // Dead means that the entity still exists but has been removed. Once it is destroyed, only
    // staleness is left to report.
    EXPECT_FALSE(hit.IsEntityDead());
    EXPECT_TRUE(hit.IsStale());
    // Whatever is reached through the entity now answers null or -1, while the distance and the
    // point are the record's own values and survive.
    EXPECT_EQ(hit.GetEntity(), nullptr);
    EXPECT_EQ(hit.GetInstance(), nullptr);
    EXPECT_EQ(hit.GetObject(), nullptr);
    EXPECT_EQ(hit.GetFaceIndex(), -1);
    EXPECT_EQ(hit.GetPartIndex(), -1);
    EXPECT_EQ(hit.GetDistance(), 7.5f);
    EXPECT_EQ(hit.GetPoint()->z, 3.0f);
    cdtRESULT result;
    // The result starts out as a hit, so a conversion that left it untouched would fail the check
    // below.
    result.Set(nullptr, 1, 1.0f, {}, 1, cdtHIT | cdtKIND_FACE);
    hit.ToResult(result);
    EXPECT_FALSE(result.IsHit());
}

TEST_F(HitInfoTest, StaticWorldHitAndClear)
{
    m3dOBJECT wall;
    wall.faceCount = 6;
    // The scene keeps a pointer to this local; the fixture's TearDown empties the list afterwards.
    m_scene->staticObjects.Push(&wall);
    cdtRESULT result;
    // With a null instance the index counts in the scene's static objects, so 0 is the wall. Face
    // 5 is the last of its six.
    result.Set(nullptr, 0, 3.0f, {0.0f, 1.0f, 0.0f}, 5, cdtHIT | cdtKIND_FACE);
    entHIT_INFO hit(result);
    // Having no entity does not make a record stale when it never had one.
    EXPECT_TRUE(hit.IsValid());
    EXPECT_EQ(hit.GetEntity(), nullptr);
    EXPECT_EQ(hit.GetFlags() & entHIT_HAS_ENTITY, 0u);
    EXPECT_TRUE(hit.GetInstanceName().IsEmpty());
    EXPECT_EQ(hit.GetObject(), &wall);

    entHIT_INFO named = LidHit();
    // Clear drops the hit and its indices but leaves the names; Reset, in the next test, drops
    // those too.
    named.Clear();
    EXPECT_FALSE(named.IsValid());
    EXPECT_EQ(named.GetIndex1(), -1);
    EXPECT_STREQ(named.GetInstanceName().CStr(), "barrel_01");
}

// A record made anew in place: names, entity and network fields gone, as a
// newly built record has them.
TEST_F(HitInfoTest, ResetLeavesWhatANewRecordHolds)
{
    // The entity must be registered before PrepareSend, which takes the network id from this map.
    mpSYNC_RECORD record{0x01000007, m_entity};
    ASSERT_TRUE(mpENTITY_MAP::Get().Register(&record));
    entHIT_INFO hit = LidHit();
    hit.PrepareSend();
    // Both network fields must hold something first, or the checks after Reset would prove
    // nothing.
    ASSERT_NE(hit.GetNetId(), -1);
    ASSERT_NE(hit.GetObjectIndex(), -1);
    hit.Reset();
    const entHIT_INFO fresh;
    EXPECT_EQ(hit.GetFlags(), fresh.GetFlags());
    EXPECT_FALSE(hit.IsValid());
    EXPECT_EQ(hit.GetEntity(), nullptr);
    // A record without any entity does not count as having a dead one.
    EXPECT_FALSE(hit.IsEntityDead());
    EXPECT_TRUE(hit.GetInstanceName().IsEmpty());
    EXPECT_TRUE(hit.GetTemplateName().IsEmpty());
    EXPECT_TRUE(hit.GetClassName().IsEmpty());
    EXPECT_EQ(hit.GetNetId(), -1);
    EXPECT_EQ(hit.GetObjectIndex(), -1);
    EXPECT_EQ(hit.GetIndex1(), -1);
    EXPECT_EQ(hit.GetIndex2(), -1);
    EXPECT_EQ(hit.GetDistance(), 0.0f);
}

// A point with nothing more converts to an object hit at the point, every
// field written; one on a node names the node; a face hit stays a face hit.
TEST_F(HitInfoTest, PointConvertsToAnObjectHit)
{
    const m3dV p{4.0f, 5.0f, 6.0f};
    entHIT_INFO bare;
    bare.SetPoint(p);
    cdtRESULT out;
    // The output is filled beforehand with other values (index 9, face 3, distance 2), so a field
    // the conversion skipped would show up.
    out.Set(m_entity->GetInstance(), 9, 2.0f, {1.0f, 1.0f, 1.0f}, 3, cdtHIT | cdtKIND_FACE);
    out.SetDistance(2.0f);
    bare.ToResult(out);
    EXPECT_EQ(out.flags, cdtHIT | cdtKIND_OBJECT);
    EXPECT_EQ(out.marks, 0u);
    EXPECT_EQ(out.instance, nullptr);
    EXPECT_EQ(out.index, 0);
    EXPECT_EQ(out.face, -1);
    EXPECT_EQ(out.dist, 0.0f);
    EXPECT_EQ(out.point.x, p.x);
    EXPECT_EQ(out.point.y, p.y);
    EXPECT_EQ(out.point.z, p.z);

    // On the lid's node: the node's index; with a face kind: a face hit.
    entHIT_INFO onNode;
    // The node is given by pointer and comes back as its index in the instance, 1 for the lid.
    onNode.Set(p, m_entity->GetInstance(), m_lid);
    onNode.ToResult(out);
    EXPECT_EQ(out.flags, cdtHIT | cdtKIND_OBJECT);
    EXPECT_EQ(out.instance, m_entity->GetInstance());
    EXPECT_EQ(out.index, 1);
    // The same output is used again, so the face kind has to replace the object kind left by the
    // call before.
    LidHit().ToResult(out);
    EXPECT_EQ(out.flags, cdtHIT | cdtKIND_FACE);
    EXPECT_EQ(out.face, 4);
}

TEST_F(HitInfoTest, WireFormRangesAndNoneValues)
{
    m3dBOX bounds;
    bounds.min = {-10.0f, -10.0f, -10.0f};
    bounds.max = {10.0f, 10.0f, 10.0f};
    // The box must be set before the records are sent, because points are clamped to it: (50, -3,
    // -80) arrives as (10, -3, -10).
    m_scene->SetBounds(&bounds);

    // clang-format off
    const struct { const char* what; float distance; int32_t index1; int32_t index1Read; } cases[] = {
        {"plain",            5.0f,  7,     7},
        {"none stays none",  5.0f, -1,    -1},
        {"largest index 1",  5.0f,  65534, 65534},
        {"index 1 too big",  5.0f,  65535, -1},
        {"index 1 far off",  5.0f,  70000, -1},
        {"distance over",  150.0f,  1,     1},
    };
    // clang-format on
    const float step = 100.0f / 65536.0f;
    // Index 1 has 65534 as its largest value on the wire; anything above arrives as -1 and is not
    // cut down to some other valid index.
    for (const auto& c : cases) {
        // A point outside the world box, on no entity.
        cdtRESULT result;
        result.Set(nullptr, 0, c.distance, {50.0f, -3.0f, -80.0f}, 0, cdtHIT);
        entHIT_INFO sent(result);
        // The indices are set directly, so index 1 can take values no real hit would give. The 3
        // in index 2 is there to be lost, as the record has no entity.
        sent.SetIndices(c.index1, 3);
        sent.PrepareSend();
        const entHIT_INFO got = RoundTrip(sent);
        EXPECT_EQ(got.GetIndex1(), c.index1Read) << c.what;
        EXPECT_EQ(got.GetIndex2(), -1) << c.what << ": no entity, so index 2 is none";
        EXPECT_NEAR(got.GetPoint()->x, 10.0f, 0.001f) << c.what;
        EXPECT_NEAR(got.GetPoint()->y, -3.0f, 0.001f) << c.what;
        EXPECT_NEAR(got.GetPoint()->z, -10.0f, 0.001f) << c.what;
        // A distance of 100 or more would need step 65536, one too many, so 150 arrives as the
        // last step, 65535 * 100 / 65536, about 99.9985.
        const float distance = c.distance > 100.0f ? 100.0f - step : c.distance;
        // Quantising rounds down by less than one step.
        EXPECT_LE(got.GetDistance(), distance + 1e-5f) << c.what;
        // For 5.0 the quotient is 3276.8, so 3276 steps arrive, about 4.9988. That is 0.0012
        // short, less than the step of about 0.0015.
        EXPECT_GT(got.GetDistance(), distance - step) << c.what;
        EXPECT_TRUE(got.GetFlags() & entHIT_VALID) << c.what;
    }
}

TEST_F(HitInfoTest, EntityTravelsByNetworkId)
{
    mpSYNC_RECORD record{0x01000007, m_entity};
    ASSERT_TRUE(mpENTITY_MAP::Get().Register(&record));
    // clang-format off
    const struct { int32_t index2; int32_t read; } cases[] = {{9, 9}, {254, 254}, {255, -1}, {300, -1}, {-1, -1}};
    // clang-format on
    for (bool swap : {false, true}) {
        // Index 2 has a smaller range than index 1: 254 still arrives, while 255 and 300 read as
        // none, just as -1 does.
        for (const auto& c : cases) {
            cdtRESULT result;
            result.Set(m_entity->GetInstance(), 5, 2.0f, {1.0f, 2.0f, 3.0f}, c.index2,
                       cdtHIT | cdtKIND_PRIMITIVE | cdtKIND_PRIM_FACE);
            entHIT_INFO sent(result);
            // Looks up the entity's network id, which is what travels in place of the pointer.
            sent.PrepareSend();
            EXPECT_EQ(sent.GetNetId(), 0x01000007);
            entHIT_INFO got = RoundTrip(sent, swap);
            EXPECT_EQ(got.GetIndex2(), c.read) << c.index2;
            EXPECT_EQ(got.GetIndex1(), 5);
            // Reading only restores the id; Resolve is the step that finds the entity and its
            // instance again.
            got.Resolve();
            EXPECT_EQ(got.GetEntity(), m_entity);
            EXPECT_EQ(got.GetInstance(), m_entity->GetInstance());
            EXPECT_EQ(got.GetSubPartIndex(), 5);
        }
    }

    // A node index resolves under the entity's instance.
    entHIT_INFO lid = LidHit();
    lid.PrepareSend();
    // For a face hit the node travels as an index of its own, since index 1 is taken by the face.
    EXPECT_EQ(lid.GetObjectIndex(), 1);
    entHIT_INFO got = RoundTrip(lid, true);
    got.Resolve();
    EXPECT_EQ(got.GetObject(), m_lid);
    EXPECT_EQ(got.GetFaceIndex(), 4);

    // An id this machine does not know leaves a stale record.
    mpENTITY_MAP::Get().Clear();
    // The record was prepared before the map was emptied, so it still sends a real id that the
    // receiving side cannot find.
    entHIT_INFO unknown = RoundTrip(lid);
    unknown.Resolve();
    EXPECT_FALSE(unknown.IsValid());
    EXPECT_TRUE(unknown.IsStale());
}

// Every cut length from 0 to one byte short of the whole must fail, which also shows that the last
// byte is needed.
TEST_F(HitInfoTest, TruncatedStreamFailsWithoutReadingPastItsEnd)
{
    mpSYNC_RECORD record{0x01000007, m_entity};
    ASSERT_TRUE(mpENTITY_MAP::Get().Register(&record));
    entHIT_INFO sent = LidHit();
    sent.PrepareSend();
    ds::BIT_STREAM writer(64);
    sent.Write(writer);
    const uint32_t bytes = writer.GetByteSize();
    for (uint32_t n = 0; n < bytes; ++n) {
        // Exactly n bytes of their own, so a read past them is caught.
        std::vector<uint8_t> cut(writer.GetData(), writer.GetData() + n);
        // For n = 0 the vector is empty and its data pointer may be null, so the reader must not
        // touch it.
        ds::BIT_STREAM reader(cut.data(), n);
        // Starts as a valid hit with index 1 at 4, so a failed read has to clear the old contents
        // and not merely return false.
        entHIT_INFO got = LidHit();
        EXPECT_FALSE(got.Read(reader)) << n;
        // The position is in bits: with 3 bytes it may not go past 24.
        EXPECT_LE(reader.GetBitPos(), n * 8) << n;
        EXPECT_FALSE(got.IsValid()) << n;
        EXPECT_EQ(got.GetIndex1(), -1) << n;
    }
    // The uncut bytes do read back, so the failures above come from the length and not from the
    // contents.
    std::vector<uint8_t> whole(writer.GetData(), writer.GetData() + bytes);
    ds::BIT_STREAM reader(whole.data(), bytes);
    entHIT_INFO got;
    EXPECT_TRUE(got.Read(reader));
}

}   // namespace
