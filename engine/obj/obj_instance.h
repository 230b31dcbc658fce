// objINSTANCE: one placed copy of a template in the scene, with its own
// object tree, world matrix, scale, names, flag words, collision groups and
// bounds.
//
// Derived data is computed lazily: setters mark bits of the dirty word
// (SetDirty) and readers ask for the bits they need (Update), which
// recomputes what is out of date and what it depends on, in a fixed order:
// the world matrix from the placement link, the pose (through the
// animation side), the object tree's world matrices, the bounds, the
// geometry modifiers. A new instance starts with every bit dirty. The world
// matrix holds no scale; the scale is applied on top of it
// (GetScaledMatrix). Matrices are row-vector matrices with the position in
// the fourth row (engine/m3d/m3d_matrix.h).
//
// Threads: job threads read boxes, matrices and flags while the main thread
// moves instances. The world matrix, scale, bounds and motion state are
// read and written under the instance's recursive lock (readers get
// copies), except that GetPos and GetMatrix read the world matrix without
// it: each change of the world matrix publishes a copy under a sequence
// counter (a seqlock), so a read of an up-to-date matrix is a few loads and
// never waits for a writer (it takes the lock only when it meets a change
// in progress or a matrix marked out of date). The flag words, the
// groups and the dirty word are atomic. Other
// fields are written by the main thread. The scene (obj_scene.h) creates
// and removes instances; an entity may own one (the entity pointer, null
// for scene geometry). Work that reads an instance later (a deferred
// collision question over listed instances) holds it by weak reference,
// cut when the instance is destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/colgeom/cdt_flags.h"
#include "engine/colgeom/cdt_shared_geom.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/obj_inst_params.h"
#include "engine/os/os_lock.h"

class entENTITY;
class m3dOBJECT;
class objANIM_SIDE;
class objATTACH;
class objLIGHT_SAMPLE;
class objLOD;
class objPRIM_LIST;
class cdtFILTER;
class cdtINSTANCE_ITEMS;
struct cdtRESULT;
struct cdtSWEEP_RESULT;
class objSCENE;
class objTEMPLATE;
struct rendVIEW;

// instFlags bits.
inline constexpr uint32_t objINST_DISABLED = 0x1;                   // in no view, no collision filter takes it
inline constexpr uint32_t objINST_HIDDEN = cdtINST_COLLISION_OFF;   // out of collision and the instance grids
inline constexpr uint32_t objINST_PERSISTENT = 0x200;               // kept by RemoveTransientInstances
inline constexpr uint32_t objINST_ENTITY_BOUND = 0x200000;          // bound to a live entity
inline constexpr uint32_t objINST_CREATE_KEPT = 0x01000011;         // bits a creation record carries
inline constexpr uint32_t objINST_PRIM_LIST = 0x04000000;           // carries a collision primitive list
inline constexpr uint32_t objINST_IN_EVERY_VIEW = 0x4000;           // in every view at distance 0, no box test
inline constexpr uint32_t objINST_VIEW_HIDDEN = 0x10000;            // hidden from views (mirrors: see UpdateViewSet)
inline constexpr uint32_t objINST_DICT_APPLIED = 0x40000000;        // its tree carries skeleton-dictionary indices

// instFlags2 bits.
inline constexpr uint32_t objINST2_FROZEN = 0x1;                  // dirty requests ignored
inline constexpr uint32_t objINST2_NO_TREE_UPDATE = 0x4;          // the tree's world matrices are not recomputed
inline constexpr uint32_t objINST2_WAS_NEW = 0x200;               // was new at the last marking
inline constexpr uint32_t objINST2_LINK_FLAG = 0x8;               // handed to the placement link's matrix computation
inline constexpr uint32_t objINST2_BOUNDS_FROZEN = 0x80000;       // the boxes stay; only the size metric is recomputed
inline constexpr uint32_t objINST2_NO_BODY_UPDATE = 0x04000000;   // the animation side is not driven by updates
inline constexpr uint32_t objINST2_UPDATE_LIGHT_SET = 0x40;       // a new lighting sample keeps updating
// instFlags2: the view set (UpdateViewSet). The scene sets both of the last
// two on every instance it creates; code that wants an instance out of the
// renderer clears them.
inline constexpr uint32_t objINST2_HIDDEN_CAMERA0 = 0x80;         // hidden from camera 0's views
inline constexpr uint32_t objINST2_HIDDEN_CAMERA1 = 0x100;        // hidden from camera 1's views
inline constexpr uint32_t objINST2_SIZED_SEES_ALL = 0x1000;       // views with the size test skip the camera checks
inline constexpr uint32_t objINST2_OBJECT_VIEW_MASKS = 0x10000;   // per-object view masks
inline constexpr uint32_t objINST2_IN_RENDER_SET = 0x200000;      // the renderer draws this instance
inline constexpr uint32_t objINST2_VIEW_SET = 0x400000;           // views are computed for it

// The visibility state byte (GetVisState), which the visibility domains
// set as the instance moves.
inline constexpr uint8_t objVIS_NO_CAMERA = 0x1;   // in no visibility domain that a camera sees
inline constexpr uint8_t objVIS_CAMERA0 = 0x2;     // in a domain seen by camera 0
inline constexpr uint8_t objVIS_CAMERA1 = 0x4;     // in a domain seen by camera 1
// A character-like instance: the camera hides it only when very near and
// measures to its animated collision body (engine/player's hidden-object
// list); the camera's near-object filter takes it (game/gravity). Kept
// apart from the visibility bits 0x1 to 0x4, which the domains write.
inline constexpr uint8_t objVIS_NEAR_BODY = 0x80;
// instFlags: surfaces may be sampled (the level-of-detail name of the bit
// is objINST_NO_ANIM_SWITCHES); a new lighting sample is static unless
// objINST2_UPDATE_LIGHT_SET.
inline constexpr uint32_t objINST_SURFACE_SAMPLING = 0x40;

// Level-of-detail bits (obj_lod.h). objINST_DISABLED also stops the level
// choice. instFlags: read, then the distance switches UpdateLod writes.
inline constexpr uint32_t objINST_NO_ANIM_SWITCHES = 0x40;            // only the matrix-model switch moves
inline constexpr uint32_t objINST_LOD_ANIM_THIN = 0x20000;            // animation thinning
inline constexpr uint32_t objINST_LOD_MATRIX_OFF = 0x40000;           // matrix model off
inline constexpr uint32_t objINST_LOD_ANIM_BLEND_OFF = 0x80000;       // animation blend off
inline constexpr uint32_t objINST_LOD_LT_ANIM_BLEND_OFF = 0x100000;   // long-term animation blend off
// instFlags2.
inline constexpr uint32_t objINST2_LOD_DISTANCE_VIS = 0x8000;         // the root hides beyond the hide distance
inline constexpr uint32_t objINST2_LOD_ANIM_PAUSED = 0x20000;         // animation paused by distance
inline constexpr uint32_t objINST2_LOD_NO_DIRTY = 0x1000000;          // the LOD never marks the instance dirty
inline constexpr uint32_t objINST2_LOD_HIDDEN_BY_DIST = 0x20000000;   // hidden by distance

// Render modes (the instance's render-mode word): how its views draw it.
inline constexpr uint32_t objRENDER_MODE_NORMAL = 0x80;   // as it is
inline constexpr uint32_t objRENDER_MODE_DEAD = 0x4000;   // a dead character's body

// Dirty bits.
inline constexpr uint32_t objDIRTY_TREE = 0x1;         // world matrices of the object tree
inline constexpr uint32_t objDIRTY_POSE = 0x2;         // animated pose
inline constexpr uint32_t objDIRTY_MODIFIERS = 0x20;   // geometry modifiers
inline constexpr uint32_t objDIRTY_BOUNDS = 0x100;     // oriented and axis-aligned box, size metric
inline constexpr uint32_t objDIRTY_MATRIX = 0x800;     // world matrix from the placement link
inline constexpr uint32_t objDIRTY_SKELETON = 0x1000;
inline constexpr uint32_t objDIRTY_ANIMATED = 0x2000;
inline constexpr uint32_t objDIRTY_HIDE_BITS = 0x200000;

// The skeleton of a template as its instances' bone palettes read it.
struct objSKELETON {
    int32_t boneCount = 0;
    const uint8_t* parents = nullptr;         // parent bone per bone
    const m3dMATR* locals = nullptr;          // local matrix per bone; null: none
    const m3dMATR* inverseBind = nullptr;     // per bone; null: none
    uint32_t flags = 0;                       // objSKEL_...
    const uint32_t* collapseMask = nullptr;   // a bit per bone (32 per word): collapsed; null: none
};
inline constexpr uint32_t objSKEL_NO_INVERSE_BIND = 0x1;
inline constexpr uint32_t objSKEL_EXTRA_DATA = 0x2;

// The render-preparation state of an instance within a frame.
enum : int32_t {
    objPREP_FREE = 0,      // not validated this frame
    objPREP_CLAIMED = 1,   // a thread validates it now
    objPREP_DONE = 2,      // validated: the view mask is this frame's
};

// Marker written into every instance the scene allocates.
inline constexpr uint32_t objINSTANCE_MARKER = 0x41494E53;

class objINSTANCE : public dsWEAK_TARGET {
public:
    objINSTANCE();
    ~objINSTANCE();
    objINSTANCE(const objINSTANCE&) = delete;
    objINSTANCE& operator=(const objINSTANCE&) = delete;

    // --- names and texts
    // Null or an empty text store the empty string.
    void SetName(const char* text);
    void SetAltName(const char* text);
    void SetTemplateName(const char* text);
    const dsSTRING& GetName() const { return name; }
    const dsSTRING& GetAltName() const { return m_altName; }
    const dsSTRING& GetTemplateName() const { return m_templateName; }
    void SetPropertyText(const dsSTRING& text) { m_propertyText = text; }
    const dsSTRING& GetPropertyText() const { return m_propertyText; }
    // The instance's own parameter section, or the template's script when
    // the instance's is empty (null without either).
    psSECTION GetParamSection() const;

    // --- owner, template, scene
    // Binds the instance to an entity (null unbinds); objINST_ENTITY_BOUND
    // follows.
    void SetEntity(entENTITY* entity);
    entENTITY* GetEntity() const { return m_entity; }
    objTEMPLATE* GetTemplateRef() const { return tpl; }
    objSCENE* GetScene() const { return m_scene; }
    int32_t GetSlot() const { return m_slot; }
    uint32_t GetMarker() const { return m_marker; }

    // --- flags
    uint32_t GetFlags() const { return m_instFlags.load(std::memory_order_relaxed); }
    uint32_t GetFlags2() const { return m_instFlags2.load(std::memory_order_relaxed); }
    void SetFlagsOn(uint32_t bits) { m_instFlags.fetch_or(bits, std::memory_order_relaxed); }
    void SetFlagsOff(uint32_t bits) { m_instFlags.fetch_and(~bits, std::memory_order_relaxed); }
    void SetFlags2On(uint32_t bits) { m_instFlags2.fetch_or(bits, std::memory_order_relaxed); }
    void SetFlags2Off(uint32_t bits) { m_instFlags2.fetch_and(~bits, std::memory_order_relaxed); }
    // The render-mode word (objRENDER_MODE_..., normal at creation); after
    // a change Refresh marks what the views draw of the instance changed,
    // so that they take it again on their next pass.
    uint32_t GetRenderMode() const { return m_renderMode.load(std::memory_order_relaxed); }
    void SetRenderMode(uint32_t mode) { m_renderMode.store(mode, std::memory_order_relaxed); }
    void Refresh() { SetDirty(objDIRTY_HIDE_BITS | objDIRTY_MODIFIERS); }
    // The collision groups (cdtGROUP_..., engine/colgeom/cdt_flags.h) a
    // filter's group mask selects.
    uint32_t GetGroups() const { return m_groups.load(std::memory_order_relaxed); }
    void SetGroups(uint32_t groups) { m_groups.store(groups, std::memory_order_relaxed); }
    // Hidden: out of collision (objINST_HIDDEN): out of its scene's
    // instance grids, and every filter rejects it; showing marks it there
    // (objSCENE::UpdateInstanceGrid). The views do not test it: what keeps
    // an instance out of them is objINST_DISABLED (UpdateViewSet).
    void Hide() { CollisionOff(); }
    void Show() { CollisionOn(); }
    bool IsHidden() const { return (GetFlags() & objINST_HIDDEN) != 0; }
    void CollisionOff();
    void CollisionOn();
    // The collision and visibility switches of the instance's parameter
    // section and property text (engine/colgeom/cdt_flags.h): from the
    // section "isExcludeMirror", and from its "ANIM_PROP" sub-section
    // "isExcludePVS" (= 1), "isExcludeCDT", "isUpdatePVS",
    // "isPvsUseRootPos", "isUpdateLSET"; from the text the block
    // "visibility_ignore_pvs_system". Then collision is off for a block
    // "cdt_no_collision", "cdt_on_none" or "cdt_off_all" or a template
    // without collision parts (neither shapes nor any to make:
    // objTEMPLATE::NeedsCollisionShapes), else on with the groups cdtGROUP_DEFAULT
    // alone; so "ANIM_ST_IGNORE_CDT_ALWAYS" = 1, which turns it off first,
    // has no lasting effect.
    void ApplyPropertyFlags();

    // The instance grid it belongs to (objGRID_CLASS_..., obj_instance_grid.h):
    // unknown (-1) until the scene's grids first take it.
    int8_t GetGridSizeClass() const { return m_gridSizeClass; }
    void SetGridSizeClass(int8_t sizeClass) { m_gridSizeClass = sizeClass; }

    // --- object tree
    // Makes this instance the owner of every object of the tree.
    void BindObjectTree();
    // Sizes the node table to the number of objects of the tree (or of the
    // template's tree when useTemplateRoot) and fills it by node index; a
    // count of 0 leaves the table as it was.
    void BuildObjectTable(bool useTemplateRoot);
    // Clears the object's table slot and its place in the part list, and
    // the root when it has no parent.
    void RemoveObject(m3dOBJECT* object);
    m3dOBJECT* GetRootObject() const { return root; }
    int32_t GetObjectCount() const { return m_objects.Count(); }
    // The table of objects by node index (GetObjectCount entries); null
    // while it is empty.
    m3dOBJECT* const* GetObjects() const { return m_objects.Count() > 0 ? m_objects.Data() : nullptr; }
    // The object of that node index from the table; null when out of range.
    m3dOBJECT* GetObject(int32_t index) const
    {
        return index >= 0 && index < m_objects.Count() ? m_objects[index] : nullptr;
    }
    // The object of that name in the tree ("a/b" names are whole names);
    // null for an empty name or when absent.
    m3dOBJECT* FindObject(const char* objectName) const;
    // The tree belongs to the instance and is deleted with it.
    void AdoptTree(m3dOBJECT* tree);
    // The collision primitive list (obj_prim_list.h) that stands in for the
    // template's collision: owned, deleted when replaced and with the
    // instance; null without one.
    void SetPrimList(objPRIM_LIST* list);
    objPRIM_LIST* GetPrimList() const { return m_primList; }
    // The named collision items (obj_cdt_items.h): owned, deleted when
    // replaced and with the instance; null without them.
    void SetCollisionItems(cdtINSTANCE_ITEMS* items);
    cdtINSTANCE_ITEMS* GetCollisionItems() const { return m_cdtItems; }
    // The items it has, else those its own parameter section declares
    // ("cdt_items", read once they are asked for), else its template's
    // script; null without any.
    cdtINSTANCE_ITEMS* BuildCollisionItems();

    // --- drawable parts and template data
    // The parts: the tree's nodes that have geometry and are not hidden by
    // level of detail (objLOD_HIDDEN), in pre-order.
    void BuildPartList();
    void SetParts(m3dOBJECT* const* parts, int32_t count);
    int32_t GetPartCount() const { return m_parts.Count(); }
    m3dOBJECT* GetPart(int32_t i) const { return i >= 0 && i < m_parts.Count() ? m_parts[i] : nullptr; }
    // The collision side's data of the template this instance places (one
    // reference held); null when it has none.
    cdtSHARED_GEOM* GetTemplateData() const { return m_templateData.Get(); }
    // --- lighting sample and view objects (obj_instance_light.cpp)
    // The sample with a reference for the caller; null when none.
    objLIGHT_SAMPLE* GetLightSample();
    // With a sample: every object of the tree whose geometry holds the
    // current one gets the given one (objReplaceLightSample), then the
    // instance holds it. Without one, and none held: a new sample for the
    // instance, static with objINST_SURFACE_SAMPLING unless
    // objINST2_UPDATE_LIGHT_SET. A held sample's owner becomes this
    // instance.
    void SetLightSample(objLIGHT_SAMPLE* sample);
    void ReleaseLightSample();
    // When both hold samples: other's light set into this one's, and this
    // one's into every sample that a sub-object's geometry holds.
    void CopyLightingFrom(objINSTANCE& other);
    // Whether the object takes per-object view masks: it exists, has
    // faces, none of the hide flags 0x400000, 0x4000000 and 0x1, and, with
    // skip, no bit 0 in its view bits (m3dOBJECT::byte).
    bool IsViewObject(const m3dOBJECT* object, bool skip) const;
    // The list anew from the object table, in table order, with skip kept;
    // nothing without sub-objects.
    void BuildViewObjectList(bool skip);
    // The list becomes a copy of the given objects.
    void SetViewObjectList(m3dOBJECT* const* objects, int32_t count);
    const dsVECTOR<m3dOBJECT*>& GetViewObjectList() const { return m_viewObjects; }

    // --- render preparation (the frame's jobs, vid_push_inst.h)
    // objPREP_...: the view pass's flag, claimed by one thread per frame,
    // read by the push.
    std::atomic<int32_t>& PreparedState() { return m_prepared; }
    // One bit per render view that includes the instance this frame.
    uint64_t GetViewMask() const { return m_viewMask.load(std::memory_order_relaxed); }
    void SetViewMask(uint64_t mask) { m_viewMask.store(mask, std::memory_order_relaxed); }
    // The frame stamp of the last view pass that found a view; read by any
    // thread.
    uint32_t GetFrameStamp() const { return m_frameStamp.load(std::memory_order_relaxed); }
    void SetFrameStamp(uint32_t stamp) { m_frameStamp.store(stamp, std::memory_order_relaxed); }
    // One distance per view slot (rendVIEW::eyeSlot): from the view's
    // origin to the instance, written by the view pass (the draw items'
    // sort values).
    static constexpr int kViewSlots = 16;
    float* GetViewDistances() { return m_viewDistances; }
    // The visibility state byte (objVIS_...); the scene sets objVIS_CAMERA0
    // and objVIS_CAMERA1 at creation.
    uint8_t GetVisState() const { return m_visState.load(std::memory_order_relaxed); }
    void SetVisState(uint8_t state) { m_visState.store(state, std::memory_order_relaxed); }
    // Sets or clears bits of the state byte, keeping the others.
    void SetVisStateBits(uint8_t bits, bool on)
    {
        if (on)
            m_visState.fetch_or(bits, std::memory_order_relaxed);
        else
            m_visState.fetch_and(uint8_t(~bits), std::memory_order_relaxed);
    }
    // The per-object view masks (with objINST2_OBJECT_VIEW_MASKS), by node
    // index; one per entry of the object table (BuildObjectTable sizes
    // them). The high word carries packed distances (UpdateViewSet).
    uint64_t GetObjectViewMask(int32_t index) const
    {
        return index >= 0 && index < m_objectViewMasks.Count() ? m_objectViewMasks[index] : 0;
    }
    // The frame's view pass (obj_instance_view.cpp) over count views (those
    // from the 65th on are ignored): the view mask, the distances of the
    // slots, the level-of-detail call, the frame stamp, the lighting
    // sample's once-a-frame refresh with the time step dt and, with
    // objINST2_OBJECT_VIEW_MASKS, the per-object masks (a second packed
    // distance only when packedCount is above 1). 1 when some view includes
    // the instance, else 0. A disabled instance (objINST_DISABLED, which
    // a hidden entity sets) is in no view; one whose collision is off
    // (objINST_HIDDEN) is, like any other. Runs on the render job threads,
    // one thread per instance (the caller claims it through PreparedState).
    int32_t UpdateViewSet(const rendVIEW* views, int32_t count, int32_t packedCount, uint32_t frameStamp, float dt);
    const objSKELETON* GetSkeleton() const { return m_skeleton; }
    void SetSkeleton(const objSKELETON* skeleton) { m_skeleton = skeleton; }
    // The skin-part bit set: one bit per object index of the skin's parts,
    // set on a skinned mesh while a bone that deforms it is hidden (the
    // appearance code, engine/player/inst_constr_mgr.h). Made on first use
    // with count bits (negative counts none), all clear; a set made already
    // stays as it is. A bit outside the set reads clear and is not stored.
    void EnsureSkinPartBits(int32_t count);
    bool HasSkinPartBits() const { return m_skinPartBitsMade; }
    int32_t GetSkinPartBitCount() const { return m_skinPartBitCount; }
    bool GetSkinPartBit(int32_t index) const;
    void SetSkinPartBit(int32_t index, bool on);

    // 0 transparent .. 1 opaque (1 at start).
    float GetOpacity() const { return m_opacity; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    void SetTemplateData(cdtSHARED_GEOM* data) { m_templateData.Set(data); }

    // The instance's own parameter section (null when it has none; the
    // level of detail then reads the template's script).
    const psSECTION& GetParams() const { return m_params; }
    void SetParams(const psSECTION& section) { m_params = section; }

    // --- level of detail (obj_lod.cpp, obj_lod.h)
    // Creates the instance's objLOD when it has a root object (a previous
    // one is freed first): the levels from the template's table and the
    // parameter section's "LOD" (BuildLevels), the drawable list rebuilt,
    // bit objLOD_NOT_LAST on the objects of every level but the last, and
    // the distance switches from the instance's own "LOD" section with
    // their defaults (the far set with objINST_NO_ANIM_SWITCHES); the
    // matrix-model and animation-blend distances are at least 25. A
    // "lod_distance_vis" block in the property text sets
    // objINST2_LOD_DISTANCE_VIS, its "distance" the hide distance.
    void InitLod();
    // Frees the objLOD; the pointer becomes null.
    void FreeLod();
    objLOD* GetLod() const { return m_lod; }
    // The frame's update with whether any pass sees the instance and the
    // nearest distance at which one does: picks the level and its fade,
    // rebuilding the drawable list on a change, hides the root beyond the
    // hide distance (objINST2_LOD_DISTANCE_VIS), tells the animation side
    // the squared distance (-1 unseen or hidden) and sets the distance
    // switches (objINST_LOD_..., objINST2_LOD_...; a distance equal to a
    // threshold counts as near). When a switch among animation thinning,
    // matrix model off and blend off goes off, the pose is marked dirty
    // (unless objINST2_LOD_NO_DIRTY). Nothing without an objLOD or while
    // it is frozen.
    void UpdateLod(bool seen, float distance);
    // Writes the level-of-detail fade factors into the shown objects'
    // geometry; called when the instance is submitted for drawing.
    void ApplyLodFade();
    // The animation side of the instance (not owned); null when none.
    objANIM_SIDE* GetAnimSide() const { return m_animSide; }
    void SetAnimSide(objANIM_SIDE* side) { m_animSide = side; }
    // The side tables (obj_instance_side.h) that hold an object for the
    // instance, one bit each; the destructor has them delete it.
    uint8_t GetSideTables() const { return m_sideTables; }
    void MarkSideTable(uint8_t bit, bool holds)
    {
        m_sideTables = static_cast<uint8_t>(holds ? m_sideTables | bit : m_sideTables & ~bit);
    }
    // The attachment that, with objLOD_ALWAYS_FINEST, keeps the matrix
    // model on while the instance is unseen (not owned); null when none.
    objATTACH* GetMatrixKeeper() const { return m_matrixKeeper; }
    void SetMatrixKeeper(objATTACH* keeper) { m_matrixKeeper = keeper; }

    // --- creation records
    // The record reset, then: the animation side's current part, time and
    // looping (part -1 without parts); the world matrix split into a unit
    // matrix and its axis lengths, those times the scale as the record's
    // scale; the parameter section (marked present), the property text, up
    // to 127 characters of the name, the objINST_CREATE_KEPT flags.
    void CaptureCreateParams(objINST_PARAMS& record);
    // The record's unit matrix as the world matrix, its part (ApplyBodyPart),
    // its parameter section, its property text (the template's when empty),
    // its objINST_CREATE_KEPT flags, the template's collision blocks and
    // the text's AI marks, its scale times the matrix's axis lengths, and a
    // non-empty name.
    void ApplyCreateParams(const objINST_PARAMS& record);
    // Selects the record's part on the animation side when the part lies in
    // 0 .. its part count - 1 (at the record's time, looping by its flag);
    // nothing otherwise (-1: the animation stays).
    void ApplyBodyPart(const objINST_PARAMS& record);
    // Deletes the animation side's parts (the scene removes the instance).
    void ClearBodyParts();

    // --- deferred update
    // What becomes out of date when the given bits change, and what must be
    // current before they are recomputed (unions over the given bits).
    static uint32_t DirtyClosure(uint32_t bits, bool hasPrimitiveList = false);
    static uint32_t UpdatePrerequisites(uint32_t bits, bool hasPrimitiveList = false);
    // Marks bits (and their closure) out of date; nothing when they all
    // already are, or while the instance is frozen (objINST2_FROZEN). When
    // the bounds become dirty, a collidable instance is marked in its
    // scene's instance grid (RefreshGrid). resetStamp is the callers' note
    // that a view may see the change; the render preparation state is reset
    // once a frame for every instance (vidResetInstanceStates) instead.
    void SetDirty(uint32_t bits, bool resetStamp = false);
    // Recomputes what the bits need; nothing when none of them is dirty.
    // The bounds bit stays set: every refreshing read recomputes them
    // (kept as they are when nothing they are computed from changed).
    void Update(uint32_t bits);
    bool IsClean(uint32_t bits) const { return (GetDirty() & bits) == 0; }
    uint32_t GetDirty() const { return m_dirty.load(std::memory_order_relaxed); }

    // --- transform
    // The placement link: while one is set, bringing the world matrix up to
    // date (objDIRTY_MATRIX) takes it from the link (objATTACH::GetMatrix).
    // Setting and clearing first settle the matrix with the link in force,
    // so the instance stays where it is until the matrix is next marked
    // out of date. ClearAttach does nothing unless record is the link.
    void SetAttach(objATTACH* record);
    void ClearAttach(const objATTACH* record);
    objATTACH* GetAttach() const { return m_attach; }

    // Copy of the world matrix (brought up to date first unless noRefresh).
    void GetMatrix(m3dMATR& out, bool noRefresh = false);
    // The world matrix with the scale applied to its axis rows.
    void GetScaledMatrix(m3dMATR& out);
    // The matrix the root of the object tree is placed by: GetScaledMatrix.
    void GetPlacementMatrix(m3dMATR& out) { GetScaledMatrix(out); }
    // The inverse of the scaled world matrix: the transposed rotation with
    // the negated rotated position, then the reciprocal scale (a factor
    // below 0.001 in magnitude counts as 0.001).
    void GetInverseMatrix(m3dMATR& out);
    void GetScale(float& x, float& y, float& z);
    m3dV GetScale();
    // The position row as last set, without the lock (see the top); the
    // matrix is not brought up to date first.
    void GetPos(m3dV& out);
    // Locked reads of the forward (z), up (y) and left (-x) rows.
    void GetDir(m3dV& out);
    void GetUp(m3dV& out);
    void GetLeft(m3dV& out);
    // Whether the position lies within the box.
    bool IsPosInside(const m3dBOX& box);
    // The position minus the previous position (SnapshotPosition,
    // FrameUpdate).
    void GetDisplacement(m3dV& out);
    // The previous, anchor and tracked positions become the position.
    void SnapshotPosition();
    // False when the x scale lies within 1e-6 of 1 (only x is tested).
    bool HasNonUnitScale();
    // Setters: under the lock, then the matrix marked dirty (objDIRTY_MATRIX),
    // which marks a collidable instance in its scene's instance grids.
    // mode as m3dMATR::Combine: 0 replaces, 1 local, 2 world.
    void SetMatrix(const m3dMATR& matrix, int mode = 0);
    void SetPosition(const m3dV& position);
    void Translate(float x, float y, float z, int mode);
    // keepClean: nothing is marked dirty.
    void TranslateV(const m3dV& v, int mode, bool keepClean = false);
    void RotateX(float degrees, int mode);
    void RotateY(float degrees, int mode);
    void RotateZ(float degrees, int mode);
    // Rows: side = normalise(forward x (0, 1, 0)), up = forward x (-side),
    // forward, at position.
    void SetOrientation(const m3dV& position, const m3dV& forward);
    // SetOrientation at from toward target.
    void SetLookAt(const m3dV& from, const m3dV& target);
    // SetLookAt from the current position.
    void LookAt(const m3dV& target);
    // Turns toward target and moves so that pivot keeps its coordinates in
    // the instance's frame.
    void LookAtAroundPivot(const m3dV& target, const m3dV& pivot);
    // multiply: multiply the current scale, else replace it.
    void SetScale(float x, float y, float z, bool multiply);
    // Marks the instance in its scene's instance grids (when it has one).
    void RefreshGrid();

    // --- bounds (the template's local box, scaled and placed); copies
    m3dBOX GetBox(bool noRefresh = false);
    m3dOBOX GetOBox(bool noRefresh = false);
    // The bounds as they were last computed, read in place without the
    // lock: for collision queries, which run while no thread changes the
    // instance (its lock guards the changes among themselves).
    const m3dBOX& GetBoxUnlocked() const { return m_box; }
    const m3dOBOX& GetOBoxUnlocked() const { return m_obox; }
    void GetCenter(m3dV& out, bool noRefresh = false);
    float GetSizeMetric();
    void SetBoundsMargin(float margin) { m_boundsMargin = margin; }
    // A box in the instance's frame that stands for the template's once
    // something poses the tree away from the template's placement (a
    // ragdoll puts the instance at its root bone and the nodes around it);
    // null goes back to the template's box.
    void SetPoseBounds(const m3dBOX* box)
    {
        m_hasPoseBounds = box != nullptr;
        m_poseBounds = box ? *box : m3dBOX{};
    }
    // The box of the object tree in the instance's frame (the tree brought
    // up to date first); false without a tree or when no node gives one.
    bool GetTreeBox(m3dBOX& out);

    // --- motion (FrameUpdate)
    // Once a frame with the frame time dt: with computeMetric and a metric
    // mode other than 0 the on-screen motion metric moves toward the
    // projected motion of the position from prevViewProj to viewProj (mode
    // 2: reset to 0); the velocity becomes the motion over dt (zero for a
    // dt that is not positive; kept for a disabled instance); the previous
    // and tracked positions become the position, the tracked position then
    // the tracked object's world position when it has one. The tracked
    // object number (-1 none).
    int32_t FrameUpdate(float dt, bool computeMetric, const m3dMATR& prevViewProj, const m3dMATR& viewProj,
                        int metricMode);
    m3dV GetVelocity();
    m3dV GetTrackedPosition();
    float GetMotionMetric();
    // The sub-object whose world position the tracked position follows
    // (-1 none).
    void SetTrackedObject(int16_t index) { m_trackedObject = index; }

    // --- collision tests (obj_instance_cdt.cpp)
    // A hit of these tests names this instance and carries exactly the kind
    // bits cdtHIT | cdtKIND_FACE (a primitive list marks its own). An
    // instance with a collision primitive list is answered by the list,
    // never by its template's shapes.
    //
    // Clears result; the segment must meet the oriented box (refreshed)
    // before the template's shapes are tried (the list gates likewise).
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result);
    // RayTest from from to to; a segment of no length clears result and
    // hits nothing.
    bool SegmentTestFrom(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT& result);
    // The scene's loop for instances without a primitive list: the box is
    // tested first only when gate is set; result is written only on a hit.
    bool RayTestGated(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result, bool gate);
    // The swept sphere over the template's shapes: gate asks the sphere to
    // touch the oriented box first; the whole sweep result is written only
    // on a hit.
    bool SweepTestGated(const m3dV& from, const m3dV& dir, float length, float radius, cdtFILTER* filter,
                        cdtSWEEP_RESULT& result, bool gate);
    // A sphere moved from from to to, always gated by the box; a sweep of
    // no length clears result's hit part and hits nothing.
    bool SweepTest(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter, cdtSWEEP_RESULT& result);
    // The nearest point of the template's shapes within radius of centre,
    // written only on a hit; false for an instance with a primitive list.
    bool SphereClosest(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& result);
    // Clears result (a local one for null), then the primitive list's
    // sphere test when the instance has one, else SphereClosest.
    bool ClosestPointInSphere(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* result);

    void Lock() { m_lock.Enter(); }
    void Unlock() { m_lock.Leave(); }

    // Fields the object library's statistics and tools read directly.
    dsSTRING name;
    objTEMPLATE* tpl = nullptr;
    m3dOBJECT* root = nullptr;
    dsSTRING strings[3];
    bool hasFirstBlock = false;
    int32_t countField = 0;
    bool hasSecondBlock = false;

private:
    friend class objSCENE;

    // Update's work, the lock held by the caller.
    void UpdateHeld(uint32_t bits);
    void RecomputeBounds();
    // Every sub-object with geometry modifiers runs those the need answers.
    void UpdateModifiers(uint32_t need);
    // The metric step of FrameUpdate for the position p.
    void UpdateMotionMetric(float dt, const m3dV& p, const m3dMATR& prevViewProj, const m3dMATR& viewProj);
    // Marks the matrix dirty after a setter (unless keepClean).
    void MarkMoved(bool keepClean = false);
    // Publishes m_matrix for GetPos and GetMatrix; under the lock, after
    // every change of m_matrix. BeginPublish marks a change in progress
    // (the counter odd) before a change made before EndPublish, which
    // writes the copy (and opens the publication itself when nothing did).
    void BeginPublish();
    void EndPublish();
    // The published copy when no change was in progress while it was read.
    bool ReadPublished(m3dMATR& out) const;
    // The collision and AI names a creation record brings: collision off
    // for the template's "cdt_no_collision", "cdt_on_none" or
    // "cdt_off_all", the instance text's AI, fence, aim-assist and
    // navigation-link marks on.
    void ApplyCreateNames();

    uint32_t m_marker = 0;
    std::atomic<uint32_t> m_instFlags{0};
    std::atomic<uint32_t> m_instFlags2{0};
    std::atomic<uint32_t> m_renderMode{objRENDER_MODE_NORMAL};
    std::atomic<uint32_t> m_groups{0};
    entENTITY* m_entity = nullptr;
    std::atomic<uint32_t> m_dirty{0xFFFFFFFF};
    dsSTRING m_altName;
    dsSTRING m_templateName;
    dsSTRING m_propertyText;
    objINSTANCE* m_prev = nullptr;
    objINSTANCE* m_next = nullptr;
    objSCENE* m_scene = nullptr;
    int32_t m_slot = -1;
    int8_t m_gridSizeClass = -1;
    m3dMATR m_matrix;
    // The published world matrix and its counter, odd while it changes.
    std::atomic<uint32_t> m_pubSeq{0};
    std::atomic<float> m_pubMatrix[16]{};
    m3dV m_scale{1.0f, 1.0f, 1.0f};
    float m_boundsMargin = 0.0f;
    bool m_hasPoseBounds = false;
    m3dBOX m_poseBounds{};
    m3dOBOX m_obox{};
    m3dBOX m_box{};
    float m_sizeMetric = 0.0f;
    // What the boxes were last computed from while no primitive list or
    // animated pose gave them: a refreshing read that finds the same
    // inputs keeps the boxes (they are a pure function of these).
    struct BOUNDS_INPUTS {
        m3dV up, forward, position;
        m3dBOX source;
        m3dV scale;
        float margin;
    };
    BOUNDS_INPUTS m_boundsInputs{};
    bool m_boundsInputsHeld = false;
    // Motion state (under the lock).
    m3dV m_anchorPos{0.0f, 0.0f, 0.0f};
    m3dV m_prevPos{0.0f, 0.0f, 0.0f};
    m3dV m_trackedPos{0.0f, 0.0f, 0.0f};
    m3dV m_velocity{0.0f, 0.0f, 0.0f};
    float m_metric = 0.0f;
    float m_metricRate = 0.0f;
    int16_t m_trackedObject = -1;
    dsVECTOR<m3dOBJECT*> m_objects;   // by node index
    dsVECTOR<m3dOBJECT*> m_parts;
    cdtSHARED_GEOM_HOLDER m_templateData;
    float m_opacity = 1.0f;
    std::atomic<int32_t> m_prepared{objPREP_FREE};
    std::atomic<uint64_t> m_viewMask{0};
    std::atomic<uint32_t> m_frameStamp{0};
    std::atomic<uint8_t> m_visState{0};
    float m_viewDistances[kViewSlots] = {};
    objLIGHT_SAMPLE* m_lightSample = nullptr;   // one reference; guarded by m_lock
    dsVECTOR<m3dOBJECT*> m_viewObjects;
    bool m_viewSkip = false;
    dsVECTOR<uint64_t> m_objectViewMasks;   // by node index
    const objSKELETON* m_skeleton = nullptr;
    dsVECTOR<uint32_t> m_skinPartBits;   // 32 a word
    int32_t m_skinPartBitCount = 0;
    bool m_skinPartBitsMade = false;
    objATTACH* m_attach = nullptr;
    psSECTION m_params;
    objLOD* m_lod = nullptr;
    objANIM_SIDE* m_animSide = nullptr;
    uint8_t m_sideTables = 0;
    objATTACH* m_matrixKeeper = nullptr;
    objPRIM_LIST* m_primList = nullptr;
    cdtINSTANCE_ITEMS* m_cdtItems = nullptr;
    bool m_ownsTree = false;
    osCRITICAL_SECTION m_lock;
};

// Holds an instance's lock for a scope; a null instance holds nothing.
class objINSTANCE_LOCK {
public:
    explicit objINSTANCE_LOCK(objINSTANCE* instance) : m_instance(instance)
    {
        if (m_instance)
            m_instance->Lock();
    }
    ~objINSTANCE_LOCK()
    {
        if (m_instance)
            m_instance->Unlock();
    }
    objINSTANCE_LOCK(const objINSTANCE_LOCK&) = delete;
    objINSTANCE_LOCK& operator=(const objINSTANCE_LOCK&) = delete;

private:
    objINSTANCE* m_instance;
};

// Over the object and its descendants (children in ring order, depth
// first): an object with faces whose geometry holds oldSample gets
// newSample (counted) in its place.
void objReplaceLightSample(m3dOBJECT* object, objLIGHT_SAMPLE* oldSample, objLIGHT_SAMPLE* newSample);
