// What a runtime layer's evaluation passes work with: the pass context,
// the source a context names, the layer node (a blend node with its own
// transform buffer, one slot per animation channel) and the node-finish
// step applied to each object a pass has written.
//
// Passes run on the thread that updates the animated instance.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_anim_sample.h"

class animBLEND_NODE;
class animLAYER_NODES;
class m3dOBJECT;
class objBODY_PART;
struct animPASS_CONTEXT;

// Transform slots of a layer's buffers: animation channels 0-149.
inline constexpr int32_t animLAYER_SLOTS = 150;

// Object kind-flag bits (m3dOBJECT::flags) the passes read and write.
inline constexpr uint32_t animOBJ_NO_LAYERS = 0x2000;      // no layer drives the object or its subtree
inline constexpr uint32_t animOBJ_SUBTREE_DONE = 0x4000;   // the node-finish step finished its subtree
// Object hide-flag bits (m3dOBJECT::hideFlags) the passes read.
inline constexpr uint32_t animOBJ_SECOND_PASS = 0x2;             // taken by the second pass only
inline constexpr uint32_t animOBJ_KEEP_ENTRY_POS = 0x20000000;   // keeps its entry object's translation

// A node that gives its transform of the context's current node.
class animPOSE_SOURCE {
public:
    virtual ~animPOSE_SOURCE() = default;
    // Fills out with what it has of the node (out starts empty).
    virtual void GetTransform(const animPASS_CONTEXT& context, m3dXFORM& out) const = 0;
};

// What the layers of one set's pose passes wrote into their bones' local
// matrices, by bone index: the matrix and the parts it was built from. A
// layer that reads a bone's local matrix (animXformFromLocal with a memo)
// takes the parts from here when the matrix is still the one written in
// the same set pass, instead of taking the matrix apart again. A matrix
// anything else changed since no longer matches and is read as it is.
//
// A layer followed by one that reads its bones only through the memo
// leaves its bones' matrices to wait (animDeferLocal): the entry then holds
// the parts for the object, and the matrix is built once, when a part that
// reads matrices itself comes or the set pass ends (animFlushPending), so
// that of a stack of blending layers only the last builds each matrix.
struct animPOSE_MEMO {
    struct ENTRY {
        m3dMATR matrix;
        m3dV pos;
        m3dV scale;
        m3dQUAT rot;   // of unit length, as a matrix gives it; as blended while pending
        uint32_t serial = 0;
        m3dOBJECT* pending = nullptr;   // the object whose matrix waits for these parts
        bool listed = false;            // in pendingList (built on its own since or not)
    };
    ENTRY entries[animLAYER_SLOTS];
    uint32_t serial = 1;
    // The indices of the entries made pending since the last flush, each
    // once (an entry built on its own since is no longer pending).
    int16_t pendingList[animLAYER_SLOTS];
    int32_t pendingCount = 0;

    // A new set pass: nothing written before it is taken.
    void Begin()
    {
        if (++serial == 0) {
            for (ENTRY& e : entries)
                e.serial = 0;
            serial = 1;
        }
    }
    // The entry waiting for object's matrix; null when none does.
    ENTRY* Pending(const m3dOBJECT& object, int32_t index)
    {
        return index >= 0 && index < animLAYER_SLOTS && entries[index].pending == &object ? &entries[index] : nullptr;
    }
};

// One layer's pass: the source, the first root, the blend tree's root of
// the layer that reported into it, the node being processed and the weight
// the driver asks for (-1: none).
struct animPASS_CONTEXT {
    const animPOSE_SOURCE* source = nullptr;
    m3dOBJECT* firstRoot = nullptr;
    const animBLEND_NODE* tree = nullptr;
    m3dOBJECT* object = nullptr;        // the instance's object of the entry
    m3dOBJECT* entryObject = nullptr;   // the object the entry recorded
    uint8_t entryFlags = 0;
    float weight = -1.0f;
    uint8_t flags = 0;   // animPASS_...
    // The set pass's memo of written bones (the set's passes give one);
    // null: none. Told what the part writes unless it is the set's last.
    animPOSE_MEMO* memo = nullptr;
    bool tellMemo = false;
    // The next part reads its bones only through the memo: the part's
    // written matrices may wait in it (animDeferLocal).
    bool deferMatrices = false;
};
// animPASS_CONTEXT::flags: the instance's animation is thinned by distance.
inline constexpr uint8_t animPASS_THINNED = 0x1;

// A layer's node in a blend tree: it gives, for the current node, the
// buffer slot of the node's animation channel (empty outside 0-149).
class animLAYER_BLEND_NODE final : public animPOSE_SOURCE {
public:
    animLAYER_BLEND_NODE(int32_t argument, const animLAYER_NODES& nodes, objBODY_PART& layer);

    void GetTransform(const animPASS_CONTEXT& context, m3dXFORM& out) const override;

    m3dXFORM& Slot(int32_t channel) { return m_slots[channel]; }
    int32_t Argument() const { return m_argument; }
    const animLAYER_NODES& Nodes() const { return m_nodes; }
    objBODY_PART& Layer() const { return m_layer; }

    float weight = 1.0f;

private:
    int32_t m_argument;
    const animLAYER_NODES& m_nodes;
    objBODY_PART& m_layer;
    dsVECTOR<m3dXFORM> m_slots;
};

// The layer's node for the argument; null when memory runs out.
animLAYER_BLEND_NODE* animCreateLayerNode(int32_t argument, const animLAYER_NODES& nodes, objBODY_PART& layer);

// The record of an object's local matrix with the given parts (m3dXFORM_...),
// weight 1; the local matrix is made when missing.
m3dXFORM animXformFromLocal(m3dOBJECT& object, uint32_t parts);
// The position and rotation, and the matrix's axis scales into scale (as
// m3dMATR::GetScale gives them), for animXformToLocal to take back. With a
// memo that holds the matrix as the bone has it, its parts.
m3dXFORM animXformFromLocal(m3dOBJECT& object, m3dV& scale, const animPOSE_MEMO* memo = nullptr);
// The same into out (every field of it written), for a pass that reads
// many bones into an array.
void animXformFromLocal(m3dOBJECT& object, m3dV& scale, const animPOSE_MEMO* memo, m3dXFORM& out);
// Writes the parts of record into the object's local matrix; a part the
// record lacks keeps the matrix's own. scale, when given, is the matrix's
// axis scales as animXformFromLocal read them (the matrix unchanged since).
// Answers the scale written.
m3dV animXformToLocal(m3dOBJECT& object, const m3dXFORM& record, const m3dV* scale = nullptr);
// With a memo, a record the object's memo entry waits for stands in for its
// local matrix: animXformFromLocal answers the entry's parts, and
// animXformToLocal takes the parts the record lacks from it and, when it
// builds the matrix, leaves the entry waiting no more.
m3dV animXformToLocal(m3dOBJECT& object, const m3dXFORM& record, const m3dV* scale, animPOSE_MEMO* memo);
// What animXformToLocal would write, left waiting in the memo entry of the
// object's bone instead (position, rotation and scale all given); the
// scale written. An entry still waiting for another object's matrix gets
// it built first. A bone outside the memo has its matrix built at once.
m3dV animDeferLocal(animPOSE_MEMO& memo, m3dOBJECT& object, const m3dXFORM& record, const m3dV* scale);
// Builds the matrices the memo's entries wait for, into their objects'
// local matrices. With keep, each entry then holds its matrix as
// animRememberLocal tells it (for a later part that reads through the
// memo); without, the entries are left as they are.
void animFlushPending(animPOSE_MEMO& memo, bool keep);
// Builds the one entry's matrix when it waits for object's.
void animFlushPending(animPOSE_MEMO& memo, const m3dOBJECT& object);
// Tells the memo the object's local matrix as it is now, built from rot and
// scale (its position the matrix's own); nothing for a bone outside the
// memo, a rotation of no length or a scale not above 0 on every axis.
void animRememberLocal(animPOSE_MEMO& memo, const m3dOBJECT& object, const m3dQUAT& rot, const m3dV& scale);

// The visibility channel: v in [0, 1] becomes the alpha a = v x 255
// truncated (254 raised to 255 within 0.002 of 1); 1-254 make the object
// translucent (its opacity a / 255), other values opaque; above 0 a hidden
// object (m3dHIDE_NODE) is shown, 0 or less hides it.
void animApplyVisibility(m3dOBJECT& object, float v);
// After a pass wrote record into object: the record's weight goes through
// the visibility channel when it carries a visibility; true (and the
// subtree mark set) when the object's subtree needs no further layer work.
bool animNodeFinish(m3dOBJECT& object, const m3dXFORM& record);
// Whether animNodeFinish ends the object's subtree whatever the record: the
// object drives no layers or is skinned without its parent's matrix.
bool animNodeEndsSubtree(const m3dOBJECT& object);
