// The grass batches' instanced draws: the meshes as vertex lists, the
// draw's format and the draw of a view's batches.
#include "engine/env/grass/grs_draw.h"

#include <algorithm>

#include "engine/draw/vid_rend_driver.h"
#include "engine/env/grass/grs_entity.h"
#include "engine/env/services/grs_system.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// As many corners as a uint16_t index can address.
constexpr int32_t kGrassDrawMaxCorners = 65536;

// The texture of the object's first part's base layer; null for none.
txmTEXTURE* GrassDrawTexture(const m3dOBJECT& object)
{
    const m3dGEOM_PARTS* parts = object.GetParts();
    if (!parts || parts->count == 0 || !parts->items[0])
        return nullptr;
    // A part without a base layer gives a negative index and so a null texture.
    const vidMTL_LAYERS& layers = parts->items[0]->layers;
    const int32_t base = layers.FindIndexByKind(vidMTL_BASE, 0, false);
    return base >= 0 ? layers[base].texture[0] : nullptr;
}

}   // namespace

bool grsBuildDrawMesh(const m3dOBJECT* object, grsDRAW_MESH& out)
{
    // Emptied before the checks, so a reused mesh holds nothing old when false is returned.
    out.vertices.Clear();
    out.indices.Clear();
    out.texture = nullptr;
    if (!object || object->faceCount <= 0)
        return false;
    // Whole faces only: 65,536 / 3 gives 21,845 faces, or 65,535 corners, whose last index 65,534
    // fits a uint16_t. Faces beyond that are left out.
    const int32_t faces = std::min(object->faceCount, kGrassDrawMaxCorners / 3);
    out.vertices.Reserve(faces * 3);
    out.indices.Reserve(faces * 3);
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t index = object->GetFaceVertexIndex(f, c);
            // Starting values keep the corner defined, with an upward normal, should a getter
            // leave its output unwritten.
            m3dV position{0.0f, 0.0f, 0.0f}, normal{0.0f, 1.0f, 0.0f};
            m3dV2 uv{0.0f, 0.0f};
            object->GetVertex(index, position);
            object->GetNormal(index, normal);
            object->GetFaceTexCoord(f, c, 0, uv);
            // Pushed before its vertex, so the count is that vertex's own index. Corners are not
            // shared between faces and the indices simply run 0, 1, 2 and on.
            out.indices.Push(uint16_t(out.vertices.Count()));
            out.vertices.Push(
                grsDRAW_VERTEX{{position.x, position.y, position.z}, {normal.x, normal.y, normal.z}, {uv.u, uv.v}});
        }
    out.texture = GrassDrawTexture(*object);
    return true;
}

const vidFVF_DESCR* grsDrawFormat()
{
    vidFVF_TABLE* table = vidGetFormatTable();
    const uint64_t word = grsMESH_ELEMENTS | grsINSTANCE_ELEMENTS;
    const vidFVF_DESCR* format = table ? table->GetFormat(word, 0, grsMESH_ELEMENTS, grsINSTANCE_ELEMENTS) : nullptr;
    // The layout must be the records' and the vertices' own, or the device
    // would read them out of step.
    if (!format || format->streamStride[0] != sizeof(grsDRAW_VERTEX) ||
        format->streamStride[vidFVF_INSTANCE_STREAM] != sizeof(grsPACKED_INSTANCE))
        return nullptr;
    return format;
}

int32_t grsDrawView(vidREND_DRIVER& driver, const m3dCAMERA&, int32_t)
{
    grsGRASS* grass = grsGetGrass();
    const vidDRIVER* video = vidGetDriver();
    if (!grass || !video || video->GetCurrentSettings().renderGrass == 0)
        return 0;
    int32_t count = 0;
    m3dOBJECT* const* objects = grsSYSTEM::GetDrawList(count);
    vidDRIVER_DYNGEOM_BUFFER* buffer = vidGetDynGeom();
    // The format is looked up only with a non-empty list and a buffer, so the one null test below
    // covers all three cases.
    const vidFVF_DESCR* format = count > 0 && buffer ? grsDrawFormat() : nullptr;
    if (!format)
        return 0;
    // Must be the same word grsDrawFormat asks for, or the pass and the vertex layout would
    // disagree. The record takes it as two 32-bit halves.
    const uint64_t word = grsMESH_ELEMENTS | grsINSTANCE_ELEMENTS;
    driver.SetWorldMatrix(nullptr);
    int32_t drawn = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The list holds render objects; the entity's sorted map leads from each to its batch, and
        // the batch's type to the mesh.
        const grsBATCH* batch = grass->GetBatchOf(objects[i]);
        const grsDRAW_MESH* mesh = batch ? grass->GetDrawMesh(batch->type) : nullptr;
        // An empty stream is normal here: AdoptBatches leaves one when a batch's records could not
        // be read.
        if (!mesh || mesh->indices.Count() == 0 || batch->packed.Count() == 0 || !batch->renderState)
            continue;
        vidONE_OFF_DRAW draw;
        if (!driver.BuildOneOffRecord(draw, vidPASS_INDEX_GRASS, batch->renderState, uint32_t(word),
                                      uint32_t(word >> 32), vidOBJ_COORD_WORLD, vidBLOCK_MAIN))
            continue;
        // The texture goes into the record before it is applied, as the draw depends on the
        // applied record.
        draw.object.mtl.base.tex.Assign(mesh->texture);
        if (!driver.ApplyOneOffRecord(draw, objects[i]))
            continue;
        // The instance count is the whole stream, cut instances included. Cutting only clears a
        // bit in an instance's state byte, which travels with the stream.
        if (vidDynGeomDrawInstanced(*buffer, format, vidDYNGEOM_TRIANGLE_LIST, mesh->vertices.Data(),
                                    uint32_t(sizeof(grsDRAW_VERTEX)), mesh->vertices.Count(), mesh->indices.Data(),
                                    mesh->indices.Count(), batch->packed.Data(), uint32_t(sizeof(grsPACKED_INSTANCE)),
                                    batch->packed.Count()))
            ++drawn;
    }
    return drawn;
}
