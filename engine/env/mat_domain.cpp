/*
 * Turns a material name in a class description into an id that a point query can read.
 * matDOMAIN_DESC reads the name, OnVolumeBuilt resolves it and stores the id and the noMix bit in
 * the domain, and matFindDomainMaterial searches the system's domains for them. The name lookup
 * therefore has to be installed before the volumes are built: a domain built earlier keeps -1
 * until its volume is built again.
 */
#include "engine/env/mat_domain.h"

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_ref.h"
#include "engine/env/mat_database.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"

namespace {

matNAME_LOOKUP gMaterialNameLookup = nullptr;
// Weak: the actor manager may destroy the system first (RemoveAll).
dsWEAK_REF<iaIACTOR> gMaterialDomains;

// A description of the class copied from its parent: the domain's part
// from a plain domain description.
void CopyMaterialDomainDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<matDOMAIN_DESC*>(destination);
    if (!to || to == source)
        return;
    // The derived type is tested first: a matDOMAIN_DESC also passes the second cast, which would
    // copy the domain's part alone and lose material and noMix.
    if (const auto* from = dynamic_cast<const matDOMAIN_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const gsDOMAIN_DESC*>(source))
        static_cast<gsDOMAIN_DESC&>(*to) = *base;
}

}   // namespace

void matSetNameLookup(matNAME_LOOKUP lookup) { gMaterialNameLookup = lookup; }

void matDOMAIN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    psSECTION own;
    // Without the subsection, the values copied from the parent class stand.
    if (!section.ReadSection("DOM_MTL", own) || own.IsNull())
        return;
    own.GetString("material", m_material);
    int noMix = 0;
    // m_noMix changes only when the key is present, so a class can leave it out and keep its
    // parent's choice.
    if (own.GetBool("noMix", noMix))
        m_noMix = noMix != 0;
}

bool matDOMAIN::IsNoMix() const { return (GetState() & matDOM_NO_MIX) != 0; }

bool matDOMAIN::ContainsPoint(const m3dV& point) const
{
    if (GetVolume().ContainsPoint(point, nullptr))
        return true;
    for (const cdtDOMAIN_VOLUME* extra : GetExtraVolumes())
        if (extra && extra->ContainsPoint(point, nullptr))
            return true;
    return false;
}

void matDOMAIN::OnVolumeBuilt()
{
    const auto* desc = dynamic_cast<const matDOMAIN_DESC*>(GetClassDesc());
    const bool named = desc && !desc->GetMaterialName().IsEmpty();
    m_material = named && gMaterialNameLookup ? gMaterialNameLookup(desc->GetMaterialName().CStr()) : -1;
    // The bit is cleared as well as set, so that a rebuilt volume keeps no old value.
    if (desc && desc->IsNoMix())
        SetStateFlags(matDOM_NO_MIX);
    else
        ClearStateFlags(matDOM_NO_MIX);
    if (m_material != -1 && osDebugOutputOn())
        osDebugPrint(
            dsStrFormat("materials: %s: %s\n", GetName().CStr(), matDATABASE::GetMaterialEndEffect(m_material).GetStr())
                .CStr());
    gsDOMAIN::OnVolumeBuilt();
}

bool matStartDomains()
{
    // The weak reference is null again once the system has been destroyed, so a later call can
    // register a new one.
    if (gMaterialDomains.Get())
        return true;
    gsDOMAIN_KIND_FACTORIES factories = gsDomainKindFactories<matDOMAIN_DESC, matDOMAIN, matDOMAIN_SYS>();
    factories.copyDesc = &CopyMaterialDomainDesc;
    gsDOMAIN_SYS* system = gsDomainRegisterWithSystem("dom_mtl", "domain", "mtl", factories);
    // A null system fails the cast too, and deleting null does nothing.
    if (!dynamic_cast<matDOMAIN_SYS*>(system)) {
        delete system;
        return false;
    }
    gMaterialDomains.Set(system);
    return system->Start();
}

void matReleaseDomains()
{
    if (iaIACTOR* system = gMaterialDomains.Get())
        iaMANAGER::Get().RemoveObject(system, nullptr);
    // Cleared here so that matGetDomainSystem gives null from now on, whenever the manager
    // destroys the object.
    gMaterialDomains.Set(nullptr);
}

matDOMAIN_SYS* matGetDomainSystem() { return dynamic_cast<matDOMAIN_SYS*>(gMaterialDomains.Get()); }

bool matFindDomainMaterial(const m3dV& point, int32_t& material, bool& noMix)
{
    const matDOMAIN_SYS* system = matGetDomainSystem();
    if (!system)
        return false;
    for (gsDOMAIN* domain : system->GetDomains()) {
        const auto* own = dynamic_cast<const matDOMAIN*>(domain);
        // Domains without a material are passed over rather than ending the search: if one with -1
        // and one with id 5 both hold the point, the answer is 5. When nothing matches, the
        // outputs stay as the caller set them.
        if (own && own->GetMaterial() != -1 && own->ContainsPoint(point)) {
            material = own->GetMaterial();
            noMix = own->IsNoMix();
            return true;
        }
    }
    return false;
}
