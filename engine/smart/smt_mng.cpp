#include "engine/smart/smt_mng.h"

#include <new>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/smart/so_smart_prop.h"

namespace {
smtMNG* gLiveManager = nullptr;
// The manager smtRegisterManager started.
smtMNG* gStartedManager = nullptr;
}   // namespace

smtMNG::smtMNG() : iaOBJECT(UPDATE_PRIORITY)
{
    if (!gLiveManager)
        gLiveManager = this;
}

smtMNG::~smtMNG()
{
    if (gLiveManager == this)
        gLiveManager = nullptr;
    if (gStartedManager == this)
        gStartedManager = nullptr;
}

smtMNG* smtMNG::Get() { return gLiveManager; }

void smtMNG::AddToLive(propSMT* property)
{
    if (gLiveManager)
        gLiveManager->AddProperty(property);
}

void smtMNG::RemoveFromLive(propSMT* property)
{
    if (gLiveManager)
        gLiveManager->RemoveProperty(property);
}

void smtMNG::AddProperty(propSMT* property)
{
    if (!property)
        return;
    // The walk drops the dead entries itself; erasing under it would move
    // its place.
    for (int32_t i = m_properties.Count() - 1; i >= 0 && !m_walking; --i)
        if (!m_properties[i].Get())
            m_properties.Erase(i);
    m_properties.PushDefault().Set(property);
}

void smtMNG::RemoveProperty(propSMT* property)
{
    if (!property)
        return;
    for (int32_t i = 0; i < m_properties.Count();) {
        propSMT* listed = m_properties[i].Get();
        if (listed == property && m_walking) {
            m_properties[i].Set(nullptr);
            return;
        }
        if (listed == property) {
            m_properties.Erase(i);
            return;
        }
        if (!listed && !m_walking) {
            m_properties.Erase(i);
            continue;
        }
        ++i;
    }
}

void smtMNG::Walk(float dt)
{
    m_walking = true;
    for (int32_t i = 0; i < m_properties.Count();) {
        propSMT* property = m_properties[i].Get();
        if (!property) {
            m_properties.Erase(i);
            continue;
        }
        // The property keeps its object; a copy keeps it through an update
        // that releases the property's.
        if (const dsSHARED_PTR<smtOBJ> smt = property->GetSmt())
            smt->Update(dt);
        ++i;
    }
    m_walking = false;
}

int smtMNG::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_UPDATE) {
        Walk(gsFRAME_STATE::GetFrameTime());
        return iaREPLY_DONE;
    }
    if (id == iaMSG_TERM && gLiveManager == this)
        gLiveManager = nullptr;
    return iaOBJECT::DefaultMessage(id, data, sender);
}

bool smtRegisterManager()
{
    if (gLiveManager)
        return true;
    auto* manager = new (std::nothrow) smtMNG();
    if (!manager)
        return false;
    if (!iaMANAGER::Get().StartObject(manager, 0)) {
        delete manager;
        return false;
    }
    gStartedManager = manager;
    return true;
}

void smtReleaseManager()
{
    if (!gStartedManager)
        return;
    iaMANAGER::Get().RemoveObject(gStartedManager, nullptr);
    gStartedManager = nullptr;
}
