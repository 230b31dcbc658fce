#include "game/cinematics/dro_vavozu_sys.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "game/cinematics/dro_vavozu_host.h"

namespace {

// The actor manager's listener key of object removals.
constexpr int32_t kRemovalListener = 4;

droVAVOZU_HOST gHost;

}   // namespace

droVAVOZU_SYS::droVAVOZU_SYS(gsVAVOZU_HOST* host, gsVAVOZU_CLOCK clock)
    : gsVAVOZU_SYS(host, clock), iaOBJECT(UPDATE_PRIORITY)
{
}

// The system's destructor lets the level services forget the instance.
droVAVOZU_SYS::~droVAVOZU_SYS() = default;

int droVAVOZU_SYS::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_INIT: iaMANAGER::Get().AddListener(kRemovalListener, this); break;
    case iaMSG_TERM: iaMANAGER::Get().RemoveListener(this, kRemovalListener); break;
    case iaMSG_REMOVING: {
        auto* removed = reinterpret_cast<iaOBJECT*>(data);
        if (auto* entity = dynamic_cast<entENTITY*>(removed))
            OnObjectRemoved(droVavozuEntityRef(entity));
        break;
    }
    case iaMSG_MODE_CHANGE: return iaOBJECT::DefaultMessage(id, data, sender);
    case iaMSG_UPDATE: Update(); break;
    case iaMSG_LEVEL_ENDED: OnLevelEnded(); break;
    default: break;
    }
    return iaREPLY_CONTINUE;
}

void droVAVOZU_SYS::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    iaOBJECT::ChangeSuspendMask(previousMode, newMode);
    OnModeChange(previousMode, newMode);
}

void droVAVOZU_SYS::Start()
{
    if (GetCurrentActor() && GetHost())
        m_lastCinematic = GetHost()->EntityName(GetCurrentActor());
    gsVAVOZU_SYS::Start();
}

void droVAVOZU_SYS::Stop(bool interrupted)
{
    ApplyLastFrame();
    gsVAVOZU_SYS::Stop(interrupted);
}

bool droRegisterCinematics()
{
    if (gsGetVavozuSys())
        return true;
    auto* system = new droVAVOZU_SYS(&gHost);
    if (!iaMANAGER::Get().StartObject(system, 0)) {
        delete system;
        return false;
    }
    gsSetVavozuSys(system);
    return true;
}
