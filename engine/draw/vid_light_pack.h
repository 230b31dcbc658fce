// Scene lights into shader light records: PackLight turns one light
// description into its sixteen-float record (vidLIGHT_RECORD,
// engine/video/vid_light_consts.h), FillLightTable fills the light-constant
// table from the light manager's current snapshot (objLIGHT_MNG): group g is
// camera g, its first list the shadow-map lights, its second list the
// ordinary lights, in the order of the snapshot (the order the light masks
// of GetObjectLightMask count in).
//
// Called on the thread that draws, holding the video lock.
#pragma once

#include <cstdint>

#include "engine/video/vid_light_consts.h"

struct objLIGHT_DESC;

// The light list's and shader records' type (objLIGHT_DESC::type: 0 point,
// 1 spot, 3 directional) of a scene light record's type (objLIGHT_REC_...,
// obj_scene_lights.h: 0 point, 1 spot, 2 no position, 3 tube, 4 box): the
// one place the two numberings meet. No position becomes directional (its
// third axis the direction); tubes and box lights, which shader records
// cannot describe, light as points at their position; an unknown type as
// a point.
int32_t vidShaderLightType(int32_t recordType);

// Fills record from the light: position or negated direction, colour times
// intensity, spot terms, attenuation terms (objLightFalloffCurve of the
// scaled range and start distances; a directional light 0, 0, 1) and
// luminance. Every float of the record is written.
void PackLight(const objLIGHT_DESC& light, vidLIGHT_RECORD& record);

// Zeroes the light-constant table, stores the group count (clamped to
// 0-2) and, per group, the two counts and the packed lights; unused places
// of the first four and the first 25 are padding records.
void FillLightTable(int32_t groupCount);
