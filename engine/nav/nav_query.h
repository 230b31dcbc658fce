// Path finding: the cheapest-path search over a nav-system graph, the goal
// and cost policies that steer it, and the navigation query that prepares a
// start and a goal in a nav system, runs the search and builds the path.
//
// The search (navSearch) is the shared one of nav_search.h over the graph,
// after the graph closes the nodes the goal's node mask blocks.
//
// A query names a start (a node, or a matrix linked through the graph's
// virtual start node), a goal (a node, a position linked through the
// virtual end node, or candidate nodes), limits and masks, and an owner
// unit (navUNIT, which engine/ai implements) whose configuration prices the
// edges. Failures answer false with the reason in the query's error text.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/nav/nav_graph.h"
#include "engine/nav/nav_search.h"

class cdtFILTER;
class navSYSTEM;

// What a search asks of the unit that owns a query.
struct navUNIT_CONFIG {
    uint16_t edgeMask = navDEFAULT_EDGE_MASK;
    uint32_t nodeMask = navDEFAULT_NODE_MASK;
    float linkRadius = -1.0f;
    uint8_t allowSmartLinks = 0;
    uint8_t allowFlag1Links = 0;
    uint8_t allowFlag2Links = 0;
    float weights[16] = {};
};

class navUNIT {
public:
    virtual ~navUNIT() = default;
    virtual int32_t GetGroupId() const = 0;
    virtual void GetWorldMatrix(m3dMATR& out) const = 0;
    // Null when the unit has no configuration.
    virtual const navUNIT_CONFIG* GetNavConfig() const = 0;
    // The filter of the visibility test that joins a free start or end to
    // the graph (its body left out); null: a filter of every instance.
    virtual const cdtFILTER* GetSightFilter() const { return nullptr; }
    // Around a search in a nav system: before (plain, then suspending) and
    // after (resuming, then plain).
    virtual void OnSearchStart(navSYSTEM* system) { (void)system; }
    virtual void OnSearchSuspend(navSYSTEM* system) { (void)system; }
    virtual void OnSearchResume(navSYSTEM* system) { (void)system; }
    virtual void OnSearchEnd(navSYSTEM* system) { (void)system; }
};

// The default cost policy: every edge at its plain cost.
class navCOST {
public:
    virtual ~navCOST() = default;
    virtual bool AcceptEdge(int32_t from, int32_t to) const
    {
        (void)from;
        (void)to;
        return true;
    }
    virtual float EdgeCost(int32_t from, int32_t to, float cost) const
    {
        (void)from;
        (void)to;
        return cost;
    }
    // Every edge accepted at its plain cost (this very class; a derived
    // policy answers for itself).
    virtual bool IsPlain() const;
};

// The unit-aware cost: the unit's weight for the edge's use count, the
// edge data's length multiplier (0.9 more for a contact link); edges to
// smart objects or between link-group faces only as the unit allows.
class navUNIT_COST final : public navCOST {
public:
    navUNIT_COST(const navUNIT* unit, const navGRAPH* graph);
    // The policy over another unit and graph (null unit: neutral), the
    // cache reset.
    void Bind(const navUNIT* unit, const navGRAPH* graph);
    bool AcceptEdge(int32_t from, int32_t to) const override;
    float EdgeCost(int32_t from, int32_t to, float cost) const override;
    // Without a unit configuration every edge goes at its plain cost.
    bool IsPlain() const override { return m_config == nullptr; }

private:
    const navEDGE* Lookup(int32_t from, int32_t to) const;

    const navGRAPH* m_graph;
    const navUNIT_CONFIG* m_config;
    mutable int16_t m_cachedFrom = -1, m_cachedTo = -1, m_cachedPos = -1;
};

class navGOAL {
public:
    virtual ~navGOAL() = default;
    virtual bool AcceptEdge(int32_t from, int32_t to) const
    {
        (void)from;
        (void)to;
        return true;
    }
    virtual bool IsGoal(int32_t node, float cost) const
    {
        (void)node;
        (void)cost;
        return false;
    }
    virtual int32_t GetGroupId() const { return -1; }
    virtual float EdgeCost(int32_t from, int32_t to, float cost) const
    {
        (void)from;
        (void)to;
        return cost;
    }
    virtual uint16_t GetEdgeMask() const { return 0; }
    virtual uint32_t GetNodeMask() const { return 0; }
    // True when AcceptEdge accepts every edge and EdgeCost answers the cost
    // it is given: the search then makes neither call.
    virtual bool PlainEdges() const { return false; }
};

// Masks, a group id and an owned cost policy.
class navGOAL_MASKED : public navGOAL {
public:
    navGOAL_MASKED(uint16_t edgeMask, uint32_t nodeMask, int32_t groupId, navCOST* cost = nullptr);
    ~navGOAL_MASKED() override { delete m_cost; }
    navGOAL_MASKED(const navGOAL_MASKED&) = delete;
    navGOAL_MASKED& operator=(const navGOAL_MASKED&) = delete;

    bool AcceptEdge(int32_t from, int32_t to) const override { return m_cost->AcceptEdge(from, to); }
    float EdgeCost(int32_t from, int32_t to, float cost) const override { return m_cost->EdgeCost(from, to, cost); }
    int32_t GetGroupId() const override { return m_groupId; }
    uint16_t GetEdgeMask() const override { return m_edgeMask; }
    uint32_t GetNodeMask() const override { return m_nodeMask; }
    // This class or the range goal (neither changes the edge calls) over a
    // plain cost policy.
    bool PlainEdges() const override;
    void SetMasks(uint16_t edgeMask, uint32_t nodeMask)
    {
        m_edgeMask = edgeMask;
        m_nodeMask = nodeMask;
    }
    void SetGroupId(int32_t groupId) { m_groupId = groupId; }
    // The owned cost policy.
    navCOST* GetCost() const { return m_cost; }

private:
    uint16_t m_edgeMask;
    uint32_t m_nodeMask;
    int32_t m_groupId;
    navCOST* m_cost;
};

// A goal of one node (the virtual end node for positions and target
// nodes), accepted only between minCost and maxCost; above maxCost any node
// ends the search.
class navGOAL_RANGE final : public navGOAL_MASKED {
public:
    navGOAL_RANGE(uint16_t edgeMask, uint32_t nodeMask, int32_t groupId, navCOST* cost, int32_t endIndex, float minCost,
                  float maxCost)
        : navGOAL_MASKED(edgeMask, nodeMask, groupId, cost), m_end(endIndex), m_minCost(minCost), m_maxCost(maxCost)
    {
    }
    void SetRange(int32_t endIndex, float minCost, float maxCost)
    {
        m_end = endIndex;
        m_minCost = minCost;
        m_maxCost = maxCost;
    }
    bool IsGoal(int32_t node, float cost) const override
    {
        if (cost < m_minCost)
            return false;
        return cost > m_maxCost || node == m_end;
    }

private:
    int32_t m_end;
    float m_minCost, m_maxCost;
};

// One candidate goal node of a query.
struct navQUERY_TARGET {
    uint32_t reserved = 0;
    int16_t local = -1;
    int16_t id = -1;
    float extraCost = 0.0f;
    uint32_t value = 0;
};

// The search ends at any candidate; each adds its penalty on arrival.
class navGOAL_CANDIDATES final : public navGOAL_MASKED {
public:
    // Sorts the entries by local index.
    navGOAL_CANDIDATES(uint16_t edgeMask, uint32_t nodeMask, int32_t groupId, navCOST* cost,
                       dsVECTOR<navQUERY_TARGET>* targets);
    // Other entries, sorted likewise.
    void SetTargets(dsVECTOR<navQUERY_TARGET>* targets);
    bool IsGoal(int32_t node, float cost) const override;
    float EdgeCost(int32_t from, int32_t to, float cost) const override;
    // The candidate entry of a local index, or null.
    const navQUERY_TARGET* Find(int32_t local) const;

private:
    dsVECTOR<navQUERY_TARGET>* m_targets = nullptr;
};

// A goal of one node for any cost.
class navGOAL_NODE final : public navGOAL {
public:
    explicit navGOAL_NODE(int32_t node) : m_node(node) {}
    bool IsGoal(int32_t node, float cost) const override
    {
        (void)cost;
        return node == m_node;
    }
    bool PlainEdges() const override { return true; }

private:
    int32_t m_node;
};

// The cheapest-path search from start under the goal: the node the goal
// accepted, or -1 when the reachable nodes ran out. The first form uses a
// shared scratch (main thread only).
int32_t navSearch(navGRAPH& graph, int32_t start, const navGOAL& goal);
int32_t navSearch(navGRAPH& graph, int32_t start, const navGOAL& goal, navSEARCH_SCRATCH& scratch);

class navQUERY {
public:
    explicit navQUERY(const navUNIT* owner = nullptr);
    ~navQUERY() = default;
    navQUERY(const navQUERY&) = delete;
    navQUERY& operator=(const navQUERY&) = delete;

    // Runs the query in the nav system; true when a path was built. The
    // owner hears of the search before and after.
    bool FindPath(navSYSTEM& system, navPATH& path);
    bool FindPathNoNotify(navSYSTEM& system, navPATH& path);
    // The preparation alone: false when there is nothing to search for.
    bool Prepare(navSYSTEM& system);
    // The owner's masks when both differ from the query's.
    bool RefreshMasks();
    const dsSTRING& GetError() const { return m_error; }
    const dsVECTOR<navQUERY_TARGET>& GetTargets() const { return m_targets; }
    // The destination entries as a step-by-step search fills them.
    dsVECTOR<navQUERY_TARGET>& EditTargets() { return m_targets; }
    int32_t GetStartLocal() const { return startLocal; }
    // The cost of the last path found.
    float GetPathCost() const { return m_pathCost; }

    int16_t startNodeId = -1;
    const m3dMATR* startMatrixSource = nullptr;
    const m3dV* targetPosition = nullptr;
    int16_t targetNodeId = -1;   // a local index in the system's graph
    dsVECTOR<uint16_t> targetIds;
    dsVECTOR<uint32_t> targetValues;
    // Per target id, an extra cost added on arrival (missing: 0).
    dsVECTOR<float> targetCosts;
    float minCost = 0.0f;
    float maxCost = navUNREACHABLE;
    uint8_t addPenalty = 0;
    uint8_t useTargetValues = 0;
    uint8_t searchOption1 = 0;
    uint8_t searchOption40 = 0;
    uint8_t searchOption4 = 0;
    uint8_t unitIndependent = 1;
    float linkRadius = -1.0f;
    uint16_t edgeMask = navDEFAULT_EDGE_MASK;
    uint32_t nodeMask = navDEFAULT_NODE_MASK;
    int32_t groupId = -1;
    m3dMATR startMatrix;
    int16_t startLocal = -1;

private:
    void BuildGoalPolicy(navGRAPH& graph, bool unitAware);
    bool LinkStart(navSYSTEM& system);
    // The search result mapped to a goal: a candidate, or the end node.
    int32_t MapResult(const navGRAPH& graph, int32_t node) const;
    bool Fail(const char* reason);

    const navUNIT* m_owner;
    // Both goal policies live as long as the query, each with a unit-aware
    // cost policy (neutral without a unit); a run rebinds the one it needs,
    // so runs after the first allocate nothing. m_goal: the one of the last
    // preparation, null before.
    navGOAL_RANGE m_rangeGoal;
    navGOAL_CANDIDATES m_candidateGoal;
    navGOAL_MASKED* m_goal = nullptr;
    navSEARCH_SCRATCH m_scratch;
    dsVECTOR<navQUERY_TARGET> m_targets;
    dsSTRING m_error;
    float m_pathCost = navUNREACHABLE;
};
