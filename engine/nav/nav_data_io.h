// Loading and saving navigation data: the loader navDATA_IO, its working
// state navDATA_IO_STATE, the stream interface navDATA_STREAM and the two
// store interfaces it talks to the world through.
//
// A stream knows one storage format (nav_ps_stream.h: the "Navigation"
// section of parameter-script text; nav_binary_stream.h: the binary block).
// The stores (nav_stores.h) find waypoints by name, apply or report their
// parameters, and create, rebuild or remove nav systems.
//
// Waypoints are identified by name. On loading, a file index (an entry's
// place in the data's waypoint list) maps to the store's waypoint index;
// edges name their ends by file index. A load with merge false removes the
// waypoints and nav systems the data does not name; a merge load keeps
// them and gives a nav system whose name is taken a "_merge_%i" name.
//
// Main thread only; a load or save runs to its end and leaves the state reset.
#pragma once

#include <cstdint>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

// Names keep at most this many characters.
inline constexpr int32_t navDATA_NAME_MAX = 127;
// A towermanStrength at or below this counts as absent.
inline constexpr float navDATA_VALUE_EPSILON = 0.000001f;
// Node flag bits that are never stored.
inline constexpr uint32_t navDATA_TRANSIENT_FLAGS = 0x180F;
// Edge state bits that are never stored.
inline constexpr uint32_t navDATA_RUNTIME_EDGE_BITS = 0xF08C;
// The edge state bit of a two-way edge, and of an edge made by autolinking.
inline constexpr uint32_t navDATA_EDGE_TWO_WAY = 0x2;
inline constexpr uint32_t navDATA_EDGE_AUTOLINKED = 0x80;

// One waypoint as it passes between store and stream.
struct navWP_DESC {
    dsSTRING name;
    m3dMATR matrix;
    float distReach = -1.0f;
    float radiusHO = 1.0f;
    uint32_t flags = 0;
    float towermanStrength = 0.0f;
    uint8_t hasMatrix = 0;
    uint8_t hasDistReach = 0;
    uint8_t hasRadiusHO = 0;
    uint8_t hasFlags = 0;
    uint8_t hasTowermanStrength = 0;
    uint8_t hasRefObject = 0;
    dsSTRING refObject;
    uint8_t hasDirToRefObj = 0;
    m3dV dirToRefObj = {0.0f, 0.0f, 0.0f};
    uint8_t hasDirToHOPlane = 0;
    m3dV dirToHOPlane = {0.0f, 0.0f, 0.0f};

    navWP_DESC() { matrix.SetIdentity(); }
    // Back to the defaults.
    void Reset() { *this = navWP_DESC(); }
    // Equal names, matrices and directions within 0.001, the other fields
    // and every presence flag exactly.
    bool operator==(const navWP_DESC& other) const;
};

// One nav system.
struct navNS_DESC {
    dsSTRING name = dsSTRING("[bad NS]");
    uint8_t isStatic = 0;
    uint8_t isUnblockable = 0;
    int32_t index = -1;   // the store's index when saving
};

// An edge's custom data.
struct navEDGE_CUSTOM {
    dsSTRING smartObjName;
    float lenMul = 1.0f;
};

// One directed edge; its ends are waypoint indices (store or file, by
// context). Copying copies the custom record.
struct navEDGE_DESC {
    int32_t from = -1;
    int32_t to = -1;
    uint32_t state = 0;
    navEDGE_CUSTOM* custom = nullptr;   // owned
    uint8_t twoWay = 0;

    navEDGE_DESC() = default;
    navEDGE_DESC(const navEDGE_DESC& other);
    navEDGE_DESC& operator=(const navEDGE_DESC& other);
    ~navEDGE_DESC() { delete custom; }
};

class navWP_STORE {
public:
    virtual ~navWP_STORE() = default;
    // Removes each waypoint whose name is listed.
    virtual void RemoveNames(const dsVECTOR<dsSTRING>& names) = 0;
    // Finds the waypoint by name or makes one, applies the present fields;
    // its index, -1 when that fails.
    virtual int32_t ApplyDesc(const navWP_DESC& desc, const dsSTRING& name) = 0;
    virtual int32_t Count() = 0;
    // The index names a waypoint that may be saved.
    virtual bool IsValid(int32_t index) = 0;
    virtual bool GetDesc(int32_t index, navWP_DESC& out) = 0;
    // A present flag word loses its transient bits.
    virtual void Normalize(navWP_DESC& desc)
    {
        if (desc.hasFlags)
            desc.flags &= ~navDATA_TRANSIENT_FLAGS;
    }
};

class navNS_STORE {
public:
    virtual ~navNS_STORE() = default;
    virtual void RemoveNames(const dsVECTOR<dsSTRING>& names) = 0;
    // Makes (or clears and reuses) the nav system of the name and builds
    // its graph from the edges (store waypoint indices); true when it has
    // nodes, with the reason in `error` (when given) when not.
    virtual bool AddNavSystem(const navNS_DESC& desc, const dsVECTOR<navEDGE_DESC>& edges,
                              dsSTRING* error = nullptr) = 0;
    virtual int32_t Count() = 0;
    virtual bool IsValid(int32_t index) = 0;
    // Refreshes a nav system's derived data before it is described.
    virtual void Touch(int32_t index) = 0;
    virtual dsSTRING GetName(int32_t index) = 0;
    virtual bool IsStatic(int32_t index) = 0;
    virtual bool IsUnblockable(int32_t index) = 0;
    virtual int32_t EdgeListCount(int32_t index) = 0;
    // The edges of one list (ends as store waypoint indices); their count.
    virtual int32_t GetEdgeList(int32_t index, int32_t list, dsVECTOR<navEDGE_DESC>& out) = 0;
    // twoWay: state bit 0x2 and no custom data.
    virtual void NormalizeEdge(navEDGE_DESC& edge)
    {
        edge.twoWay = (edge.state & navDATA_EDGE_TWO_WAY) && !edge.custom ? 1 : 0;
    }
    virtual void ClearEdgeRuntimeBits(navEDGE_DESC& edge) { edge.state &= ~navDATA_RUNTIME_EDGE_BITS; }
};

// The working state of one loader; the streams call these operations.
class navDATA_IO_STATE {
public:
    // Owns both stores.
    navDATA_IO_STATE(navWP_STORE* waypoints, navNS_STORE* systems) : m_waypoints(waypoints), m_systems(systems) {}
    ~navDATA_IO_STATE();
    navDATA_IO_STATE(const navDATA_IO_STATE&) = delete;
    navDATA_IO_STATE& operator=(const navDATA_IO_STATE&) = delete;

    // Clears the map and every list, releasing their storage.
    void Reset();
    // Merge flag and pending names for a load.
    void PrepareLoad(bool merge);
    // Hands the pending names to the stores' RemoveNames.
    void RemovePending();

    // --- saving ---
    int32_t BeginWayPoints();
    bool NextWayPoint(navWP_DESC& out);
    int32_t BeginNavSystems();
    bool NextNavSystem(navNS_DESC& out);
    // The edges of the nav system at the cursor, ends as file indices; a
    // two-way edge is kept once, from its smaller end, and an edge to a
    // waypoint that is not saved not at all.
    int32_t CollectEdges();
    // The next run of buffered edges with one start.
    bool NextEdgeGroup(dsVECTOR<navEDGE_DESC>& out);
    bool NextEdge(navEDGE_DESC& out);

    // --- loading ---
    void AddWayPoint(navWP_DESC& desc, const dsSTRING& name);
    void BeginNavSystem()
    {
        m_edges.Clear();
        ++m_systemOrdinal;
    }
    void ReserveEdges(int32_t n);
    // An edge whose end names a waypoint the data lacks (or one the store
    // answered -1 for) is dropped and named on the error output; the
    // others are kept.
    void AddEdge(const navEDGE_DESC& edge);
    // A nav system without edges is not created; one the store does not
    // add is refused.
    void CommitNavSystem(navNS_DESC& desc);
    // The first refusal of the load (empty: none), kept for the caller.
    const dsSTRING& Refusal() const { return m_refusal; }
    void Refuse(const dsSTRING& reason)
    {
        if (m_refusal.IsEmpty())
            m_refusal = reason;
    }
    int32_t MapIndex(int32_t i);
    // The name, or with "_merge_%i" for the first i that no stored nav
    // system has.
    dsSTRING UniqueSystemName(const dsSTRING& name);

    bool IsMerge() const { return m_merge != 0; }
    navWP_STORE& WayPointStore() { return *m_waypoints; }
    navNS_STORE& SystemStore() { return *m_systems; }
    // Entries of the data read so far (file indices handed out).
    int32_t FileIndexCount() const { return m_map.Count(); }
    const dsVECTOR<dsSTRING>& PendingWayPoints() const { return m_pendingWayPoints; }
    const dsVECTOR<dsSTRING>& PendingSystems() const { return m_pendingSystems; }

private:
    static void TakeName(dsVECTOR<dsSTRING>& names, const dsSTRING& name);

    navWP_STORE* m_waypoints;
    navNS_STORE* m_systems;
    uint8_t m_merge = 0;
    dsHASH_MAP<int32_t, int32_t> m_map;
    dsVECTOR<navWP_DESC> m_wpList;
    int32_t m_wpCursor = -1;
    dsVECTOR<navNS_DESC> m_nsList;
    int32_t m_nsCursor = -1;
    dsVECTOR<navEDGE_DESC> m_edges;
    int32_t m_edgeCursor = -1;
    dsVECTOR<dsSTRING> m_pendingWayPoints;
    dsVECTOR<dsSTRING> m_pendingSystems;
    dsSTRING m_refusal;
    int32_t m_systemOrdinal = 0;
};

// One storage format. The four Save/Load operations are the format; the
// rest do nothing unless a stream needs them.
class navDATA_STREAM {
public:
    virtual ~navDATA_STREAM() = default;
    virtual void BeginSave() {}
    virtual void EndSave() {}
    virtual void BeginSaveWayPoints() {}
    virtual void EndSaveWayPoints() {}
    virtual void SaveWayPoints(navDATA_IO_STATE& state) = 0;
    virtual void BeginSaveNavSystems() {}
    virtual void EndSaveNavSystems() {}
    virtual void SaveNavSystems(navDATA_IO_STATE& state) = 0;
    virtual void BeginLoad() {}
    virtual void EndLoad() {}
    virtual void BeginLoadWayPoints() {}
    virtual void EndLoadWayPoints() {}
    virtual void LoadWayPoints(navDATA_IO_STATE& state) = 0;
    virtual void BeginLoadNavSystems() {}
    virtual void EndLoadNavSystems() {}
    virtual void LoadNavSystems(navDATA_IO_STATE& state) = 0;
    // The data could not be read whole (a load then removes nothing).
    virtual bool HasFault() const { return false; }
};

class navDATA_IO {
public:
    // Owns both stores.
    navDATA_IO(navWP_STORE* waypoints, navNS_STORE* systems) : m_state(waypoints, systems) {}
    virtual ~navDATA_IO() = default;
    navDATA_IO(const navDATA_IO&) = delete;
    navDATA_IO& operator=(const navDATA_IO&) = delete;

    // Reads the stream into the stores; without merge, removes afterwards
    // what the data no longer names, unless the stream met a fault (data
    // read in part must not remove what it failed to reach). True.
    virtual bool Load(navDATA_STREAM& stream, bool merge);
    // Writes the stores through the stream. True.
    virtual bool Save(navDATA_STREAM& stream);
    virtual const dsSTRING& GetName() const { return m_name; }

    navDATA_IO_STATE& GetState() { return m_state; }

protected:
    virtual bool DoLoad(navDATA_STREAM& stream);
    virtual bool DoSave(navDATA_STREAM& stream);

private:
    navDATA_IO_STATE m_state;
    dsSTRING m_name;
};
