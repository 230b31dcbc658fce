/*
 * Turns debug commands from the input contexts into calls on the gravity manager, the first
 * player's equipment and the frame mode. Registration enters the actor class, creates one actor
 * and hands it to the actor manager, and a weak reference in this file is how the other functions
 * find it again. Update picks the context once a frame and tests the commands against it. The
 * actions look their targets up anew at every press, so a missing manager, camera or player makes
 * that press do nothing.
 */
#include "game/app/dro_game_debug_actor.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravlink/prop_grap_mng.h"

namespace {

constexpr const char kDbgMagnetPlane[] = "set_magnet_plane";
constexpr const char kDbgZeroGravity[] = "switch_zero_gravity";
constexpr const char kDbgGrapplerUpgrade[] = "dbg_grappler_upgrade";
constexpr const char kDbgStopTime[] = "dbg_stop_time";
constexpr const char* kDbgActorCommands[] = {kDbgMagnetPlane, kDbgZeroGravity, kDbgGrapplerUpgrade, kDbgStopTime};
// The table and the tests in Update share these constants, so a command's text is written in one
// place.
const gsiCOMMAND_TABLE gDbgActorCommands(kDbgActorCommands);

// Weak, so it does not keep the actor alive: once the actor is gone it reads null, and
// registration may make another.
dsWEAK_REF<iaIACTOR> gDbgActor;

bool DbgJustOn(const gsiCONTEXT::REF& context, const char* command)
{
    return context.Get() && context->IsCmdJustOn(command);
}

}   // namespace

void dbgGAME_DEBUG_ACTOR::Update()
{
    iaIACTOR::Update();
    static const dsSTRID kDebugKey("input_ctx_debug");
    const gsiCONTEXT::REF always = sslUserInputMng::GetDbgContext();
    gsiCONTEXT::REF user = sslUserInputMng::GetUserContext(0, kDebugKey);
    // After this fallback both references may name one context, which the clock test below then
    // avoids asking twice. Its single condition also gives one toggle when both contexts report
    // the press; two toggles would cancel out.
    if (!user.Get())
        user = always;
    if (DbgJustOn(user, kDbgMagnetPlane))
        SetMagnetPlane();
    if (DbgJustOn(user, kDbgZeroGravity))
        SwitchZeroGravity();
    if (DbgJustOn(user, kDbgGrapplerUpgrade))
        GrapplerUpgrade();
    // The clock switch works from either context, once a frame.
    if (DbgJustOn(always, kDbgStopTime) || (user.Get() != always.Get() && DbgJustOn(user, kDbgStopTime)))
        StopTime();
}

void dbgGAME_DEBUG_ACTOR::OnLevelStarted()
{
    iaIACTOR::OnLevelStarted();
    objSCENE* scene = objGetScene();
    objINSTANCE* hint = scene ? scene->FindInstance("path_hint") : nullptr;
    if (!hint)
        return;
    hint->SetFlagsOff(objINST_DISABLED);
    if (entENTITY* entity = hint->GetEntity())
        entity->Show();
}

bool dbgGAME_DEBUG_ACTOR::SetMagnetPlane()
{
    droGRAVITY* gravity = droGetGravity();
    const m3dCAMERA* camera = gsGetCamera(0);
    if (!gravity || !camera)
        return false;
    // A direction of zero length cannot be normalised, and the default gravity is then left as it
    // was.
    m3dV direction = camera->GetDirection();
    if (!direction.Normalize())
        return false;
    cdtFILTER filter(0, ~0u, cdtTYPE_MASK_ALL, nullptr);
    cdtRESULT hit;
    if (!cdtWORLD::CastRay(camera->GetPosition(), direction, dbgMAGNET_RAY_LENGTH, &filter, &hit))
        return false;
    m3dV normal;
    hit.GetNormal(normal);
    // Gravity pulls into the surface: a floor with the normal (0, 1, 0) gives the pull (0, -1, 0).
    m3dV pull{-normal.x, -normal.y, -normal.z};
    if (!pull.Normalize())
        return false;
    gravity->SetDefaultDirection(pull);
    return true;
}

void dbgGAME_DEBUG_ACTOR::SwitchZeroGravity()
{
    droGRAVITY* gravity = droGetGravity();
    if (!gravity)
        return;
    // Zero is never stored, so there is always a mode to return to. From mode 2 the first press
    // stores 2 and sets 0; the second reads 0, keeps the stored 2 and sets it.
    const int32_t mode = gravity->GetMode();
    if (mode != 0)
        m_weightlessMode = mode;
    gravity->SetGravityMode(mode != 0 ? 0 : m_weightlessMode);
}

bool dbgGAME_DEBUG_ACTOR::GrapplerUpgrade()
{
    const gsPLAYER* player = gsGetPlayerList().GetPlayer(0);
    iaIACTOR* entity = player ? player->entity : nullptr;
    propGRAP_MNG* equipment = entity && entity->GetContainer() ? propFindGrapMng(entity->GetContainer()) : nullptr;
    if (!equipment)
        return false;
    equipment->SelectNextUpgrade();
    return true;
}

void dbgGAME_DEBUG_ACTOR::StopTime()
{
    // The test reads the pending mode, the same one it changes, so a second call before the mode
    // takes effect takes back the first request.
    if (gsFRAME_STATE::GetPendingMode() & dbgSTOP_TIME_MODE)
        gsFRAME_STATE::ClearPendingMode(dbgSTOP_TIME_MODE);
    else
        gsFRAME_STATE::SetPendingMode(dbgSTOP_TIME_MODE);
}

bool dbgRegisterGameDebugActor()
{
    if (dbgGetGameDebugActor())
        return true;
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("iactor"))
        return false;
    // Class and instance are checked apart: after dbgRemoveGameDebugActor the class is still
    // known, and a new call just makes another actor.
    if (!brand->FindDesc(dbgGAME_DEBUG_ACTOR_CLASS))
        BrandRegisterKindClass(brand, dbgGAME_DEBUG_ACTOR_CLASS, "iactor", &BrandCreateDesc<iactor>,
                               &BrandCopyDesc<iactor>, &iaCreateActorObject<dbgGAME_DEBUG_ACTOR>, iactor::ClassMask(),
                               &iactor::ClassMask());
    iaIACTOR* created = iaCreateActorByClass(dbgGAME_DEBUG_ACTOR_CLASS);
    // The object may be null or of another class. Deleting null does nothing, so one branch serves
    // both cases.
    auto* actor = dynamic_cast<dbgGAME_DEBUG_ACTOR*>(created);
    if (!actor) {
        delete created;
        return false;
    }
    actor->SetName(dsSTRING(dbgGAME_DEBUG_ACTOR_CLASS));
    // Until the manager accepts the actor it belongs to this function, which must delete it on
    // refusal. The weak reference is set after that, so it never names a refused actor.
    if (!iaMANAGER::Get().StartObject(actor, 0)) {
        delete actor;
        return false;
    }
    gDbgActor.Set(actor);
    return true;
}

void dbgRemoveGameDebugActor()
{
    if (iaIACTOR* actor = gDbgActor.Get())
        iaMANAGER::Get().RemoveObject(actor, nullptr);
    gDbgActor.Set(nullptr);
}

dbgGAME_DEBUG_ACTOR* dbgGetGameDebugActor() { return dynamic_cast<dbgGAME_DEBUG_ACTOR*>(gDbgActor.Get()); }

bool droRegisterDebugActor() { return dbgRegisterGameDebugActor(); }
