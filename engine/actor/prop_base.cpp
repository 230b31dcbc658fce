/*
 * Supplies the base behaviour of properties and their descriptions, and registers the property
 * classes that build on the two roots. A description reads its flags and queues script texts while
 * it is parsed; compiling then builds a class for each text, either its own or its owner's. A
 * property object gets its owner through Attach and its description through SetDesc, which also
 * fixes its class mask. Descriptions and script objects are held by counted references, owners by
 * plain pointers.
 */
#include "engine/actor/prop_base.h"

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/ssl/ssl_system.h"

// --- propDESC ---------------------------------------------------------------------

dsCLASS_MASK propDESC::s_classMask;

propDESC::propDESC() = default;

propDESC::~propDESC() = default;

// Goes through the virtual ReadParams, so a derived description that overrides only that method
// still has its keys read in the registry's parse step.
void propDESC::DeclareFields(const psSECTION& section, const char* context) { ReadParams(section, context); }

void propDESC::ReadParams(const psSECTION& section, const char* context)
{
    int value = 0;
    if (section.GetBool("createSslObject", value)) {
        // Flags start at 0x2 (shares the owner's class). True gives 0x2 | 0x4 = 0x6; a child that
        // inherits 0x6 and says false gets 0x6 & 0xFB = 0x2. The sharing bit is untouched either
        // way.
        if (value)
            m_flags |= propFLAG_CREATE_SSL_OBJECT;
        else
            m_flags &= static_cast<uint8_t>(~propFLAG_CREATE_SSL_OBJECT);
    }
    if (section.GetBool("isNoCreateProperty", value)) {
        if (value)
            m_flags |= propFLAG_NO_CREATE;
        else
            m_flags &= static_cast<uint8_t>(~propFLAG_NO_CREATE);
    }
    dsSTRING text;
    // Pushed behind any texts that came with the copied parent description, so the parent's
    // still-waiting texts compile before this one.
    if (section.GetString("ssl_programm", text) && !text.IsEmpty())
        m_scripts.Push(text);
    // The qualified call matters: an unqualified DeclareFields would dispatch back to ReadParams
    // and recurse without end.
    sslDESC::DeclareFields(section, context);
}

bool propDESC::CompileScripts(const char* context)
{
    for (int i = 0; i < m_scripts.Count(); ++i) {
        // Forced on every pass, so two texts mean two builds. The class is fetched only after the
        // build, because the build may have put another one in place.
        BuildClass(false, true);
        const sslCLASS_REF cls = GetClass();
        // A failure is logged by the compiler, with the hint; the class
        // keeps what compiled before the error.
        cls.ParseScript(m_scripts[i].CStr(), context ? context : "");
    }
    // A second call then compiles nothing, and descriptions copied from this one later do not
    // carry the same texts again.
    m_scripts.Clear();
    return true;
}

bool propDESC::BuildClass(bool argument, bool force)
{
    // The sharing flag is on by default, so giving a description an owner is enough to send its
    // scripts into the owner's class. BuildClass is virtual: an owner that is itself a sharing
    // property description passes the build further up.
    if (m_ownerDesc && SharesOwnerClass()) {
        m_ownerDesc->BuildClass(argument, force);
        TakeClass(m_ownerDesc->GetClass());
        return true;
    }
    return sslDESC::BuildClass(argument, force);
}

bool propDESC::NeedsBuild(bool force) const { return force || !IsBuilt(); }

const dsCLASS_MASK& propDESC::GetClassMask() const { return s_classMask; }

const dsCLASS_MASK& propDESC::GetOwnerMask() const { return iaGetActorClassMask(); }

// A plain pointer with no count taken, so the owner must outlive its use in BuildClass. Copying a
// description copies this pointer too; the copy keeps the old owner until this is called on it.
void propDESC::SetOwnerDesc(sslDESC* owner) { m_ownerDesc = owner; }

void propDESC::OnCompiled() {}

void propDESC::OnReplaced(const dsCLASS_MASK& common) { (void)common; }

void propDESC::MakePrivate(const dsDATA& first, const dsDATA& second)
{
    (void)first;
    (void)second;
}

bool propDESC::NeedsPrivateDesc() const { return false; }

uint32_t propDESC::Query(const dsDATA& value) const
{
    (void)value;
    return 0;
}

void propDESC::TakeClass(const sslCLASS_REF& cls)
{
    SetClass(cls);
    // Marks the class as built so that NeedsBuild(false) answers false and an unforced check
    // leaves the taken class alone.
    SetBuilt(true);
}

// --- propBASE ---------------------------------------------------------------------

propBASE::propBASE() = default;

propBASE::~propBASE()
{
    // Weak readers stop seeing the property before anything is torn down.
    Destroy();
    // Drops only this property's reference. Removing the object from the script system is the work
    // of Term, which reads m_desc and so must run before this.
    m_sslObj.Release();
    m_desc.Release();
}

void propBASE::Attach(iaIACTOR* owner, const propCREATE_CONTEXT& context)
{
    (void)context;
    // m_owner is private and set nowhere else, so an override has to call this version; otherwise
    // GetOwner stays null and the state-bit helpers do nothing.
    m_owner = owner;
}

void propBASE::OnShow() {}
void propBASE::OnHide() {}
void propBASE::OnHideFromCamera(int32_t) {}
void propBASE::OnShowToCamera(int32_t) {}
bool propBASE::Init() { return true; }
void propBASE::PostInit() {}
void propBASE::OnLevelStart() {}
void propBASE::OnLevelEnd() {}
void propBASE::OnLevelStarted() {}
void propBASE::Update() {}
void propBASE::PostUpdate() {}
void propBASE::PreUpdate() {}
void propBASE::OnHook1() {}
void propBASE::OnHook2() {}
void propBASE::OnValue(const dsDATA& value) { (void)value; }
void propBASE::PreTerm() {}

void propBASE::Term()
{
    // A property without "createSslObject" shares its container's script object, which the
    // container may still need, so that object must not be removed here. The reference itself is
    // kept until the destructor.
    if (m_desc && m_desc->IsCreateSslObject() && m_sslObj) {
        if (sslSystem* system = m_sslObj.GetClass().GetSystem())
            system->RemoveObject(m_sslObj);
    }
}

void propBASE::CreateChildren() {}
void propBASE::OnSuspendChanged(bool suspended) { (void)suspended; }

void propBASE::ChangeSuspendMask(uint32_t previousMask, uint32_t newMask)
{
    (void)previousMask;
    (void)newMask;
}

void propBASE::OnSuspend(int mode) { (void)mode; }
void propBASE::OnResume(int mode) { (void)mode; }

void propBASE::CollectSoundCallbacks(dsSTRID soundId, propSOUND_CALLBACKS* callbacks)
{
    (void)soundId;
    (void)callbacks;
}

bool propSOUND_CALLBACKS::Add(NOTIFY callback, void* user)
{
    // The order of the tests guards the call: params is null when there is no play request, and a
    // null callback never reaches the listener list.
    return params && callback && params->AddListener(callback, user);
}

bool propBASE::AdjustSuspendableMask(uint32_t* mask)
{
    (void)mask;
    return false;
}

bool propBASE::IsFarmable() { return true; }
void propBASE::SaveState(fioFILE* file) { (void)file; }
void propBASE::LoadState(fioFILE* file) { (void)file; }
void propBASE::WriteState(ds::BIT_STREAM& stream) { (void)stream; }
void propBASE::ReadState(ds::BIT_STREAM& stream) { (void)stream; }

bool propBASE::GetStateName(dsSTRID& out)
{
    (void)out;
    return false;
}

void propBASE::OnHookValue(const dsDATA& value) { (void)value; }

bool propBASE::OnSetMatrix(const m3dMATR& matrix)
{
    (void)matrix;
    return false;
}

bool propBASE::HookQuery() { return false; }
bool propBASE::IsIdle() { return true; }
void propBASE::OnManagedStartHost() {}
void propBASE::OnManagedSyncClient(int32_t client) { (void)client; }
void propBASE::OnManagedHostChanged(int32_t client) { (void)client; }
void propBASE::OnManagedSyncStart() {}
void propBASE::OnManagedSyncEnd() {}
void propBASE::OnManagedClientJoined(int32_t client) { (void)client; }
void propBASE::OnManagedClientLeft(int32_t client) { (void)client; }

void propBASE::OnNetEntityCreated(int32_t creationIndex, entENTITY* entity)
{
    (void)creationIndex;
    (void)entity;
}

void propBASE::OnManagedMessage(const dsDATA& first, const dsDATA& second, const dsDATA& third)
{
    (void)first;
    (void)second;
    (void)third;
}

void propBASE::GetCreationData(mpCREATION_HOLDER& holder) { (void)holder; }

void propBASE::OnHookPair(const dsDATA& first, const dsDATA& second)
{
    (void)first;
    (void)second;
}

void propBASE::OnContact(const physCOLLISION_EVENT&) {}

// Assigns instead of leaving the string alone, so a caller that reuses one string does not see the
// previous property's text.
void propBASE::Dump(dsSTRING& out) { out = dsSTRING(); }

void propBASE::SetDesc(propDESC* desc)
{
    m_desc = desc;
    // The mask is copied, so a later change to the class's mask does not reach this property.
    m_classMask = desc ? desc->GetClassMask() : propDESC::s_classMask;
    // Comes last so that an override sees the new description and mask. It also runs when desc is
    // null, so overrides must cope with a null GetDesc.
    OnDescSet();
}

dsSTRID propBASE::GetName() const { return m_desc ? m_desc->GetName() : dsSTRID(); }

void propBASE::SetOwnerStateBit(uint32_t bit)
{
    // There is no owner until Attach has run; a bit set before then is dropped, not remembered.
    if (m_owner)
        m_owner->GetStateBits().Set(bit);
}

void propBASE::ClearOwnerStateBit(uint32_t bit)
{
    if (m_owner)
        m_owner->GetStateBits().Clear(bit);
}

// --- prop_ent ---------------------------------------------------------------------

dsCLASS_MASK propENT_DESC::s_classMask;

// s_classMask here is this class's own member, hiding the one in propDESC. Without the override,
// SetDesc would give these properties the root mask.
const dsCLASS_MASK& propENT_DESC::GetClassMask() const { return s_classMask; }

const dsCLASS_MASK& propENT_DESC::GetOwnerMask() const { return iaGetEntityClassMask(); }

// --- the registry -------------------------------------------------------------------

propBRAND::propBRAND() : BRAND_KIND(propBRAND_NAME, false) {}

dsSTRING propBRAND::GetExtension() const { return dsSTRING(".prop"); }

BRAND_KIND* propGetBrand()
{
    BRAND_LIST* list = BRAND_LIST::Existing();
    // A brand of this name that is not a BRAND_KIND also gives null; RegisterPropertyRoots relies
    // on that to notice a name already taken.
    return list ? dynamic_cast<BRAND_KIND*>(list->FindBrand(propBRAND_NAME)) : nullptr;
}

propBASE* propCreateObject(const BRAND_ENTRY* entry)
{
    // Covers a null entry as well. Unlike iaCreateFromEntry, this function neither parses the
    // entry nor sets a description, so the caller has to follow with SetDesc and Attach.
    const BRAND_KIND_ENTRY* kind = dynamic_cast<const BRAND_KIND_ENTRY*>(entry);
    if (!kind || !kind->objectCreateFunc)
        return nullptr;
    // Every object-create function of the property registry makes a
    // propBASE (BrandCreateObject<OBJECT> with OBJECT derived from it).
    return static_cast<propBASE*>(kind->objectCreateFunc());
}

namespace {

propCLASS_FUNCS g_effectFuncs;

}   // namespace

// Only stores a copy; the functions take effect when propRegisterClasses next runs with a registry
// present.
void propSetEffectClassFuncs(const propCLASS_FUNCS& funcs) { g_effectFuncs = funcs; }

dsCLASS_MASK& propGetSfxClassMask()
{
    // Constructed on first use, so a call made during static initialisation elsewhere still gets a
    // constructed mask.
    static dsCLASS_MASK mask;
    return mask;
}

bool propRegisterClasses()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    // "prop_base" and "prop_container" must already be registered, and "prop_ent" has to come
    // before "prop_sfx", which names it as parent.
    RegisterKindClass<propENT_DESC, propENT>("prop_ent", "prop_base", brand, propENT_DESC::s_classMask,
                                             &propDESC::s_classMask);
    RegisterKindClass<propENT_CONTAINER_DESC, propENT_CONTAINER>("prop_entcontainer", "prop_container", brand,
                                                                 propENT_CONTAINER_DESC::s_classMask,
                                                                 &propCONTAINER_DESC::s_classMask);
    const propCLASS_FUNCS& fx = g_effectFuncs;
    // All three or none: with create and copy set but objectCreate null, the fallback is used
    // whole, so an effect description is never paired with a plain propENT object. Both branches
    // register the same name, parent and mask.
    if (fx.create && fx.copy && fx.objectCreate)
        BrandRegisterKindClass(brand, "prop_sfx", "prop_ent", fx.create, fx.copy, fx.objectCreate,
                               propGetSfxClassMask(), &propENT_DESC::s_classMask);
    else
        RegisterKindClass<propENT_DESC, propENT>("prop_sfx", "prop_ent", brand, propGetSfxClassMask(),
                                                 &propENT_DESC::s_classMask);
    return true;
}
