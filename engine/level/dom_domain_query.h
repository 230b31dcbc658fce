// Domain objects of the level geometry: objects whose property text has a
// "domain" block mark trigger and visibility volumes.
//
// The domain systems ask these to recognise a domain object and its type; an
// object below another domain object is part of that one, never a domain of
// its own.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class m3dOBJECT;

// One entry of a domain type list: the "type" text of a domain block and
// the value it stands for.
struct domDOMAIN_TYPE {
    dsSTRING name;
    dsSTRING value;
};

// The longest parent chain followed; a longer one (a loop in bad data) ends
// the walk as if no ancestor were left.
inline constexpr int domMAX_ANCESTORS = 4096;

// True when the object or one of its ancestors has a "domain" block.
bool domHasDomainBlock(const m3dOBJECT* object);
// False when the object has no "domain" block or its key "type" matches no
// name of the list. At the first match the matching value goes to outValue;
// the answer is then true only when no ancestor has a "domain" block.
bool domGetDomainType(const dsVECTOR<domDOMAIN_TYPE>& types, const m3dOBJECT* object, dsSTRING& outValue);
