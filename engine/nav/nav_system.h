// Nav systems: the named subgraphs of the level's waypoints.
//
// A navSYSTEM owns its graph (nav_graph.h) of local nodes and edges, keeps
// the box around its nodes and their average up axis, its named node sets
// and its penalty state. The navigation manager keeps up to 64 in place,
// addressed by id (their place in its table).
//
// Bounds (UpdateBounds): each node's centre with a margin of 1.0, the box
// inflated by 2.0 and extended by 3.0 along the up axis; nodes flagged
// 0x4000 are left out. A system is small with at most 10 nodes or a box
// diagonal below 12.3.
//
// Link (the script functions "NavLink", "NavLinkSingle", "NavUnLink" and
// "NavUnLinkSingle") edits the links between two waypoints named in the
// manager's current set: it does nothing for names the set lacks, for
// unusable nodes and, when unlinking, for nodes the system lacks.
//
// A navNODE_SET is a named list of the system's local indices; a domain's
// area of the system is the set of the domain's name, and its penalty level
// (0: none, else 1..10) is what NavSysPenalizeByDomain gave it. Each entry
// has an enabled bit (on when added): a group's waypoints taken from a set
// (aiGROUP::GetWPSetFromFront) leave out the disabled ones, which a unit
// switches by its own rule (aiUNIT::EnableWaypointsForGravity).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_graph.h"

class navSYSTEM;

// The name a deleted nav system keeps.
inline constexpr char navDELETED_NAME[] = "[DELETED]";

class navNODE_SET {
public:
    navNODE_SET(const dsSTRING& name, navSYSTEM* owner) : m_name(name), m_owner(owner) {}
    virtual ~navNODE_SET() = default;
    navNODE_SET(const navNODE_SET&) = delete;
    navNODE_SET& operator=(const navNODE_SET&) = delete;

    // Shares the name, copies the indices and the penalty, clears the owner.
    virtual void Assign(const navNODE_SET& other);
    virtual const dsSTRING& GetName() const { return m_name; }
    virtual int32_t Count() const { return m_locals.Count(); }
    // The node of the local index at that position; null out of range.
    virtual navNODE* NodeAt(int32_t position) const;
    virtual int32_t LocalAt(int32_t position) const;
    // The global id at that position; -1 out of range.
    virtual int32_t IdAt(int32_t position) const;
    virtual bool Contains(int32_t local) const { return m_locals.FindFrom(int16_t(local)) >= 0; }
    virtual bool ContainsId(int32_t id) const;
    virtual void Remove(int32_t local);
    virtual bool IsEmpty() const { return m_locals.IsEmpty(); }
    virtual void SetOwner(navSYSTEM* owner) { m_owner = owner; }
    // The position of the local index, appended (enabled) when missing.
    virtual int32_t Add(int32_t local);

    // The enabled bit of the entry at that position (false out of range).
    bool IsEnabledAt(int32_t position) const
    {
        return position >= 0 && position < m_enabled.Count() && m_enabled[position] != 0;
    }
    void SetEnabledAt(int32_t position, bool on)
    {
        if (position >= 0 && position < m_enabled.Count())
            m_enabled[position] = on ? 1 : 0;
    }
    void SetAllEnabled(bool on);
    int32_t EnabledCount() const;

    navSYSTEM* GetOwner() const { return m_owner; }
    int32_t GetPenalty() const { return m_penalty; }
    void SetPenalty(int32_t level) { m_penalty = level; }

private:
    dsSTRING m_name;
    dsVECTOR<int16_t> m_locals;
    dsVECTOR<uint8_t> m_enabled;   // one per local, in step with m_locals
    navSYSTEM* m_owner;
    int32_t m_penalty = 0;
};

class navSYSTEM {
public:
    navSYSTEM();
    ~navSYSTEM();
    navSYSTEM(const navSYSTEM&) = delete;
    // Assign's copy.
    navSYSTEM& operator=(const navSYSTEM& other)
    {
        Assign(other);
        return *this;
    }

    // Copies everything but the penalty counts, notifyPenalties and
    // penaltyX, penaltyY and penaltyZ (0); penaltyRefA/B keep their values.
    void Assign(const navSYSTEM& other);
    // Clears the graph and the node sets; the name becomes "[DELETED]".
    void Delete();
    // Back to a new system's state (its id kept).
    void Reinitialise();
    // Destroys the node sets, recomputes the bounds, resets the penalty
    // state and clears the link bits of every edge.
    void ResetState();

    // --- bounds ---
    void UpdateBounds();
    bool ContainsPoint(const m3dV& point) const;
    bool TestBox(const m3dBOX& box) const;
    bool AgreesWithUp(const m3dV& direction) const { return m3dV::Dot(direction, up) > 0.7f; }
    bool HasBounds() const;
    void IncPenaltyA(bool flag) { penaltyA += flag ? 1 : 0; }
    void IncPenaltyB(bool flag) { penaltyB += flag ? 1 : 0; }
    void DecPenaltyA(bool flag) { penaltyA -= flag ? 1 : 0; }
    void DecPenaltyB(bool flag) { penaltyB -= flag ? 1 : 0; }
    bool HasPenalty() const { return penaltyA >= 1 || penaltyB >= 1; }

    // --- nodes and edges (local indices) ---
    navGRAPH& Graph() { return m_graph; }
    const navGRAPH& Graph() const { return m_graph; }
    navNODE* NodeAt(int32_t local) const;
    int32_t GlobalIdAt(int32_t local) const;
    int32_t NodeCount() const { return m_graph.RealCount(); }
    bool IsEmpty() const { return m_graph.RealCount() <= 0; }
    // Assigns the node into out; false (out unchanged) for a bad index.
    bool CopyNodeAt(int32_t local, navNODE& out) const;
    // Appends an entry when the id has no live one; its local index or -1.
    int32_t AddNode(uint16_t globalId);
    // A live entry, a revived one or a new one; newLocal is set to the
    // index only for a new entry.
    int32_t FindOrAddLocal(int32_t& newLocal, uint16_t globalId);
    void RemoveNode(int32_t globalId);
    navEDGE* AddEdgeById(uint16_t idA, uint16_t idB);
    void AddTwoWayEdges(uint16_t idA, uint16_t idB, navEDGE** edgeAB, navEDGE** edgeBA);
    void AddTwoWayEdgesLocal(int32_t localA, int32_t localB, navEDGE** edgeBA, navEDGE** edgeAB);
    // The data of the open edge from A to B; null otherwise.
    const navEDGE_DATA* EdgeDataBetween(int32_t idA, int32_t idB) const;

    // --- node sets ---
    navNODE_SET* FindNodeSet(const char* name) const;
    // Null for an empty name; else the set, else a new set of the nodes
    // whose names begin with the name (null when none does).
    navNODE_SET* FindOrCreateNodeSet(const char* name);
    bool HasNodeSet(const char* name) const { return FindNodeSet(name) != nullptr; }
    void DestroyNodeSets();
    const dsVECTOR<navNODE_SET*>& GetNodeSets() const { return m_nodeSets; }

    // doLink and twoWay as the four script functions give them; false when
    // nothing could be done, with the reason in `error` when given.
    bool Link(const char* wpA, const char* wpB, bool doLink, bool twoWay, const char* smtObjName,
              dsSTRING* error = nullptr);

    dsSTRING name;
    int16_t id = -1;
    m3dBOX bounds;
    uint8_t isSmall = 0;
    m3dV up = {0.0f, 1.0f, 0.0f};
    uint8_t isDomainSystem = 0;
    uint8_t isStatic = 0;
    uint8_t isUnblockable = 0;
    int32_t penaltyA = 0;
    int32_t penaltyB = 0;
    uint8_t notifyPenalties = 0;
    float penaltyX = 0.0f;
    float penaltyY = 0.0f;
    float penaltyZ = -1.0f;
    float penaltyScale = 13.0f;
    int32_t penaltyRefA = -1;
    int32_t penaltyRefB = -1;

private:
    // Tells the penalty map of new nodes when notifyPenalties is set.
    void ReportNewNodes(int32_t localA, int32_t localB, uint16_t idA, uint16_t idB) const;

    navGRAPH m_graph;
    dsVECTOR<navNODE_SET*> m_nodeSets;   // owned
};
