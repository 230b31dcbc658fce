// m3dOBJECT: a node of a 3D object tree (a template's hierarchy of parts,
// an instance's copy of it, the static scene) with an optional geometry.
//
// Tree: a node knows its parent, its first child and its two siblings; the
// children of a parent form a closed ring (a node alone points to itself
// both ways), so the last child is the first child's previous sibling.
// LinkToParent appends, Unlink takes a node out. m3dOBJECT_ITER walks a
// subtree in pre-order with a flag that passes over one subtree; the static
// walkers (Walk, FindIf, CollectTree ...) use an explicit stack. Loops that
// follow links are bounded, so a damaged tree cannot hang them.
//
// Geometry: the node's holder (m3dOBJ_GEOM, never shared) points at a
// geometry record (m3dGEOM_DESC) holding the format flags, the stream
// buffers, the parts table and the local bounds. Buffers are copy-on-write
// between clones: each bit of borrowFlags marks one buffer that still
// belongs to the node this one was cloned from (the holder's source), and
// one Unshare operation per bit gives the node its own copy before it
// writes. Clone(keep shared) makes such a view; MakeUnique makes a clone own
// everything. Releasing or moving a buffer a node lends clears it in the
// nodes of its tree that borrow it (objLINK_MAP); the source must outlive
// the clones in other trees, and a node's destruction looks for no
// borrowers (trees go node by node).
//
// Stream layout per vertex (format flags decide the packed forms):
//   positions        12 bytes (3 floats), quantised 6 (0x1) or 8 (0x1|0x2)
//   normals          12, packed 4 (0x4)
//   bone weights     16 (4 floats), bytes 4 (0x20)
//   bone indices     8 (4 u16), bytes relative to the bone base 4 (0x10)
//   tex-coord set i  8 (2 floats), packed 4 (0x100 << i)
//   wide set i       16 (4 floats), packed 4 (0x2000 << i)
//   4-byte set j     4 (all bytes 0xFF when new)
// Faces are three 16-bit indices, 32-bit with format flag 0x80. The first
// extra block is the raw vertex buffer (count x stride), the second the
// interleaved attribute buffer (vertex count x stride).
//
// Nodes take no locks: trees are built and changed on the loading thread or
// under the owning instance's lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/colgeom/cdt_shared_geom.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_quant_formats.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_split_params.h"
#include "engine/ps/ps_section.h"

class fioFILE;
class objINSTANCE;
class objNODE_TABLE;
class objNODE_FILTER;
class m3dOBJECT;
class m3dOBJECT_HOOK;
class rendORD;
class m3dSPL;
struct m3dANIM_RANGE;
struct m3dGEOM_PARTS;
struct m3dQUAT;
struct m3dXFORM;
struct objTRACK;
struct m3dGEOM_PART_EXTRA;
struct vidMTL_LAYER;
class objLIGHT_SAMPLE;
class vidTEX_USAGE_LIST;
struct cdtTPL_SHAPE;

// Kind flags (m3dOBJECT::flags).
inline constexpr uint32_t m3dOBJ_NO_MATRIX = 0x1;   // vertices in world space: no matrix of its own
inline constexpr uint32_t m3dOBJ_ANIMATED = 0x2;    // something that moves it or a descendant is attached
inline constexpr uint32_t m3dOBJ_SKIN = 0x4;        // skinned
inline constexpr uint32_t m3dOBJ_SKIN_ALT = 0x8;    // compound skin
inline constexpr uint32_t m3dOBJ_LENDS = 0x10;      // another node borrows this node's buffers
inline constexpr uint32_t m3dOBJ_HIDDEN_STATS = 0x400;
inline constexpr uint32_t m3dOBJ_PARENT_MATRIX = 0x1000;     // takes the parent's matrix, no local one
inline constexpr uint32_t m3dOBJ_LEVEL_OBJECT = 0x8000;      // a node of the scene's static level tree
inline constexpr uint32_t m3dOBJ_PARTS_PER_FACE = 0x10000;   // one part per face (SplitPartsPerFace)
// Skin and bone kind flags.
inline constexpr uint32_t m3dOBJ_BONE = 0x20000;                 // some skin of the template names it as a bone
inline constexpr uint32_t m3dOBJ_PARTS_IN_COMPOUNDS = 0x40000;   // its parts' index names a compound skin

// Hide flags (m3dOBJECT::hideFlags) of the transforms.
inline constexpr uint32_t m3dHIDE_NODE = 0x8;              // the node is hidden
inline constexpr uint32_t m3dHIDE_FROZEN = 0x800;          // the subtree passes neither update nor descend
inline constexpr uint32_t m3dHIDE_KEEP_PREV = 0x2000000;   // the renderer keeps last frame's world matrix
// Hide flag the special-effects pass reads: its tint leaves out the object colour.
inline constexpr uint32_t m3dHIDE_NO_EFFECT_TINT = 0x8000000;
// Hide flags the collision blocks set (m3dOBJECT::ApplyCollisionBlocks).
inline constexpr uint32_t m3dHIDE_HIDDEN_BLOCK = 0x4001000;   // a "visibility_hidden" block
inline constexpr uint32_t m3dHIDE_COLLISION_OFF = 0x40000;    // collision switched off
// flags64[0]: the node is independent (a body of its own moves it): the
// subtree is left alone by tree-wide flag changes and by placing an ancestor.
inline constexpr uint32_t m3dOBJ_INDEPENDENT = 0x10000000;
// flags64[1]: a "cdt_on_plr_move" block is present (bit 41, not a collision type).
inline constexpr uint32_t m3dOBJ_HIGH_PLR_MOVE_BLOCK = 0x200;

// Sharing bits (m3dOBJECT::borrowFlags).
inline constexpr uint64_t m3dBORROW_FACES = 0x1;
inline constexpr uint64_t m3dBORROW_POSITIONS = 0x2;
inline constexpr uint64_t m3dBORROW_PARTS = 0x4;
inline constexpr uint64_t m3dBORROW_NORMALS = 0x8;
inline constexpr uint64_t m3dBORROW_DESC = 0x10;
inline constexpr uint64_t m3dBORROW_NAME = 0x20;
inline constexpr uint64_t m3dBORROW_WEIGHTS = 0x40;
inline constexpr uint64_t m3dBORROW_INDICES = 0x80;
inline constexpr uint64_t m3dBORROW_INT_SET0 = 0x100;         // << j, j = 0..2
inline constexpr uint64_t m3dBORROW_TEXCOORD0 = 0x800;        // << i, i = 0..4
inline constexpr uint64_t m3dBORROW_VEC4_SET0 = 0x10000;      // << i, i = 0..4
inline constexpr uint64_t m3dBORROW_RAW = 0x200000;           // first extra block
inline constexpr uint64_t m3dBORROW_INTERLEAVED = 0x400000;   // second extra block

// Geometry format flags (m3dGEOM_DESC::format).
inline constexpr uint64_t m3dFMT_QUANT_POSITIONS = 0x1;
inline constexpr uint64_t m3dFMT_QUANT_POSITIONS4 = 0x2;
inline constexpr uint64_t m3dFMT_PACKED_NORMALS = 0x4;
inline constexpr uint64_t m3dFMT_NORMAL_IN_POSITION = 0x8;
inline constexpr uint64_t m3dFMT_BYTE_BONES = 0x10;
inline constexpr uint64_t m3dFMT_BYTE_WEIGHTS = 0x20;
// Faces compressed, one block per part (engine/geom/obj_edge.h); the file
// stores such a parts table as its second one (chunk 311).
inline constexpr uint64_t m3dFMT_SECOND_PARTS = 0x40;
inline constexpr uint64_t m3dFMT_FACES32 = 0x80;
inline constexpr uint64_t m3dFMT_PACKED_TEXCOORD0 = 0x100;    // << i
inline constexpr uint64_t m3dFMT_PACKED_VEC4_SET0 = 0x2000;   // << i
// The geometry is fixed (its faces compressed, or kept as loaded): the
// geometry editing operations (m3d_object_edit.cpp) leave it alone.
inline constexpr uint64_t m3dFMT_NOT_EDITABLE = 0x100000000ull;

// Interleaved vertex layout (m3dGEOM_DESC::layoutFlags: the first format
// word in the low 32 bits, the second in the high 32). One vertex holds, in
// this order, the elements present: the normal (12 bytes, 4 packed), wide
// sets 0..4 (16, 4 packed), 4-byte sets 0..2 (4), texture-coordinate sets
// 0..4 (8, 4 packed, 16 with four components), bone weights, bone indices.
inline constexpr uint64_t m3dLAYOUT_NORMAL = 0x1000;
inline constexpr uint64_t m3dLAYOUT_NORMAL_PACKED = 0x2000;
inline constexpr uint64_t m3dLAYOUT_NORMAL_IN_POSITION = 0x8000;     // the normal is not in the buffer
inline constexpr uint64_t m3dLAYOUT_VEC4_SET0 = 0x10000;             // << i
inline constexpr uint64_t m3dLAYOUT_VEC4_PACKED0 = 0x200000;         // << i
inline constexpr uint64_t m3dLAYOUT_INT_SET0 = 0x40000000;           // << j (set 2: bit 0x1 of the second word)
inline constexpr uint64_t m3dLAYOUT_TEXCOORD0 = 1ull << 36;          // << i (0x10 << i of the second word)
inline constexpr uint64_t m3dLAYOUT_TEXCOORD_PACKED0 = 1ull << 41;   // << i (0x200 << i of the second word)
inline constexpr uint64_t m3dLAYOUT_TEXCOORD_WIDE0 = 1ull << 46;     // << i: four components (16 bytes)
// After the texture-coordinate sets: 1 to 4 bone weights (one float each,
// or one byte each packed), then bone indices (one byte per weight).
inline constexpr uint64_t m3dLAYOUT_WEIGHTS1 = 0x20;
inline constexpr uint64_t m3dLAYOUT_WEIGHTS2 = 0x40;
inline constexpr uint64_t m3dLAYOUT_WEIGHTS3 = 0x80;
inline constexpr uint64_t m3dLAYOUT_WEIGHTS4 = 0x100;
inline constexpr uint64_t m3dLAYOUT_WEIGHTS_ANY = 0x1E0;
inline constexpr uint64_t m3dLAYOUT_WEIGHTS_PACKED = 0x200;
inline constexpr uint64_t m3dLAYOUT_BONE_INDICES = 0x800;

// Bits of the geometry holder's first word (m3dOBJ_GEOM::words[0]) that
// keep the stream compression passes off an object's streams.
inline constexpr uint32_t m3dHOLD_ALL = 0x1;
inline constexpr uint32_t m3dHOLD_POSITIONS = 0x4;   // when expanding
inline constexpr uint32_t m3dHOLD_NORMALS = 0x8;
inline constexpr uint32_t m3dHOLD_TEXCOORDS = 0x7BFF;
inline constexpr uint32_t m3dHOLD_WIDE_SETS = 0xF7FFF;

// Stream kinds of GetStream / SetStream.
enum : int32_t {
    m3dSTREAM_POSITIONS = 0,
    m3dSTREAM_WEIGHTS = 1,
    m3dSTREAM_INDICES = 2,
    m3dSTREAM_NORMALS = 3,
    m3dSTREAM_VEC4_SET0 = 4,    // 4..8
    m3dSTREAM_INT_SET0 = 9,     // 9..11
    m3dSTREAM_TEXCOORD0 = 15,   // 15..19
    m3dSTREAM_RAW = 35,
    m3dSTREAM_INTERLEAVED = 36,
    m3dSTREAM_FACES = 37,
};

// The shareable geometry record.
struct m3dGEOM_DESC {
    uint64_t format = 0;        // stream forms (m3dFMT_...)
    uint64_t elements = 0;      // which elements exist (kept by the setters)
    uint64_t layoutFlags = 0;   // elements of one interleaved vertex
    uint64_t rawFlags = 0;      // stored with the raw buffer for its user
    m3dGEOM_PARTS* parts = nullptr;
    void* faces = nullptr;
    void* texCoords[5] = {};
    void* intSets[3] = {};
    void* positions = nullptr;
    void* normals = nullptr;
    void* vec4Sets[5] = {};
    uint16_t boneBase = 0;
    uint16_t boneCount = 0;
    void* boneIndices = nullptr;
    void* boneWeights = nullptr;
    m3dBOX bounds = {{0, 0, 0}, {0, 0, 0}};
    void* raw = nullptr;           // first extra block
    void* interleaved = nullptr;   // second extra block
    int32_t rawCount = 0;
    uint8_t rawStride = 0;
    uint8_t interleavedStride = 0;
    // Compact forms: the box frame of 16-bit positions (centre and extent,
    // m3dQBOX) and per texture-coordinate set the range R of its 16-bit
    // coordinates, which stand for values in [-R, R] (0 while plain).
    m3dQBOX quant;
    uint16_t texRange[5] = {};
    // The collision side's shared geometry object of this geometry (the
    // render driver fills it; copies of the record share it).
    cdtSHARED_GEOM_HOLDER sharedObject;

    // Bytes of the face group list: 68 per group and 8, plus 40 per group
    // when the first group has its block; 0 without groups.
    int32_t GetFaceGroupSize() const;
};

// One bone influence of a vertex (SetVertexInfluences).
struct m3dBONE_INFLUENCE {
    int32_t bone = 0;
    float weight = 0.0f;
};

// Called by Clone (keep shared) with the new node; false refuses the clone.
class m3dCLONE_HOOK {
public:
    virtual ~m3dCLONE_HOOK() = default;
    virtual bool OnClone(m3dOBJECT* copy) = 0;
    // The bytes the hook holds, counted with its node's data.
    virtual int32_t GetDataSize() const { return 0; }
};

// The light data of an object's lighting record: seven ambient lighting
// registers, then the ambient colour (float4 each).
struct m3dLIGHT_DATA {
    float ambient[7][4] = {};
    float ambientColour[4] = {};
};

// The node's own geometry holder.
struct m3dOBJ_GEOM {
    uint32_t words[2] = {};        // bits 0x1 and 0x4 of the first: no vertex memory of its own
    m3dOBJECT* source = nullptr;   // the node whose buffers this one borrows
    m3dGEOM_DESC* desc = nullptr;
    int32_t vertexOffset = 0;
    int32_t faceOffset = 0;
    m3dCLONE_HOOK* cloneHook = nullptr;
    uint32_t constantColor = 0xFFFFFFFFu;   // ARGB, alpha in the top byte
    uint32_t tagWord = 0;
    // Offsets added to texture-coordinate sets 0 and 1 (SetTexCoordOffset;
    // texture animators move them).
    m3dV2 texOffsets[2] = {};
    float opacity = 1.0f;   // 0 transparent .. 1 opaque; the level of detail's cross-fade writes it
    // Draw data the render passes read beside the colour and the opacity.
    uint32_t mpColor = 0;                       // multiplayer colour, ARGB; 0 for none
    float objectParams[4] = {};                 // four object parameters, loaded as one register
    uint8_t alphaRefIncrement = 0;              // added to the alpha-kill reference
    const m3dLIGHT_DATA* lightData = nullptr;   // borrowed from the scene's light-data refresh; null: none
    // The level-of-detail fade weight: 1 while the node's level is fully
    // shown; while two levels cross-fade, the outgoing level's nodes hold
    // the fade and the incoming level's 1 minus it (objLOD::ApplyFade).
    float lodFade = 1.0f;
    uint16_t counter = 0;
    uint8_t modeByte = 0;   // callers store 1 or 2 (SetModeByte, SetGeomFlagsTree)
    // The geometry's sort bias byte ("sorting_z_bias"): its depth-bias
    // level, which the material fill turns into the draws' depth biases
    // (vidZ_BIAS_PER_LEVEL); 0, no bias, until a level block sets it.
    uint8_t sortBias = 0;
    // The attached geometry hooks (m3dOBJECT_HOOK), the node's modifier
    // list, kept in hook order; made on the first Attach, owned by the
    // holder (never copied to clones).
    dsVECTOR<m3dOBJECT_HOOK*>* hooks = nullptr;
    // The node's render data (the video driver's vidORD), made when the
    // node is first prepared for drawing and destroyed with the holder;
    // clones start without one.
    rendORD* ord = nullptr;
    // The texture usage list of the geometry (vid_tex_usage.h), one
    // reference held; made by the material setup, released with the holder;
    // clones start without one.
    vidTEX_USAGE_LIST* texUsage = nullptr;
    // The transparent sort group the material setup reads from the node's
    // property text (vid_mtl_setup.h); 0 until a marker sets it.
    uint8_t transparentGroup = 0;
    // The lighting sample that lights the geometry (obj_light_sample.h),
    // one reference held; released with the holder; clones start without
    // one.
    objLIGHT_SAMPLE* lightSample = nullptr;

    // The bytes node's geometry would take on its own: 72 (and the clone
    // hook's), then unless the node borrows the record 8, the face groups
    // it owns, 6 per face unless they are the source's, and per vertex the
    // streams that are not inside the source's (obj_mem_stats.cpp).
    int32_t GetDataSize(const m3dOBJECT& node) const;
};

// Clean-up parameters of the geometry editing: two tolerances and three
// switches; CompactVertices reads compact. objDefaultCleanParams() is the
// shared record used when a caller passes none.
struct objCLEAN_PARAMS {
    float tolerance = 0.001f;
    float tolerance2 = 0.001f;
    int32_t weld = 1;
    int32_t compact = 1;
    int32_t optimize = 1;
};
objCLEAN_PARAMS& objDefaultCleanParams();

// The edges of a node's faces with their use counts (m3dOBJECT::
// BuildEdgeTable): one entry per distinct vertex pair, in either order, in
// the order the faces first name them. An edge used by exactly one face is
// open. Each caller builds its own table; it grows with the mesh.
struct m3dEDGE_TABLE {
    struct ENTRY {
        int32_t first = -1;
        int32_t second = -1;
        int32_t uses = 0;
    };
    dsVECTOR<ENTRY> entries;
};

// A bone matrix in 3x4 column form: row r gives output coordinate r as
// the dot product with (x, y, z, 1) (the transpose of a row-vector
// matrix's first three columns).
struct m3dSKIN_MATRIX {
    float m[3][4];
};

// A node's bone indices and weights read in place (m3dOBJECT::GetSkinSlots):
// the streams and their formats looked up once for many reads. Bone and
// Weight answer as GetBoneIndex and GetBoneWeight do.
struct m3dSKIN_SLOTS {
    const void* indices = nullptr;
    const void* weights = nullptr;
    int32_t vertexCount = 0;
    int32_t boneBase = 0;
    bool byteBones = false;
    bool byteWeights = false;

    int32_t Bone(int32_t vertex, int32_t slot) const
    {
        if (!indices || !InRange(vertex, slot))
            return -1;
        const size_t at = size_t(vertex) * 4 + size_t(slot);
        return byteBones ? boneBase + static_cast<const uint8_t*>(indices)[at]
                         : static_cast<const uint16_t*>(indices)[at];
    }
    float Weight(int32_t vertex, int32_t slot) const
    {
        if (!weights || !InRange(vertex, slot))
            return 0.0f;
        const size_t at = size_t(vertex) * 4 + size_t(slot);
        return byteWeights ? static_cast<const uint8_t*>(weights)[at] / 255.0f : static_cast<const float*>(weights)[at];
    }
    bool InRange(int32_t vertex, int32_t slot) const
    {
        return vertex >= 0 && vertex < vertexCount && slot >= 0 && slot < 4;
    }
};

// m3dSKIN_BINDING flag: the bones' world matrices are used as they are.
inline constexpr uint32_t m3dSKIN_BIND_WORLD = 0x1;

// The bones of a skin being baked: bone i is the node whose nodeIndex is i
// under root (m3dOBJECT::BuildIndexTable); its matrix is bind matrix i x
// its world matrix, or the world matrix alone with m3dSKIN_BIND_WORLD (or
// without bind matrices). An index no node has takes the identity world.
struct m3dSKIN_BINDING {
    m3dOBJECT* root = nullptr;
    uint32_t flags = 0;
    int32_t boneCount = 0;
    const m3dMATR* bindMatrices = nullptr;   // boneCount entries, or null
};

class m3dOBJECT {
public:
    m3dOBJECT();
    // Frees every buffer the node owns (borrowed ones stay with their
    // owner); does not touch parent, siblings or children, nor look for the
    // nodes that borrow from it (they go with it, as DeleteTree does, or
    // own their data).
    ~m3dOBJECT();
    m3dOBJECT(const m3dOBJECT&) = delete;
    m3dOBJECT& operator=(const m3dOBJECT&) = delete;

    static m3dOBJECT* Create() { return new m3dOBJECT(); }
    static void Destroy(m3dOBJECT* node) { delete node; }
    // Called by the destructor of every node, last, on the thread that
    // destroys it, so that who keeps state about a node can drop it with
    // the node; null: none. Installing is atomic.
    using DESTROYED = void (*)(m3dOBJECT* node);
    static void SetDestroyedHook(DESTROYED hook);

    // --- tree ----------------------------------------------------------------

    // Makes node the last child of parent (taken out of its old place
    // first); a null node, or a parent that is the node or one of its
    // descendants, does nothing.
    static void LinkToParent(m3dOBJECT* node, m3dOBJECT* parent);
    void AddChild(m3dOBJECT* child) { LinkToParent(child, this); }
    // Takes the node out of its parent's ring (the parent's first child
    // moves on when it was this node), closes the node's ring on itself and
    // clears parent, owning instance and slot.
    void Unlink();
    bool HasChildren() const { return firstChild != nullptr; }
    // The child after child in ring order; null after the last child.
    m3dOBJECT* NextChild(const m3dOBJECT* child) const
    {
        return child->nextSibling == firstChild ? nullptr : child->nextSibling;
    }

    // Sets bits on node and on each ancestor up to (not including) the
    // first one that already has any of them.
    static void SetFlagsUp(uint32_t bits, m3dOBJECT* node);
    static void MarkNeededUp(uint32_t bit, m3dOBJECT* node) { SetFlagsUp(bit, node); }

    // --- walks and searches (m3d_object_walk.cpp) ---------------------------------
    //
    // Searches answer the first match in pre-order (a node before its
    // children, children in ring order from the first); a null root finds
    // nothing. Tests are callables taking the node.

    template <class TEST>
    static m3dOBJECT* FindIf(m3dOBJECT* root, TEST test)
    {
        m3dOBJECT* found = nullptr;
        Walk(root, [&](m3dOBJECT* o) {
            if (!test(o))
                return true;
            found = o;
            return false;
        });
        return found;
    }
    // The node whose name equals name (case-sensitive); null for a null
    // root or a null or empty name.
    static m3dOBJECT* FindByName(m3dOBJECT* root, const char* name);
    // The node whose name begins with the first n bytes of text (n 0:
    // any node, also one without a name); null for a null or empty text.
    static m3dOBJECT* FindByPrefix(m3dOBJECT* root, const char* text, int32_t n);
    static m3dOBJECT* FindByIndex(m3dOBJECT* root, int32_t index);
    // The node whose nodeId equals id.
    static m3dOBJECT* FindById(m3dOBJECT* root, int32_t id);
    static int32_t CountNodes(m3dOBJECT* root);
    // The nodes of the tree for which test answers true, all with a null
    // test; 0 for a null root.
    static int32_t CountIf(m3dOBJECT* root, bool (*test)(const m3dOBJECT* node));
    // Appends the nodes test accepts in pre-order at out[count], count
    // growing; false, the walk stopped and count at capacity, when one more
    // is accepted while count equals capacity. True for a null root.
    template <class TEST>
    static bool CollectIf(m3dOBJECT* root, TEST test, m3dOBJECT** out, int32_t capacity, int32_t& count)
    {
        bool complete = true;
        Walk(root, [&](m3dOBJECT* o) {
            if (!test(o))
                return true;
            if (count >= capacity) {
                complete = false;
                return false;
            }
            out[count++] = o;
            return true;
        });
        return complete;
    }
    // Every node of each root in turn into out, up to capacity; the number
    // stored.
    static int32_t CollectAll(m3dOBJECT* const* roots, int32_t rootCount, m3dOBJECT** out, int32_t capacity);
    // table[nodeIndex] = node in pre-order; stops at the first node whose
    // index lies outside 0 .. size - 1. The number stored.
    static int32_t FillIndexTable(m3dOBJECT* root, m3dOBJECT** table, int32_t size);
    // out = the nodes by nodeIndex (entries no node names null); nodes with
    // a negative index are left out. Empty for a null root.
    static void BuildIndexTable(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out);
    // Consecutive node indices in pre-order from first; the next free one.
    static int32_t Renumber(m3dOBJECT* root, int32_t first);
    // Bits set in, or cleared from, a word of every node of the tree: the
    // kind flags, the state flags, the two flags64 words.
    static void SetFlagsTree(m3dOBJECT* root, uint32_t bits);
    static void ClearFlagsTree(m3dOBJECT* root, uint32_t bits);
    static void SetStateFlagsTree(m3dOBJECT* root, uint16_t bits);
    static void ClearStateFlagsTree(m3dOBJECT* root, uint16_t bits);
    static void SetFlags64Tree(m3dOBJECT* root, uint32_t low, uint32_t high);
    static void ClearFlags64Tree(m3dOBJECT* root, uint32_t low, uint32_t high);
    // SetModeByte on every node with geometry.
    static void SetGeomFlagsTree(m3dOBJECT* root, uint8_t value);
    // SetColor on every node with faces whose kind flags share no bit with
    // skip (its children are visited all the same).
    static void SetColorTree(m3dOBJECT* root, uint32_t colour, int32_t mode, uint32_t skip);
    // On every node with geometry: tagWord = value, state bit 0x100 cleared.
    static void SetTagWordTree(m3dOBJECT* root, uint32_t value);
    // Shows (visibility bit 0x100 of flags64[0] set, hide bits 0x40040
    // cleared) or hides (the reverse) the root and its descendants, except
    // the subtrees of descendants whose flags64[0] has m3dOBJ_INDEPENDENT.
    static void ShowTree(m3dOBJECT* root, bool on);
    // The first non-zero tag word met children first (each child's subtree
    // in ring order), then the root's own; 0 without any.
    static uint32_t FirstTagWord(m3dOBJECT* root);
    // Set or clear bits of the hide word (hideFlags: 0x8 hides a node) on
    // root and every descendant that filter accepts (all without one); the
    // walk goes on below a rejected node. The root's first child (null for
    // a null root).
    static m3dOBJECT* SetFlagsOn(m3dOBJECT* root, uint32_t bits, const objNODE_FILTER* filter = nullptr);
    static m3dOBJECT* SetFlagsOff(m3dOBJECT* root, uint32_t bits, const objNODE_FILTER* filter = nullptr);
    static bool IsDescendantOf(const m3dOBJECT* node, const m3dOBJECT* candidate, bool includeSelf);
    // node is this node or lies below it.
    bool ContainsNode(const m3dOBJECT* node) const { return IsDescendantOf(node, this, true); }
    // Whether a parent of node (node itself not) has a property block of
    // that name (prefix: a name line beginning with it).
    static bool AnyAncestorHasProperty(const m3dOBJECT* node, const char* block, bool prefix);

    // Single nodes. SetColor with geometry only: mode 0 stores colour, 1
    // its top byte (alpha) keeping the low 24 bits, 2 its low 24 bits
    // keeping alpha, any other 0.
    void SetStateFlags(uint16_t bits) { stateFlags = uint16_t(stateFlags | bits); }
    void ClearStateFlags(uint16_t bits) { stateFlags = uint16_t(stateFlags & ~bits); }
    void SetColor(uint32_t colour, int32_t mode);
    void SetModeByte(uint8_t value)
    {
        if (geom)
            geom->modeByte = value;
    }
    uint32_t GetTagWord() const { return geom ? geom->tagWord : 0; }
    // After the local matrix was rewritten: the parent-matrix kind flag
    // goes, flags64[0] gets bit 0x800000 (transform changed).
    void MarkMatrixChanged();
    static bool HasFaces(const m3dOBJECT* node) { return node->faceCount > 0; }
    // Byte-wise comparison of the names (a missing name counts as empty).
    static int CompareNames(const m3dOBJECT* a, const m3dOBJECT* b);

    // Calls visit(node) on every node of the tree in pre-order until it
    // answers false; bounded to 1,000,000 nodes.
    template <class VISIT>
    static void Walk(m3dOBJECT* root, VISIT visit)
    {
        if (!root)
            return;
        // A lone node needs no stack.
        if (!root->firstChild) {
            visit(root);
            return;
        }
        WALK_STACK stack;
        stack.Push(root);
        for (int32_t seen = 0; !stack.IsEmpty() && seen < kWalkLimit; ++seen) {
            m3dOBJECT* o = stack.Pop();
            if (!visit(o))
                return;
            PushChildren(o, stack);
        }
    }
    // Bounds every walk of a node tree (a damaged one may loop).
    static constexpr int32_t kWalkLimit = 1000000;
    // Nodes a walk keeps waiting in place before it takes heap memory.
    static constexpr int32_t kWalkInlineNodes = 32;
    // The nodes waiting in a walk, last in first out: the first
    // kWalkInlineNodes in place, more on the heap. The frame walks every
    // instance's tree several times, most with few nodes waiting at once:
    // those walks make no heap call (whose lock the render job threads
    // would share).
    class WALK_STACK {
    public:
        void Push(m3dOBJECT* o)
        {
            if (m_count < kWalkInlineNodes)
                m_inline[m_count] = o;
            else
                m_more.Push(o);
            ++m_count;
        }
        // The node pushed last; the stack is not empty.
        m3dOBJECT* Pop()
        {
            --m_count;
            if (m_count < kWalkInlineNodes)
                return m_inline[m_count];
            m3dOBJECT* o = m_more.Last();
            m_more.Pop();
            return o;
        }
        bool IsEmpty() const { return m_count == 0; }

    private:
        m3dOBJECT* m_inline[kWalkInlineNodes];
        dsVECTOR<m3dOBJECT*> m_more;
        int32_t m_count = 0;
    };
    // Pushes o's children last to first, so that the first comes off the
    // stack next; at most kWalkLimit of them.
    static void PushChildren(m3dOBJECT* o, dsVECTOR<m3dOBJECT*>& stack);
    static void PushChildren(m3dOBJECT* o, WALK_STACK& stack);
    // out = every node of the tree (root first, pre-order); bounded.
    static void CollectTree(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out);

    // A keep-shared copy of every node of the tree, linked the same way
    // (the geometry borrowed from the source nodes); null for a null root.
    static m3dOBJECT* CloneTree(m3dOBJECT* root);
    // Deletes every node of a tree made with new.
    static void DeleteTree(m3dOBJECT* root);

    // --- names, matrices -----------------------------------------------------

    const char* GetName() const { return name ? name : ""; }
    // The last decimal digit of the name (the last character that is a
    // digit, scanning from the end); -1 when the name has none (obj_lod.cpp).
    int GetLodDigit() const;
    // Makes the name the node's own copy of text (null: no name). True.
    bool SetName(const char* text);
    // --- matrices, placement and bounds (m3d_object_xform.cpp) ---------------------
    //
    // A node's local matrix places it in its parent, its world matrix in
    // the world: world = local x parent world; a root of an instance's tree
    // takes the instance's placement matrix (objINSTANCE::GetPlacementMatrix)
    // for the parent's, any other root its local alone. Kind flag
    // m3dOBJ_PARENT_MATRIX leaves the local matrix out; skinned nodes
    // (m3dOBJ_SKIN) keep their world matrix as it is. Hide flag
    // m3dHIDE_FROZEN stops the subtree passes at the node. The matrix slots
    // are null until first use and made as the identity.

    m3dMATR& AllocWorldMatrix();
    m3dMATR& AllocLocalMatrix();
    m3dMATR& AllocPrevWorldMatrix();
    // The slot made when missing, matrix copied in.
    void SavePrevWorldMatrix(const m3dMATR& matrix);
    void FreeWorldMatrix();
    void FreeLocalMatrix();
    void FreePrevWorldMatrix();
    // A copy of the world matrix (the slot made first when missing).
    void CopyWorldMatrix(m3dMATR& out);
    // The matrices, the identity when the node has none.
    const m3dMATR& GetWorld() const;
    const m3dMATR& GetLocal() const;

    // The world matrix rule with parent (null: the node's own) and owner
    // (null: the node's instance).
    void UpdateWorldMatrix(const m3dOBJECT* parentNode = nullptr, objINSTANCE* owner = nullptr);
    // The node and its descendants, parents first, stopping at frozen
    // nodes; Animated updates and descends only through m3dOBJ_ANIMATED
    // nodes, Static walks everything and updates the other nodes.
    void UpdateSubtree(objINSTANCE* owner = nullptr);
    void UpdateAnimatedSubtree(objINSTANCE* owner = nullptr);
    void UpdateStaticSubtree(objINSTANCE* owner = nullptr);
    // The ancestors from the topmost one (or from stop, when it is one of
    // them) down, each through its own instance, then the node through
    // owner.
    void UpdateTree(const m3dOBJECT* stop = nullptr, objINSTANCE* owner = nullptr);
    // The world matrix brought up to date through owner (null: the node's
    // instance), under its lock, and copied to out (when given): the
    // identity for kind flags m3dOBJ_NO_MATRIX or m3dOBJ_SKIN or without an
    // instance. While the owner's tree is clean nothing is recomputed. True.
    bool GetWorldMatrix(objINSTANCE* owner, m3dMATR* out);

    // Placement edits (the matrices made as needed). The node turns by
    // degrees about the axis through its world position, in world space;
    // nothing when the world matrix has no inverse.
    void RotateAroundAxis(float degrees, const m3dV& axis);
    // Turns the node so that direction (in world space) points where
    // reference's local position lies seen through this node's world
    // rotation. 0 when no axis joins them (parallel), else 1.
    int TurnToward(const m3dOBJECT* reference, const m3dV& direction);
    // Places the node in the world at position with the given axis rows (a
    // missing one the cross product of the other two; one axis alone gives
    // a basis around it: x as m3dMATR::SetDirAsX, y BuildBasis, z
    // SetDirUp; none keeps the current axes). keepFirstChild: the first
    // child keeps its world placement. The instance's tree is marked dirty.
    void Orient(const m3dV& position, const m3dV* x, const m3dV* y, const m3dV* z, bool keepFirstChild);
    // The world matrix becomes matrix (local = matrix x inverse(parent
    // world)); keepFirstChild and the marking as Orient.
    void SetWorldPlacement(const m3dMATR& matrix, bool keepFirstChild);
    // Turns the world rotation by degrees about the world axis, the local
    // position kept; nothing without a parent.
    void RotateWorld(float degrees, const m3dV& axis);

    // Bounds. The geometry's local box; a zero box at the origin without
    // geometry.
    void GetLocalBox(m3dBOX& out) const;
    // The world centre: with an instance its tree brought up to date first;
    // skinned (m3dOBJ_SKIN, m3dOBJ_SKIN_ALT) nodes of an instance answer the
    // instance's position, nodes with geometry the centre of their local
    // box through the world matrix (untransformed without one or for
    // world-space vertices, m3dOBJ_NO_MATRIX), others the world position
    // (zero without a world matrix).
    void GetCenter(m3dV& out);
    // The oriented box: skinned nodes of an instance the instance's box as
    // stored (read under its lock), others the local box through the world
    // matrix (the identity without an instance). Changes nothing: the
    // render passes read it while they draw.
    void GetOBox(m3dOBOX& out) const;

    // Vertices. World-space vertices (m3dOBJ_NO_MATRIX) of an instance's
    // node go through the inverse world matrix and the flag goes.
    void BakeToObjectSpace();
    // The local matrix goes into the vertices and the children's local
    // matrices; it becomes the identity.
    void FreezeLocalMatrix();
    // The node of the instance's template tree with this node's index; null
    // without an instance or template.
    m3dOBJECT* FindTemplateNode() const;

    // --- clones --------------------------------------------------------------

    // A copy of the node (not linked): with keepShared it borrows every
    // buffer of the source (sharing bits set, the source marked
    // m3dOBJ_LENDS) and keeps its instance and slot; without, it owns
    // copies of everything. Null when the source's clone hook refuses.
    m3dOBJECT* Clone(bool keepShared);
    static void CopyFields(m3dOBJECT* destination, const m3dOBJECT* source);
    // Gives the node its own copy of every borrowed buffer; the parameter
    // section is dropped. True (allocation failure is fatal in the heap).
    bool MakeUnique();

    // --- geometry --------------------------------------------------------------

    // Gives the node a holder and an empty geometry record when it has none.
    bool CreateGeometry();
    // Releases every stream and the parts table (the owned ones freed, each
    // also let go by the nodes that borrow it), the record (unless
    // borrowed), then the holder; borrowers still on the record get a copy
    // of it and forget the node as their source.
    void DestroyGeometry();
    m3dGEOM_DESC* GetDesc() const { return geom ? geom->desc : nullptr; }
    uint64_t GetFormat() const { return geom && geom->desc ? geom->desc->format : 0; }
    bool HasAnyFlag64(uint64_t mask) const { return (GetFormat() & mask) != 0; }
    void SetFormatFlags(uint64_t mask);
    void ClearFormatFlags(uint64_t mask);

    // The stream of a kind (m3dSTREAM_...); null for others or without geometry.
    void* GetStream(int32_t kind) const;
    // Stores a stream pointer (the record made the node's own first) and
    // keeps the element flags; other kinds are ignored.
    void SetStream(int32_t kind, void* buffer);
    // Bytes per element of a stream kind under the current format; 0 for others.
    int32_t GetStreamElementSize(int32_t kind) const;
    // Elements of a stream kind: faces, raw count or vertices.
    int32_t GetStreamCount(int32_t kind) const;
    static uint64_t GetStreamBorrowBit(int32_t kind);
    // bytes = count x size; false for a negative count, a size below 1 or a
    // product above INT32_MAX (counts come from files).
    static bool GetStreamBytes(int32_t count, int32_t size, size_t& bytes);
    // Bytes of a face: 12 with m3dFMT_FACES32, else 6 (also without geometry).
    int32_t GetFaceSize() const { return GetStreamElementSize(m3dSTREAM_FACES); }
    // Reallocates a stream to count elements (new ones zero; 0xFF bytes for
    // the 4-byte sets). Positions and faces also set the node's count. A
    // borrowed stream becomes a copy of its own; an own one that others
    // borrow is let go by them first. False, nothing changed, without
    // geometry, for an unknown kind or a byte size GetStreamBytes refuses.
    bool ResizeStream(int32_t kind, int32_t count);
    // Releases a stream unless borrowed, clears its pointer, its bit and
    // (positions, faces) the node's count; every node that borrows the
    // stream from this one, and from those in turn (objLINK_MAP), lets it
    // go the same way.
    void FreeStream(int32_t kind);
    // Gives the node its own copy of a borrowed stream; true when nothing was
    // borrowed (nothing changes then), false for a size GetStreamBytes refuses.
    bool UnshareStream(int32_t kind);

    bool ResizePositions(int32_t n) { return ResizeStream(m3dSTREAM_POSITIONS, n); }
    bool ResizeFaces(int32_t n) { return ResizeStream(m3dSTREAM_FACES, n); }
    bool ResizeNormals(int32_t n) { return ResizeStream(m3dSTREAM_NORMALS, n); }
    bool ResizeTexCoordSet(int32_t i, int32_t n);
    bool ResizeVec4Set(int32_t i, int32_t n);
    bool ResizeIntSet(int32_t j, int32_t n);
    // Weights (unless m3dOBJ_SKIN_ALT) and bone indices for n vertices; the
    // vertex count stays.
    bool ResizeSkinStreams(int32_t n);
    // A new raw buffer of count elements of stride bytes (1..255) with the
    // flags for its user, the old one released first.
    bool CreateRawBuffer(int32_t count, int32_t stride, uint64_t flags);
    // A new interleaved buffer of stride bytes (1..255) a vertex with the
    // layout, the old one released first.
    bool ResizeInterleaved(int32_t stride, uint64_t layout);
    void FreePositions() { FreeStream(m3dSTREAM_POSITIONS); }
    void FreeFaces() { FreeStream(m3dSTREAM_FACES); }
    void FreeNormals() { FreeStream(m3dSTREAM_NORMALS); }
    void FreeBoneWeights() { FreeStream(m3dSTREAM_WEIGHTS); }
    void FreeBoneIndices() { FreeStream(m3dSTREAM_INDICES); }
    // Sets out of range (0..4, integer sets 0..2) are left alone.
    void FreeTexCoordSet(int32_t i)
    {
        if (i >= 0 && i < 5)
            FreeStream(m3dSTREAM_TEXCOORD0 + i);
    }
    void FreeVec4Set(int32_t i)
    {
        if (i >= 0 && i < 5)
            FreeStream(m3dSTREAM_VEC4_SET0 + i);
    }
    void FreeIntSet(int32_t j)
    {
        if (j >= 0 && j < 3)
            FreeStream(m3dSTREAM_INT_SET0 + j);
    }
    // Packs the sets of a node with exactly one part from number 0 in the
    // order its layers use them: the first "base" layer's sets get number 0
    // of their kind; each "lm" layer's integer set becomes 0 and its other
    // sets take the next numbers; the first "base_layer" layer's sets follow
    // (its integer sets when its option byte, value1's low byte, is 1).
    // Sets no layer reads are freed, every layer is rewritten, and a layer
    // number past its kind's sets reads as none. Nothing for other nodes or
    // an interleaved vertex.
    void CompactAttributeSets();
    void FreeRawBuffer() { FreeStream(m3dSTREAM_RAW); }
    void FreeInterleaved() { FreeStream(m3dSTREAM_INTERLEAVED); }
    // The parts table released (SetParts(nullptr)).
    void FreeFaceGroups();
    // Frees the name unless borrowed; the node has none afterwards.
    void FreeName();

    // One unshare operation per sharing bit.
    bool UnshareGeomDesc();                                                  // 0x10
    bool UnshareName();                                                      // 0x20
    bool UnshareFaces() { return UnshareStream(m3dSTREAM_FACES); }           // 0x1
    bool UnsharePositions() { return UnshareStream(m3dSTREAM_POSITIONS); }   // 0x2
    bool UnshareFaceGroups();                                                // 0x4 (parts table)
    bool UnshareNormals() { return UnshareStream(m3dSTREAM_NORMALS); }       // 0x8
    bool UnshareSkinStreams();                                               // 0x40, 0x80
    bool UnshareIntSet(int32_t j) { return j >= 0 && j < 3 && UnshareStream(m3dSTREAM_INT_SET0 + j); }
    bool UnshareTexCoordSet(int32_t i) { return i >= 0 && i < 5 && UnshareStream(m3dSTREAM_TEXCOORD0 + i); }
    bool UnshareVec4Set(int32_t i) { return i >= 0 && i < 5 && UnshareStream(m3dSTREAM_VEC4_SET0 + i); }
    bool UnshareRawBuffer() { return UnshareStream(m3dSTREAM_RAW); }             // 0x200000
    bool UnshareInterleaved() { return UnshareStream(m3dSTREAM_INTERLEAVED); }   // 0x400000
    // The record made the node's own (sharing bit 0x10).
    void BuildCollision() { UnshareGeomDesc(); }

    // The parts table (null without one) and a new empty one installed in
    // the node's own record (the old one released unless borrowed; the
    // nodes that borrow a released table let it go too).
    m3dGEOM_PARTS* GetParts() const { return geom && geom->desc ? geom->desc->parts : nullptr; }
    m3dGEOM_PARTS* NewParts();
    void SetParts(m3dGEOM_PARTS* table);
    // The optional block of a part (m3dGEOM_PART_EXTRA): zeroed, 16-byte
    // aligned; FreeGroupBlock takes null.
    static m3dGEOM_PART_EXTRA* AllocGroupBlock();
    static void FreeGroupBlock(m3dGEOM_PART_EXTRA* block);

    // Subtree forms, the node and every descendant: faces and parts tables
    // made the nodes' own; normals, or wide set i, sized to each node's
    // vertex count; nodes without geometry are passed over. False at the
    // first node that fails (the rest untouched).
    static bool UnshareFacesTree(m3dOBJECT* root);
    static bool UnshareFaceGroupsTree(m3dOBJECT* root);
    static bool ResizeNormalsTree(m3dOBJECT* root);
    static bool ResizeVec4SetTree(m3dOBJECT* root, int32_t i);

    // Holder fields: opacity = value / 255 (SetOpacityTree: the node and
    // every descendant with geometry), the offset of texture-coordinate set
    // index (0 or 1; false for others or without geometry), where the
    // node's view starts in its source.
    void SetOpacity(uint8_t value);
    static void SetOpacityTree(m3dOBJECT* root, uint8_t value);
    bool SetTexCoordOffset(const m3dV2& offset, int32_t index);
    void SetVertexOffset(int32_t offset);
    void SetFaceOffset(int32_t offset);
    // Runs Update of every attached hook (in list order) whose mask shares a
    // bit with mask and that is not disabled; false at the first hook that
    // answers false.
    bool UpdateModifiers(uint32_t mask);

    // Entry 3 f + c of the face buffer: 32-bit with format flag 0x80, else
    // unsigned 16-bit; -1 without faces or out of range.
    int32_t GetFaceVertexIndex(int32_t face, int32_t corner) const;
    void SetFaceVertexIndex(int32_t face, int32_t corner, int32_t vertex);
    // The position of a vertex, decoded from the box frame when compact;
    // SetVertex encodes into it (a normal kept in the fourth component
    // stays).
    bool GetVertex(int32_t index, m3dV& out) const;
    bool SetVertex(int32_t index, const m3dV& v);

    void TransformVertices(const m3dMATR& matrix);
    void ScaleVertices(float sx, float sy, float sz);
    // Nothing with kind flag 8 or 0x400 or without vertices; otherwise the
    // box (the record's local bounds when null, the record made the node's
    // own first) holds the vertices inflated by 0.01.
    void ComputeLocalBox(m3dBOX* box);
    static void ComputeLocalBoxTree(m3dOBJECT* node);
    // The box around the node's pivot (table[node index] or the world
    // matrix, transformed by matrix when given), inflated by 0.01.
    static bool GetPivotBox(m3dOBJECT* node, m3dBOX& box, const m3dMATR* table, const m3dMATR* matrix);
    float GetSurfaceArea() const;
    static float GetSurfaceAreaTree(m3dOBJECT* node);

    // One part per face, each with the layers and texture densities of the
    // part that held it (a table already one part per face is kept; either
    // way m3dOBJ_PARTS_PER_FACE is set).
    void SplitPartsPerFace();
    static void SplitPartsPerFaceTree(m3dOBJECT* node);
    // One part per run of neighbouring parts with equal layers: each new
    // part is a copy of the first of its run (without its extra record),
    // its vertex and face ranges reaching to the end of the run's last
    // part, its texture densities the run's minimum and maximum; nothing
    // when no neighbours are equal. With tree, every node of the subtree,
    // pre-order. True.
    bool MergeEqualFaceGroups(bool tree);
    // With reorder: one part per material, the faces moved so that each
    // material's faces are consecutive; without, MergeEqualFaceGroups of
    // the node. True.
    bool MergeParts(bool reorder);
    static bool MergePartsTree(m3dOBJECT* node, bool reorder);

    // --- stream accessors (m3d_object_streams.cpp) -------------------------------------
    //
    // Per-vertex reads and writes in whichever form the format flags give;
    // reads fall back to the interleaved buffer when the separate stream is
    // gone, writes go to the separate stream (made the node's own first).
    // False (or 0) for an index out of range or a missing element.

    bool GetNormal(int32_t index, m3dV& out) const;
    bool SetNormal(int32_t index, const m3dV& normal);
    // Faces: corner c (0..2) of face f, object space (GetFaceCorner,
    // GetFaceTriangle with count 3, texture coordinates of a set, a value of
    // a 4-byte set); false for a face or corner out of range or a missing
    // element.
    bool GetFaceCorner(int32_t face, int32_t corner, m3dV& out) const;
    bool GetFaceTriangle(int32_t face, m3dPOLY& out) const;
    bool GetFaceTexCoord(int32_t face, int32_t corner, int32_t set, m3dV2& out) const;
    bool GetFaceTexCoords(int32_t face, int32_t set, m3dPOLY2& out) const;
    bool GetFaceIntSetValue(int32_t face, int32_t corner, int32_t set, uint32_t& out) const;
    // The positions of vertices a, b and c as four floats each, the fourth
    // 0; false when one is out of range.
    bool GetTriangleByIndices(int32_t a, int32_t b, int32_t c, float out[3][4]) const;
    // Element index of a stream kind in its stored form; null without the
    // stream or for an index out of range.
    void* GetElementAddress(int32_t kind, int32_t index) const;
    // The box frame of compact positions: centre (offset) and extent
    // (scale) per axis.
    void GetQuantBox(m3dV& offset, m3dV& scale) const;

    // World space: a skinned node of an instance blends its vertices from
    // the instance's bones (SkinPositions); any other node takes them
    // through its world matrix, unless kind flag m3dOBJ_NO_MATRIX says they
    // are in world space already (a skinned node without an instance always
    // uses its world matrix). Normals and wide sets turn as directions (the
    // fourth component of a wide set stays). False as the object-space reads.
    bool GetVertexWorld(int32_t index, m3dV& out) const;
    bool GetNormalWorld(int32_t index, m3dV& out) const;
    bool GetVec4World(int32_t set, int32_t index, float out[4]) const;
    bool GetFaceCornerWorld(int32_t face, int32_t corner, m3dV& out) const;
    // The corners of a face (in world space when asked) and the unit
    // normal of their plane ((0, 1, 0) for a degenerate face); false
    // without faces or positions, or for an index out of range.
    bool GetFaceVerts(int32_t face, m3dV corners[3], m3dV& normal, bool worldSpace) const;
    // A triangle set (m3dSPL_TRIANGLES, engine heap; the caller deletes it)
    // of faceCount + 1 keys: key i holds face i's corners in world space,
    // the last key zeros; the keys are weighted by area (BuildAreaWeights),
    // so points can be drawn over the node's surface. A node without faces
    // gives one key. Null when the faces do not fit one spline's buffer.
    m3dSPL* FacesToSpline() const;
    // The unit normal of a face in world space, in object space.
    bool GetFaceNormal(int32_t face, m3dV& out) const;
    bool GetFaceNormalLocal(int32_t face, m3dV& out) const;

    // Texture coordinate of set (0..4).
    bool GetStreamElem(int32_t set, int32_t index, m3dV2& out) const;
    bool SetTexCoord(int32_t set, int32_t index, const m3dV2& uv);
    // Wide set (0..4): four components.
    bool GetVec4(int32_t set, int32_t index, float out[4]) const;
    bool SetVec4(int32_t set, int32_t index, const float value[4]);
    // 4-byte set (0..2); 0 when neither the stream nor the buffer holds it.
    uint32_t GetIntSetValue(int32_t set, int32_t index) const;
    bool SetIntSetValue(int32_t set, int32_t index, uint32_t value);
    // Byte offset of an element (its m3dLAYOUT_ presence bit; for bone
    // weights any of m3dLAYOUT_WEIGHTS1..4) inside one interleaved vertex;
    // -1 when the layout lacks it.
    int32_t GetLayoutOffset(uint64_t presenceBit) const;
    // Converts the interleaved buffer between byte orders in place, vertex
    // by vertex: floats and 32-bit values as 4-byte units, packed texture
    // coordinates as 2-byte units, bytes left as they are (made the node's
    // own first). False without a buffer or when the layout does not fit in
    // the stride.
    bool SwapLayoutBytes();
    // Vertex index of the interleaved buffer; null without one.
    uint8_t* GetInterleavedVertex(int32_t index) const;

    // --- normals and tangent frames (m3d_object_normals.cpp) ---------------------------
    //
    // Tree forms visit the node and then its descendants in pre-order,
    // passing over nodes without geometry.

    // Smooth normals (when the node has none) and, for every texture set
    // 0..4 it has, the tangent frames of wide set i (tangent and
    // handedness), made by the tangent-space builder: positions weld within
    // 0.001, the property block "shading_discontinuity" gives the angle of
    // both smoothing tests ("angle", 45 degrees by default), a block
    // "shading_discontinuity_hard_texture_border" asks the builder's
    // smoothing test. A vertex takes the value of the last corner that uses
    // it (a vertex no face uses keeps zero). Every material layer reading
    // set i (setA0 or setA1) gets tangent set i (setC0). True also without
    // vertices or faces; false when the builder or a stream fails.
    bool BuildTangentSpace();
    static bool BuildTangentSpaceTree(m3dOBJECT* root);
    // One normal per face into out (faceCount entries): the unit normal of
    // (p1 - p0) x (p2 - p1), (0, 1, 0) when degenerate. Positions are the
    // stored ones with useStored or kind flag m3dOBJ_NO_MATRIX, else the
    // world positions (skinned by the instance for a skinned node). False
    // without faces or positions, or for a corner naming no vertex.
    bool GetFaceNormals(m3dV* out, bool useStored) const;
    // The same unnormalised: (p1 - p0) x (p2 - p0) per face.
    bool GetFaceNormalVectors(m3dV* out, bool useStored) const;
    // Per vertex the sum of the object-space unit normals of the faces
    // using it, into out (vertexCount entries) or, when null, the calling
    // thread's scratch vector (objScratchPoints); the array written.
    m3dV* SumVertexNormals(m3dV* out) const;
    // SumVertexNormals, each sum of squared length 1e-12 or more normalised.
    m3dV* GetVertexNormals(m3dV* out) const;
    // With positions and without normals: a normal stream holding the sums
    // (EnsureNormalSums) or the normalised sums (EnsureNormals).
    void EnsureNormalSums();
    void EnsureNormals();
    static void EnsureNormalSumsTree(m3dOBJECT* root);
    // accept (null: every node) is asked with the node and 0.
    static void EnsureNormalsTree(m3dOBJECT* root, bool (*accept)(const m3dOBJECT* node, int32_t arg));
    // Swaps the second and third corner of every face.
    void FlipWinding();
    static void FlipWindingTree(m3dOBJECT* root);
    // Every stored normal scaled by the raw reciprocal-square-root estimate
    // of its squared length (no refinement step): a quick repair of normals
    // near unit length. A normal shorter than 1e-6 is left as it is.
    void RenormalizeNormals();
    static void RenormalizeNormalsTree(m3dOBJECT* root);

    // --- sharing from a base object (m3d_object_streams.cpp) ---------------------------

    // Names the node whose buffers this one borrows (m3dOBJ_LENDS set on it).
    void SetGeometrySource(m3dOBJECT* source);
    m3dOBJECT* GetGeometrySource() const { return geom ? geom->source : nullptr; }
    // Makes the node a view of source's vertices from vertexOffset on: its
    // positions, normals, sets and interleaved buffer point into source's
    // (faces and skin streams stay its own). False, nothing changed, when
    // either node lacks geometry or the range does not lie inside source.
    bool ShareVertexRange(m3dOBJECT* source, int32_t vertexOffset);
    // Makes the node's faces a view of source's faces from faceOffset on,
    // at the source's index width (the face count stays). False, nothing
    // changed, without geometry, when source has no faces, the range does
    // not lie inside them or source borrows from this node.
    bool ShareFaceRange(m3dOBJECT* source, int32_t faceOffset);
    // node is on the chain of sources from this node (its source, the
    // source's source, ...; 1024 links at most).
    bool BorrowsFrom(const m3dOBJECT* node) const;
    // Face indices to 32 bits, or back to 16 bits (refused, nothing
    // changed, when an index exceeds 65535); a buffer the node borrowed
    // becomes its own. True when they already are (or there are none);
    // false without geometry.
    bool WidenFaceIndices();
    bool NarrowFaceIndices();
    // Inserts degenerate faces (three times the group's first vertex) ahead
    // of every parts-table group whose faces do not start on a 16-byte
    // boundary; faces outside the groups move with them. False, nothing
    // changed, for groups out of face order or past the faces, or when a
    // group's first face would pass 65535; true otherwise.
    bool AlignFaceGroups();
    // The nodes of this node's tree that are views of it with a record of
    // their own (keep-shared clones see its record directly): its direct
    // borrowers from objLINK_MAP.
    void CollectBorrowers(dsVECTOR<m3dOBJECT*>& out);

    // --- compact streams and interleaving (obj_stream_pack.cpp) -------------------------

    // Positions into the box frame of box (of the node's own vertices when
    // null), four 16-bit components each; false when nothing changed.
    bool CompressPositions(const m3dBOX* box);
    // Back to floats; the frame becomes centre 0, extent 1. A normal kept in
    // the positions moves back to a normal stream first.
    bool ExpandPositions();
    // 16-bit positions of 3 components (6 bytes a vertex, as files may
    // store them) become 4 components, the fourth 32767: vertex formats
    // draw 16-bit positions only as four shorts. False when the positions
    // are not in that form.
    bool WidenPositions();
    bool CompressNormals();
    bool ExpandNormals();
    // The normals into the fourth component of the (compact, four-part)
    // positions; the normal stream and the buffer's normal bytes go.
    bool PackNormalsIntoPositions();
    // Skinned nodes: weights into bytes adding up to 255 per vertex.
    bool CompressWeights();
    // Set k into 16-bit coordinates of range R (shifted by whole tiles); the
    // shift and tiling come from the property block
    // "__export_uv_compr_params" ("shiftS", "shiftT", "tileS", "tileT") when
    // the node has one, else from the coordinates' own bounds.
    bool CompressTexCoords(int32_t k);
    bool ExpandTexCoords(int32_t k);
    bool CompressWideSet(int32_t k);
    bool ExpandWideSet(int32_t k);
    // Every stream in the loading order; ExpandStreams reverses it.
    void CompressStreams();
    void ExpandStreams();
    // One interleaved buffer of normals, wide, 4-byte and texture-coordinate
    // sets (positions and skin streams stay separate).
    bool InterleaveStreams();
    static void CompressStreamsTree(m3dOBJECT* node);
    static void PackNormalsTree(m3dOBJECT* node);
    // One box for the whole subtree (the union of the plain nodes' own
    // boxes when null).
    static void CompressPositionsTree(m3dOBJECT* node, const m3dBOX* box);

    // --- channel sets and texture densities (obj_tex_density.cpp) ---------------------

    // A layer of any part names set k (setA*, setC*, setB*).
    bool UsesTexSet(int32_t k) const;
    bool UsesWideSet(int32_t k) const;
    bool UsesByteSet(int32_t k) const;
    // The layers of some part name set k more than once.
    bool SharesTexSet(int32_t k) const;
    bool SharesByteSet(int32_t k) const;
    // The first set (0..4, resp. 0..2) other than except that no layer
    // names; -1 when all are used.
    int32_t FreeTexSet(int32_t except) const;
    int32_t FreeByteSet(int32_t except) const;
    // The first layer of that kind, in part order; null when none.
    vidMTL_LAYER* FindLayer(uint32_t kind) const;
    int CompareParts(int32_t i, int32_t j) const;
    void SortPartsByMaterial(dsVECTOR<int32_t>& indices) const;
    // The last part whose first face is not above face (face itself with
    // kind flag m3dOBJ_PARTS_PER_FACE); -1 when none.
    int32_t PartOfFace(int32_t face) const;
    // A set no part names twice: k (made when missing); otherwise a free set
    // made as a copy of k (k when none is free); -1 when k cannot be made.
    int32_t MakeByteSetPrivate(int32_t k);
    // Set k's stream, range and compact flag move to number to (to's old
    // stream freed); the layers naming k name to. False for numbers out of
    // range or equal, or while k lives in an interleaved buffer (its place
    // there follows the set numbers).
    bool MoveTexSet(int32_t k, int32_t to);
    bool MoveWideSet(int32_t k, int32_t to);
    bool MoveByteSet(int32_t k, int32_t to);
    // Multiplies set k's coordinates by (a, b) (nothing when both are
    // within 1e-6 of 1), on a free copy when layers share k (k itself when
    // none is free); a compact set's range grows to hold the result. The
    // set scaled; -1 when k has no stream of its own.
    int32_t ScaleTexSet(int32_t k, float a, float b);
    // ComputeDensity on every part of every node with faces (unless format
    // flag m3dFMT_SECOND_PARTS).
    static void ComputeDensityTree(m3dOBJECT* node);

    // --- skin and bones (m3d_object_skin.cpp, obj_bone_palette.cpp) ------------------
    //
    // A skin (kind flag m3dOBJ_SKIN) has four bone indices and four weights
    // per vertex; a compound skin (m3dOBJ_SKIN_ALT) four equal indices and
    // no weights. Indices are 16-bit, or with format flag m3dFMT_BYTE_BONES
    // bytes relative to the bone base. Bone indices are node indices of the
    // template's objects. Parts of skins carry their bone palette: word A
    // and byte A the first range {start, length}, word B and byte B the
    // second (start 0xFFFF, length 0 when there is none).

    // Skinned: kind flag m3dOBJ_SKIN (compound skins are not).
    bool IsSkinned() const { return (flags & m3dOBJ_SKIN) != 0; }
    // CPU skinning (m3d_object_skinning.cpp): for k below n, out[k] = the
    // sum over the slots of vertex base + list[k] (base + k without a list)
    // of weight x the vertex through its bone's matrix (positions with
    // translation, normals and the first three components of wide set set
    // without; out[k][3] the set's fourth). The bone matrix is entry
    // [bone index] of `matrices` when given (matrixCount entries; an index
    // outside them has none), else the world matrix of the owning
    // instance's object of that index. Slots end at the first weight below
    // 1e-6, a bone without a matrix is passed over, the weights are not
    // renormalised; a vertex out of range leaves its entry alone.
    void SkinPositions(m3dV* out, int32_t n, int32_t base, const int32_t* list,
                       const m3dSKIN_MATRIX* matrices = nullptr, int32_t matrixCount = 0) const;
    void SkinNormals(m3dV* out, int32_t n, int32_t base, const int32_t* list, const m3dSKIN_MATRIX* matrices = nullptr,
                     int32_t matrixCount = 0) const;
    void SkinVec4Set(float (*out)[4], int32_t set, int32_t n, int32_t base, const int32_t* list,
                     const m3dSKIN_MATRIX* matrices = nullptr, int32_t matrixCount = 0) const;
    // Skinning with the bone matrices of a binding (m3dSKIN_BINDING).
    void SkinPositionsBound(const m3dSKIN_BINDING& binding, m3dV* out, int32_t n, int32_t base,
                            const int32_t* list) const;
    void SkinNormalsBound(const m3dSKIN_BINDING& binding, m3dV* out, int32_t n, int32_t base,
                          const int32_t* list) const;
    // GetVertexWorld over a batch of vertices (base and list as above).
    void GetPositionsWorld(m3dV* out, int32_t n, int32_t base, const int32_t* list) const;
    // A skin or compound skin that has bone indices.
    bool HasSkinData() const { return (flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)) && GetStream(m3dSTREAM_INDICES); }
    uint16_t GetBoneBase() const { return geom && geom->desc ? geom->desc->boneBase : 0; }
    uint16_t GetBoneSpan() const { return geom && geom->desc ? geom->desc->boneCount : 0; }
    // Base and span set (the record made the node's own first).
    void SetBoneRange(uint16_t base, uint16_t span);
    // The skin streams as they are now, for reads in a loop.
    m3dSKIN_SLOTS GetSkinSlots() const;
    // Bone index of a vertex's slot (0..3): base plus the byte when
    // compressed; -1 without indices or out of range.
    int32_t GetBoneIndex(int32_t vertex, int32_t slot) const { return GetSkinSlots().Bone(vertex, slot); }
    // Compressed: stores index - base in the byte (the range unchanged;
    // false for an index outside base .. base + 255). Plain: stores the
    // index and widens the range to hold it. The stream is made the node's
    // own first. False out of range or without indices.
    bool SetBoneIndex(int32_t vertex, int32_t slot, int32_t index);
    // byte / 255 with m3dFMT_BYTE_WEIGHTS, else the float; 0 without weights.
    float GetBoneWeight(int32_t vertex, int32_t slot) const { return GetSkinSlots().Weight(vertex, slot); }
    // Stores weight x 255 truncated into the byte, or the float.
    bool SetBoneWeight(int32_t vertex, int32_t slot, float weight);
    // out = the sorted distinct bone indices of vertices first .. first +
    // count - 1 (first or count -1: every vertex): all four slots, only the
    // first for a compound skin; empty without indices.
    void CollectBoneIndices(dsVECTOR<int32_t>& out, int32_t first, int32_t count) const;

    // Per part: first vertex = the smallest vertex index of its faces moved
    // down to a multiple of 4, vertex count = the largest - first + 1 (a
    // part without faces: 0 and 0).
    void UpdatePartVertexRanges();
    // Each part's bone palette from the bones of its vertex range.
    void UpdatePartPalettes();
    // Stores the bone indices in bytes relative to a base (the range becomes
    // that of the indices present), then the part palettes. A node that
    // borrows another's index stream compresses that one first and refers
    // to its bytes at its vertex offset. Already compressed: left alone.
    // False, indices left 16-bit (logged), when they span more than 256
    // values; true otherwise (also without indices).
    bool CompressBoneIndices();
    // Back to 16-bit indices (base plus byte), clearing m3dFMT_BYTE_BONES.
    void ExpandBoneIndices();
    // Object renumbering: every stored bone index i in [0, count) with
    // oldToNew[i] >= 0 becomes oldToNew[i] (others stay), in 16-bit form
    // with the bone range built afresh; and the same for the parts'
    // compound indices.
    void RemapBoneIndices(const int32_t* oldToNew, int32_t count);
    void RemapPartCompounds(const int32_t* oldToNew, int32_t count);
    // Largest palette of a part: 66 for a skin, 40 for a compound skin; 53
    // and 32 when the material classifier reports the reduced-palette flag
    // for the first part. 0 for other nodes.
    int32_t GetPaletteLimit();
    // Cuts every part whose palette exceeds the limit into sub-parts of
    // consecutive faces that keep within it (the faces rewritten in the new
    // order), then updates vertex ranges and palettes. A face that alone
    // needs more bones than the limit gets a sub-part of its own (logged).
    void SplitPalettes();
    // objSKIN_PALETTE_SPLITTER with the limit on every skin of the subtree.
    static void SplitPalettesTree(m3dOBJECT* root, int32_t limit);

    // False unless the node is a bone with geometry; index -1: whether the
    // first part is in a compound; otherwise whether any part's compound is
    // index.
    bool HasPartInCompound(int32_t compound) const;
    // Expands both nodes' bone indices, grows this node's skin streams by
    // count vertices after its vertex count and copies into them the
    // influences of the source's vertices sourceVertices[0 .. count). The
    // vertex count itself is left to the caller. False, nothing changed,
    // without source indices or for a source vertex out of range.
    bool AppendSkinVertices(m3dOBJECT* source, int32_t count, const int32_t* sourceVertices);

    // --- skin utilities and sizes (obj_skin_utils.cpp) ---------------------------------

    // Keeps the four strongest of count influences (descending weight, an
    // earlier pair ahead of a later equal one; a kept weight below 1e-6 names
    // bone 0), normalised to sum 1, and writes them to the vertex's four bone
    // and weight slots; all weights below 1e-6 in sum give bone 0 with
    // weights (1, 0, 0, 0). False, nothing written, without skin streams or
    // for a vertex out of range.
    bool SetVertexInfluences(int32_t vertex, const m3dBONE_INFLUENCE* influences, int32_t count);
    // Bytes of the vertex data: positions and normals, the interleaved
    // buffer, texture-coordinate, wide and 4-byte sets (bone streams and
    // faces not counted); 0 without geometry.
    int32_t GetVertexDataSize() const;
    // The bytes the node would take on its own: 96, or 97 + the length of
    // a name it owns; the property text's length + 1; with geometry the
    // holder's m3dOBJ_GEOM::GetDataSize. Borrowed buffers count only where
    // they are not inside the source's.
    int32_t GetDataSize() const;
    // Compresses the node's face index data through the compressor geometry
    // processing installs (objSetFaceCompressor, obj_compress_faces.h);
    // nothing without one.
    void CompressFaces();

    // --- merged skins and the geometry merge (obj_skin_merge.cpp, m3d_object_merge.cpp) ---

    // Turns a rigid object into a skin bound to itself: kind flag
    // m3dOBJ_SKIN, new plain bone streams for every vertex, all four bone
    // indices the node's own index and the weights (1, 0, 0, 0). A node
    // without vertices only gets the flag.
    void MakeSelfSkin();
    // Appends source's geometry to this node: its vertices once (every
    // stream either node has is made for all vertices; new elements 0, the
    // 4-byte sets 0xFF, a per-vertex raw buffer the source's elements of the
    // same stride or 0), its faces with indices moved past this node's
    // vertices, its parts with first face and first vertex moved and their
    // layers copied, and for a skinned source its bone indices and weights.
    // A skinned source gives its vertices as stored; a rigid one's positions
    // go through its world matrix and the inverse of this node's, normals
    // and the direction of the wide sets through the rotation part. This
    // node becomes skinned when it had no vertices and the source is, takes
    // the source's name when it has none and its property text when its own
    // is empty. This node's buffers become its own and plain first (the
    // interleaved buffer split, compact forms expanded); afterwards the
    // texture-coordinate and wide sets no layer names are dropped (not for
    // kind flags 0x408, a geometry view, or a node without parts). False,
    // nothing changed, when the source is null or this node, a source face
    // names a vertex it lacks, the counts would pass 65,535 vertices, faces
    // or parts, this node's world matrix has no inverse, its geometry is not
    // editable (m3dFMT_NOT_EDITABLE), other nodes borrow its buffers
    // (m3dOBJ_LENDS) or its raw buffer is not one element per vertex.
    bool MergeObject(m3dOBJECT* source);
    // The same merge named from the merging side: b's geometry into a.
    static bool MergeGeometry(m3dOBJECT* a, m3dOBJECT* b) { return a && a->MergeObject(b); }

    // --- geometry editing (m3d_object_edit.cpp) ----------------------------------------
    //
    // Operations that rewrite one node's geometry. None of them touches
    // geometry marked m3dFMT_NOT_EDITABLE. Stream growth that fails leaves
    // the node partly grown (the result false).

    // Appends faces firstFace .. firstFace + faceCount - 1 of source, each
    // with three new vertices of its own (no sharing), brought into this
    // node's space like MergeObject (a skinned source as stored). Streams
    // either node has are made for all vertices. This node becomes skinned
    // when it has no vertices and the source is, takes the source's name
    // when it has none and its property text when its own is empty. With
    // singleBatch and fewer than two parts the node ends with one part over
    // every face (a new one takes the material of the source part of the
    // first appended face; its bounds grow by that part's); otherwise each
    // new face gets a part with the material of its source face's part and
    // equal neighbours are joined. Afterwards the texture-coordinate and
    // wide sets no part names are dropped (not for kind flags 0x408 or a
    // geometry view). False, nothing changed, for a null source or this
    // node, a face range or source index out of range, this node's world
    // matrix without an inverse, more than 65,535 faces, or streams that
    // cannot be written plainly.
    bool AppendFaces(m3dOBJECT* source, int32_t firstFace, int32_t faceCount, bool singleBatch);
    // New vertex i is old vertex list[i] in every stream; the vertex count
    // becomes count. Faces are not touched. False, nothing changed, for an
    // entry out of range or a negative count.
    bool RemapVertices(const int32_t* list, int32_t count);
    // Numbers the vertices in order of first use (faces in order, corners
    // in order), rewrites the faces and keeps only the used vertices, then
    // updates the part vertex ranges. Skipped (false) without faces, for
    // kind flag 0x400 or non-editable geometry; true without change when
    // compact is 0 in params (the shared default record when null).
    bool CompactVertices(const objCLEAN_PARAMS* params = nullptr);
    // Gives every face three vertices of its own: face i uses 3i, 3i+1,
    // 3i+2. With onlyWhenNeeded, nothing when already unwelded. False
    // without geometry or vertices.
    bool UnweldVertices(bool onlyWhenNeeded);
    // Exactly three vertices per face and face i uses 3i, 3i+1, 3i+2.
    bool IsUnwelded() const;
    // The part vertex ranges from their faces (UpdatePartVertexRanges).
    void UpdateBatchVertexRanges() { UpdatePartVertexRanges(); }
    // Frees every 4-byte (colour) set 0..2, texture-coordinate set 0..4 and
    // wide (tangent) set 0..4 that no layer of any part names, also sets
    // that live in the interleaved buffer (the buffer rebuilt without them).
    // False, nothing changed, for a compound skin, kind flag
    // m3dOBJ_HIDDEN_STATS, no geometry, a geometry view, non-editable
    // geometry or a node whose buffers others borrow (m3dOBJ_LENDS).
    bool DropUnusedStreams();
    // Moves the named 4-byte (colour) sets down to the lowest numbers in
    // their order, the layers' colour-set fields rewritten with them. False
    // as DropUnusedStreams.
    bool PackStreams();
    // Barycentric weights (a, b) of point relative to the face's world
    // corners: point = P0 + a (P1 - P0) + b (P2 - P0) in the face's plane.
    // False for a face out of range.
    bool FaceBarycentric(int32_t face, const m3dV& point, float& a, float& b) const;
    // V0 + (V1 - V0) a + (V2 - V0) b of the face's corners: the world
    // position, a texture coordinate of set, a colour of 4-byte set (each
    // byte interpolated and clamped to 0..255, out = red, green, blue,
    // alpha). False for a face out of range or a missing stream.
    bool FacePosition(int32_t face, float a, float b, m3dV& out) const;
    bool FaceTexCoord(int32_t face, int32_t set, float a, float b, m3dV2& out) const;
    bool FaceColour(int32_t face, int32_t set, float a, float b, float out[4]) const;
    // table = the edges of the node's faces with their use counts.
    void BuildEdgeTable(m3dEDGE_TABLE& table) const;
    // The open edge (used by one face) nearest to point in world space,
    // measured in 3D or, with inPlane, in x and z only. True, distance
    // written, when one lies closer than maxDistance; false (distance =
    // maxDistance) otherwise. The second form builds the table itself.
    bool NearestOpenEdge(const m3dEDGE_TABLE& table, const m3dV& point, float maxDistance, bool inPlane,
                         float& distance) const;
    bool NearestOpenEdge(const m3dV& point, float maxDistance, bool inPlane, float& distance) const;
    // Moves every element of the interleaved buffer back into a stream of
    // its own, in the same stored form, and frees the buffer (a borrowed one
    // stays with its owner). True when the node has no buffer afterwards.
    bool DeinterleaveStreams();
    // Detaches and destroys every hook of the node.
    void RemoveHooks();
    // The attached hooks in order; null when none was ever attached.
    const dsVECTOR<m3dOBJECT_HOOK*>* GetHooks() const { return geom ? geom->hooks : nullptr; }

    // --- subtree operations (m3d_object_tree.cpp) ------------------------------------

    // A keep-shared clone of the node, linked as the last child of parent
    // (when given), then of each child in ring order except those whose
    // node index has its bit set in skip (bit index & 31 of word index >> 5;
    // null skips none). Null, with nothing left behind, when a clone is
    // refused.
    m3dOBJECT* CloneTree(m3dOBJECT* parent, const uint32_t* skip);
    // Clone (keepShared), then the copy's hide flags lose the bits of
    // m3dOBJ_CLONE_CLEARED_HIDE_FLAGS.
    m3dOBJECT* CloneClearFlags(bool keepShared);
    // Writes the positions of vertices first .. first + count - 1 (first -1:
    // 0; count -1: all; the range is cut at the vertex count) into out, or
    // into the calling thread's scratch vector (objScratchPoints) when out
    // is null; the number written. The matrix: none given, the world matrix
    // (made the identity when missing) or, with kind flag m3dOBJ_NO_MATRIX,
    // none at all; mode 2: world * matrix; other modes: the matrix. Only
    // plain float positions are read (nothing is written without them);
    // flag is kept for skinned readers.
    int32_t GetVerticesTransformed(const m3dMATR* matrix, int mode, m3dV* out, int32_t first, int32_t count, int flag);
    // The positions of every vertex (compact forms decoded) through the
    // world matrix (none with kind flag m3dOBJ_NO_MATRIX) and then view,
    // into out (sized to the vertex count); the vertex count (vid_sw_project.cpp).
    int32_t ToProjectorSpace(const m3dMATR& view, dsVECTOR<m3dV>& out) const;
    // The box of the world positions (mode 2 with matrix), at least 0.01 on
    // every axis: false, box untouched, when the filter rejects the node, for
    // kind flags 0x8 or 0x400, or without vertices.
    bool GetBox(m3dBOX& box, const m3dMATR* matrix, const objNODE_FILTER* filter);
    // The box around the subtree: nodes with vertices give GetBox, nodes
    // without but with a slot (nodeId) their pivot box (GetPivotBox); false
    // when none gives anything (box untouched).
    static bool GetTreeBox(m3dOBJECT* node, m3dBOX& box, const m3dMATR* table, const m3dMATR* matrix,
                           const objNODE_FILTER* filter);
    // GetTreeBox, else the node's pivot box; false only for no node.
    static bool GetTreeBoxOrPivot(m3dOBJECT* node, m3dBOX& box, const m3dMATR* table, const m3dMATR* matrix,
                                  const objNODE_FILTER* filter);
    // The least and greatest world y of the vertices (left in the scratch
    // vector); false without vertices.
    bool GetHeightRange(float& minY, float& maxY);
    // Scratch point i (the positions GetVerticesTransformed left there).
    static m3dV GetScratchPoint(int32_t i);
    // The three scratch points a face's corners index; false without faces
    // or for a face out of range or a corner beyond the scratch points.
    bool GetScratchTriangle(int32_t face, m3dPOLY& out) const;
    // Frees the geometry (borrowed buffers stay with their owner), clears
    // kind flags 0x4 and 0x8, the counts, the parameter section and the
    // property text, then tells the contents-released hook.
    void ClearContents();
    // Called by ClearContents after a node's buffers are freed; null: none.
    using CONTENTS_RELEASED = void (*)(m3dOBJECT* node);
    static void SetContentsReleasedHook(CONTENTS_RELEASED hook);

    // --- object file chunks (obj_chunks.cpp) -------------------------------------

    // Node header (chunk 953's contents): name (not applied when it starts
    // with "."), u16 node index, kind flags record, vertex and face counts.
    // With a table, table[index] = node unless mode is 2. False (read error
    // set) on bad input.
    static bool ReadHeader(fioFILE& file, m3dOBJECT* node, objNODE_TABLE* table, int32_t mode);
    static void WriteHeader(fioFILE& file, const m3dOBJECT* node);
    // The kind-flags record; 0x8000 and 0x10000000 and up are not stored.
    static bool PackKindFlags(fioFILE& file, uint32_t& kindFlags, bool write);
    // Chunk 263 from the node's sets, sharing bits and parts table (a
    // second table as chunk 311 when given).
    static void WriteTexCoordsAndParts(fioFILE& file, const m3dOBJECT* node, const m3dGEOM_PARTS* second);
    // The contents of chunk 263: a new parts table and the node's sets; a
    // set stored as shared adds its sharing bit to sharing.
    static bool ReadTexCoordsAndParts(fioFILE& file, m3dOBJECT* node, uint64_t& sharing);
    // The skin chunks (279 ... end marker).
    static void WriteSkin(fioFILE& file, const m3dOBJECT* node);
    static bool ReadSkin(fioFILE& file, m3dOBJECT* node);

    // --- cutting into child objects, channel tidying (m3d_object_split.cpp) ----------
    //
    // A cut moves the node's faces into new children (linked last) and
    // clears the node's own geometry; the node keeps its place in the tree.

    // True without doing anything when params.disabled is set or skip
    // accepts the node; else the volume cut with params.splitByVolumes,
    // otherwise the spatial cut.
    bool Split(const objSPLIT_PARAMS& params, const objOBJECT_TEST* skip);
    // Cuts a node of more than 1,200 faces that is large for its face count
    // into one child per grid cell of the face centres (cells in the order
    // first met), named "%s_$s%d" from 1; a child with more than
    // maxCellFaces faces is cut again inside its cell. When all faces fall
    // into one cell the grid is narrowed to it, at most 16 times; faces
    // still together then stay in one child. False when an extraction fails
    // (children made so far stay linked).
    bool SplitBySpace(const objSPLIT_PARAMS& params, const objOBJECT_TEST* skip);
    // Groups the faces by the set of volumes their corners lie in and cuts
    // one child per group (with mergeGroups, neighbouring groups joined up
    // to groupFaceLimit faces), named "%s_s%d" from 1; with splitByBatch
    // each child is then cut by batch. False when an extraction fails.
    bool SplitByVolumes(const objSPLIT_PARAMS& params);
    // Replaces a node of several parts by one child per part (linked last,
    // in part order), named "%s_$p%d" from the node's name and the part's
    // 0-based number: each holds the part's faces and the vertices they use
    // (in order of first use), its own copy of the node's kind flags,
    // property text and world matrix, an identity local matrix and one part
    // with the part's material covering everything. The node keeps no
    // geometry. False, nothing changed, when skip accepts the node, for no
    // faces, at most one part, a face naming a vertex that does not exist,
    // or a node that lends its buffers to others (m3dOBJ_LENDS). params is
    // not read.
    bool SplitByBatch(const objSPLIT_PARAMS* params = nullptr, const objOBJECT_TEST* skip = nullptr);
    // A copy of the node (own buffers, not linked) keeping only the faces
    // whose mark is non-zero (one byte per face), its local matrix the
    // node's world matrix; the node is unchanged. Null when copying or
    // removing fails.
    m3dOBJECT* ExtractFaces(const uint8_t* marks, bool compact);
    // Removes the faces whose mark is non-zero, keeping the order of the
    // rest; batches move to their new first faces and shrink, emptied ones
    // are dropped (the later ones move down). With compact the vertices no
    // face uses are dropped (left alone for non-editable geometry). A node
    // left without faces loses its geometry. False when compaction fails.
    bool RemoveFaces(const uint8_t* marks, bool compact);
    // Removes every node below this one that test accepts (children first):
    // its children take its local matrix into theirs and move to its
    // parent; it is unlinked and destroyed. This node itself stays.
    void CollapseTree(const objOBJECT_TEST& test);

    // --- collision bits (m3d_object_cdt_bits.cpp) ------------------------------------
    // Whether the node never gets a template collision shape: no faces,
    // kind flags m3dOBJ_SKIN, m3dOBJ_SKIN_ALT or m3dOBJ_HIDDEN_STATS,
    // m3dHIDE_COLLISION_OFF, a property block whose name begins with "dom"
    // on it or an ancestor, or a "cdt_no_collision", "cdt_on_none" or
    // "cdt_off_all" block.
    bool IsExcludedFromShapes() const;
    // Sets the collision-type bits of flags64 (cdtTYPE_ALL_LOW/HIGH) from the
    // "cdt_" blocks of text (cdt_flag_blocks.h): every type by default,
    // none for a hidden object ("visibility_hidden", which also sets
    // m3dHIDE_HIDDEN_BLOCK); "cdt_no_collision", "cdt_on_none" or
    // "cdt_off_all" clear them and set m3dHIDE_COLLISION_OFF; otherwise
    // on-set bits replace the types (a light-only object collides with
    // nothing and is marked collision off), else off-set bits are taken
    // from all types. A "cdt_on_plr_move" block always sets
    // m3dOBJ_HIGH_PLR_MOVE_BLOCK; other bits outside the types are kept.
    // Rain blocks count only for level objects (m3dOBJ_LEVEL_OBJECT).
    void ApplyCollisionBlocks(const dsSTRING& text);
    // A new collision shape of this object alone, outside any template (the
    // caller owns it; it points at this object, which must outlive it): the
    // physics kit's body over the object's mesh, described by its node
    // index and counts (obj_tpl_shape.cpp). Null without a physics kit or
    // when the kit can make no body of the mesh.
    cdtTPL_SHAPE* CreateCollisionShape();
    // DropUnusedStreams, then PackStreams (m3d_object_edit.cpp): false,
    // nothing changed, where they refuse.
    bool NormalizeChannels();

    // --- animation poses (m3d_object_pose.cpp) -----------------------------------------
    // The pose walks run over the node and its descendants, parents before
    // children, children in ring order. Nodes with kind flag 0x1000 or 0x4
    // give the identity in place of their own transform.

    // array[nodeId] = the rotation of the node's local matrix, multiplied
    // onto its parent's entry (parent x child) when the parent's id lies
    // below count. A node with a negative id or kind flag 0x10000000 ends
    // the walk there; a node whose id is not below count is not written and
    // the walk does not go below it.
    void BuildModelRotations(m3dQUAT* array, int32_t count) const;
    // Growable arrays by nodeIndex (grown to nodeIndex + 1 as needed; new
    // quaternions are the identity): the local matrix times the parent's
    // entry, the local rotation multiplied onto the parent's entry.
    void BuildModelMatrices(dsVECTOR<m3dMATR>& array) const;
    void BuildModelRotationsByIndex(dsVECTOR<m3dQUAT>& array) const;
    // The node's channel in a range's clip: with m3dRANGE_SHARED_CLIP the
    // owning instance's template's shared clip entry of the range's clip
    // (objTEMPLATE::FindSharedClip), its remap table indexed by nodeIndex;
    // otherwise by nodeId (objTEMPLATE_ANIM::GetChannel). Null without one.
    const objTRACK* FindRangeChannel(const m3dANIM_RANGE& range) const;
    // The node's sample at frame t of the range (t below 0: the range's
    // start frame): true with the channel's sample, false with the default
    // sample when the node has no channel in the range.
    bool SampleRangePose(const m3dANIM_RANGE& range, float t, bool alternative, m3dXFORM& out) const;
    bool SampleRangeRotation(const m3dANIM_RANGE& range, float t, bool alternative, m3dQUAT& out) const;
    // The node's channel as its instance's animation side resolves it
    // (objANIM_SIDE::GetNodeChannel): in the range's clip, or without a
    // range in the instance template's animation (DefaultNodeChannel
    // without a side).
    const objTRACK* GetAnimChannel(const m3dANIM_RANGE* range) const;
    // The node's sample (rotation) at frame t from GetAnimChannel, with the
    // nearest-key evaluation when the owning instance has
    // objINST_LOD_ANIM_THIN: true; false with the default sample (the
    // identity) without a channel.
    bool SampleAnimPose(const m3dANIM_RANGE* range, float t, m3dXFORM& out) const;
    bool SampleAnimRotation(const m3dANIM_RANGE* range, float t, m3dQUAT& out) const;
    // array[nodeIndex] = the node's sampled pose at frame t (range or null,
    // as SampleAnimPose) as a matrix (its local matrix where it has no
    // channel), times its parent's entry when the parent's index lies below
    // the array count.
    void BuildAnimMatrices(const m3dANIM_RANGE* range, float t, dsVECTOR<m3dMATR>& array) const;
    // array[nodeId] (ids 0 .. count - 1; other nodes are not written, their
    // children still are) = the rotation sampled from the range at frame t
    // (the nearest-key evaluation when accumulate is off), else the local
    // rotation; with accumulate multiplied onto the parent's entry (parent
    // x child) when the parent's id lies below count.
    void BuildRangeRotations(const m3dANIM_RANGE& range, float t, m3dQUAT* array, int32_t count, bool accumulate) const;
    // Growable quaternion arrays by nodeIndex: the sampled rotation
    // (SampleAnimRotation), else the local rotation; the model form
    // multiplied onto the parent's entry, the local form as it is.
    void BuildAnimModelRotations(const m3dANIM_RANGE* range, float t, dsVECTOR<m3dQUAT>& array) const;
    void BuildAnimLocalRotations(const m3dANIM_RANGE* range, float t, dsVECTOR<m3dQUAT>& array) const;
    // out = the node's matrix relative to the top of its tree at frame t:
    // from the topmost ancestor down, each node's sampled pose (else its
    // local matrix) times its parent's matrix in the chain. The chain is
    // cut at 1024 ancestors.
    void GetAnimatedChainMatrix(const m3dANIM_RANGE* range, float t, m3dMATR& out) const;

    // --- video buffer rebuild (engine/draw/obj_vbuf_release.cpp) ---------------------
    // Clears the prepared bits of every node of the tree (0x100 records
    // built, 0x200 streams uploaded, 0x400 faces uploaded); null ignored.
    static void ClearRenderFlagsTree(m3dOBJECT* root);

    // --- fields ------------------------------------------------------------------

    uint32_t flags64[2] = {};   // collision and visibility words
    uint64_t borrowFlags = 0;   // sharing bits (m3dBORROW_...)
    m3dOBJ_GEOM* geom = nullptr;
    int32_t faceCount = 0;
    int32_t vertexCount = 0;
    objINSTANCE* instance = nullptr;   // owning instance
    uint32_t flags = 0;                // kind flags (m3dOBJ_...)
    uint32_t hideFlags = 0;
    dsSTRING properties;   // named property blocks from the object file
    uint32_t word = 0;
    m3dOBJECT* parent = nullptr;
    m3dOBJECT* nextSibling = this;
    m3dOBJECT* prevSibling = this;
    m3dOBJECT* firstChild = nullptr;
    m3dMATR* prevWorldMatrix = nullptr;
    psSECTION params;
    m3dMATR* worldMatrix = nullptr;
    m3dMATR* localMatrix = nullptr;
    char* name = nullptr;   // owned unless m3dBORROW_NAME
    int16_t nodeIndex = 0;
    int16_t nodeId = -1;   // slot in an owner's table; -1 none
    uint16_t stateFlags = 0;
    uint8_t byte = 0;
    // The render driver's frame counter when the node was last pushed into
    // the render lists (vid_push_inst.h) or projected; written by the job
    // thread that owns the object's block, read by any thread. Not copied
    // by clones.
    std::atomic<uint32_t> frameStamp{0};

private:
    // Geometry editing (m3d_object_edit.cpp). Whether the editing operations
    // may rewrite the node's buffers: not for non-editable geometry, a node
    // whose buffers others borrow, or a raw buffer that is not one element
    // per vertex.
    bool CanEditGeometry() const;
    // Makes every buffer the node's own and plain (interleaved buffer split,
    // compact forms expanded) so that any vertex can be written; false when
    // a form remains.
    bool MakeGeometryPlain();
    // The matrix that takes source's vertices into this node's space: the
    // identity for a skinned source, else source's world times the inverse
    // of this node's; false when that has no inverse.
    bool GetMatrixFrom(const m3dOBJECT& source, m3dMATR& out) const;
    // Appends count vertices, new vertex i a copy of source's vertex
    // list[i] through matrix (directions rotated and normalised unless the
    // source is skinned), growing every stream either node has; for a skin
    // taking a skinned source's bone data. False when a stream cannot grow.
    bool AppendVerticesOf(m3dOBJECT& source, const int32_t* list, int32_t count, const m3dMATR& matrix);
    // Frees the texture-coordinate and wide sets (and with byteSets the
    // 4-byte sets) that no layer names; nothing for a node without parts.
    void FreeUnnamedSets(bool byteSets);
    // Destroys the hooks without telling anyone (the geometry goes away).
    void DropHooks();
    void** StreamSlot(int32_t kind) const;
    void UpdateElementFlags(int32_t kind, bool present);
    // Geometry storage (m3d_object_storage.cpp). DropStream lets one stream
    // go (freed unless borrowed) without asking for borrowers; ReleaseStream
    // drops it here and in every listed borrower that borrows it;
    // DropInBorrowers only in the borrowers (the node's own buffer is about
    // to move). ReplaceParts installs a table, the listed borrowers of a
    // released one letting it go.
    void DropStream(int32_t kind);
    // Stores buffer as the node's own stream of kind; the old one is freed
    // when it was the node's (its borrowers let it go), else let go.
    void ReplaceStream(int32_t kind, void* buffer);
    // Skinned with an owning instance: world space comes from the bones.
    bool SkinnedByInstance() const;
    // DestroyGeometry, the borrowers found only with findBorrowers.
    void ReleaseGeometry(bool findBorrowers);
    void ReleaseStream(int32_t kind, const dsVECTOR<m3dOBJECT*>& borrowers);
    void DropInBorrowers(int32_t kind);
    void ReplaceParts(m3dGEOM_PARTS* table, const dsVECTOR<m3dOBJECT*>& borrowers);
};

// An object that attaches to a node's geometry. The node keeps its hooks in
// hook order: hooks of the same group by id, higher first; a new hook goes
// just before the first hook of its group with a lower id, else last. An
// attached hook belongs to the node (RemoveHooks and the node's destruction
// destroy it).
class m3dOBJECT_HOOK {
public:
    explicit m3dOBJECT_HOOK(int32_t id) : m_id(id) {}
    // A hook destroyed while attached leaves its object's list first.
    virtual ~m3dOBJECT_HOOK();
    m3dOBJECT_HOOK(const m3dOBJECT_HOOK&) = delete;
    m3dOBJECT_HOOK& operator=(const m3dOBJECT_HOOK&) = delete;

    // The group the subclass belongs to.
    virtual int32_t GetGroup() const = 0;
    // Brings what the hook does to its object up to date (UpdateModifiers
    // runs it); false stops the run.
    virtual bool Update() = 0;
    // Adds the hook to object's geometry (made when missing), remembers the
    // object and marks the owning instance's modifiers dirty. 1 done; 0 for
    // a null object or a hook already attached.
    virtual int Attach(m3dOBJECT* object);
    // Takes the hook out of its object's list, marks the instance dirty and
    // forgets the object; nothing when not attached.
    virtual void Detach();

    int32_t GetId() const { return m_id; }
    m3dOBJECT* GetObject() const { return m_object; }
    // The needs the hook answers (UpdateModifiers runs it for a mask sharing
    // a bit with them) and whether it is switched off.
    uint32_t GetMask() const { return m_mask; }
    void SetMask(uint32_t mask) { m_mask = mask; }
    bool IsDisabled() const { return m_disabled; }
    void SetDisabled(bool disabled) { m_disabled = disabled; }
    // True when a comes before b: same group and a higher id.
    static bool ComesBefore(const m3dOBJECT_HOOK* a, const m3dOBJECT_HOOK* b);

private:
    friend class m3dOBJECT;
    int32_t m_id = 0;
    m3dOBJECT* m_object = nullptr;
    uint32_t m_mask = 0;
    bool m_disabled = false;
};

// The order of the levels of a level-of-detail system: an ancestor before
// its descendant, otherwise by the last decimal digit of the name (found
// scanning from its end; a name without one first). Three-way.
int objLodOrderCompare(const m3dOBJECT* a, const m3dOBJECT* b);

// Hide-flag bits a clone made by CloneClearFlags does not keep.
inline constexpr uint32_t m3dOBJ_CLONE_CLEARED_HIDE_FLAGS = 0x041100DF;

// Decides which nodes a tree operation takes.
class objNODE_FILTER {
public:
    virtual ~objNODE_FILTER() = default;
    virtual bool Accept(const m3dOBJECT* node) const = 0;
    // Appends the accepted nodes under root (root excluded), pre-order.
    void Collect(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out) const;
};

// The accepted nodes of two trees, each set sorted by address.
struct objNODE_PAIR_SETS {
    dsVECTOR<m3dOBJECT*> first;
    dsVECTOR<m3dOBJECT*> second;
    // The accepted descendants of a and of b, each root added when it is
    // accepted itself.
    void Build(m3dOBJECT* a, m3dOBJECT* b, const objNODE_FILTER& filter);
};

// Pre-order walk of the subtree under a start node, the start excluded:
//   for (m3dOBJECT_ITER it(root); it.Next(), it.Current();) { ... }
// Setting skipChildren after reading a node passes over its subtree.
struct m3dOBJECT_ITER {
    m3dOBJECT* start = nullptr;
    m3dOBJECT* current = nullptr;
    bool skipChildren = false;

    explicit m3dOBJECT_ITER(m3dOBJECT* node) : start(node), current(node) {}
    void Next();
    m3dOBJECT* Current() const { return current; }
};

// Point buffers that tree walkers borrow for a moment: one set per thread,
// so walkers on job threads never share one. Released at thread exit.
struct objScratchPoints {
    // The plain buffer grown to hold n points (never shrinks).
    static m3dV* Reserve(int32_t n);
    // The vector grown to hold at least n + 1 points; its items.
    static m3dV* ReserveVector(int32_t n);
    static int32_t Capacity();
    static void Release();
};
