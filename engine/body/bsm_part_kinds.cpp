/*
 * Fills the process-wide registry through which a kind name becomes a new part. The collision
 * kinds are cdtCHAR subclasses that fix some yes-or-no answers, hand out an altered copy of the
 * parameters, or both. A stateless factory for each class is stored under the kind's name, and its
 * Create later builds the part on the body that asks. Registration has to come before bodies are
 * built by kind name, because CreatePart gives null for a name the table lacks.
 */
#include "engine/body/bsm_part_kinds.h"

#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_anim_player.h"
#include "engine/body/bsm_mover_parts.h"
#include "engine/body/bsm_rag_parts.h"

#include "engine/body/bsm_body.h"

namespace {

// --- the collision kinds with fixed answers ----------------------------------------------

class CDT_BODIES : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool UsesSphere() const override { return false; }
};

class CDT_BODIES_HO : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool UsesSphere() const override { return false; }
    bool RestoresParamRadius() const override { return false; }
};

class CDT_FLOOR_ONLY : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool UsesSphere() const override { return false; }
    bool UsesBodies() const override { return false; }
    bool AppliesParamRadius() const override { return false; }
};

class CDT_SPHERE_NO_FLOOR : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool UsesFloor() const override { return false; }
    bool AppliesParamRadius() const override { return false; }
};

class CDT_SPHERE_NO_BODIES : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool UsesBodies() const override { return false; }
};

class CDT_SPHERE_NO_BODIES_SMALL : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool UsesBodies() const override { return false; }
    // The part's own record with a radius of 0.1, copied afresh each call.
    const cdtCHAR_PARAMS& GetParams() override
    {
        // The whole record is copied before the radius is set; the other way round the copy would
        // undo the change. The result refers to a member, so the next call rewrites what an
        // earlier caller still holds.
        m_small = GetOwnParams();
        m_small.radCdt = 0.1f;
        return m_small;
    }

private:
    cdtCHAR_PARAMS m_small;
};

class CDT_SPHERE_AI_JUMP_OVER : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool UsesFloor() const override { return false; }
    bool UsesSphere() const override { return false; }
    bool UsesBodies() const override { return false; }
    bool RestoresParamRadius() const override { return false; }
};

class CDT_CIVILIAN : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool UsesSphere() const override { return false; }
    bool UsesBodies() const override { return true; }
    bool UsesStepFlag40() const override { return true; }
};

template <class PART>
class CDT_FACTORY final : public bfsmPART_FACTORY<cdtCHAR> {
public:
    // The body itself is passed as the part's cdtCHAR_OWNER.
    std::unique_ptr<cdtCHAR> Create(bfsmBODY& body) const override { return std::make_unique<PART>(body); }
};

template <class PART>
void AddCollisionKind(const char* name)
{
    // The factory is made only when the name is new, so a repeated call costs a lookup and changes
    // nothing.
    bfsmPartKinds().collision.RegisterPartFactory<CDT_FACTORY<PART>>(dsSTRID(name));
}

}   // namespace

// --- the kinds of the body state machine ----------------------------------------------------

const cdtCHAR_PARAMS& bfsmCDT_SPHERE_SMALL::GetParams()
{
    m_small = GetOwnParams();
    m_small.radCdt = 0.25f;
    m_small.radCdtAnim = 0.35f;
    return m_small;
}

bfsmCDT_SPHERE_HO_FLOOR::bfsmCDT_SPHERE_HO_FLOOR(cdtCHAR_OWNER& owner) : bfsmCDT_SPHERE_SMALL(owner)
{
    // Set in the constructor, so the kinds derived from this one start with the same tuning, angle
    // limit and option bit. The option is or-ed in to keep the bits the base has set.
    m_tuning[0] = 0.4f;
    m_tuning[1] = 0.0f;
    m_angleLimitDeg = 360.0f;
    m_options |= cdtCHAR_OPTION_HO;
}

// --- the registry ----------------------------------------------------------------------

bfsmPART_KINDS& bfsmPartKinds()
{
    // Built at the first call, so code that runs during static initialisation can register kinds
    // too.
    static bfsmPART_KINDS kinds;
    return kinds;
}

// The order of the calls decides only which factory wins when a name occurs twice. Positions
// follow the sorted name ids, so a later insertion can shift a position returned earlier.
void bfsmRegisterPartKinds()
{
    bfsmRegisterAnimKinds();
    bfsmRegisterPlayerAnimKinds();
    bfsmRegisterRagdollKinds();
    bfsmRegisterMoverKinds();
    AddCollisionKind<CDT_BODIES>("cdt_bodies");
    AddCollisionKind<CDT_BODIES_HO>("cdt_bodies_ho");
    AddCollisionKind<cdtCHAR>("cdt_sphere");
    AddCollisionKind<CDT_FLOOR_ONLY>("cdt_floor_only");
    AddCollisionKind<bfsmCDT_SPHERE_HO_FLOOR>("cdt_sphere_ho_floor");
    AddCollisionKind<bfsmCDT_SPHERE_SMALL>("cdt_sphere_small");
    AddCollisionKind<bfsmCDT_SPHERE_HO_MZ_FLOOR>("cdt_sphere_ho_mz_floor");
    AddCollisionKind<bfsmCDT_SPHERE_HO_NO_FLOOR>("cdt_sphere_ho_no_floor");
    AddCollisionKind<bfsmCDT_SPHERE_HO_SPEC_MOVE>("cdt_sphere_ho_spec_move");
    AddCollisionKind<bfsmCDT_SPHERE_HO_JUMP_OVER>("cdt_sphere_ho_jump_over");
    AddCollisionKind<CDT_SPHERE_NO_FLOOR>("cdt_sphere_no_floor");
    AddCollisionKind<CDT_SPHERE_NO_BODIES>("cdt_sphere_no_bodies");
    AddCollisionKind<CDT_SPHERE_NO_BODIES_SMALL>("cdt_sphere_no_bodies_small");
    AddCollisionKind<CDT_SPHERE_AI_JUMP_OVER>("cdt_sphere_ai_jump_over");
    AddCollisionKind<CDT_CIVILIAN>("cdt_civilian");
}
