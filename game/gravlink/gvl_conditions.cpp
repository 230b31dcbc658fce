/*
 * Answers yes-or-no questions about the player's gravity link for the controllers. Every Evaluate
 * looks the weapon up anew from the context, so a change of weapon shows at the next evaluation.
 * The two target conditions send the weapon an event and read the pointer its subscriber wrote.
 * The other three read the weapon's own state, and the push rule also casts a ray and keeps a
 * timer in the context.
 */
#include "game/gravlink/gvl_conditions.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/obj/obj_instance.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"
#include "game/gravlink/gvl_target_search.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

// The obstacle filter: query flags 0x180 with the added flag 8, every
// group, collision types 0x4000FBF (and 0xC0 in the upper word).
constexpr uint32_t kObstacleQueryFlags = 0x180 | 0x8;
// The cast comes before the shift because shifting a 32-bit value by 32 is undefined; 0xC0 lands
// in bits 38 and 39.
constexpr uint64_t kObstacleTypes = (uint64_t(0xC0) << 32) | 0x4000FBFu;

// Registered before any context is made (a context has slots only for the
// keys that exist when it is built).
const ctrlCONTEXT_KEY gCheckTimerKey = ctrlCONTEXT_KEY::Registered(dsSTRID("gvl_check_timer"));

// A hit with no entity is not live, so after a true answer callers use GetEntity() without a null
// check.
bool IsLiveHit(const entHIT_INFO& hit) { return hit.IsValid() && hit.GetEntity() && !hit.IsEntityDead(); }

// An entity without an instance counts as hidden, which makes the force-drop rule let go of it.
bool IsHidden(const entENTITY& entity)
{
    const objINSTANCE* instance = entity.GetInstance();
    return !instance || instance->IsHidden() || (entity.GetEntityFlags() & entFLAG_HIDDEN);
}

template <class DESC>
void Register(BRAND_FACTORY* brand, const char* name)
{
    RegisterClassBelow<DESC>(name, "base", brand);
}

}   // namespace

wpnGRAVLINK* gvlFindGravlink(const ctrlCONTEXT& context)
{
    auto* usable = static_cast<iaIACTOR*>(context.Lookup(gCtrlKeyEntUsable));
    return usable && usable->GetContainer() ? propFindGravlink(usable->GetContainer()) : nullptr;
}

bool gvlCOND_TARGET::Evaluate(ctrlCONTEXT& context)
{
    wpnGRAVLINK* weapon = gvlFindGravlink(context);
    if (!weapon)
        return false;
    // The answer is a pointer to the subscriber's own record, not a copy. It stays null when
    // nobody is subscribed and may point at a cleared hit, hence both tests below.
    entHIT_INFO* answer = nullptr;
    weapon->Notify(gvlRequestTargetEventId(), &answer);
    return answer && answer->IsValid();
}

bool gvlCOND_TARGET_HO::Evaluate(ctrlCONTEXT& context)
{
    wpnGRAVLINK* weapon = gvlFindGravlink(context);
    if (!weapon)
        return false;
    // A subscriber with no wall target writes nothing, so null covers both that case and no
    // subscriber.
    hoEDGE_HIDEOUT* answer = nullptr;
    weapon->Notify(gvlRequestWallTargetEventId(), &answer);
    return answer != nullptr;
}

bool gvlCOND_FORCE_DROP::Evaluate(ctrlCONTEXT& context)
{
    wpnGRAVLINK* weapon = gvlFindGravlink(context);
    if (!weapon)
        return true;
    const entHIT_INFO& target = weapon->GetManipTarget();
    // The order matters: IsHidden takes a reference to the entity, which IsLiveHit has just shown
    // to exist.
    if (!IsLiveHit(target) || IsHidden(*target.GetEntity()))
        return true;
    propGRAVITY* gravity = droFindGravityProperty(target.GetEntity());
    if (!gravity)
        return true;
    return gravity->MustDrop(weapon->GetUserEntity(), target.GetObject());
}

// The first blocked step only arms the timer. With dt 0.4 the blocked steps leave 1.0, 0.6 and
// 0.2, and the fourth reaches -0.2, resets to -1 and returns true. One clear step in between
// starts the count over.
bool gvlObstacleStep(bool blocked, float dt, float& timer)
{
    if (!blocked) {
        timer = -1.0f;
        return false;
    }
    if (timer > 0.0f) {
        timer -= dt;
        if (timer <= 0.0f) {
            timer = -1.0f;
            return true;
        }
        return false;
    }
    timer = gvlOBSTACLE_TIME;
    return false;
}

bool gvlCOND_FORCE_PUSH::Evaluate(ctrlCONTEXT& context)
{
    wpnGRAVLINK* weapon = gvlFindGravlink(context);
    if (!weapon)
        return true;
    const wpnGRAVLINK_DESC* desc = weapon->GetGravlinkDesc();
    // A weapon without a description is still checked for obstacles.
    if (desc && !desc->isCheckManipObstacles)
        return false;
    objINSTANCE* instance = weapon->GetManipTarget().GetInstance();
    bool blocked = false;
    // No held instance counts as a clear line, which puts the timer back to -1.
    if (instance) {
        m3dV focus;
        m3dV direction;
        weapon->GetFocus(0, focus, direction);
        m3dMATR placement;
        instance->GetMatrix(placement);
        static cdtFILTER obstacles(kObstacleQueryFlags, 0, kObstacleTypes);
        obstacles.ignoredInstance = nullptr;
        blocked = !cdtWORLD::IsSegmentClear(focus, gvlMatrixRow(placement, 3), &obstacles);
    }
    float* timer = gvlContextVariable<float>(context, gCheckTimerKey, -1.0f);
    return timer && gvlObstacleStep(blocked, gsFRAME_STATE::GetFrameTime(), *timer);
}

bool gvlCOND_CAN_PUSH::Evaluate(ctrlCONTEXT& context)
{
    wpnGRAVLINK* weapon = gvlFindGravlink(context);
    if (!weapon)
        return false;
    // With nothing held this test is passed over, so the condition can be true with no object in
    // the link.
    if (const gravBODY* held = weapon->GetHeldObject())
        if (!(held->GetFlags() & gravBODY_TARGET_REACHED))
            return false;
    const entHIT_INFO& target = weapon->GetManipTarget();
    if (IsLiveHit(target)) {
        const usePROCESSOR* processor = useFindProcessor(target.GetEntity());
        if (processor && processor->IsPropertySet("smt_fatality_victim"))
            return false;
    }
    return true;
}

bool gvlRegisterConditions()
{
    BRAND_FACTORY* brand = ctrlGetConditionBrand();
    if (!brand)
        return true;
    Register<gvlCOND_TARGET>(brand, "gvl_target");
    Register<gvlCOND_TARGET_HO>(brand, "gvl_target_ho");
    Register<gvlCOND_FORCE_DROP>(brand, "gvl_force_drop_cond");
    Register<gvlCOND_FORCE_PUSH>(brand, "gvl_force_push_cond");
    Register<gvlCOND_CAN_PUSH>(brand, "gvl_can_push");
    return brand->FindDesc("gvl_can_push") != nullptr;
}
