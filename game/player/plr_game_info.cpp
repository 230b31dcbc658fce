/*
 * Places a player's marker along the character's own gravity and keeps objects held by a gravity
 * link out of two collision filters. Each filter factory lets propGAME_INFO build its filter, then
 * wraps it; the wrapper asks that filter first and plrIsHeldByGravityLink second. Registration
 * puts the parent class in before this one.
 */
#include "game/player/plr_game_info.h"

#include <memory>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_filter.h"
#include "engine/obj/obj_instance.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"

namespace {

// One of the parent's filters with the held-object test after it. The
// caller may change the public fields of the filter it got; they are
// handed to the wrapped filter before each test.
class PLR_INFO_HELD_FILTER final : public cdtFILTER {
public:
    // Takes ownership of inner, which must not be null. Its fields are copied out so that the
    // caller sees the parent's settings and the first Share does not overwrite them with defaults.
    explicit PLR_INFO_HELD_FILTER(cdtFILTER* inner) : m_inner(inner)
    {
        filterFlags = inner->filterFlags;
        typeMask = inner->typeMask;
        ignoredInstance = inner->ignoredInstance;
        queryFlags = inner->queryFlags;
        groupMask = inner->groupMask;
        queryLevel = inner->queryLevel;
        queryLimit = inner->queryLimit;
    }
    bool AcceptInstance(objINSTANCE* instance) override
    {
        Share();
        // The link is looked up on each test, and only for instances the inner filter accepts, so
        // a release counts without rebuilding the filter.
        return m_inner->AcceptInstance(instance) && !plrIsHeldByGravityLink(instance);
    }
    void Notify() override { m_inner->Notify(); }
    bool AcceptObject(m3dOBJECT* object) override
    {
        Share();
        return m_inner->AcceptObject(object);
    }
    bool AcceptObjectDefault(m3dOBJECT* object) override
    {
        Share();
        return m_inner->AcceptObjectDefault(object);
    }

private:
    void Share()
    {
        m_inner->filterFlags = filterFlags;
        m_inner->typeMask = typeMask;
        m_inner->ignoredInstance = ignoredInstance;
        m_inner->queryFlags = queryFlags;
        m_inner->groupMask = groupMask;
        m_inner->queryLevel = queryLevel;
        m_inner->queryLimit = queryLimit;
    }

    std::unique_ptr<cdtFILTER> m_inner;
};

// Null stays null, since the wrapper's constructor reads through inner.
cdtFILTER* PlrInfoWrap(cdtFILTER* inner) { return inner ? new PLR_INFO_HELD_FILTER(inner) : nullptr; }

}   // namespace

bool plrIsHeldByGravityLink(const objINSTANCE* instance)
{
    entENTITY* entity = instance ? const_cast<objINSTANCE*>(instance)->GetEntity() : nullptr;
    const propGRAVITY* gravity = entity ? droFindGravityProperty(entity) : nullptr;
    // No instance, entity or gravity property counts as not held.
    return gravity && gravity->GetConnectedMaster() != nullptr;
}

bool plrGAME_INFO::GetTargetPoint(m3dV& point, m3dV& direction) const
{
    const auto* owner = dynamic_cast<const entENTITY*>(GetOwner());
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    propGRAVITY* gravity = owner ? droFindGravityProperty(owner) : nullptr;
    gravBODY* body = gravity ? gravity->GetBody0() : nullptr;
    if (!instance || !body)
        return propGAME_INFO::GetTargetPoint(point, direction);
    instance->GetPos(point);
    const m3dV pull = body->GetGravityVector();
    // Up is against the pull: with feet at (10, 2, 0) and pull (5, 0, 0), direction becomes (-1,
    // 0, 0) and the point (8.4, 2, 0).
    direction = m3dV{-pull.x, -pull.y, -pull.z};
    if (!direction.Normalize())
        return false;
    point = point + direction * plrGAME_INFO_MARKER_LIFT;
    return true;
}

cdtFILTER* plrGAME_INFO::CreateColorizeFilter(objINSTANCE* ignored) const
{
    return PlrInfoWrap(propGAME_INFO::CreateColorizeFilter(ignored));
}

cdtFILTER* plrGAME_INFO::CreateShieldFilter(objINSTANCE* ignored) const
{
    return PlrInfoWrap(propGAME_INFO::CreateShieldFilter(ignored));
}

bool plrRegisterGameInfo()
{
    BRAND_KIND* brand = propGetBrand();
    // Without a registry the parent's registration is not even tried.
    if (!brand || !propRegisterGameInfo())
        return false;
    // An existing description ends the call, so repeated calls do not register the class twice.
    if (brand->FindDesc(plrGAME_INFO_CLASS))
        return true;
    dsCLASS_MASK& mask = propGetKindMask(propKIND_GAME_INFO);
    return RegisterKindClass<propGAME_INFO_DESC, plrGAME_INFO>(plrGAME_INFO_CLASS, "game_info", brand, mask, &mask) !=
           nullptr;
}
