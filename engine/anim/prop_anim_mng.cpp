/*
 * Lets scripts play, stop, pause, resume and scrub an object's animations by name, and reports
 * animation marks back to them. The description reads the config, layers and flags; Init makes a
 * body set from them and attaches it to the owner's instance unless one is there. A command
 * resolves its name to a key, then either goes out as a multiplayer message or is applied to the
 * set by the matching Local method. DispatchEvents runs the other way, from the set's marks to the
 * script handlers. The property keeps the set's id, not a pointer, and looks the set up for each
 * call.
 */
#include "engine/anim/prop_anim_mng.h"

#include <cctype>
#include <cstddef>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_find.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_dyn_constraint_hook.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_seq_cursor.h"
#include "engine/anim/prop_anim_object.h"
#include "engine/anim/prop_anim_sync.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/dom_sync.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

dsCLASS_MASK propANIM_MNG_DESC::s_classMask;

namespace {

struct FLAG_KEY {
    const char* key;
    uint8_t bit;
};
// ReadParams walks this table, so a new flag needs just a row here to be read.
constexpr FLAG_KEY kFlagKeys[] = {
    {"isStartAnim", propANIM_START},          {"isCycleAnim", propANIM_CYCLE},
    {"isRootedAnim", propANIM_ROOTED},        {"isSyncAnim", propANIM_SYNC},
    {"isSyncAnimPhase", propANIM_SYNC_PHASE}, {"isDynamicConstraint", propANIM_DYN_CONSTRAINT},
};

// "SyncContext" reads "local" while the scope lives and is unset after it,
// however the scope is left.
class LOCAL_SYNC_CONTEXT {
public:
    LOCAL_SYNC_CONTEXT() { gsSetSyncContextLocal(); }
    // Unsets the context rather than restoring an earlier one, so a scope nested in another would
    // end the outer one's effect too.
    ~LOCAL_SYNC_CONTEXT() { gsClearSyncContext(); }
    LOCAL_SYNC_CONTEXT(const LOCAL_SYNC_CONTEXT&) = delete;
    LOCAL_SYNC_CONTEXT& operator=(const LOCAL_SYNC_CONTEXT&) = delete;
};

// Returned by value: the natives pass CStr() of the result straight into a call, which works
// because the temporary lives until that whole expression ends. Keeping the pointer longer would
// leave it dangling.
dsSTRING Arg(int count, const dsDATA* arguments, int i, const char* def)
{
    return i < count && arguments ? arguments[i].AsString() : dsSTRING(def);
}

float ArgFloat(int count, const dsDATA* arguments, int i, float def)
{
    return i < count && arguments ? arguments[i].AsFloat() : def;
}

// Null when the script object has no native side or no such property is found; the natives then do
// nothing or hand back a default result.
template <bool ENTITY_TREE>
propANIM_MNG* AnimMngOf(const sslOBJ_REF& self)
{
    return dynamic_cast<propANIM_MNG*>(propFindAnimOfScriptObject(self, ENTITY_TREE, propANIM_MNG_DESC::s_classMask));
}

template <bool E>
void GetCurAnimFractionNative(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propANIM_MNG* p = AnimMngOf<E>(self);
    if (result)
        result->AssignFloat(p ? p->GetCurAnimFraction() : 0.0f);
}

template <bool E>
void SetCurAnimFractionNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // There is no default fraction: without an argument the animation stays where it is.
    if (propANIM_MNG* p = AnimMngOf<E>(self); p && count >= 1 && arguments)
        p->SetCurAnimFraction(arguments[0].AsFloat());
}

template <bool E>
void StartAnimNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // These defaults repeat the ones in the signature text given to sslAddNative; change both
    // together.
    if (propANIM_MNG* p = AnimMngOf<E>(self))
        p->StartAnim(Arg(count, arguments, 0, "").CStr(), ArgFloat(count, arguments, 1, 0.0f),
                     Arg(count, arguments, 2, "clamp").CStr());
}

template <bool E>
void StopAnimNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propANIM_MNG* p = AnimMngOf<E>(self))
        p->StopAnim(Arg(count, arguments, 0, "").CStr());
}

template <bool E>
void GetAnimNative(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propANIM_MNG* p = AnimMngOf<E>(self);
    if (result)
        result->AssignString(p ? p->GetAnim() : dsSTRING());
}

template <bool E>
void PauseAnimNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propANIM_MNG* p = AnimMngOf<E>(self))
        p->PauseAnim(Arg(count, arguments, 0, "").CStr());
}

template <bool E>
void ResumeAnimNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propANIM_MNG* p = AnimMngOf<E>(self))
        p->ResumeAnim(Arg(count, arguments, 0, "").CStr(), Arg(count, arguments, 1, "").CStr());
}

void FillAnimMngNatives(sslNATIVE_LIST& list)
{
    using I = propANIM_MNG_SCRIPT_INDICES;
    // The entity-tree version goes first and the plain one second; offsetof ties the function to
    // its field in the index structure.
    sslAddNative(list, &GetCurAnimFractionNative<true>, &GetCurAnimFractionNative<false>,
                 offsetof(I, getCurAnimFraction), "GetCurAnimFraction() : float");
    sslAddNative(list, &SetCurAnimFractionNative<true>, &SetCurAnimFractionNative<false>,
                 offsetof(I, setCurAnimFraction), "SetCurAnimFraction(curFraction : float)");
    sslAddNative(list, &StartAnimNative<true>, &StartAnimNative<false>, offsetof(I, startAnim),
                 "StartAnim(anim : string = \"\", time : float = 0.0, typePlayback : string = \"clamp\")");
    sslAddNative(list, &StopAnimNative<true>, &StopAnimNative<false>, offsetof(I, stopAnim),
                 "StopAnim(anim : string = \"\")");
    sslAddNative(list, &GetAnimNative<true>, &GetAnimNative<false>, offsetof(I, getAnim), "GetAnim() : string");
    sslAddNative(list, &PauseAnimNative<true>, &PauseAnimNative<false>, offsetof(I, pauseAnim),
                 "PauseAnim(anim : string = \"\")");
    sslAddNative(list, &ResumeAnimNative<true>, &ResumeAnimNative<false>, offsetof(I, resumeAnim),
                 "ResumeAnim(anim : string = \"\", typePlayback : string = \"\")");
    // The four handlers have no native body. DispatchEvents calls them in the script by their
    // index and skips one whose index is negative.
    sslAddNative(list, nullptr, nullptr, offsetof(I, onActionFrame), "OnActionFrame(anim : string, frame : int)");
    sslAddNative(list, nullptr, nullptr, offsetof(I, onAnimBegin), "OnAnimBegin(anim : string)");
    sslAddNative(list, nullptr, nullptr, offsetof(I, onAnimEnd), "OnAnimEnd(anim : string)");
    sslAddNative(list, nullptr, nullptr, offsetof(I, onAnimEvent), "OnAnimEvent(animEvent : string)");
}

// constinit puts the list in place before any dynamic initialisation, so start-up order cannot
// catch it unbuilt.
constinit sslNATIVE_LIST gAnimMngNatives{&FillAnimMngNatives};

// The animation a name stands for: {-1, -1} for the empty name or an
// unknown one.
objBODY_KEY Resolve(const objBODY_SET* set, const char* name)
{
    if (!set || !name || name[0] == '\0')
        return {-1, -1};
    return set->FindKeyByName(name);
}

// Only plain indices travel: a bank animation is -2.
int32_t WireIndex(const objBODY_KEY& key) { return key.sub == -1 ? key.index : -2; }

}   // namespace

// --- the class description ----------------------------------------------------------------------

const dsCLASS_MASK& propANIM_MNG_DESC::GetClassMask() const { return s_classMask; }

void propANIM_MNG_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    ReadMngConfig(section);
    ReadLayerList(section);
    // The present bit is the default, so a key the section leaves out keeps what was read before,
    // while one set to 0 clears it.
    for (const FLAG_KEY& flag : kFlagKeys) {
        const bool on = section.GetBoolDef(flag.key, HasFlag(flag.bit) ? 1 : 0) != 0;
        m_animFlags = uint8_t(on ? m_animFlags | flag.bit : m_animFlags & ~flag.bit);
    }
}

void propANIM_MNG_DESC::ReadMngConfig(const psSECTION& section)
{
    psSECTION mng;
    // A missing or empty section keeps the whole config. Below, the value already held is the
    // default, so a section may change one name and leave the rest.
    if (!section.ReadSection("animMng", mng) || mng.IsNull() || mng.Count() == 0)
        return;
    m_config.type = mng.GetStringDef("type", m_config.type);
    m_config.nameFile = mng.GetStringDef("nameFile", m_config.nameFile);
    m_config.curClass = mng.GetStringDef("curClass", m_config.curClass);
    m_config.nameDictSkel = mng.GetStringDef("nameDictSkel", m_config.nameDictSkel);
    dsSTRING lower;
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    // "Weapons|Reload" becomes "weapons|reload".
    for (const char* c = m_config.nameFile.CStr(); *c; ++c)
        lower += char(std::tolower(static_cast<unsigned char>(*c)));
    m_config.nameFile = lower;
}

// Merges the list into the layers already held, matching by name. With A and B held, a list of B
// and C replaces B's description in its place and appends C; B with "remove" set takes B out
// instead. An element without a readable layer is passed over before its "remove" is looked at.
void propANIM_MNG_DESC::ReadLayerList(const psSECTION& section)
{
    const psARRAY list = section.GetArray("LayerList");
    for (int i = 0; i < list.Count(); ++i) {
        const psSECTION element = list.GetSection(i);
        if (element.IsNull())
            continue;
        animNAMED_LAYER_DESC entry = animReadLayerDesc(element);
        if (!entry.desc)
            continue;
        int32_t found = -1;
        for (int32_t k = 0; k < m_layers.Count() && found < 0; ++k)
            if (m_layers[k].name == entry.name)
                found = k;
        if (found < 0)
            m_layers.Push(entry);
        else if (element.GetBoolDef("remove", 0) != 0)
            m_layers.Erase(found);
        else
            m_layers[found].desc = entry.desc;
    }
}

bool propANIM_MNG_DESC::CompileScripts(const char* context)
{
    if (!propSYNCABLE_DESC::CompileScripts(context))
        return false;
    // The flag is set by OnCompiled or OnReplaced, not here; once it is set, a further compile
    // does not register the natives again.
    if (m_nativesBound)
        return true;
    // Has to come before the registration, which adds the natives to the class GetClass returns.
    BuildClass(false, false);
    return sslRegisterNativeList(gAnimMngNatives, m_indices, GetClass(), SharesOwnerClass()) != 0;
}

void propANIM_MNG_DESC::OnCompiled() { m_nativesBound = true; }

// When the common classes cover this one, the natives count as bound and CompileScripts leaves
// them alone. An empty mask is ruled out first, as it identifies no class.
void propANIM_MNG_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    if (!s_classMask.IsEmpty() && common.Includes(s_classMask))
        m_nativesBound = true;
}

// --- the property -------------------------------------------------------------------------------

propANIM_MNG::propANIM_MNG() { propAnimMngSyncInterface(); }

// Also cleans up when Term has not run. After Term both steps do nothing, since the id is 0 and
// the pointer null.
propANIM_MNG::~propANIM_MNG()
{
    ReleaseSet();
    delete m_phaseSync;
}

// The id is 0 when Init found a set already on the instance, so a set this property did not make
// is left attached. Clearing the id makes a second call harmless.
void propANIM_MNG::ReleaseSet()
{
    if (m_setId != 0)
        anmDetachBodySet(m_setId);
    m_setId = 0;
}

const propANIM_MNG_DESC* propANIM_MNG::GetAnimDesc() const { return dynamic_cast<const propANIM_MNG_DESC*>(GetDesc()); }

// Gives whatever set the instance has now, even one made elsewhere, and null when the owner is not
// an entity. Callers have to test it.
objBODY_SET* propANIM_MNG::GetManager() const
{
    const entENTITY* entity = dynamic_cast<const entENTITY*>(GetOwner());
    return entity ? anmGetBodySet(entity->GetInstance()) : nullptr;
}

// Succeeds even when no set could be made: GetManager then returns null and the commands fall
// through without effect.
bool propANIM_MNG::Init()
{
    propSYNCABLE::Init();
    const propANIM_MNG_DESC* desc = GetAnimDesc();
    objINSTANCE* instance = entInstanceOf(GetOwner());
    if (desc && instance && !anmGetBodySet(instance))
        if (objBODY_SET* set = animCreateManager(instance, desc->GetConfig(), BuildTransitionTable())) {
            anmAttachBodySet(instance, set);
            m_setId = set->GetId();
            set->InitFromLayers(desc->GetLayers());
        }
    // The pointer test keeps a second Init from replacing, and so leaking, the first object.
    if (desc && desc->HasFlag(propANIM_SYNC_PHASE) && !m_phaseSync)
        m_phaseSync = new propANIM_PHASE_SYNC(*this);
    return true;
}

void propANIM_MNG::Term()
{
    propSYNCABLE::Term();
    // The set holds the property's transition table: it ends with the
    // property, not with the instance, which may live on.
    ReleaseSet();
    delete m_phaseSync;
    m_phaseSync = nullptr;
}

bool propANIM_MNG::IsSynchronised() const
{
    const propANIM_MNG_DESC* desc = GetAnimDesc();
    if (!desc || !desc->HasFlag(propANIM_SYNC) || !GetOwner())
        return false;
    // Without a session nothing would deliver the message back: local.
    return propFindSyncableEntity(GetOwner()->GetContainer()) && mpENTITY_MAP::Get().IsSessionRunning();
}

// True means the command has gone out and the caller must not touch the set itself: the effect
// comes with the delivered message. False tells the caller to act locally.
bool propANIM_MNG::Send(int32_t index, int32_t animIndex, float time, int32_t playback)
{
    if (!IsSynchronised())
        return false;
    propAnimMngSendCommand(*this, index, MP_ANIM_CMD_REC{animIndex, time, playback});
    return true;
}

void propANIM_MNG::PlayLocal(const objBODY_KEY& handle, float time, int32_t playback)
{
    objBODY_SET* set = GetManager();
    // Without a set the layer is -1, so the one test below covers both a missing set and an
    // animation that no part takes.
    const int32_t layer = set ? set->GetPartIndexCached(handle) : -1;
    if (layer < 0)
        return;
    if (set->GetPart(layer)->TakesPlainPlay())
        set->Apply(animCMD_PLAY(layer, handle, playback, time));
    else
        set->Apply(animCMD_EXT_PLAY(layer, handle, -1.0f, playback, time, 1.0f));
}

// Takes the index in the form that travels: -1 stops every part, while 12 stops the part that
// animation 12 belongs to.
void propANIM_MNG::StopLocal(int32_t index)
{
    objBODY_SET* set = GetManager();
    if (!set)
        return;
    const objBODY_KEY key = objBODY_KEY::FromIndex(index);
    const int32_t layer = index == -1 ? objBODY_SET_ALL_PARTS : set->GetPartIndexCached(key);
    // Compared with -1 and not by sign as elsewhere: a sign test would also turn away
    // objBODY_SET_ALL_PARTS if that constant is negative.
    if (layer != -1)
        set->Apply(animCMD_STOP(layer, key));
}

void propANIM_MNG::PauseLocal(const objBODY_KEY& handle)
{
    objBODY_SET* set = GetManager();
    const int32_t layer = set ? set->GetPartIndexCached(handle) : -1;
    // The part must be on this very animation; pausing one that is not current leaves whatever the
    // part plays running.
    if (layer >= 0 && set->GetPartKey(layer) == handle)
        set->Apply(animCMD_PAUSE(layer, handle));
}

void propANIM_MNG::ResumeLocal(const objBODY_KEY& handle, int32_t playback)
{
    objBODY_SET* set = GetManager();
    const int32_t layer = set ? set->GetPartIndexCached(handle) : -1;
    // A part that has moved on to another animation has nothing to resume, so the asked one starts
    // from time 0 with the given playback type.
    if (layer >= 0 && set->GetPartKey(layer) == handle)
        set->Apply(animCMD_RESUME(layer, handle));
    else
        PlayLocal(handle, 0.0f, playback);
}

void propANIM_MNG::StartAnim(const char* name, float time, const char* playback)
{
    const objBODY_KEY key = Resolve(GetManager(), name);
    // An empty or unknown name ends here, before anything is sent.
    if (key.index == -1)
        return;
    const int32_t type = animParsePlayback(playback);
    if (!Send(animMP_START_ANIM, WireIndex(key), time, type))
        PlayLocal(key, time, type);
}

void propANIM_MNG::StopAnim(const char* name)
{
    objBODY_KEY key{-1, -1};
    if (name && name[0] != '\0') {
        key = Resolve(GetManager(), name);
        // An unknown name has to stop here: its index of -1 would otherwise be read as "stop
        // everything", which is what the empty name means.
        if (key.index == -1)
            return;
    }
    // Both ways use the same number: {12, -1} becomes 12, and {-1, -1} becomes -1, every part.
    if (!Send(animMP_STOP_ANIM, WireIndex(key), 0.0f, 0))
        StopLocal(WireIndex(key));
}

void propANIM_MNG::PauseAnim(const char* name)
{
    objBODY_SET* set = GetManager();
    // Without a name, the animation that part 0 is on now is the one paused.
    objBODY_KEY key = set ? set->GetPartKey(0) : objBODY_KEY{-1, -1};
    if (name && name[0] != '\0') {
        key = Resolve(set, name);
        if (key.index == -1)
            return;
    }
    if (!Send(animMP_PAUSE_ANIM, WireIndex(key), 0.0f, 0))
        PauseLocal(key);
}

void propANIM_MNG::ResumeAnim(const char* name, const char* playback)
{
    objBODY_KEY key{-1, -1};
    if (name && name[0] != '\0') {
        key = Resolve(GetManager(), name);
        if (key.index == -1)
            return;
    }
    // Matters only when ResumeLocal has to start the animation afresh; the resume command itself
    // takes no playback type.
    const int32_t type = animParsePlayback(playback);
    if (!Send(animMP_RESUME_ANIM, WireIndex(key), 0.0f, type))
        ResumeLocal(key, type);
}

// Looks at part 0 alone. No set, no current animation and a key the set cannot find all give
// propANIM_UNDEF.
dsSTRING propANIM_MNG::GetAnim() const
{
    const objBODY_SET* set = GetManager();
    const objBODY_KEY key = set ? set->GetPartKey(0) : objBODY_KEY{-1, -1};
    const m3dANIM_RANGE* range = set && key.index != -1 ? set->FindPart(key) : nullptr;
    return range ? range->name : dsSTRING(propANIM_UNDEF);
}

float propANIM_MNG::GetCurAnimFraction() const
{
    const objBODY_SET* set = GetManager();
    const objBODY_KEY key = set ? set->GetPartKey(0) : objBODY_KEY{-1, -1};
    const m3dANIM_RANGE* range = set && key.index != -1 ? set->FindPart(key) : nullptr;
    if (!range)
        return 0.0f;
    // The result range comes first, then the input range: 0.5 s into an animation of 2 s gives
    // 0.25. SetCurAnimFraction makes the reverse call, where 0.25 gives 0.5 s.
    return m3dRemapClamped(0.0f, 1.0f, 0.0f, range->duration, set->GetPartTime(0));
}

void propANIM_MNG::SetCurAnimFraction(float fraction)
{
    objBODY_SET* set = GetManager();
    if (!set)
        return;
    objBODY_KEY key = set->GetPartKey(0);
    // A time can be set only on a current animation. When part 0 has none, its default one is put
    // on at time 0 with manual playback, and without a usable default nothing happens.
    if (key.index == -1 || !set->FindPart(key)) {
        key = set->GetDefaultKey(0);
        if (key.index == -1 || !set->FindPart(key))
            return;
        set->Apply(animCMD_PLAY(0, key, animPLAYBACK_MANUAL, 0.0f));
    }
    // Both ways to this line have already found the key, so the range is used without a test.
    const m3dANIM_RANGE* range = set->FindPart(key);
    const int32_t layer = set->GetPartIndexCached(key);
    if (layer >= 0)
        set->Apply(animCMD_SET_TIME(layer, key, m3dRemapClamped(0.0f, range->duration, 0.0f, 1.0f, fraction)));
}

void propANIM_MNG::DispatchEvents()
{
    entENTITY* entity = dynamic_cast<entENTITY*>(GetOwner());
    objBODY_SET* set = GetManager();
    const propANIM_MNG_DESC* desc = GetAnimDesc();
    // The entity needs no test of its own: GetManager gives a set only when the owner is an
    // entity, and the missing set is checked first. Swapping the conditions would lose that cover.
    if (!set || !desc || (entity->GetInstance()->GetFlags2() & objINST2_LOD_ANIM_PAUSED))
        return;
    // Done before the early return below, so the hook hears of an advance even when there are no
    // marks for the script.
    if (desc->HasFlag(propANIM_DYN_CONSTRAINT)) {
        const objBODY_KEY current = set->GetPartKey(0);
        animDYN_CONSTRAINT_HOOK* hook = animGetDynConstraintHook();
        if (hook && current.index != -1 && set->IsEventRaised(current, animSEQ_EVENT_ADVANCED))
            hook->Announce(entity);
    }
    const objBODY_EVENTS& marks = set->GetEventMarks();
    if (marks.GetKeyed().IsEmpty() && marks.GetTags().IsEmpty())
        return;
    // The handlers belong to the owner's script object when the description shares the owner's
    // class, else to the property's own; the indices are valid for that class alone.
    const sslOBJ_REF script = desc->SharesOwnerClass() && GetOwner() ? GetOwner()->GetSslObj() : GetSslObj();
    const propANIM_MNG_SCRIPT_INDICES& indices = desc->GetScriptIndices();
    // Must outlive both loops, so that every handler called from here runs with the local context.
    const LOCAL_SYNC_CONTEXT context;
    for (const objBODY_EVENTS::MARK& mark : marks.GetKeyed()) {
        const m3dANIM_RANGE* range = set->FindPart(objBODY_KEY{mark.index, mark.sub});
        // Bank animations, whose sub is not -1, call no handler, nor do marks whose animation the
        // set cannot find.
        if (!range || mark.sub != -1)
            continue;
        dsDATA arguments[2];
        arguments[0].AssignString(range->name);
        if (mark.bit == animSEQ_EVENT_BEGIN) {
            if (indices.onAnimBegin >= 0)
                script.HandleEvent(indices.onAnimBegin, 1, arguments);
        } else if (mark.bit == animSEQ_EVENT_END) {
            if (indices.onAnimEnd >= 0)
                script.HandleEvent(indices.onAnimEnd, 1, arguments);
        } else if (indices.onActionFrame >= 0) {
            // A bit that is neither begin nor end is an action frame, counted from 0 in the mark
            // and from 1 in the script: bit 0 arrives as frame 1, bit 7 as frame 8.
            arguments[1].AssignInt(mark.bit + 1);
            script.HandleEvent(indices.onActionFrame, 2, arguments);
        }
    }
    for (dsSTRID tag : marks.GetTags()) {
        dsDATA argument;
        // A tag without text reaches the script as an empty string rather than a null pointer.
        argument.AssignString(dsSTRING(tag.GetStr() ? tag.GetStr() : ""));
        if (indices.onAnimEvent >= 0)
            script.HandleEvent(indices.onAnimEvent, 1, &argument);
    }
}

propBASE* propFindAnimOfScriptObject(const sslOBJ_REF& object, bool entityTree, const dsCLASS_MASK& mask)
{
    void* native = object.GetNative();
    if (!native)
        return nullptr;
    // The native pointer is untyped, so the flag has to match the object: an actor for the entity
    // tree, a property otherwise. The wrong flag would read one as the other, with no check to
    // catch it.
    propBASE* root = entityTree ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return propFindByMask(root, mask);
}

bool propRegisterAnimClasses()
{
    BRAND_KIND* brand = propGetBrand();
    // True here does not mean the classes exist: without the brand or its "prop_syncable" nothing
    // is registered. The last test makes a repeated call harmless.
    if (!brand || !brand->FindDesc("prop_syncable") || brand->FindDesc("prop_anim_mng"))
        return true;
    // The order counts: "anim" names "prop_anim_mng" as its base and is handed that class's mask,
    // so the base is registered first.
    RegisterKindClass<propANIM_MNG_DESC, propANIM_MNG>(
        "prop_anim_mng", "prop_syncable", brand, propANIM_MNG_DESC::s_classMask, &propGetKindMask(propKIND_SYNCABLE));
    RegisterKindClass<propANIM_DESC, propANIM>("anim", "prop_anim_mng", brand, propANIM_DESC::s_classMask,
                                               &propANIM_MNG_DESC::s_classMask);
    return true;
}
