// The typed-value file form: any dsDATA in a file, named by external type
// id (mp/mp_type_id_external.h) rather than by type index, so that files
// outlive changes in the order types register. The packer file and the
// statistics records use it. Its writer and reader are the value stream's
// (ds/ds_value_stream.h), given this form's naming of types.
//
// A value is written as
//   [external id]  4 bytes, the external id of its type (0 for an empty
//                  value, which ends there); left out when the caller knows
//                  the type;
//   payload        by type:
//     refVector   element count, then each element with its id (a handle
//                 without a vector writes count 0);
//     ParamList   entry count, then per entry the name's text as a string
//                 record and the entry's value with its id (a value without
//                 a list writes count 0);
//     str_id      its text as a string record;
//     others      the type's own Write.
// Integers are 4-byte elements in the file's byte order; a string record
// is a 4-byte length followed by the characters (ds/ds_value_stream.h).
//
// Input is not trusted: counts and lengths are checked against the bytes
// left in the file before anything is allocated, containers nest at most
// dsVALUE_STREAM_MAX_NESTING deep, and a read that fails leaves the target
// value unchanged. The writer writes what lies deeper, and a vector met
// again inside itself, as empty values (and reports false).
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_vector.h"

class fioFILE;
class dsVECTOR_PARAM_LIST;

// Writes `value`, with its external type id first when `withTypeId`. True
// when its whole file form was written: false for a null file, a write
// error, an empty value without its id, or when the value or one nested in
// it has no file form (the id is written, its payload is not).
bool dsWriteTypedValue(fioFILE* file, const dsDATA& value, bool withTypeId);

// Reads a value of the type at `typeIndex` into `value`; a negative index
// reads the external id first. False, with the value unchanged, when nothing
// was read into it: the id 0 of an empty value, an unknown id (whose payload
// stays unread), an index without a type, or short or malformed input. In a
// container an empty element is read back as an empty value; an element of
// unknown type fails the container, since its payload cannot be passed over.
bool dsReadTypedValue(fioFILE* file, dsDATA& value, int typeIndex);

// A parameter list's typed-value form without its type id, appended to
// `out`, as records carry a list after their own fields; false (with `out`
// as it was) when the list has no whole file form.
bool dsWriteParamListBytes(const dsVECTOR_PARAM_LIST& params, dsVECTOR<uint8_t>& out);
// The parameter list that exactly `size` bytes hold in that form; false,
// with `params` unchanged, when they do not read back whole as one.
bool dsReadParamListBytes(const uint8_t* bytes, uint32_t size, dsVECTOR_PARAM_LIST& params);
