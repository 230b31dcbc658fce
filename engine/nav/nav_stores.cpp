/*
 * Moves waypoint and nav system descriptions into the manager's tables and reads them back out.
 * Both waypoint stores write through navMANAGER_WP_STORE::Apply; the object store then binds the
 * result to its owner and attaches it. Nav systems refer to waypoints by id, and edges whose ids
 * lie outside the current table are dropped, so waypoints have to be applied before the systems
 * that use them. The stores work directly on the manager's data.
 */
#include "engine/nav/nav_stores.h"

#include "engine/actor/ent_entity.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_waypoint_path.h"
#include "engine/obj/obj_instance.h"

// --- the manager's waypoints ---------------------------------------------------------

void navMANAGER_WP_STORE::RemoveNames(const dsVECTOR<dsSTRING>& names)
{
    for (const dsSTRING& name : names) {
        const int32_t id = m_manager->FindWaypoint(name.CStr());
        if (id >= 0)
            m_manager->RemoveWaypoint(id);
    }
}

// Finds or makes the waypoint by name and overwrites only the fields the description has. GetShape
// is asked again after each conversion, because converting may delete the old shape. A plain
// waypoint given a plane direction, a reference direction and a strength goes from kind 0 to 2,
// then to 3, and stays there; given the strength alone it becomes kind 1.
int32_t navMANAGER_WP_STORE::Apply(navMANAGER& manager, const navWP_DESC& desc, const dsSTRING& name)
{
    const int32_t id = manager.FindOrAddWaypoint(name.CStr());
    navNODE* node = manager.GetWaypointAt(id);
    if (!node)
        return -1;
    // The data names it: a waypoint removed earlier is back.
    node->flags &= ~navNODE_DELETED;
    if (desc.hasMatrix)
        node->GetShape()->SetMatrix(desc.matrix);
    if (desc.hasDistReach)
        node->distReach = desc.distReach;
    // Replaces the whole word, so it must come before the conversions, which set or clear flag
    // 0x80 to match the shape.
    if (desc.hasFlags)
        node->flags = desc.flags;
    if (desc.hasDirToHOPlane) {
        node->ConvertShape(navShapeBindToObject);
        node->GetShape()->SetPlaneDirection(desc.dirToHOPlane);
    }
    if (desc.hasDirToRefObj) {
        // Kinds 0 to 2 become kind 3. A compound shape stays as it is and ignores the direction.
        node->ConvertShape(navShapeUpgradeToDir);
        node->GetShape()->SetDirection(desc.dirToRefObj);
    }
    if (desc.hasTowermanStrength) {
        node->ConvertShape(navShapeAddValue);
        node->GetShape()->SetValue(desc.towermanStrength);
    }
    if (node->IsActive())
        node->ComputeSide();
    return id;
}

int32_t navMANAGER_WP_STORE::ApplyDesc(const navWP_DESC& desc, const dsSTRING& name)
{
    return Apply(*m_manager, desc, name);
}

int32_t navMANAGER_WP_STORE::Count() { return m_manager->WaypointCount(); }

bool navMANAGER_WP_STORE::IsValid(int32_t index)
{
    // Indexes 0 and 1 are never reported valid, whatever they hold; GetDesc does not apply this
    // bound.
    if (index < 2)
        return false;
    const navNODE* node = m_manager->GetWaypointAt(index);
    return node && !(node->flags & navNODE_DELETED) && !node->GetShape()->IsAttached();
}

bool navMANAGER_WP_STORE::GetDesc(int32_t index, navWP_DESC& out)
{
    // Reset comes before the checks, so a false answer also leaves a cleared description.
    out.Reset();
    const navNODE* node = m_manager->GetWaypointAt(index);
    if (!node || (node->flags & navNODE_DELETED) || node->GetShape()->IsAttached())
        return false;
    const navSHAPE* shape = node->GetShape();
    out.name = shape->GetName();
    shape->GetMatrix(out.matrix);
    out.distReach = node->distReach;
    out.flags = node->flags;
    // The plane and reference directions are not read back, even from a shape that has them.
    out.hasMatrix = out.hasDistReach = out.hasFlags = 1;
    if (shape->HasValue()) {
        out.towermanStrength = shape->GetValue();
        out.hasTowermanStrength = out.towermanStrength > navDATA_VALUE_EPSILON ? 1 : 0;
    }
    return true;
}

// --- the manager's nav systems -------------------------------------------------------

void navMANAGER_NS_STORE::RemoveNames(const dsVECTOR<dsSTRING>& names)
{
    for (const dsSTRING& name : names)
        if (navSYSTEM* system = m_manager->GetSystem(name.CStr()))
            system->Delete();
}

// Fills a new system or refills the one of that name. An existing system loses its old graph
// before the edges are looked at, so a false answer for lack of usable edges does not bring it
// back.
bool navMANAGER_NS_STORE::AddNavSystem(const navNS_DESC& desc, const dsVECTOR<navEDGE_DESC>& edges, dsSTRING* error)
{
    navSYSTEM* system = m_manager->GetSystem(desc.name.CStr());
    if (system) {
        // The same object is filled again below, so a known name needs no new place in the table
        // and cannot fail on a full one.
        system->Delete();
    } else {
        system = m_manager->AddSystem(desc.name.CStr());
        if (!system) {
            if (error)
                *error = dsStrFormat("nav system '%s' not added: system table full (%d systems)", desc.name.CStr(),
                                     navMAX_SYSTEMS);
            return false;
        }
    }
    system->name = desc.name;
    system->isStatic = desc.isStatic;
    system->isUnblockable = desc.isUnblockable;

    navGRAPH& graph = system->Graph();
    graph.Clear();
    graph.owner = system;
    const int32_t count = m_manager->WaypointCount();
    for (const navEDGE_DESC& e : edges) {
        // Checked before the entries are made, so a bad edge leaves no stray entry behind. With 10
        // waypoints an edge to id 10 is skipped, as is one from 3 to 3.
        if (e.from < 0 || e.from >= count || e.to < 0 || e.to >= count || e.from == e.to)
            continue;
        // a and b are positions in this graph, not waypoint ids; AddEdge works with the positions.
        const int32_t a = graph.FindOrAddByIdNew(uint16_t(e.from), nullptr);
        const int32_t b = graph.FindOrAddByIdNew(uint16_t(e.to), nullptr);
        navEDGE* edge = graph.AddEdge(a, b, uint16_t(e.state));
        if (!edge)
            continue;
        if (e.custom) {
            // The edge owns its data, so what it holds is freed before being replaced. The reverse
            // edge of a two-way link gets the state only, not the custom data.
            delete edge->data;
            edge->data = new navEDGE_DATA;
            edge->data->smtObjName = e.custom->smartObjName;
            edge->data->lenMul = e.custom->lenMul;
        }
        if (e.twoWay)
            graph.AddEdge(b, a, uint16_t(e.state));
    }
    graph.EnsureVirtualEntries();
    graph.ResetVirtual();
    // An empty edge list, or one whose edges were all skipped, ends with no real entry and the
    // system is deleted again.
    if (graph.RealCount() > 0) {
        system->UpdateBounds();
        return true;
    }
    system->Delete();
    if (error)
        *error = dsStrFormat("nav system '%s' has no edge between known waypoints", desc.name.CStr());
    return false;
}

int32_t navMANAGER_NS_STORE::Count() { return m_manager->SystemCount(); }

bool navMANAGER_NS_STORE::IsValid(int32_t index) { return m_manager->GetSystemAt(index) != nullptr; }

void navMANAGER_NS_STORE::Touch(int32_t index)
{
    if (navSYSTEM* system = m_manager->GetSystemAt(index))
        navRefreshLinks(system->Graph());
}

dsSTRING navMANAGER_NS_STORE::GetName(int32_t index)
{
    const navSYSTEM* system = m_manager->GetSystemAt(index);
    return system ? system->name : dsSTRING();
}

bool navMANAGER_NS_STORE::IsStatic(int32_t index)
{
    const navSYSTEM* system = m_manager->GetSystemAt(index);
    return system && system->isStatic;
}

bool navMANAGER_NS_STORE::IsUnblockable(int32_t index)
{
    const navSYSTEM* system = m_manager->GetSystemAt(index);
    return system && system->isUnblockable;
}

int32_t navMANAGER_NS_STORE::EdgeListCount(int32_t index)
{
    const navSYSTEM* system = m_manager->GetSystemAt(index);
    return system ? system->Graph().RealCount() : 0;
}

// Describes the edges leaving one entry. A two-way link is not joined up: each direction appears
// in the list of the entry it starts from.
int32_t navMANAGER_NS_STORE::GetEdgeList(int32_t index, int32_t list, dsVECTOR<navEDGE_DESC>& out)
{
    out.Clear();
    navSYSTEM* system = m_manager->GetSystemAt(index);
    if (!system)
        return 0;
    const navGRAPH& graph = system->Graph();
    const navGRAPH_ENTRY* entry = graph.IsReal(list) ? graph.EntryAt(list) : nullptr;
    // Ids with bit 0x8000 would turn negative in the int16_t casts below (0x8001 becomes -32767),
    // so they are left out at both ends of an edge.
    if (!entry || (entry->flags & navENTRY_REMOVED) || (entry->nodeId & 0x8000))
        return 0;
    for (const navEDGE& edge : entry->edges) {
        const int32_t to = graph.IdAt(edge.target);
        if ((edge.word & navDATA_EDGE_AUTOLINKED) || to < 0 || (to & 0x8000) || graph.IsRemoved(edge.target))
            continue;
        navEDGE_DESC& d = out.PushDefault();
        d.from = int32_t(int16_t(entry->nodeId));
        d.to = int32_t(int16_t(to));
        d.state = edge.word;
        if (edge.data) {
            // The description gets its own custom block and does not share the edge's.
            d.custom = new navEDGE_CUSTOM;
            d.custom->smartObjName = edge.data->smtObjName;
            d.custom->lenMul = edge.data->lenMul;
        }
    }
    return out.Count();
}

// --- an object's waypoints -----------------------------------------------------------

dsSTRING navOBJECT_WP_STORE::OwnerName(entENTITY* owner)
{
    if (!owner)
        return dsSTRING();
    // The instance's name wins over the entity's when there is an instance.
    if (const objINSTANCE* instance = owner->GetInstance())
        return instance->GetName();
    return owner->GetName();
}

int32_t navOBJECT_WP_STORE::ApplyDesc(const navWP_DESC& desc, const dsSTRING& name)
{
    // The owner's name keeps equal waypoint names of different objects apart: "wp1" of "crate" is
    // stored as "crate|wp1", and without an owner as "|wp1".
    const dsSTRING full = dsStrFormat("%s|%s", OwnerName(m_owner).CStr(), name.CStr());
    const int32_t id = navMANAGER_WP_STORE::Apply(*m_manager, desc, full);
    navNODE* node = m_manager->GetWaypointAt(id);
    if (!node)
        return -1;
    // Needed before AttachEntity below, which does nothing on a fixed shape.
    node->ConvertShape(navShapeBindToObject);
    if (desc.hasMatrix && m_owner) {
        // The description's matrix is in the object's frame.
        m3dMATR world;
        // Identity remains when neither the host nor an instance supplies a matrix; the
        // description's matrix is then used as it stands.
        world.SetIdentity();
        navAI_HOST* host = navGetAiHost();
        if (!host || !host->GetBodyMatrix(m_owner, world)) {
            if (objINSTANCE* instance = m_owner->GetInstance())
                instance->GetMatrix(world);
        }
        m3dMATR placed = desc.matrix;
        placed.Combine(world, 2);
        // Apply has already stored the untransformed matrix; this puts the world placement in its
        // stead. For an unrotated object at (10, 0, 0), a described position of (1, 0, 0) becomes
        // (11, 0, 0).
        node->BindToEntity(m_owner, placed);
    }
    // Attached once its placement is final, so the directions turn into
    // that frame.
    node->GetShape()->AttachEntity(m_owner);
    node->AttachDirections();
    // Linking is requested last, when the waypoint has its final placement and is attached.
    if (m_autolink) {
        m_manager->QueueAutolink(id);
        m_manager->AddToLinkGroup(*node, id);
    }
    return id;
}
