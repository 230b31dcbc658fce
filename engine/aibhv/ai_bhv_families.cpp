/*
 * Connects the behaviour classes to the AI through two constant tables and a set of hooks.
 * bhvRegisterFamilies goes through the class table first, then the script families, and sets the
 * hooks last. A failing entry stops nothing; it only turns the returned result false.
 */
#include "engine/aibhv/ai_bhv_families.h"

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_behav_hooks.h"
#include "engine/aibhv/ai_bhv_avoid.h"
#include "engine/aibhv/ai_bhv_avoid_bonfire.h"
#include "engine/aibhv/ai_bhv_avoid_grenade.h"
#include "engine/aibhv/ai_bhv_chase.h"
#include "engine/aibhv/ai_bhv_dead.h"
#include "engine/aibhv/ai_bhv_dns.h"
#include "engine/aibhv/ai_bhv_flank.h"
#include "engine/aibhv/ai_bhv_hlb.h"
#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/aibhv/ai_bhv_ho_manoeuvre.h"
#include "engine/aibhv/ai_bhv_ho_path.h"
#include "engine/aibhv/ai_bhv_idle.h"
#include "engine/aibhv/ai_bhv_major_ho.h"
#include "engine/aibhv/ai_bhv_major_path.h"
#include "engine/aibhv/ai_bhv_major_smart.h"
#include "engine/aibhv/ai_bhv_melee.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/aibhv/ai_bhv_roam.h"
#include "engine/aibhv/ai_bhv_shoot.h"
#include "engine/aibhv/ai_bhv_smart.h"
#include "engine/aibhv/ai_bhv_sns.h"
#include "engine/aibhv/ai_bhv_stay.h"
#include "engine/aibhv/ai_bhv_turret.h"

namespace {

// Gives each class a maker of the same signature, so that one table can hold them all; what
// bhvMake<T> returns leaves here as a bhvBASE pointer.
template <class T>
bhvBASE* MakeBehaviour(aiUNIT* unit)
{
    return bhvMake<T>(unit);
}

// The classes by kind, with their class names.
struct BHV_CLASS {
    // The key under which the maker is registered. The class name beside it is a text of its own
    // and need not match the C++ type: bhvDEAD_BHV registers as "bhvDEAD", since bhvDEAD itself is
    // the kind.
    int32_t kind;
    const char* className;
    bhvMAKE_FUNC make;
};

// A new behaviour class needs its header included above and a line here, or this registration does
// not know it. The order serves the reader; the loop hands over each entry by itself. Being
// constexpr, the table is ready before any code runs.
constexpr BHV_CLASS kBhvClasses[] = {
    // One class a line, by kind.
    // clang-format off
    {bhvDEAD, "bhvDEAD", &MakeBehaviour<bhvDEAD_BHV>},
    {bhvROAM_KIND, "bhvROAM", &MakeBehaviour<bhvROAM>},
    {bhvPATH_KIND, "bhvPATH", &MakeBehaviour<bhvPATH>},
    {bhvMAJOR_PATH_KIND, "bhvMAJOR_PATH", &MakeBehaviour<bhvMAJOR_PATH>},
    {bhvHO_PATH_KIND, "bhvHO_PATH", &MakeBehaviour<bhvHO_PATH>},
    {bhvHO_SPEC_MOVE_KIND, "bhvHO_SPEC_MOVE", &MakeBehaviour<bhvHO_SPEC_MOVE>},
    {bhvAV_GRENADE_KIND, "aiAVOID_GRENADE", &MakeBehaviour<aiAVOID_GRENADE>},
    {bhvAV_BONFIRE_KIND, "aiAVOID_BONFIRE", &MakeBehaviour<aiAVOID_BONFIRE>},
    {bhvCHASE_KIND, "bhvCHASE", &MakeBehaviour<bhvCHASE>},
    {bhvSNS_KIND, "bhvSNS", &MakeBehaviour<bhvSNS>},
    {bhvDNS_KIND, "bhvDNS", &MakeBehaviour<bhvDNS>},
    {bhvHO_KIND, "bhvHO", &MakeBehaviour<bhvHO>},
    {bhvMAJOR_HO_KIND, "bhvMAJOR_HO", &MakeBehaviour<bhvMAJOR_HO>},
    {bhvSTAY_KIND, "bhvSTAY", &MakeBehaviour<bhvSTAY>},
    {bhvSNIPE_KIND, "bhvSNIPE", &MakeBehaviour<bhvSNIPE>},
    {bhvSHOOT_KIND, "bhvSHOOT", &MakeBehaviour<bhvSHOOT>},
    {bhvMELEE_KIND, "bhvMELEE", &MakeBehaviour<bhvMELEE>},
    {bhvFLANK_KIND, "bhvFLANK", &MakeBehaviour<bhvFLANK>},
    {bhvTURRET_KIND, "bhvTURRET", &MakeBehaviour<bhvTURRET>},
    {bhvIDLE_KIND, "bhvIDLE", &MakeBehaviour<bhvIDLE>},
    {bhvIDLE_SMART_KIND, "bhvIDLE_SMART", &MakeBehaviour<bhvIDLE_SMART>},
    {bhvHLB_KIND, "bhvHLB", &MakeBehaviour<bhvHLB>},
    {bhvSMART_KIND, "bhvSMART", &MakeBehaviour<bhvSMART>},
    {bhvMAJOR_SMART, "bhvMAJOR_SMART", &MakeBehaviour<bhvMAJOR_SMART_BHV>},
    // clang-format on
};

// The descriptor types whose behaviours have script functions of their own,
// and the registrar of each family.
struct BHV_SCRIPT_FAMILY {
    // Has to be spelled as the behaviour's DescTypeName gives it, such as "d_hlb" for bhvHLB; the
    // compiler cannot catch a mismatch between the two texts.
    const char* type;
    bhvSCRIPT_REGISTRAR registrar;
};
// Only types with script functions of their own are listed; "d_dns", "d_flank" and "d_dead" have
// no entry.
constexpr BHV_SCRIPT_FAMILY kBhvScriptFamilies[] = {
    {"d_path", &bhvRegisterPathScriptFunctions},             // "PATH_"
    {"d_ho_spec_move", &bhvRegisterHoSpecScriptFunctions},   // "HOSPEC_"
    {"d_shoot", &bhvRegisterShootScriptFunctions},           // "SHOOT_"
    {"d_ho", &bhvRegisterHoScriptFunctions},                 // "HO_"
    {"d_smart", &bhvRegisterSmartScriptFunctions},           // "SMART_"
    {"d_hlb", &bhvRegisterHlbScriptFunctions},               // "HLB_"
    {"d_melee", &bhvRegisterMeleeScriptFunctions},           // "MEL_"
};

}   // namespace

bool bhvRegisterFamilies()
{
    bool registered = true;
    // The call stands left of the &&, so it runs even after an earlier failure. With the operands
    // swapped, the first false would skip the registration of all later entries. The script loop
    // below keeps the same order.
    for (const BHV_CLASS& entry : kBhvClasses)
        registered = bhvRegisterBuiltIn(entry.kind, entry.className, entry.make) && registered;
    for (const BHV_SCRIPT_FAMILY& family : kBhvScriptFamilies)
        registered = bhvRegisterScriptFunctions(family.type, family.registrar) && registered;
    // The hooks are set even when an entry above failed, and the returned value says nothing about
    // them. A hook not assigned here keeps the value bhvFAMILY_HOOKS starts it with.
    bhvFAMILY_HOOKS hooks;
    hooks.canReachSmartObject = &bhvMajorSmartCanReach;
    hooks.chaserOffer = &bhvChaserOffer;
    hooks.savePathWalk = &bhvSavePathWalk;
    hooks.loadPathWalk = &bhvLoadPathWalk;
    hooks.avoidGrenade = &bhvAvoidGrenade;
    hooks.avoidBonfire = &bhvAvoidBonfire;
    bhvSetFamilyHooks(hooks);
    return registered;
}
