/*
 * Takes a unit through its death, removes hidden or strayed units, and keeps a dead unit's
 * behaviour stack running. Run works in a fixed order: what the living unit still owes comes
 * first, then the dead flag, then everyone who must see the unit as dead, and the end report last.
 * aiRequestHideRemoval only sets a flag and may run the removal at once; aiRunRemoval reads that
 * flag to choose between ending the unit and testing its place.
 */
#include "engine/ai/ai_death.h"

#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_system.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// A delay above this counts as a waiting alert. Run writes -1 once it has raised one, which falls
// below it.
constexpr float kAlertPending = 0.000001f;
constexpr float kSceneMargin = 50.0f;
// Added on top of kSceneMargin: a box whose y runs from 0 to 10 accepts heights from -50 to 210.
constexpr float kSceneMarginUp = 150.0f;

// The index of the local player whose entity is the shooter; -1 for none.
int32_t LocalPlayerIndex(const iaIACTOR* shooter)
{
    // Index 0 is a valid player, so callers must test for >= 0.
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        if (player && player->local && player->entity == shooter)
            return i;
    }
    return -1;
}

// The shooter's index in the player list; -1 when it is not listed.
int32_t PlayerIndex(const iaIACTOR* shooter)
{
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        if (player && player->entity == shooter)
            return i;
    }
    return -1;
}

}   // namespace

aiDEATH_HANDLER_BASE& aiDEATH_HANDLER_BASE::Shared()
{
    static aiDEATH_HANDLER_BASE shared;
    return shared;
}

void aiDEATH_HANDLER::Run(const aiDEATH_RECORD& record)
{
    aiUNIT& unit = *m_owner;
    // Run sets the dead flag further down, so a second killing hit ends here and the death is
    // reported once.
    if (unit.IsDead())
        return;
    if (unit.pendingAlert.delay > kAlertPending) {
        unit.OnAlert(unit.pendingAlert.kind.CStr());
        unit.pendingAlert.delay = -1.0f;
    }
    base_stack* stack = unit.GetSubsystems().best.Get();
    if (stack)
        stack->TopSignalC();
    // Set before the system and the listeners are told, so they already find the unit marked dead.
    unit.GetState().conditionFlags |= aiFLAG_DEAD;
    unit.GetSubsystems().DropStrategy();
    if (aiSYSTEM* system = aiGetSystem())
        system->UnitRemoved(&unit);
    iaMANAGER::Get().NotifyListeners(aiMSG_UNIT_DIED, 0, &unit);
    // A death smart object near by takes the body instead of the dead behaviour.
    unit.UseDeathSmartObject();
    // The flag is read only after UseDeathSmartObject, so a change made by that call still counts.
    if (stack && !(unit.GetState().conditionFlags & aiFLAG_NO_DEATH_BEHAVIOUR)) {
        bhvDEAD_PARAMS params;
        // Only the address is stored, so the caller's record must outlive every use the behaviour
        // makes of it.
        params.death = &record;
        stack->SetByParams(params, nullptr);
    }

    // The killer: held only when it lives and plays on this machine.
    iaIACTOR* shooter = record.shooter.Get();
    // Stays null unless the shooter is a local player. The report below then gets index -1, even
    // for a listed remote player.
    sslOBJ_REF shooterScript;
    if (shooter && LocalPlayerIndex(shooter) >= 0) {
        shooterScript = shooter->GetSslObj();
        unit.GetState().conditionFlags |= aiFLAG_KILLED_BY_PLAYER;
    }
    unit.GetMovement().Release();
    aiReportEnd(unit, record.name.CStr(), &shooterScript, shooterScript.IsNull() ? -1 : PlayerIndex(shooter),
                &record.damage);
}

void aiDEATH_HANDLER::Finish()
{
    if (!(m_owner->GetState().conditionFlags & aiFLAG_NO_FINISH))
        m_owner->Finish();
}

void aiRequestHideRemoval(aiUNIT& unit, aiREMOVAL_RECORD& record)
{
    if (unit.GetState().conditionFlags & aiFLAG_HIDE_REMOVAL)
        return;
    unit.GetState().conditionFlags |= aiFLAG_HIDE_REMOVAL;
    // A unit that is not suspended is only marked here; its removal waits for a later
    // aiRunRemoval.
    if (unit.GetSuspendMask() != 0)
        aiRunRemoval(record);
}

bool aiIsInsideScene(const m3dV& point)
{
    // Tested before the scene is looked up, so such a point is outside even where a missing scene
    // lets every finite point pass.
    if (!point.IsFinite())
        return false;
    const objSCENE* scene = objGetScene();
    const m3dBOX* bounds = scene ? scene->GetBounds() : nullptr;
    if (!bounds)
        return true;
    return point.x >= bounds->min.x - kSceneMargin && point.x <= bounds->max.x + kSceneMargin &&
           point.y >= bounds->min.y - kSceneMargin && point.y <= bounds->max.y + kSceneMargin + kSceneMarginUp &&
           point.z >= bounds->min.z - kSceneMargin && point.z <= bounds->max.z + kSceneMargin;
}

void aiRunRemoval(aiREMOVAL_RECORD& record)
{
    aiUNIT* unit = record.GetOwner();
    if (unit) {
        // The hide mark wins over the place test, so a marked unit is ended wherever it stands.
        if (unit->GetState().conditionFlags & aiFLAG_HIDE_REMOVAL) {
            aiReportEnd(*unit, "REMOVE", nullptr);
            unit->Remove();
        } else if (!aiIsInsideScene(unit->GetPosition())) {
            unit->Command("REMOVE");
        }
    }
    record.Clear();
}

void aiSUBSYSTEMS::UpdateDead()
{
    // Run has already dropped the strategy, so this deals with one set since then.
    aiSTRATEGY* strategy = GetStrategy();
    if (!strategy || !strategy->Keeps(nullptr))
        DropStrategy();
    m_owner->GetState().flags &= ~aiFLAG2_ACTIVE;
    if (!(m_owner->GetState().flags & aiFLAG2_STACK_HELD)) {
        if (best)
            best->FrameStep(gsFRAME_STATE::GetFrameTime());
        // Set even when the unit has no stack to step.
        m_owner->GetState().flags |= aiFLAG2_STACK_STEPPED;
    } else {
        m_owner->GetState().flags &= ~aiFLAG2_STACK_STEPPED;
    }
}
