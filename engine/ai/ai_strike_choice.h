// Strike choice and trajectory checks.
//
// aiChooseStrike turns every strike slot of the unit's weapon user into a
// candidate (the shared list aiSTRIKE_CANDIDATES, at most 50, in slot
// order; a strike whose weapon the weapon list holds disabled, one
// disabled for every unit, ai_strike_locks.h, or, when the request checks
// them, one still resting from its sparse time is left out),
// filters them by the unit's gravity, the situation tags, the
// enemy's side and state, the aim angle, movement, the aim test (when the
// request asks: the weapon must aim at the target within the strike's
// coeffAim, aiWEAPON_USER::AimTest) and the path mark, and
// takes the one of least weight: uniform in [1, 10) times its weapon's
// "mulWeight", 0 for a strike "isFavouriteWhenEnemyCovered" while the enemy
// is unseen and covered (or the unit may not move); the earlier on a tie.
// Nothing gathered sets aiFLAG2_NO_STRIKE_GATHERED; when every candidate
// is filtered away the previous strike stays. A slot keeps its answer to
// the filters other than the aim angle while what they read of the unit
// and the request stays the same (aiFILTER_KEY, ai_weapon_user.h), so a
// unit asking again in an unchanged situation does not work them out anew.
//
// The path planner aiPATH_CHECKS groups the strikes that check their path
// (or avoid friends) and fly the same way (weapon, "Trajectory", gravity
// and "heightMax"), builds one polyline per group and tests it through
// kind-2 queries of the AI query service (or at once, CheckPathNow); the
// result goes to every member with a validity drawn in [0.3, 0.5) s.
//
// The gravity the filters read comes through a query the game installs
// (aiSetGravityQuery); without one everything stands in normal gravity.
//
// Main thread only; the candidate list is shared and not re-entrant.
#pragma once

#include <cstdint>

#include "engine/ai/ai_cond_program.h"
#include "engine/ai/ai_queries.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class aiUNIT;
class aiWEAPON_USER;
class iaIACTOR;
struct aiSTRIKE_DESC;
struct aiWEAPON_SLOT;

// --- gravity -------------------------------------------------------------------------------

struct aiGRAVITY_STATE {
    bool high = false;      // hit by high gravity
    bool lifted = false;    // lifted by a gravity pump
    bool zero = false;      // in zero gravity
    bool wlnJump = false;   // in a weightless jump
};
using aiGRAVITY_QUERY = bool (*)(const iaIACTOR& character, aiGRAVITY_STATE& out);
// The query (null: none).
void aiSetGravityQuery(aiGRAVITY_QUERY query);
// Normal gravity without a query or a character.
aiGRAVITY_STATE aiGravityOf(const iaIACTOR* character);

// --- candidates ----------------------------------------------------------------------------

class aiSTRIKE_CANDIDATES {
public:
    static constexpr int32_t CAPACITY = 50;
    struct ENTRY {
        int32_t slot = -1;
        int32_t weapon = -1;
        const aiSTRIKE_DESC* strike = nullptr;
        // The weapon's "mulWeight" once gathered; the drawn weight after a
        // choice.
        float weight = 0.0f;
    };
    // The entries past the count are never read: clearing and truncating
    // only move the count.
    void Clear() { m_count = 0; }
    // Keeps the first `count` entries (nothing for a count not below it).
    void Truncate(int32_t count);
    // False when full.
    bool Add(int32_t slot, int32_t weapon, const aiSTRIKE_DESC* strike, float weight = 0.0f)
    {
        if (m_count >= CAPACITY)
            return false;
        m_entries[m_count++] = ENTRY{slot, weapon, strike, weight};
        return true;
    }
    // Entry i goes, the later ones move down (nothing past the count).
    void Remove(int32_t i);
    int32_t Count() const { return m_count; }
    ENTRY& operator[](int32_t i) { return m_entries[i]; }
    const ENTRY& operator[](int32_t i) const { return m_entries[i]; }
    // The list every unit's choice uses.
    static aiSTRIKE_CANDIDATES& Shared();

private:
    ENTRY m_entries[CAPACITY];
    int32_t m_count = 0;
};

// What the weapon user asks for.
struct aiCHOICE_REQUEST {
    enum : uint32_t {
        REPORT_BLOCKED = 0x1,
        NO_STAY_ONLY = 0x2,
        CHECK_PATHS = 0x4,
        CHECK_AIMING = 0x8,
        CHECK_SPARSE = 0x10,
    };
    int32_t targetKind = 0;   // 0 none, 1 the enemy, 2 the point
    m3dV target = {0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
    bool allowMoving = false;   // the weapon user allows moving strikes
    aiSTRIKE_TAGS tags;         // the situation
};

// See the top. True with a strike selected.
bool aiChooseStrike(aiUNIT& unit, aiCHOICE_REQUEST& request);
// The same filtering, without picking: whether a candidate stays.
bool aiHasCandidates(aiUNIT& unit, aiCHOICE_REQUEST& request);

// --- trajectories --------------------------------------------------------------------------

// The polyline from the muzzle to the aim point: at most 6 points.
struct aiPATH_LINE {
    m3dV points[6] = {};
    int32_t count = 0;
};
// Linear ("Trajectory" 0, or no gravity) and splash (1): start - 0.5 d,
// then (not splash, longer than 4) 4 along, then the end (splash: 2 short).
// False for a length below 1e-6.
bool aiLinearPath(const m3dV& start, const m3dV& end, int32_t trajectory, aiPATH_LINE& out);
// Ballistic: six points over the first 75 % of the horizontal distance,
// fired at the speed along the aim with the gravity g pulling along -up.
bool aiBallisticPath(const m3dV& start, const m3dV& end, float speed, float g, const m3dV& up, aiPATH_LINE& out);

// The kind-2 query: the polyline against the level and the objects near
// it, ignoring the owner.
class aiTRAJECTORY_QUERY : public aiQUERY {
public:
    aiTRAJECTORY_QUERY(const aiUNIT* owner, const aiPATH_LINE& line);
    void Start() override {}
    void Step() override;

    bool clear = true;
    m3dV hitPoint = {0.0f, 0.0f, 0.0f};
    dsWEAK_REF<iaIACTOR> hitObject;   // the AI unit hit, when one was

private:
    const aiUNIT* m_owner;
    aiPATH_LINE m_line;
};

class aiPATH_CHECKS {
public:
    static constexpr int32_t MAX_GROUPS = 10;
    struct GROUP {
        dsVECTOR<int32_t> slots;
        bool usable = true;
        int32_t queries = 0;
    };
    explicit aiPATH_CHECKS(aiUNIT* owner) : m_owner(owner) {}

    // The unit's kind-2 queries detached, the slots grouped again.
    void RebuildPathGroups();
    // Finished queries applied, then new ones issued for the groups whose
    // members' marks ran out (only while the unit sees or aims at its
    // enemy).
    void UpdatePathChecks();
    // The slot's group tested at once; whether the mark is clear and valid.
    bool CheckPathNow(int32_t slot);
    // The polyline of the slot toward the unit's enemy; false without one.
    bool BuildLine(int32_t slot, aiPATH_LINE& out) const;

    int32_t CountGroups() const { return m_count; }
    const GROUP& GetGroup(int32_t i) const { return m_groups[i]; }

private:
    void Apply(int32_t group, bool clear, iaIACTOR* hit);
    int32_t FindGroup(int32_t slot) const;

    aiUNIT* m_owner;
    GROUP m_groups[MAX_GROUPS];
    int32_t m_count = 0;
};
