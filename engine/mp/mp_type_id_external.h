// External type ids: data types named in files by a code computed from
// their name.
//
// A type's registration index depends on the order in which types register
// at start-up, so anything written to a file names a data type by its
// external id instead: the CRC-32 (zlib, from 0) of the bytes of the type's
// name, without terminator; 0 for no type. An external-id map turns ids
// read from a file back into type indices. It covers the types registered
// when it was built (mpBuildExternalTypeIdMap, run by the packer registry's
// start-up; a lookup before any build builds it first). Two names with the
// same CRC-32 share one id; the later type index wins.
//
// mpDATA_TYPE_ID_EXTERNAL is the value type ("mpDATA_TYPE_ID_EXTERNAL") of a
// data type held by its type index (-1: no type; default 0) in the value
// word. Its type id is 0 (the operator table has no row for it), but two
// values of the type compare as ints. Its file form is the held type's
// external id in 4 bytes; reading maps the id back (-1 when unknown). Its
// text is "undef". It takes the next free type index on the first call of
// mpGetTypeIdExternalType or of its Instance.
//
// The map is guarded by a reader-writer lock; everything else here is
// stateless.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_hash.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_word_type.h"

class dsBYTE_STREAM;
class psSECTION;

// A data type named by its type index; -1 is no type. Default value 0.
struct mpDATA_TYPE_ID_EXTERNAL {
    int32_t typeIndex = 0;
    constexpr mpDATA_TYPE_ID_EXTERNAL() noexcept = default;
    constexpr explicit mpDATA_TYPE_ID_EXTERNAL(int32_t typeIndex) noexcept : typeIndex(typeIndex) {}
    friend constexpr bool operator==(mpDATA_TYPE_ID_EXTERNAL a, mpDATA_TYPE_ID_EXTERNAL b) noexcept
    {
        return a.typeIndex == b.typeIndex;
    }
};

static_assert(sizeof(mpDATA_TYPE_ID_EXTERNAL) == 4, "a type id is one 32-bit word");

// The "mpDATA_TYPE_ID_EXTERNAL" value type, registered on first use.
const dsDATA_TYPE& mpGetTypeIdExternalType();

namespace ds_data {

template <>
class dsDATA_TYPE_IMPL<mpDATA_TYPE_ID_EXTERNAL> final : public dsOPAQUE_WORD_TYPE<mpDATA_TYPE_ID_EXTERNAL> {
public:
    // The singleton, put in the type table by the first call.
    static const dsDATA_TYPE_IMPL& Instance();

    // Against a value of this type: the two indices compared as ints (0
    // equal, 2 less, 1 greater); otherwise through the operator table.
    int Compare(const void* value, const void* other, const dsDATA_TYPE* otherType) const override;
    // The held type's external id, 4 bytes in the file's byte order; false
    // on a write error.
    bool Write(const void* value, dsBYTE_STREAM* file) const override;
    // 4 bytes mapped back to a type index, -1 when the id is unknown. False,
    // the value unchanged, when the 4 bytes are not there.
    bool Read(dsBYTE_STREAM* file, void* value) const override;

    const char* GetTypeName() const override { return "mpDATA_TYPE_ID_EXTERNAL"; }
};

}   // namespace ds_data

// Hash-map key policy: the index hashes as a 32-bit int key.
template <>
struct dsHASH_KEY<mpDATA_TYPE_ID_EXTERNAL> : dsWORD32_KEY<mpDATA_TYPE_ID_EXTERNAL> {
};

// The external id of the type at `typeIndex`: the CRC-32 of its name; 0 for
// a negative index or an index without a type.
int32_t mpExternalTypeId(int typeIndex);
// Fills the external-id map anew from every type in the type table. The
// multiplayer value types (net::MESSAGE_ID, mpDATA_TYPE_ID_EXTERNAL,
// mpPACKED_STRUCTURE) are registered first, in that order.
void mpBuildExternalTypeIdMap();
// The type index of an external id; -1 when unknown.
int mpTypeIndexFromExternalId(int32_t externalId);
// The external id of `typeIndex` as 4 bytes in the file's byte order; false
// for a null file or a write error.
bool mpWriteExternalTypeId(dsBYTE_STREAM* file, int typeIndex);
// 4 bytes read as an external id and mapped to a type index; -1 for an
// unknown id, a null file or a short read.
int mpReadExternalTypeId(dsBYTE_STREAM* file);
// Stores under `key` the string "<external id> (<type name>)"; a negative
// index, or one without a type, gives "0 (UNCKNOWN_TYPE_ID)". An existing
// key is replaced.
void mpFormatTypeIdText(psSECTION& section, const char* key, int typeIndex);
