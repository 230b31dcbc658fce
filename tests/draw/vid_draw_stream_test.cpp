/*
 * Checks how an object's geometry is described for upload: GetStreamQuery gives the count, element
 * size and data pointer of one kind of data, or null when the object lacks it or holds it in a
 * form the query does not cover. Format flags and skin flags on the object decide the answer
 * together with the streams present. The query objects are shared, one per kind, so asking again
 * for a kind overwrites the earlier answer, and the tests read each result before the next such
 * request. The last test holds vidGetStreamData, which answers for all kinds at once, against the
 * single queries.
 */
#include "engine/draw/vid_draw_stream.h"

#include <gtest/gtest.h>

#include "engine/obj/m3d_object.h"

namespace {

// An object with 5 vertices and 3 faces in the given position form.
struct STREAM_OBJECT {
    // The form is set before the positions and faces are sized, so that the streams are made in
    // that form.
    explicit STREAM_OBJECT(uint64_t format = 0)
    {
        object.CreateGeometry();
        object.SetFormatFlags(format);
        object.ResizePositions(5);
        object.ResizeFaces(3);
    }
    m3dOBJECT object;
};

// The sizes are three floats (12 bytes), three 16-bit numbers (6) and four 16-bit numbers (8).
TEST(VidDrawStream, PositionSizeFollowsThePositionForm)
{
    const struct {
        uint64_t format;
        uint8_t size;
    } cases[] = {
        {0, 12},
        {m3dFMT_QUANT_POSITIONS, 6},
        {m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4, 8},
        {m3dFMT_QUANT_POSITIONS4, 12},   // four components mean nothing for float positions
    };
    for (const auto& c : cases) {
        STREAM_OBJECT o(c.format);
        vidODQ* query = GetStreamQuery(&o.object, vidDATA_VERT);
        ASSERT_NE(query, nullptr) << c.format;
        EXPECT_EQ(query->elementSize, c.size) << c.format;
        EXPECT_EQ(query->count, 5);
        EXPECT_EQ(query->count2, 5);
        EXPECT_EQ(query->kind, vidDATA_VERT);
        EXPECT_EQ(query->source, &o.object);
        EXPECT_EQ(query->GetData(), o.object.GetStream(m3dSTREAM_POSITIONS));
        // The object's stream holds as many bytes as the query describes.
        EXPECT_EQ(o.object.GetStreamElementSize(m3dSTREAM_POSITIONS), c.size);
    }
}

TEST(VidDrawStream, SkinStreamsOfSkinnedObjects)
{
    STREAM_OBJECT o(m3dFMT_BYTE_WEIGHTS | m3dFMT_BYTE_BONES);
    // Not skinned: no skin data even with the streams present.
    o.object.ResizeSkinStreams(5);
    EXPECT_EQ(GetStreamQuery(&o.object, vidDATA_WEIGHTS), nullptr);
    EXPECT_EQ(GetStreamQuery(&o.object, vidDATA_INDICES), nullptr);

    // The streams are unchanged since the null answers above; the flag alone makes them skin data.
    o.object.flags |= m3dOBJ_SKIN;
    vidODQ* weights = GetStreamQuery(&o.object, vidDATA_WEIGHTS);
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->elementSize, 4);
    EXPECT_EQ(weights->count, 5);
    EXPECT_EQ(weights->GetData(), o.object.GetStream(m3dSTREAM_WEIGHTS));
    vidODQ* indices = GetStreamQuery(&o.object, vidDATA_INDICES);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->elementSize, 4);
    EXPECT_EQ(indices->GetData(), o.object.GetStream(m3dSTREAM_INDICES));
    // Each kind has its own singleton.
    EXPECT_NE(static_cast<void*>(weights), static_cast<void*>(indices));

    // Float weights take 16 bytes.
    o.object.ClearFormatFlags(m3dFMT_BYTE_WEIGHTS);
    // The stream was made for 4 bytes per vertex, 20 in all, while float weights need 16 each, 80
    // in all. It is therefore freed and made again after the format flag is cleared.
    o.object.FreeBoneWeights();
    o.object.ResizeStream(m3dSTREAM_WEIGHTS, 5);
    weights = GetStreamQuery(&o.object, vidDATA_WEIGHTS);
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->elementSize, 16);

    // A one-bone-per-vertex object has indices but no weights.
    STREAM_OBJECT compound(m3dFMT_BYTE_BONES);
    compound.object.flags |= m3dOBJ_SKIN_ALT;
    compound.object.ResizeSkinStreams(5);
    // The skin streams were sized just as for a skinned object, so it is the flag that rules the
    // weights out.
    EXPECT_EQ(GetStreamQuery(&compound.object, vidDATA_WEIGHTS), nullptr);
    ASSERT_NE(GetStreamQuery(&compound.object, vidDATA_INDICES), nullptr);

    // Indices still held as 16-bit numbers are not what the device reads.
    STREAM_OBJECT wide;
    wide.object.flags |= m3dOBJ_SKIN;
    wide.object.ResizeSkinStreams(5);
    EXPECT_EQ(GetStreamQuery(&wide.object, vidDATA_INDICES), nullptr);
}

TEST(VidDrawStream, InstanceInterleavedAndFaceData)
{
    STREAM_OBJECT o;
    EXPECT_EQ(GetStreamQuery(&o.object, vidDATA_INST), nullptr);
    EXPECT_EQ(GetStreamQuery(&o.object, vidDATA_INTERLEAVED), nullptr);

    // Seven instances of 20 bytes: the count is the raw buffer's own and has nothing to do with
    // the 5 vertices. The interleaved stream below is given only its element size, 24, and takes
    // its count from the vertices.
    ASSERT_TRUE(o.object.CreateRawBuffer(7, 20, 0));
    ASSERT_TRUE(o.object.ResizeInterleaved(24, m3dLAYOUT_NORMAL));
    vidODQ* instances = GetStreamQuery(&o.object, vidDATA_INST);
    ASSERT_NE(instances, nullptr);
    EXPECT_EQ(instances->count, 7);
    EXPECT_EQ(instances->elementSize, 20);
    EXPECT_EQ(instances->GetData(), o.object.GetStream(m3dSTREAM_RAW));
    vidODQ* interleaved = GetStreamQuery(&o.object, vidDATA_INTERLEAVED);
    ASSERT_NE(interleaved, nullptr);
    EXPECT_EQ(interleaved->count, 5);
    EXPECT_EQ(interleaved->elementSize, 24);
    EXPECT_EQ(interleaved->GetData(), o.object.GetStream(m3dSTREAM_INTERLEAVED));

    vidODQ* faces = GetStreamQuery(&o.object, vidDATA_FACE_INDICES);
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->count, 3);
    // Three 16-bit indices per face.
    EXPECT_EQ(faces->elementSize, 6);
    EXPECT_EQ(faces->GetData(), o.object.GetStream(m3dSTREAM_FACES));

    // Faces stored with 32-bit indices have no three-16-bit form.
    STREAM_OBJECT wide(m3dFMT_FACES32);
    EXPECT_EQ(GetStreamQuery(&wide.object, vidDATA_FACE_INDICES), nullptr);
}

TEST(VidDrawStream, KindsWithoutQueryAndMissingDataGiveNull)
{
    STREAM_OBJECT o;
    // Numbers outside the known kinds, negative ones included, must give null rather than reach
    // past the queries.
    for (int32_t kind : {int32_t(vidDATA_MAX), -1, 7, 100})
        EXPECT_EQ(GetStreamQuery(&o.object, kind), nullptr) << kind;
    EXPECT_EQ(GetStreamQuery(nullptr, vidDATA_VERT), nullptr);
    m3dOBJECT bare;   // no geometry at all
    for (int32_t kind = 0; kind <= vidDATA_FACE_INDICES; ++kind)
        EXPECT_EQ(GetStreamQuery(&bare, kind), nullptr) << kind;

    // A query describes the last object asked for its kind.
    STREAM_OBJECT other;
    // A count other than the 5 of the first object shows which object the shared query describes.
    other.object.ResizePositions(9);
    vidODQ* first = GetStreamQuery(&o.object, vidDATA_VERT);
    vidODQ* second = GetStreamQuery(&other.object, vidDATA_VERT);
    // Both pointers are the same query, so the first one now describes the other object too: a
    // caller must finish with an answer before asking for the same kind again.
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->count, 9);
    EXPECT_EQ(second->source, &other.object);
}

// The upload's all-kinds answer is each kind's query answer: for objects of
// every stream form the tests above use, and for one without geometry.
TEST(VidDrawStream, AllKindsAtOnceAnswerAsEachKindsQuery)
{
    STREAM_OBJECT plain;
    // Has every kind of data at once, with quantised positions, so that the filled slots are
    // compared as well as the empty ones.
    STREAM_OBJECT skinned(m3dFMT_BYTE_WEIGHTS | m3dFMT_BYTE_BONES | m3dFMT_QUANT_POSITIONS);
    skinned.object.flags |= m3dOBJ_SKIN;
    skinned.object.ResizeSkinStreams(5);
    ASSERT_TRUE(skinned.object.CreateRawBuffer(7, 20, 0));
    ASSERT_TRUE(skinned.object.ResizeInterleaved(24, m3dLAYOUT_NORMAL));
    STREAM_OBJECT wide(m3dFMT_FACES32);
    STREAM_OBJECT compound(m3dFMT_BYTE_BONES);
    compound.object.flags |= m3dOBJ_SKIN_ALT;
    compound.object.ResizeSkinStreams(5);
    m3dOBJECT bare;
    for (m3dOBJECT* o : {&plain.object, &skinned.object, &wide.object, &compound.object, &bare}) {
        vidSTREAM_DATA all[vidSTREAM_DATA_SLOTS];
        // Has to write every slot, also those without data, since the checks below expect null and
        // zeros there.
        vidGetStreamData(*o, all);
        for (int32_t slot = 0; slot < vidSTREAM_DATA_SLOTS; ++slot) {
            // A slot's number is its kind, except for the faces, whose slot has to be translated
            // into their kind.
            const int32_t kind = slot == vidSTREAM_DATA_FACES ? int32_t(vidDATA_FACE_INDICES) : slot;
            const vidODQ* query = GetStreamQuery(o, kind);
            SCOPED_TRACE(testing::Message() << "kind " << kind << " of object " << static_cast<const void*>(o));
            if (!query) {
                EXPECT_EQ(all[slot].data, nullptr);
                EXPECT_EQ(all[slot].count, 0);
                EXPECT_EQ(all[slot].elementSize, 0);
                // The comparisons below read through the query, which is null here.
                continue;
            }
            EXPECT_EQ(all[slot].data, query->GetData());
            EXPECT_EQ(all[slot].count, query->count);
            EXPECT_EQ(all[slot].elementSize, query->elementSize);
        }
    }
}

}   // namespace
