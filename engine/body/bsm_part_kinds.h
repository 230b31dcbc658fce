// bfsmPART_KINDS: the kinds of a body's parts, by category.
//
// Four tables (animation, collision, character movement, ragdoll), each
// sorted by kind name id, hold one factory per kind name; a body built from
// its description asks the factory of each named kind for a part (bfsmBODY,
// bsm_body.h). A name registered twice keeps its first factory. The
// registry is made on first use and lives to the end of the process; the
// registration fills it with the body's 26 kinds (bfsmRegisterPartKinds),
// and the cover system adds kinds of its own to the same tables.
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
//   "cdt_sphere_ho_mz_floor",      "cdt_sphere_ho_floor" (the cover
//   "cdt_sphere_ho_spec_move"      system's movement answers come later)
//   "cdt_sphere_ho_jump_over"      "cdt_sphere_ho_no_floor" (the same)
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

// One category's kinds, sorted by the name ids' values; a name occurs once.
template <class PART>
class bfsmKIND_TABLE {
public:
    using FACTORY = bfsmPART_FACTORY<PART>;

    // The position of the name's entry. A name there already keeps its
    // factory and the new one is dropped; a null factory or the null name
    // is refused with -1.
    int32_t RegisterPartFactory(dsSTRID name, std::unique_ptr<FACTORY> factory);
    // The same, making the factory of class F only when the name is new.
    template <class F>
    int32_t RegisterPartFactory(dsSTRID name);
    // The position of the name, or -1.
    int32_t FindPartFactory(dsSTRID name) const;
    // The name's factory; null for a name the table does not hold.
    const FACTORY* Find(dsSTRID name) const;
    // A new part of the name's kind for `body`; null for a name the table
    // does not hold (or a factory that makes none).
    std::unique_ptr<PART> CreatePart(dsSTRID name, bfsmBODY& body) const;
    int32_t Count() const { return int32_t(m_entries.size()); }
    dsSTRID NameAt(int32_t index) const { return m_entries[size_t(index)].name; }

private:
    struct ENTRY {
        dsSTRID name;
        std::unique_ptr<FACTORY> factory;
    };
    // The first entry whose id is not below the name's.
    size_t LowerBound(dsSTRID name) const;

    std::vector<ENTRY> m_entries;
};

// The part-kind registry: one table per category, in category order.
class bfsmPART_KINDS {
public:
    bfsmKIND_TABLE<bfsmPART> anim;
    bfsmKIND_TABLE<cdtCHAR> collision;
    bfsmKIND_TABLE<bfsmPART> movement;
    bfsmKIND_TABLE<bfsmPART> ragdoll;
};

// The registry, made on first use and freed at exit.
bfsmPART_KINDS& bfsmPartKinds();

// Registers the body state machine's 26 kinds, in the order "anim_simple",
// "anim_player_tp", "anim_fly" (bsm_anim_part.h, bsm_anim_player.h),
// "rag_simple", "rag_rb_animated" (bsm_rag_parts.h), "cs_phys",
// "cs_nophys", "cs_move_2_goal", "cs_fly", "cs_fly_mini",
// "cs_floor_move_player" (bsm_mover_parts.h), then the collision kinds
// "cdt_bodies", "cdt_bodies_ho", "cdt_sphere", "cdt_floor_only",
// "cdt_sphere_ho_floor", "cdt_sphere_small", "cdt_sphere_ho_mz_floor",
// "cdt_sphere_ho_no_floor", "cdt_sphere_ho_spec_move",
// "cdt_sphere_ho_jump_over", "cdt_sphere_no_floor", "cdt_sphere_no_bodies",
// "cdt_sphere_no_bodies_small", "cdt_sphere_ai_jump_over", "cdt_civilian";
// names there already keep their factories.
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

// The cover kinds "cdt_sphere_ho_mz_floor" and "cdt_sphere_ho_spec_move"
// (forms of "cdt_sphere_ho_floor") and "cdt_sphere_ho_jump_over" (a form of
// "cdt_sphere_ho_no_floor"): kinds of their own, so that a body description
// names the collision of a cover move, that answer every question of the
// collision step as the kinds they derive from.
class bfsmCDT_SPHERE_HO_MZ_FLOOR : public bfsmCDT_SPHERE_HO_FLOOR {
public:
    using bfsmCDT_SPHERE_HO_FLOOR::bfsmCDT_SPHERE_HO_FLOOR;
};

class bfsmCDT_SPHERE_HO_SPEC_MOVE : public bfsmCDT_SPHERE_HO_FLOOR {
public:
    using bfsmCDT_SPHERE_HO_FLOOR::bfsmCDT_SPHERE_HO_FLOOR;
};

class bfsmCDT_SPHERE_HO_JUMP_OVER : public bfsmCDT_SPHERE_HO_NO_FLOOR {
public:
    using bfsmCDT_SPHERE_HO_NO_FLOOR::bfsmCDT_SPHERE_HO_NO_FLOOR;
};

// --- the tables ------------------------------------------------------------------------

template <class PART>
size_t bfsmKIND_TABLE<PART>::LowerBound(dsSTRID name) const
{
    // An id's value is the address of its text: compared as an unsigned number.
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), name, [](const ENTRY& entry, dsSTRID key) {
        return std::less<const char*>()(entry.name.GetStr(), key.GetStr());
    });
    return size_t(at - m_entries.begin());
}

template <class PART>
int32_t bfsmKIND_TABLE<PART>::RegisterPartFactory(dsSTRID name, std::unique_ptr<FACTORY> factory)
{
    if (!name.IsValid() || !factory)
        return -1;
    const size_t at = LowerBound(name);
    if (at == m_entries.size() || m_entries[at].name != name)
        m_entries.insert(m_entries.begin() + std::ptrdiff_t(at), ENTRY{name, std::move(factory)});
    return int32_t(at);
}

template <class PART>
template <class F>
int32_t bfsmKIND_TABLE<PART>::RegisterPartFactory(dsSTRID name)
{
    const int32_t found = FindPartFactory(name);
    return found >= 0 ? found : RegisterPartFactory(name, std::make_unique<F>());
}

template <class PART>
int32_t bfsmKIND_TABLE<PART>::FindPartFactory(dsSTRID name) const
{
    const size_t at = LowerBound(name);
    return at < m_entries.size() && m_entries[at].name == name ? int32_t(at) : -1;
}

template <class PART>
const typename bfsmKIND_TABLE<PART>::FACTORY* bfsmKIND_TABLE<PART>::Find(dsSTRID name) const
{
    const int32_t at = FindPartFactory(name);
    return at >= 0 ? m_entries[size_t(at)].factory.get() : nullptr;
}

template <class PART>
std::unique_ptr<PART> bfsmKIND_TABLE<PART>::CreatePart(dsSTRID name, bfsmBODY& body) const
{
    const FACTORY* factory = Find(name);
    return factory ? factory->Create(body) : nullptr;
}
