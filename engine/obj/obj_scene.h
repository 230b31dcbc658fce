// objSCENE: the loaded level's templates and placed instances, and its
// static scene.
//
// Templates live in 650 slots built with the scene; the first is the
// default template "__DUMMY__". A name index (sorted, case-insensitive)
// answers template lookups; slots found by the linear search join it on
// their first lookup. Instances live in 1500 slots with a free list (the
// most recently freed slot is reused first) and in a doubly linked list,
// newest first. The scene owns its instances: CreateInstance makes them,
// RemoveInstance (or the scene's destruction) destroys them.
//
// The scene id is the 128-bit identifier of the level file; the scene
// generation is a process-wide counter raised each time a level's scene is
// prepared (Prepare), so that names made per scene can start over.
//
// Load (obj_scene_load.cpp) reads a scene file from the current object file
// (objSetLoadFile): it walks the top-level chunks in file order and hands
// each to its reader: the static geometry (240, every node given kind flag
// 0x1, the static-geometry callbacks around it), the texture list
// (340/341, kept until the end of the load), the template list (490), the
// scene header (960), the scene string (1060) and byte array (1061), the
// level cell data (543, older 540) (obj_scene_sections.h, each with the
// end-of-list chunk after it), the named-value tables (541,
// obj_named_values.h; a table that fails to read ends the load), the text
// pairs (1156), the instance records (440) and the lights (640)
// (obj_scene_instances.h, obj_scene_lights.h; each with the end marker
// after it) and the camera (940, obj_scene_camera.h). The chunks of later
// subsystems (the scene script 542, obj_scene_script.h; the parameter pool
// 1154, objInstallParamPoolChunk) go to the readers
// installed for them (obj_load.h); those without one and unknown ids are
// stepped over by their end offset.
//
// A scene file ends at an end marker, or at the end of the file after its
// group list (541), the last chunk every scene file holds. Load refuses a
// file that stops before either, or inside a chunk (a header cut short, an
// end offset past the file, a reader out of bytes in a file without chunk
// sizes), as an early end (fio_chunk_list.h) and answers 0, keeping what it
// read before. A chunk whose end lies before its content ends the load.
//
// The instance grids (obj_instance_grid.h) exist from BuildInstanceGrid,
// at the end of a level's preparation, until DestroyInstanceGrid; hiding,
// showing, moving and removing an instance update them, and
// RefreshInstanceGrid (once a frame) files the marked instances.
//
// Main thread only (loading: the loading thread).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/geom/obj_named_values.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_param_pool.h"
#include "engine/obj/obj_scene_instances.h"
#include "engine/obj/obj_scene_lights.h"
#include "engine/ps/ps_section.h"

class cdtFILTER;
struct cdtRESULT;
struct cdtSWEEP_RESULT;
class fioFILE;
class objCELL_INDEX;
class m3dOBJECT;
class objINSTANCE;
class objINSTANCE_GRIDS;
class objTEMPLATE;
struct objINST_PARAMS;
class m3dCAMERA;

inline constexpr int32_t objSCENE_TEMPLATE_SLOTS = 650;
inline constexpr int32_t objSCENE_INSTANCE_SLOTS = 1500;
// Instances a scene query tests at most (the first the grid lists).
inline constexpr int32_t objSCENE_QUERY_CANDIDATES = 150;
// Hide flags that keep a level object out of the draw list (the hidden
// marker m3dHIDE_HIDDEN_BLOCK among them).
inline constexpr uint32_t objHIDE_NOT_DRAWN = 0x045100DF;
// Instance flag: the instance's position widens the level bounds with
// instances.
inline constexpr uint32_t objINST_IN_LEVEL_BOUNDS = 0x400;

// The scene file's 128-bit identifier.
struct objSCENE_ID {
    uint32_t words[4] = {0, 0, 0, 0};

    // The four words in lower-case hexadecimal without leading zeros, one
    // after the other ("%x%x%x%x").
    dsSTRING Format() const;
    bool operator==(const objSCENE_ID& other) const;
};

// An entry of the scene's text triples (chunk 1156).
struct objTEXT_TRIPLE {
    dsSTRING first;
    dsSTRING second;
    uint16_t value = 0;
};

// Releases the physics data of an instance the scene removes; the physics
// layer (engine/physkit, which links above the object library) installs it.
// Null (none installed): nothing to release. Read and written atomically.
using objRELEASE_PHYSICS_HOOK = void (*)(objINSTANCE* instance);
void objSetReleasePhysicsHook(objRELEASE_PHYSICS_HOOK hook);

// Told of every instance the scene creates and removes.
class objSCENE_LISTENER {
public:
    virtual ~objSCENE_LISTENER() = default;
    virtual void OnInstanceCreated(objINSTANCE* instance) = 0;
    virtual void OnInstanceRemoved(objINSTANCE* instance) = 0;
};

class objSCENE {
public:
    objSCENE();
    ~objSCENE();
    objSCENE(const objSCENE&) = delete;
    objSCENE& operator=(const objSCENE&) = delete;

    // --- templates
    // The first free slot, marked used; null when all are used.
    objTEMPLATE* AllocTemplate();
    // Index of the first used slot of that name (case-insensitive); -1 for
    // none and for a null or empty name.
    int32_t FindTemplateSlot(const char* name) const;
    // FindTemplateSlot, entering a found slot into the name index.
    int32_t IndexTemplateName(const char* name);
    // The template of that name (case-insensitive); null when none.
    objTEMPLATE* FindTemplate(const char* name);
    // Forgets the template's name in the index and frees its slot.
    void ReleaseTemplate(objTEMPLATE* tpl);
    // The used slot after tpl (the first for null); null at the end.
    objTEMPLATE* NextTemplate(const objTEMPLATE* tpl) const;
    objTEMPLATE* GetDefaultTemplate() const { return m_defaultTemplate; }
    // Number of names in the index.
    int32_t GetIndexedNameCount() const { return m_nameIndex.Count(); }

    // --- instances
    // A new linked instance of tpl without an object tree; null when no
    // slot is free.
    objINSTANCE* AllocInstance(objTEMPLATE* tpl);
    // A new instance of tpl (the default template for null) with its own
    // copy of the template's object tree, its names from the template, the
    // creation record applied when given, hidden until shown. Null when no
    // slot is free, when the template's tree is already bound to an
    // instance, or when the tree cannot be copied (the half-made instance
    // is removed).
    objINSTANCE* CreateInstance(objTEMPLATE* tpl, const objINST_PARAMS* params);
    // Tells the listeners, releases its physics data (the installed hook),
    // takes it out of the instance grids, unlinks it, frees its slot and
    // destroys it. Null does nothing.
    void RemoveInstance(objINSTANCE* instance);
    // Takes the instance out of the list (head moves on); clears its links
    // and scene.
    void UnlinkInstance(objINSTANCE* instance);
    // The successor in the list; the head for null.
    objINSTANCE* NextInstance(const objINSTANCE* instance) const;
    // The first instance of that name (case-insensitive); null for a null or
    // empty name or when none.
    objINSTANCE* FindInstance(const char* name) const;
    // The instance in that slot; null when free or out of range.
    objINSTANCE* GetInstance(int32_t slot) const
    {
        return slot >= 0 && slot < objSCENE_INSTANCE_SLOTS ? m_slots[slot] : nullptr;
    }
    int32_t GetInstanceCount() const { return m_instanceCount; }
    // The axis-aligned bounds of the slot's instance as it last computed
    // them (objINSTANCE::GetBoxUnlocked), kept side by side for the
    // collection and gathering queries, which read them without a lock as
    // they read the instance's own; a slot in range only.
    const m3dBOX& GetSlotBox(int32_t slot) const { return m_slotBoxes[slot]; }
    // Called by the instance whenever it computes its bounds.
    void NoteSlotBox(int32_t slot, const m3dBOX& box)
    {
        if (slot >= 0 && slot < objSCENE_INSTANCE_SLOTS)
            m_slotBoxes[slot] = box;
    }
    // Removes every instance, in slot order, that lacks objINST_PERSISTENT.
    void RemoveTransientInstances();
    // Gives objINST2_WAS_NEW to every instance created since the last
    // marking that is still in its slot, then forgets them.
    void MarkNewInstances();
    // The slots of the instances created since the last marking, ascending,
    // and the index of the thread that created the first of them (-1 while
    // there is none).
    const dsVECTOR<int32_t>& GetNewInstances() const { return m_newInstances; }
    int32_t GetNewInstancesThread() const { return m_newInstancesThread; }

    void AddListener(objSCENE_LISTENER* listener);
    void RemoveListener(objSCENE_LISTENER* listener);

    // --- level
    // Releases every template but the default one and those an instance
    // still refers to; with onlyFromFile, only those a scene file's
    // template list brought (objTPL_FROM_SCENE).
    void DropTemplates(bool onlyFromFile);
    const objSCENE_ID& GetId() const { return m_id; }
    // The scene of a newly loaded level: takes its id and raises the scene
    // generation.
    void Prepare(const objSCENE_ID& id);
    // The level bounds; null when the level has none.
    const m3dBOX* GetBounds() const { return m_hasBounds ? &m_bounds : nullptr; }
    void SetBounds(const m3dBOX* bounds);
    // The level bounds grown by the position of every instance with
    // objINST_IN_LEVEL_BOUNDS, as PrepareLevel left them; null when the
    // level has no bounds.
    const m3dBOX* GetBoundsWithInstances() const { return m_hasBounds ? &m_boundsWithInstances : nullptr; }

    // --- level data (obj_scene_level.cpp)
    // Once the level tree and its instances exist: RebuildObjectTable,
    // RebuildDrawList, m3dOBJ_LEVEL_OBJECT on every object of the table,
    // the level bounds over the level tree (its pivots when it has no
    // geometry; none without a tree) and the bounds with instances; then
    // BuildInstanceGrid and its answer.
    bool PrepareLevel();
    // The object table (staticObjects) sized to the level tree's node
    // count, zero-filled, each object at its node index (an object whose
    // index lies outside the table is left out).
    void RebuildObjectTable();
    // drawList and drawBounds anew: in table order, every object with faces
    // and geometry and none of objHIDE_NOT_DRAWN in its hide flags, with the
    // local box of its geometry.
    void RebuildDrawList();
    // Takes an object out of the level tree: its children go to its parent
    // (keepChildren) or are removed the same way first; its table entry
    // becomes null; it is deleted when the scene owns the tree; the draw
    // list is rebuilt. False (nothing done) for null, the level root (see
    // UnloadLevel) or an object outside the level tree.
    bool RemoveLevelObject(m3dOBJECT* object, bool keepChildren);
    // The level ends: destroys the instance grids, releases every template
    // of the level (objTPL_IN_SCENE) but those an instance still refers to
    // (a kept entity's instance must not point at a freed template; the
    // others stay), deletes the level tree when the scene owns it, and
    // empties the object table, the draw list, the level bounds, the
    // instance records, the parameter pool, the lights, the template name
    // index, the level cell data, the named-value tables and the rest its
    // scene file brought (texts, bytes, name, parameters, camera), releasing
    // their memory. The id stays; the scene is usable for the next level.
    // keepTemplates leaves every template (the same level loads again).
    void UnloadLevel(bool keepTemplates = false);

    // --- instance grids (obj_scene_grid.cpp)
    // Makes the grid pair anew over the level bounds grown by 20 with cells
    // of 15 and at most 60 cells per axis, or over the box of the first
    // static object with vertices and a "cdt_cdtbox_anim" property block,
    // whose parameter sub-section "CDT" may replace the cell sizes
    // ("sizeX", "sizeY", "sizeZ") and counts ("maxVoxX", "maxVoxY",
    // "maxVoxZ") key by key; capacity 3000. Every shown instance is marked
    // for the next refresh. False, with no grids, when the level has no
    // bounds or the grids cannot be built.
    bool BuildInstanceGrid();
    // Clears and deletes the grids.
    void DestroyInstanceGrid();
    // Null while there are none.
    objINSTANCE_GRIDS* GetInstanceGrids() const { return m_grids; }
    // objINSTANCE_GRIDS::Update when there are grids.
    void UpdateInstanceGrid(objINSTANCE* instance, bool remove);
    // objINSTANCE_GRIDS::Refresh when there are grids.
    void RefreshInstanceGrid();

    // --- collision queries (obj_scene_query.cpp)
    // Each asks the physics-side world (obj_phys_world.h) first, unless the
    // filter has CDTQ_NO_PHYSICS_WORLD, then the instances the instance grid
    // lists along the way within what is left of the query, unless it has
    // CDTQ_NO_INSTANCES. The nearest hit is kept; CDTQ_FIRST_HIT stops at
    // the first. A null filter asks both with no restriction. Several
    // threads may query at once while the scene and its instances do not
    // change: the candidates go to the calling thread's own list.
    //
    // A length below 1e-6 in magnitude hits nothing and leaves the result
    // as it was; otherwise the query is counted and the result cleared.
    // Without a physics world nothing is hit unless the filter leaves it
    // out.
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result);
    // The instances only: up to objSCENE_QUERY_CANDIDATES along the ray
    // that the filter accepts and whose oriented boxes the ray meets. The
    // result is written only on a hit.
    bool RayTestInstances(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result);
    // RayTest from from to to; points closer than 0.001 hit nothing (the
    // result left as it was).
    bool SegmentTest(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT& result);
    // A sphere moved from from to to, result cleared first; the instances
    // are swept only up to the world's contact centre.
    bool SweepTest(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, cdtSWEEP_RESULT& result);
    // The instances only; a sweep shorter than 0.1 hits nothing. asRay:
    // candidates from the cells along the path, else from the box around
    // the swept path.
    bool SweepInstances(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, cdtSWEEP_RESULT& result,
                        bool asRay);
    // True when nothing is hit; CDTQ_FIRST_HIT is set for the query and is
    // clear on return whatever it was before.
    bool IsRayClear(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter);
    bool IsSegmentClear(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT* result);
    // A ray straight down from point raised by raise over maxDrop (at most
    // 10,000). out (optional) = point; on a hit its height becomes the
    // hit's plus lift and result's dist point.y - hit.y. False without a
    // hit.
    bool FindFloor(const m3dV& point, float maxDrop, m3dV* out, float raise, float lift, cdtFILTER* filter,
                   cdtRESULT* result);

    // --- collection and sphere queries (obj_scene_sphere.cpp)
    // Collection takes, in the grid's order and at most capacity, the
    // instances that are in a slot, not switched off for collision
    // (objINST_HIDDEN), not marked isExcludeCDT unless the filter has
    // CDTQ_INCLUDE_EXCLUDED, and accepted by the filter. None without the
    // instance grid.
    //
    // Those whose axis-aligned bounds (not refreshed) overlap the box.
    int32_t CollectInBox(const m3dBOX& box, cdtFILTER* filter, objINSTANCE** out, int32_t capacity);
    // Those along the segment (the cells it crosses when radius is below
    // 1e-6 or segmentCells is set, else the box around it grown by radius)
    // whose oriented box (not refreshed) the segment, or the sphere of
    // radius swept along it, meets; without shapeTest an instance with a
    // primitive list is taken without that test.
    int32_t CollectOnSegment(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, objINSTANCE** out,
                             int32_t capacity, bool shapeTest, bool segmentCells);
    // The surface point nearest to centre within radius: the physics-side
    // world's (unless CDTQ_NO_PHYSICS_WORLD; its hit names no instance),
    // then the instances' within what is left (unless CDTQ_NO_INSTANCES).
    // result (optional) keeps a nearer hit it already holds.
    bool ClosestPointInSphere(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* result);
    // ClosestPointInSphere into a cleared result.
    bool ClosestPointInSphereClear(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* result);
    // The instances' part of ClosestPointInSphere: those without a
    // primitive list that the sphere touches, the radius shrinking to
    // each hit.
    bool SphereTestInstances(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& result);
    // Moves a sphere of radius from from toward to in sub-steps of at most
    // about the radius, pushing it out of what it touches. True at the first
    // contact, with to the resolved position and result (optional) the
    // contact; false with to unchanged when nothing was touched. A radius
    // at or below 1e-6 moves nothing (false); at most 1000 sub-steps.
    bool MoveSphere(const m3dV& from, m3dV& to, float radius, cdtFILTER* filter, cdtRESULT* result);
    // One sub-step of MoveSphere: false without contact.
    bool SphereMoveStep(const m3dV& from, m3dV& to, float radius, cdtFILTER* filter, cdtRESULT& result);
    // Where a push-out from from to pushed may end: pushed, or radius -
    // 0.001 from from toward it when the way through the hit is blocked
    // (an instance hit: the segment is not clear, and CDTQ_RAY_BODIES is
    // left set on the filter; a level hit: the object has none of the
    // hide bits 0x041100DF). Without a filter or a hit: pushed.
    m3dV ClampPush(cdtFILTER* filter, const cdtRESULT& result, const m3dV& from, const m3dV& pushed, float radius);
    // The scene's bounds grown by 50 on every side and 150 more upward
    // contain the point (false without bounds).
    bool IsInsideBounds(const m3dV& point) const;
    // IsInsideBounds for the centre of the instance's oriented box.
    bool IsInstanceInsideBounds(objINSTANCE& instance) const;

    // The ray queries of any scene this thread has made so far: each thread
    // keeps its own count, so that threads querying one scene write no
    // shared word (obj_scene_query.cpp).
    uint32_t GetQueryCount() const;

    // --- loading (obj_scene_load.cpp)
    // Reads the whole scene from the current object file; 1, or 0 when the
    // file ends early (the early end recorded; the chunk readers' failures
    // inside whole chunks are not reported). The texture table and the
    // current scene override set (obj_scene_overrides.h) are gone
    // afterwards; a set whose stamp differs from chunk 960 is dropped there.
    int Load();
    // Reads only the light list (the first chunk 640, objReadLights) of the
    // current object file from its position; the header is cleared, the
    // texture table freed at the end. 1, or 0 when the walk to it meets a
    // chunk that the file ends inside.
    int LoadLights();

    // --- saving (obj_scene_save.cpp)
    // Writes the whole scene to the current object file, in the form Load
    // reads: the header (960), the texture list, the level cell data (543), the
    // parameter pool (1154), the text triples (1156), the static geometry (240),
    // the export-flagged templates (490), instances (440), lights (640), the
    // string (1060) and byte array (1061; each only when not empty), the
    // named-value tables (541), the scene script (542) and the camera (940).
    // The chunks other subsystems own go through the writers they
    // install (obj_load.h). 1; 0 when the file reports a write error (or
    // there is no file).
    int Save();
    // Writes chunk 1156: a u16 count, then per triple both texts (4-byte
    // length and characters) and the u16 value.
    void WriteTextTriples(fioFILE& file) const;
    // Reads chunk 960 (four int32) into the scene id when it is next; else
    // the header is put back, the id left as it was, and the answer false.
    // False with the read error set for a chunk cut short.
    bool ReadId(fioFILE& file);
    // Writes chunk 960 from the scene id.
    void WriteId(fioFILE& file) const;

    // The static scene's objects and root (the level tree). A tree that
    // Load read belongs to the scene.
    dsVECTOR<m3dOBJECT*> staticObjects;
    m3dOBJECT* staticRoot = nullptr;
    objPARAM_POOL paramPool;                // chunk 1154, taken by templates and objects by index
    dsSTRING text;                          // chunk 1060: the level's waypoints as text (the AI reads it)
    dsVECTOR<uint8_t> bytes;                // chunk 1061: ... or as a navigation block, read first
    dsVECTOR<objTEXT_TRIPLE> textTriples;   // chunk 1156
    // The instance placements of chunk 440 as read (obj_scene_instances.h).
    dsVECTOR<objINSTANCE_RECORD> instanceRecords;
    // The scene's lights, chunk 640 (obj_scene_lights.h).
    dsVECTOR<objLIGHT_RECORD> lights;
    dsSTRING name;                 // empty when none
    psSECTION params;              // the scene's parameter section
    m3dCAMERA* camera = nullptr;   // owned; chunk 940, null when none

    // The objects drawn of the level (RebuildDrawList) and, one per object,
    // the local box of its geometry.
    dsVECTOR<m3dOBJECT*> drawList;
    dsVECTOR<m3dBOX> drawBounds;

    // Chunk 541, and the level cell data of chunks 543 / 540 (owned by the
    // scene, each with the scene as its owner).
    dsVECTOR<objNAMED_VALUES> namedValues;
    dsVECTOR<objCELL_INDEX*> voxelGrids;

private:
    bool m_ownsStaticRoot = false;
    void ReadStaticGeometry(fioFILE& file);

    objTEMPLATE* m_templates;   // objSCENE_TEMPLATE_SLOTS slots
    objTEMPLATE* m_defaultTemplate = nullptr;
    dsVECTOR<int32_t> m_nameIndex;   // template slots, sorted by name
    objINSTANCE* m_slots[objSCENE_INSTANCE_SLOTS];
    // Per slot: its instance's axis-aligned bounds as last computed.
    m3dBOX m_slotBoxes[objSCENE_INSTANCE_SLOTS];
    uint16_t m_freeNext[objSCENE_INSTANCE_SLOTS];
    uint16_t m_freeHead = 0;
    objINSTANCE* m_first = nullptr;
    int32_t m_instanceCount = 0;
    dsVECTOR<int32_t> m_newInstances;
    int32_t m_newInstancesThread = -1;
    dsVECTOR<objSCENE_LISTENER*> m_listeners;
    objSCENE_ID m_id;
    m3dBOX m_bounds{};
    m3dBOX m_boundsWithInstances{};
    bool m_hasBounds = false;
    objINSTANCE_GRIDS* m_grids = nullptr;

    // Position of name in the index (found), or where it would go.
    int32_t SearchIndex(const char* name, bool& found) const;
    bool IsTemplateReferred(const objTEMPLATE* tpl) const;
};

// The scene of the loaded level; null when there is none.
objSCENE* objGetScene();
void objSetScene(objSCENE* scene);

// Called with (null, 0) before and (static root, 0) after a scene's static
// geometry is read. Null: none.
using objSTATIC_GEOMETRY_CALLBACK = void (*)(m3dOBJECT* root, int32_t mode);
void objSetStaticGeometryBefore(objSTATIC_GEOMETRY_CALLBACK callback);
void objSetStaticGeometryAfter(objSTATIC_GEOMETRY_CALLBACK callback);

// Partial reads of a scene file, from the current object file's position
// (each 1, or 0 when the walk meets a header cut short or a chunk that the
// file ends inside: an early end, fio_chunk_list.h): the 16-byte header of
// the first chunk 960 (cleared first; other chunks are stepped over, the
// search ends at the end marker, a read error or the end of the file); the
// texture lists only (340/341: their textures made or found in the texture
// manager, the texture table freed at the end).
int objReadSceneHeader(uint32_t (&header)[4]);
int objReadSceneTextures();
// True for the top-level chunks that a scene file follows with an end
// marker of their own (1060, 1061, 540, 543, 240, 440, 640): that marker
// belongs to the chunk before it and does not end the scene.
bool objSceneChunkHasEndMarker(uint16_t id);
// The ids of a scene file's top-level chunks, from the file's position to
// the end marker or the end of the file, each chunk stepped over by its end
// offset (the file is then back at its start). False when a chunk header
// is cut short, a chunk's end lies outside the file (an early end,
// fio_chunk_list.h, when it lies past it) or a chunk is not one a scene
// holds: the check the object tools and the level loader make before a
// scene is loaded.
bool objListSceneChunks(fioFILE& file, dsVECTOR<uint16_t>& ids);

// The scene generation: raised by every objSCENE::Prepare.
uint32_t objGetSceneGeneration();
