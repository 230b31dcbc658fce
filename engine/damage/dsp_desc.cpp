/*
 * Holds the attack dispatcher descriptions in one registry, reads their parameters and passes hits
 * on to their damage lists. The registry has to be created before a lookup by name can find
 * anything; until then lookups give null. A lookup parses the class first and then hands out the
 * shared prototype, so a change made through one reference is seen by its other users.
 */
#include "engine/damage/dsp_desc.h"

#include "engine/actor/brand.h"
#include "engine/damage/dsp_params.h"
#include "engine/fx/fx_decals.h"
#include "engine/ps/ps_section.h"

namespace {

class DISPATCHER_BRAND;
DISPATCHER_BRAND* gDispatchDescRegistry = nullptr;

// The brand list may delete the registry (BRAND_LIST::Destroy): it is then
// forgotten here too.
class DISPATCHER_BRAND final : public BRAND {
public:
    DISPATCHER_BRAND() : BRAND("dispatchers", true) {}
    ~DISPATCHER_BRAND() override
    {
        if (gDispatchDescRegistry == this)
            gDispatchDescRegistry = nullptr;
    }
};

}   // namespace

dspDESC::~dspDESC() = default;

void dspDESC::DeclareFields(const psSECTION& section, const char*) { ReadParams(section); }

void dspDESC::ReadParams(const psSECTION& section)
{
    if (!section.IsNull()) {
        damages.Read(section, "damage");
        int scale = 0;
        isScaleEE = section.GetBool("isScaleEE", scale) && scale != 0;
        const psSECTION effects = section.GetSectionDef("end_effect");
        if (!effects.IsNull())
            endEffects.Read(effects);
    } else {
        // A null section clears just this flag; the damage list and the end effects stay.
        isScaleEE = false;
    }
    // A copied description shares its source's report, so without this reset GetDispatchInfo could
    // return values filled by another kind. Copies that still share the old report keep it.
    m_info.reset();
}

void dspDESC::Dispatch(atkSHOT_CONTEXT&) {}

void dspDESC::ApplyDamage(dspPARAMS& params) { damages.DispatchAll(params); }

void dspDESC::ApplyRemote(dspPARAMS& params)
{
    params.ResolveNetIds();
    ApplyDamage(params);
}

void dspDESC::FillInfo(atkDISPATCH_INFO& info) const
{
    // Clears one bit, sets one and keeps the rest: 0x05 becomes 0x06.
    info.flags = uint8_t((info.flags & ~atkDISPATCH_INFO::HAS_SPEED) | atkDISPATCH_INFO::HAS_ACCELERATION);
    info.speed = 0.0f;
    info.acceleration = 0.0f;
}

const atkDISPATCH_INFO& dspDESC::GetDispatchInfo()
{
    if (!m_info) {
        m_info = std::make_shared<atkDISPATCH_INFO>();
        FillInfo(*m_info);
    }
    return *m_info;
}

namespace {

// The end effects a scorch mark's source names: the source an end effect
// hands on is the dispatcher's description that played it
// (dsp_effect_queue.cpp), kept alive by the decal.
const eeSET* DspDecalSourceEffects(const void* source, dsREF_PTR<dsREF_COUNT>& owner)
{
    auto* desc = const_cast<dspDESC*>(static_cast<const dspDESC*>(source));
    // The returned set lies inside the description, so this reference has to be held for as long
    // as the set is used.
    owner = dsREF_PTR<dsREF_COUNT>(desc);
    return &desc->endEffects;
}

}   // namespace

BRAND* dspCreateDispatcherRegistry()
{
    if (!gDispatchDescRegistry) {
        gDispatchDescRegistry = new DISPATCHER_BRAND();
        RegisterClass<dspDESC>("dsp_base", "null", gDispatchDescRegistry);
        fxSetDecalSourceEffects(&DspDecalSourceEffects);
    }
    return gDispatchDescRegistry;
}

BRAND* dspGetDispatcherRegistry() { return gDispatchDescRegistry; }

void dspDestroyDispatcherRegistry()
{
    fxSetDecalSourceEffects(nullptr);
    // The brand's destructor clears gDispatchDescRegistry, so a second call just deletes null.
    delete gDispatchDescRegistry;
}

dsREF_PTR<dspDESC> dspFindDispatcher(const char* name)
{
    if (!gDispatchDescRegistry || !name || !*name)
        return {};
    BRAND_ENTRY* entry = gDispatchDescRegistry->FindDesc(name);
    if (!entry)
        return {};
    gDispatchDescRegistry->ParseDescTree(entry);
    auto* desc = dynamic_cast<dspDESC*>(entry->prototype.Get());
    // Takes the entry's spelling, not the caller's, so a request in other letter case stores the
    // same name.
    if (desc)
        desc->name = entry->name;
    return dsREF_PTR<dspDESC>(desc);
}

dsREF_PTR<dspDESC> dspSelectDispatcher(const psSECTION& section, const char* key, dspDESC* current)
{
    const dsSTRING def = current ? current->name : dsSTRING();
    // When the key is absent, a named current dispatcher is looked up again by name, so the result
    // is the registry's prototype; current itself comes back only for an empty value.
    const dsSTRING value = section.IsNull() ? def : section.GetStringDef(key, def);
    if (!value.IsEmpty())
        return dspFindDispatcher(value.CStr());
    return dsREF_PTR<dspDESC>(current);
}
