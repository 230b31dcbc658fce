// Variable and constant members of script classes.
//
// sslBASE_VAR is the base of the member objects of kinds MK_CB_PROPERTY,
// MK_STORED_MEMBER, MK_CONST and MK_REDEFINABLE_CONST: a type (the null type
// when untyped), an owner class, and Get and Set on one object by member
// index. A stored member keeps its value in the object's value array at its
// slot; a constant keeps its own value and refuses Set; a native-backed
// property calls its accessor, one callback for both directions (0 get,
// 1 set), in one of two forms:
//   member form  sslCB_PROP_MEMBER, called on the object's native owner
//                (a small thunk casts it to the owner's class);
//   static form  sslCB_PROP_EX, called with a reference to the object.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

enum {
    sslPROP_GET = 0,
    sslPROP_SET = 1,
};

// Accessor of a property, member form: native owner, member index,
// direction, the value to fill (get) or to store (set).
using sslCB_PROP_MEMBER = sslRESULT (*)(void* owner, int memberIndex, int direction, dsDATA* value);
// Accessor of a property, static form: member index, the object (the
// reference belongs to the accessor), direction, value.
using sslCB_PROP_EX = sslRESULT (*)(int memberIndex, sslOBJ_REF object, int direction, dsDATA* value);

class sslBASE_VAR {
public:
    sslBASE_VAR(const dsDATA_TYPE* varType, sslCLASS* ownerClass);
    virtual ~sslBASE_VAR() = default;
    sslBASE_VAR(const sslBASE_VAR&) = delete;
    sslBASE_VAR& operator=(const sslBASE_VAR&) = delete;

    // Reads the member of `object` into `out`.
    virtual sslRESULT Get(sslOBJECT* object, int memberIndex, dsDATA& out) const = 0;
    // Writes `value` into the member of `object`.
    virtual sslRESULT Set(sslOBJECT* object, int memberIndex, const dsDATA& value) const = 0;

    const dsDATA_TYPE* type;
    sslCLASS* owner;
};

// A native-backed property (an absent type becomes the null type). Get on an inert object gives the type's default
// without calling; Set on one does nothing. Without a native owner the
// member form fails with status sslST_RUN_ERROR.
class sslCB_PROPERTY final : public sslBASE_VAR {
public:
    sslCB_PROPERTY(const dsDATA_TYPE* varType, sslCB_PROP_MEMBER accessor, sslCLASS* ownerClass);
    sslCB_PROPERTY(const dsDATA_TYPE* varType, sslCB_PROP_EX accessor, sslCLASS* ownerClass);

    sslRESULT Get(sslOBJECT* object, int memberIndex, dsDATA& out) const override;
    sslRESULT Set(sslOBJECT* object, int memberIndex, const dsDATA& value) const override;

    uint8_t isStatic;
    sslCB_PROP_MEMBER memberAccessor = nullptr;
    sslCB_PROP_EX staticAccessor = nullptr;
};

// A variable stored in every object of the class (an absent type becomes
// the null type), at `slot` of the object's
// value array. Get copies the value out; Set assigns the value as given (the
// caller converts).
class sslSTORED_MEMBER final : public sslBASE_VAR {
public:
    sslSTORED_MEMBER(const dsDATA_TYPE* varType, const dsDATA& defaultValue, int slotIndex, sslCLASS* ownerClass);

    sslRESULT Get(sslOBJECT* object, int memberIndex, dsDATA& out) const override;
    sslRESULT Set(sslOBJECT* object, int memberIndex, const dsDATA& value) const override;

    int slot;
    dsDATA defaultValue;
};

// A constant: its type is the value's own type (none for an empty value).
// Set is refused with status sslST_RUN_ERROR.
class sslCONST final : public sslBASE_VAR {
public:
    sslCONST(const dsDATA& constValue, sslCLASS* ownerClass);

    sslRESULT Get(sslOBJECT* object, int memberIndex, dsDATA& out) const override;
    sslRESULT Set(sslOBJECT* object, int memberIndex, const dsDATA& value) const override;

    dsDATA value;
};
