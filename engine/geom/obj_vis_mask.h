// Visibility masks of faces over split volumes, and the size subdivision of
// export geometry.
//
// A face's visibility mask has one bit per volume of a list, bit i set when
// any of its corners lies inside volume i; faces seen from the same set of
// volumes are later kept together. Faces that touch no volume may take the
// mask of their nearest non-null neighbour (ReassignNullMasks). The size
// subdivision cuts faces of an accumulator, or whole objects, whose box is
// larger than a limit into spatially compact pieces, each partitioned into
// new objects by the edge partitioner.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_array.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_split_params.h"

struct cgmPASS_TIMER;
class m3dOBJECT;
class objGEOM_ACCUM;

// masks = one mask of volumeCount bits per face (faceCount of them, three
// indices a face into positions); bit i set when a corner of the face lies
// inside volumes[i] (null volumes contain nothing). With mergeGroups the
// null masks are then reassigned (timed by nullMaskTimer when given). False, masks empty, for an index outside
// vertexCount.
bool ComputeVisibilityMasks(const m3dV* positions, int32_t vertexCount, const int32_t* indices, int32_t faceCount,
                            const objSPLIT_VOLUME* const* volumes, int32_t volumeCount, bool mergeGroups,
                            dsVECTOR<dsBIT_ARRAY>& masks, cgmPASS_TIMER* nullMaskTimer = nullptr);

// Gives every face whose mask has no bit set the mask of the nearest face
// (by centroid) that had a bit set, searched along four sweep directions.
// Nothing changes when no mask or every mask is null. The caller checks the
// indices (three per face, masks.Count() faces).
void ReassignNullMasks(const m3dV* positions, dsVECTOR<dsBIT_ARRAY>& masks, const int32_t* indices,
                       cgmPASS_TIMER* nullMaskTimer = nullptr);

// Cuts the listed faces of accumulator into groups whose box is at most
// sizeLimit along every axis (any size for a limit of 0 or less; a face
// larger than the limit alone goes with the others left over) and appends
// the partitioned objects of each group to outObjects (the caller owns
// them). faceList is used up. False, with the objects of earlier groups
// appended, when a listed face or one of its vertices does not exist or a
// group cannot be partitioned.
bool SubdivideFaces(dsVECTOR<int32_t>& faceList, const objGEOM_ACCUM& accumulator, dsVECTOR<m3dOBJECT*>& outObjects,
                    float sizeLimit);

// Replaces every object from index first on whose vertex box is larger than
// sizeLimit along some axis by the subdivision of its first material part:
// the object's slot takes the list's last object, the new objects go to the
// end of the list and the replaced objects are destroyed. Objects that
// cannot be subdivided stay as they are, and so do objects whose faces are
// not all in their one part (cutting the first part would lose the rest). Reports "[DBG] SUBD %d -> %d\n"
// (objects replaced, objects made) through the debug print when any was
// replaced; the number of objects replaced.
int32_t SubdivideObjects(dsVECTOR<m3dOBJECT*>& objects, int32_t first, float sizeLimit);
