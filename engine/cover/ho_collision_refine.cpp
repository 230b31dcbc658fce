/*
 * Wraps another collision filter so that a character in cover does not collide with the cover
 * itself. Bind takes the base's settings in; each Accept method first refuses the cover's own
 * object or its owner's instance, then writes this filter's current settings back to the base and
 * lets it decide. With no base bound, the plain cdtFILTER tests answer.
 */
#include "engine/cover/ho_collision_refine.h"

#include "engine/actor/ent_entity.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_hideout_sys.h"

namespace {

void CopySettings(const cdtFILTER& from, cdtFILTER& to)
{
    to.filterFlags = from.filterFlags;
    to.typeMask = from.typeMask;
    to.ignoredInstance = from.ignoredInstance;
    to.queryFlags = from.queryFlags;
    to.groupMask = from.groupMask;
    to.queryLevel = from.queryLevel;
    to.queryLimit = from.queryLimit;
}

// The record of the geometry the mover's hideout lies on; null when it has
// none.
const hoGEOM_REC* CoverRecord(const hoMOVER& mover)
{
    // No hideout, an empty position or an edge without a record all end in null, and the callers
    // then refuse nothing on account of cover.
    const hoEDGE_HIDEOUT* hideout = mover.GetHideout();
    const hoEDGE* edge = hideout ? hideout->position.GetEdge() : nullptr;
    return edge ? edge->Owner() : nullptr;
}

}   // namespace

void hoCOLLISION_REFINE::Bind(cdtFILTER* base)
{
    m_base = base;
    if (base)
        CopySettings(*base, *this);
}

bool hoCOLLISION_REFINE::AcceptInstance(objINSTANCE* instance)
{
    if (m_inCover && instance && m_mover.IsActive()) {
        const hoGEOM_REC* record = CoverRecord(m_mover);
        const entENTITY* owner = record && record->hasOwner ? record->OwnerEntity() : nullptr;
        if (owner && owner->GetInstance() == instance)
            return false;
    }
    if (!m_base)
        return cdtFILTER::AcceptInstance(instance);
    // Settings changed on this filter since Bind reach the base only through this copy, so it must
    // precede the call.
    CopySettings(*this, *m_base);
    return m_base->AcceptInstance(instance);
}

bool hoCOLLISION_REFINE::AcceptObject(m3dOBJECT* object)
{
    if (m_inCover && object && m_mover.IsActive()) {
        const hoGEOM_REC* record = CoverRecord(m_mover);
        if (record && record->Object() == object)
            return false;
    }
    if (!m_base)
        return cdtFILTER::AcceptObject(object);
    CopySettings(*this, *m_base);
    return m_base->AcceptObject(object);
}
