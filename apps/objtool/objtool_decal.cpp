// objtool decal: one decal collected and clipped on a template's meshes, as
// the decal manager lays it on static geometry.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "apps/objtool/objtool.h"
#include "engine/fx/fx_decal_clip.h"
#include "engine/fx/fx_decal_collect.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"

namespace {

bool ReadFloat(const char* text, float& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtof(text, &end);
    return end != text && *end == '\0' && errno == 0;
}

}   // namespace

int objtoolDecal(const char* const* args, std::FILE* out, std::FILE* err)
{
    float v[7];
    for (int i = 0; i < 7; ++i)
        if (!ReadFloat(args[1 + i], v[i])) {
            std::fprintf(err, "objtool: decal: \"%s\" is not a number\n", args[1 + i]);
            return 2;
        }
    objTEMPLATE tpl;
    if (!objtoolLoadTemplate(args[0], tpl, err))
        return 1;
    m3dV normal{v[3], v[4], v[5]};
    if (!normal.Normalize()) {
        std::fprintf(err, "objtool: decal: the normal has no direction\n");
        return 2;
    }

    // The template's meshes stand as the level's static objects; the
    // filters of an ordinary mark (facing, connection), no material filter.
    DecalProjectionContext context;
    context.flags = fxDECAL_FILTER_DISCONTINUITY | fxDECAL_FILTER_NORMAL;
    context.surfaceDirection = normal;
    context.centre = m3dV{v[0], v[1], v[2]};
    context.radius = v[6];
    // The nodes placed as the template stands: each world matrix from its
    // parent's (pre-order, parents first).
    m3dOBJECT::Walk(tpl.root, [&](m3dOBJECT* node) {
        node->UpdateWorldMatrix(node->parent, nullptr);
        return true;
    });
    if (context.centre.IsFinite() && v[6] > 0.0f) {
        m3dOBJECT::Walk(tpl.root, [&](m3dOBJECT* node) {
            fxCollectDecalObject(context, node, true);
            return true;
        });
        fxFilterDecalFaces(context, true);
    }
    if (context.staticPieces.empty()) {
        std::fputs("decal: no surface\n", out);
        return 1;
    }
    DecalBatch batch;
    int32_t pieces = 0;
    for (const DecalPiece& piece : context.staticPieces) {
        DecalClipJob job;
        job.piece = &piece;
        job.faces = &context.staticFaces;
        job.size = v[6];
        job.surfaceDirection = normal;
        // Clipped in the object's space, placed in the world.
        m3dMATR world;
        world.SetIdentity();
        if (piece.object->worldMatrix) {
            world = *piece.object->worldMatrix;
            m3dMATR inverse;
            job.centre = context.centre;
            if (world.Invert(inverse))
                inverse.TransformPoint(job.centre);
            job.scaled = true;
        } else {
            job.centre = context.centre;
        }
        job.placement = world;
        job.batch = &batch;
        if (BuildDecalGeometry(job).vertices > 0)
            ++pieces;
    }
    if (pieces == 0) {
        std::fputs("decal: no surface\n", out);
        return 1;
    }
    std::fprintf(out, "decal: %d pieces, %zu vertices, %zu indices\n", pieces, batch.vertices.size(),
                 batch.indices.size());
    return 0;
}
