/*
 * Lets a user enter a smart object from an area around it, choosing the entry at the moment of
 * use. CanUse tests the distance to a centre and how closely the user's aim passes it, then asks
 * whether the smart object can be entered at all. Apply picks the nearest entry that passes its
 * place check, stores it on the usable and hands it to the inherited Attach. The authorisation
 * methods read that stored entry, so they depend on what the last Apply left there.
 */
#include "engine/smart/use_action_smt_area.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/use_processor.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/use_usable_smt.h"

namespace {

// The length of the aim ray, and the greatest distance an entry may have.
constexpr float kAimRayLength = 10000.0f;
// Below this squared length an aim direction counts as none.
constexpr float kNoDirection = 0.000001f;
// Rows 0 to 2 hold the axes and row 3 the position; the code below takes row 1 as up and row 2 as
// forward.
m3dV MatrixRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

objINSTANCE* EntityInstance(iaIACTOR* actor)
{
    auto* entity = dynamic_cast<entENTITY*>(actor);
    return entity ? entity->GetInstance() : nullptr;
}

// The user's eye point: its instance's position plus its up axis. False
// without an instance.
bool EyePoint(const useUSER* user, m3dMATR& matrix, m3dV& eye)
{
    // On failure neither output is written, so a caller that goes on must have set its own value
    // beforehand.
    objINSTANCE* instance = user ? EntityInstance(user->owner) : nullptr;
    if (!instance)
        return false;
    instance->GetMatrix(matrix);
    const m3dV position = MatrixRow(matrix, 3);
    const m3dV up = MatrixRow(matrix, 1);
    // A position of (10, 0, 5) with up (0, 1, 0) gives the eye (10, 1, 5). The axis is added as it
    // is, so a scaled matrix raises the eye by its scale.
    eye = {position.x + up.x, position.y + up.y, position.z + up.z};
    return true;
}

// Whether the entry's place names something to measure from.
bool IsConfigured(const smtPLACE_CHECK_PARAMS* checker)
{
    if (!checker)
        return false;
    const gsOBJ_PATH& start = checker->startPoint;
    return start.GetKind() != gsOBJ_PATH::KIND_NONE && (!start.HasWeakOwner() || start.IsInstanceAlive());
}

}   // namespace

void useACTION_SMT_AREA::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_SMT::DeclareFields(section, context);
    radiusActive = section.GetFloatDef("radiusActive", radiusActive);
    radiusUsable = section.GetFloatDef("radiusUsable", radiusUsable);
    centerObjName = section.GetStrIdDef("centerObjName", centerObjName);
    psARRAY names;
    // The list is replaced as a whole when the key is present; otherwise the earlier entries stay.
    if (section.ReadArray("listEntryPoints", names) && !names.IsNull()) {
        listEntryPoints.Clear();
        for (int i = 0; i < names.Count(); ++i)
            listEntryPoints.Push(names.GetStrId(i, dsSTRID()));
    }
}

bool useACTION_SMT_AREA::CanUse(useUSER* user, ctrlBASE* controller)
{
    smtOBJ* smt = SmtOf(controller);
    propFSM* fsm = UserFsm(user);
    m3dMATR userMatrix;
    m3dV eye;
    if (!smt || !fsm || !EyePoint(user, userMatrix, eye))
        return false;

    // The controller needs no null test here, because SmtOf has already returned null for a null
    // one.
    objINSTANCE* ownerInstance = EntityInstance(controller->GetActor());
    if (!ownerInstance)
        return false;
    m3dV centre;
    if (centerObjName.IsValid()) {
        gsOBJ_PATH node;
        if (!node.SetByNodeName(ownerInstance, centerObjName.GetStr()) || !node.GetPosition(centre))
            return false;
    } else {
        m3dMATR ownerMatrix;
        ownerInstance->GetMatrix(ownerMatrix);
        centre = MatrixRow(ownerMatrix, 3);
    }
    const m3dV toCentre = (centre - eye);
    // Squared lengths are compared to avoid a root; a centre exactly at radiusActive still passes.
    if (m3dV::Dot(toCentre, toCentre) > radiusActive * radiusActive)
        return false;

    m3dV aim = user->direction;
    // The limit is on the squared length, so an aim shorter than 0.001 is replaced by the
    // instance's forward axis.
    if (m3dV::Dot(aim, aim) < kNoDirection)
        aim = MatrixRow(userMatrix, 2);
    if (!aim.Normalize())
        return false;
    // The point of the ray nearest the centre.
    float along = m3dV::Dot(toCentre, aim);
    // With the eye at the origin, aim (1, 0, 0) and centre (3, 1, 0), along is 3 and the miss
    // distance 1, which passes for a radiusUsable of 1 or more. A centre behind the user gives a
    // negative value, clamped to 0, so the distance is then measured from the eye itself.
    along = along < 0.0f ? 0.0f : (along > kAimRayLength ? kAimRayLength : along);
    const m3dV nearest = {eye.x + aim.x * along, eye.y + aim.y * along, eye.z + aim.z * along};
    const m3dV off = (centre - nearest);
    if (m3dV::Dot(off, off) > radiusUsable * radiusUsable)
        return false;
    return smt->CheckEnter(fsm);
}

bool useACTION_SMT_AREA::TryAlternative(useUSER* user, ctrlBASE* controller)
{
    const propUSABLE_SMT* usable = UsableOf(controller);
    smtOBJ* smt = usable ? usable->GetSmt() : nullptr;
    return smt && smt->IsAwaitingAuth(usable->GetEntryPoint(), UserFsm(user));
}

void useACTION_SMT_AREA::OnAlternative(useUSER* user, ctrlBASE* controller)
{
    const propUSABLE_SMT* usable = UsableOf(controller);
    if (smtOBJ* smt = usable ? usable->GetSmt() : nullptr)
        smt->SetAuthAnswer(usable->GetEntryPoint(), UserFsm(user), true);
}

void useACTION_SMT_AREA::Apply(useUSER* user, ctrlBASE* controller)
{
    propUSABLE_SMT* usable = UsableOf(controller);
    smtOBJ* smt = usable ? usable->GetSmt() : nullptr;
    propFSM* fsm = UserFsm(user);
    if (!smt || !fsm)
        return;
    // Cleared before the early returns, so a use that finds no entry does not leave the previous
    // one for the authorisation methods.
    usable->SetEntryPoint(smtACTION_ID{});
    dsVECTOR<smtACTION_ITEM> actions;
    smt->CollectActions(actions, false, nullptr);
    if (actions.IsEmpty())
        return;
    m3dMATR userMatrix;
    m3dV eye = {0.0f, 0.0f, 0.0f};
    EyePoint(user, userMatrix, eye);
    const smtPOSE_HINT hint = HintOf(user);

    const smtACTION_ITEM* chosen = nullptr;
    // The starting value doubles as the range limit. The comparison is strict, so of two entries
    // at equal distance the earlier one stays.
    float best = kAimRayLength;
    // The last action is left out of the search and kept as the fallback below. With a single
    // action the loop does not run at all.
    for (int32_t i = 0; i + 1 < actions.Count(); ++i) {
        const smtACTION_ITEM& item = actions[i];
        // Candidates share the trigger's group but not its action name, and need a start point
        // whose owner, if weakly held, is still alive.
        if (item.id.group != smtName || item.id.name == smtAction || !IsConfigured(item.checker))
            continue;
        if (!smt->CheckPlace(item.id, fsm, &hint, PLACE_CHECK_MODE))
            continue;
        m3dV place;
        if (!item.checker->startPoint.GetPosition(place))
            continue;
        const float distance = (place - eye).Length();
        if (distance < best) {
            best = distance;
            chosen = &item;
        }
    }
    if (!chosen) {
        // The fallback has to pass the place check, but neither its group nor its distance is
        // tested.
        const smtACTION_ITEM& last = actions[actions.Count() - 1];
        if (!smt->CheckPlace(last.id, fsm, &hint, PLACE_CHECK_MODE))
            return;
        chosen = &last;
    }
    // Stored before Attach, which can run script functions, so the usable already names the chosen
    // entry by then. It stays stored even when Attach's strict check turns the user away.
    usable->SetEntryPoint(chosen->id);
    Attach(chosen->id, user, controller);
}

bool useRegisterSmtAreaAction()
{
    if (!useRegisterSmtAction())
        return false;
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    // Registered under the plain smart-object action, which the call above has put in place; an
    // existing entry is left as it is.
    if (!triggers->FindDesc(useACTION_SMT_AREA_CLASS))
        RegisterClass<useACTION_SMT_AREA>(useACTION_SMT_AREA_CLASS, useACTION_SMT_CLASS, triggers);
    return true;
}
