// The network form of a place on a cover edge, as peers exchange it:
//   geometry kind     8 bits (0: no place)
//   owner             the owning entity's network id (mp_entity_id.h);
//                     none for a static geometry
//   part id           16 bits: the geometry's object index (-1 when its
//                     owner no longer exists)
//   edge id           32 bits: the edge's place in the geometry
//   distance          32-bit float
// A record reads as no place (an empty reference, true answered) when its
// kind is not a geometry kind, its owner id names no entity, its part id
// is -1 or names no geometry of the kind, its edge id no edge of it, or its
// distance is not finite: a peer's record never indexes another object's
// edges. A truncated record answers false.
//
// Main thread only.
#pragma once

#include "engine/cover/ho_edge.h"
#include "engine/ds/ds_bit_stream.h"

void hoWriteEdgeRef(ds::BIT_STREAM& stream, const hoEDGE_REF& place);
bool hoReadEdgeRef(ds::BIT_STREAM& stream, hoEDGE_REF& out);
