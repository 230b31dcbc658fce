#include "engine/body/bsm_commands.h"

#include "engine/anim/anm_lipsync.h"
#include "engine/body/bsm_cdt_hooks.h"
#include "engine/body/bsm_param_records.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("bsmRegisterCommands",
             "registers the body state machine's event-parameter types, property classes, 26 part kinds, the two "
             "state-type registries and the lip-sync folders; the body's property and states are not complete");
void bsmRegisterCommands()
{
    // The parameter types, then the classes ("body_fsm" derives from "fsm":
    // that class goes into a registry that lacks it), then the part kinds.
    bsmRegisterParamRecords();
    propRegisterFsm();
    bsmRegisterPropertyClasses();
    bfsmRegisterPartKinds();
    bsmInstallCdtHooks();
    // The state types: "human" first, then "body", both in the library.
    bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
    bfsmRegisterBodyStateTypes(bfsmBodyStateRegistry());
    bfsmEnterStateRegistries();
    // The lip-sync state's spline folders.
    animLipSyncSetupFolders();
}
