/*
 * Answers two global script functions from the event system and the network entity map, and adds
 * them to the script system's global class.
 */
#include "engine/attack/gs_shared_natives.h"

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/online/gs_player_list.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"

namespace {

void IsHost(int, dsDATA*, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    if (result)
        *result = dsDATA::FromBool(gsScriptIsHost());
}

void GetLocalClientId(int, dsDATA*, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    if (result)
        result->SetInt(gsScriptGetLocalClientId());
}

}   // namespace

bool gsScriptIsHost() { return dsIsHost(); }

int gsScriptGetLocalClientId()
{
    // Without this test a client id could be reported before a local player exists; scripts read 0
    // both then and when the map's id is negative.
    if (!sysGetLocalPlayerRecord(0))
        return 0;
    const int32_t client = mpENTITY_MAP::Get().GetLocalClientId();
    return client < 0 ? 0 : client;
}

bool gsBindSharedScriptFunctions()
{
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF global = system ? system->GetGlobalObject().GetClass() : sslCLASS_REF();
    if (global.IsNull())
        return true;
    bool bound = true;
    if (global.FindMember(dsSTRID("IsHost")) < 0)
        bound = global.AddCbFuncEx("IsHost () : bool", &IsHost, "", nullptr).IsOk();
    // Tried even when the first binding failed. A name already present is skipped, so a repeated
    // call adds nothing and returns true.
    if (global.FindMember(dsSTRID("GetLocalClientId")) < 0)
        bound = global.AddCbFuncEx("GetLocalClientId () : int", &GetLocalClientId, "", nullptr).IsOk() && bound;
    return bound;
}
