/*
 * Holds the game's registration functions as one ordered table, each paired with its own name as
 * text, and hands the table out with its length. droAPPLICATION::GameInit passes both to
 * wsRunRegistrations after the shared world's own initialisation, and a failure there makes
 * GameInit fail. Nothing is called from here; the table is plain constant data.
 */
#include "game/app/dro_registration.h"

#include "game/ai/dro_ai_registration.h"
#include "game/ai/dro_path_walker.h"
#include "game/app/dro_game_debug_actor.h"
#include "game/cinematics/dro_vavozu_sys.h"
#include "game/coop/dro_coop_registration.h"
#include "game/coop/dro_ssl_helpers.h"
#include "game/coop/dro_voiceover_domain.h"
#include "game/cover/dro_cover_registration.h"
#include "game/fx/dro_cone_checker.h"
#include "game/fx/dro_fx_registration.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravlink/dro_gravlink_registration.h"
#include "game/player/dro_grenade_indicator.h"
#include "game/player/dro_hud_markers.h"
#include "game/player/dro_kill_stats.h"
#include "game/player/dro_player_registration.h"

namespace {

// Builds one entry from one identifier, so the text cannot drift from the function:
// DRO_REGISTRATION(droRegisterGravity) becomes the pair "droRegisterGravity" and
// &droRegisterGravity. The macro is undefined again right after the table.
#define DRO_REGISTRATION(function)                                                                                     \
    {                                                                                                                  \
#function, &function                                                                                           \
    }

// An entry's place here is its place in the calling order, so a function that relies on what
// another one registers has to stand below it. Moving or sorting lines changes start-up.
const wsREGISTRATION kRegistrations[] = {
    DRO_REGISTRATION(droRegisterAiBrains),
    DRO_REGISTRATION(droRegisterGrenadeIndicator),
    DRO_REGISTRATION(droRegisterGravity),
    DRO_REGISTRATION(droRegisterPlayerGameInfo),
    DRO_REGISTRATION(droRegisterPlayerHideoutCtrl),
    DRO_REGISTRATION(droRegisterWallHideoutSpheres),
    DRO_REGISTRATION(droRegisterSfxRay),
    DRO_REGISTRATION(droRegisterSfxFlush),
    DRO_REGISTRATION(droRegisterSfxLightnings),
    DRO_REGISTRATION(droRegisterSfxBlob),
    DRO_REGISTRATION(droRegisterJet),
    DRO_REGISTRATION(droRegisterNavAidManager),
    DRO_REGISTRATION(droRegisterGravityDomain),
    DRO_REGISTRATION(droRegisterGravlink),
    DRO_REGISTRATION(droRegisterGravlinkConductor),
    DRO_REGISTRATION(droRegisterLavaGun),
    DRO_REGISTRATION(droRegisterGrenade),
    DRO_REGISTRATION(droRegisterBlood),
    DRO_REGISTRATION(droRegisterRbProps),
    DRO_REGISTRATION(droRegisterRbPropsSd),
    DRO_REGISTRATION(droRegisterGibs),
    DRO_REGISTRATION(droRegisterCoverSystem),
    DRO_REGISTRATION(domRegisterVoiceOver),
    DRO_REGISTRATION(droRegisterGravlinkEquipment),
    DRO_REGISTRATION(droRegisterPhysicsCategories),
    DRO_REGISTRATION(droRegisterShockwave),
    DRO_REGISTRATION(droSslHelpersRegister),
    DRO_REGISTRATION(droRegisterDebugActor),
    DRO_REGISTRATION(droRegisterHudMarkers),
    DRO_REGISTRATION(droRegisterSpawner),
    DRO_REGISTRATION(droRegisterKillStats),
    DRO_REGISTRATION(droRegisterConeChecker),
    DRO_REGISTRATION(droRegisterProjectiles),
    DRO_REGISTRATION(droRegisterCinematics),
    // The demo's characters.
    DRO_REGISTRATION(droRegisterPathWalker),
};

#undef DRO_REGISTRATION

}   // namespace

// The table has static storage: the pointer stays good for the whole run and the caller must not
// free it.
const wsREGISTRATION* droGetRegistrations(int& count)
{
    // Taken from the array's size, so adding or removing an entry needs no second edit.
    count = int(sizeof(kRegistrations) / sizeof(kRegistrations[0]));
    return kRegistrations;
}
