/*
 * Makes two player services available by name: one call forwards to plrRegisterGameInfo, the other
 * wraps the engine's manager in a script object and may be repeated.
 */
#include "game/player/dro_player_registration.h"

#include "engine/actor/brand.h"
#include "engine/actor/prop_base.h"
#include "engine/ssl/ssl_system.h"
#include "engine/world/ws_navaid_mng.h"
#include "game/player/plr_game_info.h"

bool droRegisterPlayerGameInfo() { return plrRegisterGameInfo(); }

bool droRegisterNavAidManager()
{
    wsNAVAID_MNG* manager = wsGetNavAidMng();
    sslSystem* scripts = sslGetSystem();
    // The manager's own script object must exist first, because its class types the new one.
    if (!manager || !scripts || manager->GetSslObj().IsNull())
        return false;
    if (scripts->HasObject(droNAVAID_MNG_OBJECT))
        return true;
    const sslOBJ_REF object =
        scripts->CreateObject(manager->GetSslObj().GetClass(), droNAVAID_MNG_OBJECT, static_cast<iaIACTOR*>(manager));
    object.SetAcceptsDelayed(true);
    return !object.IsNull();
}
