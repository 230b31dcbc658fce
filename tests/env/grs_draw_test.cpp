// The grass draw's data: a grass mesh as the vertex list the draw copies,
// and the draw's format, whose instance stream must lay the 16-byte
// instance records out as they are stored.
#include "engine/env/grass/grs_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "engine/env/grass/grs_batch.h"
#include "engine/obj/m3d_object.h"

namespace {

TEST(GrsDraw, AMeshBecomesThreeCornersAFaceWithItsPositionsNormalsAndFirstTextureSet)
{
    // Two triangles sharing an edge: the list keeps a corner per face.
    m3dOBJECT* blade = m3dOBJECT::Create();
    blade->CreateGeometry();
    blade->ResizePositions(4);
    blade->ResizeTexCoordSet(0, 4);
    blade->ResizeFaces(2);
    const m3dV corners[4] = {{-0.1f, 0, 0}, {0.1f, 0, 0}, {0.1f, 0.5f, 0}, {-0.1f, 0.5f, 0}};
    const m3dV2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        blade->SetVertex(i, corners[i]);
        blade->SetTexCoord(0, i, uv[i]);
    }
    const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t c = 0; c < 3; ++c)
            blade->SetFaceVertexIndex(f, c, faces[f][c]);
    blade->EnsureNormals();

    grsDRAW_MESH mesh;
    ASSERT_TRUE(grsBuildDrawMesh(blade, mesh));
    ASSERT_EQ(mesh.vertices.Count(), 6);
    ASSERT_EQ(mesh.indices.Count(), 6);
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const grsDRAW_VERTEX& v = mesh.vertices[mesh.indices[3 * f + c]];
            const int32_t corner = faces[f][c];
            EXPECT_FLOAT_EQ(v.position[0], corners[corner].x) << f << " " << c;
            EXPECT_FLOAT_EQ(v.position[1], corners[corner].y) << f << " " << c;
            EXPECT_FLOAT_EQ(v.uv[0], uv[corner].u) << f << " " << c;
            EXPECT_FLOAT_EQ(v.uv[1], uv[corner].v) << f << " " << c;
            // The quad faces along z.
            EXPECT_NEAR(std::abs(v.normal[2]), 1.0f, 1e-4f) << f << " " << c;
        }
    // No texture on a mesh without parts.
    EXPECT_EQ(mesh.texture, nullptr);

    // Nothing to draw of a node without faces, or of none.
    m3dOBJECT* empty = m3dOBJECT::Create();
    EXPECT_FALSE(grsBuildDrawMesh(empty, mesh));
    EXPECT_EQ(mesh.vertices.Count(), 0);
    EXPECT_FALSE(grsBuildDrawMesh(nullptr, mesh));
    delete empty;
    delete blade;
}

TEST(GrsDraw, TheInstanceStreamReadsTheStoredRecordsAsTheyLie)
{
    vidFVF_TABLE table;
    vidSetFormatTable(&table);
    const vidFVF_DESCR* format = grsDrawFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(format->IsInstanced());
    EXPECT_EQ(format->streamStride[0], sizeof(grsDRAW_VERTEX));
    EXPECT_EQ(format->streamStride[vidFVF_INSTANCE_STREAM], sizeof(grsPACKED_INSTANCE));
    // The mesh: position, normal and first texture set in stream 0.
    const vidFVF_ELEMENT& position = format->elements[0];
    const vidFVF_ELEMENT& normal = format->elements[3];
    const vidFVF_ELEMENT& uv = format->elements[vidFVF_FIRST_TEXTURE];
    EXPECT_EQ(position.stream, 0);
    EXPECT_EQ(normal.offset, offsetof(grsDRAW_VERTEX, normal));
    EXPECT_EQ(uv.offset, offsetof(grsDRAW_VERTEX, uv));
    // The records: position and seed, the four bytes, the colour.
    struct {
        int set;
        size_t offset, size;
    } const sets[] = {
        {1, offsetof(grsPACKED_INSTANCE, position), 8},
        {2, offsetof(grsPACKED_INSTANCE, tilt), 4},
        {3, offsetof(grsPACKED_INSTANCE, colour), 4},
    };
    for (const auto& s : sets) {
        const vidFVF_ELEMENT& e = format->elements[vidFVF_FIRST_TEXTURE + s.set];
        EXPECT_EQ(e.stream, vidFVF_INSTANCE_STREAM) << s.set;
        EXPECT_EQ(e.offset, s.offset) << s.set;
        EXPECT_EQ(e.size, s.size) << s.set;
        EXPECT_EQ(e.components, 4) << s.set;
    }
    vidSetFormatTable(nullptr);
    EXPECT_EQ(grsDrawFormat(), nullptr);
}

}   // namespace
