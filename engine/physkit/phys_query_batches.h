// The three query batches of the kit-based physics system: collision users
// queue queries during a frame and one flush runs them together, writing
// each answer into the caller's hit record.
//
// - physBATCH_RAY: rays against the level's static groups 0 and 1 and
//   against given instances. An instance with a collision primitive list
//   is tested at once with its own ray test (a hit shortens the rest of the
//   ray); the template shapes of any other instance are listed, each with
//   its node's matrix at queue time, for the flush. The flush casts every
//   listed shape with the kit's ray test and keeps the closest hit per
//   query (a later equal hit wins).
// - physBATCH_CAST: spheres moved against the level's static group 0,
//   cast inline on the flushing thread.
// - physBATCH_BOX: boxes against the level's static group 0: the shape keys
//   of the triangles whose boxes meet each box (GetBoxKeys), their count
//   in the caller record's face field.
//
// Answers are written as the physics queries write them: point, distance
// from the start, the instance (null for the level), the part (an
// instance's node index, or the level object's id), the triangle in face,
// flags cdtHIT | cdtKIND_FACE. A query that cannot be queued (zero length,
// a coordinate that is not finite, a full batch) returns 0 with the record
// zeroed and its distance set to the length.
//
// Threads: the ray and cast batches each serialise their queue and flush
// under their own lock, so rays and casts may be queued from any thread; a
// ray query naming instances reads their matrices and template shapes,
// which only the main thread may then change. The callers' records and
// filters, the queued instances and the static collision must stay until
// the flush. The box batch has no lock:
// one thread uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class cdtFILTER;
class m3dOBJECT;
class objINSTANCE;
class physSHAPE;
class physSTATIC_COLLISION;

// A triangle's shape key in a mesh shape: its part above this shift, the
// triangle below it; the top bit is always clear.
inline constexpr int32_t physSHAPE_KEY_SHIFT = 21;
inline constexpr uint32_t physSHAPE_KEY_TRIANGLE_MASK = (1u << physSHAPE_KEY_SHIFT) - 1u;

// The ray test's rule for the level's triangles: a part that carries the
// level-object flag (cdtOBJ_LEVEL) is met only when the caller's filter
// accepts it with its object test; every other part, and every part
// without a filter, is met.
struct physRAY_FILTER {
    cdtFILTER* caller = nullptr;
    bool AcceptsPart(const m3dOBJECT* part) const;
};

// Batch C: queued rays.
class physBATCH_RAY {
public:
    static constexpr int32_t MAX_GROUPS = 50;
    static constexpr int32_t MAX_INPUTS = 100;
    // Listed shapes over all inputs; the last slot is never used.
    static constexpr int32_t KEY_SLOTS = 5000;
    // Listed shapes per input; a query with more spreads over inputs.
    static constexpr int32_t MAX_LISTED = 64;
    // Each input's list starts at a multiple of this many slots.
    static constexpr int32_t LIST_ALIGN = 4;

    // The static collision searched for the level (null: none); borrowed.
    explicit physBATCH_RAY(const physSTATIC_COLLISION* level);

    // Queues a ray from start to end against the level (unless
    // ignoreStatics, or the filter has CDTQ_NO_PHYSICS_WORLD) and the count
    // objects; hit null means the batch's scratch record. 1 when queued;
    // otherwise 0, or cdtHIT when only instances with primitive lists were
    // met and one of them was hit (the record holds that hit).
    int32_t Queue(int32_t count, objINSTANCE* const* objects, const m3dV& start, const m3dV& end, cdtFILTER* filter,
                  cdtRESULT* hit, bool ignoreStatics);
    // Runs every queued ray, fills the records and empties the batch.
    void Flush();

    int32_t CountGroups();
    int32_t CountInputs();
    int32_t CountListed();

private:
    // One listed shape: a static group's (levelGroup 0 or 1, resolved at the
    // flush) or a template shape of an instance's node, with the inverse of
    // the node's world matrix. The instance is held weakly: one removed
    // before the flush is passed over (its node went with it).
    struct LISTED {
        int32_t levelGroup = -1;
        physSHAPE* shape = nullptr;
        m3dOBJECT* part = nullptr;
        dsWEAK_REF<objINSTANCE> owner;
        m3dMATR toLocal;
    };
    struct INPUT {
        m3dV start{0, 0, 0};
        m3dV end{0, 0, 0};
        int32_t firstListed = 0;
        int32_t listedCount = 0;
    };
    // The closest kit hit of one input: its fraction, the instance (null
    // for the level), the part (node index or level object id), the
    // triangle.
    struct INPUT_HIT {
        bool hit = false;
        float fraction = 1.0f;
        objINSTANCE* owner = nullptr;
        int32_t index = 0;
        int32_t triangle = 0;
    };
    // A queued query: its inputs, the caller's record and filter.
    struct GROUP {
        int32_t firstInput = 0;
        int32_t inputCount = 0;
        cdtRESULT* hit = nullptr;
        cdtFILTER* filter = nullptr;
    };

    // The first slot of a list that follows the list of input (-1: none).
    int32_t ListStartAfter(int32_t input) const;
    // Opens the group's next input with the current one's ray and an empty
    // list; false when every input is taken.
    bool OpenInput(int32_t& groupInputs);
    // Appends to the input's list; false when the key buffer is full.
    bool List(int32_t input, const LISTED& listed);
    // Lists the instance's template shapes the filter accepts, opening
    // inputs as lists fill (the rest skipped when none is left); false when
    // the key buffer ran full (the query is refused).
    bool ListInstance(objINSTANCE& instance, cdtFILTER* filter, int32_t& groupInputs);
    // The input's closest hit over its list into m_hits.
    void CastInput(int32_t input, cdtFILTER* filter);
    // Casts the group's inputs and writes the closest hit into its record.
    void Answer(const GROUP& group);

    const physSTATIC_COLLISION* m_level;
    std::mutex m_lock;
    int32_t m_groupCount = 0;
    int32_t m_inputCount = 0;
    std::vector<INPUT> m_inputs;
    std::vector<INPUT_HIT> m_hits;
    std::vector<LISTED> m_listed;
    std::vector<GROUP> m_groups;
    cdtRESULT m_scratch;
};

// Batch B: queued sphere casts.
class physBATCH_CAST {
public:
    // The sphere's radius when the caller's is not above 0 and finite.
    static constexpr float DEFAULT_RADIUS = 1.0f;

    // The static collision searched (null: none); borrowed.
    explicit physBATCH_CAST(const physSTATIC_COLLISION* level);

    // Queues a sphere of radius moved from start to end; hit null means the
    // batch's scratch record. 1 when queued, else 0.
    int32_t Queue(const m3dV& start, const m3dV& end, float radius, cdtRESULT* hit);
    // Casts every queued sphere on this thread, fills the records and
    // empties the batch.
    void Flush();
    int32_t CountQueued();

private:
    struct CAST {
        m3dV start{0, 0, 0};
        m3dV end{0, 0, 0};
        float radius = DEFAULT_RADIUS;
        cdtRESULT* hit = nullptr;
    };

    const physSTATIC_COLLISION* m_level;
    std::mutex m_lock;
    std::vector<CAST> m_casts;
    cdtRESULT m_scratch;
};

// Batch A: queued box queries.
class physBATCH_BOX {
public:
    static constexpr int32_t MAX_QUERIES = 5;
    static constexpr int32_t MAX_KEYS = 4096;

    // The static collision searched (null: none); borrowed.
    explicit physBATCH_BOX(const physSTATIC_COLLISION* level);

    // Queues the box (minimum x, y, z, maximum x, y, z) for the caller's
    // record; 0 when five are queued, the record is null or a coordinate is
    // not finite, else 1.
    int32_t Queue(const float* box, cdtRESULT* caller);
    // Runs every queued box: entry i's keys (at most MAX_KEYS) stay
    // readable until the next flush, their count written into the caller
    // record's face field. Empties the batch.
    void Flush();
    int32_t CountQueued() const { return m_count; }
    // The shape keys (physSHAPE_KEY_SHIFT) entry i found at the last flush;
    // count 0 for an entry out of range.
    const uint32_t* GetBoxKeys(int32_t entry, int32_t& count) const;

private:
    struct ENTRY {
        m3dV boxMin{0, 0, 0};
        m3dV boxMax{0, 0, 0};
        cdtRESULT* caller = nullptr;
        int32_t keyCount = 0;
        std::unique_ptr<uint32_t[]> keys;
    };

    const physSTATIC_COLLISION* m_level;
    int32_t m_count = 0;
    // The entries the last flush ran.
    int32_t m_flushed = 0;
    ENTRY m_entries[MAX_QUERIES];
};
