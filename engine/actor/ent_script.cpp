// The entity script methods: signature texts, native callbacks, binding and
// script calls (ent_script.h). The operations are in ent_script_ops.cpp.
#include "engine/actor/ent_script.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_follow.h"
#include "engine/actor/ia_script_args.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_param_list.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_system.h"

// clang-format off
const char* const kEntitySignatures[entMEMBER_COUNT] = {
    "Hide()",
    "Show()",
    "HideFromCam(id : int)",
    "ShowToCam(id : int)",
    "HideObj(nameObj : string)",
    "ShowObj(nameObj : string)",
    "Shootable(type : bool = 1)",
    "Aimable(type : bool = 1)",
    "SetFollow(nameTrk : string, followPos : bool = false)",
    "SetFollowCurOffset(nameTrk : string, followPos : bool = false)",
    "SetFollowToEntity(entity : object, obj : string = \"\")",
    "EndFollow()",
    "Transport(name : string, isUseOrient : bool = true)",
    "TransportPosDir(pos: m3dV, dir: m3dV)",
    "GetPosDirEnt() : params",
    "TransportToEntity(entity : object, obj : string = \"\", isUseOrient : bool = true)",
    "IsSpawnedFrom(dom : object) :  bool",
    "InitLightSet()",
    "SetSfxParam(nameSfx : string, nameParam : string, val : float)",
    "StartSfx(nameSfx : string)",
    "StopSfx(nameSfx : string)",
    "StopSfxAll()",
    "RestartSfx(nameSfx : string)",
    "PlaySfx(nameSfx : string, nameObj : string = \"\", scale : float = 1.0)",
    "PlaySfxAll()",
    "HideSfxAll()",
    "ShowSfxAll()",
    "EnableDomEvent(type : bool = 1)",
    "HaveAffix(affix: string): bool",
    "SetScale(scale: float)",
    "Scale(scale: float)",
    "GetScale() : float",
    "SetLOD(idx : int)",
    "MPSendEvent(clientId : int, name : string, args : params)",
    "MPSendMessage(clientId : int, name : string, args : params)",
    "MPIssueEvent(name : string, args : params)",
    "MPRemoveSelf()",
    "SetFarmCounter(counterName : string, val : int)",
    "GetFarmCounter(counterName : string) : int",
    "ChangeFarmCounter(counterName : string, delta : int) : int",
    "SetColor(r : float, g : float, b : float, a : float = 1)",
    "SetTransparency(value : int)",
    "GetClassName() : string",
    "SetMaterial(nameMtl : string, nameObj : string)",
    "ChangeMaterial(nameMtlCurrent : string, nameMtlTarget: string, nameObj : string)",
    "IsNearCamera(nameObj : string, dist : float) :  bool",
    "HasTag(tag : string) : bool",
    "SetOrientationByNormal(x : float, y : float, z : float)",
    "SetIntensity(nameSfx : string, intensity : float)",
    "OnFollowTerm()",
};
// clang-format on

namespace {

// --- arguments -----------------------------------------------------------------------------

// The native object of a script object argument.
void* ArgNative(int count, dsDATA* arguments, int i)
{
    // A missing argument becomes an empty reference and so a null result; callers cannot tell it
    // from a null object.
    const dsDATA* value = iaArg(count, arguments, i);
    const sslOBJ_REF object = value ? value->ToSslRef() : sslOBJ_REF();
    return object.IsNull() ? nullptr : object.GetNative();
}

entENTITY* ArgEntity(int count, dsDATA* arguments, int i)
{
    void* native = ArgNative(count, arguments, i);
    // The untyped pointer has to be read back as iaIACTOR, the type natives are stored under here,
    // before the dynamic cast can test for an entity. An actor of another kind gives null.
    return native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
}

dsVECTOR_PARAM_LIST ArgParams(int count, dsDATA* arguments, int i)
{
    // A parameter list can arrive by reference or by value, told apart by the address of its type
    // descriptor. Both forms are returned as a copy. A missing argument, another type or an empty
    // reference gives an empty list, so a native need not check for one.
    const dsDATA* value = iaArg(count, arguments, i);
    if (value && value->GetType() == &dsGetRefParamListType()) {
        const auto* ref = static_cast<const dsVECTOR_PARAM_LIST::REF*>(value->GetConstData());
        if (ref && ref->Get())
            return *ref->Get();
    } else if (value && value->GetType() == &dsGetParamListType()) {
        return *static_cast<const dsVECTOR_PARAM_LIST*>(value->GetConstData());
    }
    return dsVECTOR_PARAM_LIST();
}

dsDATA VectorValue(const m3dV& v)
{
    // Each call creates its own vector, so two script values made here never share storage.
    ds_data::REF_TYPE<m3dV> ref = ds_data::REF_TYPE<m3dV>::Create();
    *ref.Get() = v;
    dsDATA value;
    value.AssignTyped(&dsGetM3dVRefType(), &ref);
    return value;
}

// --- natives -------------------------------------------------------------------------------

entENTITY& EntityOf(void* owner) { return *dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(owner)); }

// Each native receives the script object's native owner; an object without
// one, or whose owner is no entity, does nothing.
#define entNATIVE(NAME)                                                                                                \
    void NAME##Body(entENTITY& e, int count, dsDATA* arguments, dsDATA* result);                                       \
    void NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)                            \
    {                                                                                                                  \
        (void)caller;                                                                                                  \
        if (owner && dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(owner)))                                          \
            NAME##Body(EntityOf(owner), count, arguments, result);                                                     \
    }                                                                                                                  \
    void NAME##Body([[maybe_unused]] entENTITY& e, [[maybe_unused]] int count, [[maybe_unused]] dsDATA* arguments,     \
                    [[maybe_unused]] dsDATA* result)

// These shorthands work only where count and arguments are in scope, as in the bodies below. A_STR
// gives a bare character pointer, so use it directly inside a call's argument list and do not
// store it.
#define A_STR(I) iaArgString(count, arguments, I).CStr()
#define A_FLOAT(I) iaArgFloat(count, arguments, I)
#define A_INT(I) iaArgInt(count, arguments, I)
// The default passed here repeats the one written in the signature text. When one changes, change
// the other with it.
#define A_BOOL(I, DEF) iaArgBool(count, arguments, I, DEF)

// The bodies can use the entity without a check, because the wrapper calls them only after the
// owner has passed the cast.
entNATIVE(NativeHide) { e.Hide(); }
entNATIVE(NativeShow) { e.Show(); }
// Hiding from a camera goes through suspension: the id is handed on unchanged, and ShowToCam
// clears with the id it is given, so a script has to pass the same one to both.
entNATIVE(NativeHideFromCam) { e.SetSuspended(A_INT(0)); }
entNATIVE(NativeShowToCam) { e.ClearSuspended(A_INT(0)); }
entNATIVE(NativeHideObj) { e.HideObj(A_STR(0)); }
entNATIVE(NativeShowObj) { e.ShowObj(A_STR(0)); }
entNATIVE(NativeShootable) { e.Shootable(A_BOOL(0, true)); }
entNATIVE(NativeAimable) { e.Aimable(A_BOOL(0, true)); }
entNATIVE(NativeSetFollow) { e.SetFollow(A_STR(0), A_BOOL(1, false)); }
entNATIVE(NativeSetFollowCurOffset) { e.SetFollowCurOffset(A_STR(0), A_BOOL(1, false)); }
entNATIVE(NativeSetFollowToEntity)
{
    // Without a valid target nothing is called, so the present follow continues. This differs from
    // the follow link's own methods, where a null entity clears the link.
    if (entENTITY* target = ArgEntity(count, arguments, 0))
        e.SetFollowToEntity(target, A_STR(1));
}
entNATIVE(NativeEndFollow) { e.EndFollow(); }
entNATIVE(NativeTransport) { e.Transport(A_STR(0), A_BOOL(1, true)); }
entNATIVE(NativeTransportPosDir)
{
    e.TransportPosDir(iaArgVector(count, arguments, 0), iaArgVector(count, arguments, 1));
}
entNATIVE(NativeGetPosDirEnt)
{
    // A new list per call: a list kept from an earlier call stays as it was.
    m3dV position;
    m3dV direction;
    e.GetPosDir(position, direction);
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    list->Add(dsSTRID("pos"), VectorValue(position));
    list->Add(dsSTRID("dir"), VectorValue(direction));
    result->AssignTyped(&dsGetRefParamListType(), &list);
}
entNATIVE(NativeTransportToEntity)
{
    // A missing target or one that is no entity leaves the entity where it is.
    if (entENTITY* target = ArgEntity(count, arguments, 0))
        e.TransportToEntity(target, A_STR(1), A_BOOL(2, true));
}
// The argument may be something other than an entity, so its native pointer is passed on without a
// cast. A missing argument arrives as null.
entNATIVE(NativeIsSpawnedFrom) { result->AssignBool(e.IsSpawnedFrom(ArgNative(count, arguments, 0))); }
entNATIVE(NativeInitLightSet) { e.InitLightSet(); }
entNATIVE(NativeSetSfxParam) { e.SetSfxParam(A_STR(0), A_STR(1), A_FLOAT(2)); }
entNATIVE(NativeStartSfx) { e.StartSfx(A_STR(0)); }
entNATIVE(NativeStopSfx) { e.StopSfx(A_STR(0)); }
entNATIVE(NativeStopSfxAll) { e.StopSfxAll(); }
entNATIVE(NativeRestartSfx) { e.RestartSfx(A_STR(0)); }
// The scale is read with an explicit default of 1, as in the signature, because A_FLOAT takes no
// default.
entNATIVE(NativePlaySfx) { e.PlaySfx(A_STR(0), A_STR(1), iaArgFloat(count, arguments, 2, 1.0f)); }
entNATIVE(NativePlaySfxAll) { e.PlaySfxAll(); }
entNATIVE(NativeHideSfxAll) { e.HideSfxAll(); }
entNATIVE(NativeShowSfxAll) { e.ShowSfxAll(); }
entNATIVE(NativeEnableDomEvent) { e.EnableDomEvent(A_BOOL(0, true)); }
// Natives that answer write straight through the result pointer, so the caller has to supply one.
// If the owner is no entity the body never runs and the result keeps what it held.
entNATIVE(NativeHaveAffix) { result->AssignBool(e.HaveAffix(A_STR(0))); }
entNATIVE(NativeSetScale) { e.SetScale(A_FLOAT(0)); }
entNATIVE(NativeScale) { e.Scale(A_FLOAT(0)); }
entNATIVE(NativeGetScale) { result->AssignFloat(e.GetScale()); }
entNATIVE(NativeSetLOD) { e.SetLOD(A_INT(0)); }
// The parameter list is argument 2 here, behind the client id and the name. MPIssueEvent takes no
// client id, so its list is argument 1.
entNATIVE(NativeMPSendEvent) { e.MPSendEvent(A_INT(0), A_STR(1), ArgParams(count, arguments, 2)); }
entNATIVE(NativeMPSendMessage) { e.MPSendMessage(A_INT(0), A_STR(1), ArgParams(count, arguments, 2)); }
entNATIVE(NativeMPIssueEvent) { e.MPIssueEvent(A_STR(0), ArgParams(count, arguments, 1)); }
entNATIVE(NativeMPRemoveSelf) { e.MPRemoveSelf(); }
entNATIVE(NativeSetFarmCounter) { e.SetFarmCounter(A_STR(0), A_INT(1)); }
entNATIVE(NativeGetFarmCounter) { result->AssignInt(e.GetFarmCounter(A_STR(0))); }
entNATIVE(NativeChangeFarmCounter) { result->AssignInt(e.ChangeFarmCounter(A_STR(0), A_INT(1))); }
// Alpha falls back to 1 when the script gives only three channels, matching the signature.
entNATIVE(NativeSetColor) { e.SetColor(A_FLOAT(0), A_FLOAT(1), A_FLOAT(2), iaArgFloat(count, arguments, 3, 1.0f)); }
entNATIVE(NativeSetTransparency) { e.SetTransparency(A_INT(0)); }
entNATIVE(NativeGetClassName) { result->AssignString(e.GetClassName()); }
entNATIVE(NativeSetMaterial) { e.SetMaterial(A_STR(0), A_STR(1)); }
entNATIVE(NativeChangeMaterial) { e.ChangeMaterial(A_STR(0), A_STR(1), A_STR(2)); }
entNATIVE(NativeIsNearCamera) { result->AssignBool(e.IsNearCamera(A_STR(0), A_FLOAT(1))); }
entNATIVE(NativeHasTag) { result->AssignBool(e.HasTag(A_STR(0))); }
entNATIVE(NativeSetOrientationByNormal) { e.SetOrientationByNormal(A_FLOAT(0), A_FLOAT(1), A_FLOAT(2)); }
entNATIVE(NativeSetIntensity) { e.SetIntensity(A_STR(0), A_FLOAT(1)); }

#undef A_STR
#undef A_FLOAT
#undef A_INT
#undef A_BOOL
#undef entNATIVE

// clang-format off
const sslCB_FUNC_MEMBER kNatives[entMEMBER_COUNT] = {
    &NativeHide, &NativeShow, &NativeHideFromCam, &NativeShowToCam, &NativeHideObj, &NativeShowObj,
    &NativeShootable, &NativeAimable, &NativeSetFollow, &NativeSetFollowCurOffset, &NativeSetFollowToEntity,
    &NativeEndFollow, &NativeTransport, &NativeTransportPosDir, &NativeGetPosDirEnt, &NativeTransportToEntity,
    &NativeIsSpawnedFrom, &NativeInitLightSet, &NativeSetSfxParam, &NativeStartSfx, &NativeStopSfx,
    &NativeStopSfxAll, &NativeRestartSfx, &NativePlaySfx, &NativePlaySfxAll, &NativeHideSfxAll, &NativeShowSfxAll,
    &NativeEnableDomEvent, &NativeHaveAffix, &NativeSetScale, &NativeScale, &NativeGetScale, &NativeSetLOD,
    &NativeMPSendEvent, &NativeMPSendMessage, &NativeMPIssueEvent, &NativeMPRemoveSelf, &NativeSetFarmCounter,
    &NativeGetFarmCounter, &NativeChangeFarmCounter, &NativeSetColor, &NativeSetTransparency, &NativeGetClassName,
    &NativeSetMaterial, &NativeChangeMaterial, &NativeIsNearCamera, &NativeHasTag, &NativeSetOrientationByNormal,
    &NativeSetIntensity, nullptr,   // "OnFollowTerm()" is an event
};
// clang-format on

// The follow link raises "OnFollowTerm()" through the index the follower's
// class bound.
int FollowTermIndex(const entENTITY& follower)
{
    // The index belongs to the follower's class, so it is looked up through the descriptor on each
    // call. An entity without a descriptor gives -1, which makes entRaiseFollowTerm search by
    // name.
    const entity* desc = follower.GetDesc();
    return desc ? desc->GetEntMemberIndex(entMEMBER_ON_FOLLOW_TERM) : -1;
}

}   // namespace

// --- binding ---------------------------------------------------------------------------------

bool entity::RegisterScriptMethods()
{
    // The base class registers first; if it fails, nothing of the entity's own is bound and the
    // bound flag stays as it was.
    if (!iactor::RegisterScriptMethods())
        return false;
    // The members are added to a class once, however often this is called. The two handlers
    // further down lie outside this guard and are set again on later calls.
    if (!m_entBound) {
        m_entBound = 1;
        BuildClass(false, true);
        const sslCLASS_REF cls = GetClass();
        // The member enumeration, the signatures and the natives share one order, so a new member
        // has to go into the same place in all three. Place 11, for instance, is "EndFollow()" in
        // the signatures and NativeEndFollow in the natives.
        for (int i = 0; i < entMEMBER_COUNT; ++i) {
            int index = -1;
            // A null native marks an event, which the script implements and the engine raises, so
            // it is declared without a callback. The last entry, "OnFollowTerm()", is the one such
            // case.
            const sslRESULT result = kNatives[i] ? cls.AddCbFunc(kEntitySignatures[i], kNatives[i], "", &index)
                                                 : cls.AddEvent(kEntitySignatures[i], "", &index);
            if (!result.IsOk())
                return false;
            // The index the script class assigned is kept per member, because it need not equal
            // the loop counter.
            m_entMembers[i] = index;
        }
        // Each class that binds installs the same function. That does no harm, as the function
        // finds the class from the follower it is given.
        entSetFollowTermIndex(&FollowTermIndex);
    }
    // An entity hides while its suspend bit 0x10 is set and shows again when
    // it clears (and when it is revived): its class's handlers of the two.
    SetHandler(iaHANDLER_SUSPEND_BIT_SET, m_entMembers[entMEMBER_HIDE]);
    // The handlers take the class's own indexes from m_entMembers, not the enumeration values, so
    // they can only be set after the binding above.
    SetHandler(iaHANDLER_SUSPEND_BIT_CLEARED, m_entMembers[entMEMBER_SHOW]);
    return true;
}

// --- script calls ----------------------------------------------------------------------------

dsDATA entScriptArg(bool value) { return dsDATA::FromBool(value); }
dsDATA entScriptArg(int32_t value) { return dsMakeIntData(value); }
dsDATA entScriptArg(float value) { return dsDATA::FromFloat(value); }
// Without this overload a string literal would choose the bool one, since a pointer converts to
// bool ahead of any conversion to a class type. Null text is passed as an empty string.
dsDATA entScriptArg(const char* value) { return dsDATA::FromString(dsSTRING(value ? value : "")); }
dsDATA entScriptArg(const dsSTRING& value) { return dsDATA::FromString(value); }
dsDATA entScriptArg(const m3dV& value) { return VectorValue(value); }
dsDATA entScriptArg(const entENTITY* value)
{
    dsDATA out;
    // A null entity is passed as an empty object reference, so the script still receives an
    // argument in that position.
    dsDataFromObjectRef(out, value ? value->GetSslObj() : sslOBJ_REF());
    return out;
}
dsDATA entScriptArg(const dsVECTOR_PARAM_LIST& value)
{
    // The caller's list is copied into a new one, so the script is not handed the caller's own
    // object.
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    *list.Get() = value;
    dsDATA out;
    out.AssignTyped(&dsGetRefParamListType(), &list);
    return out;
}

sslRESULT entCallScriptMember(const entENTITY& entity, entMEMBER member, dsDATA* arguments, int count, dsDATA* result)
{
    sslRESULT status;
    const class entity* desc = entity.GetDesc();
    // The enumeration value is turned into the index of this entity's class; an entity without a
    // descriptor gives -1 and is refused below.
    const int index = desc ? desc->GetEntMemberIndex(member) : -1;
    // Both an unbound member and a missing script object are refused here with a status, before
    // any call is tried, so the arguments and the result stay untouched.
    if (index < 0 || entity.GetSslObj().IsNull())
        return status.SetCode(sslST_REFUSED, "entity %s has no script method %d", entity.GetName().CStr(), member);
    // The callee is always given somewhere to write, because a native that answers does not test
    // its result pointer. The local takes the answer when the caller wants none.
    dsDATA ignored;
    return entity.GetSslObj().CallFuncByIdx(index, arguments, count, result ? result : &ignored);
}

uint32_t entPackColor(float r, float g, float b, float a)
{
    // Alpha goes into the top byte, then red, green and blue, although the parameters put alpha
    // last. Channel bytes of FF for alpha, 80 for red, 40 for green and 00 for blue pack to
    // 0xFF804000. Each byte has to stay within 0 to 255, or it would spill into its neighbour.
    return (m3dCOLOR::ChannelByte(a) << 24) | (m3dCOLOR::ChannelByte(r) << 16) | (m3dCOLOR::ChannelByte(g) << 8) |
           m3dCOLOR::ChannelByte(b);
}
