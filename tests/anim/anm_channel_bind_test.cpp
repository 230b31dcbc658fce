#include "engine/anim/anm_channel_bind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/anim/anm_animation.h"
#include "engine/anim/anm_bank_record.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_template_chunks.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"

namespace {

// A template whose tree is root(0) with children "hand"(1), "foot"(2),
// "hand"(3) and a nameless object(4).
class AnmChannelBind : public ::testing::Test {
protected:
    void SetUp() override
    {
        m3dOBJECT* root = MakeNode("root", 0);
        MakeNode("hand", 1, root);
        MakeNode("foot", 2, root);
        MakeNode("hand", 3, root);
        MakeNode(nullptr, 4, root);
        m_tpl.AdoptRoot(root);
        m_first.tpl = &m_tpl;
        m_second.tpl = &m_tpl;
    }
    void TearDown() override
    {
        m_first.tpl = nullptr;
        m_second.tpl = nullptr;
    }

    static m3dOBJECT* MakeNode(const char* name, int16_t index, m3dOBJECT* parent = nullptr)
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(name);
        node->nodeIndex = index;
        if (parent)
            m3dOBJECT::LinkToParent(node, parent);
        return node;
    }

    static std::vector<int16_t> Channels(const animBINDING* entry)
    {
        return entry ? std::vector<int16_t>(entry->channels.begin(), entry->channels.end()) : std::vector<int16_t>{};
    }

    objTEMPLATE m_tpl;
    objINSTANCE m_first;
    objINSTANCE m_second;
};

// Channels are kept in name order, so the indices below are those of
// "arm" 0, "hand" 1, "hand" 2, "root" 3: an object without a channel keeps
// -1, both "hand" objects get the first "hand" channel, and a nameless
// object looks up the empty name.
TEST_F(AnmChannelBind, FillsEachObjectWithItsFirstMatchingChannel)
{
    animANIMATION anim;
    anim.AddChannel("root");
    anim.AddChannel("hand");
    anim.AddChannel("arm");
    anim.AddChannel("hand");
    ASSERT_EQ(anim.GetChannelCount(), 4);
    EXPECT_STREQ(anim.GetChannel(0)->name.CStr(), "arm");
    EXPECT_STREQ(anim.GetChannel(3)->name.CStr(), "root");

    const animBINDING* entry = animBindToInstance(&anim, &m_first);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->animation, &anim);
    EXPECT_EQ(Channels(entry), (std::vector<int16_t>{3, 1, -1, 1, -1}));

    animANIMATION unnamed;
    unnamed.AddChannel("");
    EXPECT_EQ(Channels(animBindToInstance(&unnamed, &m_first)), (std::vector<int16_t>{-1, -1, -1, -1, 0}));
}

// The second instance of the template gets the entry the first made: the
// channel added in between is not looked for.
TEST_F(AnmChannelBind, SecondInstanceOfTheTemplateReusesTheEntry)
{
    animANIMATION anim;
    anim.AddChannel("hand");
    const animBINDING* entry = animBindToInstance(&anim, &m_first);
    ASSERT_NE(entry, nullptr);
    anim.AddChannel("foot");   // now channel 0; "hand" moves to 1

    EXPECT_EQ(animBindToInstance(&anim, &m_second), entry);
    EXPECT_EQ(Channels(entry), (std::vector<int16_t>{-1, 0, -1, 0, -1}));
    EXPECT_EQ(animGetBindingCount(&m_tpl), 1);
}

// Several animations share a template's list, each under its own entry;
// an object index beyond the node count widens the channel array, a
// negative one has no slot; nothing binds without an animation, instance
// or template.
TEST_F(AnmChannelBind, EntriesPerAnimationAndObjectIndexRange)
{
    auto anims = std::make_unique<animANIMATION[]>(3);
    for (int i = 0; i < 3; ++i)
        anims[i].AddChannel(i == 1 ? "foot" : "hand");
    for (int i : {2, 0, 1, 0})
        ASSERT_NE(animBindToTemplate(&anims[i], &m_tpl), nullptr);
    EXPECT_EQ(animGetBindingCount(&m_tpl), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(animFindBinding(&m_tpl, &anims[i])->animation, &anims[i]);
    EXPECT_EQ(Channels(animFindBinding(&m_tpl, &anims[1])), (std::vector<int16_t>{-1, -1, 0, -1, -1}));

    objTEMPLATE wide;
    m3dOBJECT* root = MakeNode("hand", 0);
    MakeNode("hand", 6, root);
    MakeNode("hand", -1, root);
    wide.AdoptRoot(root);
    EXPECT_EQ(Channels(animBindToTemplate(&anims[0], &wide)), (std::vector<int16_t>{0, -1, -1, -1, -1, -1, 0}));

    EXPECT_EQ(animBindToInstance(nullptr, &m_first), nullptr);
    EXPECT_EQ(animBindToInstance(&anims[0], nullptr), nullptr);
    objINSTANCE bare;
    EXPECT_EQ(animBindToInstance(&anims[0], &bare), nullptr);
    EXPECT_EQ(animFindBinding(&m_tpl, nullptr), nullptr);
}

// A destroyed animation leaves every list it was bound into, so an
// animation made later at the same address is bound afresh; a template
// released before its animations takes its list along.
TEST_F(AnmChannelBind, DestroyedAnimationLeavesTheLists)
{
    objTEMPLATE other;
    other.AdoptRoot(MakeNode("foot", 0));

    alignas(animANIMATION) unsigned char storage[sizeof(animANIMATION)];
    auto* anim = new (storage) animANIMATION();
    anim->AddChannel("hand");
    animANIMATION kept;
    animBindToInstance(anim, &m_first);
    animBindToTemplate(anim, &other);
    animBindToTemplate(&kept, &m_tpl);
    anim->~animANIMATION();

    EXPECT_EQ(animFindBinding(&m_tpl, anim), nullptr);
    EXPECT_EQ(animFindBinding(&other, anim), nullptr);
    EXPECT_EQ(animGetBindingCount(&m_tpl), 1);
    EXPECT_NE(animFindBinding(&m_tpl, &kept), nullptr);

    // A new animation in the old one's place gets channels of its own.
    auto* fresh = new (storage) animANIMATION();
    fresh->AddChannel("foot");
    EXPECT_EQ(Channels(animBindToInstance(fresh, &m_second)), (std::vector<int16_t>{-1, -1, 0, -1, -1}));

    // A released template takes its list out of the destroyed animation's way.
    animBindToTemplate(fresh, &other);
    other.Reset();
    EXPECT_EQ(other.animBindings, nullptr);
    fresh->~animANIMATION();
    EXPECT_EQ(animGetBindingCount(&m_tpl), 1);

    // A new tree drops the bindings that named the old tree's objects.
    m_tpl.AdoptRoot(MakeNode("hand", 0));
    EXPECT_EQ(animGetBindingCount(&m_tpl), 0);
}

// Channel names are searched from the first channel; tracks by their name
// in table order, answered as {index, -1}.
TEST(AnmChannelLookup, ChannelsAndTracksByName)
{
    animANIMATION anim;
    anim.AddChannel("b");
    anim.AddChannel("a");
    anim.AddChannel("b");
    EXPECT_EQ(animFindChannelByName(&anim, "a"), 0);
    EXPECT_EQ(animFindChannelByName(&anim, "b"), 1);
    EXPECT_EQ(animFindChannelByName(&anim, "c"), -1);
    EXPECT_EQ(animFindChannelByName(&anim, nullptr), -1);
    EXPECT_EQ(animFindChannelByName(nullptr, "a"), -1);

    objTRACK* spine = anim.AddTrack("spine");
    objTRACK* neck = anim.AddTrack("neck");
    anim.AddTrack("spine");
    anim.AddTrack("spine1");
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {{"spine", 0}, {"neck", 1}, {"spine1", 3}, {"spin", -1}, {"spine12", -1}, {"", -1}};
    for (const auto& c : cases) {
        const animTRACK_REF ref = animFindTrack(&anim, c.name);
        EXPECT_EQ(ref.index, c.index) << c.name;
        EXPECT_EQ(ref.sub, -1) << c.name;
    }
    EXPECT_EQ(animFindTrack(nullptr, "spine").index, -1);

    EXPECT_EQ(anim.GetTrackAt(0), spine);
    EXPECT_EQ(anim.GetTrackAt(1), neck);
    EXPECT_EQ(anim.GetTrackAt(4), nullptr);
    EXPECT_EQ(anim.GetTrackAt(0x8000), nullptr);
    EXPECT_EQ(anim.GetTrackAt(0xFFFF), nullptr);
    EXPECT_EQ(anim.GetChannel(3), nullptr);
    EXPECT_EQ(anim.GetChannel(-1), nullptr);
}

TEST(AnmChannelLookup, RangeTestedReads)
{
    dsVECTOR<int32_t> values;
    values.Push(7);
    values.Push(9);
    EXPECT_EQ(animValueAt(values, 1), 9);
    EXPECT_EQ(animValueAt(values, 2), 0);
    EXPECT_EQ(animValueAt(values, -1), 0);
    EXPECT_EQ(animElementAt(values, 0), &values[0]);
    EXPECT_EQ(animElementAt(values, 2), nullptr);
    EXPECT_EQ(animElementAt(values, -1), nullptr);
    const dsVECTOR<int32_t>& constant = values;
    EXPECT_EQ(animElementAt(constant, 1), &values[1]);
}

// --- bank object records ---------------------------------------------------------------

using BANK_BYTES = std::vector<unsigned char>;

// In the machine's byte order a bank object is read from the bytes in
// memory at once; swapped (order fioFLAG_SWAP) through the chunk loop.
template <class WRITE>
BANK_BYTES BankWritten(WRITE write, uint32_t order = 0)
{
    fioFILE_MEM f;
    EXPECT_TRUE(f.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | order));
    write(static_cast<fioFILE&>(f));
    f.Close();
    return BANK_BYTES(f.GetBuffer(), f.GetBuffer() + f.GetSize());
}

void BankWriteI32(fioFILE& f, int32_t value) { f.WriteSwapped(&value, 4, 4); }

void BankWriteI32Chunk(fioFILE& f, uint16_t id, int32_t value)
{
    fioCHUNK c;
    f.BeginChunk(id, &c);
    BankWriteI32(f, value);
    f.EndChunk(&c);
}

// A record 765 holding a name, the start frame chunk and whatever extra
// writes, then the end marker.
template <class EXTRA>
void BankWriteRecord(fioFILE& f, EXTRA extra)
{
    fioCHUNK record, c;
    f.BeginChunk(animCHUNK_BANK_OBJECT, &record);
    f.BeginChunk(objCHUNK_MTL_NAME, &c);
    f.WriteCString("walk");
    f.EndChunk(&c);
    BankWriteI32Chunk(f, objCHUNK_MTL_START_FRAME, 0);
    extra(f);
    f.WriteEndChunk();
    f.EndChunk(&record);
}

objTEMPLATE_MATERIAL BankSample()
{
    objTEMPLATE_MATERIAL m;
    m.name = "run_loop";
    m.startFrame = 10.0f;
    m.endFrame = 40.0f;
    m.values[0] = 3;
    m.values[1] = 4;
    m.values[2] = 5;
    m.SetMarker(2, 17, "step_left");
    m.SetMarker(25, 30, "");
    m.box.min = m3dV{-1.0f, -2.0f, -3.0f};
    m.box.max = m3dV{1.0f, 2.0f, 3.0f};
    return m;
}

// The template's material writer makes a record a bank reads back whole,
// and the file stands at the next record, in either byte order.
TEST(AnmBankObject, ReadsTheTemplateMaterialRecord)
{
    for (const uint32_t order : {0u, uint32_t(fioFLAG_SWAP)}) {
        SCOPED_TRACE(order);
        const objTEMPLATE_MATERIAL written = BankSample();
        BANK_BYTES bytes = BankWritten(
            [&](fioFILE& f) {
                objWriteTemplateMaterial(f, written);
                objWriteTemplateMaterial(f, written);
            },
            order);
        fioFILE_MEM f;
        f.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | order);
        for (int pass = 0; pass < 2; ++pass) {
            objTEMPLATE_MATERIAL read;
            ASSERT_TRUE(animReadBankObject(f, read)) << pass;
            EXPECT_STREQ(read.name.CStr(), "run_loop");
            EXPECT_EQ(read.startFrame, 10.0f);
            EXPECT_EQ(read.endFrame, 40.0f);
            EXPECT_EQ(read.values[0], 3);
            EXPECT_EQ(read.values[1], 4);
            EXPECT_EQ(read.values[2], 5);
            ASSERT_EQ(read.markers.Count(), 26);
            EXPECT_EQ(read.GetMarkerFrame(2), 17);
            EXPECT_STREQ(read.GetMarkerName(2), "step_left");
            EXPECT_EQ(read.GetMarkerFrame(25), 30);
            EXPECT_EQ(read.box.max.z, 3.0f);
        }
        EXPECT_EQ(f.GetPosition(), f.GetSize());
        EXPECT_FALSE(f.HasError());
    }
}

// A record is invalid with a sub-chunk that is not its own (the template
// reader's 777 included) or a kind byte past the 26 slots; the file then
// stands at the record's end, so the next record still reads.
TEST(AnmBankObject, InvalidRecordsAreSteppedOver)
{
    const struct {
        const char* what;
        void (*extra)(fioFILE&);
    } cases[] = {
        {"unknown chunk", [](fioFILE& f) { BankWriteI32Chunk(f, 999, 1); }},
        {"slot values 777", [](fioFILE& f) { BankWriteI32Chunk(f, objCHUNK_MTL_SLOT_VALUES, 0); }},
        {"kind 26",
         [](fioFILE& f) {
             fioCHUNK c;
             f.BeginChunk(objCHUNK_MTL_SLOTS, &c);
             BankWriteI32(f, 1);
             f.WriteU8(26);
             BankWriteI32(f, 5);
             BankWriteI32(f, 0);   // empty name
             f.EndChunk(&c);
         }},
        {"marker count past the chunk",
         [](fioFILE& f) {
             fioCHUNK c;
             f.BeginChunk(objCHUNK_MTL_SLOTS, &c);
             BankWriteI32(f, 2);
             f.WriteU8(1);
             BankWriteI32(f, 5);
             BankWriteI32(f, 0);   // one entry of two
             f.EndChunk(&c);
         }},
        {"marker text past the chunk",
         [](fioFILE& f) {
             fioCHUNK c;
             f.BeginChunk(objCHUNK_MTL_SLOTS, &c);
             BankWriteI32(f, 1);
             f.WriteU8(1);
             BankWriteI32(f, 5);
             BankWriteI32(f, 100);   // no characters follow
             f.EndChunk(&c);
         }},
        {"box cut short",
         [](fioFILE& f) {
             fioCHUNK c;
             f.BeginChunk(objCHUNK_MTL_BOX, &c);
             BankWriteI32(f, 1);
             const float corners[3] = {1.0f, 1.0f, 1.0f};
             f.WriteSwapped(corners, 12, 4);
             f.EndChunk(&c);
         }},
    };
    const objTEMPLATE_MATERIAL good = BankSample();
    for (const uint32_t order : {0u, uint32_t(fioFLAG_SWAP)})
        for (const auto& c : cases) {
            SCOPED_TRACE(order);
            BANK_BYTES bytes = BankWritten(
                [&](fioFILE& f) {
                    BankWriteRecord(f, c.extra);
                    objWriteTemplateMaterial(f, good);
                },
                order);
            fioFILE_MEM f;
            f.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | order);
            objTEMPLATE_MATERIAL read;
            EXPECT_FALSE(animReadBankObject(f, read)) << c.what;
            EXPECT_FALSE(f.HasError()) << c.what;
            EXPECT_TRUE(animReadBankObject(f, read)) << c.what;
            EXPECT_STREQ(read.name.CStr(), "run_loop") << c.what;
            EXPECT_EQ(f.GetPosition(), f.GetSize()) << c.what;
        }
}

// A name without its terminator ends with its chunk; a box of another
// version is left unread; the record reads on.
TEST(AnmBankObject, AnUnterminatedNameEndsWithItsChunk)
{
    BANK_BYTES bytes = BankWritten([](fioFILE& f) {
        fioCHUNK record, c;
        f.BeginChunk(animCHUNK_BANK_OBJECT, &record);
        f.BeginChunk(objCHUNK_MTL_NAME, &c);
        f.Write("run", 3);
        f.EndChunk(&c);
        f.BeginChunk(objCHUNK_MTL_BOX, &c);
        BankWriteI32(f, 2);
        const float corners[6] = {1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f};
        f.WriteSwapped(corners, 24, 4);
        f.EndChunk(&c);
        BankWriteI32Chunk(f, objCHUNK_MTL_END_FRAME, 0x41200000);   // 10.0
        f.WriteEndChunk();
        f.EndChunk(&record);
    });
    fioFILE_MEM f;
    f.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    objTEMPLATE_MATERIAL read;
    ASSERT_TRUE(animReadBankObject(f, read));
    EXPECT_STREQ(read.name.CStr(), "run");
    EXPECT_EQ(read.endFrame, 10.0f);
    EXPECT_EQ(read.box.max.x, 0.0f) << "the corners of version 2 are not read";
    EXPECT_EQ(f.GetPosition(), f.GetSize());
}

// The five value chunks read the same whatever their order, their sizes
// and what lies between them, from memory and through the chunk loop (the
// writer's run of them is taken in one step; any other layout part by part).
TEST(AnmBankObject, ValueChunksReadTheSameInAnyLayout)
{
    struct VALUE {
        uint16_t id;
        int32_t value;
    };
    const VALUE start{objCHUNK_MTL_START_FRAME, 0x41200000};   // 10.0
    const VALUE end{objCHUNK_MTL_END_FRAME, 0x42200000};       // 40.0
    const VALUE v2{objCHUNK_MTL_VALUE_2, 5};
    const VALUE v0{objCHUNK_MTL_VALUE_0, 3};
    const VALUE v1{objCHUNK_MTL_VALUE_1, 4};
    const struct {
        const char* what;
        std::vector<VALUE> values;
        int wide;       // the value chunk (index) that holds 4 bytes more; -1 none
        int boxAfter;   // the box chunk follows value (index); -1 at the end
    } cases[] = {
        {"the writer's run", {start, end, v2, v0, v1}, -1, -1},
        {"another order", {v0, v1, start, end, v2}, -1, -1},
        {"the run's last two swapped", {start, end, v2, v1, v0}, -1, -1},
        {"a wider chunk in the run", {start, end, v2, v0, v1}, 3, -1},
        {"the box inside the run", {start, end, v2, v0, v1}, -1, 1},
        {"the run cut before its last", {start, end, v2, v0}, -1, -1},
    };
    for (const uint32_t order : {0u, uint32_t(fioFLAG_SWAP)})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(order);
            BANK_BYTES bytes = BankWritten(
                [&](fioFILE& f) {
                    fioCHUNK record, chunk;
                    f.BeginChunk(animCHUNK_BANK_OBJECT, &record);
                    f.BeginChunk(objCHUNK_MTL_NAME, &chunk);
                    f.WriteCString("run");
                    f.EndChunk(&chunk);
                    const auto box = [&f] {
                        fioCHUNK b;
                        f.BeginChunk(objCHUNK_MTL_BOX, &b);
                        BankWriteI32(f, 1);
                        const float corners[6] = {-1.0f, -1.0f, -1.0f, 2.0f, 2.0f, 2.0f};
                        f.WriteSwapped(corners, 24, 4);
                        f.EndChunk(&b);
                    };
                    for (int i = 0; i < int(c.values.size()); ++i) {
                        f.BeginChunk(c.values[i].id, &chunk);
                        BankWriteI32(f, c.values[i].value);
                        if (i == c.wide)
                            BankWriteI32(f, 77);
                        f.EndChunk(&chunk);
                        if (i == c.boxAfter)
                            box();
                    }
                    if (c.boxAfter < 0)
                        box();
                    f.WriteEndChunk();
                    f.EndChunk(&record);
                    objWriteTemplateMaterial(f, BankSample());
                },
                order);
            fioFILE_MEM f;
            f.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | order);
            objTEMPLATE_MATERIAL read;
            ASSERT_TRUE(animReadBankObject(f, read));
            EXPECT_STREQ(read.name.CStr(), "run");
            EXPECT_EQ(read.startFrame, 10.0f);
            EXPECT_EQ(read.endFrame, 40.0f);
            EXPECT_EQ(read.values[0], 3);
            EXPECT_EQ(read.values[1], c.values.size() == 5 ? 4 : 0);
            EXPECT_EQ(read.values[2], 5);
            EXPECT_EQ(read.box.max.y, 2.0f);
            // The next record reads from where this one ended.
            ASSERT_TRUE(animReadBankObject(f, read));
            EXPECT_STREQ(read.name.CStr(), "run_loop");
            EXPECT_EQ(read.values[1], 4);
            EXPECT_EQ(f.GetPosition(), f.GetSize());
        }
}

// Another first chunk is not a bank object: false, and the file stays at
// that chunk for its own reader.
TEST(AnmBankObject, AnotherFirstChunkIsRefused)
{
    BANK_BYTES bytes = BankWritten([](fioFILE& f) { BankWriteI32Chunk(f, 766, 0); });
    fioFILE_MEM f;
    f.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    objTEMPLATE_MATERIAL read;
    EXPECT_FALSE(animReadBankObject(f, read));
    EXPECT_EQ(f.GetPosition(), 0);
    EXPECT_FALSE(f.HasError());
}

// The common loop hands every sub-chunk to the record's handler, skips the
// ones it does not take and ends at the end marker, at the record's end.
TEST(AnmBankObject, CommonLoopSkipsWhatTheHandlerDoesNotTake)
{
    BANK_BYTES bytes = BankWritten([](fioFILE& f) {
        fioCHUNK record;
        f.BeginChunk(540, &record);
        BankWriteI32Chunk(f, 10, 111);
        BankWriteI32Chunk(f, 11, 222);
        BankWriteI32Chunk(f, 10, 333);
        f.WriteEndChunk();
        f.EndChunk(&record);
    });
    fioFILE_MEM f;
    f.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    std::vector<int32_t> taken;
    std::vector<uint16_t> seen;
    EXPECT_FALSE(animReadBankRecord(f, 541, [](const fioCHUNK&) { return 0; }));
    EXPECT_EQ(f.GetPosition(), 0);
    EXPECT_TRUE(animReadBankRecord(f, 540, [&](const fioCHUNK& c) {
        seen.push_back(c.id);
        if (c.id != 10)
            return 0;
        int32_t value = 0;
        f.Read(&value, 4, 4);
        taken.push_back(value);
        return 1;
    }));
    EXPECT_EQ(seen, (std::vector<uint16_t>{10, 11, 10}));
    EXPECT_EQ(taken, (std::vector<int32_t>{111, 333}));
    EXPECT_EQ(f.GetPosition(), f.GetSize());
}

}   // namespace
