// The replication kind "DEFAULT_ENTITY_CREATION_DATA": the remote creation
// of a synchronised entity, which the synchronised properties send inside
// their replication record (mp/mp_replicate.h).
//
// Its value, DEFAULT_ENTITY_CREATION_DATA: the class name and the instance
// name (16-bit length and bytes each, at most 127 characters: longer ones
// do not read), the position and the heading direction (three raw floats
// each). On arrival the entity is made in the current scene from the class
// and its default template, under the id its owner made it under (the
// context's id, the network manager's pending id meanwhile, with the
// replicating bit set). Nothing is made for a class that is not registered,
// without a scene, or for an id this machine already knows. The template
// does not travel: a received name never picks a file.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mp/mp_replicate.h"

struct DEFAULT_ENTITY_CREATION_DATA {
    static constexpr const char* kTypeName = "DEFAULT_ENTITY_CREATION_DATA";

    dsSTRING className;
    dsSTRING name;
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV direction{0.0f, 1.0f, 0.0f};

    void Write(ds::BIT_STREAM& stream) const;
    // False on a cut record or a name above 127 characters.
    bool Read(ds::BIT_STREAM& stream);
};

// The kind, a static object.
const mpREPLICATE_KIND& mpEntityCreationKind();
// A REPLICATE_INFO of the kind for the record (a dsDATA of its type).
dsDATA mpMakeEntityCreationInfo(const DEFAULT_ENTITY_CREATION_DATA& record);
// What the kind does with a received value (see above); true when an
// entity was made.
bool mpCreateReplicatedEntity(const mpREPLICATE_CONTEXT& context, const dsDATA& value);
