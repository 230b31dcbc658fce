// Per-face layer culling and channel packing for blended materials, a pass
// of the geometry export that the running game never calls.
//
// A blended material draws several "lm" layers on one face, each weighted
// by a mask byte in a lane of a 4-byte (colour) set; the masked ones (alpha
// source "vert", vidMTL_LAYER::IsVertexMasked) are its base layers. The pass
// gives every face its own part, drops from each part the layers that
// cannot be seen on that face (mask at most 3 at every corner, or covered
// by a later base layer of mask above 251 at every corner), packs the
// texture-coordinate sets, wide (four-float) sets and colour-mask lanes the
// remaining layers use into the lowest slots, and merges equal neighbouring
// parts again. At most three visible base layers may stay on one face.
//
// Mask slots: 3 colour sets x 4 lanes = 12, numbered set x 4 + lane.
//
// The slot packing writes the corner vertices of each face, so the object's
// vertices are first made one per face corner when faces share them (the
// later welding pass joins equal ones again), and an interleaved buffer is
// split into streams. Objects are changed in place; nothing takes locks.
#pragma once

#include <cstdint>

class m3dOBJECT;
class vidMTL_LAYERS;

// The failure messages the pass hands back.
inline constexpr const char* objLAYER_PACK_TOO_MANY_BASE_LAYERS =
    "Some split has more than three BASE_LAYER's visible.";
inline constexpr const char* objLAYER_PACK_NO_FREE_MASK_LANE =
    "Some split has more mask layers than free colour lanes.";
inline constexpr const char* objLAYER_PACK_GEOMETRY_NOT_EDITABLE =
    "Some split's geometry cannot be rewritten face by face.";

// The whole pass over one object. True, nothing changed, for a null object,
// one without faces or parts, or whose parts carry no base layer. Otherwise
// one part per face, each face's invisible layers removed (cullKindZero also
// removes covered "base" layers, kind 0, through objRemoveLayer), then
// objCompactFaceChannels and objPackMaskLanes, and equal neighbouring parts
// merged (vertex ranges updated). False, with message and failedObject set,
// when a face keeps more than three base layers, its mask layers need more
// lanes than are free, or the geometry cannot be rewritten face by face
// (fixed geometry, m3dFMT_NOT_EDITABLE or compressed faces, or vertices that
// cannot be given one per face corner);
// faces before the failing one are already rewritten, and the object stays
// one part per face.
bool objPackLayerChannels(m3dOBJECT* object, bool cullKindZero, const char*& message, m3dOBJECT*& failedObject);
// objPackLayerChannels on root and then on every descendant in pre-order;
// stops at the first failure (message and failedObject name it).
bool objPackLayerChannelsTree(m3dOBJECT* root, bool cullKindZero, const char*& message, m3dOBJECT*& failedObject);

// Whether layer layerIndex of layers (the material of face) can be seen on
// the face: not when it is a base layer whose mask is at most 3 at all three
// corners, nor when a later base layer's mask is above 251 at all three
// corners. A layer whose mask cannot be read (no colour set named, the set
// missing from the object, a face or corner out of range) counts as visible
// and covers nothing.
bool objIsLayerVisible(const m3dOBJECT& object, int32_t face, const vidMTL_LAYERS& layers, int32_t layerIndex);

// Removes layer layerIndex. A "base" layer (kind 0) instead takes over the
// next "lm" layer after it: its texture 0 (use counts moved), its name
// checksum, its first texture-coordinate set and first wide set; that "lm"
// layer is removed. A "base" layer with no "lm" layer after it stays. True
// when a layer left the list.
bool objRemoveLayer(vidMTL_LAYERS& layers, int32_t layerIndex);

// Per face: the texture-coordinate sets the face's layers name (setA0,
// setA1, in layer order) move to slots 0, 1, ... of the face's corners, with
// the part's two density words of each set; the same for the wide sets
// (setC0, setC1). A used slot the object lacks is created; every slot the
// object has gets the face's corner values (unused ones (0, 0), resp.
// (0, 0, 0, 1)). Gives the object one part per face and one vertex per face
// corner first; false when that fails or the geometry is fixed.
bool objCompactFaceChannels(m3dOBJECT* object);

// Per face: fails (message objLAYER_PACK_TOO_MANY_BASE_LAYERS, failedObject
// the object) with more than three base layers; packs the colour sets the
// layers name into sets 0, 1, 2 like objCompactFaceChannels; reserves every
// lane of the sets "base_layer" layers (kind 2) name; then gives each "lm"
// layer's mask, in layer order, the first free slot, moving its three corner
// bytes there (other lanes kept) and rewriting its set and lane. Fails with
// objLAYER_PACK_NO_FREE_MASK_LANE when no slot is free, and with
// objLAYER_PACK_GEOMETRY_NOT_EDITABLE when the geometry is fixed or cannot
// be given one part per face and one vertex per face corner.
bool objPackMaskLanes(m3dOBJECT* object, const char*& message, m3dOBJECT*& failedObject);
