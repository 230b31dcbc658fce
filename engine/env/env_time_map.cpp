/*
 * Merges the time answers of several providers into one, through a single actor reached by a weak
 * reference. Create registers the class, then makes, configures and starts the actor, and
 * publishes it last. Providers add themselves to a list of plain pointers, and each query walks
 * that list, starting from the value that stands when nobody answers.
 */
#include "engine/env/env_time_map.h"

#include <algorithm>

#include "engine/actor/brand.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/os/os_crash.h"

namespace {

dsWEAK_REF<iaIACTOR> gTimeMap;

}   // namespace

bool gsTIME_MAP::Create()
{
    if (Get())
        return true;
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("iactor"))
        return false;
    // The map has no fields of its own, so the plain iactor description and its copy function are
    // enough.
    if (!brand->FindDesc(gsTIME_MAP_CLASS))
        BrandRegisterKindClass(brand, gsTIME_MAP_CLASS, "iactor", &BrandCreateDesc<iactor>, &BrandCopyDesc<iactor>,
                               &iaCreateActorObject<gsTIME_MAP>, iactor::ClassMask(), &iactor::ClassMask());
    iaIACTOR* actor = iaCreateActorByClass(gsTIME_MAP_CLASS);
    auto* map = dynamic_cast<gsTIME_MAP*>(actor);
    if (!map) {
        delete actor;
        return false;
    }
    // Priority and name are set before the start, so the manager receives an actor that is already
    // configured.
    map->SetUpdatePriority(gsTIME_MAP_PRIORITY);
    map->SetName(dsSTRING(gsTIME_MAP_CLASS));
    if (!iaMANAGER::Get().StartObject(map, 0)) {
        delete map;
        return false;
    }
    gTimeMap.Set(map);
    return true;
}

void gsTIME_MAP::Destroy()
{
    // The reference is cleared even if there was no map, so Get returns null from here on and
    // Create can make a new one.
    if (iaIACTOR* map = gTimeMap.Get())
        iaMANAGER::Get().RemoveObject(map, nullptr);
    gTimeMap.Set(nullptr);
}

gsTIME_MAP* gsTIME_MAP::Get() { return dynamic_cast<gsTIME_MAP*>(gTimeMap.Get()); }

bool gsTIME_MAP::Init(intptr_t data)
{
    // Drops providers added before the start; they have to be added after it.
    m_providers.Clear();
    return iaIACTOR::Init(data);
}

bool gsTIME_MAP::LevelStart()
{
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("time map: %d providers\n", int(m_providers.Count())).CStr());
    return iaIACTOR::LevelStart();
}

// Duplicates are kept, so a provider added twice must be removed twice.
void gsTIME_MAP::AddProvider(gsTIME_MAP_IFACE* provider) { m_providers.Push(provider); }

void gsTIME_MAP::RemoveProvider(gsTIME_MAP_IFACE* provider)
{
    for (int32_t i = 0; i < m_providers.Count(); ++i) {
        if (m_providers[i] == provider) {
            m_providers.Erase(i);
            return;
        }
    }
}

float gsTIME_MAP::GetFactorA(const void* object)
{
    // The starting value is also the upper limit: answers 0.5 and 2 give 0.5, and a single answer
    // of 1.5 gives 1.
    float r = 1.0f;
    for (gsTIME_MAP_IFACE* p : m_providers)
        r = std::min(r, p->GetFactorA(object));
    return r;
}

float gsTIME_MAP::GetFactorB(const void* object)
{
    float r = 1.0f;
    for (gsTIME_MAP_IFACE* p : m_providers)
        r = std::min(r, p->GetFactorB(object));
    return r;
}

float gsTIME_MAP::GetPairFactor(const void* object, const void* other)
{
    float r = 1.0f;
    for (gsTIME_MAP_IFACE* p : m_providers)
        r = std::min(r, p->GetPairFactor(object, other));
    return r;
}

bool gsTIME_MAP::IsClaimed(const void* object)
{
    for (gsTIME_MAP_IFACE* p : m_providers)
        if (p->IsClaimed(object))
            return true;
    return false;
}

float gsTIME_MAP::GetPairValue(const void* object, const void* other)
{
    // A claim by one provider overrides the values of the others, so it is settled before they are
    // asked.
    if (IsClaimed(object))
        return 0.0f;
    float r = -1.0f;
    for (gsTIME_MAP_IFACE* p : m_providers)
        r = std::max(r, p->GetPairValue(object, other));
    // Both bounds are strict: -5e-7 becomes 0, while -1e-6 and the starting -1 are returned
    // unchanged.
    return r > -1e-6f && r < 0.0f ? 0.0f : r;
}
