/*
 * Links replication kinds into a ring, numbers the ring into a table, and uses the table position
 * as a kind's name on the wire. The first write, read or lookup numbers the ring if nothing has
 * done so yet. A received form passes from mpApplyReplicateInfo through REPLICATE_INFO::Read,
 * which finds the kind and decodes the value, to the kind's handler. The ring head, table,
 * numbered flag and drop counter are process-wide and have no lock.
 */
#include "engine/mp/mp_replicate.h"

#include <vector>

#include "engine/mp/mp_record_type.h"

namespace {

// The index travels in 8 bits, which tell 0 to 255 apart; raising this needs a wider wire field in
// both Write and Read.
constexpr int32_t kReplicateMaxKinds = 256;

mpREPLICATE_KIND* gReplicateHead = nullptr;
uint64_t gReplicateDropped = 0;
bool gReplicateNumbered = false;

void ReplicateEnsureNumbered()
{
    if (!gReplicateNumbered)
        mpNumberReplicateKinds();
}

// Never destroyed: static kinds unlink themselves after the function
// statics of their file have gone.
std::vector<mpREPLICATE_KIND*>& ReplicateTable()
{
    static auto* table = new std::vector<mpREPLICATE_KIND*>();
    return *table;
}

}   // namespace

mpREPLICATE_KIND::mpREPLICATE_KIND(const char* name, TYPE_FN type, HANDLER handler)
    : m_name(name), m_type(type), m_handler(handler)
{
    if (!gReplicateHead) {
        gReplicateHead = this;
        m_previous = m_next = this;
        return;
    }
    m_previous = gReplicateHead;
    m_next = gReplicateHead->m_next;
    m_next->m_previous = this;
    gReplicateHead->m_next = this;
}

mpREPLICATE_KIND::~mpREPLICATE_KIND()
{
    auto& table = ReplicateTable();
    // The slot is emptied rather than erased, so the kinds behind it keep their indices.
    if (m_index >= 0 && m_index < int32_t(table.size()) && table[size_t(m_index)] == this)
        table[size_t(m_index)] = nullptr;
    if (m_next == this) {
        gReplicateHead = nullptr;
    } else {
        m_previous->m_next = m_next;
        m_next->m_previous = m_previous;
        if (gReplicateHead == this)
            gReplicateHead = m_next;
    }
    m_previous = m_next = nullptr;
}

mpREPLICATE_KIND* mpREPLICATE_KIND::GetHead() { return gReplicateHead; }

int32_t mpNumberReplicateKinds()
{
    auto& table = ReplicateTable();
    // Old indices are reset first, so a kind that no longer fits under the limit ends at -1
    // instead of keeping a stale position.
    for (mpREPLICATE_KIND* kind : table)
        if (kind)
            kind->m_index = -1;
    table.clear();
    mpREPLICATE_KIND* kind = gReplicateHead;
    while (kind && int32_t(table.size()) < kReplicateMaxKinds) {
        kind->m_index = int32_t(table.size());
        table.push_back(kind);
        kind = kind->m_next;
        if (kind == gReplicateHead)
            break;
    }
    gReplicateNumbered = true;
    return int32_t(table.size());
}

mpREPLICATE_KIND* mpFindReplicateKind(int32_t index)
{
    ReplicateEnsureNumbered();
    const auto& table = ReplicateTable();
    return index >= 0 && index < int32_t(table.size()) ? table[size_t(index)] : nullptr;
}

// Does not number the ring: 0 before the first numbering, and slots emptied by a destructor still
// count.
int32_t mpReplicateKindCount() { return int32_t(ReplicateTable().size()); }

void REPLICATE_INFO::Write(ds::BIT_STREAM& stream) const
{
    ReplicateEnsureNumbered();
    if (!kind || kind->GetIndex() < 0)
        return;
    stream.Write(uint32_t(kind->GetIndex()) & 0xFFu, 8);
    if (const dsDATA_TYPE* type = value.GetType())
        type->WriteBits(value.Word(), &stream, nullptr);
}

bool REPLICATE_INFO::Read(ds::BIT_STREAM& stream)
{
    ReplicateEnsureNumbered();
    kind = nullptr;
    value.Clear();
    uint32_t index = 0;
    const mpREPLICATE_KIND* found = stream.Read(index, 8) ? mpFindReplicateKind(int32_t(index)) : nullptr;
    if (!found) {
        ++gReplicateDropped;
        return false;
    }
    // A nested record that fails is reset to its default and looks valid afterwards, so only a
    // change in the failure counter reveals it.
    const uint64_t failuresBefore = mpRecordReadFailures();
    value.ReadTyped(&found->GetType(), &stream, nullptr);
    if (stream.IsOverflow() || mpRecordReadFailures() != failuresBefore) {
        value.Clear();
        ++gReplicateDropped;
        return false;
    }
    // Set last, so kind is non-null exactly when Read succeeded.
    kind = found;
    return true;
}

const dsDATA_TYPE& mpReplicateInfoType() { return mpRecordType<REPLICATE_INFO>(); }

dsDATA mpMakeReplicateInfo(const mpREPLICATE_KIND& kind, const dsDATA& value)
{
    REPLICATE_INFO info;
    info.kind = &kind;
    info.value = value;
    dsDATA out;
    out.AssignTyped(&mpReplicateInfoType(), &info);
    return out;
}

bool mpApplyReplicateInfo(const mpREPLICATE_CONTEXT& context, ds::BIT_STREAM& stream)
{
    REPLICATE_INFO info;
    if (!info.Read(stream))
        return false;
    return info.kind->GetHandler() && info.kind->GetHandler()(context, info.value);
}

uint64_t mpReplicateInfoDropped() { return gReplicateDropped; }
