/*
 * Keeps an entity's gravity bodies by counted reference from creation to teardown. Init marks the
 * owner and makes sure at least one body exists, AddBody ties a new body to the property's handler
 * map, and DropBodies undoes that tie before the references go. Lookups read the list through
 * GetBodies, so the rebuild flag hides the bodies from them without destroying any. Registration
 * can be repeated, because the class and the condition are looked up before they are added.
 */
#include "game/gravity/dro_prop_gravity.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/sml/sml_registry.h"
#include "game/gravity/dro_camera_filter.h"

namespace {

const std::vector<propGRAVITY_BODY> kNoBodies;

// "Anim2Phys": a state condition of one parameter, which it ignores; it
// never holds.
class ANIM2PHYS final : public smlCONDITION {
public:
    void Parse(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>&) override
    {
        if (args.Count() != 1)
            result.SetCode(sslST_SYNTAX, "Invalid State condition param count %i", args.Count());
    }
    bool Run(void*, int, int32_t*) override { return false; }
};

}   // namespace

const dsCLASS_MASK& propGRAVITY_DESC::GetClassMask() const { return propGetKindMask(propKIND_GRAVITY); }

propGRAVITY::~propGRAVITY() { DropBodies(); }

void propGRAVITY::DropBodies()
{
    // A body may outlive the property (a caller keeps a reference): it
    // must not announce to the map that goes with the property.
    for (propGRAVITY_BODY& entry : m_bodies)
        if (entry.body->GetHandlerMap() == &m_handlers)
            entry.body->SetHandlerMap(nullptr);
    m_bodies.clear();
}

bool propGRAVITY::Init()
{
    // An owner that is no entity makes the cast null: nothing is marked, but the default body is
    // still added.
    if (auto* entity = dynamic_cast<entENTITY*>(GetOwner()))
        entity->SetEntityFlags(entFLAG_GRAVITY_OBJECT);
    if (m_bodies.empty()) {
        auto* body = new gravBODY();
        body->SetFlags(gravBODY_DEFAULT);
        AddBody(body);
    }
    return propPHYS_CONT::Init();
}

void propGRAVITY::Term()
{
    DropBodies();
    propPHYS_CONT::Term();
}

const std::vector<propGRAVITY_BODY>& propGRAVITY::GetBodies() const
{
    // Both branches are objects that outlive the call, so a reference can be returned. Clearing
    // the flag brings the same stored bodies back.
    return (m_flags & propGRAVITY_REBUILD_BODIES) ? kNoBodies : m_bodies;
}

void propGRAVITY::AddBody(gravBODY* body)
{
    if (!body)
        return;
    // A map the caller has set stays in place, and DropBodies, which compares addresses, leaves
    // such a map alone too.
    if (!body->GetHandlerMap())
        body->SetHandlerMap(&m_handlers);
    propGRAVITY_BODY entry;
    entry.body = body;
    // The counter runs on through DropBodies: once body 0 is dropped, the next one gets handle 1
    // although it stands at index 0.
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
    const bool registered = brand && brand->FindDesc("prop_syncable");
    if (registered && !brand->FindDesc("gravity"))
        RegisterKindClass<propGRAVITY_DESC, propGRAVITY>(
            "gravity", "prop_syncable", brand, propGetKindMask(propKIND_GRAVITY), &propGetKindMask(propKIND_SYNCABLE));
    // A negative index means the condition is unknown. This step does not depend on the property
    // registry.
    if (smlGetRegistry().FindCondition(dsSTRID("Anim2Phys")) < 0)
        smlAddCondition("Anim2Phys", new ANIM2PHYS());
    droRegisterCameraFilters();
    return registered;
}
