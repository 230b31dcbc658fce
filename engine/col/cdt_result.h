// cdtRESULT: what a collision query hit: the instance (null for the level's
// static objects), an index (sub-object, primitive or static object number,
// by kind), a face, the point, the distance along the query and the flags:
// cdtHIT and one kind bit.
//
// A plain record that callers keep on the stack and clear before each
// query (a new one starts cleared). The checking getters answer only while cdtHIT is set; GetObject
// also checks that the index and face still fit what they name, so a result
// that outlived a change of its instance answers null instead of a stale
// node.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class objINSTANCE;

// Result flags.
enum : uint32_t {
    cdtHIT = 0x2,                  // the result holds a hit
    cdtKIND_FACE = 0x100,          // mesh face: index = object, face = triangle
    cdtKIND_BOX_FACE = 0x200,      // face 0..7 of object index's oriented box
    cdtKIND_PRIM_LOCAL = 0x1000,   // inside one collision primitive, not yet renamed
    cdtKIND_PRIMITIVE = 0x2000,    // collision primitive number index (0..99)
    cdtKIND_PRIM_FACE = 0x4000,    // a face inside a collision primitive
    cdtKIND_OBJECT = 0x8000,       // object index hit without a face (point results)
    cdtKIND_MASK = 0xF300,
};

// Marks bits: set by callers that fill the result by hand.
enum : uint32_t {
    cdtMARK_DISTANCE = 0x1,
    cdtMARK_POINT = 0x2,
};

// The most collision primitives an instance's list holds.
inline constexpr int32_t cdtMAX_PRIMITIVES = 100;

// A triangle as the face getters fill it: the corner count (3) and the corners.
struct cdtTRIANGLE {
    int32_t count = 3;
    m3dV corners[3];
};

struct cdtRESULT {
    // Every byte of the record zero, padding included (Clear and Init are
    // the same).
    void Clear();
    void Init() { Clear(); }
    // Writes every field; marks 0.
    void Set(objINSTANCE* hitInstance, int32_t hitIndex, float distance, const m3dV& hitPoint, int32_t hitFace,
             uint32_t hitFlags);
    // A point result: everything zero but the point, flags cdtHIT | cdtKIND_OBJECT.
    void SetPoint(const m3dV& hitPoint);
    // Store the distance or point by hand (marks), flags untouched.
    void SetDistance(float distance);
    void SetPointOnly(const m3dV& hitPoint);

    bool IsHit() const { return (flags & cdtHIT) != 0; }
    bool HasHit() const { return IsHit(); }
    const m3dV* GetPoint() const { return &point; }
    float GetDist() const { return dist; }
    int32_t GetFace() const { return face; }
    // The instance while a hit is held, else null.
    objINSTANCE* GetInstance() const { return IsHit() ? instance : nullptr; }
    // index for a hit of kind cdtKIND_PRIM_LOCAL (cdtKIND_PRIMITIVE), else -1.
    int32_t GetBoneIndex() const;
    int32_t GetPrimitiveIndex() const;
    // True when every kind bit of flags is among the allowed ones.
    bool HasOnlyKinds(uint32_t allowed) const { return (flags & cdtKIND_MASK & ~allowed) == 0; }

    // Whether the index and face still name what they name: an instance's
    // sub-object (and face), a primitive number, or a static object of the
    // current scene. A primitive-face hit asks the instance's collision
    // primitive list (objPRIM_LIST::IsHitFaceValid).
    bool IsValid() const;
    // The hit object: with an instance the sub-object index for the
    // face, box-face and object kinds (null for the primitive kinds);
    // without one the scene's static object index. Null unless valid.
    m3dOBJECT* GetObject() const;

    // The hit face's world-space triangle and unit normal, either out
    // optional. Defaults first: the normal (0, 1, 0), the triangle
    // {3, (-1, 0, 0), (0, 0, 1), (1, 0, 0)}. Mesh faces (with or without an
    // instance) and box faces of a sub-object's oriented box answer, and a
    // face inside a primitive through the instance's collision primitive
    // list (the face through its node's world matrix). False and the
    // defaults for an invalid result.
    bool GetFaceGeometry(cdtTRIANGLE* triangle, m3dV* normal) const;
    bool GetNormal(m3dV& normal) const { return GetFaceGeometry(nullptr, &normal); }
    // The object-space normal (default (0, -1, 0)) or triangle of the face
    // of a mesh-face hit or of a face inside a primitive (in its template
    // shape's source object); false without a hit object or for another
    // kind.
    bool GetLocalNormal(m3dV& normal) const;
    bool GetLocalTriangle(cdtTRIANGLE& triangle) const;
    // The surface at the hit point, from the face's "base_layer" material
    // layer: two samples, either the layer's two vertex-colour sets (source
    // "vert") or its texture (two images stacked vertically) at the
    // point's texture coordinates. colour = the first sample's rgb x 0.5 /
    // a^4 (a its alpha, at least 1/255), w 1; the second sample is a
    // tangent-space normal n; tint = colour x n.z, w 1; alpha = the second
    // sample's alpha; parameter = the layer's maxIntensity; worldNormal = n
    // through the face's interpolated tangent frame. Every out but the tint
    // is optional. Defaults: tint and colour (1, 1, 1, 1), normal (0, 1, 0),
    // alpha 0, parameter 1. False without a hit, for an instance lacking
    // instFlags bit 0x40, without a face of a part with such a layer, and,
    // when the world normal is asked, without the vertex normals and the
    // layer's tangent set.
    bool GetSurfaceSample(float tint[4], m3dV* worldNormal, float* colour, float* alpha, float* parameter) const;

    // The object holding the hit face: GetObject, or for a face inside a
    // primitive the source object of its template shape.
    m3dOBJECT* FaceObject() const;

    uint32_t marks = 0;
    objINSTANCE* instance = nullptr;
    int32_t index = 0;
    int32_t face = 0;
    m3dV point{0.0f, 0.0f, 0.0f};
    float dist = 0.0f;
    uint32_t flags = 0;
};

// The result of a swept-sphere query: the hit, one word (0 when cleared) and
// the sphere's centre at contact (the zero vector when cleared).
struct cdtSWEEP_RESULT : cdtRESULT {
    void ClearSweep()
    {
        Clear();
        contact = 0;
        centre = m3dV{0.0f, 0.0f, 0.0f};
    }

    int32_t contact = 0;
    m3dV centre{0.0f, 0.0f, 0.0f};
};
