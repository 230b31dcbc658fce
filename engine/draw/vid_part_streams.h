// The push hooks of the render side: what the draw-item builder reads of
// an object (its stream set, vid_dip.h) made from the object's render data
// (vidORD, vid_ord.h), and the registration of an instance's parts with the
// render driver.
//
// The stream set of an object:
// - one material per part record of its vidORD (a run of faces with one
//   material), in part order; its draw description holds the part's render
//   entries: the colour entries of view v as block v of the main entries,
//   the depth entry (render flag 0x2) as the third entry, the shadow-map
//   entry (0x4) as the fourth, the extra entry as the second list. Each
//   draw entry is its render entry: kind = pass (35, absent, for an empty
//   entry), variant = pass data item, stateA = render-state block, stateB
//   = vertex format, flags = the pass's render flags for the part,
//   textureSet = shader pair (0xFFFF none). The material's vertex
//   declarations are the formats of its first main, depth, shadow-map and
//   extra entries; its stream data is the part's index (the submission
//   finds the part's faces by it); its shader counts are 1 for each view
//   (0 and 1: colour, 2: depth) whose entry has a shader pair;
// - the streams by kind 0, 1, 2, 3, 15 (the vertex declaration's streams)
//   from the record's streams positions, skin weights, skin indices,
//   interleaved data and instance data: a stream in a video chunk has the
//   chunk's vidBUFFER (its address) as the buffer and starts at the chunk's
//   offset in it; a stream kept in system memory has the object's data as
//   both buffer and start (offset 0); a stream without data is absent;
// - the geometry header: mode = the geometry's mode byte, deformation word
//   0 set for skinned objects, the instance count of instanced data as its
//   second value (the vertex format's instance count), the position data
//   as its vertex data; no owner object, no geometry parameters.
//
// Hooks run on every job thread at once. vidPartStreams builds the set into
// the calling thread's own storage: valid until the thread's next call
// (the builder reads it at once and keeps no pointer into it). It reads
// the record and the geometry without locks: both are changed only by the
// preparation of the frame (main thread) and by vidRegisterPart of the
// part's own instance, which runs on the thread that pushes it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw/vid_dip.h"

class m3dOBJECT;

// A stream set with the storage its pointers name.
struct vidPART_STREAMS {
    vidSTREAM_SET set;
    vidGEOM_HEADER header;
    std::vector<vidDIP_MATERIAL> materials;
    std::vector<vidMTL_DRAW_DESC> draws;
};

// The stream set of the object from its render data into out (out.set's
// pointers name out's storage). False (out.set empty: no materials, no
// streams) for a null object, one without geometry or without a vidORD.
bool vidBuildPartStreams(const m3dOBJECT* object, vidPART_STREAMS& out);

// The push hook partStreams: vidBuildPartStreams into the calling thread's
// storage; null when it answers false.
const vidSTREAM_SET* vidPartStreams(const m3dOBJECT* part);

// The push hook registerPart: the render driver's per-object preparation
// (PrepareSceneObject: faces and streams unless uploaded, then the render
// records unless built; the frame's preparation clears the records-built
// bit of instance trees, so an instance's parts take their current
// material variant every frame). Nothing without a render driver.
void vidRegisterPart(m3dOBJECT* part);

// Installs partStreams and registerPart (the view-object report and the
// render-list push stay unset: this render side keeps neither registries of
// view-dependent objects nor render lists of its own).
void vidInstallPushHooks();
