/*
 * Builds an actor class's description from its parameter section and links its actors to the
 * script system. DeclareFields binds the script methods once, then reads the class's values,
 * script defaults and properties; ParseScripts has to follow, because it compiles the property
 * container and the script class that step prepared. A script class of its own is built only when
 * the section calls for one, otherwise the parent's is shared. Scripts enter through the native
 * functions of the binding table, while engine code calls out by the member indices recorded
 * during binding. Derived descriptions start as copies and share the rule program by reference
 * count.
 */
#include "engine/actor/ia_desc.h"

#include <cmath>
#include <new>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/prop_container.h"
#include "engine/ds/ds_strid.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_array.h"
#include "engine/sml/sml_compile.h"
#include "engine/sml/sml_program.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_member.h"
#include "engine/ssl/ssl_system.h"

// --- state names -------------------------------------------------------------------

namespace {

// Allocated once and never freed: descriptions refer to the names by index
// for the whole run, static destruction included.
dsVECTOR<dsSTRING>& Names()
{
    // Being local to the function, the list is made at the first call, so code running during
    // static initialisation can use it too.
    static dsVECTOR<dsSTRING>* names = new dsVECTOR<dsSTRING>();
    return *names;
}

}   // namespace

int32_t iaSTATE_NAMES::Find(const char* name)
{
    if (!name)
        return -1;
    const dsVECTOR<dsSTRING>& names = Names();
    for (int32_t i = 0; i < names.Count(); ++i)
        if (names[i] == name)
            return i;
    return -1;
}

// Indices stay valid because names are only appended: with three names listed, a new one gets
// index 3 and a repeated one its old index.
int32_t iaSTATE_NAMES::Add(const char* name)
{
    if (!name)
        return -1;
    const int32_t found = Find(name);
    if (found >= 0)
        return found;
    Names().Push(dsSTRING(name));
    return Names().Count() - 1;
}

const char* iaSTATE_NAMES::At(int32_t index)
{
    const dsVECTOR<dsSTRING>& names = Names();
    return index >= 0 && index < names.Count() ? names[index].CStr() : nullptr;
}

int32_t iaSTATE_NAMES::Count() { return Names().Count(); }

// --- script methods ----------------------------------------------------------------

namespace {

// The owner must have been stored as an iaIACTOR pointer; a pointer to a derived class put into
// void* directly could point elsewhere in the object.
iaIACTOR* DescActorOf(void* owner) { return static_cast<iaIACTOR*>(owner); }

// Each native receives the script object's native owner, the actor; an
// object without one (a script object made by hand) does nothing.
#define iaACTOR_NATIVE(NAME)                                                                                           \
    void NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller);                           \
    void NAME##Body(iaIACTOR& actor, int count, dsDATA* arguments, dsDATA* result);                                    \
    void NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)                            \
    {                                                                                                                  \
        (void)caller;                                                                                                  \
        if (owner)                                                                                                     \
            NAME##Body(*DescActorOf(owner), count, arguments, result);                                                 \
    }                                                                                                                  \
    void NAME##Body([[maybe_unused]] iaIACTOR& actor, [[maybe_unused]] int count, [[maybe_unused]] dsDATA* arguments,  \
                    [[maybe_unused]] dsDATA* result)

iaACTOR_NATIVE(NativeLock) { actor.Lock(); }
iaACTOR_NATIVE(NativeUnlock) { actor.Unlock(); }
iaACTOR_NATIVE(NativeName) { result->AssignString(actor.Name()); }
// The string made by iaArgString lives until the end of the full expression, so its CStr pointer
// holds during the call. Storing that pointer for a later statement would leave it dangling.
iaACTOR_NATIVE(NativeIsName) { result->AssignBool(actor.IsName(iaArgString(count, arguments, 0).CStr())); }
iaACTOR_NATIVE(NativeIsLockedNow) { result->AssignBool(actor.IsLocked()); }
iaACTOR_NATIVE(NativeIsKindOf) { result->AssignBool(actor.IsKindOf(iaArgString(count, arguments, 0).CStr())); }
iaACTOR_NATIVE(NativeSetState) { actor.SetStateBit(iaArgString(count, arguments, 0).CStr()); }
iaACTOR_NATIVE(NativePlaySound)
{
    actor.PlaySound(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr(),
                    iaArgFloat(count, arguments, 2));
}
iaACTOR_NATIVE(NativePlaySoundVolume)
{
    actor.PlaySoundVolume(iaArgString(count, arguments, 0).CStr(), iaArgFloat(count, arguments, 1));
}
iaACTOR_NATIVE(NativePlaySoundByProp) { actor.PlaySoundByProp(iaArgString(count, arguments, 0).CStr()); }
iaACTOR_NATIVE(NativeMuteSound)
{
    actor.MuteSound(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr());
}
iaACTOR_NATIVE(NativeSetSndParams)
{
    actor.SetSndParams(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr());
}
// The fallback values false and true repeat the defaults in the method's script signature; the two
// places have to be changed together.
iaACTOR_NATIVE(NativeShowMsg)
{
    actor.ShowMsg(iaArgString(count, arguments, 0).CStr(), iaArgFloat(count, arguments, 1),
                  iaArgString(count, arguments, 2).CStr(), iaArgBool(count, arguments, 3, false),
                  iaArgBool(count, arguments, 4, true));
}
iaACTOR_NATIVE(NativeTerminate) { actor.Terminate(iaArgFloat(count, arguments, 0)); }
iaACTOR_NATIVE(NativeSoundTime) { result->AssignFloat(actor.SoundTime(iaArgString(count, arguments, 0).CStr())); }
// The mp pair goes to LockLocal and UnlockLocal, unlike the plain Lock and Unlock natives above.
iaACTOR_NATIVE(NativeMpLock) { actor.LockLocal(); }
iaACTOR_NATIVE(NativeMpUnlock) { actor.UnlockLocal(); }
iaACTOR_NATIVE(NativeDoSuspend) { actor.DoSuspend(iaArgBool(count, arguments, 0, false)); }

#undef iaACTOR_NATIVE

// One row of the binding table. The signature is the declaration the script system is given, and a
// null callback makes the member an event. OnLocked, OnUnlocked and OnInitLevel have a bit in the
// pending-event word; the other events have 0.
struct BINDING {
    iaMEMBER member;
    const char* signature;
    sslCB_FUNC_MEMBER callback;   // null: an event
    uint32_t bit;                 // a bit-event's bit
};

// clang-format off
const BINDING kBindings[] = {
    {iaMEMBER_ON_LOCKED, "OnLocked", nullptr, iaEVENT_ON_LOCKED},
    {iaMEMBER_ON_UNLOCKED, "OnUnlocked", nullptr, iaEVENT_ON_UNLOCKED},
    {iaMEMBER_ON_INIT_LEVEL, "OnInitLevel", nullptr, iaEVENT_ON_INIT_LEVEL},
    {iaMEMBER_ON_TERM, "OnTerm()", nullptr, 0},
    {iaMEMBER_ON_FARM_SAVE_STATE, "OnFarmSaveState(state : params)", nullptr, 0},
    {iaMEMBER_ON_FARM_RESTORE_STATE, "OnFarmRestoreState(state : params)", nullptr, 0},
    {iaMEMBER_ON_FARM_RESTORE, "OnFarmRestore()", nullptr, 0},
    {iaMEMBER_LOCK, "Lock", &NativeLock, 0},
    {iaMEMBER_UNLOCK, "Unlock", &NativeUnlock, 0},
    {iaMEMBER_NAME, "Name() : string", &NativeName, 0},
    {iaMEMBER_IS_NAME, "IsName(name : string) : bool", &NativeIsName, 0},
    {iaMEMBER_IS_LOCKED_NOW, "IsLockedNow: bool", &NativeIsLockedNow, 0},
    {iaMEMBER_IS_KIND_OF, "IsKindOf(nameClassTest : string) : bool", &NativeIsKindOf, 0},
    {iaMEMBER_SET_STATE, "SetState(name : string)", &NativeSetState, 0},
    {iaMEMBER_PLAY_SOUND, "PlaySound(snd : string, obj : string = \"\", volume : float = 0)", &NativePlaySound, 0},
    {iaMEMBER_PLAY_SOUND_VOLUME, "PlaySoundVolume(snd : string, volume : float = 0)", &NativePlaySoundVolume, 0},
    {iaMEMBER_PLAY_SOUND_BY_PROP, "PlaySoundByProp(snd : string)", &NativePlaySoundByProp, 0},
    {iaMEMBER_MUTE_SOUND, "MuteSound(snd : string, obj : string = \"\")", &NativeMuteSound, 0},
    {iaMEMBER_SET_SND_PARAMS, "SetSndParams(importance : string, volume : string)", &NativeSetSndParams, 0},
    {iaMEMBER_SHOW_MSG, "ShowMsg(strId : string, time : float = 0, usage : string = \"\", "
                        "isNeed2FillParams : bool = false, showSubs : bool = true)", &NativeShowMsg, 0},
    {iaMEMBER_TERMINATE, "Terminate(time : float = 0.0)", &NativeTerminate, 0},
    {iaMEMBER_SOUND_TIME, "SoundTime(snd : string) : float", &NativeSoundTime, 0},
    {iaMEMBER_MP_LOCK, "mpLock_", &NativeMpLock, 0},
    {iaMEMBER_MP_UNLOCK, "mpUnlock_", &NativeMpUnlock, 0},
    {iaMEMBER_DO_SUSPEND, "DoSuspend(val : bool)", &NativeDoSuspend, 0},
};
// clang-format on
static_assert(sizeof(kBindings) / sizeof(kBindings[0]) == iaMEMBER_COUNT, "one binding per member");

// Sets the default of the stored member `name` of `cls` to `value`, adding
// the member when the class has none of that name. An inherited member gets
// an entry of its own in `cls`, at the same slot, so the base keeps its
// default. Nothing for a member of another kind or a class that takes no
// more members.
void SetMemberDefault(const sslCLASS_REF& cls, dsSTRID name, const dsDATA& value)
{
    sslCLASS* c = cls.Get();
    if (!c)
        return;
    const int index = c->FindMember(name);
    if (index < 0) {
        // A new member takes its type from the value itself.
        c->AddStoredMember(name, value.GetType(), value);
        return;
    }
    // With a fixed layout even an existing default is left alone, and so is a method or event that
    // happens to have the key's name.
    if (c->GetMember(index)->kind != MK_STORED_MEMBER || (c->flags & sslCLASS_LAYOUT_FIXED))
        return;
    sslMEMBER& member = c->members[index];
    const auto* var = static_cast<const sslSTORED_MEMBER*>(member.var);
    // The conversion works on a copy, so a value that does not fit the member's type leaves the
    // old default in place. A member without a type takes the value as it is.
    dsDATA converted(value);
    if (var->type && !converted.ConvertTo(var->type, dsCONV_EXPLICIT))
        return;
    // The entry is still the base's object here, so writing through it would change the base class
    // and its other children. Once `inherited` is cleared, a later call for the same name writes
    // in place below.
    if (member.inherited) {
        member.var = new sslSTORED_MEMBER(var->type, converted, var->slot, c);
        member.inherited = 0;
        return;
    }
    static_cast<sslSTORED_MEMBER*>(member.var)->defaultValue = converted;
}

// Keeps section keys that match a method or event apart from data members: a key called "Lock"
// finds a member, but not one with a default.
bool IsStoredMember(const sslCLASS_REF& cls, dsSTRID name)
{
    const int index = cls.FindMember(name);
    return index >= 0 && cls.GetMemberKind(index) == MK_STORED_MEMBER;
}

}   // namespace

// --- iactor ---------------------------------------------------------------------------

dsCLASS_MASK& iactor::ClassMask() { return iaGetActorClassMask(); }

// The array has no initialiser of its own, and 0 would look like a real member index, so each slot
// starts at -1.
iactor::iactor()
{
    for (int& index : m_members)
        index = -1;
}

// The member initialisers have already run when CopyFields starts, so m_program is null there and
// the copy takes its first reference without releasing anything.
iactor::iactor(const iactor& other) : sslDESC(other) { CopyFields(other); }

iactor& iactor::operator=(const iactor& other)
{
    if (this != &other) {
        sslDESC::operator=(other);
        CopyFields(other);
    }
    return *this;
}

// Gives a derived description its parent's values, which the class's own section then changes. The
// container description is shared by reference until ReadContainer replaces it, and the handler
// and member indices stay usable because the script class derives from the parent's.
void iactor::CopyFields(const iactor& other)
{
    for (int i = 0; i < iaMEMBER_COUNT; ++i)
        m_members[i] = other.m_members[i];
    for (int i = 0; i < iaHANDLER_COUNT; ++i)
        m_handlers[i] = other.m_handlers[i];
    m_startBit = other.m_startBit;
    m_containerDesc = other.m_containerDesc;
    m_custom = other.m_custom;
    m_flags = other.m_flags;
    m_priority = other.m_priority;
    m_nmbLocks = other.m_nmbLocks;
    m_maxLocks = other.m_maxLocks;
    m_minLocks = other.m_minLocks;
    // The new program is referenced before the old one is released; if both are the same object,
    // the other order could free it in between.
    if (other.m_program)
        other.m_program->AddRef();
    if (m_program)
        m_program->Release();
    else if (other.m_program)
        iaMANAGER::Get().WakeAll();   // idle actors of this class run it from now on
    m_program = other.m_program;
    m_stateNames = other.m_stateNames;
    m_sounds = other.m_sounds;
    m_syncMode = other.m_syncMode;
    m_bound = other.m_bound;
}

iactor::~iactor()
{
    if (m_program)
        m_program->Release();
    m_program = nullptr;
    m_containerDesc.Release();
}

void iactor::UnregisterClass()
{
    if (!(m_flags & iaDESC_CLASS_NAMED))
        return;
    // Cleared before the checks below, so a second call returns at once whatever they decide.
    m_flags &= ~iaDESC_CLASS_NAMED;
    const BRAND_ENTRY* entry = GetEntry();
    const sslCLASS_REF cls = GetClass();
    if (!entry || cls.IsNull())
        return;
    sslSystem* system = cls.GetSystem();
    const dsSTRID name(entry->name.CStr());
    // Only the name this description entered: a later class may have taken it.
    if (system && system->FindClass(name) == cls)
        system->UnnameClass(name);
}

bool iactor::RegisterScriptMethods()
{
    if (m_bound)
        return true;
    // CopyFields hands this mark to derived descriptions together with the indices, so they do not
    // bind the methods again on a class that inherits them.
    m_bound = 1;
    SetClass(sslGetSystem()->CreateClass(sslCLASS_REF()));
    SetBuilt(true);
    const sslCLASS_REF cls = GetClass();
    for (const BINDING& b : kBindings) {
        int index = -1;
        // The callback alone decides between a method and an event; the bit is passed on only for
        // events.
        const sslRESULT result = b.callback ? cls.AddCbFunc(b.signature, b.callback, "iactor", &index)
                                            : cls.AddEvent(b.signature, b.bit, "iactor", &index);
        if (!result.IsOk())
            return false;
        // Stored by member number rather than by row, so GetMemberIndex does not depend on the
        // order of the table.
        m_members[b.member] = index;
    }
    return true;
}

void iactor::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

void iactor::DeclareFields(const psSECTION& section, const char* context)
{
    sslDESC::DeclareFields(section, context);
    // Has to run before the reads below, which look members up in the script class. For a derived
    // description it returns at once, since the mark came with the copy.
    RegisterScriptMethods();
    ReadLocks(section);
    // The class's sounds: the parent's set unless a "sounds" section of its
    // own changes it.
    m_sounds.ReadFrom(section);

    int flag = 0;
    if (section.GetBool("isSyncNoCreateOnClient", flag))
        m_flags = flag ? (m_flags | iaDESC_SYNC_NO_CREATE_ON_CLIENT) : (m_flags & ~iaDESC_SYNC_NO_CREATE_ON_CLIENT);
    if (section.GetBool("isSndPlayHidden", flag))
        m_flags = flag ? (m_flags | iaDESC_SND_PLAY_HIDDEN) : (m_flags & ~iaDESC_SND_PLAY_HIDDEN);
    psSECTION domain;
    dsSTRING mode;
    // Without the section or the key the inherited mode stays, whereas a word not listed here sets
    // iaSYNC_OTHER.
    if (section.ReadSection("DOMAIN", domain) && !domain.IsNull() && domain.GetString("syncMode", mode)) {
        if (mode == "host")
            m_syncMode = iaSYNC_HOST;
        else if (mode == "sync")
            m_syncMode = iaSYNC_SYNC;
        else if (mode == "local_player")
            m_syncMode = iaSYNC_LOCAL_PLAYER;
        else
            m_syncMode = iaSYNC_OTHER;
    }

    // The default 0 lies outside the accepted range, so a missing key changes nothing. With 40 the
    // priority is taken, with 60 it is ignored. The flag is copied to derived descriptions, so
    // after a parent's 40 a child's 45 is ignored as well.
    const int priority = section.GetIntDef("priority", 0);
    if (priority >= 36 && priority <= 54 && !(m_flags & iaDESC_PRIORITY_FROM_DATA)) {
        m_priority = priority;
        m_flags |= iaDESC_PRIORITY_FROM_DATA;
    }

    ReadCustom(section);
    // Tells ReadMemberDefaults whether the class has already been built, which saves it the search
    // for a reason to build one.
    const bool built = ExportKeys(section);
    ReadMemberDefaults(section, built);
    ReadContainer(section, context);
}

void iactor::ReadLocks(const psSECTION& section)
{
    psSECTION locks;
    if (!section.ReadSection("IACTIVE", locks) || locks.IsNull())
        locks = section;
    locks.GetInt("nmbLocks", m_nmbLocks);
    locks.GetInt("maxLocks", m_maxLocks);
    locks.GetInt("minLocks", m_minLocks);
    // The limits are put in order before the count is fitted to them, since one may come from the
    // parent and the other from this section. With count 5, maximum 2 and minimum 3, the maximum
    // rises to 3 and the count drops to 3. A limit of -1 takes no part.
    if (m_maxLocks >= 0 && m_minLocks >= 0 && m_maxLocks < m_minLocks)
        m_maxLocks = m_minLocks;
    if (m_maxLocks >= 0 && m_nmbLocks > m_maxLocks)
        m_nmbLocks = m_maxLocks;
    if (m_minLocks >= 0 && m_nmbLocks < m_minLocks)
        m_nmbLocks = m_minLocks;
}

void iactor::ReadCustom(const psSECTION& section)
{
    psSECTION own;
    // Only a section written in this class counts; the parent's values are already in m_custom
    // through the copy.
    if (!section.ReadSection("custom", own, PS_FIND_OWN_ONLY) || own.IsNull())
        return;
    // A new section: the parent's stays as its own descriptions see it.
    psSECTION merged = m_custom.IsNull() ? psSECTION() : m_custom.Clone();
    if (merged.IsNull())
        merged.Create();
    // Own keys win: a parent's a = 1, b = 2 merged with b = 3, c = 4 gives a = 1, b = 3, c = 4.
    merged.Merge(own, PS_SET_REPLACE);
    m_custom = merged;
    const dsSTRID name("custom");
    // A class that inherits the member needs no second one. BuildClass comes first so that the
    // member goes into this description's class and not into the parent's, and GetClass is asked
    // again afterwards because the build may have changed the answer.
    if (GetClass().FindMember(name) < 0) {
        BuildClass(false, false);
        GetClass()->AddStoredMember(name, &psGetSectionType(), dsDATA());
    }
}

// Declares the listed keys as script members with the section's values. True means the class was
// built, even if each name in the list turned out empty.
bool iactor::ExportKeys(const psSECTION& section)
{
    psARRAY names;
    if (!section.ReadArray("exportToSSL", names) || names.Count() == 0)
        return false;
    BuildClass(false, false);
    // Taken after BuildClass; a reference fetched earlier could still name the parent's class.
    const sslCLASS_REF cls = GetClass();
    for (int i = 0; i < names.Count(); ++i) {
        const dsSTRING key = names.GetString(i, dsSTRING());
        if (key.IsEmpty())
            continue;
        SetMemberDefault(cls, dsSTRID(key.CStr()), section.GetValue(key.CStr()));
    }
    return true;
}

void iactor::ReadMemberDefaults(const psSECTION& section, bool built)
{
    if (!built) {
        // The first pass only looks for a key that names a data member. A section that overrides
        // none returns here and goes on sharing the parent's script class.
        bool any = false;
        for (int i = 0; i < section.Count() && !any; ++i)
            any = IsStoredMember(GetClass(), section.GetKeyName(i));
        if (!any)
            return;
        BuildClass(false, false);
    }
    const sslCLASS_REF cls = GetClass();
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID key = section.GetKeyName(i);
        if (IsStoredMember(cls, key))
            SetMemberDefault(cls, key, section.GetValueAt(i));
    }
}

void iactor::ReadContainer(const psSECTION& section, const char* context)
{
    BRAND_KIND* properties = propGetBrand();
    if (!properties)
        return;
    // The inherited container is passed in as the base for the new one. If this yields no
    // prop_container description, the method returns with the inherited one still in place.
    dsREF_PTR<dscDESC> made = properties->InitDescByName("prop_container", section, context, m_containerDesc.Get());
    auto* container = dynamic_cast<propCONTAINER_DESC*>(made.Get());
    if (!container)
        return;
    // Points the container back at this description rather than at the parent whose container it
    // was made from.
    container->SetOwnerDesc(this);
    m_containerDesc = made;
}

// The plain cast holds because ReadContainer stores a description only after its dynamic_cast
// succeeded, and copies pass on that same object.
propCONTAINER_DESC* iactor::GetContainerDesc() const { return static_cast<propCONTAINER_DESC*>(m_containerDesc.Get()); }

void iactor::ParseScripts(const psSECTION& section, const char* context)
{
    (void)context;
    // The bit came with the parent's flags, but this description has not entered a name yet. Left
    // set, it would send UnregisterClass looking for a name to remove.
    m_flags &= ~iaDESC_CLASS_NAMED;
    const BRAND_ENTRY* entry = GetEntry();
    const dsSTRING className = entry ? entry->name : dsSTRING("iactor");

    // The properties first: their texts, functions and events join this
    // class (or classes of their own) before the class's own script
    // compiles, so that the script can handle the properties' events and
    // override their functions.
    if (propCONTAINER_DESC* container = GetContainerDesc())
        container->CompileScripts(context);

    const dsSTRING text = section.GetStringDef("#ssl", dsSTRING());
    if (!text.IsEmpty()) {
        BuildClass(false, true);
        const dsSTRING hint = dsStrFormat("parsing %s.cls ssl", className.CStr());
        GetClass().ParseScript(text.CStr(), hint.CStr());
    }
    if (section.GetBoolDef("isIterable", 0))
        BuildClass(false, false);

    const sslCLASS_REF cls = GetClass();
    // Comes after the properties' texts, the class's own text and the isIterable build, as these
    // may still add members or replace the class.
    if (!cls.IsNull())
        cls.Finalize();
    // IsBuilt keeps a description that only shares its parent's class from entering that class
    // under a second name. The flag set below lets UnregisterClass take the name out again.
    if (entry && !entry->isParsed && IsBuilt() && !cls.IsNull()) {
        if (sslSystem* system = cls.GetSystem()) {
            system->NameClass(dsSTRID(className.CStr()), cls);
            m_flags |= iaDESC_CLASS_NAMED;
        }
    }

    psSECTION rules;
    if (section.ReadSection("sml_program", rules, PS_FIND_OWN_ONLY) && !rules.IsNull()) {
        smlPROGRAM* program = nullptr;
        const dsSTRING hint = dsStrFormat("parsing %s.cls sml", className.CStr());
        // The inherited program is an input of the compilation, so it is released only after that
        // has finished. A failed compilation keeps it in use. The new program is stored without
        // AddRef, as the reference from the compiler passes to m_program.
        if (smlCompileProgram(program, this, m_program, rules, hint.CStr()).IsOk() && program) {
            if (m_program)
                m_program->Release();
            else
                iaMANAGER::Get().WakeAll();   // idle actors of this class run it from now on
            m_program = program;
        }
    }
}

void iactor::SetPriority(int32_t priority)
{
    if (!(m_flags & iaDESC_PRIORITY_FROM_DATA))
        m_priority = priority;
}

void iactor::RunProgram(iaIACTOR* actor) const
{
    if (m_program && actor)
        smlRunProgram(actor, m_program);
}

// Goes through the global index to the position in this table. With START, OPEN, SHUT listed
// globally as 0, 1, 2 and a table of 2, 0, "START" has global index 0 and is found at position 1.
// A name missing from the global list cannot be in a table.
int32_t iactor::FindStateName(const char* name) const
{
    const int32_t global = iaSTATE_NAMES::Find(name);
    if (global < 0)
        return -1;
    for (int32_t i = 0; i < m_stateNames.Count(); ++i)
        if (m_stateNames[i] == global)
            return i;
    return -1;
}

int32_t iactor::AddStateName(const char* name)
{
    if (!name)
        return -1;
    const int32_t found = FindStateName(name);
    if (found >= 0)
        return found;
    // Appending keeps the positions already given out, so a name from the parent has the same
    // number in a derived class. Names added to the parent after the copy do not reach the derived
    // table, and there the same number may mean another name.
    m_stateNames.Push(iaSTATE_NAMES::Add(name));
    return m_stateNames.Count() - 1;
}

int32_t iactor::StateBitStart()
{
    // The cached number is copied along with the table it refers to, so it stays right in derived
    // descriptions.
    if (m_startBit < 0)
        m_startBit = AddStateName("START");
    return m_startBit;
}

sslRESULT iaCallScriptMethod(const iaIACTOR& actor, iaMEMBER member, dsDATA* arguments, int count, dsDATA* result)
{
    const iactor* desc = actor.GetClassDesc();
    sslRESULT status;
    // Both are needed: the description gives the member index and the script object is what the
    // call is made on.
    if (!desc || actor.GetSslObj().IsNull())
        return status.SetCode(sslST_REFUSED, "actor %s has no script object", actor.GetName().CStr());
    return actor.GetSslObj().CallFuncByIdx(desc->GetMemberIndex(member), arguments, count, result);
}

TVX_STAND_IN("iaRaiseDescHandler", "no class names the gravity link's handlers (iaHANDLER_MANIPULATOR_CONNECTED, "
                                   "_DISCONNECTED) yet: those slots stay -1 and nothing is raised");
bool iaRaiseDescHandler(const iaIACTOR& actor, iaDESC_HANDLER handler)
{
    const iactor* desc = actor.GetClassDesc();
    // An actor without a description and a handler nobody named both end up as -1 and are treated
    // alike.
    const int32_t index = desc ? desc->GetHandler(handler) : -1;
    if (index < 0 || actor.GetSslObj().IsNull())
        return false;
    // By its index, so that a script class that replaces the handler is
    // honoured: an event is raised, a method called.
    const sslOBJ_REF& object = actor.GetSslObj();
    // The object's own class is asked, not the description's, because the object may belong to a
    // script class derived from it.
    const sslCLASS_REF cls = object.GetClass();
    if (cls && cls->IsEvent(index))
        return object.HandleEvent(index, 0, nullptr).IsOk();
    // A method's return value has to go somewhere; only the success of the call is reported.
    dsDATA ignored;
    return object.CallFuncByIdx(index, nullptr, 0, &ignored).IsOk();
}
