// The surfaces of the mirror system: sets of scene objects in one plane
// that show another view of the world. A mirror shows the scene reflected
// in its plane, a portal the scene seen from a lens object elsewhere in the
// level, a render-to-texture surface a view rendered into its own texture
// (the cube-map builder's capture surfaces are of this kind).
//
// Each frame a surface computes its plane (ComputePlane), decides whether
// it is seen and how (UpdateVisibility, which sets the flags below), and,
// when active, gives the camera of its view (MakeCamera). The view is drawn
// clipped to the plane (BeginClip: the render driver's oblique near plane)
// into the screen or the surface's texture (BeginTarget), and the surface
// objects are drawn over it (DrawMask, DrawSurface).
//
// Main thread only, like the mirror system that holds them.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class psSECTION;
class txmTEXTURE;
class vidREND_DRIVER;

// Update states ("SetMirrorState").
enum : int32_t {
    gsrMIRROR_STATE_DEFAULT = 0,
    gsrMIRROR_STATE_OFF = 1,    // "update off": keep the last image
    gsrMIRROR_STATE_NORM = 2,   // "update norm": every frame
    gsrMIRROR_STATE_RARE = 3,   // "update rare": every third frame
    gsrMIRROR_STATE_DISABLE = 4,
};

// Surface kinds.
enum : int32_t {
    gsrSURFACE_MIRROR = 1,
    gsrSURFACE_PORTAL = 2,
    gsrSURFACE_TEXTURE = 4,
};

// Surface flags.
enum : uint32_t {
    gsrSURF_CLIPPING = 0x01,
    gsrSURF_OUTSIDE = 0x10,        // outside the view frustum (or not ready)
    gsrSURF_SKIP = 0x20,           // skip this frame
    gsrSURF_BACK = 0x40,           // seen from the back
    gsrSURF_BEHIND = 0x100,        // camera behind the plane
    gsrSURF_LAST_ACTIVE = 0x200,   // the last active surface of the sorted list
    gsrSURF_NO_OBJECT = 0x400,     // ReadParams without an object
    gsrSURF_ONE_SHOT = 0x1000,     // removed after its first image
    gsrSURF_UPRIGHT = 0x10000,     // portal: upright lens frame; render-to-texture: reflect
    gsrSURF_DISTANCE = 0x20000,    // render-to-texture: distance-driven interval
    gsrSURF_RENDERED = 0x40000,    // render-to-texture: an image has been rendered
    gsrSURF_HIDING = 0xF0,         // any of these makes a surface inactive
};

// Object flags (m3dOBJECT::flags) the surfaces read and write.
inline constexpr uint32_t gsrOBJ_MIRROR_DRAWN = 0x100;     // drawn by a mirror, not by the scene
inline constexpr uint32_t gsrOBJ_DOUBLE_SIDED = 0x200;     // seen from both sides
inline constexpr uint32_t gsrOBJ_SURFACE_MARK = 0x80000;   // part of a mirror or portal

// The render driver's flag word (rendDRIVER::SetFlags): the surface-mask
// draw mode, and the mark of a surface view being rendered.
inline constexpr uint32_t gsrREND_SURFACE_MASK = 0x40;
inline constexpr uint32_t gsrREND_SURFACE_VIEW = 0x4;

// Linear map of x from [a0, a1] onto [b0, b1], clamped to the target range.
float gsrMapClamped(float x, float a0, float a1, float b0, float b1);

class gsrMIRROR_SURFACE {
public:
    explicit gsrMIRROR_SURFACE(int32_t kind) : m_kind(kind) {}
    gsrMIRROR_SURFACE(const gsrMIRROR_SURFACE&) = delete;
    gsrMIRROR_SURFACE& operator=(const gsrMIRROR_SURFACE&) = delete;
    virtual ~gsrMIRROR_SURFACE() = default;

    // With no object: flag 0x400, false. Otherwise the name (the object's
    // instance's, else the object's), AddObject, "transp", "priority",
    // "isClipping", and the bounds around the objects; true.
    virtual bool ReadParams(m3dOBJECT* object, const psSECTION& section);
    virtual void AddObject(m3dOBJECT* object);
    virtual void OnLevelStart() {}
    virtual void OnLevelEnd() {}
    virtual void Update() {}
    // No hiding flag (0xF0) set and not disabled.
    virtual bool IsActive() const;
    virtual bool IsReady() const { return true; }
    // Centre (mean of the vertices) and normal (sum of the face normals)
    // from the objects, when one of them is shown; kept as the reference.
    virtual void ComputePlane();
    virtual void BeginClip(vidREND_DRIVER* driver);
    virtual void EndClip(vidREND_DRIVER* driver);
    // The view camera for the game camera and its slot flags.
    virtual void MakeCamera(const m3dCAMERA& game, m3dCAMERA& out, uint32_t& slotFlags);
    // Clears the per-frame flags and sets them for this camera; full asks
    // for the distance tests of the kinds.
    virtual void UpdateVisibility(const m3dCAMERA& camera, bool full);
    virtual void BeginTarget(vidREND_DRIVER* driver) { (void)driver; }
    virtual void EndTarget(vidREND_DRIVER* driver) { (void)driver; }
    // The driver's mask mode on; with draw, every part of every object.
    virtual void DrawMask(vidREND_DRIVER* driver, bool draw);
    virtual void DrawSurface(vidREND_DRIVER* driver, bool applyFade) { (void)driver, (void)applyFade; }

    // Takes the object out of the list; true when it was there.
    bool RemoveObject(m3dOBJECT* object);
    bool HoldsObject(const m3dOBJECT* object) const;
    // The first object whose name equals name exactly (a nameless object
    // counts as ""); null when none.
    m3dOBJECT* FindObjectNamed(const char* name) const;

    const dsSTRING& GetName() const { return m_name; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    int32_t GetPriority() const { return m_priority; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t bits) { m_flags |= bits; }
    void ClearFlags(uint32_t bits) { m_flags &= ~bits; }
    uint8_t GetTransparency() const { return m_transparency; }
    const m3dV& GetCentre() const { return m_centre; }
    const m3dV& GetNormal() const { return m_normal; }
    const m3dV& GetReferenceCentre() const { return m_refCentre; }
    const m3dV& GetReferenceNormal() const { return m_refNormal; }
    // Sets the plane and its reference (a surface without objects keeps it).
    void SetPlane(const m3dV& centre, const m3dV& normal);
    const m3dBOX& GetBounds() const { return m_bounds; }
    int32_t GetObjectCount() const { return m_objects.Count(); }
    m3dOBJECT* GetObject(int32_t i) const { return m_objects[i]; }
    int32_t cameraSlot = -1;   // the view's camera slot this frame, -1 none
    m3dCAMERA camera;          // the surface's own camera record

protected:
    // Draws every part of the object through the driver's base pass.
    static void DrawObject(vidREND_DRIVER* driver, m3dOBJECT* object);
    static bool IsShown(const m3dOBJECT* object);
    // The box around the objects' oriented boxes.
    void ComputeBounds();

    dsSTRING m_name;
    int32_t m_state = gsrMIRROR_STATE_DEFAULT;
    int32_t m_kind;
    int32_t m_priority = 0;
    uint32_t m_flags = 0;
    m3dV m_centre = {0.0f, 0.0f, 0.0f};
    m3dV m_normal = {0.0f, 1.0f, 0.0f};
    m3dV m_refCentre = {0.0f, 0.0f, 0.0f};
    m3dV m_refNormal = {0.0f, 1.0f, 0.0f};
    uint8_t m_transparency = 128;
    m3dBOX m_bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    dsVECTOR<m3dOBJECT*> m_objects;
};

// The distance from a point to a box (0 inside).
float gsrDistanceToBox(const m3dV& point, const m3dBOX& box);

class gsrMIRROR final : public gsrMIRROR_SURFACE {
public:
    gsrMIRROR() : gsrMIRROR_SURFACE(gsrSURFACE_MIRROR) {}
    // The base keys, then "distBegOff", "distEndOff", "angleDistOffScale".
    bool ReadParams(m3dOBJECT* object, const psSECTION& section) override;
    // Appended, marked 0x80000 and 0x100 (the scene leaves it to the mirror).
    void AddObject(m3dOBJECT* object) override;
    // The camera reflected in the plane; slot flags 48 for a floor or
    // ceiling mirror (|normal.y| > 0.5), else 16.
    void MakeCamera(const m3dCAMERA& game, m3dCAMERA& out, uint32_t& slotFlags) override;
    // The base tests, then with full the fade from the camera's distance:
    // beyond the angle-scaled distEndOff the view is skipped (0x20).
    void UpdateVisibility(const m3dCAMERA& camera, bool full) override;
    // Each object with the alpha of the fade (255 without it).
    void DrawSurface(vidREND_DRIVER* driver, bool applyFade) override;

    float distBegOff = 10.0f;
    float distEndOff = 25.0f;
    float angleDistOffScale = 0.2f;
    float fade = 1.0f;
    // The alpha DrawSurface gives the objects for a fade.
    uint8_t AlphaFor(bool applyFade) const;
};

class gsrPORTAL final : public gsrMIRROR_SURFACE {
public:
    gsrPORTAL() : gsrMIRROR_SURFACE(gsrSURFACE_PORTAL) {}
    // The base keys, then "forceUpY" (0x10000).
    bool ReadParams(m3dOBJECT* object, const psSECTION& section) override;
    void AddObject(m3dOBJECT* object) override;
    // The lens: "PORTAL" { actor_name } of the first object's instance
    // names a scene instance; its first node named "lens..." is the lens.
    void OnLevelStart() override;
    bool IsReady() const override { return m_lens != nullptr; }
    // The base plane, then the lens position and forward axis.
    void ComputePlane() override;
    // The game camera moved from the surface's frame into the lens's;
    // slot flags 16. Without a lens the copy alone.
    void MakeCamera(const m3dCAMERA& game, m3dCAMERA& out, uint32_t& slotFlags) override;

    m3dOBJECT* GetLens() const { return m_lens; }
    void SetLens(m3dOBJECT* lens) { m_lens = lens; }
    const m3dV& GetLensPosition() const { return m_lensPosition; }
    const m3dV& GetLensForward() const { return m_lensForward; }

private:
    m3dOBJECT* m_lens = nullptr;
    m3dV m_lensPosition = {0.0f, 0.0f, 0.0f};
    m3dV m_lensForward = {0.0f, 0.0f, 1.0f};
};

// The distance-interval values of a render-to-texture surface.
struct gsrSURFACE_INTERVAL {
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float maxDistance = 0.0f;
    int32_t largest = 1;
    int32_t current = 1;
};

class gsrTEXTURE_SURFACE final : public gsrMIRROR_SURFACE {
public:
    // The two owner values and the name the owner gives it.
    gsrTEXTURE_SURFACE(intptr_t owner0, intptr_t owner1, const char* name);
    // Gives the target texture back to the render-target table.
    ~gsrTEXTURE_SURFACE() override;

    bool IsReady() const override { return m_target != nullptr; }
    // The bounds only: the plane stays as stored.
    void ComputePlane() override;
    // The stored plane; clipping only with 0x01 (without reflection).
    void BeginClip(vidREND_DRIVER* driver) override;
    // The game camera, reflected in the plane with 0x10000; slot flags 27.
    void MakeCamera(const m3dCAMERA& game, m3dCAMERA& out, uint32_t& slotFlags) override;
    // The base tests, then the update state: the image is dropped when the
    // surface leaves the view (kept in "update off"); once one exists,
    // "update rare" renders on frames that are multiples of 3, "update off"
    // never, "update norm" always, the default state at the distance's
    // interval when 0x20000 is set.
    void UpdateVisibility(const m3dCAMERA& camera, bool full) override;
    // The target texture as colour target, depth and stencil cleared.
    void BeginTarget(vidREND_DRIVER* driver) override;
    // The target ended; 0x40000.
    void EndTarget(vidREND_DRIVER* driver) override;
    void DrawMask(vidREND_DRIVER* driver, bool draw) override { (void)driver, (void)draw; }
    // ReadParams, then the target texture of the size class (sizeClass +
    // 0x10, or 20 for a negative class) from the render-target table.
    // False when either fails.
    bool ReadTargetParams(m3dOBJECT* object, const psSECTION& section, int32_t sizeClass);

    txmTEXTURE* GetTarget() const { return m_target; }
    // A target texture given by the owner (the table does not hold it).
    void SetTarget(txmTEXTURE* texture) { m_target = texture; }
    intptr_t owner[2] = {0, 0};
    gsrSURFACE_INTERVAL interval;

private:
    txmTEXTURE* m_target = nullptr;
    bool m_targetFromTable = false;
};
