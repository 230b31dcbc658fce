// The registry's choice of a packer kind from value statistics, and the
// collecting kind of a type.
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packer_registry.h"

namespace mp {

void PACKER_REGISTRY::ReleaseKeyedPackers()
{
    m_keys.Clear();
    m_keyIndex.Destroy();
    Changed();
}

// Types are compared by address, as each value type is one object. The first registered match
// wins.
PACKER_FACTORY* PACKER_REGISTRY::FindCollectingFactory(const dsDATA_TYPE& type) const
{
    for (const dsSHARED_PTR<PACKER_FACTORY>& factory : m_factories)
        if (factory.Get() && factory->Collects() && &factory->GetDataType() == &type)
            return factory.Get();
    return nullptr;
}

// Builds a trial packer from each usable factory of the statistics' type and keeps the one with
// the best estimate. The result is empty when the statistics are unknown or no estimate is above
// 0.
dsSHARED_PTR<PACKER> PACKER_REGISTRY::CreatePackerFromStatistics(dsSTRID statisticsId, dsSTRID key)
{
    const dsSTATISTICS_BASE* statistics = dsSTATISTICS_REGISTRY::Instance().Find(dsSTATISTICS_ID(statisticsId));
    if (!statistics)
        return dsSHARED_PTR<PACKER>();
    const dsDATA_TYPE& type = statistics->GetDataType();
    dsSHARED_PTR<PACKER> best;
    float bestRatio = 0.0f;
    for (const dsSHARED_PTR<PACKER_FACTORY>& factory : m_factories) {
        if (!factory.Get() || !factory->IsUsable() || &factory->GetDataType() != &type)
            continue;
        dsSHARED_PTR<PACKER> made(factory->Create());
        if (!made.Get())
            continue;
        const float ratio = made->EstimateRatio(statisticsId);
        // Strictly larger: of equal estimates the first registered wins.
        if (ratio > bestRatio) {
            bestRatio = ratio;
            best = made;
        }
    }
    if (!best.Get())
        return best;
    // The name must go first: on a statistics packer SetName also binds the statistics id to the
    // key, and SetParameter then replaces that binding with statisticsId.
    best->SetName(key);
    dsDATA id;
    id.SetStrId(statisticsId);
    best->SetParameter(id);
    best->Activate();
    return best;
}

}   // namespace mp
