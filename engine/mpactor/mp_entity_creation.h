// The default creation handler "DEFAULT_ENTITY_CREATION_DATA"
// (mp_creation_handler.h): the remote creation of a synchronised entity,
// which the synchronised properties send inside their replication record
// (mp/mp_replicate.h).
//
// Its value, DEFAULT_ENTITY_CREATION_DATA: the class name, the instance
// name and the template name (16-bit length and bytes each, at most 127
// characters: longer ones do not read), the position (96 raw bits) and the
// rotation (128 raw bits, w first), each float's bytes reversed when the
// stream swaps bytes, and the createFromScene bit. On arrival the entity
// is made in the current scene from the class and the template (its
// default one for an empty name), under the id its owner made it under
// (the context's id, the network manager's pending id meanwhile, with the
// replicating bit set). Nothing is made for the class "-" (the entity
// stays on its creating machine), a class that is not registered, a
// template name the level's template library does not hold (a received
// name never picks a file), createFromScene without a scene object of the
// name, non-finite placement values, without a scene, or for an id this
// machine already knows. With TVX_DEBUG_OUTPUT=1 a made entity prints
// "mp: created NAME (class CLASS) id 0xID".
//
// Main thread only.
#pragma once

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mp/mp_replicate.h"
#include "engine/mpactor/mp_creation_handler.h"

struct DEFAULT_ENTITY_CREATION_DATA {
    static constexpr const char* kTypeName = "DEFAULT_ENTITY_CREATION_DATA";

    dsSTRING className;
    dsSTRING name;
    dsSTRING nameTpl;
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool createFromScene = false;

    void Write(ds::BIT_STREAM& stream) const;
    // False on a cut record or a name above 127 characters.
    bool Read(ds::BIT_STREAM& stream);
};

// The default handler, a static object, and its replication kind.
const mpCREATION_HANDLER& mpDefaultCreationHandler();
const mpREPLICATE_KIND& mpEntityCreationKind();
class propSYNCABLE_ENTITY;
// The default creation record of the property's entity: false (nothing to
// send) when the entity was made here, is not network-managed and the
// description does not ask for "synchronizeCreation". The class is the
// description's "clientClassName", else the entity's own.
bool mpGetEntityCreationData(const propSYNCABLE_ENTITY& property, DEFAULT_ENTITY_CREATION_DATA& out);
// What the property's entity answers for its creation elsewhere: the first
// property of the owner's tree (in order, a container's plain then named
// properties, each container's before the container itself) whose
// GetCreationData sets the holder wins; else the default handler with
// mpGetEntityCreationData's record; else the holder stays empty. False
// for an empty holder.
bool mpGetCreationData(const propSYNCABLE_ENTITY& property, mpCREATION_HOLDER& holder);
// A REPLICATE_INFO of the default kind for the record (a dsDATA of its type).
dsDATA mpMakeEntityCreationInfo(const DEFAULT_ENTITY_CREATION_DATA& record);
// The default handler's callback: what the kind does with a received
// record (see above); true when an entity was made.
bool mpDefaultCreateEntity(const mpREPLICATE_CONTEXT& context, const mpCREATION_HOLDER& holder);
