// objLOD: the level-of-detail state of one placed instance.
//
// A template may hold several versions of the same geometry at decreasing
// detail. Its level-of-detail table (objTEMPLATE::lodList, built once by
// objTEMPLATE::BuildLodTable) names, per object, the level it belongs to.
// Each instance gets an objLOD (objINSTANCE::InitLod) with one object list
// and one switch distance per level: distances[i] is the distance below
// which level i is drawn; level 0 is the finest. Every frame the render
// passes hand the nearest viewing distance to objINSTANCE::UpdateLod, which
// picks the level, the progress of a cross-fade between two neighbouring
// levels (a band of width distLODTrans just beyond each switch distance,
// fade 1 at the switch down to 0 at its far edge) and the instance's
// distance switches (animation thinning, matrix model, blends, pause,
// hiding). There is no hysteresis: the level depends only on the distance
// of the current call. objINSTANCE::ApplyLodFade writes the fade factors
// into the shown objects' geometry just before the instance is drawn.
//
// Objects of levels not shown carry objLOD_HIDDEN and are left out of the
// instance's drawable list. Objects of several levels are index-aligned
// only as the table makes them: code that maps an object of a coarser
// level to its finest counterpart takes the object at the same position
// in levels[0].
//
// The animation side of an instance (objANIM_SIDE, which the animation
// system attaches) is told the squared viewing distance each frame.
//
// Main thread (the frame's render passes); ApplyFade runs where the
// instance is submitted, one thread per instance.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/obj/obj_anim_side.h"

class m3dOBJECT;
class objINSTANCE;

// objLOD::flags bits.
inline constexpr uint32_t objLOD_FROZEN = 0x2;          // the per-frame update does nothing
inline constexpr uint32_t objLOD_ALWAYS_FINEST = 0x8;   // level 0 whatever the distance; no animation switches

// Object visibility bits (m3dOBJECT::hideFlags) of the level of detail.
inline constexpr uint32_t objLOD_HIDDEN = 0x1;           // hidden by level of detail: not drawable
inline constexpr uint32_t objLOD_ROOT_HIDDEN = 0x8;      // the object (an instance's root) is hidden
inline constexpr uint32_t objLOD_NOT_LAST = 0x8000000;   // an object of any level but the last

// The distance that stands for "never": the last level reaches it, and a
// pause distance of it never pauses.
inline constexpr float objLOD_FAR = 2000000.0f;

class objLOD {
public:
    explicit objLOD(objINSTANCE* instance) : owner(instance) {}
    objLOD(const objLOD&) = delete;
    objLOD& operator=(const objLOD&) = delete;

    // Fills levels and distances: n = 1 + the largest level of the owner's
    // template table; each entry whose object is in the owner's object table
    // and has geometry joins its level's list (hidden), and a persisting one
    // every higher list too. Distances come from the "LOD" sub-section of
    // the owner's parameter section (the template's script when the owner
    // has none): the array "dist" as written, levels past its end at
    // objLOD_FAR; without "dist", level i below n - 1 ends at
    // maxDist x ((i + 1) / (n - 1)) ^ gamma ("maxDist" 100, "gamma" 1.5)
    // and the last at objLOD_FAR. Reads "distLODTrans", then shows level 0.
    void BuildLevels();
    // Picks the level for the distance (the first whose distance lies above
    // it; none at or past the last; 0 with objLOD_ALWAYS_FINEST; forcedLevel
    // when set) and the fade; SetLevel. True when anything changed. False
    // without levels or when the owner is disabled (objINST_DISABLED).
    bool SelectLevel(float distance);
    // Shows level `level` (-1: none) and, with a fade t that is not 0, the
    // level before it; hides what was shown. True when anything changed;
    // false without levels, for a level outside -1 .. levels - 1, or when
    // level and fade (within 1e-6) are the current ones.
    bool SetLevel(int32_t level, float t);
    // Fade factors into the geometry of the shown objects, as their opacity
    // and their fade weight (m3dOBJ_GEOM::lodFade): `fade` on the level
    // before the current one, 1 - `fade` on the current one (a fade within
    // 1e-6 of 0 becomes 0 and leaves the level before alone).
    void ApplyFade();

    objINSTANCE* owner;
    uint32_t flags = 0;   // objLOD_...
    float distLODAnim = 0.0f;
    float distLODOffMatrModel = 0.0f;
    float distLODPauseAnim = objLOD_FAR;
    float distLODOffAnimBlend = 0.0f;
    float distLODOffLTAnimBlend = 0.0f;
    float distLODHide = 1000.0f;
    float distLODHideObj = 0.0f;
    float distLODTrans = 0.0f;               // width of the cross-fade band behind each switch distance
    dsVECTOR<dsVECTOR<m3dOBJECT*>> levels;   // object lists by level, 0 finest
    dsVECTOR<float> distances;               // per level: chosen below this distance
    int32_t curLevel = -1;                   // -1: no level shown
    float fade = 0.0f;                       // cross-fade toward curLevel; 0 finished
    int32_t forcedLevel = -1;                // -1: none
};
