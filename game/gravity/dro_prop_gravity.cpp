#include "game/gravity/dro_prop_gravity.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"

namespace {

const std::vector<propGRAVITY_BODY> kNoBodies;

}   // namespace

const dsCLASS_MASK& propGRAVITY_DESC::GetClassMask() const { return propGetKindMask(propKIND_GRAVITY); }

propGRAVITY::~propGRAVITY() = default;

bool propGRAVITY::Init()
{
    if (auto* entity = dynamic_cast<entENTITY*>(GetOwner()))
        entity->SetEntityFlags(entFLAG_GRAVITY_OBJECT);
    if (m_bodies.empty()) {
        auto* body = new gravBODY();
        body->SetFlags(gravBODY_DEFAULT);
        AddBody(body);
    }
    return propBASE::Init();
}

void propGRAVITY::Term()
{
    m_bodies.clear();
    propBASE::Term();
}

const std::vector<propGRAVITY_BODY>& propGRAVITY::GetBodies() const
{
    return (m_flags & propGRAVITY_REBUILD_BODIES) ? kNoBodies : m_bodies;
}

void propGRAVITY::AddBody(gravBODY* body)
{
    if (!body)
        return;
    propGRAVITY_BODY entry;
    entry.body = body;
    entry.handle = m_nextHandle++;
    m_bodies.push_back(entry);
}

gravBODY* propGRAVITY::FindBody(const void* object) const
{
    for (const propGRAVITY_BODY& entry : GetBodies())
        if (entry.body->Accepts(object))
            return entry.body.Get();
    return nullptr;
}

bool propGRAVITY::AreAllBodiesWeightless() const
{
    for (const propGRAVITY_BODY& entry : GetBodies())
        if (!entry.body->IsWeightless())
            return false;
    return true;
}

propGRAVITY* droFindGravityProperty(const iaIACTOR* actor)
{
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    return dynamic_cast<propGRAVITY*>(propFindFirstOfKindCached(container));
}

bool droRegisterGravityProperty()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("prop_syncable"))
        return false;
    if (!brand->FindDesc("gravity"))
        RegisterKindClass<propGRAVITY_DESC, propGRAVITY>(
            "gravity", "prop_syncable", brand, propGetKindMask(propKIND_GRAVITY), &propGetKindMask(propKIND_SYNCABLE));
    return true;
}
