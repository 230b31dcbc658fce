/*
 * Fills in push requests with a direction and a target point for the object the gravity link
 * holds. Binding subscribes to the weapon's push event, whose handler passes the request on to
 * AnswerPush; the player's version runs the base answer first and then refines it with aim assist.
 * With nothing held the request stays untouched.
 */
#include "game/gravlink/gvl_push_states.h"

#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_names.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/grav_body.h"
#include "game/gravlink/atk_gravlink.h"
#include "game/gravlink/gvl_target_search.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

// Distance from the held object to the target point when the aim matrix alone decides.
constexpr float kAlongAim = 100.0f;

template <class STATE>
fsmSTATE* NewPushState()
{
    return new STATE();
}
fsmSTATE_DESC* NewShootingDesc() { return new wsSHOOTING_DESC(); }
void CopyShootingDesc(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    fsmCOMPOSER_DESC::Copy(source, destination);
    // The composer's part is copied for any description; the aim only when both sides are shooting
    // descriptions and not the same object.
    const auto* from = dynamic_cast<const wsSHOOTING_DESC*>(&source);
    auto* to = dynamic_cast<wsSHOOTING_DESC*>(&destination);
    if (from && to && from != to)
        to->aim = from->aim;
}

}   // namespace

wpnGRAVLINK* gvlSHOOTING_STATE::Gravlink() const { return dynamic_cast<wpnGRAVLINK*>(GetWeapon()); }

void gvlSHOOTING_STATE::BindContext(fsmCONDUCTOR_CONTEXT* record)
{
    wsSHOOTING_STATE::BindContext(record);
    // The cast gives null for any other weapon, which then gets no push subscription.
    if (Gravlink())
        Subscribe(gvlRequestPushEventId(), &gvlSHOOTING_STATE::OnPush);
}

void gvlSHOOTING_STATE::OnPush(void* self, void* data)
{
    if (data)
        static_cast<gvlSHOOTING_STATE*>(self)->AnswerPush(*static_cast<gvlPUSH_INFO*>(data));
}

void gvlSHOOTING_STATE::AnswerPush(gvlPUSH_INFO& request)
{
    wpnGRAVLINK* weapon = Gravlink();
    gravBODY* held = weapon ? weapon->GetHeldObject() : nullptr;
    if (!held)
        return;
    m3dV p;
    held->GetPosition(p);
    wpnTARGET_REQUEST aimed;
    weapon->Notify(wpnTargetRequestId(), &aimed);
    if (aimed.hit.IsValid()) {
        const m3dV t = *aimed.hit.GetPoint();
        request.target = t;
        const m3dV towards = t - p;
        // Squared length, so points closer than about 0.000001 count as one; there is no direction
        // between them to normalize.
        const bool samePoint = m3dV::Dot(towards, towards) < 1e-12f;
        const entHIT_INFO& manip = weapon->GetManipTarget();
        const bool onHeld = aimed.hit.GetObject() && aimed.hit.GetObject() == manip.GetObject();
        if (!samePoint) {
            request.direction = towards;
            request.direction.NormalizeOrUp();
        }
        m3dV a;
        m3dV focusDirection;
        weapon->GetFocus(0, a, focusDirection);
        // The hit is used only if the held object is no farther from the focus point than the hit
        // is. Object at 3 and hit at 10: 9 <= 100, push to the hit. Hit at 2: 9 > 4, so the code
        // below replaces target and direction. Aiming at the held object itself does the same.
        if (!samePoint && !onHeld && m3dV::Dot(a - p, a - p) <= m3dV::Dot(a - t, a - t)) {
            request.alongAim = true;
            return;
        }
    }
    request.direction = gvlMatrixRow(weapon->GetAimMatrix(), 2);
    request.target = p + request.direction * kAlongAim;
    request.alongAim = true;
}

void gvlSHOOTING_STATE_PLR::AnswerPush(gvlPUSH_INFO& request)
{
    // Has to run first: the direction it writes is what aim assist starts from.
    gvlSHOOTING_STATE::AnswerPush(request);
    wpnGRAVLINK* weapon = Gravlink();
    gravBODY* held = weapon ? weapon->GetHeldObject() : nullptr;
    if (!held)
        return;
    static const fsmNAME_ID kMinizoom("minizoom");
    const ctrlCONTEXT* context = GetCtrlContext();
    const bool minizoom = context && context->GetEffectiveFlags().Test(kMinizoom.GetIndex());
    const droPHYS_CATEGORY* category = held->GetCategory();
    // Without a category the assist angle is 0.
    const float angle = category ? (minizoom ? category->angleAimAssistMinizoom : category->angleAimAssist) : 0.0f;
    m3dV origin;
    held->GetPosition(origin);
    m3dV point;
    const m3dV direction =
        atkGRAVLINK_DESC::AimAssistDirection(request.direction, weapon->GetHolder(), angle, origin, &point);
    constexpr float kNone = atkGRAVLINK_DESC::NO_POINT;
    // NO_POINT in all three components means no assist point; the base target and direction then
    // stay.
    if (point.x != kNone || point.y != kNone || point.z != kNone) {
        request.target = point;
        request.direction = direction;
        request.aimAssisted = true;
    }
    // Cleared with or without an assist point, overriding the base answer's true.
    request.alongAim = false;
}

// Both kinds share one description type and copier, so they load the same settings and differ only
// in the state created.
void gvlAddPushStateKinds(fsmSTATE_FACTORY& factory)
{
    factory.AddKind("gvl_shooting_state", &NewPushState<gvlSHOOTING_STATE>, &NewShootingDesc, &CopyShootingDesc);
    factory.AddKind("gvl_shooting_state_plr", &NewPushState<gvlSHOOTING_STATE_PLR>, &NewShootingDesc,
                    &CopyShootingDesc);
}
