// bfsmPART_KINDS: the kinds of a body's parts, by category.
//
// Four tables (animation, character movement, collision, ragdoll), each
// sorted by kind name id, hold one factory per kind name; a body built from
// its description asks the factory of each named kind for a part (bfsmBODY,
// bsm_body.h). A name registered twice keeps its first factory. The
// registry is made on first use, and the registration fills the collision
// table with the body's collision kinds (bfsmRegisterPartKinds); the cover
// system adds collision and movement kinds of its own to the same tables.
//
// Collision kinds, each a cdtCHAR with some answers fixed:
//   "cdt_sphere"                   the plain part
//   "cdt_sphere_small"             its parameters with "radCdt" 0.25 and
//                                  "radCdtAnim" 0.35
//   "cdt_sphere_ho_floor"          "cdt_sphere_small" with tuning 0.4 and
//                                  0.0, angle limit 360, option 0x1000,
//                                  breaks glass
//   "cdt_bodies"                   no sphere
//   "cdt_bodies_ho"                no sphere, no radius restore
//   "cdt_floor_only"               no sphere, no bodies, no radius reset
//   "cdt_sphere_no_floor"          no floor, no radius reset
//   "cdt_sphere_no_bodies"         no bodies
//   "cdt_sphere_no_bodies_small"   no bodies; its parameters with "radCdt" 0.1
//   "cdt_sphere_ai_jump_over"      no floor, sphere or bodies, no radius restore
//   "cdt_civilian"                 no sphere, always bodies, step flag 0x40
//   "cdt_sphere_ho_no_floor"       "cdt_sphere_ho_floor" without floor and
//                                  without breaking glass
// The "small" parameters are copied afresh from the part's own record at
// every GetParams: only the named fields differ.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/body/bsm_body.h"
#include "engine/ds/ds_strid.h"
#include "engine/physactor/cdt_char.h"

// Makes the parts of one kind.
template <class PART>
class bfsmPART_FACTORY {
public:
    virtual ~bfsmPART_FACTORY() = default;
    // A new part for `body`, owned by the caller.
    virtual std::unique_ptr<PART> Create(bfsmBODY& body) const = 0;
};

// One category's kinds, sorted by name id.
template <class PART>
class bfsmKIND_TABLE {
public:
    using FACTORY = bfsmPART_FACTORY<PART>;

    // False, and the factory dropped, when the name is there already.
    bool Add(dsSTRID name, std::unique_ptr<FACTORY> factory);
    // Null for a name the table does not hold.
    const FACTORY* Find(dsSTRID name) const;
    int32_t Count() const { return int32_t(m_entries.size()); }
    dsSTRID NameAt(int32_t index) const { return m_entries[size_t(index)].name; }

private:
    struct ENTRY {
        dsSTRID name;
        std::unique_ptr<FACTORY> factory;
    };
    typename std::vector<ENTRY>::const_iterator LowerBound(dsSTRID name) const;

    std::vector<ENTRY> m_entries;
};

class bfsmPART_KINDS {
public:
    bfsmKIND_TABLE<bfsmPART> anim;
    bfsmKIND_TABLE<bfsmPART> movement;
    bfsmKIND_TABLE<cdtCHAR> collision;
    bfsmKIND_TABLE<bfsmPART> ragdoll;
};

// The registry, made on first use and freed at exit.
bfsmPART_KINDS& bfsmPartKinds();

// Adds the body's collision kinds to the registry, in the order
// "cdt_bodies", "cdt_bodies_ho", "cdt_sphere", "cdt_floor_only",
// "cdt_sphere_ho_floor", "cdt_sphere_small", "cdt_sphere_ho_no_floor",
// "cdt_sphere_no_floor", "cdt_sphere_no_bodies",
// "cdt_sphere_no_bodies_small", "cdt_sphere_ai_jump_over", "cdt_civilian",
// the ragdoll kinds (bfsmRegisterRagdollKinds, bsm_rag_parts.h), the
// animation kinds and the mover kinds (bfsmRegisterMoverKinds,
// bsm_mover_parts.h); names
// there already keep their factories.
void bfsmRegisterPartKinds();

// The kind "cdt_sphere_small": answers its parameters with "radCdt" 0.25
// and "radCdtAnim" 0.35.
class bfsmCDT_SPHERE_SMALL : public cdtCHAR {
public:
    explicit bfsmCDT_SPHERE_SMALL(cdtCHAR_OWNER& owner) : cdtCHAR(owner) {}
    const cdtCHAR_PARAMS& GetParams() override;

private:
    cdtCHAR_PARAMS m_small;
};

// The kind "cdt_sphere_ho_floor".
class bfsmCDT_SPHERE_HO_FLOOR : public bfsmCDT_SPHERE_SMALL {
public:
    explicit bfsmCDT_SPHERE_HO_FLOOR(cdtCHAR_OWNER& owner);
    bool BreaksGlass() const override { return true; }
};

// The kind "cdt_sphere_ho_no_floor".
class bfsmCDT_SPHERE_HO_NO_FLOOR : public bfsmCDT_SPHERE_HO_FLOOR {
public:
    explicit bfsmCDT_SPHERE_HO_NO_FLOOR(cdtCHAR_OWNER& owner) : bfsmCDT_SPHERE_HO_FLOOR(owner) {}
    bool UsesFloor() const override { return false; }
    bool BreaksGlass() const override { return false; }
};

// --- the tables ------------------------------------------------------------------------

template <class PART>
typename std::vector<typename bfsmKIND_TABLE<PART>::ENTRY>::const_iterator
bfsmKIND_TABLE<PART>::LowerBound(dsSTRID name) const
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), name, [](const ENTRY& entry, dsSTRID key) {
        return std::less<const char*>()(entry.name.GetStr(), key.GetStr());
    });
}

template <class PART>
bool bfsmKIND_TABLE<PART>::Add(dsSTRID name, std::unique_ptr<FACTORY> factory)
{
    const auto at = LowerBound(name);
    if (at != m_entries.end() && at->name == name)
        return false;
    m_entries.insert(at, ENTRY{name, std::move(factory)});
    return true;
}

template <class PART>
const typename bfsmKIND_TABLE<PART>::FACTORY* bfsmKIND_TABLE<PART>::Find(dsSTRID name) const
{
    const auto at = LowerBound(name);
    return at != m_entries.end() && at->name == name ? at->factory.get() : nullptr;
}
