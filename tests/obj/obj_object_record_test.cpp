/*
 * Builds object records as bytes in a memory file, reads them back with the object reader and
 * compares the result with the object that was written. Records come either from the real writer,
 * for round trips, or chunk by chunk from small helpers, for layouts the tests want to control
 * exactly, such as absent chunks, wrong counts and bad references. The bytes pass through a
 * reading helper that returns an owning tree along with the error flag and the end position,
 * because a null result alone does not tell a failure from a record that was not there. Some tests
 * also touch settings shared by the whole process, the edge partitioning switch and the scene
 * overrides, and put them back before they end.
 */
#include "engine/obj/obj_object_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_edge.h"
#include "engine/geom/obj_export_text.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/vid_mtl_layer.h"
#include "tests/obj/obj_load_files.h"

namespace {

using REC_BYTES = std::vector<uint8_t>;

// Runs write against a memory file and returns a copy of what it produced. The copy is taken after
// Close and before f goes out of scope, so the result does not depend on the file's buffer. A
// callback that writes nothing yields an empty vector, which the null-object test at the end
// relies on.
REC_BYTES RecWritten(const std::function<void(fioFILE&)>& write)
{
    fioFILE_MEM f;
    EXPECT_TRUE(f.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    write(f);
    EXPECT_TRUE(f.Close());
    return REC_BYTES(f.GetBuffer(), f.GetBuffer() + f.GetSize());
}

// Writes one chunk around whatever body writes. Calls nest: a body may call RecChunk again, since
// every call keeps its own fioCHUNK on the stack until the matching EndChunk. Without a body the
// chunk has no contents.
void RecChunk(fioFILE& f, uint16_t id, const std::function<void()>& body = {})
{
    fioCHUNK c;
    f.BeginChunk(id, &c);
    if (body)
        body();
    f.EndChunk(&c);
}
// WriteSwapped takes the byte total first and the element width second, so a single value passes
// its size twice, while the matrix further down passes 64 and 4 for sixteen floats.
void RecI32(fioFILE& f, int32_t v) { f.WriteSwapped(&v, 4, 4); }
void RecI16(fioFILE& f, int16_t v) { f.WriteSwapped(&v, 2, 2); }

// Lets a unique_ptr own a whole tree through its root. Children reached through such a pointer
// belong to it and must not be deleted separately; a null pointer never reaches the deleter.
struct REC_DELETE {
    void operator()(m3dOBJECT* o) const { m3dOBJECT::DeleteTree(o); }
};
using REC_TREE = std::unique_ptr<m3dOBJECT, REC_DELETE>;

// Reads bytes with the object reader; *failed tells whether the read error
// was set.
REC_TREE RecRead(const REC_BYTES& bytes, objOBJECT_READ_ARGS args = {}, bool* failed = nullptr,
                 int32_t* position = nullptr)
{
    // The reader is given a writable pointer while bytes is const, hence the copy. It is declared
    // before f so that it is destroyed after it and the file does not outlive its buffer.
    REC_BYTES copy = bytes;
    fioFILE_MEM f;
    f.OpenBuffer(copy.data(), int32_t(copy.size()), fioFLAG_READ);
    REC_TREE tree(objReadObject(f, args));
    // Taken from the file's flags and not from the returned pointer: a null tree with the flag
    // clear means that no object record was found, a null tree with the flag set means that one
    // was found and did not read.
    if (failed)
        *failed = (f.GetFlags() & fioFLAG_READ_ERROR) != 0;
    // Equals the size of the input when the record and its end marker were consumed, and 0 when
    // the reader put back what it had looked at.
    if (position)
        *position = f.GetPosition();
    return tree;
}

// Parses text into a new section. The end pointer excludes the terminating zero. A parse error is
// reported with the text but does not stop the test, so a later failure may just follow from this
// one.
psSECTION RecSection(const char* text)
{
    psSECTION s;
    s.Create();
    psPARSER parser;
    EXPECT_TRUE(parser.Parse(text, text + std::strlen(text), s)) << text;
    return s;
}

// A record written by hand: the header, the section (when the object has
// one), the affixes chunk only when affixes is given, then body.
void RecHandRecord(fioFILE& f, const m3dOBJECT& o, const char* affixes, const std::function<void()>& body = {})
{
    // Everything that describes the object goes inside the node chunk, the header first. The end
    // marker comes after that chunk is closed, not inside it.
    RecChunk(f, objCHUNK_NODE, [&] {
        m3dOBJECT::WriteHeader(f, &o);
        // A null section leaves the chunk out altogether, so the reader meets no section rather
        // than an empty one. The affix test checks that this difference survives reading.
        if (!o.params.IsNull())
            RecChunk(f, objCHUNK_SCRIPT_TEXT, [&] { objWriteExportText(f, o.params); });
        // Null and an empty string differ here: null writes no chunk and lets the reader fall back
        // to other sources, while "" writes a chunk that says the object has no affixes.
        if (affixes)
            RecChunk(f, objCHUNK_PROPERTIES, [&] { f.WriteCString(affixes); });
        if (body)
            body();
    });
    f.WriteEndChunk();
}

// Checks the order of precedence by leaving out one source after another. With the name
// "crate&big", a section value of "&sec" wins over the name, and a chunk with "&own" wins over
// both. From a name the affixes run from the first ampersand to the end, that ampersand included,
// so "crate&big&red" gives "&big&red".
TEST(ObjObjectRecord, AffixesComeFromTheChunkThenTheSectionThenTheName)
{
    struct CASE {
        const char* what;
        const char* name;
        const char* chunk;     // null: no chunk 277
        const char* section;   // null: no section
        const char* want;
    };
    const CASE cases[] = {
        {"name with an ampersand", "crate&big&red", nullptr, nullptr, "&big&red"},
        {"section key beats the name", "crate&big", nullptr, "affixes = \"&sec\"", "&sec"},
        {"section without the key", "crate&big", nullptr, "other = 1", "&big"},
        {"chunk beats the section", "crate&big", "&own", "affixes = \"&sec\"", "&own"},
        {"empty chunk beats the name", "crate&big", "", nullptr, ""},
        {"nothing at all", "crate", nullptr, nullptr, ""},
    };
    for (const CASE& c : cases) {
        m3dOBJECT o;
        o.SetName(c.name);
        if (c.section)
            o.params = RecSection(c.section);
        // Written by hand because the test has to decide whether the affixes chunk exists,
        // independently of what o.properties holds.
        const REC_BYTES bytes = RecWritten([&](fioFILE& f) { RecHandRecord(f, o, c.chunk); });
        // Starts as true so that the later check passes only if RecRead really stored a result.
        bool failed = true;
        REC_TREE back = RecRead(bytes, {}, &failed);
        ASSERT_TRUE(back) << c.what;
        EXPECT_FALSE(failed) << c.what;
        EXPECT_STREQ(back->properties.CStr(), c.want) << c.what;
        EXPECT_EQ(back->params.IsNull(), c.section == nullptr) << c.what;
    }
}

// An entry with the object's name replaces what the file says about affixes, section and matrix.
// For "door" the file holds "&file", key a and x = 1, and the object read back has "&over_door",
// key b and x = 7.
TEST(ObjObjectRecord, OverrideReplacesAffixesSectionAndMatrix)
{
    // The entries are added out of name order and sorted once, after the last Add and before any
    // read. Sorted they are ahead, door, window, so "cellar" falls between two entries and the
    // lookup has to miss there rather than at an end.
    objOVERRIDE_OBJECT_LIST overrides;
    for (const char* name : {"window", "door", "ahead"}) {
        auto* entry = new objOVERRIDE_OBJECT;
        entry->name = name;
        entry->affixes = dsSTRING("&over_") + name;
        entry->params = RecSection("b = 2");
        entry->matrix.SetIdentity();
        entry->matrix.SetTranslation(7, 8, 9);
        overrides.Add(entry);
    }
    overrides.Sort();

    struct CASE {
        const char* name;
        uint32_t flags;
        const char* wantAffixes;
        bool wantSection;   // the override's section
        float wantX;        // translation x; 0: no local matrix
    };
    // The second case also shows that stored affixes beat the name: the object is called
    // "cellar&c" but comes back with "&file". The third has an entry with a matrix, yet the
    // object's flag says it has none, and the override must not create one.
    const CASE cases[] = {
        {"door", 0, "&over_door", true, 7},
        {"cellar&c", 0, "&file", false, 1},                      // no entry: its own
        {"window", m3dOBJ_NO_MATRIX, "&over_window", true, 0},   // no matrix to replace
    };
    for (const CASE& c : cases) {
        m3dOBJECT o;
        o.SetName(c.name);
        o.flags = c.flags;
        o.properties = "&file";
        o.params = RecSection("a = 1");
        // Keeps flag and matrix in agreement before writing: an object marked as having no matrix
        // is not given one.
        if (!(c.flags & m3dOBJ_NO_MATRIX))
            o.AllocLocalMatrix().SetTranslation(1, 2, 3);
        const REC_BYTES bytes = RecWritten([&](fioFILE& f) { objWriteObject(f, &o); });
        objOBJECT_READ_ARGS args;
        args.overrides = &overrides;
        REC_TREE back = RecRead(bytes, args);
        ASSERT_TRUE(back) << c.name;
        EXPECT_STREQ(back->properties.CStr(), c.wantAffixes) << c.name;
        // Together with the next check this proves replacement and not merging: exactly one of the
        // keys a and b may be present.
        EXPECT_EQ(back->params.HasKey("b"), c.wantSection) << c.name;
        EXPECT_EQ(back->params.HasKey("a"), !c.wantSection) << c.name;
        if (c.wantX == 0) {
            EXPECT_EQ(back->localMatrix, nullptr) << c.name;
        } else {
            ASSERT_NE(back->localMatrix, nullptr) << c.name;
            EXPECT_EQ(back->localMatrix->m[3][0], c.wantX) << c.name;
        }
    }
}

// A list record holds a count and then that many object records. The first object becomes the
// root; second names its parent and is linked by that, while third names none and is appended
// after it, giving first with the children second and third.
TEST(ObjObjectRecord, ListObjectsWithoutParentBecomeLastChildrenOfTheFirst)
{
    m3dOBJECT first, second, third;
    first.SetName("first");
    second.SetName("second");
    third.SetName("third");
    // The indices written in the headers are what parent references use and where the reader files
    // the objects in the table, so they follow the order of the records.
    first.nodeIndex = 0;
    second.nodeIndex = 1;
    third.nodeIndex = 2;
    m3dOBJECT::LinkToParent(&second, &first);
    const REC_BYTES bytes = RecWritten([&](fioFILE& f) {
        RecChunk(f, objCHUNK_NODE, [&] {
            RecChunk(f, objCHUNK_ROOTS, [&] { RecI32(f, 3); });
            objWriteObject(f, &first);
            objWriteObject(f, &second);   // names its parent
            objWriteObject(f, &third);    // names none
        });
        f.WriteEndChunk();
    });
    // The link was needed while writing, to make second's record name its parent. It is undone
    // before the reading starts, which works from the bytes alone.
    second.Unlink();
    int32_t position = 0;
    objNODE_TABLE table;
    objOBJECT_READ_ARGS args;
    args.table = &table;
    REC_TREE back = RecRead(bytes, args, nullptr, &position);
    ASSERT_TRUE(back);
    // The reader must also consume the end marker that closes the list, not just the one behind
    // the last object.
    EXPECT_EQ(position, int32_t(bytes.size()));
    EXPECT_STREQ(back->GetName(), "first");
    ASSERT_NE(back->firstChild, nullptr);
    EXPECT_STREQ(back->firstChild->GetName(), "second");
    // The first child's prevSibling leads to the last child, so the end of the list is found
    // without walking it.
    const m3dOBJECT* last = back->firstChild->prevSibling;
    EXPECT_STREQ(last->GetName(), "third");
    EXPECT_EQ(last->parent, back.get());
    EXPECT_EQ(table.Get(2), last);
}

// Writes the same matrix and slot chunks twice, once directly in the node chunk and once inside a
// container chunk, and expects equal objects. The shared body keeps the two records from drifting
// apart; what differs between them is the wrapping.
TEST(ObjObjectRecord, ContainerChunkReadsAsIfItsContentsFollowed)
{
    m3dOBJECT o;
    o.SetName("boxed");
    o.nodeIndex = 3;
    o.params = RecSection("k = 4");
    m3dMATR local;
    local.SetIdentity();
    local.SetTranslation(5, 6, 7);
    auto body = [&](fioFILE& f) {
        RecChunk(f, objCHUNK_LOCAL_MATRIX, [&] { f.WriteSwapped(&local.m[0][0], 64, 4); });
        RecChunk(f, objCHUNK_SLOT, [&] { RecI32(f, -2); });
    };
    const REC_BYTES plain = RecWritten([&](fioFILE& f) { RecHandRecord(f, o, "&a", [&] { body(f); }); });
    const REC_BYTES wrapped = RecWritten(
        [&](fioFILE& f) { RecHandRecord(f, o, "&a", [&] { RecChunk(f, objCHUNK_CONTAINER, [&] { body(f); }); }); });
    for (const REC_BYTES* bytes : {&plain, &wrapped}) {
        bool failed = true;
        REC_TREE back = RecRead(*bytes, {}, &failed);
        ASSERT_TRUE(back);
        EXPECT_FALSE(failed);
        EXPECT_STREQ(back->GetName(), "boxed");
        EXPECT_EQ(back->nodeIndex, 3);
        EXPECT_EQ(back->nodeId, -2);
        EXPECT_STREQ(back->properties.CStr(), "&a");
        EXPECT_TRUE(back->params.HasKey("k"));
        ASSERT_NE(back->localMatrix, nullptr);
        EXPECT_EQ(back->localMatrix->m[3][2], 7.0f);
    }
}

// Positions stored as three shorts a vertex are widened to four on reading, with 32767 as the
// fourth. The six stored shorts become eight: 1, -2, 3, 32767, 400, -500, 600, 32767. The format
// flag changes with them, and the element size becomes 4 * 2 = 8 bytes.
TEST(ObjObjectRecord, ThreeShortPositionsReadAsFourWithTheLast32767)
{
    m3dOBJECT o;
    o.SetName("quant");
    o.vertexCount = 2;
    const int16_t stored[6] = {1, -2, 3, 400, -500, 600};
    const REC_BYTES bytes = RecWritten([&](fioFILE& f) {
        RecHandRecord(f, o, "", [&] {
            // The format goes before the positions because it decides how their chunk is laid out.
            RecChunk(f, objCHUNK_FORMAT, [&] {
                uint64_t format = m3dFMT_QUANT_POSITIONS;
                objPackGeometryFlags(f, format, true);
            });
            RecChunk(f, objCHUNK_POSITIONS, [&] {
                RecI32(f, 2);
                // Three shorts for the centre, then three for the extent, stored ahead of the
                // vertices. The checks at the end pick one from each group: centre[1] is 20 and
                // extent[2] is 300.
                for (int16_t v : {10, 20, 30, 100, 200, 300})   // the box frame
                    RecI16(f, v);
                for (int16_t v : stored)
                    RecI16(f, v);
            });
        });
    });
    REC_TREE back = RecRead(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->HasAnyFlag64(m3dFMT_QUANT_POSITIONS4));
    EXPECT_EQ(back->GetStreamElementSize(m3dSTREAM_POSITIONS), 8);
    const int16_t* p = static_cast<const int16_t*>(back->GetStream(m3dSTREAM_POSITIONS));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<int16_t>(p, p + 8), (std::vector<int16_t>{1, -2, 3, 32767, 400, -500, 600, 32767}));
    EXPECT_EQ(back->GetDesc()->quant.centre[1], 20);
    EXPECT_EQ(back->GetDesc()->quant.extent[2], 300);
}

// --- a tree of every stream kind ---------------------------------------------------------------

constexpr int32_t kRecVertices = 10;

// 13 triangles over the vertices 0..9.
std::vector<uint16_t> RecTriangles()
{
    // The first loop gives eight triangles (i, i+1, i+2), up to (7, 8, 9); the second gives five
    // (i, i+2, i+4), up to (4, 6, 8). The highest index is 9, so an object using this list needs
    // at least kRecVertices vertices.
    std::vector<uint16_t> f;
    for (uint16_t i = 0; i < 8; ++i)
        f.insert(f.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    for (uint16_t i = 0; i < 5; ++i)
        f.insert(f.end(), {i, uint16_t(i + 2), uint16_t(i + 4)});
    return f;
}

// One part over every face and vertex whose layers name texture sets 0
// and 1, 4-byte sets 0..2 and wide sets 0 and 1.
void RecGiveParts(m3dOBJECT& o)
{
    // Faces and vertices must have been sized before this runs, because the single part copies
    // both counts from the object. Calling it earlier would give a part that covers nothing.
    m3dGEOM_PARTS* parts = o.NewParts();
    parts->Resize(1);
    m3dGEOM_PART& part = *parts->items[0];
    part.firstFace = 0;
    part.faceCount = uint16_t(o.faceCount);
    part.firstVertex = 0;
    part.vertexCount = uint16_t(o.vertexCount);
    vidMTL_LAYER a;
    a.kind = 0;
    a.setA0 = 0;
    a.setA1 = 1;
    a.setB0 = 0;
    a.setB1 = 1;
    a.setC0 = 0;
    a.setC1 = 1;
    // The second layer exists to name the 4-byte set 2, which the first layer does not mention.
    vidMTL_LAYER b;
    b.kind = 1;
    b.setB0 = 2;
    part.layers.Add(a);
    part.layers.Add(b);
}

// The resize comes first, since it provides the buffer that GetStream returns. The 39 indices make
// 13 faces and 39 * 2 = 78 bytes.
void RecGiveFaces(m3dOBJECT& o)
{
    const std::vector<uint16_t> faces = RecTriangles();
    o.ResizeFaces(int32_t(faces.size() / 3));
    std::memcpy(o.GetStream(m3dSTREAM_FACES), faces.data(), faces.size() * 2);
}

// root: skinned, every vertex stream (wide set 1 packed), faces, a section
// and affixes; packed: faces compressed, a local matrix; view: its vertices
// those of root from vertex 3 on.
struct REC_FULL_TREE {
    m3dOBJECT* root = m3dOBJECT::Create();
    m3dOBJECT* packed = m3dOBJECT::Create();
    m3dOBJECT* view = m3dOBJECT::Create();

    // The order of steps matters: streams are sized before they are filled, wide set 1 is packed
    // after its values are in, parts are made after faces and vertices, and the view borrows from
    // root once root's positions exist.
    REC_FULL_TREE()
    {
        const int32_t n = kRecVertices;
        root->SetName("root&r");
        root->nodeIndex = 0;
        root->nodeId = 5;
        root->flags = m3dOBJ_SKIN;
        root->CreateGeometry();
        root->ResizePositions(n);
        root->ResizeNormals(n);
        for (int32_t k = 0; k < 2; ++k) {
            root->ResizeTexCoordSet(k, n);
            root->ResizeVec4Set(k, n);
        }
        for (int32_t j = 0; j < 3; ++j)
            root->ResizeIntSet(j, n);
        root->ResizeSkinStreams(n);
        for (int32_t i = 0; i < n; ++i) {
            const float x = float(i);
            root->SetVertex(i, m3dV{x, 2 * x, -x});
            root->SetNormal(i, m3dV{0, 1, 0});
            root->SetTexCoord(0, i, m3dV2{x, 0.5f});
            root->SetTexCoord(1, i, m3dV2{0.25f, x});
            const float wide[4] = {x, 1, 2, 3};
            root->SetVec4(0, i, wide);
            root->SetVec4(1, i, wide);
            // Gives every vertex and set a value of its own, so swapped sets or shifted vertices
            // show up in the comparison. The added part is at most 9 * 3 + 2 = 29 and stays inside
            // the low byte.
            for (int32_t j = 0; j < 3; ++j)
                root->SetIntSetValue(j, i, 0x01020300u + uint32_t(i * 3 + j));
            // The first bone cycles through 2, 3 and 4 with weight 0.75, the second is 9 with
            // 0.25, so the weights of a vertex add up to 1.
            root->SetBoneIndex(i, 0, 2 + i % 3);
            root->SetBoneWeight(i, 0, 0.75f);
            root->SetBoneIndex(i, 1, 9);
            root->SetBoneWeight(i, 1, 0.25f);
        }
        root->CompressWideSet(1);
        RecGiveFaces(*root);
        RecGiveParts(*root);
        root->ComputeLocalBox(nullptr);
        root->params = RecSection("kind = 3");
        root->properties = "&r";

        packed->SetName("packed");
        packed->nodeIndex = 1;
        packed->CreateGeometry();
        packed->ResizePositions(n);
        packed->ResizeTexCoordSet(0, n);
        for (int32_t i = 0; i < n; ++i) {
            // The points lie on a parabola, so no three different ones are in line and none of the
            // triangles collapses to zero area.
            packed->SetVertex(i, m3dV{float(i), 1, float(i * i)});
            packed->SetTexCoord(0, i, m3dV2{float(i), 0.5f});
        }
        RecGiveFaces(*packed);
        RecGiveParts(*packed);
        packed->AllocLocalMatrix().SetTranslation(4, 5, 6);
        // The switch is shared by the process. It is turned on for this one call and set back
        // right away, so that it does not also change how the tests using this tree read their
        // objects.
        const bool was = objSetEdgePartitioning(true);
        EXPECT_TRUE(objEDGE::PartitionObject(packed));
        objSetEdgePartitioning(was);
        EXPECT_TRUE(objEDGE::CompressFaces(packed));
        EXPECT_TRUE(packed->HasAnyFlag64(m3dFMT_SECOND_PARTS));

        view->SetName("view");
        view->nodeIndex = 2;
        view->CreateGeometry();
        // Set directly, without ResizePositions, because the view gets no positions of its own.
        // Its vertices 0 to 3 are root's 3 to 6, within root's ten.
        view->vertexCount = 4;
        view->AllocLocalMatrix().SetTranslation(0, 0, 1);
        view->ResizeFaces(1);
        // Face indices count from the view's own first vertex: 1, 2, 3 here, all below its
        // vertexCount of 4.
        for (int32_t c = 0; c < 3; ++c)
            view->SetFaceVertexIndex(0, c, c + 1);
        EXPECT_TRUE(view->ShareVertexRange(root, 3));

        m3dOBJECT::LinkToParent(packed, root);
        m3dOBJECT::LinkToParent(view, root);
    }
    ~REC_FULL_TREE() { m3dOBJECT::DeleteTree(root); }
};

// The bytes of a stream, empty without it.
std::vector<uint8_t> RecStreamBytes(const m3dOBJECT& o, int32_t kind)
{
    // A missing stream gives an empty vector, so two objects that both lack it compare equal and
    // one that lost it does not. The sizes are widened before they are multiplied, so the product
    // is not formed in 32 bits.
    const uint8_t* data = static_cast<const uint8_t*>(o.GetStream(kind));
    if (!data)
        return {};
    return std::vector<uint8_t>(data, data + size_t(o.GetStreamElementSize(kind)) * size_t(o.GetStreamCount(kind)));
}

// Compares two single nodes, without their children. Most checks carry on after a mismatch; the
// assertion on the part count leaves this helper but not the test that called it.
void RecExpectSameObject(const m3dOBJECT& want, const m3dOBJECT& got)
{
    SCOPED_TRACE(want.GetName());
    EXPECT_STREQ(got.GetName(), want.GetName());
    EXPECT_EQ(got.nodeIndex, want.nodeIndex);
    EXPECT_EQ(got.nodeId, want.nodeId);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.vertexCount, want.vertexCount);
    EXPECT_EQ(got.faceCount, want.faceCount);
    // Only the low 32 bits of the format are required to survive; differences above them are
    // accepted.
    EXPECT_EQ(got.GetFormat() & 0xFFFFFFFFull, want.GetFormat() & 0xFFFFFFFFull);
    EXPECT_STREQ(got.properties.CStr(), want.properties.CStr());
    EXPECT_EQ(got.params.ToText(), want.params.ToText());
    EXPECT_EQ(got.localMatrix != nullptr, want.localMatrix != nullptr);
    if (got.localMatrix && want.localMatrix) {
        EXPECT_EQ(std::memcmp(got.localMatrix, want.localMatrix, sizeof(m3dMATR)), 0);
    }
    const int32_t kinds[] = {m3dSTREAM_POSITIONS,     m3dSTREAM_NORMALS,       m3dSTREAM_FACES,
                             m3dSTREAM_INT_SET0,      m3dSTREAM_INT_SET0 + 1,  m3dSTREAM_INT_SET0 + 2,
                             m3dSTREAM_VEC4_SET0,     m3dSTREAM_VEC4_SET0 + 1, m3dSTREAM_TEXCOORD0,
                             m3dSTREAM_TEXCOORD0 + 1, m3dSTREAM_WEIGHTS,       m3dSTREAM_INDICES};
    for (int32_t kind : kinds)
        EXPECT_EQ(RecStreamBytes(got, kind), RecStreamBytes(want, kind)) << "stream " << kind;
    // No parts table reads back as an empty one.
    const m3dGEOM_PARTS* wp = want.GetParts();
    const m3dGEOM_PARTS* gp = got.GetParts();
    // Must stop here on a mismatch, because the loop below indexes got's parts by want's count. A
    // missing table counts as 0, the same as an empty one.
    ASSERT_EQ(gp ? gp->count : 0, wp ? wp->count : 0);
    for (int32_t p = 0; wp && p < wp->count; ++p) {
        EXPECT_EQ(gp->items[p]->firstFace, wp->items[p]->firstFace);
        EXPECT_EQ(gp->items[p]->faceCount, wp->items[p]->faceCount);
        EXPECT_EQ(gp->items[p]->layers.Count(), wp->items[p]->layers.Count());
    }
    // The bounds are compared bit for bit, but skipped for an object that takes its geometry from
    // another one, such as the view.
    if (want.GetDesc() && !want.GetGeometrySource()) {
        const m3dBOX& a = want.GetDesc()->bounds;
        const m3dBOX& b = got.GetDesc()->bounds;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
}

// The whole tree goes through the real writer and reader. The nodes are compared in their stored
// form first, and only afterwards are the faces expanded, since expanding changes the objects
// being compared.
TEST(ObjObjectRecord, TreeOfEveryStreamKindAndCompressedFacesRoundTrips)
{
    REC_FULL_TREE tree;
    const REC_BYTES bytes = RecWritten([&](fioFILE& f) { EXPECT_TRUE(objWriteObjectTree(f, tree.root)); });
    // Writing leaves the compressed faces as they were.
    EXPECT_TRUE(tree.packed->HasAnyFlag64(m3dFMT_SECOND_PARTS));

    bool failed = true;
    int32_t position = 0;
    REC_TREE back = RecRead(bytes, {}, &failed, &position);
    ASSERT_TRUE(back);
    EXPECT_FALSE(failed);
    // The three records and the closing marker account for the entire input; a reader that stopped
    // early would show here.
    EXPECT_EQ(position, int32_t(bytes.size()));
    ASSERT_EQ(m3dOBJECT::CountNodes(back.get()), 3);
    m3dOBJECT* packed = back->firstChild;
    m3dOBJECT* view = back->NextChild(packed);
    ASSERT_NE(view, nullptr);

    RecExpectSameObject(*tree.root, *back);
    RecExpectSameObject(*tree.packed, *packed);
    RecExpectSameObject(*tree.view, *view);

    // The compressed faces expand to the same triangles.
    ASSERT_TRUE(objEDGE::DecompressFaces(tree.packed));
    // Both sides are expanded by the same routine, so equal bytes mean that the compressed data
    // and what is needed to expand it came through the file intact.
    ASSERT_TRUE(objEDGE::DecompressFaces(packed));
    EXPECT_EQ(RecStreamBytes(*packed, m3dSTREAM_FACES), RecStreamBytes(*tree.packed, m3dSTREAM_FACES));

    // The view takes its vertices from the object read before it.
    EXPECT_EQ(view->GetGeometrySource(), back.get());
    // The view must refer to the tree just read, not to the one that was written, and must borrow
    // its positions: its vertex i equals vertex i + 3 of the new root.
    EXPECT_NE(view->borrowFlags & m3dBORROW_POSITIONS, 0u);
    for (int32_t i = 0; i < view->vertexCount; ++i) {
        m3dV a, b;
        ASSERT_TRUE(view->GetVertex(i, a));
        ASSERT_TRUE(back->GetVertex(i + 3, b));
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.z, b.z);
    }
}

// Writes two plain objects as a list, then reads them with the switch on and expects each first
// part to have its partition record. The reader has to leave the switch as it found it, both after
// a good read and after a failed one.
TEST(ObjObjectRecord, ListIsPartitionedAfterReadingWhenTheSwitchIsOn)
{
    m3dOBJECT* root = m3dOBJECT::Create();
    for (int32_t k = 0; k < 2; ++k) {
        m3dOBJECT* o = k == 0 ? root : m3dOBJECT::Create();
        o->SetName(k == 0 ? "first" : "second");
        o->nodeIndex = int16_t(k);
        o->CreateGeometry();
        o->ResizePositions(kRecVertices);
        for (int32_t i = 0; i < kRecVertices; ++i)
            o->SetVertex(i, m3dV{float(i), float(k), float(i * i)});
        RecGiveFaces(*o);
        RecGiveParts(*o);
        if (k)
            m3dOBJECT::LinkToParent(o, root);
    }
    const REC_BYTES bytes = RecWritten([&](fioFILE& f) { objWriteObjectTree(f, root); });
    m3dOBJECT::DeleteTree(root);

    const bool before = objSetEdgePartitioning(true);
    REC_TREE back = RecRead(bytes);
    // Captured right after the good read, so that the failed read below cannot hide a change made
    // by this one.
    const bool after = objGetEdgePartitioning();
    // A failed list read leaves the switch as it found it too.
    REC_BYTES cut(bytes.begin(), bytes.end() - 6);
    // The copy lacks the last six bytes, so the list ends too early: the result must be null with
    // the error flag set.
    bool failed = false;
    EXPECT_FALSE(RecRead(cut, {}, &failed));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(objGetEdgePartitioning());
    // Restored before the first ASSERT. A failing ASSERT returns from the test at once and would
    // otherwise leave the switch on for the tests that run after it.
    objSetEdgePartitioning(before);

    EXPECT_TRUE(after);
    ASSERT_TRUE(back);
    ASSERT_EQ(m3dOBJECT::CountNodes(back.get()), 2);
    for (const m3dOBJECT* o :
         {static_cast<const m3dOBJECT*>(back.get()), static_cast<const m3dOBJECT*>(back->firstChild)}) {
        ASSERT_NE(o->GetParts(), nullptr);
        EXPECT_NE(o->GetParts()->items[0]->extra, nullptr) << o->GetName();   // the partition record
    }
}

// The scene's static geometry: the overrides of the current set's root
// objects apply, and the scene goes on after the record's end marker, also
// when the record does not read.
TEST(ObjObjectRecord, SceneReadsStaticGeometryAndGoesOnAfterIt)
{
    // Runs the same scene twice, with a record that reads and with one whose parent reference is
    // wrong. In both the text chunk behind the record must arrive, which shows that the scene
    // found its place again.
    for (bool bad : {false, true}) {
        SCOPED_TRACE(bad ? "bad record" : "good record");
        objtest::BUILDER b;
        m3dOBJECT* ground = m3dOBJECT::Create();
        ground->SetName("ground");
        m3dOBJECT* rock = m3dOBJECT::Create();
        rock->SetName("rock");
        // With index 1 the rock refers to another object as its parent. With 0 its own index
        // equals the one it names, and the reader refuses the record.
        rock->nodeIndex = bad ? 0 : 1;   // its parent link then names itself
        ground->AddChild(rock);
        b.Tree(ground);
        // The builder already holds the bytes, so the source tree can go before the scene is
        // loaded.
        m3dOBJECT::DeleteTree(ground);
        b.Begin(objCHUNK_SCENE_TEXT);
        b.Str("after the objects");
        b.End();
        b.EndMarker();
        objtest::SceneGroupList(b);

        auto* overrides = new objSCENE_OVERRIDES;
        auto* entry = new objOVERRIDE_OBJECT;
        entry->name = "rock";
        entry->affixes = "&moved";
        entry->matrix.SetIdentity();
        entry->matrix.SetTranslation(0, 9, 0);
        overrides->rootObjects.Add(entry);
        overrides->rootObjects.Sort();
        objSetSceneOverrides(overrides);
        objSCENE scene;
        {
            // The load file lives in its own block, so it is gone again before the overrides are
            // taken away and the results are checked.
            objtest::LOAD_FILE file(b.Take());
            EXPECT_EQ(scene.Load(), 1);
        }
        objSetSceneOverrides(nullptr);
        EXPECT_STREQ(scene.text.CStr(), "after the objects");
        // A bad record costs the scene its static geometry and nothing else checked here: Load
        // still returns 1 and the text is read, but staticRoot stays null.
        if (bad) {
            EXPECT_EQ(scene.staticRoot, nullptr);
            continue;
        }
        ASSERT_NE(scene.staticRoot, nullptr);
        const m3dOBJECT* read = m3dOBJECT::FindByName(scene.staticRoot, "rock");
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->properties.CStr(), "&moved");
        // The rock was given no matrix before writing, so the y of 9 can only come from the
        // override entry.
        ASSERT_NE(read->localMatrix, nullptr);
        EXPECT_EQ(read->localMatrix->m[3][1], 9.0f);
    }

    // The chunk walk of the scene's header steps over the record too.
    objtest::BUILDER b;
    // The header follows an object record, so the four words arrive only if the walk skips that
    // record correctly, its end marker included. Checking the last word, 8, shows that they were
    // read to the end.
    m3dOBJECT* one = m3dOBJECT::Create();
    one->SetName("one");
    b.Tree(one);
    m3dOBJECT::DeleteTree(one);
    b.Begin(objCHUNK_SCENE_HEADER);
    for (uint32_t w : {5u, 6u, 7u, 8u})
        b.U32(w);
    b.End();
    b.EndMarker();
    objtest::LOAD_FILE file(b.Take());
    uint32_t header[4] = {};
    EXPECT_EQ(objReadSceneHeader(header), 1);
    EXPECT_EQ(header[3], 8u);
}

// --- bad input ---------------------------------------------------------------------------------

TEST(ObjObjectRecord, BadReferencesCountsAndFacesFailWithNothingLeft)
{
    // Writes the counts without any streams behind them, which lets a case claim sizes that its
    // other chunks then contradict.
    auto header = [](fioFILE& f, const char* name, int16_t index, int32_t vertices, int32_t faces) {
        m3dOBJECT o;
        o.SetName(name);
        o.nodeIndex = index;
        o.vertexCount = vertices;
        o.faceCount = faces;
        m3dOBJECT::WriteHeader(f, &o);
    };
    // The count n is independent of how many records the callback writes, so that the two can
    // disagree, as in the case that announces 1000 and writes one.
    auto list = [](fioFILE& f, int32_t n, const std::function<void()>& records) {
        RecChunk(f, objCHUNK_NODE, [&] {
            RecChunk(f, objCHUNK_ROOTS, [&] { RecI32(f, n); });
            records();
        });
        f.WriteEndChunk();
    };
    auto record = [](fioFILE& f, const std::function<void()>& body) {
        RecChunk(f, objCHUNK_NODE, body);
        f.WriteEndChunk();
    };
    // count is what the chunk claims and stored is how many vertices it really holds. With 4 and 3
    // the reader needs 48 bytes of floats but the chunk has 36.
    auto positions = [](fioFILE& f, int32_t count, int32_t stored) {
        RecChunk(f, objCHUNK_POSITIONS, [&] {
            RecI32(f, count);
            for (int32_t i = 0; i < stored * 3; ++i) {
                const float v = float(i);
                f.WriteSwapped(&v, 4, 4);
            }
        });
    };
    auto format = [](fioFILE& f, uint64_t flags) {
        RecChunk(f, objCHUNK_FORMAT, [&] { objPackGeometryFlags(f, flags, true); });
    };
    struct CASE {
        const char* what;
        std::function<void(fioFILE&)> write;
    };
    const CASE cases[] = {
        {"parent is the object itself",
         [&](fioFILE& f) {
             record(f, [&] {
                 header(f, "self", 4, 0, 0);
                 RecChunk(f, objCHUNK_PARENT, [&] { RecI32(f, 4); });
             });
         }},
        {"parent not read yet",
         [&](fioFILE& f) {
             list(f, 2, [&] {
                 record(f, [&] {
                     header(f, "a", 0, 0, 0);
                     // Index 1 belongs to the next record. A parent must already have been read,
                     // so the reference fails even though the object turns up later in the list.
                     RecChunk(f, objCHUNK_PARENT, [&] { RecI32(f, 1); });
                 });
                 record(f, [&] { header(f, "b", 1, 0, 0); });
             });
         }},
        {"source is the object itself",
         [&](fioFILE& f) {
             record(f, [&] {
                 header(f, "self", 2, 0, 0);
                 RecChunk(f, objCHUNK_SOURCE, [&] {
                     RecI16(f, 2);
                     RecI32(f, 0);
                     RecI32(f, 0);
                 });
             });
         }},
        {"source index out of the table",
         [&](fioFILE& f) {
             list(f, 2, [&] {
                 record(f, [&] { header(f, "a", 0, 0, 0); });
                 record(f, [&] {
                     header(f, "b", 1, 0, 0);
                     // This source chunk holds an index and one number, where the newer one above
                     // holds two. Index 9 names no entry in a list of two.
                     RecChunk(f, objCHUNK_SOURCE_OLD, [&] {
                         RecI16(f, 9);
                         RecI32(f, 0);
                     });
                 });
             });
         }},
        {"source range past its vertices",
         [&](fioFILE& f) {
             list(f, 2, [&] {
                 record(f, [&] {
                     header(f, "a", 0, 3, 0);
                     positions(f, 3, 3);
                 });
                 record(f, [&] {
                     header(f, "b", 1, 3, 0);
                     RecChunk(f, objCHUNK_SOURCE_OLD, [&] {
                         RecI16(f, 0);
                         // The range starts at vertex 1 and needs 3 vertices, so it would end at
                         // 4, while the source has 3.
                         RecI32(f, 1);
                     });
                 });
             });
         }},
        {"positions longer than their chunk",
         [&](fioFILE& f) {
             record(f, [&] {
                 header(f, "p", 0, 4, 0);
                 positions(f, 4, 3);
             });
         }},
        {"normals for another vertex count",
         [&](fioFILE& f) {
             record(f, [&] {
                 header(f, "n", 0, 3, 0);
                 positions(f, 3, 3);
                 RecChunk(f, objCHUNK_NORMALS, [&] {
                     // The chunk is complete in itself, two normals in six words; what is wrong is
                     // that the object has three vertices.
                     RecI32(f, 2);
                     for (int i = 0; i < 6; ++i)
                         RecI32(f, 0);
                 });
             });
         }},
        {"face index at the vertex count",
         [&](fioFILE& f) {
             record(f, [&] {
                 header(f, "f", 0, 3, 1);
                 positions(f, 3, 3);
                 RecChunk(f, objCHUNK_FACES, [&] {
                     // Valid indices for three vertices are 0 to 2, so 3 is the first one out of
                     // range.
                     RecI32(f, 1);
                     for (int16_t v : {0, 1, 3})
                         RecI16(f, v);
                 });
             });
         }},
        {"format changed after the positions",
         [&](fioFILE& f) {
             record(f, [&] {
                 header(f, "q", 0, 2, 0);
                 format(f, m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4);
                 RecChunk(f, objCHUNK_POSITIONS, [&] {
                     RecI32(f, 2);
                     // Six shorts for the box frame and two vertices of four shorts each, so the
                     // positions themselves are well formed and the later format chunk alone makes
                     // the record fail.
                     for (int i = 0; i < 6 + 8; ++i)
                         RecI16(f, int16_t(i));
                 });
                 format(f, 0);   // would make them 12 bytes a vertex
             });
         }},
        {"list count past the file", [&](fioFILE& f) { list(f, 1000, [&] { record(f, [&] {}); }); }},
        {"list without its closing end marker",
         [&](fioFILE& f) {
             // The inner record has its end marker, but none follows the outer chunk, so the file
             // stops where the list's own marker is due.
             RecChunk(f, objCHUNK_NODE, [&] {
                 RecChunk(f, objCHUNK_ROOTS, [&] { RecI32(f, 1); });
                 record(f, [&] { header(f, "a", 0, 0, 0); });
             });
         }},
    };
    for (const CASE& c : cases) {
        const REC_BYTES bytes = RecWritten(c.write);
        // Passed in from outside so that it can be inspected after the failure. Objects that had
        // been read well before the bad record, such as "a" in the source cases, must be gone from
        // it too.
        objNODE_TABLE table;
        objOBJECT_READ_ARGS args;
        args.table = &table;
        bool failed = false;
        REC_TREE back = RecRead(bytes, args, &failed);
        EXPECT_FALSE(back) << c.what;
        EXPECT_TRUE(failed) << c.what;
        // Nothing made for the failed read stays in the table (the leak
        // checker sees the objects themselves).
        for (int32_t i = 0; i < table.Count(); ++i)
            EXPECT_EQ(table.Get(i), nullptr) << c.what << " " << i;
    }
}

// A chunk that does not start an object is no error: the reader returns null, leaves the error
// flag clear and goes back to position 0, so a caller can try the chunk as something else. Writing
// a null object succeeds and adds no bytes, not even an end marker.
TEST(ObjObjectRecord, OtherChunksArePutBackAndNullWritesNothing)
{
    const REC_BYTES other = RecWritten([](fioFILE& f) { RecChunk(f, objCHUNK_PARENT, [&] { RecI32(f, 0); }); });
    bool failed = true;
    // Starts at -1 so that the 0 checked below must have come from the file.
    int32_t position = -1;
    EXPECT_FALSE(RecRead(other, {}, &failed, &position));
    EXPECT_FALSE(failed);
    EXPECT_EQ(position, 0);

    const REC_BYTES none = RecWritten([](fioFILE& f) {
        EXPECT_TRUE(objWriteObject(f, nullptr));
        EXPECT_TRUE(objWriteObjectTree(f, nullptr));
    });
    EXPECT_TRUE(none.empty());
}

}   // namespace
