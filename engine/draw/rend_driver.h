// rendDRIVER: the renderer the object library talks to.
//
// The driver owns the current camera and its matrices and a list of render
// views (a camera plus drawing parameters, for shadow maps, mirrors and
// portals), and walks a scene's object trees so the concrete driver can
// prepare, draw and release its per-object render data. The video driver
// derives from it and implements the per-object operations; the base
// leaves them empty. The video layer's steps that the scene walks call
// (material setup, draw-queue flush, the shader cache's frame end) are
// hooks it installs with rendSetVideoHooks.
//
// Also here: the layer key list of the material setup. The render order
// base rendORD, which the object's geometry holder keeps, is the object
// library's (engine/obj/obj_render_hooks.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/colgeom/cgm_project.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_render_hooks.h"

class cdtSHARED_GEOM_HOLDER;
class objINSTANCE;
class objSCENE;
class m3dOBJECT;
struct vidIMM_DRAW;
struct vidPROJ_VERTEX;

// Driver flags.
enum : uint32_t {
    rendFLAG_ON = 0x1,
    rendFLAG_NO_EFFECTS = 0x4,         // the scene renderer skips particles, distortion and edge smoothing
    rendFLAG_TRACK_REFERENCE = 0x10,   // keep the view-space reference point current
    rendFLAG_USER_20 = 0x20,
    rendFLAG_NO_RENDER = 0x100,           // the frame renders neither the scene nor the user interface
    rendFLAG_NO_END_OF_FRAME = 0x40000,   // the frame neither ends the scene nor presents
    rendFLAG_SCENE_PREPARED = 0x80000,    // between PrepareSceneForRendering and FinishScene
    rendFLAG_MIRRORED = 0x100000,         // the current camera is mirrored
    rendFLAG_NO_MATERIALS = 0x200000,     // scene walks leave out materials and draw queues
};

// Render view flags.
enum : uint32_t {
    rendVIEW_TRIM = 0x4,
    rendVIEW_PRIMARY_0 = 0x100,
    rendVIEW_PRIMARY_1 = 0x200,
    rendVIEW_KEEP_FRUSTUM = 0x2000,
};

// The caller values of a render view, in record order.
struct rendVIEW_VALUES {
    float range[2] = {2000000.0f, 2000000.0f};
    int32_t value = 0;
    float weight = 0.0f;
    uint16_t shorts[2] = {};
    uint8_t bytes[2] = {};
    float floats[2] = {};
    uint8_t bytes2[2] = {};
};

struct rendVIEW {
    uint32_t flags = 0;
    float range[2] = {};
    int32_t index = 0;   // 0 for a 0x100 view, 1 for a 0x200 view
    int32_t value = 0;
    float weight = 0.0f;
    uint16_t shorts[2] = {};
    uint8_t bytes[2] = {};
    uint8_t eyeSlot = 0;     // this view's eye in the list's eye positions
    uint8_t viewIndex = 0;   // position in the list when added
    float floats[2] = {};
    uint8_t bytes2[2] = {};
    m3dCAMERA camera;
};

struct rendVIEW_LIST {
    static constexpr int kMaxViews = 50;
    static constexpr int kMaxEyes = 16;

    int32_t word = 0;
    int32_t count = 0;
    rendVIEW views[kMaxViews];
    int32_t eyeCount = 0;
    m3dV eyes[kMaxEyes] = {};
    int32_t primaryCount = 0;
};

// The video layer's parts of the scene walks; null entries are skipped.
struct rendVIDEO_HOOKS {
    void (*setupMaterials)(m3dOBJECT* root) = nullptr;         // the scene root's tree
    void (*setupObjectMaterials)(m3dOBJECT* tree) = nullptr;   // one instance's tree
    void (*flushDrawQueues)() = nullptr;
    int (*endShaderFrame)() = nullptr;   // its answer is FinishScene's
};
void rendSetVideoHooks(const rendVIDEO_HOOKS& hooks);
const rendVIDEO_HOOKS& rendGetVideoHooks();
// True while a driver prepares a scene for drawing (any thread asks).
bool rendIsPreparingScene();

class rendDRIVER {
public:
    rendDRIVER();
    virtual ~rendDRIVER();
    rendDRIVER(const rendDRIVER&) = delete;
    rendDRIVER& operator=(const rendDRIVER&) = delete;

    // --- scene walks ---------------------------------------------------------
    // Enable 0 (or no scene) does nothing. Otherwise clears state bits 0x700
    // over the scene's trees, then buffers and layers over the scene root,
    // buffers over every template root and every instance tree. Answers 1.
    virtual int PrepareScene(objSCENE* scene, int enable);
    // ReleaseTree over every instance tree, template root, then the root.
    virtual void ReleaseScene(objSCENE* scene);
    virtual int SetMode(int value);
    virtual void SetCameraMatrices(int index, const m3dMATR& view, const m3dMATR& projection,
                                   const m3dMATR& viewProjection, const float eye[4]);
    virtual void SetReferencePoint(const m3dV& point, const m3dV& direction);
    // Non-zero bits are added; 0 clears 0x10 and 0x20. Answers bits.
    virtual uint32_t SetFlags(uint32_t bits);
    void ClearFlags(uint32_t bits) { m_flags &= ~bits; }
    virtual void PrepareObject(m3dOBJECT* object);
    // The object's render records (with lockFlag under the video lock and
    // only for objects with faces); the video driver's.
    virtual int BuildRecords(m3dOBJECT* object, int lockFlag);
    // Uploads the object's faces and streams; the video driver's.
    virtual void PrepareObjectBuffers(m3dOBJECT* object);
    // Forgets the object's video buffers; the video driver's.
    virtual void ReleaseObjectBuffers(m3dOBJECT* object);
    // The per-object operations over a tree in pre-order (null ignored).
    virtual void PrepareTreeLayers(m3dOBJECT* object);
    virtual void PrepareTreeBuffers(m3dOBJECT* object);
    virtual void ReleaseTree(m3dOBJECT* object);
    // Buffers and materials over the scene's trees, then the shared
    // geometry objects of the static objects and of the instances with
    // template data marked active and moved to their centres; sets 0x80000.
    // A frame step: it holds an apKEEP_ALIVE_PAUSE (os/ap_keep_alive.h), so
    // no window message, event or service runs while it walks the scene.
    virtual void PrepareSceneForRendering(objSCENE* scene);
    // Frees the per-frame lists of the instances' template data and their
    // parts' shared objects; unless 0x200000, clears the templates' drawn
    // bit and flushes the draw queues; the shader cache's frame end (its
    // answer returned); clears 0x80000.
    virtual int FinishScene(objSCENE* scene);
    // The first node with faces of the instance's tree (the instance gets
    // flag 0x400000), or null.
    virtual m3dOBJECT* MarkInstanceDrawable(objINSTANCE* instance);

    // --- immediate drawing ---------------------------------------------------
    // The world matrix of the draws that follow; null for none (identity).
    // The base keeps nothing.
    virtual void SetWorldMatrix(const m3dMATR* matrix);
    // Draws through the driver's dynamic geometry buffer (vid_imm_draw.h);
    // answers 1 when drawn. The base has no buffer and answers 0.
    virtual int DrawImmediate(const vidIMM_DRAW& draw);
    // The 2D path: count screen quads of four vertices each (stride bytes
    // apart, in drawing order around the quad), drawn with the world matrix
    // cleared as one indexed triangle list of two triangles a quad, with
    // format flags `flags` and tag "QUAD". 0 (nothing drawn) for no quads, a
    // stride of 0 or less, or more than 16,384 quads (16-bit indices).
    int DrawQuads(const void* vertices, int count, uint32_t flags, int stride);

    // 0 without faces; buffers unless state bits 0x400 and 0x200 are both
    // set; then 256 when 0x100 is set, else BuildRecords(object, 1).
    int PrepareSceneObject(m3dOBJECT* object);
    void PrepareObjectTree(m3dOBJECT* object);
    // Clears the state bits over the scene root's tree and every instance tree.
    static void ClearSceneFlags(objSCENE* scene, uint16_t bits);
    // Brings the instance's tree up to date; the shared objects of its parts
    // with faces, then its template data, each unless already active, are
    // marked active and moved to the instance's centre.
    static void UpdateInstanceRenderData(objINSTANCE* instance);
    // With an owner the holder takes the owner's template data; without, a
    // new shared geometry object made from object. A non-zero value is then
    // stored in the held object.
    static void EnsureSharedObject(cdtSHARED_GEOM_HOLDER& holder, objINSTANCE* owner, m3dOBJECT* object,
                                   uint32_t value);

    // --- camera --------------------------------------------------------------
    // Makes the camera current (flag 0x100000 follows a negative viewport
    // width), computes its matrices and hands them to SetCameraMatrices.
    int SetCamera(int index, m3dCAMERA* camera);
    // The view (x flipped for a mirrored camera) and the projection; the
    // product only when asked for. Null view or projection: not returned.
    void GetCameraMatrices(const m3dCAMERA& camera, m3dMATR* view, m3dMATR* projection, m3dMATR* viewProjection) const;
    // Left-handed, depth 0..1, from the fields of view, shifted for an
    // off-centre window.
    void BuildProjection(const m3dCAMERA& camera, float zNear, float zFar, m3dMATR& out) const;

    // --- render views --------------------------------------------------------
    // The new view's position in the list; -1 (the list unchanged) when the
    // 50 views or the 16 eye positions are all in use.
    static int AddView(rendVIEW_LIST& list, const m3dCAMERA& camera, uint32_t flags, int32_t index,
                       const rendVIEW_VALUES& values);
    static void ClearViews(rendVIEW_LIST& list);
    // With any view of flag 0x4: views and eyes cut to the primary count.
    static void TrimViews(rendVIEW_LIST& list);

    uint32_t GetFlagWord() const { return m_flags; }
    m3dCAMERA* GetCamera() const { return m_camera; }
    const m3dMATR& GetProjection() const { return m_projection; }
    const m3dV& GetViewReferencePoint() const { return m_viewRefPoint; }
    const m3dV& GetViewReferenceDirection() const { return m_viewRefDir; }
    int GetModeValue() const { return m_mode; }
    void SetDepthScale(float s) { m_depthScale = s; }
    rendVIEW_LIST& GetViews() { return m_views; }

    // The frame counter that objects are stamped with when pushed or
    // projected; the frame advances it once.
    uint32_t GetFrameCounter() const { return m_frameCounter; }
    void SetFrameCounter(uint32_t value) { m_frameCounter = value; }
    void AdvanceFrameCounter() { ++m_frameCounter; }

    // --- software projection (vid_sw_project.h) -------------------------------
    // The projector the software projection projects through.
    cgmPROJECTOR& GetProjector() { return m_projector; }
    const cgmPROJECTOR& GetProjector() const { return m_projector; }
    // The polygon sink: one projected polygon of count vertices and the
    // count projector-space points they came from. The base keeps nothing.
    virtual void ReceivePolygon(int32_t count, const vidPROJ_VERTEX* vertices, const m3dV* points);
    // The scratch array the projection brings an object's vertices into.
    dsVECTOR<m3dV>& GetProjectScratch() { return m_projectScratch; }

private:
    m3dV m_refPoint = {0.0f, 0.0f, 0.0f};
    m3dV m_refDir = {0.0f, 0.0f, 0.0f};
    m3dV m_viewRefPoint = {0.0f, 0.0f, 0.0f};
    m3dV m_viewRefDir = {0.0f, 0.0f, 0.0f};
    m3dMATR m_projection;
    float m_depthScale = 1.0f;
    uint32_t m_flags = rendFLAG_ON;
    int32_t m_byteValue = 255;
    int32_t m_mode = 0;
    int32_t m_modeState = 0;
    rendVIEW_LIST m_views;
    m3dCAMERA* m_camera = nullptr;
    int32_t m_sceneWord = 0;
    uint32_t m_frameCounter = 0;
    cgmPROJECTOR m_projector;
    dsVECTOR<m3dV> m_projectScratch;
};

// Material layer keys of one object: entries with equal value, weight and
// id share one entry whose mask has a bit per layer.
struct rendLAYER_KEY {
    float value;
    float weight;
    int32_t id;
    int32_t zero;
    uint64_t mask;
};

class rendLAYER_KEYS {
public:
    // False (nothing added) for a layer outside 0..63.
    bool AddLayerKey(float value, float weight, int32_t id, int layer);
    // Sorts the entries by their bytes, drops duplicates, shrinks to fit.
    void FinishLayerKeys();
    const std::vector<rendLAYER_KEY>& Entries() const { return m_entries; }

    int32_t flag = 1;

private:
    std::vector<rendLAYER_KEY> m_entries;
};
