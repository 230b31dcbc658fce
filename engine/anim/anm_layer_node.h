// What a runtime layer's evaluation passes work with: the pass context,
// the source a context names, the layer node (a blend node with its own
// transform buffer, one slot per animation channel) and the node-finish
// step applied to each object a pass has written.
//
// Passes run on the thread that updates the animated instance.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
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
// m3dMATR::GetScale gives them), for animXformToLocal to take back.
m3dXFORM animXformFromLocal(m3dOBJECT& object, m3dV& scale);
// Writes the parts of record into the object's local matrix; a part the
// record lacks keeps the matrix's own. scale, when given, is the matrix's
// axis scales as animXformFromLocal read them (the matrix unchanged since).
void animXformToLocal(m3dOBJECT& object, const m3dXFORM& record, const m3dV* scale = nullptr);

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
