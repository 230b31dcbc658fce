// The navigation graph: the nodes units walk between and the records of the
// navigation systems (the compound areas) that own them.
//
// A node's id is its index in the graph's node array. A navigation-system
// record names its nodes by local index through its node table (local
// index -> global node id); the table may be shorter than the system's node
// count while the system is being built. Up to 64 records exist, addressed
// by index.
//
// The AI's danger map keeps one entry per node of each system registered
// with it: it sets the record's danger-registered flag and caches its entry
// index in the node. When a link between two points of a registered system
// creates nodes, the graph tells its listener (the danger map) through
// navNODE_LISTENER, so the navigation library never links the AI.
//
// Links join two nodes; a link's key holds its source node id in the low
// 16 bits and its target node id in the high 16 bits. navLINK_ITER walks
// the links through a cursor over their keys and passes over the links that
// lead into the graph's reserved nodes.
//
// The least the danger map and the link walks need: what a node is (flags,
// shape queries, centre), the records, the link notice and the link list.
// Paths, waypoints and cover links come with the navigation subsystem.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

// Flag bits of a node.
enum : uint32_t {
    navNODE_BLOCKED_MASK = 0x5007,   // any of these: the node is blocked
    navNODE_SHAPE_DECIDES = 0x80,    // the shape decides whether it can be used
};

// The most navigation-system records a graph holds.
inline constexpr int32_t navMAX_SYSTEMS = 64;
// The node id of "no node".
inline constexpr uint16_t navNO_NODE = 0xFFFF;

// A node's shape: whether a unit can use it and whether it is blocked now.
struct navSHAPE {
    bool usable = true;
    bool blocked = false;

    bool IsUsable() const { return usable; }
    bool IsBlocked() const { return blocked; }
};

struct navNODE {
    uint32_t flags = 0;
    int16_t dangerEntry = -1;   // cached danger-map entry index; written only by the danger map
    navSHAPE shape;
    m3dV centre = {0.0f, 0.0f, 0.0f};

    void GetCenter(m3dV& out) const { out = centre; }
};

struct navSYSTEM_REC {
    int16_t index = 0;
    uint16_t nodeCount = 0;
    dsVECTOR<uint16_t> nodeTable;   // global node id per local index
    uint8_t dangerRegistered = 0;   // set and cleared by the danger map
};

// Told of the nodes a link created in a system whose danger-registered flag
// is set: local index -1 for a point whose node existed before.
class navNODE_LISTENER {
public:
    virtual ~navNODE_LISTENER() = default;
    virtual void OnNodesAdded(int16_t system, int16_t localA, int16_t localB, uint16_t nodeA, uint16_t nodeB) = 0;
};

class navGRAPH {
public:
    // Appends a node; its id, or -1 when the graph holds 65,535 already.
    int32_t AddNode(const navNODE& node);
    int32_t GetNodeCount() const { return m_nodes.Count(); }
    // The node of that id; null for a negative id or one not below the count.
    navNODE* GetNode(int32_t id);
    // The id of a node of this graph; -1 for null or a node elsewhere.
    int32_t GetNodeId(const navNODE* node) const;

    // Appends a system record (its index set); null when 64 exist.
    navSYSTEM_REC* AddSystem();
    int32_t GetSystemCount() const { return m_systemCount; }
    // The record of that index; null for one outside 0..63 or not below the
    // record count.
    navSYSTEM_REC* GetSystem(int32_t index);

    // A link between two points of the system made these nodes (local index
    // -1 for a point whose node existed before): the listener hears of them
    // when the system is danger-registered.
    void OnLinkCreated(int16_t system, int16_t localA, int16_t localB, uint16_t nodeA, uint16_t nodeB);
    void SetListener(navNODE_LISTENER* listener) { m_listener = listener; }

    // Appends a link from source to target (node ids); its index.
    int32_t AddLink(uint16_t source, uint16_t target);
    int32_t GetLinkCount() const { return m_links.Count(); }
    // The key of link i: source | target << 16; 0xFFFFFFFF outside the list.
    uint32_t GetLinkKey(int32_t i) const { return i >= 0 && i < m_links.Count() ? m_links[i] : 0xFFFFFFFFu; }
    // The reserved node c: link walks pass over links whose target is c or
    // c + 1 (with c = 0 only links without a target, id 0xFFFF).
    uint16_t reservedNode = 0;

private:
    dsVECTOR<navNODE> m_nodes;
    dsVECTOR<uint32_t> m_links;
    navSYSTEM_REC m_systems[navMAX_SYSTEMS];
    int32_t m_systemCount = 0;
    navNODE_LISTENER* m_listener = nullptr;
};

// A cursor over the link keys of a graph: Start stores the position, the
// concrete cursor steps and answers.
class navLINK_CURSOR {
public:
    virtual ~navLINK_CURSOR() = default;
    virtual void Start(int32_t position) { m_position = position; }
    // Non-zero at the end.
    virtual int32_t IsEnd() const = 0;
    virtual void Next(int32_t argument) = 0;
    virtual uint32_t Current() const = 0;
    int32_t GetPosition() const { return m_position; }

protected:
    int32_t m_position = 0;
};

// The graph's cursor: its links in list order.
class navGRAPH_LINK_CURSOR final : public navLINK_CURSOR {
public:
    explicit navGRAPH_LINK_CURSOR(const navGRAPH* graph) : m_graph(graph) {}
    int32_t IsEnd() const override { return !m_graph || m_position >= m_graph->GetLinkCount() ? 1 : 0; }
    void Next(int32_t) override { ++m_position; }
    uint32_t Current() const override { return m_graph ? m_graph->GetLinkKey(m_position) : 0xFFFFFFFFu; }

private:
    const navGRAPH* m_graph;
};

// The link the iterator stands on: its key, node ids (-1 unset) and nodes
// (null for an id outside the graph).
struct navLINK_RECORD {
    navGRAPH* graph = nullptr;
    uint32_t key = 0;
    int16_t source = -1;
    int16_t target = -1;
    navNODE* sourceNode = nullptr;
    navNODE* targetNode = nullptr;
};

// Walks a graph's links, passing over those into reserved nodes. The
// iterator owns nothing: the graph is borrowed, the cursor is a member and
// the record holds no resource, so its teardown frees nothing and leaves
// the graph as it was.
class navLINK_ITER {
public:
    // Starts at the position and skips to the first usable link.
    navLINK_ITER(navGRAPH* graph, int32_t position);
    virtual ~navLINK_ITER() = default;
    navLINK_ITER(const navLINK_ITER&) = delete;
    navLINK_ITER& operator=(const navLINK_ITER&) = delete;

    virtual void Start(int32_t position);
    // The cursor's answer, unchanged (non-zero at the end); nothing steps
    // and no link is resolved.
    virtual int32_t IsEnd() const { return m_cursor.IsEnd(); }
    // Steps the cursor (the argument is not used), then skips to the first
    // usable link.
    virtual void Next(int32_t argument);

    const navLINK_RECORD& GetLink() const { return m_link; }
    const navLINK_CURSOR& GetCursor() const { return m_cursor; }

private:
    // Until the end: resolves the current key and stops at a link whose
    // target is not reserved, else steps on.
    void SkipReserved();

    navGRAPH* m_graph;
    navGRAPH_LINK_CURSOR m_cursor;
    navLINK_RECORD m_link;
};
