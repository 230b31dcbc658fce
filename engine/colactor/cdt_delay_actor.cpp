#include "engine/colactor/cdt_delay_actor.h"

#include "engine/actor/ia_manager.h"

namespace {
cdtDELAY_ACTOR* gDelayActor = nullptr;
}

cdtDELAY_ACTOR::cdtDELAY_ACTOR(cdtCONTEXT* context) : iaOBJECT(UPDATE_PRIORITY), m_world(context) {}

cdtDELAY_ACTOR::~cdtDELAY_ACTOR()
{
    if (gDelayActor == this)
        gDelayActor = nullptr;
    if (cdtGetWorld() == &m_world)
        cdtSetWorld(nullptr);
}

cdtDELAY_ACTOR* cdtDELAY_ACTOR::Create(cdtCONTEXT* context)
{
    if (gDelayActor)
        return gDelayActor;
    cdtDELAY_ACTOR* actor = new cdtDELAY_ACTOR(context);
    iaMANAGER& manager = iaMANAGER::Get();
    manager.AddListener(iaMSG_REMOVING, actor);
    manager.AddListener(iaMSG_UPDATE, actor);
    manager.AddListener(iaMSG_LEVEL_ENDED, actor);
    if (!manager.StartObject(actor, 0)) {
        manager.RemoveListener(actor, 0);
        delete actor;
        return nullptr;
    }
    gDelayActor = actor;
    cdtSetWorld(&actor->m_world);
    return actor;
}

void cdtDELAY_ACTOR::Destroy()
{
    cdtDELAY_ACTOR* actor = gDelayActor;
    if (!actor)
        return;
    gDelayActor = nullptr;
    if (cdtGetWorld() == &actor->m_world)
        cdtSetWorld(nullptr);
    iaMANAGER::Get().RemoveObject(actor, nullptr);
}

cdtDELAY_ACTOR* cdtDELAY_ACTOR::Get() { return gDelayActor; }

int cdtDELAY_ACTOR::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    (void)id;
    (void)data;
    (void)sender;
    return iaREPLY_CONTINUE;
}

int cdtDELAY_ACTOR::PreMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    (void)id;
    (void)data;
    (void)sender;
    return 0;   // not handled: the default handler runs
}

void cdtDELAY_ACTOR::PostMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    (void)id;
    (void)data;
    (void)sender;
}
