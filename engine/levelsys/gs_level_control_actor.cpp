#include "engine/levelsys/gs_level_control_actor.h"

#include <cstddef>

#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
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
    sslAddNative(list, &LoadLevelNative, &LoadLevelNative, offsetof(LEVEL_SYS_INDICES, loadLevel),
                 "LoadLevel(level : string)");
    sslAddNative(list, &SetMPNative, &SetMPNative, offsetof(LEVEL_SYS_INDICES, setMP),
                 "SetMP(isMP : bool, isHost : bool)");
    sslAddNative(list, &IsMPNative, &IsMPNative, offsetof(LEVEL_SYS_INDICES, isMP), "IsMP() : bool");
}

constinit sslNATIVE_LIST gNatives{&FillNatives};

gsLEVEL_CONTROL_ACTOR* gActor = nullptr;
}   // namespace

gsLEVEL_CONTROL_ACTOR::gsLEVEL_CONTROL_ACTOR() : iaOBJECT(kPriority) {}

gsLEVEL_CONTROL_ACTOR::~gsLEVEL_CONTROL_ACTOR()
{
    if (!m_script.IsNull())
        if (sslSystem* system = m_script.GetClass().GetSystem())
            system->RemoveObject(m_script);
    if (gActor == this)
        gActor = nullptr;
}

gsLEVEL_CONTROL_ACTOR* gsGetLevelControlScriptActor() { return gActor; }

void gsSetLevelControlScriptActor(gsLEVEL_CONTROL_ACTOR* actor) { gActor = actor; }

bool gsLEVEL_CONTROL_ACTOR::CreateScriptObject()
{
    sslSystem* system = sslGetSystem();
    if (!system || !m_script.IsNull())
        return !m_script.IsNull();
    const sslCLASS_REF cls = system->CreateClass(sslCLASS_REF());
    if (!sslRegisterNativeList(gNatives, gIndices, cls, true))
        return false;
    m_script = system->CreateObject(cls, "sslLevelSys", this);
    m_isMP = false;
    return !m_script.IsNull();
}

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
    if (dsEVENT_MGR::IsCreated()) {
        const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("IsMP"), false);
        if (var >= 0)
            dsEVENT_MGR::SetVar(var, dsDATA::FromBool(isMP));
    }
    if (isHost)
        apClearState2(APP_NOT_HOST);
    else
        apSetState2(APP_NOT_HOST);
}
