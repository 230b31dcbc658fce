// The scene override set: its name lookups, the file form read back, the
// reader's refusals, the current set, and the capture from a scene.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_camera.h"
#include "engine/obj/obj_track.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/support/ps_parse.h"

namespace {

using BYTES = std::vector<uint8_t>;

// Sixteen distinct values from base on.
m3dMATR Matrix(float base)
{
    m3dMATR m;
    // Element (r, c) is base + (4r + c) / 2, so Matrix(1) runs from 1.0 to 8.5. Halves of this
    // size are exact in a float, which lets the tests compare matrices without a tolerance.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = base + float(r * 4 + c) * 0.5f;
    return m;
}

// Compares bytes, not values: 0.0 and -0.0 would count as different.
bool SameMatrix(const m3dMATR& a, const m3dMATR& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

objOVERRIDE_OBJECT* Object(const char* name, const char* params, const char* affixes, float base)
{
    // The record is handed over as a raw pointer, and the callers pass it straight to a list's
    // Add. With null params the section is left as constructed, which the round-trip test expects
    // to come back null.
    auto* o = new objOVERRIDE_OBJECT;
    o->name = name;
    if (params)
        o->params = tvxtest::ParseSection(params);
    o->affixes = affixes;
    o->matrix = Matrix(base);
    return o;
}

std::unique_ptr<objOVERRIDE_INSTANCE> Instance(const char* name)
{
    // Held by a unique_ptr because the uses differ: FillSet releases the record into the list,
    // while other tests only write it to a file and let it go at the end of the statement.
    auto inst = std::make_unique<objOVERRIDE_INSTANCE>();
    inst->name = name;
    inst->params = tvxtest::ParseSection("hp = 10\n");
    inst->affixes = "solid";
    inst->altName = "box";
    inst->templateName = "crate";
    inst->matrix = Matrix(-4.0f);
    return inst;
}

// One set with every field of every record kind filled in.
void FillSet(objSCENE_OVERRIDES& set)
{
    const uint32_t stamp[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(set.stamp, stamp, sizeof stamp);
    set.sceneName = "harbour";
    set.sceneParams = tvxtest::ParseSection("fog = 3\n");
    set.camera = new m3dCAMERA;
    set.camera->SetPosition(9, 8, 6);

    objOVERRIDE_GROUP& crate = set.groups.Add(new objOVERRIDE_GROUP);
    crate.name = "crate";
    crate.params = tvxtest::ParseSection("mass = 5\n");
    crate.affixes = "heavy";
    crate.extraName = "crate_v2";
    // Added as lid, body, which is not name order. Lookups need sorted lists, hence the Sort here
    // and the three at the end, one for each list of the set.
    crate.objects.Add(Object("lid", "open = 1\n", "hinge", 1.0f));
    crate.objects.Add(Object("body", nullptr, "", 20.0f));
    crate.objects.Sort();
    // This group has a name and nothing else, so the file also holds a group without objects.
    objOVERRIDE_GROUP& barrel = set.groups.Add(new objOVERRIDE_GROUP);
    barrel.name = "barrel";

    set.instances.Add(Instance("crate01").release());

    set.rootObjects.Add(Object("pier", "length = 40\n", "wood", 100.0f));
    // An object with an empty name is a record like the others; its affixes text is what
    // identifies it after reading.
    set.rootObjects.Add(Object("", nullptr, "unnamed", 200.0f));
    set.groups.Sort();
    set.instances.Sort();
    set.rootObjects.Sort();
}

BYTES Written(const objSCENE_OVERRIDES& set)
{
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    // EXPECT and not ASSERT: the fatal form returns without a value, which does not compile in a
    // function that returns BYTES.
    EXPECT_TRUE(set.Write(file));
    file.Close();
    // The bytes are copied out after Close, since the buffer belongs to the local file object.
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

bool ReadBack(const BYTES& bytes, objSCENE_OVERRIDES& out)
{
    fioFILE_MEM file;
    // The const_cast is there because OpenBuffer takes a pointer to non-const bytes; the file is
    // opened for reading.
    file.OpenBuffer(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), fioFLAG_READ);
    return out.Read(file);
}

void PutU32(BYTES& bytes, uint32_t value)
{
    // Lowest byte first: 257 becomes 01 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// A file up to its group count: version, stamp, empty name and section, no
// camera.
BYTES Head(uint32_t version)
{
    BYTES bytes;
    PutU32(bytes, version);
    for (uint32_t w : {1u, 2u, 3u, 4u})
        PutU32(bytes, w);
    PutU32(bytes, 0);
    PutU32(bytes, 0);
    // The camera flag, a single byte and the last of the 29 bytes built here (4 + 16 + 4 + 4 + 1).
    // The camera flag test changes it through back(), so it has to stay last.
    bytes.push_back(0);
    return bytes;
}

void WriteFile(const std::string& path, const BYTES& bytes)
{
    // Mode "wb" empties an existing file, so a shorter cut leaves nothing of the longer content
    // written before it.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(ObjSceneOverrides, SaveThenLoadKeepsEveryNameTextSectionAndMatrix)
{
    objSCENE_OVERRIDES set;
    FillSet(set);
    objSCENE_OVERRIDES back;
    ASSERT_TRUE(ReadBack(Written(set), back));

    EXPECT_EQ(std::memcmp(back.stamp, set.stamp, sizeof set.stamp), 0);
    EXPECT_STREQ(back.sceneName.CStr(), "harbour");
    // The default of 0 differs from the stored value, so a lost key fails the check. The other
    // GetIntDef calls below work the same way.
    EXPECT_EQ(back.sceneParams.GetIntDef("fog", 0), 3);
    ASSERT_NE(back.camera, nullptr);
    EXPECT_FLOAT_EQ(back.camera->GetPosition().z, 6.0f);

    ASSERT_EQ(back.groups.Count(), 2);
    const objOVERRIDE_GROUP* crate = back.FindGroup("crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->params.GetIntDef("mass", 0), 5);
    EXPECT_STREQ(crate->affixes.CStr(), "heavy");
    EXPECT_STREQ(crate->extraName.CStr(), "crate_v2");
    ASSERT_EQ(crate->objects.Count(), 2);
    const objOVERRIDE_OBJECT* lid = back.FindObject(crate, "lid");
    ASSERT_NE(lid, nullptr);
    EXPECT_EQ(lid->params.GetIntDef("open", 0), 1);
    EXPECT_STREQ(lid->affixes.CStr(), "hinge");
    EXPECT_TRUE(SameMatrix(lid->matrix, Matrix(1.0f)));
    const objOVERRIDE_OBJECT* body = crate->FindObject("body");
    ASSERT_NE(body, nullptr);
    // A section that was never set comes back null, not as an empty section.
    EXPECT_TRUE(body->params.IsNull());
    EXPECT_TRUE(SameMatrix(body->matrix, Matrix(20.0f)));
    ASSERT_NE(back.FindGroup("barrel"), nullptr);
    EXPECT_EQ(back.FindGroup("barrel")->objects.Count(), 0);

    ASSERT_EQ(back.instances.Count(), 1);
    const objOVERRIDE_INSTANCE* inst = back.FindInstance("crate01");
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->params.GetIntDef("hp", 0), 10);
    EXPECT_STREQ(inst->affixes.CStr(), "solid");
    EXPECT_STREQ(inst->altName.CStr(), "box");
    EXPECT_STREQ(inst->templateName.CStr(), "crate");
    EXPECT_TRUE(SameMatrix(inst->matrix, Matrix(-4.0f)));

    ASSERT_EQ(back.rootObjects.Count(), 2);
    // A null group selects the root objects; with a group, FindObject searches that group's own
    // list.
    const objOVERRIDE_OBJECT* pier = back.FindObject(nullptr, "pier");
    ASSERT_NE(pier, nullptr);
    EXPECT_EQ(pier->params.GetIntDef("length", 0), 40);
    EXPECT_STREQ(pier->affixes.CStr(), "wood");
    EXPECT_TRUE(SameMatrix(pier->matrix, Matrix(100.0f)));
    ASSERT_NE(back.FindObject(nullptr, ""), nullptr);
    // A null name is looked up like the empty one and finds the same record.
    EXPECT_STREQ(back.FindObject(nullptr, nullptr)->affixes.CStr(), "unnamed");

    // What was read writes the same bytes again.
    EXPECT_EQ(Written(back), Written(set));
}

// Writing a group leaves its tables where they are: a second save writes
// what the first did.
TEST(ObjSceneOverrides, SavingTwiceWritesTheSameBytesAndKeepsTheGroupTables)
{
    objSCENE_OVERRIDES set;
    FillSet(set);
    objOVERRIDE_GROUP* crate = set.FindGroup("crate");
    ASSERT_NE(crate, nullptr);
    crate->tables.anim = new objTEMPLATE_ANIM;
    crate->tables.anim->tracks.Resize(2);
    // Only the second track gets a position, so the two tracks differ from each other.
    crate->tables.anim->tracks[1].pos = m3dV{1.0f, 2.0f, 3.0f};
    objTEMPLATE_ANIM* tracks = crate->tables.anim;

    const BYTES first = Written(set);
    // The same pointer after writing means the tables were neither moved out nor rebuilt on the
    // way to the file.
    EXPECT_EQ(crate->tables.anim, tracks);
    EXPECT_EQ(crate->tables.GetTrackCount(), 2);
    EXPECT_EQ(Written(set), first);
}

TEST(ObjSceneOverrides, LookupsFindByteWiseNamesOnlyAfterSorting)
{
    objSCENE_OVERRIDES set;
    // Names chosen for the order: Crate and crate differ only in case, and a is a prefix of ab.
    // Sorted by bytes they stand as Crate, a, ab, b, crate, z.
    for (const char* name : {"b", "Crate", "a", "crate", "ab", "z"}) {
        auto* group = new objOVERRIDE_GROUP;
        group->name = name;
        set.groups.Add(group);
    }
    set.groups.Sort();
    // Each name is looked up, so the first, the last and the inner places of the list are all
    // reached.
    for (const char* name : {"b", "Crate", "a", "crate", "ab", "z"}) {
        const objOVERRIDE_GROUP* found = set.FindGroup(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_STREQ(found->name.CStr(), name);
    }
    // Misses of different kinds: other case, a longer name, one that falls between a and ab, one
    // before the first name and one after the last.
    for (const char* name : {"CRATE", "crates", "aa", "", "zz"})
        EXPECT_EQ(set.FindGroup(name), nullptr) << name;
    EXPECT_EQ(set.FindGroup(nullptr), nullptr);
    // The lists of instances and root objects are empty here, and a lookup in them gives null.
    EXPECT_EQ(set.FindInstance("a"), nullptr);
    EXPECT_EQ(set.FindObject(nullptr, "a"), nullptr);
}

TEST(ObjSceneOverrides, FindGroupWithAnEmptyNameFindsOnlyAnEmptyNamedGroup)
{
    objSCENE_OVERRIDES set;
    set.groups.Add(new objOVERRIDE_GROUP).name = "crate";
    set.groups.Sort();
    EXPECT_EQ(set.FindGroup(""), nullptr);
    EXPECT_EQ(set.FindGroup(nullptr), nullptr);

    // The reference is still used after the next Sort. That works because sorting reorders
    // pointers and leaves the records where they are, so the address can be compared with what
    // FindGroup returns.
    objOVERRIDE_GROUP& unnamed = set.groups.Add(new objOVERRIDE_GROUP);
    set.groups.Sort();
    EXPECT_EQ(set.FindGroup(""), &unnamed);
    EXPECT_EQ(set.FindGroup(nullptr), &unnamed);
}

TEST(ObjSceneOverrides, RemoveDuplicateNamesDropsEveryRecordOfARepeatedName)
{
    objOVERRIDE_OBJECT_LIST list;
    for (const char* name : {"door", "a", "door", "b", "b", "b", "c", "door"})
        list.Add(Object(name, nullptr, "", 0.0f));
    // Sorting brings equal names together: a, b, b, b, c, door, door, door. One run lies inside
    // the list and one at its end.
    list.Sort();
    list.RemoveDuplicateNames();
    // All copies of a repeated name go, not all but one, so 8 records become 2. A lookup by such a
    // name then finds nothing instead of an arbitrary one of the copies.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_STREQ(list[0].name.CStr(), "a");
    EXPECT_STREQ(list[1].name.CStr(), "c");
    EXPECT_EQ(list.Find("door"), nullptr);
    EXPECT_EQ(list.Find("b"), nullptr);
}

TEST(ObjSceneOverrides, OnlyVersion257Reads)
{
    // 257 is 0x00000101, and 0x01010000 is the same number with its bytes reversed, so a file in
    // the other byte order is refused as well.
    for (uint32_t version : {257u, 0u, 256u, 258u, 0x01010000u}) {
        BYTES bytes = Head(version);
        // Each version gets the same complete, empty body, which leaves the version as the only
        // reason for a refusal.
        for (int i = 0; i < 3; ++i)
            PutU32(bytes, 0);   // no groups, instances or root objects
        objSCENE_OVERRIDES set;
        EXPECT_EQ(ReadBack(bytes, set), version == 257u) << version;
    }
}

// Counts and lengths that the bytes left cannot hold fail before anything
// is allocated for them.
TEST(ObjSceneOverrides, CountsAndLengthsPastTheEndFail)
{
    struct CASE {
        const char* what;
        BYTES bytes;
    };
    std::vector<CASE> cases;
    {
        BYTES b;
        PutU32(b, 257);
        for (uint32_t w : {1u, 2u, 3u, 4u})
            PutU32(b, w);
        // Just below the largest signed 32-bit value, so the length is positive under either
        // reading and only a comparison with the bytes left can refuse it.
        PutU32(b, 0x7FFFFFF0u);   // scene name length
        cases.push_back({"name length", b});
    }
    // The largest signed value, one that turns negative when read as signed, and a modest count
    // that is still far too big for the 8 bytes behind it.
    for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 1000u}) {
        BYTES b = Head(257);
        PutU32(b, count);
        PutU32(b, 0);
        PutU32(b, 0);
        cases.push_back({"group count", b});
    }
    {
        BYTES b = Head(257);
        PutU32(b, 0);
        // Multiplied by 4 this count wraps to 0 in 32 bits, so a bound worked out as a 32-bit
        // product of count and record size could let it through.
        PutU32(b, 0x40000000u);   // instances
        PutU32(b, 0);
        cases.push_back({"instance count", b});
    }
    {
        BYTES b = Head(257);
        PutU32(b, 0);
        PutU32(b, 0);
        // The count is the last thing in the file, so not even the first of the two records can
        // begin.
        PutU32(b, 2);   // two root objects, only room for none
        cases.push_back({"root object count", b});
    }
    {
        BYTES b = Head(257);
        // Changes the last byte of Head, the camera flag. The three counts after it are valid, so
        // nothing else in the file is out of order.
        b.back() = 2;   // a camera flag that is neither 0 nor 1
        for (int i = 0; i < 3; ++i)
            PutU32(b, 0);
        cases.push_back({"camera flag", b});
    }
    for (const CASE& c : cases) {
        objSCENE_OVERRIDES set;
        EXPECT_FALSE(ReadBack(c.bytes, set)) << c.what;
    }
}

// A group whose object-track table is malformed keeps no tables, and the
// file goes on with what follows the table chunks.
TEST(ObjSceneOverrides, MalformedGroupTableIsPassedOver)
{
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    // Writes one number in the file's byte order, as PutU32 does for a byte vector.
    auto u32 = [&](uint32_t v) { file.WriteSwapped(&v, 4, 4); };
    const BYTES head = Head(257);
    file.Write(head.data(), int32_t(head.size()));
    u32(1);   // one group
    fioWriteString(&file, dsSTRING("crate"));
    for (int i = 0; i < 3; ++i)
        u32(0);   // section, affixes, extra name
    u32(0);       // no objects
    fioCHUNK tracks, entry, materials;
    file.BeginChunk(objCHUNK_ANIM, &tracks);
    // One track is announced, but the chunk that follows has the wrong id. The table has to be
    // given up although its outer chunk is complete and its end is known.
    u32(1);
    file.BeginChunk(999, &entry);   // where a 745 record belongs
    u32(0);
    file.EndChunk(&entry);
    file.EndChunk(&tracks);
    // A correct, empty material table and the end marker still follow. The reader has to get past
    // both to find the instance count.
    file.BeginChunk(objCHUNK_MATERIALS, &materials);
    u32(0);
    file.EndChunk(&materials);
    file.WriteEndChunk();
    u32(1);   // one instance
    // The instance is the probe for the read position: if the reader stood a few bytes off after
    // the tables, this record would not come back with its names intact.
    objWriteOverrideInstance(*Instance("crate01"), file);
    u32(0);   // no root objects
    file.Close();
    const BYTES bytes(file.GetBuffer(), file.GetBuffer() + file.GetSize());

    objSCENE_OVERRIDES set;
    ASSERT_TRUE(ReadBack(bytes, set));
    ASSERT_NE(set.FindGroup("crate"), nullptr);
    EXPECT_EQ(set.FindGroup("crate")->tables.GetTrackCount(), 0);
    EXPECT_EQ(set.FindGroup("crate")->tables.GetMaterialCount(), 0);
    ASSERT_NE(set.FindInstance("crate01"), nullptr);
    EXPECT_STREQ(set.FindInstance("crate01")->templateName.CStr(), "crate");
}

// After a malformed material table the end marker behind it is taken as
// its header: an end it records past the header (a damaged file) does not
// make the reader pass over the instance count that follows.
TEST(ObjSceneOverrides, TheEndMarkerAfterAMalformedMaterialTableIsTakenAsItsHeader)
{
    // With 0 the marker is an ordinary one; with 4 its recorded end lies 4 bytes too far.
    for (const int32_t extra : {0, 4}) {
        fioFILE_MEM file;
        file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
        auto u32 = [&](uint32_t v) { file.WriteSwapped(&v, 4, 4); };
        const BYTES head = Head(257);
        file.Write(head.data(), int32_t(head.size()));
        u32(1);   // one group
        fioWriteString(&file, dsSTRING("crate"));
        for (int i = 0; i < 4; ++i)
            u32(0);   // section, affixes, extra name, no objects
        fioCHUNK tracks, materials;
        file.BeginChunk(objCHUNK_ANIM, &tracks);
        u32(0);
        file.EndChunk(&tracks);
        file.BeginChunk(objCHUNK_MATERIALS, &materials);
        // The count promises five materials and the chunk ends right there, which makes the table
        // malformed.
        u32(5);   // five materials, none there
        file.EndChunk(&materials);
        const uint16_t markerId = fioCHUNK_END_ID;
        // Six bytes are the marker's own header, a 2-byte id and a 4-byte end. A marker at
        // position 100 records 106, or 110 with extra 4. Jumping to 110 would skip the instance
        // count, which occupies 106 to 109.
        const int32_t markerEnd = file.GetPosition() + 6 + extra;
        // Written by hand and not with WriteEndChunk, so that the recorded end can be chosen.
        file.WriteSwapped(&markerId, 2, 2);
        file.WriteSwapped(&markerEnd, 4, 4);
        u32(1);   // one instance
        objWriteOverrideInstance(*Instance("crate01"), file);
        u32(0);   // no root objects
        file.Close();
        const BYTES bytes(file.GetBuffer(), file.GetBuffer() + file.GetSize());

        objSCENE_OVERRIDES set;
        ASSERT_TRUE(ReadBack(bytes, set)) << extra;
        ASSERT_NE(set.FindGroup("crate"), nullptr) << extra;
        EXPECT_EQ(set.FindGroup("crate")->tables.GetMaterialCount(), 0) << extra;
        ASSERT_NE(set.FindInstance("crate01"), nullptr) << extra;
    }
}

// Cut anywhere, the file fails to load, and no set is current afterwards
// (also not the one that was current before).
TEST(ObjSceneOverrides, TruncatedFileFailsAndLeavesNoSetCurrent)
{
    objSCENE_OVERRIDES set;
    FillSet(set);
    const BYTES whole = Written(set);
    // The process id keeps test runs that share a temporary directory from writing to each other's
    // file.
    const std::string base = ::testing::TempDir() + "obj_scene_overrides_cut_" + std::to_string(getpid());
    // The loader is given the base name and adds the "_u" itself, so the file has to be written
    // under the longer name.
    const std::string path = base + "_u";

    WriteFile(path, whole);
    // The whole file has to load first; otherwise the failures below could come from a wrong path
    // instead of the cut.
    ASSERT_TRUE(objLoadSceneOverrides(base.c_str()));
    ASSERT_NE(objGetSceneOverrides(), nullptr);
    EXPECT_STREQ(objGetSceneOverrides()->sceneName.CStr(), "harbour");

    // Takes every length from 0 up to one byte short of the whole, so the cut falls inside each
    // field of each record kind once.
    for (size_t size = 0; size < whole.size(); ++size) {
        // A fresh set is made current before each try. Without it the pointer would already be
        // null from the round before, and the check after the load would prove nothing. The set is
        // handed over and not deleted here.
        objSetSceneOverrides(new objSCENE_OVERRIDES);
        WriteFile(path, BYTES(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
        EXPECT_FALSE(objLoadSceneOverrides(base.c_str())) << size;
        EXPECT_EQ(objGetSceneOverrides(), nullptr) << size;
    }
    std::remove(path.c_str());
    // With the file removed, a missing file is answered with false as well.
    EXPECT_FALSE(objLoadSceneOverrides(base.c_str()));
}

// The reader makes the file the current object file and restores the one
// before, whether it succeeds or not.
TEST(ObjSceneOverrides, ReaderRestoresTheCurrentObjectFile)
{
    objSCENE_OVERRIDES set;
    FillSet(set);
    const BYTES whole = Written(set);
    fioFILE_MEM outer;
    // Nothing is written to this file; only its address matters, as the current file that has to
    // be back afterwards.
    outer.OpenWrite(0, fioFLAG_WRITE);
    // The whole file takes the path that succeeds, and half of it the one that fails partway
    // through.
    for (size_t size : {whole.size(), whole.size() / 2}) {
        objSetLoadFile(&outer, false);
        objSCENE_OVERRIDES back;
        EXPECT_EQ(ReadBack(BYTES(whole.begin(), whole.begin() + std::ptrdiff_t(size)), back), size == whole.size());
        EXPECT_EQ(objGetLoadFile(), &outer);
    }
    // Clears the current file before outer is destroyed at the end of the test.
    objSetLoadFile(nullptr, false);
}

m3dOBJECT* Node(const char* name, m3dOBJECT* parent, float base)
{
    m3dOBJECT* o = new m3dOBJECT();
    o->SetName(name);
    // The text is built from the name, so "frame" carries "frame_props" and a captured record can
    // be traced to the object it came from.
    o->properties = dsSTRING(name) + "_props";
    o->AllocLocalMatrix() = Matrix(base);
    if (parent)
        parent->AddChild(o);
    return o;
}

// A scene with a root tree holding two "door" objects, a template of the
// scene's list with a repeated object name and tracks, a template that is
// not from the list, one instance, and a camera record.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The four id words are expected again as the stamp of the captured set.
        m_scene.Prepare(objSCENE_ID{{5, 6, 7, 8}});
        m_scene.name = "harbour";
        m_scene.params = tvxtest::ParseSection("fog = 3\n");
        m_scene.camera = new m3dCAMERA;
        m_scene.camera->SetPosition(42, 0, 0);

        m_level = Node("level", nullptr, 0.0f);
        Node("door", m_level, 1.0f);
        m3dOBJECT* window = Node("window", m_level, 2.0f);
        // The second door sits one level deeper than the first: names count as repeated across the
        // whole tree, not just among siblings.
        Node("door", window, 3.0f);
        Node("frame", window, 4.0f);
        m_scene.staticRoot = m_level;

        m_crate = m_scene.AllocTemplate();
        m_crate->SetName("crate");
        // This flag decides whether a template becomes a group. The loose template below is set up
        // without it and must not appear in the set.
        m_crate->flags |= objTPL_FROM_SCENE;
        m_crate->script = tvxtest::ParseSection("mass = 5\n");
        m_crate->SetAffixes(dsSTRING("heavy"));
        m_crate->extraName = new dsSTRING("crate_v2");
        m_crateRoot = Node("crate", nullptr, 10.0f);
        Node("lid", m_crateRoot, 11.0f);
        Node("bolt", m_crateRoot, 12.0f);
        // Two bolts under one parent, the same repetition inside a template. Both must be missing
        // from the group, while lid and the root remain.
        Node("bolt", m_crateRoot, 13.0f);
        m_crate->root = m_crateRoot;
        m_crate->anim = new objTEMPLATE_ANIM;
        m_crate->anim->tracks.Resize(4);

        m_loose = m_scene.AllocTemplate();
        m_loose->SetName("loose");
        m_looseRoot = Node("loose", nullptr, 20.0f);
        m_loose->root = m_looseRoot;

        objINSTANCE* inst = m_scene.CreateInstance(m_crate, nullptr);
        EXPECT_NE(inst, nullptr);
        if (inst) {
            inst->SetName("crate01");
            inst->SetAltName("box");
            inst->SetTemplateName("crate");
            inst->SetPropertyText(dsSTRING("solid"));
            inst->SetParams(tvxtest::ParseSection("hp = 10\n"));
            m3dMATR placed;
            placed.SetIdentity();
            // The translation ends up in row 3 of the matrix, columns 0 to 2, which is where the
            // capture test looks for 1, 2 and 3.
            placed.SetTranslation(1.0f, 2.0f, 3.0f);
            inst->SetMatrix(placed);
        }
    }
    void TearDown() override
    {
        // Each tree is unhooked from the scene or its template before it is deleted. m_scene is a
        // member and is destroyed after TearDown, so it would otherwise still hold pointers to
        // deleted objects.
        m_scene.staticRoot = nullptr;
        m3dOBJECT::DeleteTree(m_level);
        m_crate->root = nullptr;
        m_loose->root = nullptr;
        m3dOBJECT::DeleteTree(m_crateRoot);
        m3dOBJECT::DeleteTree(m_looseRoot);
    }

    objSCENE m_scene;
    m3dOBJECT* m_level = nullptr;
    m3dOBJECT* m_crateRoot = nullptr;
    m3dOBJECT* m_looseRoot = nullptr;
    objTEMPLATE* m_crate = nullptr;
    objTEMPLATE* m_loose = nullptr;
};

TEST_F(CaptureTest, RepeatedNamesGiveNoRecord)
{
    // This form returns a set on the heap that belongs to the caller, hence the delete at the end;
    // the next test calls Capture on a local set instead.
    objSCENE_OVERRIDES* set = objCaptureSceneOverrides(m_scene);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->FindObject(nullptr, "door"), nullptr);
    // The tree has five objects. Without the two doors three remain, and the root "level" is one
    // of them.
    ASSERT_EQ(set->rootObjects.Count(), 3);
    for (const char* name : {"level", "window", "frame"})
        EXPECT_NE(set->FindObject(nullptr, name), nullptr) << name;
    const objOVERRIDE_OBJECT* frame = set->FindObject(nullptr, "frame");
    EXPECT_STREQ(frame->affixes.CStr(), "frame_props");
    // The matrix is the object's local one: Matrix(4) as set on frame, not combined with those of
    // window and level above it.
    EXPECT_TRUE(SameMatrix(frame->matrix, Matrix(4.0f)));

    const objOVERRIDE_GROUP* crate = set->FindGroup("crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->FindObject("bolt"), nullptr);
    ASSERT_EQ(crate->objects.Count(), 2);
    EXPECT_NE(crate->FindObject("lid"), nullptr);
    EXPECT_NE(crate->FindObject("crate"), nullptr);
    delete set;
}

TEST_F(CaptureTest, TakesTheSceneTemplatesInstancesTablesAndCamera)
{
    // Remembered before the capture, which sets the template's own pointer to null.
    objTEMPLATE_ANIM* tracks = m_crate->anim;
    objSCENE_OVERRIDES set;
    // Capturing changes the scene: the camera and the template's tables are moved out, not copied,
    // so a second capture of the same scene would not find them again.
    set.Capture(m_scene);

    EXPECT_EQ(set.stamp[0], 5u);
    EXPECT_EQ(set.stamp[3], 8u);
    EXPECT_STREQ(set.sceneName.CStr(), "harbour");
    EXPECT_EQ(set.sceneParams.GetIntDef("fog", 0), 3);
    ASSERT_NE(set.camera, nullptr);
    EXPECT_FLOAT_EQ(set.camera->GetPosition().x, 42.0f);
    EXPECT_EQ(m_scene.camera, nullptr);   // taken over

    // Only templates of the scene's list make groups.
    ASSERT_EQ(set.groups.Count(), 1);
    // "loose" belongs to the scene and has a tree of its own, but lacks the objTPL_FROM_SCENE
    // flag.
    EXPECT_EQ(set.FindGroup("loose"), nullptr);
    const objOVERRIDE_GROUP* crate = set.FindGroup("crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->params.GetIntDef("mass", 0), 5);
    EXPECT_STREQ(crate->affixes.CStr(), "heavy");
    EXPECT_STREQ(crate->extraName.CStr(), "crate_v2");
    // The same address shows that the tracks changed owner without being copied. With the
    // template's pointer null, only the group still refers to them.
    EXPECT_EQ(crate->tables.anim, tracks);   // moved into the group
    EXPECT_EQ(m_crate->anim, nullptr);

    const objOVERRIDE_INSTANCE* inst = set.FindInstance("crate01");
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->params.GetIntDef("hp", 0), 10);
    EXPECT_STREQ(inst->affixes.CStr(), "solid");
    EXPECT_STREQ(inst->altName.CStr(), "box");
    EXPECT_STREQ(inst->templateName.CStr(), "crate");
    EXPECT_EQ(inst->matrix.m[3][0], 1.0f);
    EXPECT_EQ(inst->matrix.m[3][1], 2.0f);
    EXPECT_EQ(inst->matrix.m[3][2], 3.0f);

    // The captured set reads back as it was written.
    objSCENE_OVERRIDES back;
    // Capture leaves its lists in name order, as the lookups above already need, so the set can be
    // written without sorting it here.
    ASSERT_TRUE(ReadBack(Written(set), back));
    ASSERT_NE(back.FindGroup("crate"), nullptr);
    EXPECT_NE(back.FindGroup("crate")->FindObject("lid"), nullptr);
    EXPECT_NE(back.FindObject(nullptr, "window"), nullptr);
}

}   // namespace
