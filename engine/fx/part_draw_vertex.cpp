/*
 * Turns live particles and their emitters into what the particle shader reads. A caller works out
 * a pass value from the description and the particle's age, then hands it with the emitter's batch
 * slot to the quad writer, which fills four vertices. The emitter's matrices, shader block and
 * signed intensity go separately into a constant block. Nothing is kept between calls except the
 * index table.
 */
#include "engine/fx/part_draw_vertex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/m3d/m3d_matrix.h"

namespace {

// A spline, when there is one, replaces the plain value, which then goes unread.
float PartVertexCurve(const partVALUE& value, float x)
{
    return value.spline ? value.spline->Evaluate(x) : value.value;
}

// Rows of the transpose of m: row i holds column i.
void PartVertexTransposedRows(const m3dMATR& m, float out[4][4])
{
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j)
            out[i][j] = m.m[j][i];
}

}   // namespace

uint32_t partPackVertexWord(int32_t depthByte, int32_t frameMax, int32_t batchSlot, int32_t corner)
{
    // Each field is masked before it is shifted, so a large value wraps instead of spilling into
    // its neighbour: depthByte 1, frameMax 16, slot 3 and corner 2 give 0x02031001, while a
    // frameMax of 256 packs as 0.
    return uint32_t(depthByte & 0xFF) | uint32_t(frameMax & 0xFF) << 8 | uint32_t(batchSlot & 0xFF) << 16 |
           uint32_t(corner & 3) << 24;
}

float partPassValue(const DParticles& desc, int32_t kind, float age)
{
    if (kind == partRENDER_COMMON)
        return PartVertexCurve(desc.alphaClip, age);
    if (kind == partRENDER_ALPHA_KILL)
        return PartVertexCurve(desc.bloom, age);
    return 0.0f;
}

void partWriteShaderQuad(partSHADER_VERTEX out[4], const partEMITTER& emitter, const partPARTICLE& particle,
                         float passValue, int32_t batchSlot)
{
    const DParticles* d = emitter.desc;
    const int32_t depthByte = d ? d->shaderTables.depthByte : 0;
    const int32_t frameMax = d ? d->nFrameMax : 0;
    partSHADER_VERTEX v;
    v.position[0] = particle.position.x;
    v.position[1] = particle.position.y;
    v.position[2] = particle.position.z;
    v.packed = 0;
    v.vector[0] = particle.velocity.x;
    v.vector[1] = particle.velocity.y;
    v.vector[2] = particle.velocity.z;
    v.passValue = passValue;
    v.angle = particle.angle;
    v.shaderFlags = d ? d->shaderTables.shaderFlags : 0;
    v.size = particle.size * emitter.scale * emitter.sizeDegradation;
    v.frame = particle.frame;
    v.colour = particle.color;
    v.age = particle.age;
    // The four vertices share the particle's centre and differ only in the corner bits, so
    // spreading them into a quad is left to the shader.
    for (int32_t corner = 0; corner < 4; ++corner) {
        out[corner] = v;
        out[corner].packed = partPackVertexWord(depthByte, frameMax, batchSlot, corner);
    }
}

float partEmitterIntensity(const partEMITTER& emitter, float sceneLuminance)
{
    const DParticles* d = emitter.desc;
    if (!d)
        return -1.0f;
    // The floor keeps the magnitude above zero, so the sign chosen at the return is never lost.
    float t = std::max(0.001f, PartVertexCurve(d->colorIntensity, emitter.emitterTime));
    // A NaN luminance fails the first comparison and an infinite one fails isfinite; both leave t
    // alone. Intensity 2 with luminance 10 over reference 4 becomes 5.
    if ((d->flags & partDESC_ADAPTIVE_INTENSITY) && sceneLuminance > 0.0f && d->referenceLuminance > 0.0f &&
        std::isfinite(sceneLuminance))
        t *= std::clamp(sceneLuminance / d->referenceLuminance, 0.25f, 4.0f);
    return (d->flags & partDESC_ANIM_TEX_ALIGN_SPEED) ? t : -t;
}

void partFillEmitterConstants(partEMITTER_CONSTANTS& out, const partEMITTER& emitter, const m3dMATR& view,
                              const m3dMATR& camera, float sceneLuminance)
{
    // The light registers are not written below, so this is what makes them zero.
    std::memset(&out, 0, sizeof out);
    const DParticles* d = emitter.desc;
    const bool local = (emitter.flags2 & partFLAG2_LOCAL_SPACE) != 0;
    const bool facing = !d || !(d->flags & partDESC_NO_ORIENT_TO_CAM);
    // The quad's axes, scaled by the emitter's draw scale, then into the
    // view.
    m3dMATR scaled;
    // Vectors are rows here, so the left factor applies first: orientation, then draw scale, then
    // view.
    m3dMATR::Mul(facing ? camera : emitter.localMatrix, emitter.drawMatrix, scaled);
    m3dMATR drawing;
    m3dMATR::Mul(scaled, view, drawing);
    // Only turning and scaling may remain in this matrix; the position comes through the placement
    // rows.
    drawing.m[3][0] = drawing.m[3][1] = drawing.m[3][2] = 0.0f;
    PartVertexTransposedRows(drawing, out.drawRows);
    m3dMATR placement = view;
    if (local)
        m3dMATR::Mul(emitter.localMatrix, view, placement);
    PartVertexTransposedRows(placement, out.placeRows);
    if (d)
        std::memcpy(out.block, d->shaderTables.slots, sizeof out.block);
    // Has to follow the copy, which would otherwise overwrite this slot.
    out.block[partBLOCK_EMITTER_INTENSITY] = partEmitterIntensity(emitter, sceneLuminance);
}

const uint16_t* partQuadIndexTable()
{
    // The language runs this constructor once, even when threads race to the first call. The
    // highest vertex index is 4 * 2000 - 1 = 7999, which fits 16 bits; quad 1 gets 4, 6, 5, 4, 7,
    // 6.
    static const struct PART_QUAD_TABLE {
        uint16_t indices[partQUAD_TABLE_QUADS * 6];
        PART_QUAD_TABLE()
        {
            for (int32_t q = 0; q < partQUAD_TABLE_QUADS; ++q) {
                const uint16_t b = uint16_t(4 * q);
                uint16_t* o = indices + 6 * q;
                o[0] = b, o[1] = uint16_t(b + 2), o[2] = uint16_t(b + 1);
                o[3] = b, o[4] = uint16_t(b + 3), o[5] = uint16_t(b + 2);
            }
        }
    } table;
    return table.indices;
}
