/*
 * Turns an objective change into bits and back: two keyed strings inside a packer structure, then
 * status and flag as bare bits behind it. Write and Read must handle the same fields in the same
 * order, because the trailing bits carry no key.
 */
#include "engine/world/ws_objective.h"

#include "engine/ds/ds_strid.h"
#include "engine/mp/mp_packer_registry.h"

namespace {

constexpr const char* kSourceFile = "ws_objective";

struct KEYS {
    dsSTRID record{mp::PackerKey("MP_OBJECTIVE_REC__ID", kSourceFile)};
    dsSTRID id{mp::PackerKey("MP_OBJECTIVE_REC::id", kSourceFile)};
    dsSTRID idParent{mp::PackerKey("MP_OBJECTIVE_REC::idParent", kSourceFile)};
};

const KEYS& Keys()
{
    static const KEYS keys;
    return keys;
}

}   // namespace

void MP_OBJECTIVE_REC::Write(ds::BIT_STREAM& stream) const
{
    const KEYS& k = Keys();
    mp::PACKER_REGISTRY::BeginWriteStruct(k.record, stream);
    mp::PACKER_REGISTRY::Pack(k.id, stream, id);
    mp::PACKER_REGISTRY::Pack(k.idParent, stream, idParent);
    mp::PACKER_REGISTRY::EndWriteStruct(k.record, stream);
    // Status 6 passes unchanged; 7 and -1 both go out as 0.
    const bool onWire = status >= 0 && uint32_t(status) <= wsOBJECTIVE_MAX_WIRE_STATUS;
    stream.WriteRanged(onWire ? uint32_t(status) : 0, wsOBJECTIVE_MAX_WIRE_STATUS);
    stream.Write(isRev ? 1 : 0, 1);
}

bool MP_OBJECTIVE_REC::Read(ds::BIT_STREAM& stream)
{
    const KEYS& k = Keys();
    isRev = false;
    uint32_t wireStatus = 0;
    uint32_t rev = 0;
    // The chain stops at the first failure, so id and idParent may already be overwritten while
    // status still holds its old value.
    if (!mp::PACKER_REGISTRY::BeginReadStruct(k.record, stream) || !mp::PACKER_REGISTRY::Unpack(k.id, stream, id) ||
        !mp::PACKER_REGISTRY::Unpack(k.idParent, stream, idParent) ||
        !mp::PACKER_REGISTRY::EndReadStruct(k.record, stream) ||
        !stream.ReadRangedChecked(wireStatus, wsOBJECTIVE_MAX_WIRE_STATUS) || !stream.Read(rev, 1) ||
        stream.IsOverflow())
        return false;
    status = int32_t(wireStatus);
    isRev = rev != 0;
    return true;
}
