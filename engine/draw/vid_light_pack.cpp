/*
 * Rebuilds the shared light table from the light manager's snapshots, turning light descriptions
 * into records of floats. FillLightTable resets the table, then packs a group's shadow snapshot
 * into its first list and its light snapshot into its second. Both go through PackLightList, which
 * has PackLight write one record per light and pads the places left over.
 */
#include "engine/draw/vid_light_pack.h"

#include <algorithm>

#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene_lights.h"

namespace {

// Packs count descriptions into places, then pads up to used places.
void PackLightList(const objLIGHT_DESC* descs, int32_t count, int32_t used, vidLIGHT_RECORD* places)
{
    // k runs on through both loops: 2 lights with 4 used places fill 0 and 1 and pad 2 and 3. With
    // a count of 0 descs is not read and may be null.
    int32_t k = 0;
    for (; k < count && k < vidLIGHT_PLACES; ++k)
        PackLight(descs[k], places[k]);
    for (; k < used; ++k)
        places[k] = vidLightPaddingRecord();
}

}   // namespace

int32_t vidShaderLightType(int32_t recordType)
{
    switch (recordType) {
    case objLIGHT_REC_SPOT: return objLIGHT_SPOT;
    case objLIGHT_REC_NO_POSITION: return objLIGHT_DIRECT;
    default:   // point, tube, box
        return objLIGHT_POINT;
    }
}

void PackLight(const objLIGHT_DESC& light, vidLIGHT_RECORD& record)
{
    float* v = record.v;
    m3dV dir = light.GetDirection();
    dir.NormalizeOrUp();
    const bool directional = light.type == objLIGHT_DIRECT;
    if (directional) {
        // Directional lights store the reversed direction with 0 in v[3]; others store their
        // position with 1 there.
        v[0] = -dir.x;
        v[1] = -dir.y;
        v[2] = -dir.z;
        v[3] = 0.0f;
    } else {
        const m3dV pos = light.GetPosition();
        v[0] = pos.x;
        v[1] = pos.y;
        v[2] = pos.z;
        v[3] = 1.0f;
    }

    const float intensity = light.intensity[0] * light.intensity[1];
    v[4] = light.r * intensity;
    v[5] = light.g * intensity;
    v[6] = light.b * intensity;
    // Brightness is weighed after the intensity is applied: scaled colour (1, 0.5, 0) gives 0.595.
    v[15] = 0.3f * v[4] + 0.59f * v[5] + 0.11f * v[6];

    if (light.type == objLIGHT_POINT || directional) {
        v[7] = 1.0f;
        v[11] = 0.0f;
    } else {
        vidSpotTerms(light.coneAngle, light.coneFactor, v[11], v[7]);
    }
    v[8] = dir.x;
    v[9] = dir.y;
    v[10] = dir.z;

    // One factor scales both radii, so their ratio is kept.
    const float scale = light.radiusFactor[0] * light.radiusFactor[1];
    objLightFalloffCurve(light.baseRadius * scale, light.startRadius * scale, directional, &v[12]);
}

void FillLightTable(int32_t groupCount)
{
    vidLIGHT_TABLE& table = vidGetLightTable();
    table = vidLIGHT_TABLE{};
    // Clamped before it is stored or used, which keeps the loop inside the table's arrays.
    groupCount = std::clamp(groupCount, 0, vidLIGHT_GROUPS);
    table.groupCount = groupCount;
    const objLIGHT_MNG* mng = objLIGHT_MNG::Get();
    for (int32_t g = 0; g < groupCount; ++g) {
        int32_t firstCount = 0, secondCount = 0;
        const objLIGHT_DESC* firstDescs = nullptr;
        const objLIGHT_DESC* secondDescs = nullptr;
        // Without a manager both counts stay 0 and the lists become padding.
        if (mng) {
            const auto& shadows = mng->GetShadowSnapshot(g);
            const auto& lights = mng->GetLightSnapshot(g);
            firstCount = std::clamp(shadows.count, 0, vidLIGHT_FIRST_USED);
            secondCount = std::clamp(lights.count, 0, vidLIGHT_SECOND_USED);
            firstDescs = shadows.desc;
            secondDescs = lights.desc;
        }
        table.firstCount[g] = firstCount;
        table.secondCount[g] = secondCount;
        PackLightList(firstDescs, firstCount, vidLIGHT_FIRST_USED, table.first[g]);
        PackLightList(secondDescs, secondCount, vidLIGHT_SECOND_USED, table.second[g]);
    }
}
