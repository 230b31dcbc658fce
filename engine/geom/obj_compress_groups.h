// Vertex compression grouping, a pass of the geometry export (the running
// game never calls it).
//
// Compressed positions are 16-bit values in a box frame (integer centre and
// extent per axis, m3dQBOX). Objects drawn near each other should share one
// frame so that their compressed positions line up exactly: the pass walks
// the scene's space in cubic cells and gathers objects into groups whose
// common box spans at most step x 65,500 on every axis, then compresses
// every object of a group with the frame of the group's box.
//
// An object's box is the box of its stored positions (the space the
// compression packs; for a view of another object's positions, the box of
// that object's, which the compression packs as a whole), so a group's
// frame always holds every position it packs.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"

class m3dOBJECT;
class objSCENE;

// The largest extent a group's box may have for a quantisation step.
inline constexpr float objCOMPRESS_GROUP_STEPS = 65500.0f;

// Compresses the positions of the objects of the scene's object tree
// (staticRoot). Objects without vertices or already compressed are left
// alone, and so are objects whose property text has a block
// "export_no_vertex_compression"; objects with a block "domain" or
// "visibility_hidden", or whose box is wider than the range (step x
// 65,500; every object for a range that is not a positive number), get a
// frame of their own. The others are grouped cell by cell; with |step| at
// least 0.000001 a group's box is first widened to multiples of step.
void objGroupVertexCompression(objSCENE* scene, float step);

// Moves into group every candidate (an index into objects and boxes) whose
// box, joined with groupBox, spans at most range on every axis; groupBox
// grows to each joined box (an empty group takes the first box as it is).
// candidates keeps the others in their order.
void objPickCompressionGroup(m3dBOX& groupBox, dsVECTOR<int32_t>& candidates, dsVECTOR<m3dOBJECT*>& group,
                             const dsVECTOR<m3dOBJECT*>& objects, const dsVECTOR<m3dBOX>& boxes, float range);
