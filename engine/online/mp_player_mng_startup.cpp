#include "engine/online/mp_player_mng_startup.h"

#include "engine/mp/mp_client_updater.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_replicate.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("mpInitPlayerManager",
             "creates the multiplayer player manager: so far it initialises the packer registry only");
bool mpInitPlayerManager()
{
    mp::PACKER_REGISTRY& registry = mp::PACKER_REGISTRY::Instance();
    registry.Init();
    const int32_t kinds = mpNumberReplicateKinds();
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("mp: replication kinds: %d\n", kinds).CStr());
    mpRegisterEventDomainRecords();
    mpCLIENT_UPDATER::Create();
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("mp: packer registry: %d factories, %d data types\n", registry.GetFactoryCount(),
                                 registry.GetTypeTableSize())
                         .CStr());
    return true;
}

TVX_STAND_IN("mpRegisterScriptFunctions", "registers the multiplayer manager's script functions");
bool mpRegisterScriptFunctions() { return true; }
