/*
 * Moves the acting entity onto its user, or onto the cover the user is linked to, and then
 * attaches the user. Apply first asks Victim for the entity the user's sensor holds and stops
 * before touching anything when there is none. It then builds one matrix from the cover link or
 * from the user's instance, sets it on the owner, sends the user's machine an event and attaches
 * last. AddScriptParams asks Victim again on its own, so the parameter is left out when the sensor
 * holds nobody at that moment.
 */
#include "engine/smart/use_action_smt_fatality.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_sensors.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

namespace {

// Turns the matrix half round about its up axis: its side and forward
// axes reverse.
void TurnHalfRound(m3dMATR& m)
{
    // Negating two of the three axis rows keeps the handedness. The up row and the position row
    // stay, so the turn is on the spot.
    for (int column = 0; column < 3; ++column) {
        m.m[0][column] = -m.m[0][column];
        m.m[2][column] = -m.m[2][column];
    }
}

// Moves the matrix by the offset in its own frame.
void MoveInFrame(m3dMATR& m, const float offset[3], float scale)
{
    // The offset counts along the matrix's own axes: with identity axes at the origin and scale 2,
    // (-11.952, 0, -3.494) ends at (-23.904, 0, -6.988).
    for (int column = 0; column < 3; ++column)
        m.m[3][column] +=
            (m.m[0][column] * offset[0] + m.m[1][column] * offset[1] + m.m[2][column] * offset[2]) * scale;
}

// The axis rows divided by their lengths (a zero row stays).
void RemoveScale(m3dMATR& m)
{
    for (int row = 0; row < 3; ++row) {
        const m3dV axis = {m.m[row][0], m.m[row][1], m.m[row][2]};
        const float length = axis.Length();
        // Without this test a zero row would be divided by zero and fill the matrix with NaN.
        if (length > 0.0f)
            for (int column = 0; column < 3; ++column)
                m.m[row][column] /= length;
    }
}

}   // namespace

void useACTION_SMT_FATALITY::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_SMT::DeclareFields(section, context);
    nameFatalitySensor = section.GetStrIdDef("nameFatalitySensor", nameFatalitySensor);
    isNeedOuterOffset = section.GetBoolDef("isNeedOuterOffset", isNeedOuterOffset) != 0 ? 1 : 0;
}

entENTITY* useACTION_SMT_FATALITY::Victim(useUSER* user) const
{
    useSENSORS* sensors = user && user->context ? useUserSensors(*user->context) : nullptr;
    return sensors ? useSensorEntity(*sensors, nameFatalitySensor) : nullptr;
}

void useACTION_SMT_FATALITY::Apply(useUSER* user, ctrlBASE* controller)
{
    auto* userEntity = user ? dynamic_cast<entENTITY*>(user->owner) : nullptr;
    auto* owner = controller ? dynamic_cast<entENTITY*>(controller->GetActor()) : nullptr;
    if (!Victim(user) || !userEntity || !owner || !owner->GetInstance())
        return;

    m3dMATR matrix;
    const useHIDEOUT_LINK* link = user->processor ? &user->processor->GetHideoutLink() : nullptr;
    if (link && link->isActive) {
        matrix = link->matrix;
        TurnHalfRound(matrix);
        // The half turn has to come before this move: the offset is given in the turned frame, and
        // moving first would reverse its side and forward parts.
        if (isNeedOuterOffset && !link->isInner)
            MoveInFrame(matrix, link->type == 2 ? OUTER_OFFSET_TYPE_2 : OUTER_OFFSET_OTHER, userEntity->GetScale());
    } else {
        objINSTANCE* instance = userEntity->GetInstance();
        if (!instance)
            return;
        instance->GetMatrix(matrix);
        // The instance's matrix carries the user's scale in its axis rows; left in, it would be
        // handed on to the owner.
        RemoveScale(matrix);
    }
    owner->GetInstance()->SetMatrix(matrix);
    if (propFSM* fsm = UserFsm(user))
        fsm->SendEvent(fsmJoinEventId("hideout", "store_ho_itrc"), nullptr);
    if (!isNoAttach)
        Attach(GetAction(), user, controller);
}

void useACTION_SMT_FATALITY::AddScriptParams(useUSER* user, ctrlBASE* /*controller*/, dsVECTOR_PARAM_LIST& params)
{
    if (entENTITY* victim = Victim(user)) {
        dsDATA value;
        dsDataFromObjectRef(value, victim->GetSslObj());
        params.Add(dsSTRID("entBestVictim"), value);
    }
}

bool useRegisterSmtFatalityAction()
{
    if (!useRegisterSmtAction())
        return false;
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers->FindDesc(useACTION_SMT_FATALITY_CLASS))
        RegisterClass<useACTION_SMT_FATALITY>(useACTION_SMT_FATALITY_CLASS, useACTION_SMT_CLASS, triggers);
    return true;
}
