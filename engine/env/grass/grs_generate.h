// Grass placement: the generator that scatters grass instances over the
// level's grass areas.
//
// A grass area is a scene object whose property text has a block "domain"
// with "type" "grass" (it makes no domain actor). Its section's "grassPS"
// names a record holding the grass description (else the section is it),
// "isVolumeGrass" makes it a volume to fill instead of a mesh to project
// down from. The description's "Grass" section holds plantings: each names
// grass types ("type"), a "density" and placement keys over those of the
// type mesh's own section. Every planting's type name gives a placement;
// an area's placements of one mesh form a group, whose instances are
// batched together (grs_batch.h).
//
// Surface grass: per attempt, a random point of the area mesh (by area) is
// dropped onto the level's collision by a ray of 1000; the hit must carry a
// listed texture (unless "isUseExcludeTexList" is 0), a slope within the
// normal fade, and pass the thinning towards the area's open edges. Volume
// grass: a jittered grid of 1 / density inside the closed area mesh.
//
// Random draws come from the program's shared generator. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/env/grass/grs_batch.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class psSECTION;
struct cdtRESULT;

inline constexpr int32_t grsMAX_PLACEMENTS = 3000;
inline constexpr int32_t grsMAX_GROUP_PLACEMENTS = 100;
// Length of a surface attempt's ray.
inline constexpr float grsDROP_LENGTH = 1000.0f;
// Boundary distance of a hit with no open edge in reach.
inline constexpr float grsNO_BORDER = 100.0f;

struct grsPLACEMENT {
    grsMESH* mesh = nullptr;
    int32_t attempts = 0;
    float scaleMin = 0.7f;
    float scaleMax = 1.3f;
    float scaleMinBoundary = 1.0f;
    float angleRandMax = 5.0f;
    bool isAlignSurfNormal = false;
    float density = 0.0f;
    float distBoundaryMaxDensity = 3.0f;
    float distBoundaryGamma = 1.5f;
    float normalFadeStart = 180.0f;
    float normalFadeEnd = 180.0f;
    float distFadeStart = 20.0f;
    float distFadeEnd = 35.0f;
    float lodMul = 0.0f;
    float lodAdd = 1.0f;
    float lodPow = 1.0f;
    bool isUseExcludeTexList = true;
    bool ownFade = false;
    bool isWindAffected = false;
    bool volume = false;
    bool isDoubleSided = false;
    bool isApplySSAO = true;
    bool isCastShadows = false;
    float droScale = 0.0f;
    // "animParams": scale, scaleVertical, speed, falloffStart, falloffEnd.
    float anim[5] = {1.0f, 1.0f, 1.0f, 5.0f, 20.0f};

    // The placement keys a look-up in the section finds (its own keys, then
    // those of its links and what its parent gives) override the record's
    // values; a falloff end not above the start becomes start + 0.000001.
    void Read(const psSECTION& section);
};

struct grsGROUP {
    grsMESH* mesh = nullptr;
    m3dOBJECT* area = nullptr;
    int32_t count = 0;
    grsPLACEMENT* placements[grsMAX_GROUP_PLACEMENTS] = {};
};

// The triangles of an object in world space, picked by area.
class grsSURFACE_SAMPLER {
public:
    grsSURFACE_SAMPLER() = default;
    explicit grsSURFACE_SAMPLER(const m3dOBJECT& object) { Build(object); }
    // Takes the object's triangles in place of those held, keeping the
    // room (a run samples one object after another).
    void Build(const m3dOBJECT& object);
    // A random point of the surface; false for a surface without area.
    bool Pick(m3dV& out) const;
    float GetArea() const { return m_area; }

private:
    dsVECTOR<m3dV> m_corners;   // three per triangle
    dsVECTOR<float> m_sums;     // running area sums
    float m_area = 0.0f;
};

// One run's working state.
struct grsGEN_CONTEXT {
    // At most grsMAX_PLACEMENTS. The groups point into it: an object's
    // records are all appended before its groups are made.
    dsVECTOR<grsPLACEMENT> placements;
    dsVECTOR<grsGROUP> groups;
    dsVECTOR<grsINSTANCE> instances;   // the current group's
    dsVECTOR<grsCELL> cells;
    dsVECTOR<int32_t> order;
    grsSURFACE_SAMPLER sampler;   // the current object's
    // The current area's frame: its rectangle's axes in x, z. Only a cell
    // split needs it, so the area is noted (frameArea) and ResolveFrame
    // computes the frame at the first split, then clears the note.
    m3dV frameX{1.0f, 0.0f, 0.0f};
    m3dV frameZ{0.0f, 0.0f, 1.0f};
    const m3dOBJECT* frameArea = nullptr;
    void ResolveFrame();
    grsBATCH_LIST* batches = nullptr;
    // Empties the lists (keeping their room) and forgets the frame and the
    // batch list.
    void Reset();
};

// The whole run over the current scene's static tree: the batches (list
// emptied first), split by domain and packed. The number of batches.
int32_t grsGenerate(grsBATCH_LIST& batches);
// Plants the area and every object under it that has faces.
void grsPlantArea(grsGEN_CONTEXT& context, m3dOBJECT* area);
// Whether the object is a grass area.
bool grsIsGrassArea(const m3dOBJECT* object);

// Algorithm of one surface placement: attempts drops onto the collision.
void grsScatterSurface(grsGEN_CONTEXT& context, const grsPLACEMENT& placement, const m3dOBJECT& area,
                       const grsSURFACE_SAMPLER& sampler);
// Fills the area's closed mesh with the group's placement on a jittered
// grid.
void grsScatterVolume(grsGEN_CONTEXT& context, grsPLACEMENT& placement, const m3dOBJECT& area);
// Appends an instance of the placement at the hit (its surface light and,
// when aligned, its normal) with the border shrink of distance d. noSample
// (optional) notes that the hit's face has no surface sample (no base
// layer, texture coordinates or texture: a fact of the face, whatever the
// point): where it is true the sample is not asked for and the light takes
// its defaults, and a sample that fails sets it.
void grsAddInstance(grsGEN_CONTEXT& context, const grsPLACEMENT& placement, const cdtRESULT& hit, float d,
                    bool* noSample = nullptr);
