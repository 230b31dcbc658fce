/*
 * Links constraints set by scripts to the collision data that movement filters read. Two file-wide
 * team ids are written by cdtSetupTeamConstraints and compared by cdtApplyTeamBits, so a new setup
 * reaches a filter only when the bits are next applied to it. The special constraint keeps no
 * state here, since it lives as a flag on the instance itself.
 */
#include "engine/physactor/cdt_char_constraints.h"

#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_script_args.h"
#include "engine/col/cdt_filter.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/ds/ds_data.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ssl/ssl_global_bind.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

dsSTRID gTeam1;
dsSTRID gTeam2;

// A filter's type mask is one 64-bit value while an object keeps two words, so the high-word flags
// are shifted up by 32 here and tested unshifted on flags64[1].
constexpr uint64_t kTeam1Bit = uint64_t(cdtTYPE_HIGH_TEAM1_MOVE) << 32;
constexpr uint64_t kTeam2Bit = uint64_t(cdtTYPE_HIGH_TEAM2_MOVE) << 32;

void ScriptSetupTeamConstraints(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    cdtSetupTeamConstraints(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr());
}

void ScriptSetSpecialConstraint(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    cdtSetSpecialConstraint(iaArgString(count, arguments, 0).CStr(), iaArgBool(count, arguments, 1, false));
}

const sslGLOBAL_FUNCTION kConstraintFunctions[] = {
    {"SetupTeamConstraints", "SetupTeamConstraints(nameTeam1 : string, nameTeam2 : string)",
     &ScriptSetupTeamConstraints},
    {"SetSpecialConstraint", "SetSpecialConstraint(nameInst : string, isSet : bool)", &ScriptSetSpecialConstraint},
};

}   // namespace

dsSTRID cdtGetTeam1Id() { return gTeam1; }
dsSTRID cdtGetTeam2Id() { return gTeam2; }

void cdtSetupTeamConstraints(const char* nameTeam1, const char* nameTeam2)
{
    gTeam1 = dsSTRID(nameTeam1 ? nameTeam1 : "");
    gTeam2 = dsSTRID(nameTeam2 ? nameTeam2 : "");
}

bool cdtSetSpecialConstraint(const char* nameInst, bool isSet)
{
    gsOBJ_PATH path;
    if (!nameInst || !path.SetByPath(nameInst) || !path.IsInstanceAlive())
        return false;
    objINSTANCE* instance = path.GetInstance();
    if (!instance)
        return false;
    if (isSet)
        instance->SetFlags2On(cdtINST2_SPECIAL_CONSTRAINT);
    else
        instance->SetFlags2Off(cdtINST2_SPECIAL_CONSTRAINT);
    return true;
}

void cdtApplyTeamBits(cdtFILTER& filter, dsSTRID teamId)
{
    // Both bits are cleared first because the filter may still carry those of an earlier mover:
    // one last used for team 2 and now applied for team 1 would otherwise hold both.
    uint64_t mask = filter.typeMask & ~(kTeam1Bit | kTeam2Bit);
    // Team 1 wins if both ids are equal.
    if (teamId == gTeam1)
        mask |= kTeam1Bit;
    else if (teamId == gTeam2)
        mask |= kTeam2Bit;
    filter.typeMask = mask;
}

bool cdtIsTeamOnlyObject(const m3dOBJECT* object)
{
    if (!object)
        return false;
    if (!(object->flags64[0] & cdtTYPE_PLR_MOVE))
        return true;
    const bool team1 = (object->flags64[1] & cdtTYPE_HIGH_TEAM1_MOVE) != 0;
    const bool team2 = (object->flags64[1] & cdtTYPE_HIGH_TEAM2_MOVE) != 0;
    // An object with both bits is not reserved for one team, so it answers false like one with
    // neither.
    return team1 != team2;
}

bool cdtRegisterConstraintScripts() { return sslBindGlobalFunctions(kConstraintFunctions); }
