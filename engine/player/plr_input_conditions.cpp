/*
 * Answers yes-or-no questions about a player's stick direction, camera heading and input device
 * for the controller logic, and registers the classes that do so. An evaluation starts at the
 * context, takes its user, and from there reaches the owner entity, its matrix, its camera or its
 * cover frame; where a link is missing it gives a fixed answer instead of failing. What must
 * outlast one evaluation (the stored input, the sticky lock, the turn detector) sits in items
 * owned by the context, so condition objects evaluated over the same context share it. The store
 * trigger fills the stored input that the change condition later compares with and clears.
 */
#include "engine/player/plr_input_conditions.h"

#include <new>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/cover/ho_user.h"
#include "engine/ds/ds_flags.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_body_link.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_section.h"

namespace {

const useUSER* CondUser(ctrlCONTEXT& context) { return static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser)); }

// Gives null both without a user and when the user's owner is not an entity, so callers need a
// single test.
entENTITY* CondUserEntity(ctrlCONTEXT& context)
{
    const useUSER* user = CondUser(context);
    return user ? dynamic_cast<entENTITY*>(user->owner) : nullptr;
}

// In the code below row 1 serves as the up axis and row 2 as the forward axis.
m3dV CondRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// The user instance's world matrix; false without one.
bool CondUserMatrix(ctrlCONTEXT& context, m3dMATR& out)
{
    entENTITY* entity = CondUserEntity(context);
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!instance)
        return false;
    instance->GetMatrix(out);
    return true;
}

// The keys of the context items, registered with the classes (a context
// made before a key is registered has no slot for it).
const ctrlCONTEXT_KEY& StoredInputKey()
{
    // The key is registered by the first call; plrRegisterInputConditions makes that call early,
    // and later calls return the same key.
    static const ctrlCONTEXT_KEY key = ctrlCONTEXT_KEY::Registered(dsSTRID("storedInput"));
    return key;
}
const ctrlCONTEXT_KEY& StickyKey()
{
    static const ctrlCONTEXT_KEY key = ctrlCONTEXT_KEY::Registered(dsSTRID("moveStickyData"));
    return key;
}
const ctrlCONTEXT_KEY& StraightKey()
{
    static const ctrlCONTEXT_KEY key = ctrlCONTEXT_KEY::Registered(dsSTRID("straightDetector"));
    return key;
}

// The context's own item under the key, made on first use and owned by the
// context; null when the context has no slot for the key.
template <class ITEM>
ITEM* CondItem(ctrlCONTEXT& context, const ctrlCONTEXT_KEY& key)
{
    // The cast is unchecked, so a key must be used with one ITEM type only.
    if (auto* item = static_cast<ITEM*>(context.GetOwnValue(key.index)))
        return item;
    auto* item = new (std::nothrow) ITEM();
    // The context holds a bare void pointer, so the deleter passed along restores the type. If the
    // context refuses the item, ownership has not moved and it is deleted here. A failed
    // allocation skips this block and returns null as well.
    if (item && !context.SetOwnedValue(key, item, [](void* value) { delete static_cast<ITEM*>(value); })) {
        delete item;
        return nullptr;
    }
    return item;
}

// The angle between two vectors in degrees, 0 when either vanishes.
float CondAngleBetween(const m3dV& a, const m3dV& b)
{
    // The limit is on the squared length, so vectors shorter than 1e-6 count as vanished.
    if (a.LengthSq() < 1e-12f || b.LengthSq() < 1e-12f)
        return 0.0f;
    return m3dV::AngleDeg(a, b);
}

// The cover user of the context's user, when it reports itself ready.
const hoUSER* CondReadyCoverUser(ctrlCONTEXT& context)
{
    const useUSER* user = CondUser(context);
    const hoUSER* cover = user ? hoHIDEOUT_SYS::GetCoverUser(user->owner) : nullptr;
    return cover && cover->IsReady() ? cover : nullptr;
}

}   // namespace

plrCAMERA_BASE* plrFindUserCamera(ctrlCONTEXT& context)
{
    entENTITY* entity = CondUserEntity(context);
    return entity ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(entity->GetContainer())) : nullptr;
}

// --- the direction checks --------------------------------------------------------------

bool plrCOND_INPUT_DIR::GetReference(ctrlCONTEXT& context, m3dV& forward, m3dV& axis)
{
    m3dMATR user;
    const plrCAMERA_BASE* camera = plrFindUserCamera(context);
    if (!camera || !CondUserMatrix(context, user))
        return false;
    m3dMATR view;
    camera->GetViewMatrix(view);
    // The zero angle follows the camera's view while the rotation axis is the character's own up,
    // so the same stick direction changes meaning as the camera turns.
    forward = CondRow(view, 2);
    axis = CondRow(user, 1);
    return true;
}

bool plrCOND_INPUT_DIR_HO::GetReference(ctrlCONTEXT& context, m3dV& forward, m3dV& axis)
{
    const hoUSER* cover = CondReadyCoverUser(context);
    if (!cover)
        return false;
    // The frame's row 2 is negated: an input pointing against that axis is the one at angle 0.
    forward = -CondRow(cover->GetFrame(), 2);
    axis = CondRow(cover->GetFrame(), 1);
    return true;
}

void plrCOND_INPUT_DIR_HO_TROLLEY::DeclareFields(const psSECTION& section, const char* context)
{
    plrCOND_INPUT_DIR_HO::DeclareFields(section, context);
    isHo = section.GetBoolDef("isHo", isHo != 0) ? 1 : 0;
}

bool plrCOND_INPUT_DIR_HO_TROLLEY::Evaluate(ctrlCONTEXT& context)
{
    const useUSER* user = CondUser(context);
    if (!user)
        return false;
    if (!(context.GetPass() & ctrlPASS_UI))
        return plrCOND_INPUT_DIR_HO::Evaluate(context);
    // The interface pass: the second input vector, no threshold step.
    m3dV forward, axis;
    if (!GetReference(context, forward, axis))
        return false;
    // The difference of two angles can leave the half-turn range and has to be wrapped before the
    // comparison. With an angle of -175 and dir 170 it is -345, which wraps to 15 and passes an
    // accuracy of 20; unwrapped it would fail.
    const float angle = m3dWrapDeg180(m3dV::SignedAngleAroundAxisDeg(user->vector2, forward, axis) - dir);
    return m3dAbs(angle) <= accuracy;
}

bool plrCOND_INPUT_DIR_HO_TROLLEY::GetReference(ctrlCONTEXT& context, m3dV& forward, m3dV& axis)
{
    if (isHo)
        return plrCOND_INPUT_DIR_HO::GetReference(context, forward, axis);
    const useUSER* user = CondUser(context);
    // The user's own processor takes precedence; the context's one is the fallback.
    const usePROCESSOR* processor = user && user->processor
                                        ? user->processor
                                        : static_cast<const usePROCESSOR*>(context.Lookup(gCtrlKeyUseProcessor));
    iaIACTOR* used = processor ? processor->GetUsedEntity() : nullptr;
    m3dV movement, up;
    if (!used || !plrBodyMoveFrame(used, movement, up))
        return false;
    // Angle 0 points against the used body's movement, matching the negated axis of the cover
    // case.
    forward = -movement;
    axis = up;
    return true;
}

// A latch over the cover direction check: the object that passes takes the context's lock and
// stays true while the input keeps near the captured direction, even if the plain check would no
// longer pass. While one object holds the lock, the others sharing it give false.
bool plrCOND_INPUT_DIR_HO_STICKY::Evaluate(ctrlCONTEXT& context)
{
    const useUSER* user = CondUser(context);
    plrMOVE_STICKY_DATA* lock = CondItem<plrMOVE_STICKY_DATA>(context, StickyKey());
    if (!user || !lock)
        return false;
    const m3dV input = user->direction;
    const float now = gsFRAME_STATE::GetGameTime();
    if (input.Length() < thresh) {
        // Only the holder lets go here, so another object with a higher thresh cannot drop a lock
        // that is not its own.
        if (lock->owner == this)
            lock->owner = nullptr;
        return false;
    }
    if (lock->owner == this) {
        // The time is refreshed but the captured direction is not, so slow drift adds up: it is
        // measured from the capture, not from the previous call.
        lock->refreshTime = now;
        if (CondAngleBetween(input, lock->direction) < kHoldAngle)
            return true;
        // No return here: the same call goes on and may capture the new direction at once.
        lock->owner = nullptr;
    }
    // A holder that is no longer evaluated cannot release the lock itself, so its age frees it for
    // the others.
    if (lock->owner && now - lock->refreshTime > kStaleTime)
        lock->owner = nullptr;
    if (!lock->owner && plrCOND_INPUT_DIR_HO::Evaluate(context)) {
        lock->owner = this;
        lock->direction = input;
        lock->refreshTime = now;
        return true;
    }
    return false;
}

// --- the stored input ------------------------------------------------------------------

bool plrTRIG_STORE_INPUT_DIR::Execute(ctrlCONTEXT& context)
{
    const useUSER* user = CondUser(context);
    plrSTORED_INPUT* stored = CondItem<plrSTORED_INPUT>(context, StoredInputKey());
    if (!user || !stored)
        return false;
    // Stored without a length test; a vector shorter than the change condition's thresh will read
    // there as changed.
    stored->vector = user->direction;
    stored->stored = true;
    return true;
}

void plrCOND_INPUT_DIR_CHANGED::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    accuracy = section.GetFloatDef("accuracy", accuracy);
    thresh = section.GetFloatDef("thresh", thresh);
}

bool plrCOND_INPUT_DIR_CHANGED::Evaluate(ctrlCONTEXT& context)
{
    const useUSER* user = CondUser(context);
    plrSTORED_INPUT* stored = CondItem<plrSTORED_INPUT>(context, StoredInputKey());
    if (!user || !stored)
        return false;
    const m3dV current = user->direction;
    // The length tests matter because the angle helper gives 0 for a vanished vector, which would
    // read as unchanged. With accuracy 30, a stick turned 45 degrees from the stored vector is a
    // change, one turned 20 is not.
    const bool changed = !stored->stored || current.Length() < thresh || stored->vector.Length() < thresh ||
                         m3dAbs(m3dWrapDeg180(CondAngleBetween(current, stored->vector))) > accuracy;
    // Reporting a change uses up the stored vector: later evaluations stay true until the trigger
    // stores again.
    if (changed)
        stored->stored = false;
    return changed;
}

// --- the camera --------------------------------------------------------------------------

void plrCOND_CAMERA_DIR_HO::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    dir = section.GetFloatDef("dir", dir);
    accuracy = section.GetFloatDef("accuracy", accuracy);
}

bool plrCOND_CAMERA_DIR_HO::Evaluate(ctrlCONTEXT& context)
{
    m3dMATR user;
    const plrCAMERA_BASE* camera = plrFindUserCamera(context);
    if (!camera || !CondUserMatrix(context, user))
        return false;
    m3dMATR view;
    camera->GetViewMatrix(view);
    const m3dV up = CondRow(user, 1);
    m3dV forward = CondRow(view, 2);
    // Removes the part along up so that camera pitch does not count: with up (0, 1, 0), a view of
    // (0, 0.6, 0.8) becomes (0, 0, 0.8), then (0, 0, 1). A view straight along up leaves nothing
    // to normalize and gives false.
    forward = forward - up * m3dV::Dot(forward, up);
    if (!forward.Normalize())
        return false;
    const float a = m3dV::SignedAngleAroundAxisDeg(CondRow(user, 2), forward, up);
    // The sign is flipped, so a measured angle of 90 matches a dir of -90. The comparison is
    // strict: an accuracy of 0 matches nothing.
    return m3dAbs(m3dWrapDeg180(-a - dir)) < accuracy;
}

void plrCOND_KEEP_STRAIGHT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    speedAngMax = section.GetFloatDef("speedAngMax", speedAngMax);
    timeReduce = section.GetFloatDef("timeReduce", timeReduce);
}

// True while the camera has not turned fast lately; also true when the detector, camera or matrix
// is missing, so a lack of data does not block.
bool plrCOND_KEEP_STRAIGHT::Evaluate(ctrlCONTEXT& context)
{
    plrSTRAIGHT_DETECTOR* detector = CondItem<plrSTRAIGHT_DETECTOR>(context, StraightKey());
    m3dMATR user;
    const plrCAMERA_BASE* camera = plrFindUserCamera(context);
    if (!detector || !camera || !CondUserMatrix(context, user))
        return true;
    m3dMATR view;
    camera->GetViewMatrix(view);
    const float now = gsFRAME_STATE::GetGameTime();
    const float elapsed = now - detector->sampleTime;
    // Calls closer together than the sample time skip the measuring and answer from the last
    // recorded fast turn.
    if (elapsed > kSampleTime) {
        // After a gap longer than timeReduce the recorded turn is cleared and the answer is true,
        // without measuring a speed across the gap.
        if (elapsed > timeReduce) {
            detector->fastTurnTime = 0.0f;
            detector->sampleTime = now;
            return true;
        }
        const m3dV forward = CondRow(view, 2);
        // Nothing sampled yet: no turn.
        const float turned =
            detector->direction.LengthSq() > 0.0f
                ? m3dAbs(m3dV::SignedAngleAroundAxisDeg(detector->direction, forward, CondRow(user, 1)))
                : 0.0f;
        // Degrees per second: 30 degrees over 0.1 s is 300, which marks a fast turn if speedAngMax
        // is 200.
        if (turned / elapsed > speedAngMax)
            detector->fastTurnTime = now;
        detector->direction = forward;
        detector->sampleTime = now;
    }
    // A fast turn marked at 10.0 with timeReduce 0.5 keeps this false up to and including 10.5.
    return now - detector->fastTurnTime > timeReduce;
}

// --- the device --------------------------------------------------------------------------

void plrCOND_INPUT_DEVICE_TYPE::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    // Without the key the expression already held is kept, rather than replaced by an empty one.
    if (section.HasKey("condition"))
        condition.CompileOrLog(section.GetStringDef("condition", dsSTRING()).CStr(), context);
}

bool plrCOND_INPUT_DEVICE_TYPE::Evaluate(ctrlCONTEXT& context)
{
    entENTITY* entity = CondUserEntity(context);
    const int32_t player = entity ? sysGetLocalPlayerIndex(entity) : -1;
    // An entity that is not a local player has no device to ask about, so the answer is false
    // whatever the expression says.
    if (player < 0)
        return false;
    static const dsSTRID kGameContext("input_ctx_game");
    const gsiCONTEXT::REF input = sslUserInputMng::GetUserContext(player, kGameContext);
    if (!input.Get())
        return false;
    STRID_FLAGS flags;
    const dsSTRID kind = input->GetFocusDeviceKind();
    // The kind's name index becomes the one flag set. An empty kind sets none, yet the expression
    // is still evaluated, unlike the missing context above.
    if (!kind.IsEmpty())
        flags.Set(uint32_t(fsmNAME_ID(kind).index));
    return condition.Evaluate(flags);
}

// --- registration ------------------------------------------------------------------------

bool plrRegisterInputConditions()
{
    // Order matters below: "input_check_dir_ho" has to be registered before the trolley and sticky
    // classes that name it as parent. The chain stops at the first failure, leaving the later
    // classes unregistered and returning false.
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    // Without the controller registries there is nothing to register into
    // (as for the other registrations of the shared world).
    if (!conditions || !triggers)
        return true;
    (void)StoredInputKey();
    (void)StickyKey();
    (void)StraightKey();
    // In the order of the player's cover table.
    return RegisterClassBelow<plrTRIG_STORE_INPUT_DIR>("store_input_dir", "base", triggers) &&
           RegisterClassBelow<plrCOND_INPUT_DIR_CHANGED>("input_dir_changed", "base", conditions) &&
           RegisterClassBelow<plrCOND_INPUT_DIR_HO>("input_check_dir_ho", "input_check_dir_inst", conditions) &&
           RegisterClassBelow<plrCOND_INPUT_DIR_HO_TROLLEY>("input_check_dir_ho_trolley", "input_check_dir_ho",
                                                            conditions) &&
           RegisterClassBelow<plrCOND_INPUT_DIR_HO_STICKY>("input_check_dir_ho_sticky", "input_check_dir_ho",
                                                           conditions) &&
           RegisterClassBelow<plrCOND_INPUT_DIR>("input_check_dir", "input_check_dir_inst", conditions) &&
           RegisterClassBelow<plrCOND_CAMERA_DIR_HO>("camera_check_dir_ho", "base", conditions) &&
           RegisterClassBelow<plrCOND_KEEP_STRAIGHT>("keep_straight", "base", conditions) &&
           RegisterClassBelow<plrCOND_INPUT_DEVICE_TYPE>("input_device_type_check", "base", conditions);
}
