// vidREND_DRIVER: the video layer's render driver over the render driver
// base.
//
// Per scene object it prepares the object's render data (vidORD,
// vid_ord.h) before the object is first drawn: PrepareObjectBuffers uploads
// the faces and the five vertex streams into video chunks (or leaves them in
// system memory, streamed through the rings at draw time), BuildRecords
// makes each part's render entries from the passes of its material
// variant, RealiseShaders loads their shaders, ReleaseObjectBuffers forgets
// the chunks when video memory is rebuilt. DrawRecord draws one entry;
// BuildOneOffRecord and ApplyOneOffRecord make and apply a draw of a pass
// record that no object carries. Per
// view, SetViewTransforms sets up the camera (with an oblique near plane
// when a clip plane is set).
//
// Also the immediate drawing side: the world-matrix slot, the draw state of
// the coloured drawing operations, the dynamic geometry buffer (recording,
// see vid_imm_draw.h) and the drawing operations. The pixel-centre
// convention of screen quads is a property of the driver, so that a back
// end whose pixel centres lie on the grid does not offset them twice.
//
// Object flags read and written (m3dOBJECT fields):
//   stateFlags (the render flags)  see vidRFLAG_...
//   flags (kind flags)             vidOBJ_FALLBACK_DATA, vidOBJ_NO_BUFFERS
//   geom->words[0]                 vidDATA_SYS_...: data kept in system memory
//   geom->words[1]                 vidDATA_MANAGED: chunks in the managed pool
//   borrowFlags                    faces (0x1) and stream k shared with
//                                  geom->source
// Uploads and record building run under the video lock; without a running
// driver whose device is open (IsDeviceReady) they do nothing.
//
// It lives beside the render driver base in engine_obj, which links
// engine_video: a class derived from the base cannot sit in engine/video
// without a cycle between the two libraries.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_imm_draw.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_render_entry.h"

struct m3dOBOX;
struct objBATCH_RECORD;
class vidBUFFER;
class vidORD;
struct vidORD_PART;
struct vidORD_ENTRY_CONTEXT;
struct vidREND_RECORD_VIEW;
struct vidBUF_UPLOAD;
struct vidSTREAM_DATA;
struct vidVISIBILITY_ENTRY;
class vidDRIVER_INTERFACE;
class vidDRIVER_DYNGEOM_BUFFER;
class vidFVF_DESCR;
struct vidDYNGEOM_SLOT;
struct vidDRAW_RECORD;
struct vidSTREAM_SOURCE;

// Render flags (m3dOBJECT::stateFlags).
enum : uint16_t {
    vidRFLAG_PASS_10 = 0x1,             // set by BuildRecords: a colour pass has flag 0x10
    vidRFLAG_PASS_20_40 = 0x2,          // set by BuildRecords: a colour pass has flag 0x20 or 0x40
    vidRFLAG_NO_FALLBACK_KIND2 = 0x4,   // no fallback pass as the 0x4 entry
    vidRFLAG_KIND2_ONLY = 0x10,         // no colour, 0x2 or extra entries; the fallback 0x4 entry
    vidRFLAG_VIEW_0 = 0x40,             // colour entries of view 0 are told the view is flagged
    vidRFLAG_VIEW_1 = 0x80,             // and of view 1
    vidRFLAG_RECORDS = 0x100,           // records built
    vidRFLAG_STREAMS = 0x200,           // streams uploaded
    vidRFLAG_FACES = 0x400,             // faces uploaded
    vidRFLAG_REUPLOAD = 0x800,          // copy the data into its chunks again
    vidRFLAG_CHANGING = 0x1000,         // changing geometry
    vidRFLAG_IN_POOLS = 0x2000,         // data lives in the defragmenting pools
    vidRFLAG_NO_COLOUR = 0x4000,        // no colour, 0x2 or 0x4 entries
};
// Kind flags (m3dOBJECT::flags).
inline constexpr uint32_t vidOBJ_FALLBACK_DATA = 0x4000000;   // the fallback pass always, with data 1
inline constexpr uint32_t vidOBJ_NO_BUFFERS = 0x10000000;     // never uploaded
// The object data's first word (m3dOBJ_GEOM::words[0]): what stays in
// system memory.
enum : uint32_t {
    vidDATA_SYS_ALL = 0x1,
    vidDATA_SYS_FACES = 0x2,
    vidDATA_SYS_POSITIONS = 0x4,
    vidDATA_SYS_INSTANCES = 0x10,
    vidDATA_SYS_INTERLEAVED = 0x20,
};
// The object data's second word (m3dOBJ_GEOM::words[1]): chunks in the
// managed pool (with the driver's option).
inline constexpr uint32_t vidDATA_MANAGED = 0x1;

// What the two limit slots answer.
inline constexpr int32_t vidREND_LIMIT = 150000;

// The fixed camera tables: a camera position and a view matrix for each
// view index 0 .. vidFIXED_CAMERA_COUNT - 1 (positions zero, matrices the
// identity at start). A view with flag rendVIEW_TRIM is submitted with the
// entries of its index instead of its camera's (obj_submit.h); whoever adds
// such a view fills its entries first (the thread that renders).
inline constexpr int32_t vidFIXED_CAMERA_COUNT = rendVIEW_LIST::kMaxViews;
m3dV* vidFixedCameraPositions();
m3dMATR* vidFixedCameraMatrices();

// Where a draw reads a range of faces or a stream: its buffer (null: none)
// and the byte offset in it.
struct vidBUFFER_RANGE {
    uint32_t offset = 0;
    vidBUFFER* buffer = nullptr;
};

// One render entry of one part drawn in a block.
struct vidPASS_DRAW {
    m3dOBJECT* object = nullptr;
    const vidORD* ord = nullptr;
    int32_t part = 0;
    const vidRENDER_ENTRY* entry = nullptr;
    vidRENDER_BLOCK block;
};

// A one-off draw (a screen quad or an effect's batch) of a pass record:
// its entry (pass, record handle, render-state entry, shader variant and
// render flags), its reduced object record and its block, and the caller's
// record (borrowed until the draw is applied). The pass's constants come
// from the caller's record, not from its pooled copy: pooling compares only
// what the key and state depend on, so a record may carry more (such as
// the shadow mask's constant block) than its pooled twin.
struct vidONE_OFF_DRAW {
    vidRENDER_ENTRY entry;
    vidPASS_OBJ object;
    vidRENDER_BLOCK block;
    const void* params = nullptr;
};

// A point list of DrawPointPolygon.
struct vidPOINT_LIST {
    int32_t count = 0;
    const m3dV* points = nullptr;
};

// The render driver made last and not destroyed yet (null when none): the
// passes, which are handed no render driver, reach the drawn view through
// it.
class vidREND_DRIVER;
vidREND_DRIVER* vidGetRendDriver();

class vidREND_DRIVER : public rendDRIVER {
public:
    vidREND_DRIVER();
    ~vidREND_DRIVER() override;

    // --- scenes and objects ---------------------------------------------------
    // Stamps the time, then the base walk.
    int PrepareScene(objSCENE* scene, int enable) override;
    // The faces and streams of the object into video chunks (see the
    // source). Nothing unless the device is ready, the object has faces and
    // its kind flag vidOBJ_NO_BUFFERS is clear.
    void PrepareObjectBuffers(m3dOBJECT* object) override;
    // The render entries of every part (see the source); sets
    // vidRFLAG_RECORDS. With lockFlag: only for objects with faces, under
    // the video lock. 1 when built, 0 when not.
    int BuildRecords(m3dOBJECT* object, int lockFlag) override;
    // With vertices and faces: forgets the face and stream chunks (sizes
    // 255, ownership cleared); then clears vidRFLAG_STREAMS and
    // vidRFLAG_FACES.
    void ReleaseObjectBuffers(m3dOBJECT* object) override;
    // Loads the shaders of the colour entries of the view.
    void RealiseShaders(m3dOBJECT* object, int32_t view);

    // Where the part's faces are: the chunk's buffer, or the kind-2 ring
    // written with them when they stay in system memory.
    vidBUFFER_RANGE GetFaceRange(m3dOBJECT* object, int32_t part, const vidORD& ord) const;
    // Where stream `kind` (0-4) is: the chunk's buffer, or the kind-1 ring
    // written with the data when it stays in system memory; buffer null
    // without data or when the ring refuses it.
    vidBUFFER_RANGE GetStreamRange(int32_t kind, const vidORD& ord, m3dOBJECT* object) const;

    // --- drawing --------------------------------------------------------------
    // The entry's render state and shader pair, the pass's SetConstants
    // (the object as the instance, the part's object record, the pair's
    // key), then the part's geometry (DrawPartGeometry). False when nothing
    // was drawn.
    bool DrawRecord(const vidPASS_DRAW& draw);
    // A render entry of the object's part for a pass and a record handle of
    // that pass in a block, built as BuildRecords builds the object's (pass
    // 35 when the pass leaves itself out).
    vidRENDER_ENTRY BuildItemRecord(m3dOBJECT* object, int32_t part, int32_t pass, int32_t passData,
                                    const vidRENDER_BLOCK& block);
    // BuildItemRecord, then DrawRecord.
    bool DrawItem(m3dOBJECT* object, int32_t part, int32_t pass, int32_t passData, const vidRENDER_BLOCK& block);
    // The draw of a part: the entry's vertex format, the object's streams
    // and the part's faces as one indexed triangle list. False when the
    // faces or the positions cannot be had.
    bool DrawPartGeometry(const vidPASS_DRAW& draw);
    // The indexed draw of a part's faces: their index buffer and byte
    // offset, the part's vertex range and face count (a view of a source's
    // vertices from its own first vertex). False, out cleared, for a part
    // without faces or whose faces have no index buffer.
    bool GetPartDrawRecord(m3dOBJECT* object, int32_t part, const vidORD& ord, vidDRAW_RECORD& out) const;
    // The device vertex buffer of stream `kind` (0-4) and the byte offset
    // in it (GetStreamRange). False, out cleared, when it has none.
    bool GetDeviceStream(int32_t kind, const vidORD& ord, m3dOBJECT* object, vidSTREAM_SOURCE& out) const;
    // The device stream a vertex stream kind (0-4) feeds: positions,
    // weights and indices their own, interleaved data the shared stream,
    // instance data the instance stream; -1 for another kind.
    static int32_t DeviceStreamOf(int32_t kind);
    // The one-off draw of a pass record without an object: the reduced
    // object record (FillDefaultDrawRecord: the caller's coordinate space
    // and stream words), the pass's render flags and key of the caller's
    // record in a block of the given kind, the record interned in the
    // pass's pool, the render state
    // interned and the shader variant looked up. False (the entry empty)
    // for an empty pass slot or a record the pool refuses.
    bool BuildOneOffRecord(vidONE_OFF_DRAW& out, int32_t pass, const void* params, uint32_t streamLow,
                           uint32_t streamHigh, uint8_t coordSpace, uint8_t blockKind);
    // Applies a one-off draw's state and shaders and the pass's
    // SetConstants with no instance and the caller's record; the caller
    // then draws its geometry. With an instance, the pass loads that
    // object's own registers too (the grass batches' rows).
    // False when nothing was applied (no interface, device or pass).
    bool ApplyOneOffRecord(const vidONE_OFF_DRAW& draw, const m3dOBJECT* instance = nullptr);

    // --- software projection (vid_sw_project.cpp) ------------------------------
    // The per-object preparation (PrepareSceneObject), then ProjectPart for
    // every part of the object's geometry.
    void ProjectObject(m3dOBJECT* object, int32_t inside);
    // Projects the faces of one part through the projector into the
    // polygon sink (vid_sw_project.h). inside -1: the caller knows the
    // object lies inside the projector's view volume.
    void ProjectPart(m3dOBJECT* object, int32_t inside, int32_t part);

    // --- views ----------------------------------------------------------------
    // Keeps the view's index as currentCamera, then the base's matrices.
    void SetCameraMatrices(int index, const m3dMATR& view, const m3dMATR& projection, const m3dMATR& viewProjection,
                           const float eye[4]) override;
    // The index in GetViews() of the view being drawn (SetCamera's index);
    // the screen passes read its camera.
    int32_t currentCamera = 0;
    // The camera of that view; null when currentCamera names no view of
    // the list.
    const m3dCAMERA* GetCurrentViewCamera();
    // Stores the viewport (four values, when given); while the device is
    // ready hands it and the transposed view-projection (with the oblique
    // near plane of the clip plane, when set) to the camera hooks, loads
    // that matrix and the last camera's eye as the camera's shader
    // constants (SetCameraConstants) and stores the transposed view in the
    // interface's transform registers. SetCameraMatrices runs it for every
    // camera made current (SetCamera).
    void SetViewTransforms(vidDRIVER_INTERFACE* driverInterface, const m3dMATR* view, const m3dMATR& projection,
                           const m3dMATR& viewProjection, const int32_t* viewport);
    // The projection with the near plane replaced by the clip plane (point
    // and normal in world space) for that view: points on the plane map to
    // depth 0, points on the normal's side to positive depth. False (out
    // untouched) when view x projection has no inverse or the plane passes
    // through the eye.
    static bool ObliqueProjection(const m3dMATR& view, const m3dMATR& projection, const m3dV& point, const m3dV& normal,
                                  m3dMATR& out);
    // Vertex register 12 zero, then the visibility entry of the key.
    const vidVISIBILITY_ENTRY* ClearConstant12(uint64_t visibilityKey);

    void SetClipPlane(const m3dV& point, const m3dV& normal)
    {
        m_clipPoint = point;
        m_clipNormal = normal;
        m_clipPlaneOn = true;
    }
    void ClearClipPlane() { m_clipPlaneOn = false; }
    bool HasClipPlane() const { return m_clipPlaneOn; }
    const int32_t* GetViewport() const { return m_viewport; }
    // The camera hooks: the viewport and the transposed view-projection.
    struct CAMERA_HOOKS {
        void (*viewport)(const int32_t viewport[4], void* context) = nullptr;
        void (*viewProjection)(const m3dMATR& transposed, void* context) = nullptr;
        void* context = nullptr;
    };
    void SetCameraHooks(const CAMERA_HOOKS& hooks) { m_cameraHooks = hooks; }

    // --- the table's further slots, in their order ---------------------------
    // Runs the base's UpdateInstanceRenderData on the instance; true.
    virtual bool UpdateInstance(objINSTANCE* instance);
    // The end-of-frame step's GPU timer collection; true (the device
    // driver's render driver collects its queries first).
    virtual bool CollectGpuTimers() { return true; }
    // Answers -1.
    virtual int32_t GetNoIndex() const { return -1; }
    // ProjectPart with the three arguments.
    virtual void ProjectPartSlot(m3dOBJECT* object, int32_t inside, int32_t part) { ProjectPart(object, inside, part); }
    // Slots that do nothing in these drivers.
    virtual void Reserved0() {}
    virtual void Reserved1() {}
    // Each answers vidREND_LIMIT.
    virtual int32_t GetLimitA() const { return vidREND_LIMIT; }
    virtual int32_t GetLimitB() const { return vidREND_LIMIT; }
    // The two fixed camera tables (vidFixedCameraPositions, vidFixedCameraMatrices).
    virtual m3dV* GetFixedCameraPositions() { return vidFixedCameraPositions(); }
    virtual m3dMATR* GetFixedCameraMatrices() { return vidFixedCameraMatrices(); }
    // Gives a batch with at least one item and no render order yet the
    // render order of its first item's material (the submission services'
    // renderOrder, obj_submit.h); true when it assigned one. The base
    // assigns nothing.
    virtual bool AssignBatchOrder(objBATCH_RECORD& batch)
    {
        (void)batch;
        return false;
    }
    // The camera's shader constants: a matrix and a vector (nothing in the
    // base).
    virtual void SetCameraConstants(const m3dMATR& camera, const float vector[4]) { (void)camera, (void)vector; }
    virtual void Reserved2() {}

    // --- options and state ----------------------------------------------------
    // Changing geometry in the kind-3 and kind-4 chunks.
    void SetChangingGeometry(bool on) { m_changingGeometry = on; }
    // Chunks of objects with vidDATA_MANAGED in the managed pool.
    void SetManagedMarked(bool on) { m_managedMarked = on; }
    bool IsChangingGeometry() const { return m_changingGeometry; }
    bool IsManagedMarked() const { return m_managedMarked; }
    // A running driver with its device open.
    virtual bool IsDeviceReady() const;
    // The millisecond time PrepareScene stamped.
    uint32_t GetAttachTime() const { return m_attachTime; }
    uint32_t StampTime();

    // Slot 15: the world matrix (null: identity); nothing while the
    // immediate mode is off.
    void SetWorldMatrix(const m3dMATR* matrix) override;
    // vidImmDraw through the driver's dynamic geometry buffer.
    int DrawImmediate(const vidIMM_DRAW& draw) override;

    // Indexed triangle list, 3 indices a triangle; DrawImmediate's answer
    // (true when the device drew it or the record took it).
    bool DrawTriangles(const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                       uint32_t flags, int32_t variant, uint32_t tag);
    // With the world matrix cleared, without indices: kind 1 "POLY", kind 0
    // "TRIL", kind 2 "LINE", kind 3 "LINE".
    void DrawPolygon(const void* vertices, int32_t count, uint32_t flags, int32_t variant);
    void DrawTriangleList(const void* vertices, int32_t count, uint32_t flags, int32_t variant);
    void DrawLines(const void* vertices, int32_t count, uint32_t flags, int32_t variant);
    void DrawLineStrip(const void* vertices, int32_t count, uint32_t flags, int32_t variant);
    // The draw state (colour = the ARGB channels / 255, texture, value; the
    // texture held while the call runs), then the vertices as one polygon
    // "POLY" with the world matrix cleared.
    void DrawColoredPolygon(int32_t count, const vidIMM_VERTEX* vertices, int32_t value, uint32_t argb,
                            txmTEXTURE* texture);
    // Each point as {x, y, z, colour, 0, 0}, then DrawColoredPolygon.
    void DrawPointPolygon(const vidPOINT_LIST& points, int32_t value, uint32_t argb, txmTEXTURE* texture);
    // (x0, y0, u0, v0), (x0, y1, u0, v1), (x1, y1, u1, v1), (x1, y0, u1, v0)
    // at depth z, colour 0xFFFFFFFF.
    static void FillRectVertices(vidIMM_VERTEX out[4], float x0, float y0, float u0, float v0, float x1, float y1,
                                 float u1, float v1, float z);
    void DrawRect(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1, float z,
                  int32_t value, uint32_t argb, txmTEXTURE* texture);
    // The box's eight corners as 12 triangles, format 1, tag "OBB ".
    void DrawOBox(const m3dOBOX& box);

    // The draw state with its format and the two further constants.
    void SetDrawState(const vidDRAW_STATE& state);
    const vidDRAW_STATE& GetDrawState() const { return m_dynGeom.GetState(); }

    void SetImmediateMode(bool on) { m_immediateMode = on; }
    bool IsImmediateMode() const { return m_immediateMode; }
    // What slot 15 last set (identity for null) and how often it was set.
    const m3dMATR& GetWorldMatrix() const { return m_world; }
    int32_t GetWorldMatrixSets() const { return m_worldSets; }

    vidPIXEL_CENTRE GetPixelCentre() const { return m_pixelCentre; }
    void SetPixelCentre(vidPIXEL_CENTRE centre) { m_pixelCentre = centre; }
    // vidMakeScreenQuad with this driver's pixel-centre convention.
    const float* MakeScreenQuad(vidSCREEN_VERTEX out[4], float width, float height, float z, float textureWidth,
                                float textureHeight, const float* source, const float* destination) const;

    vidDYNGEOM_BUFFER& GetDynGeom() { return m_dynGeom; }

    // --- scratch buffers ------------------------------------------------------
    // The two scratch buffers effects build their geometry in before they
    // draw it (DrawTriangles), vidREND_LIMIT bytes each: vertices, and
    // 16-bit indices. Made with the driver; one user at a time (the
    // effects hold the streamer lock). Each LockScratch counts once.
    struct SCRATCH {
        uint8_t* vertices = nullptr;
        int32_t vertexBytes = 0;
        uint16_t* indices = nullptr;
        int32_t indexBytes = 0;
    };
    SCRATCH LockScratch();
    int32_t GetScratchLocks() const { return m_scratchLocks; }
    // A batch written straight where the device draws it: while the device
    // is open and the immediate record is off, the scratch handed back is a
    // vidREND_LIMIT-byte lock of each of the device's two rings (vertices
    // of the format, 16-bit indices counted from the batch's first vertex);
    // otherwise the driver's own scratch. Counts as a LockScratch. Between
    // the two calls nothing else may draw through the device's dynamic
    // geometry. EndScratchDraw unlocks what the batch did not use and
    // draws its indexed triangle list (the own scratch through
    // DrawImmediate at the batch's vertex size); 0 triangles only give the
    // lock back. True when
    // handed to the device (or recorded). A batch begun while another is
    // open ends that one without drawing it. `vertexSize`: the bytes a
    // vertex takes where the caller knows them (a format the immediate
    // table does not hold, as vidIMM_DRAW's); 0 takes the table's.
    SCRATCH BeginScratchDraw(uint32_t flags, int32_t variant, int32_t vertexSize = 0);
    bool EndScratchDraw(int32_t vertexCount, int32_t triangleCount, uint32_t tag);

private:
    void DrawUnindexed(int32_t kind, uint32_t tag, const void* vertices, int32_t count, uint32_t flags,
                       int32_t variant);

    // The buffer kind and pool flags of a chunk for the object.
    int32_t FaceBufferKind(const m3dOBJECT* object) const;
    int32_t StreamBufferKind(const m3dOBJECT* object, int32_t kind) const;
    uint8_t ChunkPoolFlags(const m3dOBJECT* object) const;
    // One object's faces, streams and stream parameters (no source).
    // Faces and streams add the chunks they need to `upload`, which makes
    // them all at once; the flags follow once it ran.
    void PrepareOne(m3dOBJECT* object);
    void PrepareFaces(m3dOBJECT* object, vidORD& ord, const vidSTREAM_DATA& faces, vidBUF_UPLOAD& upload);
    void PrepareStreams(m3dOBJECT* object, vidORD& ord, const vidSTREAM_DATA* streams, vidBUF_UPLOAD& upload);
    void PrepareSource(m3dOBJECT* object, int32_t depth);
    // The render flags of the passes of the part's variant and its entries
    // (its draw record filled); `driverView`: what the passes read of the
    // running driver, and `context` what the entries depend on of the
    // object and the driver, both read once per object.
    void BuildPartRecord(m3dOBJECT* object, vidORD_PART& part, uint16_t vertexFormat,
                         const vidREND_RECORD_VIEW& driverView, const vidORD_ENTRY_CONTEXT& context);
    // The entry's state, shaders and constants (from `params`).
    bool ApplyEntry(const vidRENDER_ENTRY& entry, const m3dOBJECT* instance, const vidPASS_OBJ& object,
                    const vidRENDER_BLOCK& block, const void* params);

    vidDYNGEOM_BUFFER m_dynGeom;
    std::vector<uint8_t> m_scratchVertices = std::vector<uint8_t>(size_t(vidREND_LIMIT));
    std::vector<uint16_t> m_scratchIndices = std::vector<uint16_t>(size_t(vidREND_LIMIT) / sizeof(uint16_t));
    int32_t m_scratchLocks = 0;
    // The open scratch draw (BeginScratchDraw): its format and, when in the
    // device's rings, the slot and where its locks begin.
    struct SCRATCH_DRAW {
        bool open = false;
        uint32_t flags = 0;
        int32_t variant = 0;
        int32_t vertexSize = 0;   // as given to BeginScratchDraw
        vidDRIVER_DYNGEOM_BUFFER* device = nullptr;
        const vidFVF_DESCR* format = nullptr;
        vidDYNGEOM_SLOT* slot = nullptr;
        int32_t vertexOffset = -1;
        int32_t indexOffset = -1;
        int32_t vertexStride = 0;
    };
    SCRATCH_DRAW m_scratchDraw;
    m3dMATR m_world;
    int32_t m_viewport[4] = {};
    float m_eye[4] = {0.0f, 0.0f, 0.0f, 1.0f};   // the eye of the last camera made current
    m3dV m_clipPoint = {0.0f, 0.0f, 0.0f};
    m3dV m_clipNormal = {0.0f, 0.0f, 1.0f};
    bool m_clipPlaneOn = false;
    bool m_changingGeometry = false;
    bool m_managedMarked = false;
    uint32_t m_attachTime = 0;
    CAMERA_HOOKS m_cameraHooks;
    int32_t m_worldSets = 0;
    bool m_immediateMode = true;
    vidPIXEL_CENTRE m_pixelCentre = vidPIXEL_CENTRE::HALF_PIXEL_OFFSET;
};

// The coloured operations' default state: colour (1, 1, 1, 1), no texture.
void vidSetDefaultDrawState(vidREND_DRIVER& driver);
