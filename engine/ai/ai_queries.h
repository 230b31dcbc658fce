// aiQUERIES: the AI query service inside the AI system. AI parts hand it
// expensive questions (visibility, trajectory clearance, collision and
// melee tests) as query objects; it starts each one update after its
// request, steps it every update, keeps its result until the asker takes it
// and destroys it once its time has run out.
//
// A query is known by (unit, kind, parameter); several may share one key.
// The kinds: aiQUERY_VISIBILITY (parameter -1), aiQUERY_FIRE_LINE (-1),
// aiQUERY_TRAJECTORY (the group index), aiQUERY_PATH_CDT (-1; a unit may
// have several at once), aiQUERY_MELEE (-1). The query classes are their
// askers'; this service only needs the base below.
//
// A query whose unit no longer exists is dropped at the next update, so a
// later unit at the same address never meets it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_ref.h"

class aiUNIT;

enum : int32_t {
    aiQUERY_VISIBILITY = 0,
    aiQUERY_FIRE_LINE = 1,
    aiQUERY_TRAJECTORY = 2,
    aiQUERY_PATH_CDT = 3,
    aiQUERY_MELEE = 5,
};

// Kind-2 parameters at or above this were moved aside by DetachKind2.
inline constexpr int32_t aiQUERY_DETACHED = 1000000;

class aiQUERY {
public:
    // The query lives its time + 1 s after it starts.
    explicit aiQUERY(float time) : timeToLive(time + 1.0f) {}
    virtual ~aiQUERY() = default;
    aiQUERY(const aiQUERY&) = delete;
    aiQUERY& operator=(const aiQUERY&) = delete;

    // Once, when the query becomes active (the update after its request).
    virtual void Start() = 0;
    // Every update while active; sets done when the result is valid.
    virtual void Step() = 0;

    bool done = false;
    float timeToLive;
};

struct aiQUERY_KEY {
    const aiUNIT* unit = nullptr;
    dsWEAK_REF<aiUNIT> ref;
    int32_t kind = 0;
    int32_t parameter = -1;
};

struct aiQUERY_KEY_POLICY {
    static uint32_t Hash(const aiQUERY_KEY& key, const dsHASH_PARAMS& p);
    // Unit, kind and parameter; the weak reference is not compared.
    static bool Equal(const aiQUERY_KEY& a, const aiQUERY_KEY& b)
    {
        return a.unit == b.unit && a.kind == b.kind && a.parameter == b.parameter;
    }
};

class aiQUERIES {
public:
    aiQUERIES() = default;
    ~aiQUERIES();
    aiQUERIES(const aiQUERIES&) = delete;
    aiQUERIES& operator=(const aiQUERIES&) = delete;

    // Active queries whose time ran out (or whose unit is gone) are
    // destroyed, the others step; then the pending ones start and become
    // active; then every active time to live counts down by dt.
    void Update(float dt);
    // Destroys every query (the end of a level).
    void Clear();

    // No query of the key, pending or active. Kind 3 always answers true.
    bool HasNoQuery(const aiUNIT* unit, int32_t kind, int32_t parameter = -1) const;
    // The query waits for the next update (null and a null unit are
    // refused: false).
    bool Request(aiUNIT* unit, int32_t kind, int32_t parameter, std::unique_ptr<aiQUERY> query);
    // The done flag of the active query of the key; false when none (also
    // while it is pending).
    bool IsReady(const aiUNIT* unit, int32_t kind, int32_t parameter = -1) const;
    // Removes the active query of the key; the query when it was done, else
    // null (it is destroyed unanswered: the asker asks again).
    std::unique_ptr<aiQUERY> TakeResult(const aiUNIT* unit, int32_t kind, int32_t parameter = -1);
    // Moves the unit's kind-2 queries with parameters below
    // aiQUERY_DETACHED to fresh parameters at or above it, so new requests
    // never meet them; they live on until their time runs out.
    void DetachKind2(const aiUNIT* unit);

    int32_t CountPending() const { return m_pending.Count(); }
    int32_t CountActive() const { return m_active.Count(); }

private:
    using MAP = dsHASH_MULTIMAP<aiQUERY_KEY, aiQUERY*, aiQUERY_KEY_POLICY>;
    static MAP::ITERATOR FindLive(MAP& map, const aiQUERY_KEY& key);

    MAP m_pending;   // owns its queries
    MAP m_active;    // owns its queries
    int32_t m_nextDetached = aiQUERY_DETACHED;
};
