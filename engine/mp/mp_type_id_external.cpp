/*
 * Converts between type indices, which hold only within one run, and ids computed from type names,
 * which can be stored in files. Writing hashes the name directly; reading looks the id up in a
 * shared map that is filled from the type table, at the latest by the first lookup. The value
 * type's Write and Read use the same two conversions, so a held index is stored as an id and
 * turned back on loading.
 */
#include "engine/mp/mp_type_id_external.h"

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "engine/ds/ds_byte_stream.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/net/net_message_id.h"
#include "engine/ps/ps_section.h"

// --- the value type ----------------------------------------------------------------

namespace {

// constinit rules out run-time initialisation, so the object is usable even from constructors of
// other globals; Instance registers it.
constinit dsIMMORTAL<ds_data::dsDATA_TYPE_IMPL<mpDATA_TYPE_ID_EXTERNAL>> g_typeIdExternalType;

int32_t HeldIndex(const void* value) { return static_cast<const mpDATA_TYPE_ID_EXTERNAL*>(value)->typeIndex; }

}   // namespace

namespace ds_data {

const dsDATA_TYPE_IMPL<mpDATA_TYPE_ID_EXTERNAL>& dsDATA_TYPE_IMPL<mpDATA_TYPE_ID_EXTERNAL>::Instance()
{
    return RegisterOnFirstUse(g_typeIdExternalType.object);
}

int dsDATA_TYPE_IMPL<mpDATA_TYPE_ID_EXTERNAL>::Compare(const void* value, const void* other,
                                                       const dsDATA_TYPE* otherType) const
{
    if (otherType == this) {
        // Both words start with the int32 index, which is what an int word holds.
        return dsGetIntType().Compare(value, other, &dsGetIntType());
    }
    return dsDATA_TYPE::Compare(value, other, otherType);
}

bool dsDATA_TYPE_IMPL<mpDATA_TYPE_ID_EXTERNAL>::Write(const void* value, dsBYTE_STREAM* file) const
{
    return mpWriteExternalTypeId(file, HeldIndex(value));
}

bool dsDATA_TYPE_IMPL<mpDATA_TYPE_ID_EXTERNAL>::Read(dsBYTE_STREAM* file, void* value) const
{
    int32_t externalId = 0;
    if (!file || file->ReadElements(&externalId, 4, 4) != 4) {
        return false;
    }
    // An unknown id still counts as a successful read and leaves -1; only a null file or a short
    // read answers false.
    static_cast<mpDATA_TYPE_ID_EXTERNAL*>(value)->typeIndex = mpTypeIndexFromExternalId(externalId);
    return true;
}

}   // namespace ds_data

const dsDATA_TYPE& mpGetTypeIdExternalType() { return ds_data::dsDATA_TYPE_IMPL<mpDATA_TYPE_ID_EXTERNAL>::Instance(); }

// --- external ids --------------------------------------------------------------------

namespace {

struct EXTERNAL_ID_MAP {
    std::shared_mutex lock;
    dsHASH_MAP<int32_t, int32_t> indexById;
    std::atomic<bool> built{false};
};

EXTERNAL_ID_MAP& ExternalIdMap()
{
    static EXTERNAL_ID_MAP map;
    return map;
}

}   // namespace

int32_t mpExternalTypeId(int typeIndex)
{
    const dsDATA_TYPE* type = typeIndex >= 0 ? dsGetTypeByIndex(typeIndex) : nullptr;
    if (type == nullptr) {
        return 0;
    }
    const char* name = type->GetTypeName();
    // The inner call with Z_NULL yields zlib's starting value, 0. The cast keeps the bit pattern,
    // so ids with the top bit set are negative: a name of "123456789" has CRC 0xCBF43926 and gives
    // -873187034.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name)));
    return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

void mpBuildExternalTypeIdMap()
{
    // Registered in a fixed order, so that their indices do not depend on
    // which of them happened to be used first.
    net::GetMessageIdType();
    mpGetTypeIdExternalType();
    mpGetPackedStructureType();

    EXTERNAL_ID_MAP& map = ExternalIdMap();
    // Exclusive, so that lookups wait instead of seeing a half-filled map. A type registered after
    // the loop has passed its index stays unknown until the next build.
    std::unique_lock guard(map.lock);
    map.indexById.Clear();
    for (int index = 0; index < dsTYPE_INDEX_COUNT; ++index) {
        if (dsGetTypeByIndex(index) != nullptr) {
            map.indexById.Insert(mpExternalTypeId(index), index);   // a later index replaces an earlier one
        }
    }
    // Stored after the fill; the release pairs with the acquire in mpTypeIndexFromExternalId.
    map.built.store(true, std::memory_order_release);
}

int mpTypeIndexFromExternalId(int32_t externalId)
{
    EXTERNAL_ID_MAP& map = ExternalIdMap();
    // This has to come before the shared lock below: the build locks the same mutex exclusively,
    // which a thread already holding it shared must not do. Two threads may both find the flag
    // unset; the second then just refills the map.
    if (!map.built.load(std::memory_order_acquire)) {
        // Ids read before the packer registry's start-up still resolve.
        mpBuildExternalTypeIdMap();
    }
    std::shared_lock guard(map.lock);
    const int32_t* index = map.indexById.FindValue(externalId);
    // The index is copied out while the lock is held, since a rebuild clears the map the pointer
    // leads into.
    return index ? *index : -1;
}

bool mpWriteExternalTypeId(dsBYTE_STREAM* file, int typeIndex)
{
    if (!file) {
        return false;
    }
    const int32_t externalId = mpExternalTypeId(typeIndex);
    // An index without a type is still written, as 0, which reads back as -1 unless some type's
    // name hashes to 0.
    file->WriteElements(&externalId, 4, 4);
    return !file->HasWriteFailed();
}

int mpReadExternalTypeId(dsBYTE_STREAM* file)
{
    int32_t externalId = 0;
    if (!file || file->ReadElements(&externalId, 4, 4) != 4) {
        return -1;
    }
    return mpTypeIndexFromExternalId(externalId);
}

void mpFormatTypeIdText(psSECTION& section, const char* key, int typeIndex)
{
    const dsDATA_TYPE* type = typeIndex >= 0 ? dsGetTypeByIndex(typeIndex) : nullptr;
    dsSTRING text;
    if (type) {
        // The id prints as a signed number, so it may carry a minus sign; index -1 takes the other
        // branch and prints 0.
        text.Format("%d (%s)", mpExternalTypeId(typeIndex), type->GetTypeName());
    } else {
        text.Format("%d (%s)", 0, "UNCKNOWN_TYPE_ID");
    }
    dsDATA value;
    value.AssignString(text);
    section.SetValue(key, value, PS_SET_REPLACE);
}
