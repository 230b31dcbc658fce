// The template matrix table: counts and storage, remapping, override slots
// and the compound lookup lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/geom/cgm_bit_stream.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_template.h"

namespace {

// The x value serves as a label: it ends up in m[3][0], where the tests read it to tell which
// matrix landed where.
m3dMATR Translation(float x)
{
    m3dMATR m;
    m.SetTranslation(x, 0.0f, 0.0f);
    return m;
}

// Compares bytes, so the match must be exact, and a null matrix counts as no identity.
bool IsIdentity(const m3dMATR* m)
{
    m3dMATR id;
    id.SetIdentity();
    return m && std::memcmp(m, &id, sizeof id) == 0;
}

TEST(ObjMatrixTable, CountAndStorage)
{
    objMATRIX_TABLE none(7, objMTX_NO_MATRICES);
    // A table may know its count and hold no matrices; GetMatrix then gives null even for an index
    // below the count.
    EXPECT_EQ(none.GetMatrixCount(), 7);
    EXPECT_FALSE(none.HasStorage());
    EXPECT_EQ(none.GetMatrix(0), nullptr);

    objMATRIX_TABLE t(3, 0);
    for (int i = 0; i < 3; ++i)
        *t.GetMatrix(i) = Translation(float(i + 1));
    // Growing keeps the old matrices in place and fills the new places with identities.
    t.SetCount(5);
    EXPECT_EQ(t.GetMatrixCount(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(t.GetMatrix(i)->m[3][0], float(i + 1));
    EXPECT_TRUE(IsIdentity(t.GetMatrix(3)));
    EXPECT_TRUE(IsIdentity(t.GetMatrix(4)));
    EXPECT_EQ(t.GetMatrix(5), nullptr);
}

TEST(ObjMatrixTable, Remap)
{
    objMATRIX_TABLE t(3, 0);
    for (int i = 0; i < 3; ++i)
        *t.GetMatrix(i) = Translation(float(i + 1));
    // to[i] is the new place of old matrix i, with one entry for each matrix held before the call.
    // Here 0 and 1 swap, and the third is dropped because place 5 lies outside the new count of 2.
    const int32_t to[3] = {1, 0, 5};
    t.Remap(to, 2);
    ASSERT_EQ(t.GetMatrixCount(), 2);
    EXPECT_FLOAT_EQ(t.GetMatrix(0)->m[3][0], 2.0f);
    EXPECT_FLOAT_EQ(t.GetMatrix(1)->m[3][0], 1.0f);
    EXPECT_EQ(t.GetMatrix(2), nullptr);

    // A place nothing moves to is an identity, not stale memory.
    const int32_t spread[2] = {2, -1};
    t.Remap(spread, 3);
    EXPECT_TRUE(IsIdentity(t.GetMatrix(0)));
    EXPECT_TRUE(IsIdentity(t.GetMatrix(1)));
    EXPECT_FLOAT_EQ(t.GetMatrix(2)->m[3][0], 2.0f);
}

TEST(ObjMatrixTable, Overrides)
{
    objMATRIX_TABLE t(300, objMTX_NO_MATRICES);
    // Slots are sized from the matrix count but capped at 250, so a count of 300 gives slots 0 to
    // 249. They need no matrix storage.
    t.SizeOverrides();
    ASSERT_EQ(t.GetOverrideCount(), 250);
    EXPECT_EQ(t.GetOverrideTag(249), objMTX_TAG_UNSET);
    EXPECT_EQ(t.GetOverride(249), nullptr);
    EXPECT_TRUE(t.SetOverride(249, Translation(4.0f), 3));
    // Setting a slot again replaces both matrix and tag.
    EXPECT_TRUE(t.SetOverride(249, Translation(6.0f), 5));
    EXPECT_FALSE(t.SetOverride(250, Translation(1.0f), 1));
    EXPECT_FALSE(t.SetOverride(-1, Translation(1.0f), 1));
    ASSERT_NE(t.GetOverride(249), nullptr);
    EXPECT_FLOAT_EQ(t.GetOverride(249)->m[3][0], 6.0f);
    EXPECT_EQ(t.GetOverrideTag(249), 5);

    t.SetCount(10);   // shrinking frees the slots past the count
    // The slots follow the count when SizeOverrides runs, so it is called again after each
    // SetCount.
    t.SizeOverrides();
    EXPECT_EQ(t.GetOverrideCount(), 10);
    t.SetCount(0);
    t.SizeOverrides();
    EXPECT_EQ(t.GetOverrideCount(), 0);
}

// root { skin (compound skin), merged (parts in compounds 4, 7, 9) { plain } }
TEST(ObjMatrixTable, CompoundLookups)
{
    m3dOBJECT* root = new m3dOBJECT();
    m3dOBJECT* skin = new m3dOBJECT();
    m3dOBJECT* merged = new m3dOBJECT();
    m3dOBJECT* plain = new m3dOBJECT();
    root->AddChild(skin);
    root->AddChild(merged);
    merged->AddChild(plain);
    // The lookups are keyed by nodeIndex, so the numbering has to be done before BuildLookups.
    m3dOBJECT::Renumber(root, 0);
    skin->flags |= m3dOBJ_SKIN_ALT;
    merged->flags |= m3dOBJ_PARTS_IN_COMPOUNDS;
    merged->CreateGeometry();
    m3dGEOM_PARTS* parts = merged->NewParts();
    parts->Resize(3);
    const int16_t compound[3] = {4, 7, 9};
    for (int i = 0; i < 3; ++i)
        parts->items[i]->index = compound[i];

    objTEMPLATE tpl;
    tpl.root = root;
    objMATRIX_TABLE* t = tpl.ReplaceMatrixTable(4, 0);
    t->BuildLookups(tpl);
    EXPECT_TRUE(t->GetFlags() & objMTX_LOOKUPS);
    EXPECT_EQ(t->GetCompoundSkins(), std::vector<uint16_t>{uint16_t(skin->nodeIndex)});
    // The compounds of a node's parts lie one after another in a shared flat list, closed by
    // objMTX_LIST_END.
    EXPECT_EQ(t->GetPartCompoundList(), (std::vector<uint16_t>{4, 7, 9, objMTX_LIST_END}));
    const std::vector<int32_t>& start = t->GetPartCompoundStart();
    // Indexed by nodeIndex and only as long as the last node with such parts requires. An entry is
    // the offset of the node's run in the flat list, 0 for the first, or -1 for a node without
    // one.
    ASSERT_EQ(start.size(), size_t(merged->nodeIndex) + 1);
    EXPECT_EQ(start[size_t(merged->nodeIndex)], 0);
    for (size_t i = 0; i < start.size(); ++i) {
        if (int(i) != merged->nodeIndex) {
            EXPECT_EQ(start[i], -1) << i;
        }
    }
    EXPECT_EQ(t->GetPartCompounds(plain->nodeIndex), nullptr);
    ASSERT_NE(t->GetPartCompounds(merged->nodeIndex), nullptr);
    EXPECT_EQ(t->GetPartCompounds(merged->nodeIndex)[2], 9);

    // Replacing deletes the old table; the template deletes the last one.
    EXPECT_NE(tpl.ReplaceMatrixTable(2, objMTX_NO_MATRICES), nullptr);
    // The tree is deleted by hand while the template is still alive, so the template has to let go
    // of it first.
    tpl.root = nullptr;
    m3dOBJECT::DeleteTree(root);
}

// The chunk list of chunk 773, written chunk by chunk, then read back.
class MatrixChunks : public ::testing::Test {
protected:
    // There is a single m_chunk, so chunks are written one after another and cannot be nested.
    void Begin(uint16_t id) { m_file.BeginChunk(id, &m_chunk); }
    void End() { m_file.EndChunk(&m_chunk); }
    void U32(uint32_t v) { m_file.WriteSwapped(&v, 4, 4); }
    void Matrices(int n)
    {
        for (int i = 0; i < n; ++i) {
            m3dMATR m = Translation(float(i + 1));
            m_file.WriteSwapped(m.m, int32_t(sizeof m), 4);
        }
    }
    // Reads the list written so far.
    bool Read()
    {
        // The chunk ends are patched on closing, so the bytes may be copied only after it. That
        // also makes Read the last step of a test, as nothing can be written afterwards.
        EXPECT_TRUE(m_file.Close());
        m_bytes.assign(m_file.GetBuffer(), m_file.GetBuffer() + m_file.GetSize());
        fioFILE_MEM in;
        in.OpenBuffer(m_bytes.data(), int32_t(m_bytes.size()), fioFLAG_READ);
        return objReadMatrixTableChunks(in, m_tpl);
    }
    void SetUp() override { ASSERT_TRUE(m_file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS)); }

    fioFILE_MEM m_file;
    fioCHUNK m_chunk;
    std::vector<uint8_t> m_bytes;
    objTEMPLATE m_tpl;
};

TEST_F(MatrixChunks, LaterChunkReplacesEarlier)
{
    // This form holds a count and the matrices; the objCHUNK_MATRICES_FLAGS form further down has
    // a word of flags between the two.
    Begin(objCHUNK_MATRICES);
    U32(2);
    Matrices(2);
    End();
    Begin(objCHUNK_MATRICES_784);
    U32(99);
    End();
    Begin(999);   // unknown: stepped over
    U32(5);
    End();
    Begin(objCHUNK_MATRICES_FLAGS);
    U32(3);
    U32(0);
    Matrices(3);
    End();
    m_file.WriteEndChunk();
    ASSERT_TRUE(Read());
    ASSERT_NE(m_tpl.matrixTable, nullptr);
    // The table comes from the last matrix chunk, not the first with its 2 matrices, and the
    // chunks in between did not end the reading.
    EXPECT_EQ(m_tpl.matrixTable->GetMatrixCount(), 3);
    EXPECT_FLOAT_EQ(m_tpl.matrixTable->GetMatrix(2)->m[3][0], 3.0f);
}

TEST_F(MatrixChunks, FlagsKeepNoMatrices)
{
    // Here the flags are single bits after the count, and no matrices follow them because
    // objMTX_NO_MATRICES is among the flags set.
    Begin(objCHUNK_MATRICES_BITS);
    U32(40);
    cgmBIT_STREAM bits;
    bits.Open(m_file, true);
    bits.WriteBit(true);
    bits.WriteBit(true);
    bits.WriteBit(false);
    // Bits are gathered before they are written, so they must be flushed before End records where
    // the chunk stops.
    bits.Flush();
    End();
    m_file.WriteEndChunk();
    ASSERT_TRUE(Read());
    ASSERT_NE(m_tpl.matrixTable, nullptr);
    EXPECT_EQ(m_tpl.matrixTable->GetMatrixCount(), 40);
    EXPECT_EQ(m_tpl.matrixTable->GetFlags(), objMTX_NO_MATRICES | 0x2u);
    EXPECT_FALSE(m_tpl.matrixTable->HasStorage());
}

TEST_F(MatrixChunks, BadInputFails)
{
    // Count beyond the bytes present.
    Begin(objCHUNK_MATRICES);
    // The count promises 1000 matrices and only one follows. The read must fail without leaving a
    // partly filled table on the template.
    U32(1000);
    Matrices(1);
    End();
    m_file.WriteEndChunk();
    EXPECT_FALSE(Read());
    EXPECT_EQ(m_tpl.matrixTable, nullptr);
}

TEST_F(MatrixChunks, TruncatedListFails)
{
    Begin(objCHUNK_MATRICES);
    U32(2);
    Matrices(2);
    End();
    m_file.WriteEndChunk();
    ASSERT_TRUE(m_file.Close());
    // Every cut short of the whole list fails without a table.
    const int whole = m_file.GetSize();
    // The cuts run from no bytes at all to one byte short. The longest ones keep the matrix chunk
    // whole and damage only the end marker, so a list without its complete marker must fail as
    // well and leave no table behind.
    for (int keep = 0; keep < whole; ++keep) {
        fioFILE_MEM in;
        std::vector<uint8_t> bytes(m_file.GetBuffer(), m_file.GetBuffer() + keep);
        in.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), keep, fioFLAG_READ);
        EXPECT_FALSE(objReadMatrixTableChunks(in, m_tpl)) << keep;
        EXPECT_EQ(m_tpl.matrixTable, nullptr) << keep;
    }
}

}   // namespace
