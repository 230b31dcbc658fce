/*
 * Answers questions about a body from the template properties of the animations its parts are
 * playing. bodyLayerAt turns a part index into a layer, bodyVisitLayers walks the playing ones,
 * and the bodyTpl readers fetch a property or a fallback when there is none. The bfsmBODY queries
 * build on these in two ways: some read a single layer, with layer 0 as the main one, while others
 * combine all playing layers by test, by flags or by weight. Nothing is cached here, so an answer
 * holds for the moment of the call.
 */
#include "engine/body/bsm_body_layers.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

bool bodyTplBool(const animSEQ_PROPS* props, int32_t slot) { return props && slot >= 0 && props->values.GetBool(slot); }

// A missing record or a negative slot reads as 0, which the caller can't tell from a stored 0; the
// bool and id readers fall back likewise to false and an empty id.
float bodyTplFloat(const animSEQ_PROPS* props, int32_t slot)
{
    return props && slot >= 0 ? props->values.GetFloat(slot) : 0.0f;
}

dsSTRID bodyTplId(const animSEQ_PROPS* props, int32_t slot)
{
    return props && slot >= 0 ? props->values.GetStrId(slot) : dsSTRID();
}

namespace {

// The value's position among the type's values: the row holds the type's
// position, then its values'.
template <int32_t N>
uint8_t EnumPosition(const animSEQ_PROPS& props, const int32_t (&row)[N])
{
    // The byte is matched against the row's values, not used as an index. With the row {7, 3, 5,
    // 9}, a byte of 5 in slot 7 matches at i = 2 and gives position 1. If a value stood twice in
    // the row, the first would win.
    const uint8_t value = props.values.GetByte(row[0]);
    for (int32_t i = 1; i < N; ++i)
        if (row[i] == value)
            return uint8_t(i - 1);
    return bodyTPL_UNSET;
}

}   // namespace

// The result is a position that can be compared with the body... constants whatever raw values the
// schema holds; bodyTPL_UNSET covers a null record, an unmatched byte and an unknown type alike.
uint8_t bodyTplEnum(const animSEQ_PROPS* props, bodyTPL_ENUM type)
{
    if (!props)
        return bodyTPL_UNSET;
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    switch (type) {
    case bodyTPL_CYCLING: return EnumPosition(*props, schema.cycling);
    case bodyTPL_MOTION: return EnumPosition(*props, schema.motion);
    case bodyTPL_DIRECTION: return EnumPosition(*props, schema.direction);
    case bodyTPL_SHOOTING_TYPE: return EnumPosition(*props, schema.shootingType);
    case bodyTPL_HIT_TYPE: return EnumPosition(*props, schema.hitType);
    case bodyTPL_ITRC_TYPE: return EnumPosition(*props, schema.itrcType);
    }
    return bodyTPL_UNSET;
}

bodyLAYER bodyLayerAt(const objBODY_SET* set, int32_t index)
{
    bodyLAYER layer;
    // The index is checked against the set before the part is fetched, so callers may pass any
    // index and a null set.
    const objBODY_PART* part = set && index >= 0 && index < set->GetPartsCount() ? set->GetPart(index) : nullptr;
    const objBODY_PLAY_RECORD* record = part ? part->GetPlayRecord() : nullptr;
    // A part that isn't playing yields the default layer, whose null properties make the readers
    // give their fallbacks. bodyVisitLayers recognises it by its index.
    if (!record || !record->active || !record->key.IsValid())
        return layer;
    layer.index = index;
    layer.props = set->GetTemplateProps(record->key);
    layer.record = record;
    layer.weight = part->GetBlendWeight();
    return layer;
}

void bodyVisitLayers(const objBODY_SET* set, bodyLAYER_VISITOR& visitor)
{
    // Layers are visited in ascending part order, and a null set visits none.
    for (int32_t i = 0; set && i < set->GetPartsCount(); ++i)
        if (const bodyLAYER layer = bodyLayerAt(set, i); layer.index >= 0)
            visitor.Visit(layer);
}

// --- the body's layer queries --------------------------------------------------------------

namespace {

// The mean of the instance's three scale factors; 1 without an instance.
float MeanScale(objINSTANCE* instance)
{
    if (!instance)
        return 1.0f;
    const m3dV s = instance->GetScale();
    return (s.x + s.y + s.z) * 0.33333334f;
}

// Whether some (every) layer that plays answers true to the test.
template <class TEST>
bool AnyLayer(const objBODY_SET* set, TEST test)
{
    struct VISITOR final : bodyLAYER_VISITOR {
        explicit VISITOR(TEST& t) : test(t) {}
        // Once a layer has passed, the short circuit keeps the test from running again, though the
        // walk itself goes on to the last layer. A test must therefore not count on seeing each
        // layer.
        void Visit(const bodyLAYER& layer) override { found = found || test(layer); }
        TEST& test;
        bool found = false;
    } visitor(test);
    bodyVisitLayers(set, visitor);
    return visitor.found;
}

template <class TEST>
bool EveryLayer(const objBODY_SET* set, TEST test)
{
    // Every layer passes when none fails, so with no playing layer, or no instance, the answer is
    // true, while AnyLayer answers false.
    return !AnyLayer(set, [&](const bodyLAYER& layer) { return !test(layer); });
}

}   // namespace

const objBODY_SET* bfsmBODY::GetAnimSet() const
{
    const objINSTANCE* instance = GetInstance();
    return instance ? anmGetBodySet(instance) : nullptr;
}

bodyLAYER bfsmBODY::GetLayer(int32_t layer) const { return bodyLayerAt(GetAnimSet(), layer); }

bool bfsmBODY::GetLayerBool(int32_t slot, int32_t layer) const { return bodyTplBool(GetLayer(layer).props, slot); }

float bfsmBODY::GetLayerFloat(int32_t slot, int32_t layer) const { return bodyTplFloat(GetLayer(layer).props, slot); }

dsSTRID bfsmBODY::GetLayerId(int32_t slot, int32_t layer) const { return bodyTplId(GetLayer(layer).props, slot); }

uint8_t bfsmBODY::GetLayerEnum(bodyTPL_ENUM type, int32_t layer) const
{
    return bodyTplEnum(GetLayer(layer).props, type);
}

uint32_t bfsmBODY::GetStepTurns() const { return GetLayerBool(animTPL_FLAGS::Get().stepTurns) ? 64u : 0u; }

bool bfsmBODY::AnyLayerBool(int32_t slot, bool value) const
{
    // A playing layer without properties reads as false, so it counts as a match when the wanted
    // value is false.
    return AnyLayer(GetAnimSet(), [&](const bodyLAYER& layer) { return bodyTplBool(layer.props, slot) == value; });
}

bool bfsmBODY::EveryLayerBool(int32_t slot, bool value) const
{
    return EveryLayer(GetAnimSet(), [&](const bodyLAYER& layer) { return bodyTplBool(layer.props, slot) == value; });
}

bool bfsmBODY::AnyLayerEnum(bodyTPL_ENUM type, uint8_t value) const
{
    return AnyLayer(GetAnimSet(), [&](const bodyLAYER& layer) { return bodyTplEnum(layer.props, type) == value; });
}

bool bfsmBODY::LayersIdEqual(int32_t slot, dsSTRID value, bool every) const
{
    const auto equal = [&](const bodyLAYER& layer) { return bodyTplId(layer.props, slot) == value; };
    return every ? EveryLayer(GetAnimSet(), equal) : AnyLayer(GetAnimSet(), equal);
}

m3dV bfsmBODY::GetAnimVelocity(const m3dV& forward, const m3dV& up) const
{
    struct VISITOR final : bodyLAYER_VISITOR {
        void Visit(const bodyLAYER& layer) override
        {
            if (bodyTplEnum(layer.props, bodyTPL_MOTION) != bodyMOTION_LOOP)
                return;
            m3dV direction;
            switch (bodyTplEnum(layer.props, bodyTPL_DIRECTION)) {
            case bodyDIRECTION_FRONT:
            case bodyDIRECTION_PAN_360: direction = forward; break;
            case bodyDIRECTION_BACK: direction = forward * -1.0f; break;
            // With up (0, 1, 0) and forward (0, 0, 1) this gives (1, 0, 0). The side vectors have
            // unit length only if forward and up are perpendicular unit vectors.
            case bodyDIRECTION_LEFT: direction = m3dV::Cross(up, forward); break;
            case bodyDIRECTION_RIGHT: direction = m3dV::Cross(forward, up); break;
            // A layer with another direction, or none, adds nothing to the sum.
            default: return;
            }
            sum += direction * (bodyTplFloat(layer.props, animTPL_FLAGS::Get().linearSpeed) * layer.weight);
        }
        m3dV forward, up;
        m3dV sum{0.0f, 0.0f, 0.0f};
    } visitor;
    visitor.forward = forward;
    visitor.up = up;
    bodyVisitLayers(GetAnimSet(), visitor);
    return visitor.sum * MeanScale(GetInstance());
}

// Flags only accumulate over the layers: a layer that disables shooting doesn't take away the bits
// another one has set.
uint32_t bfsmBODY::GetShootingFlags() const
{
    struct VISITOR final : bodyLAYER_VISITOR {
        void Visit(const bodyLAYER& layer) override
        {
            switch (bodyTplEnum(layer.props, bodyTPL_SHOOTING_TYPE)) {
            case bodySHOOTING_UNDEFINED: flags |= bfsmMOVER_SHOOT_PART | bfsmMOVER_SHOOT_UNDEFINED; break;
            case bodySHOOTING_DISABLED: flags |= bfsmMOVER_SHOOT_DISABLED | bfsmMOVER_SHOOT_UNDEFINED; break;
            case bodySHOOTING_FREE:
            case bodySHOOTING_AIMED:
            case bodySHOOTING_LIMITED: flags |= bfsmMOVER_SHOOT_PART; break;
            case bodySHOOTING_SHOOTING:
                flags |= bfsmMOVER_SHOOT_PART;
                total += layer.weight;
                break;
            case bodySHOOTING_ACTION_FRAME:
                flags |= bfsmMOVER_SHOOT_PART | bfsmMOVER_SHOOT_NOW | bfsmMOVER_SHOOT_ACTION_FRAME;
                break;
            default: break;
            }
            // The weight is summed across shooting layers, so two at 0.4 reach 0.8 and count as
            // shooting now, though neither would alone. An action-frame layer sets the same bit
            // whatever its weight.
            if (total > 0.7f)
                flags |= bfsmMOVER_SHOOT_NOW;
        }
        uint32_t flags = 0;
        float total = 0.0f;
    } visitor;
    bodyVisitLayers(GetAnimSet(), visitor);
    return visitor.flags;
}

bodyMOVE_STATUS bfsmBODY::GetMoveStatus(float dt) const
{
    bodyMOVE_STATUS status;
    // Only the main layer decides the status; if it isn't playing, its type is unset and the
    // default status goes back.
    const animSEQ_PROPS* props = GetLayer(0).props;
    const uint8_t type = bodyTplEnum(props, bodyTPL_ITRC_TYPE);
    if (type == bodyTPL_UNSET)
        return status;
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    const float turnSpeed = bodyTplFloat(props, schema.turnSpeed);
    const auto modes = [&](uint8_t a, uint8_t b) {
        status.mode[0] = a;
        status.mode[1] = b;
    };
    switch (type) {
    case bodyITRC_LOCKED: status.speed = turnSpeed; break;
    case bodyITRC_CONSTRAINED: modes(2, 2); break;
    case bodyITRC_FREE_CORRECTOR: modes(3, 3); break;
    case bodyITRC_FREE: modes(0, 0); break;
    case bodyITRC_PIVOT:
        modes(4, 4);
        status.speed = turnSpeed;
        // Without the pivot node hasPivot keeps its initial value, so callers have to check it
        // before they use the matrix.
        if (m3dOBJECT* pivot = GetNode(bfsmNODE_PIVOT_TURN))
            status.hasPivot = pivot->GetWorldMatrix(GetInstance(), &status.pivot);
        break;
    case bodyITRC_ROOTED_ANIM_AF: modes(1, 0); break;
    case bodyITRC_INHERIT_SPEED: {
        // This is the distance covered in one step, not a speed per second: 3 units a second at
        // scale 1 and dt 0.05 gives 0.15.
        status.linearSpeed = bodyTplFloat(props, schema.linearSpeed) * MeanScale(GetInstance()) * dt;
        status.turnSpeed = turnSpeed;
        const m3dANIM_RANGE* sequence = props->sequence;
        // The sequence's length is counted in steps of dt: 2 seconds at 0.05 gives 40. The test on
        // dt avoids a division by zero and yields 0 instead.
        status.length = sequence && dt > 0.0f ? sequence->duration / dt : 0.0f;
        break;
    }
    default: break;
    }
    return status;
}

namespace {

// Rows hold the axes and the position: the aim frame takes row 1 as up, row 2 as forward and row 3
// as the position.
m3dV MatrixRow(const m3dMATR& m, int32_t row) { return m3dV{m.m[row][0], m.m[row][1], m.m[row][2]}; }

// v turned about the unit axis by the angle (Rodrigues).
m3dV TurnAbout(const m3dV& v, const m3dV& axis, float degrees)
{
    // The axis must have unit length, or the result is distorted. A turn of 90 degrees about (0,
    // 1, 0) takes (0, 0, 1) to (1, 0, 0), so positive angles turn forward towards the left.
    const float radians = degrees * 0.017453292f;
    const float c = std::cos(radians), s = std::sin(radians);
    const float along = v.x * axis.x + v.y * axis.y + v.z * axis.z;
    const m3dV cross{axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x};
    return v * c + cross * s + axis * (along * (1.0f - c));
}

}   // namespace

// Builds the two aim rays in stages, where later ones override earlier ones: first the matrix and
// angle, then the procedural entry's limits and height, and last the main layer's mode and
// direction. The order matters, since the last stage replaces positions that already include the
// height.
void bfsmBODY::GetAimFrame(bodyAIM_RAY& origin, bodyAIM_RAY& up, dsSTRID procSet, const m3dMATR& fallback,
                           const m3dMATR& m, float angleDegrees) const
{
    const m3dV position = MatrixRow(m, 3);
    const m3dV upAxis = MatrixRow(m, 1);
    m3dV forward = MatrixRow(m, 2);
    if (std::fabs(angleDegrees) > 1e-6f)
        forward = TurnAbout(forward, upAxis, angleDegrees);
    const bool humanoid = (GetParams().behaviour & bfsmBODY_PARAMS::kNotHumanoid) == 0;
    // A body that isn't humanoid takes its position from the fallback matrix, but its directions
    // still come from `m`.
    origin.position = humanoid ? position : MatrixRow(fallback, 3);
    origin.direction = forward;
    up.direction = upAxis;
    float height = kAimHeight;
    origin.limitMin = origin.limitMax = up.limitMin = up.limitMax = 0.0f;
    static const dsSTRID kOff("OFF");
    const objBODY_SET* set = GetAnimSet();
    // An invalid id, "OFF" or a set without such an entry leaves all limits at 0 and the default
    // height.
    const animPROC_ANIM* entry = set && procSet.IsValid() && !(procSet == kOff) ? set->FindProcAnim(procSet) : nullptr;
    if (entry) {
        origin.limitMin = entry->panMin;
        origin.limitMax = entry->panMax;
        up.limitMin = entry->tiltMin;
        up.limitMax = entry->tiltMax;
        // A negative base height in the entry means it sets none, so kAimHeight stays.
        if (entry->heightBase >= 0.0f)
            height = entry->heightBase;
    }
    // The lift goes along the body's own up axis, so it stays right for a tilted body; both rays
    // then start at the same point.
    origin.position = origin.position + upAxis * height;
    up.position = origin.position;

    const bodyLAYER main = GetLayer(0);
    if (!main.props)
        return;
    const bool wln = bodyTplBool(main.props, animTPL_FLAGS::Get().wlnMode);
    // In this mode the rays start at the position of `m` itself, which drops both the height and
    // the fallback position.
    if (wln) {
        origin.position = position;
        up.position = position;
    }
    const uint8_t direction = bodyTplEnum(main.props, bodyTPL_DIRECTION);
    if (direction == bodyDIRECTION_PAN_360) {
        const m3dANIM_RANGE* sequence = main.props->sequence;
        const float f =
            sequence && sequence->duration > 0.0f && main.record ? main.record->time / sequence->duration : 0.0f;
        // The pan follows the fraction of the sequence played: 0.25 gives -90 degrees and 0.75
        // gives 90. At the middle it jumps from -180 to 180, which is the same heading, so the aim
        // doesn't jump. The clamp bounds the angle when the time lies outside the sequence.
        const float pan = std::clamp(f < 0.5f ? -360.0f * f : 360.0f * (1.0f - f), -180.0f, 180.0f);
        origin.direction = TurnAbout(origin.direction, upAxis, pan);
    } else if (direction == bodyDIRECTION_AIM_PIVOT) {
        m3dMATR node;
        // If the node or its matrix can't be had, the positions worked out above stay.
        if (m3dOBJECT* pivot = GetNode(bfsmNODE_AIM_PIVOT); pivot && pivot->GetWorldMatrix(GetInstance(), &node)) {
            origin.position = MatrixRow(node, 3);
            up.position = origin.position;
            // A humanoid outside this mode keeps the up axis of `m`; the others take the node's.
            // The aim direction isn't taken from the node in either case.
            if (wln || !humanoid)
                up.direction = MatrixRow(node, 1);
        }
    }
}
