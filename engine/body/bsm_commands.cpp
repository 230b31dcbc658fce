#include "engine/body/bsm_commands.h"

#include "engine/body/bsm_cdt_hooks.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_prop.h"
#include "engine/os/os_stand_in.h"
#include "engine/ssl/ssl_system.h"

TVX_STAND_IN("bsmRegisterCommands",
             "registers the body state machine's property classes, event-parameter types and collision part "
             "kinds; no body states, other part kinds or commands yet");
void bsmRegisterCommands()
{
    // "body_fsm" derives from "fsm": the class goes into a registry that lacks it.
    propRegisterFsm();
    bsmRegisterPropertyClasses();
    bfsmRegisterPartKinds();
    bsmInstallCdtHooks();
    if (sslSystem* system = sslGetSystem()) {
        system->RegisterType(dsSTRID("fsmLOOK_AT_PARAM"), &bsmLookAtParamType());
        system->RegisterType(dsSTRID("fsmEVENT_SET_OWNER_PARAM"), &bsmSetOwnerParamType());
        system->RegisterType(dsSTRID("fsmHIT_PARAM"), &bsmHitParamType());
        system->RegisterType(dsSTRID("fsmLIPSYNC_PARAM"), &bsmLipSyncParamType());
    }
}
