// Replication kinds and REPLICATE_INFO: how another machine is to create
// what this one replicates.
//
// A kind (`mpREPLICATE_KIND`) is a static object of the source file that
// owns the creation: a name, the value type of its creation data and the
// handler that acts on a received value. Constructors link the kinds into a
// process-wide ring (the first one is the head; each later one goes right
// after the head, a destructor unlinks its kind). `mpNumberReplicateKinds`
// walks the ring from the head once and gives each kind its position, so
// kinds A, B, C, D constructed in that order are numbered A 0, D 1, C 2,
// B 3 on every machine running the same program. The player manager's
// start-up numbers them; a REPLICATE_INFO written or read before that
// numbers them first. Numbering again numbers the ring afresh (the same
// indices while it did not change).
//
// `REPLICATE_INFO` {kind, value of the kind's type} is a record value type
// (mp/mp_record_type.h). Wire form: the kind's index as 8 raw bits, then the
// value in its type's bit form. A reader drops (and counts,
// mpReplicateInfoDropped) a form whose index is no numbered kind, or whose
// value does not read back whole; nothing is created from it. At most 256
// kinds are numbered; a kind constructed after numbering has index -1 and
// is not written.
//
// Main thread only (construction at static start-up).
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"

// Where a received creation comes from: the id its owner made the object
// under (the message's context) and the sending client.
struct mpREPLICATE_CONTEXT {
    int32_t netId = -1;
    int32_t sender = -1;
};

class mpREPLICATE_KIND {
public:
    using TYPE_FN = const dsDATA_TYPE& (*)();
    // Acts on a received value of the kind; false when it created nothing.
    using HANDLER = bool (*)(const mpREPLICATE_CONTEXT& context, const dsDATA& value);

    // `type` is asked for the value type when it is first needed, so a
    // record type may take its index after static start-up.
    mpREPLICATE_KIND(const char* name, TYPE_FN type, HANDLER handler);
    ~mpREPLICATE_KIND();
    mpREPLICATE_KIND(const mpREPLICATE_KIND&) = delete;
    mpREPLICATE_KIND& operator=(const mpREPLICATE_KIND&) = delete;

    const char* GetName() const { return m_name; }
    const dsDATA_TYPE& GetType() const { return m_type(); }
    HANDLER GetHandler() const { return m_handler; }
    // The kind's position after numbering; -1 before.
    int32_t GetIndex() const { return m_index; }

    // The ring's head and a kind's successor (the head again at the end).
    static mpREPLICATE_KIND* GetHead();
    mpREPLICATE_KIND* GetNext() const { return m_next; }

private:
    friend int32_t mpNumberReplicateKinds();
    const char* m_name;
    TYPE_FN m_type;
    HANDLER m_handler;
    int32_t m_index = -1;
    mpREPLICATE_KIND* m_previous = nullptr;
    mpREPLICATE_KIND* m_next = nullptr;
};

// Numbers the ring (see above); answers the number of kinds.
int32_t mpNumberReplicateKinds();
// The numbered kind at index; null outside the table.
mpREPLICATE_KIND* mpFindReplicateKind(int32_t index);
int32_t mpReplicateKindCount();

struct REPLICATE_INFO {
    static constexpr const char* kTypeName = "REPLICATE_INFO";

    const mpREPLICATE_KIND* kind = nullptr;
    dsDATA value;

    // The index byte, then the value (an empty value writes nothing).
    // Nothing at all for a kind that is not numbered.
    void Write(ds::BIT_STREAM& stream) const;
    // False, this emptied and the form counted as dropped, for an index
    // outside the table or a value that does not read back whole.
    bool Read(ds::BIT_STREAM& stream);
};

// The value type of REPLICATE_INFO.
const dsDATA_TYPE& mpReplicateInfoType();
// A REPLICATE_INFO of `kind` holding a copy of `value` (which must have the
// kind's type); as a dsDATA of mpReplicateInfoType.
dsDATA mpMakeReplicateInfo(const mpREPLICATE_KIND& kind, const dsDATA& value);

// Reads one REPLICATE_INFO and gives its value to its kind's handler.
// False when the form was dropped or the handler created nothing.
bool mpApplyReplicateInfo(const mpREPLICATE_CONTEXT& context, ds::BIT_STREAM& stream);
// REPLICATE_INFO forms dropped since start-up.
uint64_t mpReplicateInfoDropped();
