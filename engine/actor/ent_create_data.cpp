/*
 * Packs a managed entity's creation record into a bit stream, reads it back, and registers the
 * record as a value type, so one record can be the payload of another. Write and Read handle the
 * same fields in the same order, so a change to one needs the matching change in the other. A
 * nested record makes Read re-enter itself, and two thread-local variables carry the depth and a
 * nested failure between the levels.
 */
#include "engine/actor/ent_create_data.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_record_type.h"
#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_packer_registry.h"

namespace {

constexpr const char* kSourceFile = "ent_create_data";
// Records nest through their payload; a peer could send them nested
// without end.
constexpr int kMaxNesting = 4;
// Depth of the payload reads in progress on this thread. Read raises it only around ReadTyped,
// after its early returns, so each return leaves it balanced.
thread_local int gNesting = 0;
// Set by a nested record's read that failed.
thread_local bool gNestedFailed = false;

// Reverses the four bytes: 0x11223344 splits into 0x11, 0x2200, 0x330000 and 0x44000000, which
// join to 0x44332211. Swapping twice restores the input, so writing and reading share it.
uint32_t CreateDataSwap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

void WriteWord(ds::BIT_STREAM& stream, uint32_t word)
{
    stream.Write(stream.GetByteSwap() ? CreateDataSwap32(word) : word, 32);
}

bool ReadWord(ds::BIT_STREAM& stream, uint32_t& word)
{
    if (!stream.Read(word, 32))
        return false;
    if (stream.GetByteSwap())
        word = CreateDataSwap32(word);
    return true;
}

void WriteFloat(ds::BIT_STREAM& stream, float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof(word));
    WriteWord(stream, word);
}

bool ReadFloat(ds::BIT_STREAM& stream, float& value)
{
    uint32_t word = 0;
    if (!ReadWord(stream, word))
        return false;
    std::memcpy(&value, &word, sizeof(value));
    return true;
}

dsSTRID NameKey()
{
    static const dsSTRID key = mp::PackerKey("MANAGED_ENTITY_CREATE_DATA::name", kSourceFile);
    return key;
}

dsSTRID ClassNameKey()
{
    static const dsSTRID key = mp::PackerKey("MANAGED_ENTITY_CREATE_DATA::className", kSourceFile);
    return key;
}

// A record that does not read whole inside a nested read fails the outer one too.
class CREATE_DATA_TYPE final : public dsRECORD_TYPE<MANAGED_ENTITY_CREATE_DATA> {
public:
    const char* GetTypeName() const override { return "MANAGED_ENTITY_CREATE_DATA"; }
    void ToText(dsSTRING& out, const void* value) const override
    {
        const MANAGED_ENTITY_CREATE_DATA* record = Record(value);
        out = dsStrFormat("%s %s", record->className.CStr(), record->name.CStr());
    }

private:
    // At depth 0 there is no outer record to fail, so the flag stays untouched and cannot spoil a
    // later read on the same thread.
    void ReadFailed() const override
    {
        if (gNesting > 0)
            gNestedFailed = true;
    }
};

dsIMMORTAL<CREATE_DATA_TYPE> gCreateDataType;

}   // namespace

const dsDATA_TYPE& entGetCreateDataType()
{
    // The initialiser of a local static runs once, even when several threads call, so the type
    // gets one index and one handler.
    static const int index = [] {
        const int assigned = dsAssignTypeIndex(gCreateDataType.object);
        // The record travels in the parameter list of "evtEntCreate".
        mpPARAM_SYNC::Instance().RegisterHandler(mpMakeRecordParamHandler(gCreateDataType.object), assigned);
        return assigned;
    }();
    (void)index;
    return gCreateDataType.object;
}

void MANAGED_ENTITY_CREATE_DATA::Write(ds::BIT_STREAM& stream) const
{
    mp::PACKER_REGISTRY::Pack(NameKey(), stream, name);
    mp::PACKER_REGISTRY::Pack(ClassNameKey(), stream, className);
    WriteFloat(stream, position.x);
    WriteFloat(stream, position.y);
    WriteFloat(stream, position.z);
    WriteFloat(stream, orientation.w);
    WriteFloat(stream, orientation.x);
    WriteFloat(stream, orientation.y);
    WriteFloat(stream, orientation.z);
    const dsDATA_TYPE* type = payload.GetType();
    // A type outside the table has no index a reader could resolve.
    const int32_t index = type && dsGetTypeByIndex(type->GetTypeIndex()) == type ? type->GetTypeIndex() : -1;
    WriteWord(stream, static_cast<uint32_t>(index));
    if (index >= 0)
        type->WriteBits(payload.Word(), &stream, nullptr);
}

bool MANAGED_ENTITY_CREATE_DATA::Read(ds::BIT_STREAM& stream)
{
    if (!mp::PACKER_REGISTRY::Unpack(NameKey(), stream, name) ||
        !mp::PACKER_REGISTRY::Unpack(ClassNameKey(), stream, className))
        return false;
    if (!ReadFloat(stream, position.x) || !ReadFloat(stream, position.y) || !ReadFloat(stream, position.z) ||
        !ReadFloat(stream, orientation.w) || !ReadFloat(stream, orientation.x) || !ReadFloat(stream, orientation.y) ||
        !ReadFloat(stream, orientation.z))
        return false;
    uint32_t word = 0;
    if (!ReadWord(stream, word))
        return false;
    // 0xFFFFFFFF becomes -1, the empty payload; 0xFFFFFFFE becomes -2, which gets no type and
    // fails the read.
    const int32_t index = static_cast<int32_t>(word);
    if (index == -1) {
        payload.Clear();
        return true;
    }
    // The index comes from a peer: only a registered type is read.
    const dsDATA_TYPE* type = index >= 0 ? dsGetTypeByIndex(index) : nullptr;
    // The outermost record is read at depth 0, so nested ones sit at depths 1 to 4. The one at
    // depth 4 may still carry a payload of another type.
    if (!type || (type == &entGetCreateDataType() && gNesting >= kMaxNesting))
        return false;
    ++gNesting;
    payload.ReadTyped(type, &stream, nullptr);
    --gNesting;
    // A nested record that failed comes back empty: the whole record fails.
    if (gNestedFailed) {
        // Lowered before returning so that the next read starts clean; if this record is itself
        // nested, ReadFailed raises it again for the level above.
        gNestedFailed = false;
        return false;
    }
    return !stream.IsOverflow();
}
