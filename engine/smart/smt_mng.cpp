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

void smtMNG::AddProperty(propSMT* property)
{
    if (!property)
        return;
    // The walk drops the dead entries; between walks (a level's load makes
    // and destroys many properties) the list is compacted once it has grown
    // to twice what it held after the last compaction, so that listing
    // stays amortised constant and the list bounded.
    if (!m_walking && m_properties.Count() >= m_compactAt) {
        DropDead();
        m_compactAt = m_properties.Count() * 2 > MIN_COMPACT_AT ? m_properties.Count() * 2 : MIN_COMPACT_AT;
    }
    m_properties.PushDefault().Set(property);
}

void smtMNG::DropDead()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < m_properties.Count(); ++i) {
        if (!m_properties[i].Get())
            continue;
        if (kept != i)
            m_properties[kept] = m_properties[i];
        ++kept;
    }
    if (kept < m_properties.Count())
        m_properties.Erase(kept, m_properties.Count() - kept);
}

void smtMNG::Walk(float dt)
{
    m_walking = true;
    // One pass: each live entry is updated and moved down over the dead
    // ones before it; entries appended by an update are reached too.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_properties.Count(); ++i) {
        propSMT* property = m_properties[i].Get();
        if (!property)
            continue;
        if (kept != i)
            m_properties[kept] = m_properties[i];
        ++kept;
        // A copy keeps the object through an update that releases the
        // property's.
        if (const dsSHARED_PTR<smtOBJ> smt = property->GetSmt())
            smt->Update(dt);
    }
    if (kept < m_properties.Count())
        m_properties.Erase(kept, m_properties.Count() - kept);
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
