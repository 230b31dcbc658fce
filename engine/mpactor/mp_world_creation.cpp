/*
 * Turns an "evtEntCreate" domain event into a managed entity on the host. The listener installed
 * at start-up passes each domain event to the receive function, which ignores other events and
 * machines that are not the host, then checks the payload step by step before it builds the
 * instance parameters. A payload that fails a check is logged and counted as a world drop, and
 * nothing is made.
 */
#include "engine/mpactor/mp_world_creation.h"

#include <cstdio>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_create_data.h"
#include "engine/ds/ds_param_list.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/os/os_crash.h"

namespace {

struct WORLD_CREATION_NAMES {
    dsSTRID evtEntCreate{"evtEntCreate"};
    dsSTRID data{"data"};
};

const WORLD_CREATION_NAMES& WorldCreationNames()
{
    static const WORLD_CREATION_NAMES names;
    return names;
}

// The result is always false, so a failed check can log, count and leave in one return statement.
bool WorldCreationDrop(const char* event, const char* why)
{
    std::fprintf(stderr, "mp: %s dropped: %s\n", event, why);
    mpENTITY_MAP::Get().CountWorldDrop();
    return false;
}

class WORLD_CREATION_LISTENER final : public mpENTITY_MAP::EVENT_LISTENER {
public:
    void OnDomainEvent(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload) override
    {
        mpWorldCreateOnReceipt(client, eventId, payload);
    }
};

}   // namespace

bool mpWorldCreateOnReceipt(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload)
{
    (void)client;
    const WORLD_CREATION_NAMES& names = WorldCreationNames();
    // Events of other kinds arrive here too, so a mismatch is no error and is not counted as a
    // drop.
    if (eventId != names.evtEntCreate)
        return false;
    // The host makes the entity; the others receive it from the host.
    if (!mpENTITY_MAP::Get().IsHost())
        return false;
    const char* event = eventId.GetStr();
    dsVECTOR_PARAM_LIST list;
    if (!mpWORLD_SYNC::ReadEventParams(payload, list))
        return WorldCreationDrop(event, "its parameter list does not read back");
    const dsPARAM* entry = list.FindEntry(names.data);
    // The type is compared before the static_cast below, which itself checks nothing.
    if (!entry || entry->value.GetType() != &entGetCreateDataType())
        return WorldCreationDrop(event, "no creation record");
    // Refers into `list`, so the list has to stay alive and unchanged until the entity is made.
    const auto& record = *static_cast<const MANAGED_ENTITY_CREATE_DATA*>(entry->value.GetConstData());
    if (record.className.IsEmpty())
        return WorldCreationDrop(event, "no class");
    entINST_PARAMS params;
    params.name = record.name;
    record.orientation.ToMatrix(params.matrix);
    // Row 3 holds the translation: position (2, 0, 5) gives m[3][0] = 2, m[3][1] = 0 and m[3][2] =
    // 5.
    params.matrix.m[3][0] = record.position.x;
    params.matrix.m[3][1] = record.position.y;
    params.matrix.m[3][2] = record.position.z;
    dsVECTOR_PARAM_LIST managed;
    // A payload of another type is no drop: the entity is still made, with an empty managed list.
    if (record.payload.GetType() == &dsGetParamListType())
        managed = *static_cast<const dsVECTOR_PARAM_LIST*>(record.payload.GetConstData());
    return entCreateManaged(record.className.CStr(), &params, 0, managed) != nullptr;
}

void mpInstallWorldCreation()
{
    // "evtCreateEntity" travels through the session sync object.
    mpSYNC_SCRIPT::InstallSessionHooks();
    // Static because the map is given its address, which must stay valid after this function
    // returns.
    static WORLD_CREATION_LISTENER listener;
    mpENTITY_MAP::Get().AddEventListener(&listener);
}
