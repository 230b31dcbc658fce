// The grass batches drawn: each batch of the grass pass's draw list is one
// instanced draw of its grass mesh, right after the opaque queue of a view.
//
// The mesh of a grass type is copied once a level into a plain vertex list
// (grsDRAW_MESH: per face corner the position, normal and first texture
// set, with the texture of its first part's base layer); each frame the
// batch's instance stream (grsPACKED_INSTANCE, 16 bytes) is the second
// stream, read once an instance. The instance stream's layout, named by
// the format code grsINSTANCE_FORMAT_CODE, is texture set 1 as four
// normalised shorts (position in the quantisation box, seed), texture set
// 2 as four bytes (tilt, azimuth, scale, state) and texture set 3 as four
// bytes (the colour): the streams the grass pass asks for.
//
// The draw goes through the grass pass with the batch's render state as its
// record, in the main block; the pass loads the batch's rows and instance
// count (grs_system.h). Render thread, inside the frame whose callback
// made the draw list (the batches do not change while it draws).
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/video/vid_fvf_descr.h"

class m3dCAMERA;
class m3dOBJECT;
class txmTEXTURE;
class vidREND_DRIVER;
struct grsBATCH;

// The name of the instance stream's layout.
inline constexpr uint32_t grsINSTANCE_FORMAT_CODE = 0x0E639CE0u;
// Its elements in the format word.
inline constexpr uint64_t grsINSTANCE_ELEMENTS = vidFvfTexture(1) | vidFvfTexture16(1) | vidFvfTexture4(1) |
                                                 vidFvfTexture(2) | vidFvfTextureByte(2) | vidFvfTexture4(2) |
                                                 vidFvfTexture(3) | vidFvfTextureByte(3) | vidFvfTexture4(3);
// The mesh's elements: float position, normal and first texture set.
inline constexpr uint64_t grsMESH_ELEMENTS = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTexture(0);

struct grsDRAW_VERTEX {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(grsDRAW_VERTEX) == 32, "the mesh stream's stride");

struct grsDRAW_MESH {
    dsVECTOR<grsDRAW_VERTEX> vertices;
    dsVECTOR<uint16_t> indices;
    txmTEXTURE* texture = nullptr;   // the mesh object's, which outlives the list
};

// The object's faces as a vertex list (three corners a face, at most 65,536
// corners); false, the mesh empty, for an object without faces.
bool grsBuildDrawMesh(const m3dOBJECT* object, grsDRAW_MESH& out);

// The descriptor of the grass draw's format (the mesh in stream 0, the
// instances in stream 15); null without a format table.
const vidFVF_DESCR* grsDrawFormat();

// Draws the batches of the grass pass's draw list into the view: one
// instanced draw each (its instance count the batch's stream); answers the
// draws made. Nothing without a grass entity, a device or the grass
// switch on.
int32_t grsDrawView(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view);
