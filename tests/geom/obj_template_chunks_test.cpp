// The template file's table chunks: the material table (742/765), the
// object-track table (744/745), the level-of-detail table (785), the matrix
// table (inside 773), the collision meshes (782/783) and the skipped chunks
// (761/760, 750), read and written alone and through a whole template.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/colgeom/cdt_mesh.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_template_chunks.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_palette.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;

// The bytes a writer puts into a fresh file.
template <class WRITE>
BYTES Written(WRITE write, uint32_t flags = 0)
{
    // The file lives in memory and dies with this call, so its contents are copied out before
    // returning. `flags` is added to the open mode, which is how a test selects the byte order.
    fioFILE_MEM f;
    EXPECT_TRUE(f.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | flags));
    write(static_cast<fioFILE&>(f));
    f.Close();
    return BYTES(f.GetBuffer(), f.GetBuffer() + f.GetSize());
}

// A reader's answer on the bytes; `consumed` tells whether it stopped at
// their end.
template <class READ>
bool ReadFrom(const BYTES& bytes, READ read, uint32_t flags = 0, bool* consumed = nullptr)
{
    // OpenBuffer gets a writable pointer, so the reader works on a private copy that outlives f's
    // use of it. An empty vector is passed as null.
    BYTES copy = bytes;
    fioFILE_MEM f;
    f.OpenBuffer(copy.empty() ? nullptr : copy.data(), int32_t(copy.size()), fioFLAG_READ | flags);
    const bool ok = read(static_cast<fioFILE&>(f));
    // Taken from the position alone, whatever the reader answered: a reader that leaves a foreign
    // chunk for the next one returns true with `consumed` false.
    if (consumed)
        *consumed = f.GetPosition() == f.GetSize();
    return ok;
}

objTEMPLATE_ANIM& AnimOf(objTEMPLATE& tpl)
{
    // A template starts without this table, and both the materials and the tracks live in it. It
    // is created on first use, so helpers may be called in either order on one template.
    if (!tpl.anim)
        tpl.anim = new objTEMPLATE_ANIM;
    return *tpl.anim;
}

// Two materials: one with every field set (slots 0, 7 and 25 used), one
// left as constructed.
void FillMaterials(objTEMPLATE& tpl)
{
    objTEMPLATE_ANIM& anim = AnimOf(tpl);
    anim.sequences.Resize(2);
    objTEMPLATE_MATERIAL& m = anim.sequences[0];
    m.name = "walk";
    m.startFrame = 2.5f;
    m.endFrame = 40.0f;
    // Small, negative and larger values, so a lost sign or a narrowed integer shows up in the
    // comparison.
    m.values[0] = 7;
    m.values[1] = -3;
    m.values[2] = 123456;
    // Three kinds of marker: frame with name, name at frame 0, and frame with an empty name. A
    // writer that took frame 0 or an empty name for an unused slot would lose one of them. Slot 25
    // is the last valid slot.
    m.SetMarker(0, 5, "step_left");
    m.SetMarker(7, 0, "named_only");
    m.SetMarker(25, 31, "");
    m.box.min = m3dV{-1.0f, -2.0f, -3.0f};
    m.box.max = m3dV{1.0f, 2.0f, 3.0f};
}

void ExpectSameMaterial(const objTEMPLATE_MATERIAL& a, const objTEMPLATE_MATERIAL& b)
{
    EXPECT_STREQ(a.name.CStr(), b.name.CStr());
    EXPECT_EQ(a.startFrame, b.startFrame);
    EXPECT_EQ(a.endFrame, b.endFrame);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.values[i], b.values[i]) << "value " << i;
    // Goes through the unused slots too, so a marker that lands in the wrong slot fails twice:
    // where it is missing and where it turned up.
    for (int32_t i = 0; i < objANIM_MARKER_SLOTS; ++i) {
        EXPECT_EQ(a.GetMarkerFrame(i), b.GetMarkerFrame(i)) << "slot " << i;
        EXPECT_STREQ(a.GetMarkerName(i), b.GetMarkerName(i)) << "slot " << i;
    }
    EXPECT_EQ(0, std::memcmp(&a.box, &b.box, sizeof a.box));
}

m3dMATR Translation(float x)
{
    // Each index gets a different matrix, e.g. 1 gives (1, 2, 3) and 2 gives (2, 4, 6), so swapped
    // entries or axes are noticed.
    m3dMATR m;
    m.SetTranslation(x, 2.0f * x, 3.0f * x);
    return m;
}

// The parameter is a file flag that goes to both the writer and the reader, so each run is a round
// trip in one byte order.
class TemplateChunks : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t Flags() const { return GetParam(); }
};

TEST_P(TemplateChunks, EveryTableReadsBackAsWritten)
{
    objTEMPLATE source;
    FillMaterials(source);
    objTEMPLATE_ANIM& anim = AnimOf(source);
    // The second track stays as constructed; a table must carry default records as well.
    anim.tracks.Resize(2);
    anim.tracks[0].pos = m3dV{1.0f, 2.0f, 3.0f};
    anim.tracks[0].scale = m3dV{2.0f, 2.0f, 2.0f};
    anim.tracks[0].visibility = 0.5f;
    anim.tracks[0].flags = objTRACK_CONSTANT | objTRACK_POS | objTRACK_SCALE | objTRACK_VIS;
    source.lodList.Resize(3);
    source.lodList[0] = objLOD_ITEM{4, 0, 0};
    source.lodList[1] = objLOD_ITEM{5, 1, 0};
    // Object index 300 does not fit in one byte, so the index has to be stored wider than that.
    source.lodList[2] = objLOD_ITEM{300, 2, 1};
    // The source template keeps the returned table; the pointer is used again below as the
    // expected value, so the table must not be replaced in between.
    objMATRIX_TABLE* table = source.ReplaceMatrixTable(3, objMTX_SKIN_COMPOUNDS);
    for (int32_t i = 0; i < 3; ++i)
        *table->GetMatrix(i) = Translation(float(i + 1));
    // The two meshes differ in their counts and in the length of their byte arrays: 0, 3, 6, 9, 12
    // for the first and 1, 4, 7, 10, 13, 16 for the second. A reader that missed a length would
    // misplace the second record.
    for (int32_t i = 0; i < 2; ++i) {
        cdtMESH* mesh = new cdtMESH;
        mesh->faceCount = 10 + i;
        mesh->vertexCount = 20 + i;
        mesh->vertexSum[2] = 1.5f + float(i);
        mesh->nodeIndex = uint16_t(3 + i);
        mesh->info[3] = 0.25f;
        for (int32_t b = 0; b < 5 + i; ++b)
            mesh->bytes.Push(uint8_t(b * 3 + i));
        // The template takes the mesh over; nothing here deletes it.
        source.collisionMeshes.Push(mesh);
    }

    // The reading order below must match this writing order. A reader that meets another chunk
    // leaves it and still returns true, so a mismatch would show up as missing tables rather than
    // as a failed read.
    const BYTES bytes = Written(
        [&](fioFILE& f) {
            source.WriteObjectTracks(f);
            source.WriteMaterialTable(f);
            source.WriteLodTable(f);
            source.WriteMatrixTable(f);
            source.WriteCollisionMeshes(f);
        },
        Flags());

    objTEMPLATE copy;
    bool consumed = false;
    ASSERT_TRUE(ReadFrom(
        bytes,
        [&](fioFILE& f) {
            // The matrix table is handled differently from the others: ReadMatrixTable expects its
            // list chunk to be opened already, so the caller peeks the header first and finishes
            // the chunk afterwards. Without the finish the collision reader would not start at its
            // own chunk.
            fioCHUNK list;
            return copy.ReadObjectTracks(f) && copy.ReadMaterialTable(f) && copy.ReadLodTable(f) &&
                   objChunkPeek(f, objCHUNK_MATRIX_TABLE, list) && copy.ReadMatrixTable(f) && objChunkFinish(f, list) &&
                   copy.ReadCollisionMeshes(f);
        },
        Flags(), &consumed));
    // Proves that each reader stopped exactly where the next table begins and that nothing was
    // left at the end.
    EXPECT_TRUE(consumed);

    ASSERT_EQ(copy.GetMaterialCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        ExpectSameMaterial(*copy.GetMaterial(i), *source.GetMaterial(i));
        // Reading also points each material back at the animation table that holds it. The pointer
        // must be that of the copy, which is why it is checked apart from the field comparison.
        EXPECT_EQ(copy.GetMaterial(i)->table, copy.anim);
    }
    ASSERT_EQ(copy.GetTrackCount(), 2);
    EXPECT_EQ(copy.GetTrack(0)->pos.z, 3.0f);
    EXPECT_EQ(copy.GetTrack(0)->scale.y, 2.0f);
    EXPECT_EQ(copy.GetTrack(0)->visibility, 0.5f);
    ASSERT_EQ(copy.lodList.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.lodList[i].objIndex, source.lodList[i].objIndex);
        EXPECT_EQ(copy.lodList[i].level, source.lodList[i].level);
        EXPECT_EQ(copy.lodList[i].persists, source.lodList[i].persists);
    }
    ASSERT_NE(copy.matrixTable, nullptr);
    EXPECT_EQ(copy.matrixTable->GetMatrixCount(), 3);
    EXPECT_EQ(copy.matrixTable->GetFlags(), objMTX_SKIN_COMPOUNDS);
    // Matrices are compared bit by bit, which also covers the elements Translation does not set.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(0, std::memcmp(copy.matrixTable->GetMatrix(i), table->GetMatrix(i), sizeof(m3dMATR)));
    ASSERT_EQ(copy.collisionMeshes.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const cdtMESH& a = *copy.collisionMeshes[i];
        const cdtMESH& b = *source.collisionMeshes[i];
        EXPECT_EQ(a.faceCount, b.faceCount);
        EXPECT_EQ(a.vertexCount, b.vertexCount);
        EXPECT_EQ(a.vertexSum[2], b.vertexSum[2]);
        EXPECT_EQ(a.nodeIndex, b.nodeIndex);
        EXPECT_EQ(a.info[3], b.info[3]);
        ASSERT_EQ(a.bytes.Count(), b.bytes.Count());
        EXPECT_EQ(0, std::memcmp(a.bytes.Data(), b.bytes.Data(), size_t(a.bytes.Count())));
    }
}

// The generator replaces the numeric suffix, so a failure reads as
// .../EveryTableReadsBackAsWritten/BigEndian instead of .../1.
INSTANTIATE_TEST_SUITE_P(ByteOrders, TemplateChunks, ::testing::Values(0u, fioFLAG_SWAP),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param ? "BigEndian" : "LittleEndian";
                         });

TEST(TemplateChunkFile, WholeTemplateKeepsItsTablesThroughSaveAndLoad)
{
    // Has to stay alive for the whole test, since both the save and the load below depend on it.
    const objtest::TRACK_CHUNKS trackChunks;
    objTEMPLATE source;
    source.SetName("crate");
    source.AdoptRoot(objtest::CrateTree());
    FillMaterials(source);
    AnimOf(source).tracks.Resize(2);
    source.lodList.Resize(1);
    source.lodList[0] = objLOD_ITEM{1, 0, 1};
    // A table that has a count but no matrices; the count of 2 must survive although there is no
    // data behind it.
    source.ReplaceMatrixTable(2, objMTX_NO_MATRICES);
    cdtMESH* mesh = new cdtMESH;
    mesh->bytes.Push(9);
    source.collisionMeshes.Push(mesh);

    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    // Save takes no file argument: it writes to the file set here. That setting is global, so it
    // is cleared again before the local file is closed and goes out of scope.
    objSetLoadFile(&out, false);
    ASSERT_EQ(source.Save(false), 1);
    objSetLoadFile(nullptr, false);
    out.Close();
    const BYTES bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    objTEMPLATE copy;
    // Loading starts from the bytes alone, so whatever the copy holds came through the file.
    ASSERT_EQ(objtest::LoadTemplate(bytes, copy), 1);
    ASSERT_EQ(copy.GetMaterialCount(), 2);
    ExpectSameMaterial(*copy.GetMaterial(0), *source.GetMaterial(0));
    EXPECT_EQ(copy.GetTrackCount(), 2);
    ASSERT_EQ(copy.lodList.Count(), 1);
    EXPECT_EQ(copy.lodList[0].persists, 1);
    ASSERT_NE(copy.matrixTable, nullptr);
    EXPECT_EQ(copy.matrixTable->GetMatrixCount(), 2);
    EXPECT_FALSE(copy.matrixTable->HasStorage());
    ASSERT_EQ(copy.collisionMeshes.Count(), 1);
    EXPECT_EQ(copy.collisionMeshes[0]->bytes[0], 9);
    // Chunk handlers are registered for the whole program, not per template, so they are taken out
    // again to keep them from acting on later tests.
    objSetChunkReader(objCHUNK_ANIM, false, nullptr);
    objSetChunkWriter(objCHUNK_ANIM, false, nullptr);
}

TEST(TemplateChunkFile, WithoutLodChunkTheTableComesFromTheTree)
{
    // A two-level tree: the parent is marked as the root of a level-of-detail system and the
    // child's name carries the _lod1 suffix. The child is linked before Renumber, which has to see
    // the finished tree to number it.
    m3dOBJECT* top = m3dOBJECT::Create();
    top->SetName("body");
    top->properties = "lod_system_root\n\n";
    top->CreateGeometry();
    m3dOBJECT* lod1 = m3dOBJECT::Create();
    lod1->SetName("body_lod1");
    lod1->CreateGeometry();
    m3dOBJECT::LinkToParent(lod1, top);
    m3dOBJECT::Renumber(top, 0);
    objTEMPLATE tpl;
    tpl.AdoptRoot(top);

    // Another chunk where the table would stand is left for the next reader.
    BUILDER b;
    b.Begin(objCHUNK_AFFIXES);
    b.CStr("");
    b.End();
    // Starts as true so that the check below cannot pass merely because nothing was stored in it.
    bool consumed = true;
    ASSERT_TRUE(ReadFrom(
        b.Take(), [&](fioFILE& f) { return tpl.ReadLodTable(f); }, 0, &consumed));
    EXPECT_FALSE(consumed);
    // Parent and child become levels 0 and 1, and the last level is the one marked as persisting.
    ASSERT_EQ(tpl.lodList.Count(), 2);
    EXPECT_EQ(tpl.lodList[0].level, 0);
    EXPECT_EQ(tpl.lodList[1].level, 1);
    EXPECT_EQ(tpl.lodList[1].persists, 1);

    // A stored table replaces what the tree would give.
    const BYTES stored = Written([](fioFILE& f) {
        objTEMPLATE other;
        other.lodList.Resize(1);
        // Object index 7 does not exist in the two-object tree, so the entry can come from the
        // file alone. tpl still holds the two derived entries at this point, and the count of 1
        // below shows that they are replaced, not appended to.
        other.lodList[0] = objLOD_ITEM{7, 3, 0};
        other.WriteLodTable(f);
    });
    ASSERT_TRUE(ReadFrom(stored, [&](fioFILE& f) { return tpl.ReadLodTable(f); }));
    ASSERT_EQ(tpl.lodList.Count(), 1);
    EXPECT_EQ(tpl.lodList[0].objIndex, 7);
    // An empty table writes nothing.
    EXPECT_TRUE(Written([](fioFILE& f) { objTEMPLATE().WriteLodTable(f); }).empty());
}

// A material table of one material whose 765 holds the given sub-chunks.
template <class BODY>
BYTES OneMaterial(BODY body)
{
    // The nesting is 742 {count, 765 {sub-chunks, end marker}} followed by a second end marker.
    // Each marker closes its own list, and `body` must end every chunk it begins, or the recorded
    // lengths would no longer match.
    BUILDER b;
    b.Begin(objCHUNK_MATERIALS);
    b.U32(1);
    b.Begin(objCHUNK_MATERIAL);
    body(b);
    b.EndMarker();
    b.End();
    b.End();
    b.EndMarker();
    return b.Take();
}

TEST(TemplateChunkFile, SlotChunksSetOnlyTheSlotsTheyName)
{
    objTEMPLATE tpl;
    ASSERT_TRUE(ReadFrom(OneMaterial([](BUILDER& b) {
                             // One record: slot number in a byte, frame in 32 bits, then the name.
                             // Here frame 12 goes to slot 25.
                             b.Begin(objCHUNK_MTL_SLOTS);
                             b.U32(1);
                             b.U8(25);
                             b.U32(12);
                             b.Str("last_slot");
                             b.End();
                         }),
                         [&](fioFILE& f) { return tpl.ReadMaterialTable(f); }));
    const objTEMPLATE_MATERIAL& m = *tpl.GetMaterial(0);
    // Unset slots read as frame 0 and an empty name, so callers need no separate test for
    // presence.
    for (int32_t i = 0; i < 25; ++i) {
        EXPECT_EQ(m.GetMarkerFrame(i), 0) << i;
        EXPECT_STREQ(m.GetMarkerName(i), "") << i;
    }
    EXPECT_EQ(m.GetMarkerFrame(25), 12);
    EXPECT_STREQ(m.GetMarkerName(25), "last_slot");

    // 777: values by slot; only the positive ones set a slot, with no name.
    objTEMPLATE old;
    ASSERT_TRUE(ReadFrom(OneMaterial([](BUILDER& b) {
                             b.Begin(objCHUNK_MTL_SLOT_VALUES);
                             b.U32(3);
                             // 0xFFFFFFFF is -1 as a signed value, so of the three slots just slot
                             // 0 (value 4) is set. The count of 1 shows that the marker list holds
                             // used slots and not all 26.
                             for (uint32_t v : {4u, 0u, 0xFFFFFFFFu})
                                 b.U32(v);
                             b.End();
                         }),
                         [&](fioFILE& f) { return old.ReadMaterialTable(f); }));
    EXPECT_EQ(old.GetMaterial(0)->GetMarkerFrame(0), 4);
    EXPECT_EQ(old.GetMaterial(0)->markers.Count(), 1);
}

TEST(TemplateChunkFile, LongNamesAreCutAndInvertedBoxesMarkTheBounds)
{
    // 80 characters against a limit of 63: the name is cut and the read still succeeds.
    const std::string longName(80, 'n');
    objTEMPLATE tpl;
    ASSERT_TRUE(ReadFrom(OneMaterial([&](BUILDER& b) {
                             b.TextChunk(objCHUNK_MTL_NAME, longName.c_str());
                             b.Begin(objCHUNK_MTL_BOX);
                             b.U32(1);
                             // min is (0, 0, 0) and max is (1, -1, 1), inverted on the y axis
                             // alone. That one axis is enough, and the flag is set on the
                             // template, not on the material that owns the box.
                             for (float v : {0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f})
                                 b.F32(v);
                             b.End();
                         }),
                         [&](fioFILE& f) { return tpl.ReadMaterialTable(f); }));
    EXPECT_EQ(tpl.GetMaterial(0)->name.Length(), objTPL_MTL_NAME_MAX);
    EXPECT_EQ(std::string(tpl.GetMaterial(0)->name.CStr()), longName.substr(0, 63));
    EXPECT_TRUE(tpl.flags & objTPL_NO_BOUNDS);
}

TEST(TemplateChunkFile, TrackCountZeroLeavesTheTracks)
{
    objTEMPLATE tpl;
    AnimOf(tpl).tracks.Resize(3);
    // A recognisable value in the middle track: a reader that resized or rebuilt the table would
    // lose it even if the count came back as 3.
    tpl.anim->tracks[1].pos.x = 5.0f;
    BUILDER b;
    b.Begin(objCHUNK_ANIM);
    b.U32(0);
    b.End();
    ASSERT_TRUE(ReadFrom(b.Take(), [&](fioFILE& f) { return tpl.ReadObjectTracks(f); }));
    ASSERT_EQ(tpl.GetTrackCount(), 3);
    EXPECT_EQ(tpl.GetTrack(1)->pos.x, 5.0f);
    // The writer always writes the table, empty when there is none.
    const BYTES empty = Written([](fioFILE& f) { objTEMPLATE().WriteObjectTracks(f); });
    objTEMPLATE fresh;
    ASSERT_TRUE(ReadFrom(empty, [&](fioFILE& f) { return fresh.ReadObjectTracks(f); }));
    EXPECT_EQ(fresh.GetTrackCount(), 0);
}

TEST(TemplateChunkFile, MatrixTableWithFlagBitZeroHasNoMatrices)
{
    objTEMPLATE source;
    // 40 matrices of 16 floats would take 2560 bytes, so a file below 40 bytes proves that none
    // were written.
    source.ReplaceMatrixTable(40, objMTX_NO_MATRICES);
    const BYTES bytes = Written([&](fioFILE& f) { source.WriteMatrixTable(f); });
    // The list, one 781 {count, a 3-bit record}, the end marker: no matrices.
    EXPECT_LT(bytes.size(), size_t(40));
    objTEMPLATE copy;
    ASSERT_TRUE(ReadFrom(bytes, [&](fioFILE& f) {
        fioCHUNK list;
        return objChunkPeek(f, objCHUNK_MATRIX_TABLE, list) && copy.ReadMatrixTable(f);
    }));
    ASSERT_NE(copy.matrixTable, nullptr);
    EXPECT_EQ(copy.matrixTable->GetMatrixCount(), 40);
    EXPECT_FALSE(copy.matrixTable->HasStorage());
    // Index 0 is in range and still gives null: a count above zero does not mean there are
    // matrices, so HasStorage or the pointer must be checked.
    EXPECT_EQ(copy.matrixTable->GetMatrix(0), nullptr);
}

TEST(TemplateChunkFile, LegacyBoundsCountMustMatchTheMaterials)
{
    // `count` is the number recorded and `entries` the number really stored, kept apart to build
    // mismatches. An entry is three blocks led by a version: version 4 has 12 floats, version 3
    // has 4. That makes 52 + 20 + 52 = 124 bytes, so a skip has to go by each block's version.
    auto legacy = [](uint32_t count, uint32_t entries) {
        BUILDER b;
        b.Begin(objCHUNK_LEGACY_BOUNDS);
        b.U32(count);
        for (uint32_t i = 0; i < entries; ++i) {
            b.Begin(objCHUNK_LEGACY_BOUNDS_ENTRY);
            for (uint32_t version : {4u, 3u, 4u}) {
                b.U32(version);
                for (int k = 0; k < (version == 4 ? 12 : 4); ++k)
                    b.F32(1.0f);
            }
            b.End();
        }
        b.End();
        return b.Take();
    };
    objTEMPLATE tpl;
    // Gives the template two materials, the number the chunk has to match. A count of 3 fails
    // although three entries follow, and a count of 2 fails when one entry is stored.
    FillMaterials(tpl);
    // Valid bounds to begin with, so that emptying them can be seen at the end; min above max is
    // the empty state.
    tpl.bounds.min = m3dV{0.0f, 0.0f, 0.0f};
    tpl.bounds.max = m3dV{1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(ReadFrom(legacy(3, 3), [&](fioFILE& f) { return tpl.SkipLegacyBounds(f); }));
    EXPECT_FALSE(ReadFrom(legacy(2, 1), [&](fioFILE& f) { return tpl.SkipLegacyBounds(f); }));
    bool consumed = false;
    ASSERT_TRUE(ReadFrom(
        legacy(2, 2), [&](fioFILE& f) { return tpl.SkipLegacyBounds(f); }, 0, &consumed));
    EXPECT_TRUE(consumed);
    // The bounds are emptied, to be read or computed later.
    EXPECT_GT(tpl.bounds.min.x, tpl.bounds.max.x);
}

TEST(TemplateChunkFile, AbsentChunksChangeNothing)
{
    // A chunk that none of the readers below handles.
    BUILDER b;
    b.Begin(objCHUNK_BOUNDS);
    b.U32(1);
    b.End();
    const BYTES other = b.Take();
    objTEMPLATE tpl;
    FillMaterials(tpl);
    using READ = bool (objTEMPLATE::*)(fioFILE&);
    // Each reader must return true and leave the position before the chunk. ReadLodTable does not
    // belong in this list: without its chunk it derives the table from the tree, which is a
    // change.
    for (READ read : {&objTEMPLATE::ReadMaterialTable, &objTEMPLATE::ReadObjectTracks,
                      &objTEMPLATE::ReadCollisionMeshes, &objTEMPLATE::SkipLegacyBounds, &objTEMPLATE::SkipChunk750}) {
        bool consumed = true;
        EXPECT_TRUE(ReadFrom(
            other, [&](fioFILE& f) { return (tpl.*read)(f); }, 0, &consumed));
        EXPECT_FALSE(consumed);
    }
    EXPECT_EQ(tpl.GetMaterialCount(), 2);
}

// Malformed chunks fail their reader (and set the file's read error).
// A material's chunks lie inside its 765 (the end marker may follow it):
// a 765 or 742 whose recorded end comes before them fails instead of
// taking in what follows it. Untouched, both read.
TEST(TemplateChunkFile, AMaterialThatRunsPastItsChunkFails)
{
    // `one` holds a single 765, `table` a whole 742 with two materials.
    objTEMPLATE source;
    FillMaterials(source);
    const BYTES one = Written([&](fioFILE& f) { objWriteTemplateMaterial(f, source.anim->sequences[0]); });
    const BYTES table = Written([&](fioFILE& f) { source.WriteMaterialTable(f); });
    auto readOne = [](fioFILE& f) {
        objTEMPLATE_MATERIAL m;
        return objReadTemplateMaterial(f, m) && !f.HasError();
    };
    auto readTable = [](fioFILE& f) {
        objTEMPLATE tpl;
        return tpl.ReadMaterialTable(f) && !f.HasError();
    };
    EXPECT_TRUE(ReadFrom(one, readOne));
    EXPECT_TRUE(ReadFrom(table, readTable));
    // A chunk starts with a 2-byte id and its 4-byte end, so the patch goes to offset 2. With 6
    // the 765 ends right after its header; with 20 some of its contents are inside and the rest
    // outside. The 742 also holds a 4-byte count before its first material, hence cut + 4.
    for (const int32_t cut : {6, 20}) {
        BYTES bytes = one;
        std::memcpy(bytes.data() + 2, &cut, 4);
        EXPECT_FALSE(ReadFrom(bytes, readOne)) << cut;
        bytes = table;
        const int32_t tableEnd = cut + 4;
        std::memcpy(bytes.data() + 2, &tableEnd, 4);
        EXPECT_FALSE(ReadFrom(bytes, readTable)) << cut;
    }
}

TEST(TemplateChunkFile, MalformedChunksFail)
{
    // `what` names the case in a failure message; `build` writes its chunks into an empty builder.
    struct CASE {
        const char* what;
        std::function<void(BUILDER&)> build;
    };
    const std::vector<CASE> cases = {
        {"slot number past the last slot",
         [](BUILDER& b) {
             b.Begin(objCHUNK_MATERIALS);
             b.U32(1);
             b.Begin(objCHUNK_MATERIAL);
             b.Begin(objCHUNK_MTL_SLOTS);
             b.U32(1);
             // The last slot is 25, so 26 is the first number that has to be refused; the rest of
             // the record is well formed.
             b.U8(26);
             b.U32(1);
             b.Str("x");
             b.End();
             b.EndMarker();
             b.End();
             b.End();
             b.EndMarker();
         }},
        {"777 count above 26",
         [](BUILDER& b) {
             b.Begin(objCHUNK_MATERIALS);
             b.U32(1);
             b.Begin(objCHUNK_MATERIAL);
             b.Begin(objCHUNK_MTL_SLOT_VALUES);
             // All 27 values are really stored, so the failure must come from the limit on the
             // count and not from running out of data.
             b.U32(27);
             for (int i = 0; i < 27; ++i)
                 b.U32(1);
             b.End();
             b.EndMarker();
             b.End();
             b.End();
             b.EndMarker();
         }},
        {"missing 765",
         [](BUILDER& b) {
             b.Begin(objCHUNK_MATERIALS);
             b.U32(2);
             b.Begin(objCHUNK_MATERIAL);
             b.EndMarker();
             b.End();
             // The table promises two materials, but a name chunk stands where the second 765
             // should be.
             b.Begin(objCHUNK_MTL_NAME);
             b.CStr("stray");
             b.End();
             b.EndMarker();
             b.End();
             b.EndMarker();
         }},
        {"no end marker after the materials",
         [](BUILDER& b) {
             b.Begin(objCHUNK_MATERIALS);
             b.U32(1);
             b.Begin(objCHUNK_MATERIAL);
             b.EndMarker();
             b.End();
             b.End();
             // Another chunk stands where the end marker belongs.
             b.Begin(objCHUNK_BOUNDS);
             b.End();
         }},
        {"material count beyond the chunk",
         [](BUILDER& b) {
             b.Begin(objCHUNK_MATERIALS);
             // The chunk ends after its count. The markers behind it supply enough bytes to read
             // on, so the error has to come from the chunk's end rather than from the end of the
             // file; several cases below use the same trick.
             b.U32(1000);
             b.End();
             for (int i = 0; i < 2000; ++i)
                 b.EndMarker();
         }},
        {"mesh count beyond the chunk",
         [](BUILDER& b) {
             b.Begin(objCHUNK_COLLISION_LIST);
             b.U32(5);
             b.Begin(objCHUNK_COLLISION_MESH);
             b.End();
             b.End();
             for (int i = 0; i < 10; ++i)
                 b.EndMarker();
         }},
        {"mesh past its list",
         [](BUILDER& b) {
             b.Begin(objCHUNK_COLLISION_LIST);
             // The list ends right after its count, so the mesh that follows is outside it and
             // must not be taken as its entry.
             b.U32(1);
             b.End();
             b.Begin(objCHUNK_COLLISION_MESH);
             b.U32(3);
             b.End();
         }},
        {"matrices beyond their chunk",
         [](BUILDER& b) {
             b.Begin(objCHUNK_MATRIX_TABLE);
             b.Begin(objCHUNK_MATRICES);
             // Two matrices are announced and 16 floats, one matrix, lie inside the chunk. The 16
             // floats for the second follow after its end.
             b.U32(2);
             for (int i = 0; i < 16; ++i)
                 b.F32(1.0f);
             b.End();
             for (int i = 0; i < 16; ++i)
                 b.F32(1.0f);
             b.EndMarker();
             b.End();
         }},
        {"missing 745",
         [](BUILDER& b) {
             b.Begin(objCHUNK_ANIM);
             b.U32(1);
             b.Begin(objCHUNK_MTL_NAME);
             b.U32(0);
             b.End();
             b.EndMarker();
             b.End();
         }},
        {"lod count beyond the chunk",
         [](BUILDER& b) {
             b.Begin(objCHUNK_LOD_TABLE);
             // The 16-bit count is written low byte first. Four bytes of items follow inside the
             // chunk and four more behind it.
             const uint16_t count = 3;
             b.U8(uint8_t(count));
             b.U8(0);
             b.U32(0);
             b.End();
             b.U32(0);
         }},
    };
    for (const CASE& c : cases) {
        BUILDER b;
        c.build(b);
        const BYTES bytes = b.Take();
        objTEMPLATE tpl;
        tpl.AdoptRoot(objtest::CrateTree());
        bool error = false;
        const bool ok = ReadFrom(bytes, [&](fioFILE& f) {
            // A matrix table is recognised here, because its reader needs the header opened.
            // Otherwise the readers run in turn: those whose chunk is absent pass it on, and the
            // one that owns the malformed chunk fails and ends the chain.
            fioCHUNK list;
            bool result = true;
            if (objChunkPeek(f, objCHUNK_MATRIX_TABLE, list))
                result = tpl.ReadMatrixTable(f);
            else
                result = tpl.ReadMaterialTable(f) && tpl.ReadObjectTracks(f) && tpl.ReadCollisionMeshes(f) &&
                         tpl.ReadLodTable(f) && tpl.SkipLegacyBounds(f);
            // Read inside the callback, since the file no longer exists once ReadFrom returns.
            error = f.HasError();
            return result;
        });
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(error) << c.what;
    }
}

TEST(TemplateChunkFile, ShapeCacheDataPastTheirRecordAreDropped)
{
    // Two records: the first's byte count runs past it, the second is whole.
    BUILDER b;
    // A record is 45 bytes: two counts (8), vertex sum (12), node index (2), info (16), byte count
    // (4) and 3 data bytes. The first record claims 1000 data bytes where 3 remain.
    b.Begin(objCHUNK_COLLISION_LIST);
    b.U32(2);
    for (int32_t r = 0; r < 2; ++r) {
        b.Begin(objCHUNK_COLLISION_MESH);
        b.U32(12);                    // faces
        b.U32(8);                     // vertices
        for (int i = 0; i < 3; ++i)   // vertex sum
            b.F32(1.0f);
        b.U8(uint8_t(4 + r));   // node index, 16 bits
        b.U8(0);
        for (int i = 0; i < 4; ++i)   // info
            b.F32(0.5f);
        b.U32(r == 0 ? 1000 : 3);   // byte count
        for (int i = 0; i < 3; ++i)
            b.U8(uint8_t(7 + i));
        b.End();
    }
    b.End();
    const BYTES bytes = b.Take();
    objTEMPLATE tpl;
    // An oversized byte count is no read error: the record keeps its other fields and loses its
    // data. The second record still reads correctly, so reading resumes at the end of the first
    // chunk and not after the 1000 bytes it claimed.
    ASSERT_TRUE(ReadFrom(bytes, [&](fioFILE& f) { return tpl.ReadCollisionMeshes(f); }));
    ASSERT_EQ(tpl.collisionMeshes.Count(), 2);
    const cdtMESH& cut = *tpl.collisionMeshes[0];
    EXPECT_EQ(cut.faceCount, 12);
    EXPECT_EQ(cut.nodeIndex, 4);
    EXPECT_TRUE(cut.bytes.IsEmpty());
    const cdtMESH& whole = *tpl.collisionMeshes[1];
    EXPECT_EQ(whole.nodeIndex, 5);
    EXPECT_EQ(whole.info[3], 0.5f);
    ASSERT_EQ(whole.bytes.Count(), 3);
    EXPECT_EQ(whole.bytes[2], 9);
}

TEST(TemplateChunkFile, TrackRecordsActOnTheirObjects)
{
    m3dOBJECT* object = m3dOBJECT::Create();
    object->CreateGeometry();
    m3dMATR local;
    // Position (4, 5, 6), a turn of 90 degrees and a different scale per axis, so mixed-up axes
    // are noticed when the matrix is taken apart.
    local.SetPosEulerScale(4.0f, 5.0f, 6.0f, 0.0f, 90.0f, 0.0f, 2.0f, 3.0f, 4.0f);
    object->AllocLocalMatrix() = local;

    // No base transform stored: it comes from the object's local matrix.
    objTRACK bare;
    objApplyTrackRecord(bare, object);
    EXPECT_TRUE(bare.flags & objTRACK_CONSTANT);
    EXPECT_FLOAT_EQ(bare.pos.x, 4.0f);
    EXPECT_FLOAT_EQ(bare.pos.z, 6.0f);
    EXPECT_NEAR(bare.scale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(bare.scale.y, 3.0f, 1e-5f);
    EXPECT_NEAR(bare.scale.z, 4.0f, 1e-5f);
    // The rotation is compared as a matrix, which does not depend on how rot stores it. The
    // expected matrix has scale 1, so this also shows that the object's scale was taken out of the
    // rotation.
    m3dMATR turned;
    bare.rot.ToMatrix(turned);
    m3dMATR expected;
    expected.SetPosEulerScale(0.0f, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(turned.m[r][k], expected.m[r][k], 1e-5f) << r << "," << k;

    // A stored base transform stays; a visibility track sets the opacity.
    objTRACK stored;
    // objTRACK_CONSTANT says that the record has its own base transform, so pos stays 0 instead of
    // becoming the object's 4.
    stored.flags = objTRACK_CONSTANT | objTRACK_VIS;
    stored.visibility = 0.5f;
    objApplyTrackRecord(stored, object);
    EXPECT_EQ(stored.pos.x, 0.0f);
    // Opacity sits in the top byte of the colour: 0.5 * 255 = 127.5 is cut to 127. The 0x400 bit
    // is set along with an opacity below full.
    EXPECT_EQ(object->geom->constantColor >> 24, 127u);
    EXPECT_TRUE(object->flags64[1] & 0x400);
    // 0.999 * 255 = 254.7 would be cut to 254; the expected 255 means that values this close to 1
    // count as fully opaque. The bit set by the previous call must be cleared again.
    stored.visibility = 0.999f;
    objApplyTrackRecord(stored, object);
    EXPECT_EQ(object->geom->constantColor >> 24, 255u);
    EXPECT_FALSE(object->flags64[1] & 0x400);

    // A hidden object keeps its opacity.
    object->flags64[1] |= 0x8;
    stored.visibility = 0.0f;
    objApplyTrackRecord(stored, object);
    EXPECT_EQ(object->geom->constantColor >> 24, 255u);
    m3dOBJECT::DeleteTree(object);
}

TEST(TemplateChunkFile, SwapFileTablesExchangesBothTables)
{
    // b has no tables at first, so after the exchange a is left with none; both the materials and
    // the tracks move in one call.
    objTEMPLATE a, b;
    FillMaterials(a);
    AnimOf(a).tracks.Resize(4);
    b.SwapFileTables(a);
    EXPECT_EQ(a.GetMaterialCount(), 0);
    EXPECT_EQ(a.GetTrackCount(), 0);
    EXPECT_EQ(b.GetMaterialCount(), 2);
    EXPECT_EQ(b.GetTrackCount(), 4);
    // The swap does not link the materials to their new holder, unlike ReadMaterialTable, which
    // sets this pointer. Code that follows `table` must not expect it to be set after a swap.
    EXPECT_EQ(b.GetMaterial(0)->table, nullptr);
}

}   // namespace
