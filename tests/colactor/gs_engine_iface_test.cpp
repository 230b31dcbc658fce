// The engine service table of the gameplay geometry code: its slot order,
// file values and strings, objects by index, the entity cursor, weak entity
// references, the geometry signature, child iterators, parameter tables and
// the filter it makes.
#include "engine/colactor/gs_engine_iface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_level.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_geometry_summary.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

using BYTES = std::vector<uint8_t>;

// --- slot order ------------------------------------------------------------------------------

// The vtable index of a virtual member function (the Itanium C++ ABI of
// Linux: a pointer to a virtual member holds 1 + the byte offset of its
// vtable entry). The destructor takes the entries 0 and 1 (complete and
// deleting), so operation k of the table sits at entry k + 1.
template <class MEMBER>
std::ptrdiff_t VtableEntry(MEMBER member)
{
    // Such a pointer is two words: the function, or its vtable offset, and an adjustment of the
    // object's address. Another size would mean that the decoding below does not apply.
    static_assert(sizeof(MEMBER) == 2 * sizeof(void*), "Itanium member function pointer");
    std::ptrdiff_t raw[2];
    // The language has no cast from a member pointer to integers, so the bytes are copied.
    std::memcpy(raw, &member, sizeof raw);
    if ((raw[0] & 1) == 0)
        return -1;   // not virtual
    // Taking off the 1 leaves the byte offset: with 8-byte pointers 17 becomes 16 / 8 = entry 2,
    // the first operation after the destructor's two.
    return (raw[0] - 1) / std::ptrdiff_t(sizeof(void*));
}

// Callers built against the table reach its operations by position, so adding, removing or moving
// one shifts all that follow. The list must name the operations in declaration order.
TEST(EngineIface, TheOperationsSitInTheirSlotOrder)
{
    using I = gsENGINE_IFACE;
    // clang-format off
    const std::ptrdiff_t entries[] = {
        VtableEntry(&I::WriteU16), VtableEntry(&I::WriteWord), VtableEntry(&I::WriteLong),
        VtableEntry(&I::WriteShort), VtableEntry(&I::WriteU8), VtableEntry(&I::WriteU32),
        VtableEntry(&I::ReadU16), VtableEntry(&I::ReadWord), VtableEntry(&I::ReadLong),
        VtableEntry(&I::ReadShort), VtableEntry(&I::ReadU8), VtableEntry(&I::ReadU32),
        VtableEntry(&I::WriteString), VtableEntry(&I::ReadString),                      // 13, 14
        VtableEntry(&I::GetStaticWorldCount), VtableEntry(&I::GetFaceEdge),             // 15, 16
        VtableEntry(&I::GetObjectByIndex), VtableEntry(&I::GetHandle),                  // 17, 18
        VtableEntry(&I::IsSolidObject), VtableEntry(&I::GetObjectFlag),                 // 19, 20
        VtableEntry(&I::GetObjectEntity), VtableEntry(&I::GetObjectIndex),              // 21, 22
        VtableEntry(&I::RefreshObjectInstance), VtableEntry(&I::IsEmptyPair),           // 23, 24
        VtableEntry(&I::GetVertexWorld), VtableEntry(&I::GetFaceNormal),                // 25, 26
        VtableEntry(&I::GetLocalFaceNormal), VtableEntry(&I::GetFaceFrame),             // 27, 28
        VtableEntry(&I::GetObjectName), VtableEntry(&I::GetObjectMatrix),               // 29, 30
        VtableEntry(&I::GetEntityTemplate), VtableEntry(&I::GetTemplateName),           // 31, 32
        VtableEntry(&I::FindTemplate), VtableEntry(&I::GetActorHandle),                 // 33, 34
        VtableEntry(&I::GetEntityRootObject), VtableEntry(&I::IsPvsFarmed),             // 35, 36
        VtableEntry(&I::GetEntityInstanceName), VtableEntry(&I::GetEntitySubObjectCount),   // 37, 38
        VtableEntry(&I::GetEntitySubObjects), VtableEntry(&I::GetLevelFlag),            // 39, 40
        VtableEntry(&I::RayQuery), VtableEntry(&I::RayQueryFiltered),                   // 41, 42
        VtableEntry(&I::SweepQuery), VtableEntry(&I::NextEntity),                       // 43, 44
        VtableEntry(&I::IsScaled), VtableEntry(&I::SaveGeometrySignature),              // 45, 46
        VtableEntry(&I::CheckGeometrySignature), VtableEntry(&I::Nothing),              // 47, 48
        VtableEntry(&I::NewEntityRef), VtableEntry(&I::DeleteEntityRef),                // 49, 50
        VtableEntry(&I::SetEntityRef), VtableEntry(&I::GetEntityRef),                   // 51, 52
        VtableEntry(&I::NewParamTable), VtableEntry(&I::ParseParamTable),               // 53, 54
        VtableEntry(&I::GetParam), VtableEntry(&I::DeleteParamTable),                   // 55, 56
        VtableEntry(&I::GetParamFloat), VtableEntry(&I::NewObjectIter),                 // 57, 58
        VtableEntry(&I::IsIterAtEnd), VtableEntry(&I::GetIterValue),                    // 59, 60
        VtableEntry(&I::NextIter), VtableEntry(&I::DeleteIter),                         // 61, 62
        VtableEntry(&I::NewFilter), VtableEntry(&I::DeleteFilter),                      // 63, 64
        VtableEntry(&I::GetStaticWorld), VtableEntry(&I::SelectParamBlock),             // 65, 66
        VtableEntry(&I::HasParamValue), VtableEntry(&I::IsSceneFrozen),                 // 67, 68
        VtableEntry(&I::IsDynamic), VtableEntry(&I::TemplateCacheWanted),               // 69, 70
        VtableEntry(&I::WriteTemplateRecord), VtableEntry(&I::ReadTemplateRecord),       // 71, 72
    };
    // clang-format on
    ASSERT_EQ(std::size(entries), 72u);
    // The index i counts from 0: WriteU16 at i = 0 must sit at entry 2, and ReadTemplateRecord at
    // i = 71 at entry 73.
    for (size_t i = 0; i < std::size(entries); ++i)
        EXPECT_EQ(entries[i], std::ptrdiff_t(i) + 2) << "operation " << i + 1;
    ASSERT_NE(gsEngineIface, nullptr);
}

// --- file values ----------------------------------------------------------------------------

BYTES WrittenBy(uint32_t flags, const std::function<void(fioFILE*)>& write)
{
    // Runs the callback on a file in memory and returns what it wrote, so that tests can compare
    // and alter single bytes.
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenWrite(0, fioFLAG_WRITE | flags));
    write(&file);
    EXPECT_TRUE(file.Close());
    // The bytes are copied out because the file object ends with this function.
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

TEST(EngineIface, ValuesAreWrittenInTheirSizeAndSwappedOnASwappingFile)
{
    gsENGINE_IFACE& iface = *gsEngineIface;
    const uint16_t u16 = 0x0102;
    const uint32_t u32 = 0x03040506;
    const int16_t s16 = -2;
    const uint8_t u8 = 0x7F;
    // The values land at offsets 0, 2, 6, 10, 12 and 13, which makes 17 bytes with no padding
    // between them.
    const auto writeAll = [&](fioFILE* f) {
        iface.WriteU16(f, &u16);
        iface.WriteWord(f, &u32);
        iface.WriteLong(f, &u32);
        iface.WriteShort(f, &s16);
        iface.WriteU8(f, &u8);
        iface.WriteU32(f, &u32);
    };
    const BYTES plain = WrittenBy(0, writeAll);
    const BYTES swapped = WrittenBy(fioFLAG_SWAP, writeAll);
    ASSERT_EQ(plain.size(), 2u + 4 + 4 + 2 + 1 + 4);
    // The plain file has the low byte first, so 0x0102 becomes 02 01; the swapping file reverses
    // each value by itself, not the whole run.
    EXPECT_EQ(BYTES(plain.begin(), plain.begin() + 6), (BYTES{0x02, 0x01, 0x06, 0x05, 0x04, 0x03}));
    EXPECT_EQ(BYTES(swapped.begin(), swapped.begin() + 6), (BYTES{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
    // A single byte has nothing to swap, so it is the same at offset 12 in either form.
    EXPECT_EQ(swapped[12], 0x7F);

    // Each form reads back as written; a read past the end fails.
    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        BYTES bytes = flags ? swapped : plain;
        fioFILE_MEM file;
        // The swap flag has to match the one used for writing, or each value wider than a byte
        // would read back reversed.
        ASSERT_TRUE(file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | flags));
        uint16_t a = 0;
        uint32_t b = 0, c = 0, f = 0;
        int16_t d = 0;
        uint8_t e = 0;
        // The reads follow the order of writing, and the chain stops at the first failure, leaving
        // the later variables at 0.
        EXPECT_TRUE(iface.ReadU16(&file, &a) && iface.ReadWord(&file, &b) && iface.ReadLong(&file, &c) &&
                    iface.ReadShort(&file, &d) && iface.ReadU8(&file, &e) && iface.ReadU32(&file, &f));
        EXPECT_EQ(a, u16);
        EXPECT_EQ(b, u32);
        EXPECT_EQ(c, u32);
        EXPECT_EQ(d, s16);
        EXPECT_EQ(e, u8);
        EXPECT_EQ(f, u32);
        // All 17 bytes have been used by now, so even one more byte is too many.
        EXPECT_FALSE(iface.ReadU8(&file, &e));
    }
}

TEST(EngineIface, ReadingAStringTwiceReplacesTheFirstText)
{
    gsENGINE_IFACE& iface = *gsEngineIface;
    BYTES bytes = WrittenBy(0, [&](fioFILE* f) {
        iface.WriteString(f, "first text");
        iface.WriteString(f, "2nd");
        iface.WriteString(f, nullptr);
    });
    // A string is a four-byte length followed by its characters without a terminator, and null is
    // written as length 0: 14 + 7 + 4 = 25 bytes.
    EXPECT_EQ(bytes.size(), 4u + 10 + 4 + 3 + 4);
    // Low byte first, the four bytes make 0x7FFFFFFF, a positive length of over two billion with
    // no characters behind it.
    bytes.push_back(0xFF);   // a length that cannot be right
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
    bytes.push_back(0x7F);
    fioFILE_MEM file;
    ASSERT_TRUE(file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    const char* first = iface.ReadString(&file);
    EXPECT_STREQ(first, "first text");
    // After this read the first pointer is no longer used, as the new text takes the place of the
    // old.
    const char* second = iface.ReadString(&file);
    EXPECT_STREQ(second, "2nd");
    // The string written as null comes back empty, not as a null pointer.
    EXPECT_STREQ(iface.ReadString(&file), "");
    // The impossible length gives an empty string too, so a caller cannot tell it from a text that
    // really is empty.
    EXPECT_STREQ(iface.ReadString(&file), "");
    EXPECT_STREQ(iface.ReadString(nullptr), "");
}

// --- objects and entities ---------------------------------------------------------------------

// A node of three vertices and one face, given its own geometry.
m3dOBJECT* Triangle(const char* name, float size)
{
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName(name);
    // The node gets its own geometry before the arrays in it are sized, and each array is sized
    // before its elements are set.
    node->CreateGeometry();
    node->ResizePositions(3);
    // All corners have y = 0, so the face normal points along y, on which the normal test relies.
    // The size changes only the positions, so two triangles differ in vertices but not in faces.
    const m3dV corners[3] = {{0, 0, 0}, {size, 0, 0}, {0, 0, size}};
    for (int i = 0; i < 3; ++i)
        node->SetVertex(i, corners[i]);
    node->ResizeFaces(1);
    for (int i = 0; i < 3; ++i)
        node->SetFaceVertexIndex(0, i, i);
    return node;
}

class EngineIfaceEntities : public entity_test::EntityTest {
protected:
    gsENGINE_IFACE& m_iface = *gsEngineIface;
};

TEST_F(EngineIfaceEntities, ObjectByIndexStaysInsideTheTables)
{
    objINSTANCE* instance = NewInstance("crate");
    m3dOBJECT* tree = Triangle("root", 1.0f);
    tree->AddChild(Triangle("lid", 1.0f));
    instance->AdoptTree(tree);
    instance->BindObjectTree();
    // Gives the root index 0 and the lid index 1 before the table of objects is built.
    m3dOBJECT::Renumber(tree, 0);
    instance->BuildObjectTable(false);
    ASSERT_EQ(instance->GetObjectCount(), 2);

    struct CASE {
        int32_t index;
        bool found;
    };
    // Index 2 is the first past the end; -1 and 100000 stand for the far sides of the range.
    for (const CASE& c : {CASE{0, true}, CASE{1, true}, CASE{2, false}, CASE{-1, false}, CASE{100000, false}})
        EXPECT_EQ(m_iface.GetObjectByIndex(c.index, instance) != nullptr, c.found) << c.index;
    EXPECT_EQ(m_iface.GetObjectByIndex(1, instance), instance->GetObject(1));

    // Without instance: the static world's objects, none without a world.
    EXPECT_EQ(m_iface.GetObjectByIndex(0, nullptr), nullptr);
    lvlSTATIC_WORLD world;
    world.AddObject(tree);
    // The count is set apart from the list: it reads back as 7 while only one object is held.
    // Index 1 is still refused, so lookups are bounded by the objects themselves.
    world.SetCount(7);
    lvlSetStaticWorld(&world);
    EXPECT_EQ(m_iface.GetObjectByIndex(0, nullptr), tree);
    EXPECT_EQ(m_iface.GetObjectByIndex(1, nullptr), nullptr);
    EXPECT_EQ(m_iface.GetObjectByIndex(-1, nullptr), nullptr);
    EXPECT_EQ(m_iface.GetStaticWorldCount(), 7);
    EXPECT_EQ(m_iface.GetStaticWorld(), &world);
    // The world is a local, so the global pointer to it must be taken back before the test ends.
    lvlSetStaticWorld(nullptr);
    EXPECT_EQ(m_iface.GetStaticWorldCount(), 0);
}

TEST_F(EngineIfaceEntities, NextEntityWalksTheInstanceSlots)
{
    // Two instances must be passed over: one with a tree but no entity, and one with an entity but
    // no tree.
    entENTITY* a = Make("entity", "a");
    objINSTANCE* bare = NewInstance("no_entity");
    entENTITY* b = Make("entity", "b");
    for (objINSTANCE* instance : {a->GetInstance(), bare, b->GetInstance()})
        instance->AdoptTree(Triangle("root", 1.0f));
    // Instances of the default template have no object tree.
    entENTITY* rootless = Make("entity", "rootless");
    ASSERT_EQ(rootless->GetInstance()->GetRootObject(), nullptr);

    std::vector<entENTITY*> seen;
    // The walk starts at slot 0, and the cursor is the only state it carries between calls.
    int32_t cursor = 0;
    while (entENTITY* next = m_iface.NextEntity(&cursor)) {
        seen.push_back(next);
        // The cursor is left one past the slot just returned, so the next call resumes there
        // without giving the same entity twice.
        EXPECT_EQ(cursor, next->GetInstance()->GetSlot() + 1);
    }
    EXPECT_EQ(seen, (std::vector<entENTITY*>{a, b}));
    // Running out of entities leaves the cursor at the slot count, so asking again still gives
    // null.
    EXPECT_EQ(cursor, gsENGINE_IFACE_INSTANCE_SLOTS);

    // None of these starts gives an entity; in particular -1 is not taken as the first slot.
    for (int32_t start : {1500, 1501, 5000, -1}) {
        cursor = start;
        EXPECT_EQ(m_iface.NextEntity(&cursor), nullptr) << start;
    }
    EXPECT_EQ(m_iface.NextEntity(nullptr), nullptr);

    // The entity's instance and names.
    EXPECT_STREQ(m_iface.GetEntityInstanceName(a), "a");
    EXPECT_STREQ(m_iface.GetEntityInstanceName(nullptr), "");
    EXPECT_EQ(m_iface.GetEntityRootObject(a), a->GetInstance()->GetRootObject());
    EXPECT_FALSE(m_iface.IsScaled(a));
    // Scale is judged with a tolerance: a factor off by 0.0002 counts as scaled, one off by
    // 0.00005 does not.
    a->GetInstance()->SetScale(1.0f, 1.0002f, 1.0f, false);
    EXPECT_TRUE(m_iface.IsScaled(a));
    a->GetInstance()->SetScale(1.0f, 1.00005f, 1.0f, false);
    EXPECT_FALSE(m_iface.IsScaled(a));
    delete a;
    delete b;
    delete rootless;
}

TEST_F(EngineIfaceEntities, AnEntityReferenceAnswersNullAfterItsEntityIsDestroyed)
{
    // The counts are shared by the whole process, so the test compares with their values at its
    // start and not with zero.
    const gsENGINE_IFACE_COUNTS before = gsGetEngineIfaceCounts();
    gsENTITY_REF* holder = m_iface.NewEntityRef();
    EXPECT_EQ(gsGetEngineIfaceCounts().entityRefs, before.entityRefs + 1);
    EXPECT_EQ(m_iface.GetEntityRef(holder), nullptr);

    entENTITY* first = Make("entity", "first");
    entENTITY* second = Make("entity", "second");
    m_iface.SetEntityRef(holder, first);
    EXPECT_EQ(m_iface.GetEntityRef(holder), first);
    m_iface.SetEntityRef(holder, second);
    EXPECT_EQ(m_iface.GetEntityRef(holder), second);
    // The holder has moved on to the second entity, so the end of the first must not empty it.
    delete first;
    EXPECT_EQ(m_iface.GetEntityRef(holder), second);
    delete second;
    EXPECT_EQ(m_iface.GetEntityRef(holder), nullptr);
    EXPECT_EQ(m_iface.GetEntityRef(nullptr), nullptr);

    m_iface.DeleteEntityRef(holder);
    // Deleting null must not lower the count, or the total below would be one short.
    m_iface.DeleteEntityRef(nullptr);
    EXPECT_EQ(gsGetEngineIfaceCounts().entityRefs, before.entityRefs);
}

// --- geometry signature -----------------------------------------------------------------------

class GeometrySignature : public ::testing::Test {
protected:
    // Three nodes, but only two with geometry, so a signature that counted nodes would give 3
    // where 2 is expected.
    void SetUp() override
    {
        m_root = Triangle("root", 1.0f);
        m_root->AddChild(m3dOBJECT::Create());   // no geometry: no record
        m_root->AddChild(Triangle("b", 2.0f));
        m3dOBJECT::Renumber(m_root, 0);
    }
    void TearDown() override { m3dOBJECT::DeleteTree(m_root); }

    BYTES Saved()
    {
        return WrittenBy(0, [&](fioFILE* f) { m_iface.SaveGeometrySignature(f, m_root); });
    }
    // Takes the bytes by value, so each check reads its own copy from the start.
    bool Check(BYTES bytes, m3dOBJECT* holder)
    {
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        return m_iface.CheckGeometrySignature(&file, holder);
    }
    static uint32_t Word(const BYTES& bytes, size_t at)
    {
        uint32_t value = 0;
        // Copied and not read through a cast pointer, because offsets such as 6 and 14 need not be
        // aligned for a 32-bit value.
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }

    gsENGINE_IFACE& m_iface = *gsEngineIface;
    m3dOBJECT* m_root = nullptr;
};

TEST_F(GeometrySignature, TheLayoutIsCountRecordsAndTheSumOfA)
{
    const BYTES bytes = Saved();
    // The count takes 4 bytes. Each record takes 14: a 16-bit node index, then a, b and c of 4
    // bytes each. The records start at 4 and 18, so the first has a at 6, b at 10 and c at 14, and
    // the checksum follows at 4 + 28 = 32.
    ASSERT_EQ(bytes.size(), 4u + 2 * 14 + 4);
    EXPECT_EQ(Word(bytes, 0), 2u);
    physGEOMETRY_SUMMARY first, second;
    ASSERT_TRUE(physSummariseGeometry(m_root, first));
    ASSERT_TRUE(physSummariseGeometry(m3dOBJECT::FindByName(m_root, "b"), second));
    uint16_t index = 0;
    std::memcpy(&index, bytes.data() + 18, 2);
    // The stored number is the node's index in the tree and not the record's position, since the
    // node without geometry is left out.
    EXPECT_EQ(index, uint16_t(m3dOBJECT::FindByName(m_root, "b")->nodeIndex));
    EXPECT_EQ(Word(bytes, 6), first.a);
    EXPECT_EQ(Word(bytes, 10), first.b);
    EXPECT_EQ(Word(bytes, 14), first.c);
    EXPECT_EQ(Word(bytes, 20), second.a);
    // The sum is formed in 32 bits and wraps on overflow, as the stored word does.
    EXPECT_EQ(Word(bytes, 32), first.a + second.a);
    // The two triangles must differ in a, or a record of the wrong node would pass the checks
    // above.
    EXPECT_NE(first.a, second.a);
}

TEST_F(GeometrySignature, ChangedAOrBFailsAndCIsNotCompared)
{
    const BYTES saved = Saved();
    EXPECT_TRUE(Check(saved, m_root));
    EXPECT_FALSE(Check(saved, nullptr));

    // Stored values changed in the file: c is not compared; a (with the
    // checksum kept) and b are.
    struct CASE {
        const char* what;
        size_t at;
        bool same;
    };
    // The offsets for a, b and c lie in the root's record, and 32 is the checksum, so each row
    // damages exactly one field.
    for (const CASE& c : {CASE{"c", 14, true}, CASE{"a", 6, false}, CASE{"b", 10, false}, CASE{"sum", 32, false}}) {
        BYTES bytes = saved;
        // XOR with a value other than zero changes the byte whatever it held before.
        bytes[c.at] ^= 0x5A;
        EXPECT_EQ(Check(bytes, m_root), c.same) << c.what;
    }

    // The tree changed: a vertex moved (a), a face turned (b).
    m3dOBJECT* b = m3dOBJECT::FindByName(m_root, "b");
    b->SetVertex(1, m3dV{2.5f, 0, 0});
    EXPECT_FALSE(Check(saved, m_root));
    // Putting the vertex back makes the check pass again, so the summary follows the present
    // geometry and not an earlier result.
    b->SetVertex(1, m3dV{2.0f, 0, 0});
    EXPECT_TRUE(Check(saved, m_root));
    // Exchanging two corners turns the face from 0, 1, 2 to 1, 0, 2 while every vertex stays in
    // place, so the positions cannot account for the failure.
    b->SetFaceVertexIndex(0, 0, 1);
    b->SetFaceVertexIndex(0, 1, 0);
    EXPECT_FALSE(Check(saved, m_root));
}

TEST_F(GeometrySignature, ACountBeyondTheFileFailsWithoutReadingOn)
{
    BYTES bytes = Saved();
    // Byte 3 is the high byte of the count, which becomes 0x40000002 for a file of 36 bytes.
    bytes[3] = 0x40;   // a count of about a billion records
    EXPECT_FALSE(Check(bytes, m_root));
    bytes = Saved();
    // Both records are still whole here; only two of the checksum's four bytes remain.
    bytes.resize(bytes.size() - 2);   // the checksum cut short
    EXPECT_FALSE(Check(bytes, m_root));
    EXPECT_FALSE(Check(BYTES{}, m_root));
}

// --- iterators, parameter tables, faces -------------------------------------------------------

TEST(EngineIface, TheChildIteratorGoesOnceAroundTheRing)
{
    gsENGINE_IFACE& iface = *gsEngineIface;
    m3dOBJECT* root = m3dOBJECT::Create();
    std::vector<m3dOBJECT*> children;
    for (const char* name : {"a", "b", "c"}) {
        children.push_back(m3dOBJECT::Create());
        children.back()->SetName(name);
        root->AddChild(children.back());
    }
    std::vector<m3dOBJECT*> seen;
    gsOBJECT_ITER* iter = iface.NewObjectIter(root);
    // The children form a ring, so an iterator that missed its end would go round forever; the
    // guard turns that into a failed comparison.
    for (int guard = 0; !iface.IsIterAtEnd(iter) && guard < 10; ++guard) {
        seen.push_back(iface.GetIterValue(iter));
        iface.NextIter(iter);
    }
    iface.DeleteIter(iter);
    std::vector<m3dOBJECT*> expected;
    // The expected order is taken from the tree's own links, so the test does not rely on the
    // order in which AddChild places the children.
    for (m3dOBJECT* child = root->firstChild; child; child = root->NextChild(child))
        expected.push_back(child);
    EXPECT_EQ(seen, expected);
    // Both lists come from the same links, so the number is checked as well, in case the ring
    // itself were short.
    EXPECT_EQ(seen.size(), 3u);

    // A node without children gives an iterator that is at its end from the start, and asking it
    // for a value is allowed.
    gsOBJECT_ITER* empty = iface.NewObjectIter(children[0]);
    EXPECT_TRUE(iface.IsIterAtEnd(empty));
    EXPECT_EQ(iface.GetIterValue(empty), nullptr);
    iface.DeleteIter(empty);
    m3dOBJECT::DeleteTree(root);
}

TEST(EngineIface, ParameterTablesReadTheObjectsPropertyText)
{
    gsENGINE_IFACE& iface = *gsEngineIface;
    m3dOBJECT* node = m3dOBJECT::Create();
    // The block name comes first, then a key and its value on lines of their own; an empty line
    // closes the block.
    node->properties = dsSTRING("cover\nheight\n1.5\n\n");
    const int32_t live = gsGetEngineIfaceCounts().paramTables;
    gsPARAM_TABLE* table = iface.NewParamTable(node);
    EXPECT_EQ(gsGetEngineIfaceCounts().paramTables, live + 1);
    EXPECT_TRUE(iface.GetParam(table, "cover", "height"));
    EXPECT_FALSE(iface.GetParam(table, "cover", "width"));
    float value = 0.0f;
    // No block is named or selected at this point, yet the key is found.
    EXPECT_TRUE(iface.GetParamFloat(table, "height", &value));
    EXPECT_FLOAT_EQ(value, 1.5f);

    EXPECT_TRUE(iface.SelectParamBlock(table, "cover"));
    // Values are compared as text, so 1.50 is not 1.5 although the numbers are equal.
    EXPECT_FALSE(iface.HasParamValue(table, "height", "1.50"));
    EXPECT_TRUE(iface.HasParamValue(table, "height", "1.5"));
    // Part of a block's name does not match. The failed selection also drops the earlier one, so
    // the question that was just answered with true now gives false.
    EXPECT_FALSE(iface.SelectParamBlock(table, "cove"));
    EXPECT_FALSE(iface.HasParamValue(table, "height", "1.5"));

    // Parsing replaces the table's contents, so nothing of the cover block is left.
    iface.ParseParamTable(table, "edge\nwidth\n2\n\n");
    EXPECT_FALSE(iface.GetParam(table, "cover", "height"));
    EXPECT_TRUE(iface.GetParam(table, "edge", "width"));
    iface.DeleteParamTable(table);
    EXPECT_EQ(gsGetEngineIfaceCounts().paramTables, live);
    m3dOBJECT::Destroy(node);
}

TEST(EngineIface, FaceEdgesAndNormalsOfAnObject)
{
    gsENGINE_IFACE& iface = *gsEngineIface;
    m3dOBJECT* node = Triangle("t", 2.0f);
    // The corners now hold vertices 2, 1, 0, so a corner number and its vertex number differ at
    // both ends of the edge asked for.
    node->SetFaceVertexIndex(0, 0, 2);
    node->SetFaceVertexIndex(0, 2, 0);
    int32_t a = 0, b = 0;
    // Edge 2 runs from the last corner back round to the first, that is from vertex 0 to vertex 2.
    // Returning corner numbers by mistake would give 2 and 0.
    EXPECT_TRUE(iface.GetFaceEdge(node, 0, 2, &a, &b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
    // A face out of range also sets both outputs to -1, so values from the call before cannot be
    // taken for an edge.
    EXPECT_FALSE(iface.GetFaceEdge(node, 1, 0, &a, &b));
    EXPECT_EQ(a, -1);
    EXPECT_FALSE(iface.GetFaceEdge(node, 0, 3, &a, &b));

    m3dV normal;
    ASSERT_TRUE(iface.GetLocalFaceNormal(node, 0, &normal));
    // The sign depends on which way round the corners go, so only the size of the y part is
    // compared.
    EXPECT_NEAR(std::fabs(normal.y), 1.0f, 1e-4f);
    EXPECT_FALSE(iface.GetLocalFaceNormal(node, 1, &normal));
    EXPECT_STREQ(iface.GetObjectName(node), "t");
    EXPECT_STREQ(iface.GetObjectName(nullptr), "");
    // A missing object gets the identity matrix, so callers can use the result without testing for
    // null.
    EXPECT_TRUE(iface.GetObjectMatrix(nullptr).IsIdentity());
    EXPECT_TRUE(iface.GetObjectMatrix(node).IsIdentity());
    gsREF_PAIR pair;
    EXPECT_TRUE(iface.IsEmptyPair(&pair));
    // One of the two references is enough to make the pair count as filled.
    pair.second = node;
    EXPECT_FALSE(iface.IsEmptyPair(&pair));
    m3dOBJECT::Destroy(node);
}

// --- the filter -----------------------------------------------------------------------------

TEST(EngineIface, TheFilterJudgesObjectsByTheirFlagsAndAncestors)
{
    gsENGINE_FILTER* filter = gsEngineIface->NewFilter();
    EXPECT_EQ(filter->queryFlags, 0u);
    EXPECT_EQ(filter->groupMask, 0xFFFF9777u);
    EXPECT_EQ(filter->typeMask, 0x5007u);

    m3dOBJECT* top = m3dOBJECT::Create();
    m3dOBJECT* middle = m3dOBJECT::Create();
    m3dOBJECT* leaf = m3dOBJECT::Create();
    top->AddChild(middle);
    middle->AddChild(leaf);
    // A collision type the filter's mask holds, so that the base test passes.
    leaf->flags64[0] = cdtTYPE_PLR_MOVE;

    // Each row sets the leaf's whole flag word and the filter's two settings, so no row depends on
    // the one before. The tree flag is accepted in mode 0 and refused in mode 1, and the flags
    // accepted in the first row are refused in the last because the object is the ignored one.
    struct CASE {
        const char* what;
        uint32_t flags;
        uint8_t mode;
        m3dOBJECT* ignored;
        bool accepted;
    };
    // clang-format off
    const CASE cases[] = {
        {"solid",                    0x1000,    0, nullptr, true},
        {"plain: the base decides",  0,         0, nullptr, true},
        {"part without tree flag",   0x2000,    0, nullptr, false},
        {"tree flag",                0x2000000, 0, nullptr, true},
        {"tree flag, mode set",      0x2000000, 1, nullptr, false},
        {"the ignored object",       0x1000,    0, leaf,    false},
    };
    // clang-format on
    for (const CASE& c : cases) {
        leaf->flags = c.flags;
        filter->mode = c.mode;
        filter->ignoredObject = c.ignored;
        EXPECT_EQ(filter->AcceptObject(leaf), c.accepted) << c.what;
    }
    EXPECT_FALSE(filter->AcceptObject(nullptr));

    // An instance whose first physics body lacks flag 0x8 is refused.
    objSCENE scene;
    objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(instance, nullptr);
    // Shown and in the default group, the instance is accepted while it has no bodies, so the
    // refusal below can only come from the body.
    instance->Show();
    instance->SetGroups(cdtGROUP_DEFAULT);
    EXPECT_TRUE(filter->AcceptInstance(instance));
    physBODY_SET* bodies = new physBODY_SET();
    bodies->Add(new physBODY(instance));
    // Flags are cleared explicitly, so the test does not depend on what a new body starts with.
    bodies->At(0)->SetFlags(0);
    physAttachBodySet(instance, bodies);
    EXPECT_FALSE(filter->AcceptInstance(instance));
    bodies->At(0)->SetFlags(0x8);
    EXPECT_TRUE(filter->AcceptInstance(instance));
    // The body now has the flag it needs, so this refusal is due to the ignored instance alone.
    filter->ignoredInstance = instance;
    EXPECT_FALSE(filter->AcceptInstance(instance));
    // The bodies are detached while the instance still exists; the scene that holds it ends with
    // the test.
    physAttachBodySet(instance, nullptr);

    gsEngineIface->DeleteFilter(filter);
    // Deleting from the top takes the middle node and the leaf along.
    m3dOBJECT::DeleteTree(top);
}

TEST(EngineIface, QueriesWithoutCollisionGeometryHitNothing)
{
    gsENGINE_IFACE& iface = *gsEngineIface;
    gsRAY_RESULT result;
    const m3dV from{0, 0, 0}, to{0, -10, 0};
    // The optional arguments are null here, so this also covers calls without an ignored object or
    // callback.
    EXPECT_FALSE(iface.RayQuery(from, to, nullptr, &result, true, 1));
    EXPECT_FALSE(iface.RayQueryFiltered(from, to, nullptr, gsFILTER_SETTINGS{}, nullptr, nullptr, &result));
    EXPECT_FALSE(iface.SweepQuery(from, to, 0.5f, nullptr, gsFILTER_SETTINGS{}, nullptr, nullptr, &result));
    // One result serves all three queries, so none of them may have marked it as a hit.
    EXPECT_FALSE(result.hit);
    EXPECT_FALSE(iface.GetLevelFlag());
    gsSetLevelStateBits(gsLEVEL_STATE_ACTIVE, true);
    EXPECT_TRUE(iface.GetLevelFlag());
    // The state bits are global, so the bit is cleared again for the tests that follow.
    gsSetLevelStateBits(gsLEVEL_STATE_ACTIVE, false);
}

}   // namespace
