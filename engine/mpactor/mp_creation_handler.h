// Creation handlers: which function builds an entity on a receiving
// machine from which kind of creation record.
//
// An entity registered with the world synchronisation fills an
// mpCREATION_HOLDER (propSYNCABLE_ENTITY's sync record asks each property
// of its owner first, propBASE::GetCreationData, then builds the default
// record itself): the handler and the record, or nothing when the entity
// is not to be created elsewhere. The holder travels as a REPLICATE_INFO
// of the handler's replication kind (mp/mp_replicate.h), which each handler
// owns under its name; the receiver runs the ring's handler whose record
// type is the received record's type.
//
// The handlers form one process-wide ring in order of construction: a new
// one is linked at the end, a destroyed one unlinked (the head moves to the
// next entry, or the ring becomes empty). Handlers are static objects of
// the files that own the creation; the default one is
// "DEFAULT_ENTITY_CREATION_DATA" with mpDefaultCreateEntity
// (mp_entity_creation.h).
//
// Main thread only (construction at static start-up).
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/mp/mp_replicate.h"

class mpCREATION_HANDLER;

// What an entity answers for its creation elsewhere.
struct mpCREATION_HOLDER {
    // Null: the entity is not created on the other machines.
    const mpCREATION_HANDLER* handler = nullptr;
    // A value of the handler's record type.
    dsDATA record;

    // The handler and a copy of the record (the previous record released
    // first). A record of another type than the handler's is refused:
    // nothing changes and the answer is false.
    bool Set(const mpCREATION_HANDLER& creation, const dsDATA& value);
    bool IsSet() const { return handler != nullptr; }
};

class mpCREATION_HANDLER {
public:
    // Builds the entity of a received record; false when it made nothing.
    using CALLBACK = bool (*)(const mpREPLICATE_CONTEXT& context, const mpCREATION_HOLDER& holder);

    // `name` also names the replication kind; `type` is asked for the
    // record type when first needed.
    mpCREATION_HANDLER(const char* name, CALLBACK callback, mpREPLICATE_KIND::TYPE_FN type);
    ~mpCREATION_HANDLER();
    mpCREATION_HANDLER(const mpCREATION_HANDLER&) = delete;
    mpCREATION_HANDLER& operator=(const mpCREATION_HANDLER&) = delete;

    CALLBACK GetCallback() const { return m_callback; }
    const dsDATA_TYPE& GetType() const { return m_kind.GetType(); }
    const mpREPLICATE_KIND& GetKind() const { return m_kind; }
    // Free for the world synchronisation's use; -1 when constructed.
    int32_t number = -1;

    // The ring's head (null when empty) and an entry's neighbours (the
    // head again after the last).
    static mpCREATION_HANDLER* GetHead();
    mpCREATION_HANDLER* GetNext() const { return m_next; }
    mpCREATION_HANDLER* GetPrevious() const { return m_previous; }

private:
    mpCREATION_HANDLER* m_previous = nullptr;
    mpCREATION_HANDLER* m_next = nullptr;
    CALLBACK m_callback;
    mpREPLICATE_KIND m_kind;
};

// The ring's first handler whose record type is `type`; null when none.
const mpCREATION_HANDLER* mpFindCreationHandler(const dsDATA_TYPE* type);
// The REPLICATE_INFO (a dsDATA of mpReplicateInfoType) of a set holder;
// an empty value for a holder without a handler.
dsDATA mpMakeCreationInfo(const mpCREATION_HOLDER& holder);
// What a received creation runs: the handler of the value's type with the
// value in a holder. False when no handler has that type or it made
// nothing.
bool mpRunCreationHandler(const mpREPLICATE_CONTEXT& context, const dsDATA& value);
