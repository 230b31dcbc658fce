// Decal types: the named descriptions of the marks laid on surfaces, classes
// of the registry "scorch_marks" (scr_registry.h) under the base "scr_base".
//
// A type says how large a mark is, which textures it may use, how it is
// rotated, how far away it is still made, how it fades and animates and
// which surfaces it covers:
//
//   bullet_hole {
//       parentDesc = "scr_base"
//       texture = ["bullet_hole_a", "bullet_hole_b"]
//       create_data = { small = { weight = 3; radRange = [0.02, 0.03] }
//                       large = { radRange = [0.04, 0.05] } }
//       rotAngle = { value = 0; disp = 180 }
//       degParams = { start = 10; end = 30 }
//       decalColor = [0, 255, 2, 0]          // time, frame pairs
//   }
//
// Every key keeps the current value (the parent's) when it is missing.
// "create_data" replaces the size entries by its sub-sections, weights
// normalised by 0.0001 + their sum; without entries a size is drawn from
// radiusMin..radiusMax. "distOff" and "degParams.end" both set the distance
// limit (the section's, read later, wins); a limit of 0 or less never
// refuses. "decalColor" and "scale.spline" are flat (time, value) arrays
// read into curves each type owns (an odd last number is ignored).
// "default" names the fallback type: a registered one of that name (any
// letter case) is parsed first (ListSources) and shared; an unknown name
// leaves the fallback as it was.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_spline.h"

class psARRAY;

// One weighted size range of a type: the share of marks (normalised) and
// the range their size is drawn from.
struct scrSIZE_ENTRY {
    float weight = 1.0f;
    float min = 0.1f;
    float max = 0.2f;
};

class scrBASE : public dscDESC {
public:
    scrBASE() = default;
    // Copies every field; the fallback is shared, both curves are copied so
    // that each type owns its own.
    scrBASE(const scrBASE& other);
    scrBASE& operator=(const scrBASE& other);
    ~scrBASE() override;

    // Reads the keys of the top, each defaulting to the current value.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The fallback type "default", which the registry parses first.
    void ListSources(const psSECTION& section, dsVECTOR<dsSTRING>& names) const override;

    // A linear curve of count / 2 keys (element 2i, element 2i + 1); null
    // for an array of fewer than two numbers.
    static std::unique_ptr<m3dSPL_LINEAR1D> ReadCurve(const psARRAY& values);

    float degradationStart = -1.0f;
    float distanceLimit = -1.0f;
    float rotationValue = 0.0f;
    float rotationDisp = 0.0f;
    std::vector<float> rotationValues;
    int isApplyTransparentOnly = 0;
    int isFilterByMaterial = 1;
    int isFilterByDiscontinuity = 1;
    int isFilterByNormal = 1;
    int isApplyColorFromLM = 1;
    int isKillGrass = 0;
    int isApplyStaticOnly = 0;
    float visibleAreaPart = 1.0f;
    int canBeOverlapped = 0;
    float detailDensity = 2.0f;
    float cloneOffset = -1.0f;
    std::unique_ptr<m3dSPL_LINEAR1D> fadeCurve;
    std::unique_ptr<m3dSPL_LINEAR1D> animationCurve;
    dsREF_PTR<scrBASE> fallback;
    dsSTRING nextLayer;
    uint8_t isGlowing = 0;
    dsSTRID materialId;
    std::vector<scrSIZE_ENTRY> sizeEntries;
    dsSTRID classId{"none"};
    std::vector<dsSTRING> textureNames;
    uint8_t blend = 2;
    float radiusMin = 0.06f;
    float radiusMax = 0.07f;
    float radNoAround = -1.0f;
    float parallaxOffset = 0.0f;
};
