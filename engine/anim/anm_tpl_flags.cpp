// The template parameter schema: its registration and handlers.
#include "engine/anim/anm_tpl_flags.h"

#include <cmath>
#include <cstring>

#include "engine/anim/anm_containers.h"
#include "engine/obj/m3d_anim_range.h"

namespace {

constexpr float kMinRootLength = 0.01f;
constexpr float kMinRootDistance = 1.0f;

// Entry i names the member at entry i of the constructor's bools list, and the order fixes the
// final positions: USE_CAMERA_LOC ends at 0, WPN_CHANNEL_ANIM at 16. A name inserted in one list
// only would shift every pairing after it.
const char* const kBoolNames[] = {
    "USE_CAMERA_LOC",
    "USE_CAMERA_LOC_AS_ROOT",
    "ROT_RONLY",
    "POS_RONLY",
    "UP_ROT_RONLY",
    "UP_ROT_BY_AF",
    "STEP_TURNS",
    "HAND_PLACEMENT",
    "WPN_AIM_ORIENT",
    "WLN_MODE",
    "HANDLE_TURN_START",
    "HANDLE_TURN_STOP",
    "ENABLE_ADDITIONAL_POSE",
    "ENABLE_ADDITIONAL_LAYERS",
    "ENABLE_CHANGE_WPN",
    "ADDITIVE_TO_CHANNEL",
    "WPN_CHANNEL_ANIM",
};

// values has room for nine, which DIRECTION fills; count gives the used ones, since the rest are
// null. A new value also needs a larger position array in animTPL_FLAGS.
struct ENUM_TYPE {
    const char* name;
    const char* values[9];
    int32_t count;
};

const ENUM_TYPE kEnums[] = {
    {"CYCLING", {"CYCLIC", "NON_CYCLIC", "REPLAY_CYCLIC"}, 3},
    {"MOTION", {"UNDEFINED", "START", "LOOP", "STOP", "MOVE_2_AIM"}, 5},
    {"DIRECTION", {"UNDEFINED", "FRONT", "BACK", "LEFT", "RIGHT", "UP", "DOWN", "PAN_360", "AIM_PIVOT"}, 9},
    {"SHOOTING_TYPE", {"UNDEFINED", "DISABLED", "FREE", "SHOOTING", "SHOOTING_LIMITED", "ACTION_FRAME", "AIMED"}, 7},
    {"HIT_TYPE", {"UNDEFINED", "PLAY_DEATH", "MAKE_RAGDOLL"}, 3},
    {"ITRC_TYPE",
     {"UNDEFINED", "FREE", "FREE_CORRECTOR", "LOCKED", "CONSTRAINED", "INHERIT_SPEED", "PIVOT", "ROOTED_ANIM_AF"},
     8},
};

// Registers an enumeration type and its values into out: the type's
// position, then each value's.
void RegisterEnum(dsVECTOR<animSEQ_PROP_ENUM>& list, const ENUM_TYPE& type, int32_t* out)
{
    // out must hold type.count + 1 entries: MOTION, with five values, puts the type's position in
    // motion[0] and its values' in motion[1] to motion[5].
    out[0] = animPropEnumAdd(list, type.name);
    for (int32_t i = 0; i < type.count; ++i)
        out[i + 1] = animPropEnumValueAdd(list, type.name, type.values[i]);
}

// Moves name to the end of the list when it is there.
void MoveToEnd(dsVECTOR<dsSTRING>& list, int32_t at)
{
    if (at < 0)
        return;
    // Copied, since Erase removes the element before Push needs its text. Names behind it move
    // down by one, so positions taken earlier go stale.
    const dsSTRING name = list[at];
    list.Erase(at);
    list.Push(name);
}

bool TplFlagsIs(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Clears before it sets, so a bit in both masks ends up set; word 0x21 with on 0 and off 0x20
// becomes 0x01.
void SetBits(uint32_t& word, uint32_t on, uint32_t off) { word = (word & ~off) | on; }

}   // namespace

float animRootDisplacement(const m3dANIM_RANGE* sequence)
{
    // The negated >= turns away a NaN duration as well.
    if (!sequence || !sequence->IsValid() || !(sequence->duration >= kMinRootLength))
        return 0.0f;
    const m3dANIM_CHANNEL* root = sequence->GetRootChannel();
    if (!root || !(root->flags & objTRACK_POS))
        return 0.0f;
    m3dV from, to;
    root->SamplePosition(sequence->startFrame, false, from);
    root->SamplePosition(sequence->endFrame, false, to);
    // Only the two end positions count, so a root that walks out and returns gives 0. An offset of
    // (3, 0, 4) gives 5; exactly 1.0 is kept.
    const m3dV d{to.x - from.x, to.y - from.y, to.z - from.z};
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return distance < kMinRootDistance ? 0.0f : distance;
}

float animRootSpeed(const m3dANIM_RANGE* sequence)
{
    const float displacement = animRootDisplacement(sequence);
    // A positive displacement implies a duration of at least 0.01, so the division cannot meet
    // zero; 5 units over 2 seconds give 2.5.
    return displacement > 0.0f ? displacement / sequence->duration : 0.0f;
}

// Works in two passes: the names are added, the computed ones move to the end, then bool and float
// positions are looked up again because the move shifts them. String and enumeration positions
// stay valid, as those lists are not reordered.
animTPL_FLAGS::animTPL_FLAGS()
{
    // The base schema's names first, as its own registration makes them.
    layerId = animPropNameAdd(stringNames, "LAYER_ID");
    animPropNameAdd(boolNames, "IS_FAKE");
    animPropNameAdd(boolNames, "IS_FAKE_SET");
    animPropNameAdd(floatNames, "TIME_LEN");

    int32_t* const bools[] = {&useCameraLoc,
                              &useCameraLocAsRoot,
                              &rotROnly,
                              &posROnly,
                              &upRotROnly,
                              &upRotByAf,
                              &stepTurns,
                              &handPlacement,
                              &wpnAimOrient,
                              &wlnMode,
                              &handleTurnStart,
                              &handleTurnStop,
                              &enableAdditionalPose,
                              &enableAdditionalLayers,
                              &enableChangeWpn,
                              &additiveToChannel,
                              &wpnChannelAnim};
    for (size_t i = 0; i < sizeof(bools) / sizeof(bools[0]); ++i)
        *bools[i] = animPropNameAdd(boolNames, kBoolNames[i]);
    procAnimSet = animPropNameAdd(stringNames, "PROC_ANIM_SET");
    onOffProcAnim = animPropNameAdd(boolNames, "ON_OFF_PROC_ANIM");
    cameraPreset = animPropNameAdd(stringNames, "CAMERA_PRESET");
    shakePreset = animPropNameAdd(stringNames, "SHAKE_PRESET");
    layerIdCopy = animPropNameAdd(stringNames, "LAYER_ID");
    playRate = animPropNameAdd(floatNames, "PLAY_RATE");
    playRateMp = animPropNameAdd(floatNames, "PLAY_RATE_MP");
    linearSpeed = animPropNameAdd(floatNames, "LINEAR_SPEED");
    turnSpeed = animPropNameAdd(floatNames, "TURN_SPEED");
    linearDist = animPropNameAdd(floatNames, "LINEAR_DIST");
    keepLinSpeed = animPropNameAdd(boolNames, "KEEP_LIN_SPEED");
    rootMove = animPropNameAdd(boolNames, "ROOT_MOVE");
    terminal = animPropNameAdd(boolNames, "TERMINAL");
    selfDestroyer = animPropNameAdd(boolNames, "SELF_DESTROYER");
    RegisterEnum(enums, kEnums[0], cycling);
    RegisterEnum(enums, kEnums[1], motion);
    RegisterEnum(enums, kEnums[2], direction);
    RegisterEnum(enums, kEnums[3], shootingType);
    RegisterEnum(enums, kEnums[4], hitType);
    RegisterEnum(enums, kEnums[5], itrcType);

    // The computed names go last: "IS_FAKE", "IS_FAKE_SET", "TIME_LEN".
    MoveToEnd(boolNames, animFindIsFake(boolNames));
    // Searched after the first move, when IS_FAKE_SET has slid from 1 to 0. Moving it second
    // leaves IS_FAKE at 22 and IS_FAKE_SET at 23.
    MoveToEnd(boolNames, animFindIsFakeSet(boolNames));
    MoveToEnd(floatNames, animFindNameFrom(floatNames, "TIME_LEN", 0));
    boolNames.ShrinkToFit();
    floatNames.ShrinkToFit();
    // Positions after the move.
    for (size_t i = 0; i < sizeof(bools) / sizeof(bools[0]); ++i)
        *bools[i] = animPropNameFind(boolNames, kBoolNames[i]);
    // Two bool names left the front, so ON_OFF_PROC_ANIM drops from 19 to 17; one float name did,
    // so PLAY_RATE drops from 1 to 0.
    onOffProcAnim = animPropNameFind(boolNames, "ON_OFF_PROC_ANIM");
    keepLinSpeed = animPropNameFind(boolNames, "KEEP_LIN_SPEED");
    rootMove = animPropNameFind(boolNames, "ROOT_MOVE");
    terminal = animPropNameFind(boolNames, "TERMINAL");
    selfDestroyer = animPropNameFind(boolNames, "SELF_DESTROYER");
    playRate = animPropNameFind(floatNames, "PLAY_RATE");
    playRateMp = animPropNameFind(floatNames, "PLAY_RATE_MP");
    linearSpeed = animPropNameFind(floatNames, "LINEAR_SPEED");
    turnSpeed = animPropNameFind(floatNames, "TURN_SPEED");
    linearDist = animPropNameFind(floatNames, "LINEAR_DIST");
    ResolveDerived();
}

// A function-local static is initialised once even when several threads make the first call
// together.
const animTPL_FLAGS& animTPL_FLAGS::Get()
{
    // Never destroyed: records may be finished by code that runs at exit.
    static const animTPL_FLAGS* schema = new animTPL_FLAGS();
    return *schema;
}

void animTPL_FLAGS::Finish(animSEQ_PROPS& record) const
{
    m3dANIM_RANGE* s = record.sequence;
    if (!s)
        return;
    // The base finish runs first, so the bits below mirror the record as that leaves it.
    animSEQ_PROP_NAMES::Finish(record);
    const struct {
        int32_t index;
        uint32_t bit;
    } mirrored[] = {
        {rootMove, animSEQ_ROOT_MOVE}, {terminal, animSEQ_TERMINAL}, {selfDestroyer, animSEQ_SELF_DESTROYER}};
    // Each bit is cleared and then set from the record, so a false parameter also removes a bit
    // the sequence already had.
    for (const auto& m : mirrored)
        SetBits(s->flags, record.values.GetBool(m.index) ? m.bit : 0u, m.bit);
    record.SetFloat(linearDist, animRootDisplacement(s));
    SetCyclingBits(record, s->flags);
}

void animTPL_FLAGS::SetCyclingBits(const animSEQ_PROPS& record, uint32_t& flags) const
{
    // The byte is the value's place in kEnums[0], so reordering that row changes these cases. 255,
    // unset, reaches default, which clears both bits.
    switch (record.values.GetByte(cycling[0])) {
    case 0: SetBits(flags, animSEQ_CYCLIC, animSEQ_NON_CYCLIC); break;
    case 1: SetBits(flags, animSEQ_NON_CYCLIC, animSEQ_CYCLIC); break;
    case 2: SetBits(flags, animSEQ_REPLAY_CYCLIC, animSEQ_CYCLIC | animSEQ_NON_CYCLIC); break;
    default: SetBits(flags, 0u, animSEQ_CYCLIC | animSEQ_NON_CYCLIC); break;
    }
}

void animTPL_FLAGS::OnString(const char* key, const char* value, animSEQ_PROPS& record) const
{
    // These two values stand for no id: the null id is stored and the base handler is skipped.
    // strcmp needs key and value to be non-null.
    if ((TplFlagsIs(key, "PROC_ANIM_SET") && TplFlagsIs(value, "_BY_STATE_")) ||
        (TplFlagsIs(key, "CAMERA_PRESET") && TplFlagsIs(value, "UNDEFINED"))) {
        record.SetString(animPropNameFind(stringNames, key), dsSTRID());
        return;
    }
    animSEQ_PROP_NAMES::OnString(key, value, record);
}

void animTPL_FLAGS::OnEnum(const char* key, const char* value, animSEQ_PROPS& record) const
{
    animSEQ_PROP_NAMES::OnEnum(key, value, record);
    // The speed replaces whatever LINEAR_SPEED held, with 0 too when the root has no displacement
    // or the record no sequence.
    if ((TplFlagsIs(key, "ITRC_TYPE") && TplFlagsIs(value, "INHERIT_SPEED")) ||
        (TplFlagsIs(key, "MOTION") && TplFlagsIs(value, "LOOP")))
        record.SetFloat(linearSpeed, animRootSpeed(record.sequence));
}
