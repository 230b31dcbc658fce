/*
 * Carries script calls to a body property. The operations come first, as propBODY_FSM methods:
 * they resolve named objects through gsOBJ_PATH and then write to the shared body data, the mover
 * or the collision parameters, or send an event to the state machine. After them come thin
 * adapters that unpack the script arguments by position. Call finds the body behind the calling
 * object and runs the adapter on it, and bsmBindBodyNatives registers the list that
 * FillBodyNatives fills. A signature, its slot number and the positions its adapter reads have to
 * agree, so change them together.
 */
#include "engine/body/bsm_script.h"

#include <cstring>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/prop_find.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/attack/dmg_hit_strength.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_prop.h"
#include "engine/ds/ds_handle.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/ssl/ssl_native_list.h"

// --- the operations ---------------------------------------------------------------------------

bool propBODY_FSM::IsA(const char* type) const
{
    const iaIACTOR* owner = GetOwner();
    // A null type or a body without an owner answers false, as does a name other than the two
    // below; the comparison is case sensitive.
    if (!type || !owner)
        return false;
    if (std::strcmp(type, "ai") == 0)
        return aiIsBrain(owner);
    if (std::strcmp(type, "player") == 0)
        return sysIsLocalPlayer(owner);
    return false;
}

// Sets both hands in one call: a name that does not resolve on the actor's instance gives that
// hand a null target, so naming just the left node passes the left matrix and null. When the actor
// is no entity with an instance, or the body has no animation part, the method returns before
// touching the targets.
void propBODY_FSM::SetHandPlacement(iaIACTOR* actor, const char* left, const char* right)
{
    auto* entity = dynamic_cast<entENTITY*>(actor);
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    auto* part = m_body ? bfsmAnimPartOf(m_body->GetMover().anim.Get()) : nullptr;
    if (!instance || !part)
        return;
    gsOBJ_PATH leftPath;
    gsOBJ_PATH rightPath;
    m3dMATR leftMatrix;
    m3dMATR rightMatrix;
    const bool hasLeft = leftPath.SetByNodeName(instance, left ? left : "") && leftPath.GetMatrix(leftMatrix);
    const bool hasRight = rightPath.SetByNodeName(instance, right ? right : "") && rightPath.GetMatrix(rightMatrix);
    // The matrices are locals, so these pointers are good for the length of this call.
    part->SetHandTargets(hasLeft ? &leftMatrix : nullptr, hasRight ? &rightMatrix : nullptr);
}

void propBODY_FSM::ResetBlending()
{
    objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr;
    if (objBODY_SET* set = instance ? anmGetBodySet(instance) : nullptr)
        set->Apply(animCMD_RESET());
}

// Adds to the speed accumulator instead of setting it, so several calls before it is consumed sum
// up. The named object gives just the direction: a forward of (0, 0, 1) and an amount of 3 add (0,
// 0, 3). A name that does not resolve adds nothing.
void propBODY_FSM::ApplyVelocity2Body(const char* nameDir, float amount)
{
    bfsmBODY_DATA* data = GetBodyData();
    gsOBJ_PATH path;
    m3dV forward;
    if (!data || !nameDir || !path.SetByPath(nameDir) || !path.GetForward(forward))
        return;
    forward.NormalizeOrUp();
    data->move.speedAccumulator = data->move.speedAccumulator + forward * amount;
}

void propBODY_FSM::TransportTo(const char* placeName)
{
    gsOBJ_PATH path;
    m3dMATR matrix;
    if (!placeName || !path.SetByPath(placeName) || !path.GetMatrix(matrix))
        return;
    // The body is not moved here; the reset event carries the placement to its handlers. Row 3 of
    // the matrix is the position, row 2 the forward direction and row 1 the up axis, so swapping
    // rows would turn the body wrongly.
    bfsmPOS_DIR record;
    record.position = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    record.direction = {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
    record.up = {matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    Notify(fsmGetResetEventId(), &record);
}

void propBODY_FSM::SetChar2CharCdtMode(bool affect, bool affected)
{
    if (bfsmBODY_DATA* data = GetBodyData()) {
        data->states.char2charAffect = affect;
        data->states.char2charAffected = affected;
    }
}

// The track is resolved before the mover is touched, so a name that is not found leaves a ride in
// progress as it was.
void propBODY_FSM::StartRide(const char* trackName, bool keepOrientation)
{
    gsOBJ_PATH track;
    if (!m_body || !trackName || !track.SetByPath(trackName))
        return;
    m_body->GetMover().StartRide(track, keepOrientation);
}

void propBODY_FSM::StopRide()
{
    if (m_body)
        m_body->GetMover().EndRide();
}

bool propBODY_FSM::IsRiding() const { return m_body && m_body->GetMover().IsRiding(); }

dsSTRING propBODY_FSM::GetRideActorName()
{
    if (!m_body)
        return dsSTRING();
    const gsOBJ_PATH& track = m_body->GetMover().GetRideTrack();
    // The track object can be destroyed during a ride, so its instance is asked for only after the
    // liveness test. A dead track, or one without an entity, gives an empty name.
    objINSTANCE* instance = track.IsInstanceAlive() ? track.GetInstance() : nullptr;
    const entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    return entity ? entity->GetName() : dsSTRING();
}

// Unlike GetRideActorName this takes the name from the mover and does not go through the track's
// instance.
dsSTRING propBODY_FSM::GetRideObjName()
{
    if (!m_body)
        return dsSTRING();
    return m_body->GetMover().GetRideTrackName();
}

// A call without the argument arrives as 0, because Flt fills in 0 for a missing value, and so
// gets the half second: 2 gives 2, while 0 and -1 give 0.5.
void propBODY_FSM::TurnOffFalling(float seconds)
{
    // Also for a NaN time.
    m_fallOffTime = seconds >= 1e-6f ? seconds : 0.5f;
}

// bfsmANIM_MANUAL_STATE::Update writes 1 to this same field whenever it pushes a request, so a
// rate set here does not last through that state.
void propBODY_FSM::SetAnimBodyPlayerRate(float rate)
{
    if (bfsmBODY_DATA* data = GetBodyData())
        data->scale[0] = rate;
}

// Changes one field on a copy of the current parameters and puts the whole set back, so a radius
// set earlier by SetRadCdtAnim survives, and the other way round.
void propBODY_FSM::SetRadCdt(float radius)
{
    if (!m_body)
        return;
    cdtCHAR_PARAMS params = m_body->GetCdtParams();
    params.radCdt = radius;
    m_body->SetCdtParams(params);
}

void propBODY_FSM::SetRadCdtAnim(float radius)
{
    if (!m_body)
        return;
    cdtCHAR_PARAMS params = m_body->GetCdtParams();
    params.radCdtAnim = radius;
    m_body->SetCdtParams(params);
}

// Puts back the whole collision set from the body's own parameters, which undoes both SetRadCdt
// and SetRadCdtAnim at once.
void propBODY_FSM::RestoreCdtParams()
{
    if (m_body)
        m_body->SetCdtParams(m_body->GetParams().cdt);
}

void propBODY_FSM::PassSpecialConstraints(bool pass)
{
    if (bfsmBODY_DATA* data = GetBodyData())
        data->states.passSpecialConstraints = pass;
}

// Packs the hit into one record, sends it to the state machine and answers whether a state marked
// it handled. Both strength and damage may be null here: a null strength adds no tags, and a null
// damage is passed on as it is.
bool propBODY_FSM::ApplyHit(dsSTRID eventId, const dmgHIT_STRENGTH* strength, const dmgSIMPLE_DAMAGE* damage,
                            bool addLowSpec)
{
    bfsmHIT_RECORD record;
    record.damage = damage;
    if (strength)
        for (dsSTRID tag : strength->GetTags())
            record.AddStrength(tag);
    static const dsSTRID low("low");
    static const dsSTRID lowSpec("low_spec");
    // A hit already tagged "low" does not get "low_spec" as well. With addLowSpec, no tags become
    // {low_spec}, {low} stays {low}, and {high} would become {high, low_spec}.
    if (addLowSpec && !record.HasStrength(low))
        record.AddStrength(lowSpec);
    SendEvent(eventId, &record);
    // A state that did not take the hit but asked for a reaction hears it again.
    if (!record.handled && record.reaction.IsValid())
        SendEvent(eventId, &record);
    return record.handled;
}

// Wounds ask for the extra "low_spec" tag; ApplyDeath2Body does not, so a death hit carries
// exactly the tags of its strength.
bool propBODY_FSM::ApplyWound2Body(const dmgHIT_STRENGTH* strength, const dmgSIMPLE_DAMAGE* damage)
{
    return ApplyHit(bsmGetHitWoundingEventId(), strength, damage, true);
}

bool propBODY_FSM::ApplyDeath2Body(const dmgHIT_STRENGTH* strength, const dmgSIMPLE_DAMAGE* damage)
{
    return ApplyHit(bsmGetHitDeathEventId(), strength, damage, false);
}

// With no strength given, ApplyWound2Body sends a record whose single tag is "low_spec". The
// handled answer is dropped, so the caller does not learn whether a state took the wound.
void bsmWoundBody(iaIACTOR& owner, const dmgSIMPLE_DAMAGE& damage)
{
    if (auto* body = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(owner.GetContainer())))
        body->ApplyWound2Body(nullptr, &damage);
}

void propBODY_FSM::ApplyAngVelocity2Body(const m3dV& direction, float amount)
{
    m3dV unit = direction;
    bfsmBODY_DATA* data = GetBodyData();
    if (data && unit.Normalize())
        data->move.angularAccumulator = data->move.angularAccumulator + direction * amount;
}

void propBODY_FSM::ApplyLinVelocity2Body(const m3dV& direction, float amount)
{
    m3dV unit = direction;
    bfsmBODY_DATA* data = GetBodyData();
    if (data && unit.Normalize())
        data->move.speedAccumulator = data->move.speedAccumulator + direction * amount;
}

// --- the natives ------------------------------------------------------------------------------

namespace {

using ARGS = dsDATA*;

// The body property a call reaches: the first of the calling entity's
// property tree, or the calling property itself.
template <bool ENTITY_TREE>
propBODY_FSM* BodyOf(const sslOBJ_REF& self)
{
    // The native pointer is untyped, so ENTITY_TREE has to match how the class was bound: true
    // reads it as an actor and searches from its container, false reads it as a property and
    // searches from there. Nothing at run time can tell the two apart.
    void* native = self.GetNative();
    if (!native)
        return nullptr;
    propBASE* root = ENTITY_TREE ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return dynamic_cast<propBODY_FSM*>(propFindBodyFsm(root));
}

// These readers turn a missing argument into a default (an empty string, 0 or false), so the
// adapters need no count checks of their own.
dsSTRING Str(int count, ARGS a, int i) { return a && i < count ? a[i].AsString() : dsSTRING(); }
float Flt(int count, ARGS a, int i) { return a && i < count ? a[i].AsFloat() : 0.0f; }
bool Bool(int count, ARGS a, int i) { return a && i < count && a[i].AsBool(); }

// A 3D vector argument; false for a value of another type.
bool Vec(int count, ARGS a, int i, m3dV& out)
{
    // Types are compared by the address of their descriptor. On a false return out is left
    // untouched, so the caller must not use it.
    if (!a || i >= count || a[i].GetType() != &dsGetM3dVRefType())
        return false;
    const auto* ref = static_cast<const ds_data::REF_TYPE<m3dV>*>(a[i].GetConstData());
    if (!ref || !ref->Get())
        return false;
    out = *ref->Get();
    return true;
}

// Gives null for a missing argument. The cast from the untyped native relies on the object having
// been stored as an iaIACTOR.
iaIACTOR* Actor(int count, ARGS a, int i)
{
    if (!a || i >= count)
        return nullptr;
    return static_cast<iaIACTOR*>(dsDataToSslRef(a[i]).GetNative());
}

using BODY_NATIVE = void (*)(propBODY_FSM& body, int count, ARGS a, dsDATA* result);

// The one entry point behind the bound functions: F is a template argument, so each adapter gets
// its own plain function pointer for the list. When no body is found the adapter is not run and
// the answer is a bool false, whatever type the signature declares.
template <BODY_NATIVE F, bool ENTITY_TREE>
void Call(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF /*caller*/)
{
    if (propBODY_FSM* body = BodyOf<ENTITY_TREE>(self))
        F(*body, count, arguments, result);
    else if (result)
        result->AssignBool(false);
}

// Str returns a temporary, so the character pointer lives until the end of this full expression;
// the adapters below that pass CStr() rely on the same.
void NIsA(propBODY_FSM& p, int n, ARGS a, dsDATA* r)
{
    const bool answer = p.IsA(Str(n, a, 0).CStr());
    if (r)
        r->AssignBool(answer);
}
void NSetHandPlacement(propBODY_FSM& p, int n, ARGS a, dsDATA*)
{
    p.SetHandPlacement(Actor(n, a, 0), Str(n, a, 1).CStr(), Str(n, a, 2).CStr());
}
void NResetHandPlacement(propBODY_FSM& p, int, ARGS, dsDATA*) { p.ResetHandPlacement(); }
void NResetBlending(propBODY_FSM& p, int, ARGS, dsDATA*) { p.ResetBlending(); }
void NApplyVelocity2Body(propBODY_FSM& p, int n, ARGS a, dsDATA*)
{
    // Positions follow the declared signature, where "name" is 0, so nameDir is 1 and abs is 2.
    p.ApplyVelocity2Body(Str(n, a, 1).CStr(), Flt(n, a, 2));
}
void NTransportTo(propBODY_FSM& p, int n, ARGS a, dsDATA*) { p.TransportTo(Str(n, a, 0).CStr()); }
void NSetChar2CharCdtMode(propBODY_FSM& p, int n, ARGS a, dsDATA*)
{
    p.SetChar2CharCdtMode(Bool(n, a, 0), Bool(n, a, 1));
}
void NStartRide(propBODY_FSM& p, int n, ARGS a, dsDATA*) { p.StartRide(Str(n, a, 0).CStr(), Bool(n, a, 1)); }
void NStopRide(propBODY_FSM& p, int, ARGS, dsDATA*) { p.StopRide(); }
void NGetRideActorName(propBODY_FSM& p, int, ARGS, dsDATA* r)
{
    if (r)
        r->AssignString(p.GetRideActorName());
}
void NGetRideObjName(propBODY_FSM& p, int, ARGS, dsDATA* r)
{
    if (r)
        r->AssignString(p.GetRideObjName());
}
void NTurnOffFalling(propBODY_FSM& p, int n, ARGS a, dsDATA*) { p.TurnOffFalling(Flt(n, a, 0)); }
void NSetAnimBodyPlayerRate(propBODY_FSM& p, int n, ARGS a, dsDATA*) { p.SetAnimBodyPlayerRate(Flt(n, a, 0)); }
void NSetRadCdt(propBODY_FSM& p, int n, ARGS a, dsDATA*) { p.SetRadCdt(Flt(n, a, 0)); }
void NSetRadCdtAnim(propBODY_FSM& p, int n, ARGS a, dsDATA*) { p.SetRadCdtAnim(Flt(n, a, 0)); }
void NRestoreCdtParams(propBODY_FSM& p, int, ARGS, dsDATA*) { p.RestoreCdtParams(); }
void NPassSpecialConstraints(propBODY_FSM& p, int n, ARGS a, dsDATA*) { p.PassSpecialConstraints(Bool(n, a, 0)); }
void NApplyWound2Body(propBODY_FSM& p, int n, ARGS a, dsDATA* r)
{
    // Either argument may be missing and then goes in as null, which ApplyHit accepts.
    const bool handled = p.ApplyWound2Body(a && n > 0 ? dmgHitStrengthOf(a[0]) : nullptr,
                                           a && n > 1 ? dmgSimpleDamageOf(a[1]) : nullptr);
    if (r)
        r->AssignBool(handled);
}
void NApplyDeath2Body(propBODY_FSM& p, int n, ARGS a, dsDATA* r)
{
    const bool handled = p.ApplyDeath2Body(a && n > 0 ? dmgHitStrengthOf(a[0]) : nullptr,
                                           a && n > 1 ? dmgSimpleDamageOf(a[1]) : nullptr);
    if (r)
        r->AssignBool(handled);
}
void NApplyAngVelocity2Body(propBODY_FSM& p, int n, ARGS a, dsDATA*)
{
    m3dV direction;
    // A first argument that is not a 3D vector leaves the body's accumulators alone.
    if (Vec(n, a, 0, direction))
        p.ApplyAngVelocity2Body(direction, Flt(n, a, 1));
}
void NApplyLinVelocity2Body(propBODY_FSM& p, int n, ARGS a, dsDATA*)
{
    m3dV direction;
    if (Vec(n, a, 0, direction))
        p.ApplyLinVelocity2Body(direction, Flt(n, a, 1));
}

// Registers both forms of the call, entity first and property second; sslAddNative takes them in
// that order. The number becomes a byte offset into scriptNumbers: number 5 gives 4 * 5 = 20.
template <BODY_NATIVE F>
void Add(sslNATIVE_LIST& list, int number, const char* signature)
{
    sslAddNative(list, &Call<F, true>, &Call<F, false>, sizeof(int32_t) * size_t(number), signature);
}

// An event has a declaration and a slot but no function, since nothing native answers it.
void AddEvent(sslNATIVE_LIST& list, int number, const char* signature)
{
    sslAddNative(list, nullptr, nullptr, sizeof(int32_t) * size_t(number), signature);
}

// The numbers run from 0 to 23 without gaps or repeats, events included. A new declaration needs
// the next free number and room in the description's scriptNumbers; reusing a number would make
// two declarations share one slot.
void FillBodyNatives(sslNATIVE_LIST& list)
{
    Add<&NIsA>(list, 0, "IsA(type : string) : bool");
    Add<&NSetHandPlacement>(
        list, 1, "SetHandPlacement(actor : object , nameLocLeftTarget : string, nameLocRightTarget : string)");
    Add<&NResetHandPlacement>(list, 2, "ResetHandPlacement()");
    Add<&NResetBlending>(list, 3, "ResetBlending()");
    Add<&NApplyVelocity2Body>(
        list, 4,
        "ApplyVelocity2Body(name : string = \"null\", nameDir : string = \"null\", abs : float = 0, angular : "
        "float = 0)");
    Add<&NTransportTo>(list, 5, "TransportTo(placeObjName : string)");
    Add<&NSetChar2CharCdtMode>(list, 6, "SetChar2CharCdtMode(isAffect: bool, isAffected: bool)");
    Add<&NStartRide>(list, 7, "StartRide(trkName : string, keepOrient: bool)");
    Add<&NStopRide>(list, 8, "StopRide()");
    Add<&NGetRideActorName>(list, 9, "GetRideActorName() : string");
    Add<&NGetRideObjName>(list, 10, "GetRideObjName() : string");
    Add<&NTurnOffFalling>(list, 11, "TurnOffFalling(time : float = 0)");
    Add<&NSetAnimBodyPlayerRate>(list, 12, "SetAnimBodyPlayerRate(playRate : float)");
    Add<&NSetRadCdt>(list, 13, "SetRadCdt(rad: float)");
    Add<&NSetRadCdtAnim>(list, 14, "SetRadCdtAnim(rad: float)");
    Add<&NRestoreCdtParams>(list, 15, "RestoreCdtParams()");
    Add<&NPassSpecialConstraints>(list, 16, "PassSpecialConstraints(isPass: bool)");
    AddEvent(list, 17, "OnAttachSmt(sslObjSmt : object, nameEnterAction : string)");
    AddEvent(list, 18, "OnDenyAttachSmt(sslObjSmt : object, nameEnterAction : string)");
    AddEvent(list, 19, "OnDetachSmt(sslObjSmt : object, isAbort : bool)");
    Add<&NApplyWound2Body>(list, 20, "ApplyWound2Body(type : dmgHIT_STRENGTH, dmg : dmgSIMPLE_DAMAGE) : bool");
    Add<&NApplyDeath2Body>(list, 21, "ApplyDeath2Body(type : dmgHIT_STRENGTH, dmg : dmgSIMPLE_DAMAGE) : bool");
    Add<&NApplyAngVelocity2Body>(list, 22, "ApplyAngVelocity2Body(dir : m3dV, val : float)");
    Add<&NApplyLinVelocity2Body>(list, 23, "ApplyLinVelocity2Body(dir : m3dV, val : float)");
}

// constinit guarantees that the list is initialised at compile time, so binding does not depend on
// the order in which other statics are constructed.
constinit sslNATIVE_LIST gBodyNatives{&FillBodyNatives};

}   // namespace

bool bsmBindBodyNatives(propBODY_FSM_DESC& description)
{
    // The size is passed in bytes, the same unit as the offsets that Add and AddEvent compute.
    return sslRegisterNativeList(gBodyNatives, description.scriptNumbers, sizeof description.scriptNumbers,
                                 description.GetClass(), description.SharesOwnerClass()) != 0;
}
