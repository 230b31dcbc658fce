/*
 * Writes and reads single control values under a packer key. For bytes and type indices the writer
 * picks its route by the write depth; the reader first looks for a structure packer that takes
 * whole fields, then asks the read depth, and otherwise uses the registry. Both directions must
 * take matching routes, or the reader misreads the bits. Null value pointers are accepted: a
 * writer sends a substitute and a reader still consumes the value.
 */
#include "engine/mp/mp_pack_keyed.h"

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_structure_packer.h"
#include "engine/mp/mp_type_id_external.h"

namespace {

// EMPTY and REFUSED must stay apart: the first lets a reader succeed without touching its
// destination, the second makes it fail and store 0.
enum class KEYED_FIELD { EMPTY, TAKEN, REFUSED };

// The field a structure packer read, as a value of `type`: taken as it is
// when it has that type, else converted (mode 1).
KEYED_FIELD KeyedFieldAs(dsDATA& field, const dsDATA_TYPE& type)
{
    if (!field.GetType())
        return KEYED_FIELD::EMPTY;
    // The conditional covers the whole or-expression, and ConvertTo runs only when the types
    // differ.
    return field.GetType() == &type || field.ConvertTo(&type, 1) ? KEYED_FIELD::TAKEN : KEYED_FIELD::REFUSED;
}

// Reads the field under the key from the structure packer that takes
// fields as values; false when the stream ran out.
bool KeyedReadField(mp::STRUCTURE_PACKER_BASE& packer, ds::BIT_STREAM& stream, dsSTRID key, dsDATA& field,
                    const dsDATA_TYPE& type)
{
    field.Reset(&type);
    // The packer's own success is not enough; the overflow flag must be clear as well.
    if (packer.UnpackField(stream, key, field) && !stream.IsOverflow())
        return true;
    return mp::PACKER_REGISTRY::ReadFailedOn(stream);
}

}   // namespace

void mpPackKeyedByte(mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, dsSTRID key, const uint8_t* value)
{
    // A null pointer still writes a byte, 0, so the stream layout does not depend on it.
    const uint8_t byte = value ? *value : 0;
    if (mp::PACKER_REGISTRY::GetWriteDepth() > 0)
        mp::PACKER_REGISTRY::PackValueField<uint8_t>(key, stream, byte);
    else
        registry.PackWith(key, stream, byte);
}

bool mpUnpackKeyedByte(mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, dsSTRID key, uint8_t* value)
{
    uint8_t byte = 0;
    bool ok;
    if (mp::STRUCTURE_PACKER_BASE* packer = mp::PACKER_REGISTRY::FieldTakingPacker(stream, true)) {
        dsDATA field;
        ok = KeyedReadField(*packer, stream, key, field, dsGetByteType());
        // A failed read counts as REFUSED, so it cannot pass for an empty field and be reported as
        // success.
        const KEYED_FIELD taken = ok ? KeyedFieldAs(field, dsGetByteType()) : KEYED_FIELD::REFUSED;
        if (taken == KEYED_FIELD::EMPTY)
            return true;   // an empty field leaves the destination as it was
        ok = taken == KEYED_FIELD::TAKEN;
        if (ok)
            byte = *static_cast<const uint8_t*>(field.GetConstData());
    } else if (mp::PACKER_REGISTRY::GetReadDepth() > 0) {
        ok = mp::PACKER_REGISTRY::UnpackValueField<uint8_t>(key, stream, byte);
    } else {
        ok = registry.UnpackWith(key, stream, byte);
    }
    if (value)
        *value = ok ? byte : 0;
    return ok;
}

void mpPackKeyedTypeId(mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, dsSTRID key, const int32_t* typeIndex)
{
    const int32_t index = typeIndex ? *typeIndex : -1;
    if (mp::PACKER_REGISTRY::GetWriteDepth() > 0)
        mp::PACKER_REGISTRY::PackValueField<mpDATA_TYPE_ID_EXTERNAL>(key, stream, mpDATA_TYPE_ID_EXTERNAL(index));
    else
        registry.PackTypeIdWith(key, stream, index);
}

bool mpUnpackKeyedTypeId(mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, dsSTRID key, int32_t* typeIndex)
{
    int32_t index = 0;
    bool ok;
    if (mp::STRUCTURE_PACKER_BASE* packer = mp::PACKER_REGISTRY::FieldTakingPacker(stream, true)) {
        const dsDATA_TYPE& type = mpGetTypeIdExternalType();
        dsDATA field;
        ok = KeyedReadField(*packer, stream, key, field, type);
        // A plain number is taken as the index itself.
        int number = 0;
        // The number is tried before any conversion, so an int field holding 12 gives index 12
        // directly. An empty field has no type, which makes plain false and leaves EMPTY to be
        // detected below.
        const bool plain = ok && field.GetType() && field.GetType() != &type && field.GetInt(number, 1);
        const KEYED_FIELD taken = plain ? KEYED_FIELD::TAKEN : ok ? KeyedFieldAs(field, type) : KEYED_FIELD::REFUSED;
        if (taken == KEYED_FIELD::EMPTY)
            return true;
        ok = taken == KEYED_FIELD::TAKEN;
        if (ok)
            index =
                plain ? int32_t(number) : static_cast<const mpDATA_TYPE_ID_EXTERNAL*>(field.GetConstData())->typeIndex;
    } else if (mp::PACKER_REGISTRY::GetReadDepth() > 0) {
        mpDATA_TYPE_ID_EXTERNAL value;
        ok = mp::PACKER_REGISTRY::UnpackValueField<mpDATA_TYPE_ID_EXTERNAL>(key, stream, value);
        index = value.typeIndex;
    } else {
        ok = registry.UnpackTypeIdWith(key, stream, index);
    }
    // Failure stores 0, not -1, so only the return value tells it from index 0.
    if (typeIndex)
        *typeIndex = ok ? index : 0;
    return ok;
}

void mpPackValue(dsSTRID key, mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, const int32_t* value,
                 dsSTRID factoryId)
{
    (void)registry;
    mp::PACKER_REGISTRY::Pack<int32_t>(key, stream, value ? *value : 0, factoryId);
}

bool mpUnpackValue(mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, dsSTRID key, int32_t* value,
                   dsSTRID factoryId)
{
    (void)registry;
    int32_t out = 0;
    const bool ok = mp::PACKER_REGISTRY::Unpack<int32_t>(key, stream, out, factoryId);
    // Unlike the keyed readers above, this stores out without looking at ok; the caller must check
    // the result.
    if (value)
        *value = out;
    return ok;
}

dsSTRID mpClientIndexKey()
{
    // Built on the first call and reused, so later calls do not build the key again.
    static const dsSTRID key = mp::PackerKey("packerClientId", "net_types");
    return key;
}

void mpPackClientIndex(ds::BIT_STREAM& stream, int32_t clientIndex)
{
    // PackWith is used even inside an open structure, and mpUnpackClientIndex mirrors that. Only
    // the low 8 bits go out: 7 travels as 7, -1 as 255 and 256 as 0, so just the indices -1 to 254
    // survive the trip.
    mp::PACKER_REGISTRY::Instance().PackWith(mpClientIndexKey(), stream, uint8_t(uint32_t(clientIndex) & 0xFFu));
}

bool mpUnpackClientIndex(ds::BIT_STREAM& stream, int32_t& clientIndex)
{
    uint8_t byte = 0;
    if (!mp::PACKER_REGISTRY::Instance().UnpackWith(mpClientIndexKey(), stream, byte)) {
        clientIndex = -1;
        return false;
    }
    clientIndex = byte == 0xFFu ? -1 : int32_t(byte);
    return true;
}
