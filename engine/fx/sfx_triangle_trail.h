// The triangle trail "sfx_triangle_trail" (under "sfx_streamer", on the
// trail's description): a ribbon between two sub-objects of its owner, such
// as a blade's tip and base. Each time either object has moved
// "maxSegLength" (every frame at 0; the first two pairs always) the pair of
// their positions is recorded; the ribbon is the triangle strip between
// consecutive pairs, drawn from the second pair on (4 points).
//
// Keys (after the trail's, sfx_trail.h): "nameObj1", "nameObj2" (name
// prefixes of descendants of the effect's node; empty or unmatched: the
// node itself), "maxSegLength", "timeLifeSeg" (1: a point's life in
// seconds; 0 or below: every point is gone at the first Age step after it
// was recorded), "speedTex", "distTranspMax" (the tail fade as a fraction
// of the ribbon's length, held in [0, 1]; no metre mode), "distTranspFront"
// (the head fade, in metres), "degradationRadius" (points nearer the camera
// darken), "speed" (a drift of every point), "color" and "width" (curves
// over the age). The shape is always "triangle".
//
// The points are changed and read under the streamer lock
// (sfxEffectsLock). Main thread, and the trail pass's drawing.
#pragma once

#include <cstdint>

#include "engine/fx/sfx_ring.h"
#include "engine/fx/sfx_trail.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;

class sfxTRIANGLE_TRAIL_DESC : public sfxTRAIL_DESC {
public:
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    // 1 / "timeLifeSeg"; 0 for a life of 0 or below (no point outlives its
    // first Age step).
    float pointLifeRate = 1.0f;
    dsSTRING nameObj1;
    dsSTRING nameObj2;
};

// One recorded point: the first of a pair lies on the first object, the
// second on the second; both carry the pair's length and age.
struct sfxTRIANGLE_POINT {
    m3dV position{0.0f, 0.0f, 0.0f};
    float length = 0.0f;   // along the ribbon from its first pair
    float width = 1.0f;    // the width curve at the age (1 without one)
    float age = 0.0f;      // 0 at birth, 1 at death
};

class sfx_triangle_trail : public sfxEFFECT {
public:
    sfx_triangle_trail(sfxTRIANGLE_TRAIL_DESC* desc, dsSTRID name);
    ~sfx_triangle_trail() override;

    // The description's resources once; the objects bound on the node.
    void OnAttach(entENTITY* owner, m3dOBJECT* root) override;
    // Each name's first descendant of `object` by prefix; an empty or
    // unmatched name binds `object` itself.
    void Init(m3dOBJECT* object);
    bool IsEmpty() const override;
    // Any view (or all): the ribbon is erased at once; new samples start
    // a new one.
    void Hide(int32_t view) override;
    bool HasDrawWork() const override { return true; }
    // passContext: an sfxSTREAMER_PASS. The first draw of a frame ages the
    // points by timeStep, builds and draws the ribbon and then samples the
    // objects; further draws of the frame (other cameras) only draw.
    void Draw(void* passContext, void* argument, float timeStep) override;

    // The frame's steps (what Draw runs; a test calls them).
    void Age(float dt);
    void Sample();

    // Indices from the oldest point (0) to the newest.
    int32_t PointCount() const;
    sfxTRIANGLE_POINT Point(int32_t i) const;
    // Red, green, blue, alpha on a 0-255 scale: the colour curve at the
    // age, the head and tail fades (on the colour for an additive blend,
    // else on alpha), then darkened by the camera's nearness within
    // "degradationRadius".
    void PointColour(int32_t i, const m3dV& camera, float out[4]) const;
    // The length times "texScale" plus the scroll offset.
    float PointTexLength(int32_t i) const;
    float GetScroll() const { return m_scroll; }
    m3dOBJECT* GetObject1() const { return m_object1; }
    m3dOBJECT* GetObject2() const { return m_object2; }
    const sfxTRIANGLE_TRAIL_DESC* TriangleDesc() const { return m_desc; }

    // The ribbon's vertices and triangles into the batch: nothing with
    // fewer than 4 points or when it does not fit; false then.
    bool BuildTriangles(const m3dV& camera, sfxSTREAMER_BATCH& batch) const;

private:
    sfxTRIANGLE_TRAIL_DESC* m_desc;
    sfxRING<sfxTRIANGLE_POINT> m_points;
    m3dOBJECT* m_object1 = nullptr;
    m3dOBJECT* m_object2 = nullptr;
    float m_scroll = 0.0f;
    int32_t m_agedFrame = -1;
};

// Every triangle trail of the pass's distortion kind that is running, into
// the driver's scratch buffers (the trail pass, after the trails); the
// batches submitted.
int32_t sfxTriangleTrailRender(const sfxSTREAMER_PASS& pass, float timeStep);
// Registers "sfx_triangle_trail" under "sfx_streamer" (the trail first);
// false without the effect registry.
bool sfxRegisterTriangleTrail();
