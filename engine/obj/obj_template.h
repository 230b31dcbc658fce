// objTEMPLATE: a template of the level (the object tree that instances
// place) with its part table and skin data, and the template file reader.
//
// Templates live in the scene's template slots (obj_scene.h): a free slot
// has marker 0 and slot index -1, a used one objTEMPLATE_MARKER (the
// signature "LPTA") and its index. Instances copy the template's object
// tree. A tree read by Load belongs to the template (freed by Reset and the
// destructor); a tree set by hand belongs to whoever built it, and
// releasing the slot forgets it.
//
// The template file (Load, obj_template_load.cpp) is a chunk list inside
// chunk 740: the header 741 {signature, name, type name}, the options 790,
// the texture list (340/341, template files only), the object tree (240),
// the animation and sequences (744, 742, 765, 761), scripts (442, 444,
// 442), groups (541), 785, the affix text (772), the matrix table (773),
// the bounds (776), the extra name (779) and bytes (789), 782, 786, the
// named data blobs (787, obj_blob_list.h) and the end marker. Chunks whose reader belongs to a later subsystem go
// through the reader it installs (obj_load.h) and are stepped over by their
// end offset without one.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/ps/ps_section.h"

class fioFILE;
class m3dOBJECT;
class objMATRIX_TABLE;
class objTPL_BLOB_LIST;
struct cdtMESH;
struct cdtTPL_SHAPE;
class cdtFILTER;
struct cdtRESULT;
struct cdtSWEEP_RESULT;
class objINSTANCE;
struct m3dV;
struct objTEMPLATE_MATERIAL;
using objANIM_SEQUENCE = objTEMPLATE_MATERIAL;
struct objTRACK;
class objTEMPLATE;
struct m3dMATR;
class objPARAM_POOL;
struct objTEMPLATE_ANIM;
struct m3dSPL_PACK_PARAMS;

// Template flag word.
inline constexpr uint32_t objTPL_HIDDEN = 0x10;
inline constexpr uint32_t objTPL_FROM_SCENE = 0x40;          // loaded by a scene's template list
inline constexpr uint32_t objTPL_OPTION_A = 0x80;            // the first option of chunk 790
inline constexpr uint32_t objTPL_NO_BOUNDS = 0x4000;         // bounds missing: computed from the objects
inline constexpr uint32_t objTPL_ANIM_READY = 0x80000000u;   // the second option of chunk 790: no animation compression
inline constexpr uint32_t objTPL_PERSISTENT = 0x200;         // never carried over to its instances
inline constexpr uint32_t objTPL_IN_SCENE = 0x400;
inline constexpr uint32_t objTPL_DUMMY_FLAGS = 0x10 | 0x200 | 0x400000;
inline constexpr uint32_t objTPL_NO_SHAPES = 0x10000000;   // never gets collision shapes
// The marks the level system keeps in the word (engine/level: its property
// blocks applied 0x1, holds domains 0x800000; the preload lists' 0x100 and
// 0x8000000): its instances do not take them (objSCENE::CreateInstance),
// or every instance of an applied template would be disabled (0x1: in no
// view, refused by every collision filter).
inline constexpr uint32_t objTPL_LEVEL_MARKS = 0x1 | 0x100 | 0x800000 | 0x8000000;

// Template frame bits (objTEMPLATE::frameBits): the render driver clears
// bit 0 after each drawn frame.
inline constexpr uint8_t objTPL_FRAME_DRAWN = 0x1;

// Marker of a used template slot.
inline constexpr uint32_t objTEMPLATE_MARKER = 0x4154504C;
// Longest template name kept; a name given to Load keeps one less.
inline constexpr int32_t objTEMPLATE_NAME_MAX = 63;
inline constexpr int32_t objTEMPLATE_GIVEN_NAME_MAX = 62;
// Name of the scene's default template.
inline constexpr const char* objTEMPLATE_DUMMY_NAME = "__DUMMY__";

struct objSKIN_DATA {
    int32_t count = 0;
};

// One entry of a template's level-of-detail table (objTEMPLATE::lodList):
// the object of node index objIndex (also its index in an instance's object
// table) is level `level` of its system; with persists (0 or 1) it also
// stands for every higher level the instance has (the last object of a
// system).
struct objLOD_ITEM {
    uint16_t objIndex = 0;
    uint8_t level = 0;
    uint8_t persists = 0;
};

// One entry of a template's shared clip table: a clip several templates
// play, keyed by the clip the animation ranges hold (m3dRANGE_SHARED_CLIP),
// with this template's map from node index to the channel (track) of the
// entry's clip, -1 for none. The clips belong to whoever shares them; an
// entry given a hold on the clip's owner keeps the owner (and so the key's
// address) alive while the entry lives, so the key never names a freed
// clip or one made later at the same address.
struct objSHARED_CLIP {
    const objTEMPLATE_ANIM* key = nullptr;
    dsVECTOR<int16_t> remap;
    const objTEMPLATE_ANIM* clip = nullptr;
    std::shared_ptr<const void> owner;
};

// The exact collision test of the physics side: with a null object whether
// the template has exact collision data at all; with an object and its
// template-space matrix whether that data uses the object.
using objEXACT_COLLISION_TEST = bool (*)(const objTEMPLATE& tpl, const m3dOBJECT* object, const m3dMATR* matrix);
// Installs the test (null: no template has exact collision data).
void objSetExactCollisionTest(objEXACT_COLLISION_TEST test);
// The test of the template shapes (obj_template_shapes.cpp):
// NeedsCollisionShapes for a null object, else that and AcceptShapeObject
// with the matrix (an object without a matrix is not accepted). The
// physics system installs it while it exists.
bool objTemplateShapesTest(const objTEMPLATE& tpl, const m3dOBJECT* object, const m3dMATR* matrix);

// Where and why MergeSkinSources refused a template's skin sources.
struct objSKIN_MERGE_REPORT {
    dsSTRING location;
    dsSTRING message;
};

// Data another library keeps per template (the animation's channel
// bindings, engine/anim): the template owns it and deletes it through this
// base when its loaded data is released (Reset, destruction).
class objTEMPLATE_EXTENSION {
public:
    objTEMPLATE_EXTENSION() = default;
    virtual ~objTEMPLATE_EXTENSION() = default;
    objTEMPLATE_EXTENSION(const objTEMPLATE_EXTENSION&) = delete;
    objTEMPLATE_EXTENSION& operator=(const objTEMPLATE_EXTENSION&) = delete;
};

class objTEMPLATE {
public:
    objTEMPLATE() = default;
    ~objTEMPLATE();
    objTEMPLATE(const objTEMPLATE&) = delete;
    objTEMPLATE& operator=(const objTEMPLATE&) = delete;

    // The slot back to free: every field as constructed (the matrix table
    // deleted).
    void Reset();
    // Deletes the matrix table and makes a new one of (count, flags).
    objMATRIX_TABLE* ReplaceMatrixTable(int32_t count, uint32_t flags);
    void DeleteMatrixTable();
    // Keeps at most objTEMPLATE_NAME_MAX characters.
    void SetName(const char* text);
    void SetSecondName(const char* text);
    // affixes becomes a shared reference to text.
    void SetAffixes(const dsSTRING& text);

    // Reads one template from the current object file (objSetLoadFile) at
    // its position: 1 success, 0 failure (what was read stays). A given
    // name replaces the stored one (at most objTEMPLATE_GIVEN_NAME_MAX
    // characters). readTextures: a template file of its own, whose texture
    // list precedes the objects (fetched through the texture manager with
    // flags 8192 into the current texture table, freed at the end).
    // sceneScripts: the scene's parameter pool when loading from a scene,
    // whose chunk 444 names an entry by index (out of range counts as
    // absent).
    // A file that ends before the template's end marker (chunk 740 running
    // past it, or a step out of bytes in a file without chunk sizes) fails
    // as an early end (fio_chunk_list.h).
    int Load(const char* givenName, bool readTextures, objPARAM_POOL* sceneScripts);
    // The reduced reader: header, the texture list skipped, the object
    // tree, the animation, computed bounds. 1 success, 0 failure (a chunk
    // 740 running past the file: an early end).
    int LoadBasic(const char* givenName);
    // Writes the template to the current object file (obj_template_save.cpp)
    // in the form Load reads, with the texture manager's texture list inside
    // when withTextures is set. The chunks other subsystems own go through
    // the writers installed for them (obj_load.h). 1; 0 when the file
    // reports a write error (or there is no file).
    int Save(bool withTextures);
    // --- animation compression (obj_track_compress.cpp) ---------------------
    // Packs the animation's splines by the script section "spl_opt" (per
    // channel "translate", "rotate", "scale", "visibility": "flags",
    // "errConst", "errPack", "errHalfrate", "chunkSize") and sets
    // objTPL_ANIM_READY; nothing at all when a position, rotation or scale
    // spline is packed already.
    void CompressAnimation();
    // Folds constants, resamples, folds again, then packs every spline with
    // its channel's parameters. 1.
    int PackTracks(const m3dSPL_PACK_PARAMS& pos, const m3dSPL_PACK_PARAMS& rot, const m3dSPL_PACK_PARAMS& scale,
                   const m3dSPL_PACK_PARAMS& vis);
    // Replaces splines that hold one value (within 0.003) by their
    // constant; a constant visibility of 1 is dropped, another stays a
    // one-key spline. An object whose track keeps no position, rotation or
    // scale spline gets a local matrix unless its kind flags say it takes
    // none (m3dOBJ_NO_MATRIX, m3dOBJ_SKIN, m3dOBJ_PARENT_MATRIX). 1.
    int FoldConstantTracks();
    // Makes every spline cover the sequences' frames (from 0 at the
    // latest) with whole-frame keys (m3dSPL::NeedsResample). 0 when a
    // resampling fails (the later splines keep their keys), else 1; nothing
    // changes without sequences.
    int ResampleTracks();
    // The frames every sequence's start and end frame span; both 0 without
    // sequences.
    void GetFrameRange(float& minimum, float& maximum) const;
    // m3dSPL::ReduceKeys on the position, rotation, visibility and scale
    // splines of every track; the number of tracks.
    int32_t ReduceTrackKeys(float threshold);
    // Removes the frames no sequence covers (obj_frame_packer.cpp): folds
    // constants and resamples, then, unless keepTimeline is set or the
    // template is a cut scene ("cinema", "cinema_new"), cuts the keys after
    // the last sequence frame and closes every gap between sequences,
    // moving later keys, sequence bounds and markers down; folds again. 1.
    int CompactFrames(bool keepTimeline);

    // --- bones (obj_skin_marking.cpp, obj_bone_palette.cpp) -------------------
    // Kind flag m3dOBJ_BONE on exactly the objects that some skin's bone
    // indices name.
    void MarkSkinBones();
    // Renumbers the objects so that the bones come first, in an order that
    // keeps each skin part's bones together, and rewrites every stored index
    // (skin bone indices, parts' compounds, the LOD list, the matrix table,
    // cut to the bone count). With splitPalettes the renumbering runs only when the bones do
    // not already come first without gaps or some skin is not compressed,
    // and then every skin is compressed and its parts cut to the palette
    // limit (m3dOBJECT::SplitPalettes).
    void OrderBones(bool splitPalettes);

    // --- merged skin level-of-detail chains (obj_skin_merge.cpp) --------------
    // Replaces the objects carrying the property block
    // "compound_skin_old_skmrg" (the skin sources) by one merged skin per
    // level of detail: each source's chain (the source, then for a
    // "lod_system_root" source its descendants in pre-order, padded with its
    // last object to the longest chain) is merged level by level into a
    // copy of the first chain's object named "merged:" and the objects'
    // names joined by ","; the levels 1 .. are children of level 0, which
    // goes under the first source's parent. Objects are renumbered first so
    // that the bones come first, and every stored index follows (node
    // indices, bone indices and palettes, parts' compounds, the LOD list, the
    // matrix table, sized to the new bone count). The sources' subtrees stay
    // as bare named skeleton nodes. 1 when merged or with fewer than two
    // sources (then only the bone marks of step one are set); 0 when the
    // chains do not fit (different property texts at a level both chains
    // have, or an object whose skinning differs from its source's): the
    // report, when given, says where and why, the renumbering stays and
    // nothing is merged.
    int MergeSkinSources(objSKIN_MERGE_REPORT* report);

    // --- diagnostics (obj_template_dump.cpp) -----------------------------------
    // Writes a description of the object tree through dbgPrint: per object
    // its level-of-detail record, its exact-collision and compression notes
    // and a line by kind (bone, bone in compounds, compound skin with its
    // bones, skin, plain object) with index, name and properties. Recomputes
    // the bone marks (MarkSkinBones) first.
    void DumpInfo();
    // Every object's template-space matrix by node index (out sized to the
    // largest index + 1): its local matrix times its parent's; the identity
    // for skins and objects that take their parent's matrix.
    void ComputeTemplateMatrices(dsVECTOR<m3dMATR>& out) const;
    // The exact collision test (objSetExactCollisionTest) for the template
    // (null object) or one object; false without a test.
    bool UsesExactCollision(const m3dOBJECT* object, const m3dMATR* matrix) const;

    // --- skin compound post-pass and utilities, face compression (obj_skin_*.cpp, obj_compress_faces.cpp) ---
    // Whether the template needs no compound pass: flags has
    // objTPL_SKIN_COMPOUNDS_BUILT (obj_skin_utils.h) or some object of the
    // tree is a compound skin (kind flag m3dOBJ_SKIN_ALT).
    bool HasCompoundSkin() const;
    // Sum of GetDataSize over the objects whose parts went into compounds
    // (kind flag m3dOBJ_PARTS_IN_COMPOUNDS).
    int32_t GetCompoundSourceSize() const;
    // After the compounds are built: frees the geometry of every object whose
    // parts went into compounds, except with the affix
    // "compound_skin_dont_delete_originals", for objects with a property
    // block of that name and for objects the exact collision data uses. Their
    // parts keep material and compound and lose their vertex and face ranges.
    // The bytes freed go to objGetCompoundBytesReleased.
    void StripCompoundSources();
    // The object's world translation becomes the mean of the world
    // translations of the bones (kind flag m3dOBJ_BONE) its bone range names;
    // unchanged when there is none. A bone without a world matrix of its own
    // is passed over.
    void CenterOnBones(m3dOBJECT* object) const;
    // Runs the face compressor (obj_compress_faces.h) on the objects of
    // start's subtree (start included) whose faces may change: not for a
    // template whose name holds "grass" or whose affixes hold
    // "export_no_face_compression"; never on objects the exact collision data
    // uses, compound skins holding parts of such objects, or objects with a
    // "domain" or "anim_object_billboard" property block.
    void CompressFaces(m3dOBJECT* start);

    // --- skin compound and level-of-detail pass (obj_skin_lod.cpp) ---
    // Merges the parts of the rigid objects into skin compounds and, with
    // two or more level-of-detail systems (subtrees under a
    // "lod_system_root" block), merges the systems level by level into the
    // level-of-detail list. Runs once per template: nothing (false) for a
    // template of type "tree", without a root, with "compound_skin_exclude"
    // in the root's property text or the affixes, or when HasCompoundSkin
    // holds. Otherwise orders the bones (without palette splitting), sets
    // objTPL_SKIN_COMPOUNDS_BUILT and, unless the "skin_compound"
    // configuration cannot be loaded (false), runs the builder; when that
    // made objects the matrix table covers the new object count and gets
    // objMTX_SKIN_COMPOUNDS. True when compounds or level-of-detail items
    // were made.
    bool BuildSkinCompounds();
    // Brings the node numbering up to date after objects were added or
    // moved: indices already given stay (what stores them keeps pointing at
    // the same nodes); a node with a negative index, or with the index of a
    // node before it in pre-order, gets the next index past the largest.
    void RefreshRoot();

    // --- level of detail (obj_lod.cpp) ---
    // Builds the level-of-detail table from the object tree; nothing when it
    // already has entries. Every object with a "lod_system_root" property
    // block (roots nested in roots included) starts a system: its subtree in
    // pre-order without the "lod_system_exclude" objects, ordered parent
    // before direct child, else by m3dOBJECT::GetLodDigit, gives one entry
    // per object with level = its position (or the "index" of its
    // "compound_skin_lod_index" block); the last one persists unless it has
    // "lod_next_is_fake". The table is trimmed to its size.
    void BuildLodTable();
    // Every object's world matrix (made when missing) becomes its local
    // matrix times its parent's world matrix, the root's its local matrix
    // (obj_shared_lod.cpp).
    void RefreshWorldMatrices();

    // --- template file chunks (engine/geom/obj_template_chunks.cpp) ---
    // Each reader peeks at its chunk: absent, it answers true and changes
    // nothing; malformed, false with the file's read error set.
    // 742: the material table (anim's sequences; anim is made when the
    // template has none, the table sized to the count); sets
    // objTPL_NO_BOUNDS when a material's box is inverted.
    bool ReadMaterialTable(fioFILE& file);
    // 744: the object-track table (anim's tracks, made when needed);
    // a count of 0 or less leaves it as it was. Record i sets object i's
    // opacity from a visibility track and fills a missing base transform
    // from the object's local matrix.
    bool ReadObjectTracks(fioFILE& file);
    // 785: the level-of-detail table; absent, BuildLodTable.
    bool ReadLodTable(fioFILE& file);
    // The sub-chunks of 773 up to the end marker (the loader read the 773
    // header): the matrix table.
    bool ReadMatrixTable(fioFILE& file);
    // 782: the collision meshes, one 783 each.
    bool ReadCollisionMeshes(fioFILE& file);
    // 761: legacy bounds, read and dropped; the count must equal the
    // material count.
    bool SkipLegacyBounds(fioFILE& file);
    // 750: stepped over whole.
    bool SkipChunk750(fioFILE& file);
    // The writers of the same chunks. 744 and 742 are written also when
    // empty (count 0); 785 only when the table has entries; the matrix
    // table as chunk 773 holding one 781 when there is a table; 782 only
    // when there are meshes.
    void WriteMaterialTable(fioFILE& file) const;
    void WriteObjectTracks(fioFILE& file) const;
    void WriteLodTable(fioFILE& file) const;
    void WriteMatrixTable(fioFILE& file) const;
    void WriteCollisionMeshes(fioFILE& file) const;
    // Swaps the material table and the object-track table (both in anim)
    // with the other template's (the scene override file keeps them per
    // group).
    void SwapFileTables(objTEMPLATE& other);
    int32_t GetMaterialCount() const;
    objTEMPLATE_MATERIAL* GetMaterial(int32_t i);
    int32_t GetTrackCount() const;
    objTRACK* GetTrack(int32_t i);
    // Deletes the collision meshes.
    void FreeCollisionMeshes();

    // bounds = the box around every vertex of the tree in template space
    // (a node's matrix is its local matrix times its parent's); the zero
    // box when no node has vertex positions.
    void ComputeBounds();
    // The static boxes of a template read without them, of the subtree of
    // the first object (depth first) whose property text contains
    // "cdt_cdtbox_static" anywhere, or of the whole tree without one: each
    // part's box over its frame range, from the tree posed (PoseAt) at its
    // start, middle and end frame with threeSamples, else at every whole
    // frame step from the lower of the two to the higher (at most 100,000;
    // a range that is not finite leaves the box empty); then bounds at
    // frame 0, where the tree stays posed; then every object's local box
    // from its vertices, widened by 0.01 (m3dOBJECT::ComputeLocalBox).
    void ComputeStaticBox(bool threeSamples);
    // --- collision shape eligibility (obj_template_shapes.cpp) ---
    // Whether the template gets exact collision shapes: never with
    // objTPL_NO_SHAPES; always with cached shape records (collisionMeshes);
    // else when "isExactCDT" of its section's "ANIM_PROP" is set, its blob
    // list holds "hkxData" or, without a blob list, the physics file folder
    // (configuration "Physics.pathHKX", through the directory cache) holds
    // the template's name with extension "hkx", unless its property text has a
    // "cdt_no_collision", "cdt_on_none" or "cdt_off_all" block. Refreshes
    // the special-mesh mark first: set when some object of the tree has a
    // "cdt_special_mesh" block.
    bool NeedsCollisionShapes() const;
    // Whether object gets a shape: it has faces and is not excluded
    // (m3dOBJECT::IsExcludedFromShapes); with the special-mesh mark (as
    // NeedsCollisionShapes last left it) it has a "cdt_special_mesh" block;
    // the lengths of its template-space matrix's axis rows are at least
    // 1e-4, within 1e-4 of each other and of 1 (a mirrored unit matrix
    // passes).
    bool AcceptShapeObject(const m3dOBJECT& object, const m3dMATR& matrix) const;
    bool HasSpecialMeshObjects() const { return m_specialMesh; }

    // --- collision shapes (obj_tpl_shape.cpp) ---
    // Builds the shapes once (nothing while some exist, without a physics
    // kit, or when recheck asks and NeedsCollisionShapes refuses): one per
    // accepted object of the tree in node-index order that the kit can make
    // a body of. Shape i reuses cache record i when the record's node index
    // and counts are the object's, its vertex sum is the object's within
    // 1e-4 (relative above 1) and its sealed data open and fit the mesh;
    // a record that fails any of these loses its data. 1.
    int BuildCollisionShapes(bool recheck);
    // When NeedsCollisionShapes holds: joins the registered set and builds
    // at once (no recheck) when the physics world is ready. 1.
    int RegisterCollisionShapes();
    // Releases every shape; the template leaves the registered set unless
    // the kit is absent or tearing the world down.
    void ReleaseCollisionShapes();
    // Cache record of shape index: its source object's counts, vertex sum
    // and node index, and the body's sealed acceleration data. False for an
    // index out of range.
    bool WriteShapeCache(int32_t index, cdtMESH& out) const;
    // With shapes built, the cache records (collisionMeshes) become those of
    // the shapes, so that a save stores them; without shapes they stay as
    // read.
    void StoreShapeCache();
    // Deletes the shapes and leaves the registered set (the template's
    // data go).
    void FreeCollisionShapes();
    // --- queries over the shapes, placed as instance's nodes (obj_instance_cdt.cpp) ---
    // Each answers false at once for an instance with a primitive list or
    // a template without shapes. Entries that do not resolve for the
    // instance (cdtTPL_SHAPE::ResolveObject) or whose node matrix has no
    // inverse are skipped. Each entry shortens the query to the last hit,
    // so result ends with the nearest (CDTQ_FIRST_HIT: the first), its
    // point in world space and dist measured from the query's start.
    //
    // The segment from-to; an unscaled instance maps it with the rigid
    // inverse. result.index is the hit node's nodeIndex.
    bool ShapesSegment(objINSTANCE& instance, const m3dV& from, const m3dV& to, cdtFILTER* filter,
                       cdtRESULT& result) const;
    // A sphere moved from from to to; result.centre is its centre at contact.
    bool ShapesSweep(objINSTANCE& instance, const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                     cdtSWEEP_RESULT& result) const;
    // The nearest point within radius of point; entries whose node's x
    // scale is below 1e-6 in magnitude are skipped.
    bool ShapesClosestPoint(objINSTANCE& instance, const m3dV& point, float radius, cdtFILTER* filter,
                            cdtRESULT& result) const;

    // The sum of an object's vertex positions (local space).
    static void SumVertices(const m3dOBJECT& object, float out[3]);

    // --- export root collapse (obj_template_collapse.cpp) ---
    // Folds the exporter's wrapper chain: a root named exactly "root" whose
    // first child is "SecondObj" whose first child is "ThirdObj" (any other
    // tree, and a tree the template does not own, stays as it is). Without
    // children under "ThirdObj" the template loses its tree. With one child
    // that is static or under an identity chain (within 1e-6) that child,
    // its local matrix times the chain's transform, becomes the root;
    // otherwise the children of "ThirdObj" move under "root", whose local
    // matrix becomes the chain's transform. The wrapper nodes are deleted
    // and the nodes from index reservedIndices up are renumbered
    // consecutively from there in their old index order.
    void CollapseExportRoot(int32_t reservedIndices);
    // The tree read by Load: deleted with the template. Another tree drops
    // the animation bindings, which named the old tree's objects.
    void AdoptRoot(m3dOBJECT* tree);
    bool IsDummy() const;
    bool IsUsed() const { return marker == objTEMPLATE_MARKER; }

    // --- part table (obj_template_parts.cpp) ---
    // The part table is the animation (anim): its sequences are the parts
    // (name, start and end frame, box), its tracks the channels; a node
    // whose nodeId is not -1 is driven by the channel of that id
    // (objTEMPLATE_ANIM::GetChannel). Without animation there is no table.
    // Part i, or null out of range or without a table.
    objANIM_SEQUENCE* GetPart(int32_t i);
    const objANIM_SEQUENCE* GetPart(int32_t i) const;
    int32_t GetPartCount() const;
    // The index of the first part whose name equals name, ignoring case;
    // -1 when none does (or name is null).
    int32_t FindPartByName(const char* name) const;
    // The root part (a channel index; objTEMPLATE_ANIM::rootPart), -1
    // without a table or until chosen. SetRootPart takes the channel as
    // the root part: false, nothing changed, without a table or when the
    // table has one already.
    int32_t GetRootPart() const;
    bool SetRootPart(int32_t channel);
    int32_t GetChannelCount() const;
    // Channel i (track i), or null out of range or without a table.
    const objTRACK* GetChannel(int32_t i) const;
    // Every node of node's subtree (the root's when null) that has a
    // channel takes the channel's matrix at frame t as its local matrix;
    // nodes without one keep theirs.
    void PoseAt(float t, m3dOBJECT* node);
    // The keys of the position, rotation, scale and visibility splines of
    // every channel (constants count none).
    int32_t CountChannelKeys() const;
    // The shared clip table (sharedClips, sorted by key): AddSharedClip
    // inserts the entry in key order, replacing one of the same key;
    // FindSharedClip finds the entry of a key by binary search, or null.
    void AddSharedClip(const objSHARED_CLIP& entry);
    const objSHARED_CLIP* FindSharedClip(const objTEMPLATE_ANIM* key) const;

    dsSTRING name;
    uint32_t flags = 0;
    uint8_t frameBits = 0;   // objTPL_FRAME_...
    m3dOBJECT* root = nullptr;
    int32_t secondCount = 0;
    dsSTRING secondName;
    objSKIN_DATA* skin = nullptr;
    uint32_t marker = 0;   // the signature
    int32_t slot = -1;     // the index in the scene's template table
    dsSTRING propertyText;
    m3dBOX bounds{};                           // local bounds of the tree (unscaled)
    objMATRIX_TABLE* matrixTable = nullptr;    // owned; one matrix per object
    dsSTRING typeName;                         // the header's second name ("cinema", "tree", ...)
    psSECTION script;                          // the template's parameter script
    dsSTRING affixes;                          // affix words ("compound_skin_exclude", ...)
    dsSTRING* extraName = nullptr;             // owned; chunk 779
    dsSTRING* auxText = nullptr;               // owned; chunk 786
    dsVECTOR<uint8_t>* extraBytes = nullptr;   // owned; chunk 789, made on first need
    // owned; null without animation: the material table (chunk 742, its
    // sequences) and the object-track table (chunk 744, its tracks).
    objTEMPLATE_ANIM* anim = nullptr;
    dsVECTOR<cdtMESH*> collisionMeshes;     // owned; chunk 782, the shape cache records
    dsVECTOR<cdtTPL_SHAPE*> shapes;         // owned; the built collision shapes
    objTPL_BLOB_LIST* blobList = nullptr;   // owned; chunk 787 (obj_blob_list.h), null when the file had none
    dsVECTOR<objLOD_ITEM> lodList;          // the level-of-detail table (BuildLodTable)
    dsVECTOR<objSHARED_CLIP> sharedClips;   // the shared clip table, sorted by key (AddSharedClip)
    // owned; the animations' channel bindings (engine/anim/anm_channel_bind.h),
    // made on the first bind; null until then.
    objTEMPLATE_EXTENSION* animBindings = nullptr;

private:
    bool m_ownsRoot = false;
    // The special-mesh mark: derived from the tree by every eligibility
    // question (NeedsCollisionShapes), read by AcceptShapeObject.
    mutable bool m_specialMesh = false;
    void FreeLoaded();
};
