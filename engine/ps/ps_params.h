// Parameter-script data as script containers.
//
// psSectionToParams turns a section into a parameter list and
// psArrayToVector an array into a script vector, recursively: nested
// sections become nested parameter lists, nested arrays nested vectors,
// any other value is copied with its own type. Keys keep their order and
// names (anonymous keys give entries with the null id); inherited keys are
// not included. Scripts reach them as PS2Params and PS2Vector.
//
// A section or array that holds itself (directly or deeper) is expanded
// once: where it recurs, the value is copied as it is.
#pragma once

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"

class psSECTION;
class psARRAY;

// A new owned list, one entry per own key of the section; empty for a null
// section.
dsVECTOR_PARAM_LIST::REF psSectionToParams(const psSECTION& section);
// A new owned vector, one element per element of the array; empty for a
// null array.
dsREF_VECTOR::REF psArrayToVector(const psARRAY& array);
