/*
 * Builds the level control actor and exposes it to scripts as an object with three natives.
 * Creation finds or makes the brand, parses the description so that its script class exists, makes
 * the actor and then gives it a script object of that class. A script call travels the other way:
 * the native recovers the actor from the script object and forwards to its method. Creation does
 * not set the global actor pointer; that takes a separate call to the setter.
 */
#include "engine/levelsys/gs_level_control_actor.h"

#include <cstddef>
#include <new>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"

#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ps/ps_section.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"

namespace {
constexpr int32_t kPriority = 70;
// Answered and otherwise left alone.
constexpr int32_t kMsgAfterStart2 = 1016;

// Member indices of the natives, filled at registration.
struct LEVEL_SYS_INDICES {
    int loadLevel = -1;
    int setMP = -1;
    int isMP = -1;
};
LEVEL_SYS_INDICES gIndices;

void LoadLevelNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // The template arguments after the actor type are the return type and then the script argument
    // types, so they must agree with the lambda and with the signature text given at registration.
    sslCallOwner<gsLEVEL_CONTROL_ACTOR, void, dsSTRING>(
        self, count, arguments, result, [](gsLEVEL_CONTROL_ACTOR& actor, dsSTRING level) { actor.LoadLevel(level); });
}

void SetMPNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<gsLEVEL_CONTROL_ACTOR, void, bool, bool>(
        self, count, arguments, result,
        [](gsLEVEL_CONTROL_ACTOR& actor, bool isMP, bool isHost) { actor.SetMP(isMP, isHost); });
}

void IsMPNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<gsLEVEL_CONTROL_ACTOR, bool>(self, count, arguments, result,
                                              [](gsLEVEL_CONTROL_ACTOR& actor) { return actor.IsMP(); });
}

void FillNatives(sslNATIVE_LIST& list)
{
    // The offset says which index member belongs to this native, so it must come from the same
    // struct as the gIndices object passed to sslRegisterNativeList.
    sslAddNative(list, &LoadLevelNative, &LoadLevelNative, offsetof(LEVEL_SYS_INDICES, loadLevel),
                 "LoadLevel(level : string)");
    sslAddNative(list, &SetMPNative, &SetMPNative, offsetof(LEVEL_SYS_INDICES, setMP),
                 "SetMP(isMP : bool, isHost : bool)");
    sslAddNative(list, &IsMPNative, &IsMPNative, offsetof(LEVEL_SYS_INDICES, isMP), "IsMP() : bool");
}

constinit sslNATIVE_LIST gNatives{&FillNatives};

// Not an owning pointer: setting or clearing it never deletes an actor.
gsLEVEL_CONTROL_ACTOR* gActor = nullptr;

constexpr const char* kClassName = "level_control";

// The brand of the level control's class descriptions.
class CONTROL_BRAND : public BRAND_KIND {
public:
    CONTROL_BRAND() : BRAND_KIND("control", false) {}
    dsSTRING GetExtension() const override { return dsSTRING(".ctl"); }
};

// The listed brand "control" when it is this one (a brand list destroyed
// meanwhile took it with it).
CONTROL_BRAND* FindControlBrand()
{
    BRAND_LIST* brands = BRAND_LIST::Existing();
    // The cast gives null when a brand of another class holds the name, so callers cannot tell
    // that case from a missing brand by this result alone.
    return brands ? dynamic_cast<CONTROL_BRAND*>(brands->FindBrand("control")) : nullptr;
}

// The description "level_control": its script class is built anew at each
// parse with the natives, then the description's "#ssl" text (which may
// call them) compiled into it.
class LEVEL_CONTROL_DESC : public sslDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        // The order matters: the base fields come first, then the script class is built, because
        // the natives are registered into the class that GetClass returns.
        sslDESC::DeclareFields(section, context);
        BuildClass(false, true);
        sslRegisterNativeList(gNatives, gIndices, GetClass(), true);
    }
    void ParseScripts(const psSECTION& section, const char* context) override
    {
        (void)context;
        // A null section or a missing "#ssl" text gives an empty string; nothing is compiled then,
        // and the class has just what DeclareFields put there.
        const dsSTRING text = section.IsNull() ? dsSTRING() : section.GetStringDef("#ssl", dsSTRING());
        if (!text.IsEmpty())
            GetClass().ParseScript(text.CStr(), "parsing level_control.ctl ssl");
    }
};
}   // namespace

gsLEVEL_CONTROL_ACTOR::gsLEVEL_CONTROL_ACTOR() : iaOBJECT(kPriority) {}

gsLEVEL_CONTROL_ACTOR::~gsLEVEL_CONTROL_ACTOR()
{
    if (!m_script.IsNull())
        if (sslSystem* system = m_script.GetClass().GetSystem())
            system->RemoveObject(m_script);
    // The comparison keeps the global intact when some other actor of this class is destroyed.
    if (gActor == this)
        gActor = nullptr;
}

gsLEVEL_CONTROL_ACTOR* gsGetLevelControlScriptActor() { return gActor; }

void gsSetLevelControlScriptActor(gsLEVEL_CONTROL_ACTOR* actor) { gActor = actor; }

bool gsLEVEL_CONTROL_ACTOR::CreateScriptObject(const sslCLASS_REF& cls)
{
    sslSystem* system = cls.GetSystem();
    // An actor takes one script object at most: a second call returns false and leaves the first
    // in place.
    if (cls.IsNull() || !system || !m_script.IsNull())
        return false;
    // Passing this as the owner is what lets the natives reach the actor from the script object.
    m_script = system->CreateObject(cls, "sslLevelSys", this);
    m_isMP = false;
    return !m_script.IsNull();
}

gsLEVEL_CONTROL_ACTOR* gsCreateLevelControlActor()
{
    CONTROL_BRAND* brand = FindControlBrand();
    // Registration happens only when the brand is new; a later call reuses the brand and its entry
    // but still parses the description again.
    if (!brand) {
        brand = new (std::nothrow) CONTROL_BRAND;
        if (!brand)
            return nullptr;
        // Another brand of that name keeps the name: this one is not listed.
        if (FindControlBrand() != brand) {
            delete brand;
            return nullptr;
        }
        static dsCLASS_MASK mask;
        RegisterKindClass<LEVEL_CONTROL_DESC, gsLEVEL_CONTROL_ACTOR>(kClassName, "null", brand, mask, nullptr);
    }
    auto* entry = dynamic_cast<BRAND_KIND_ENTRY*>(brand->FindDesc(kClassName));
    if (!entry || !entry->objectCreateFunc)
        return nullptr;
    // Parsing must precede the use of the prototype below, since the parse builds the script class
    // that CreateScriptObject needs.
    brand->ParseDescTree(entry);
    const auto* desc = dynamic_cast<const LEVEL_CONTROL_DESC*>(entry->prototype.Get());
    if (!desc)
        return nullptr;
    auto* actor = static_cast<gsLEVEL_CONTROL_ACTOR*>(entry->objectCreateFunc());
    if (actor && !actor->CreateScriptObject(desc->GetClass())) {
        delete actor;
        return nullptr;
    }
    return actor;
}

void gsReleaseLevelControlBrand() { delete FindControlBrand(); }

int gsLEVEL_CONTROL_ACTOR::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == kMsgAfterStart2)
        return iaREPLY_DONE;
    return iaOBJECT::DefaultMessage(id, data, sender);
}

void gsLEVEL_CONTROL_ACTOR::LoadLevel(const dsSTRING& level) { (void)level; }

void gsLEVEL_CONTROL_ACTOR::SetMP(bool isMP, bool isHost)
{
    m_isMP = isMP;
    // Without an event manager, or with a negative variable index, the event variable is skipped,
    // yet m_isMP and the host state still change.
    if (dsEVENT_MGR::IsCreated()) {
        const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("IsMP"), false);
        if (var >= 0)
            dsEVENT_MGR::SetVar(var, dsDATA::FromBool(isMP));
    }
    // The host state depends on isHost alone: SetMP(true, false) sets APP_NOT_HOST, while
    // SetMP(false, true) clears it.
    if (isHost)
        apClearState2(APP_NOT_HOST);
    else
        apSetState2(APP_NOT_HOST);
}
