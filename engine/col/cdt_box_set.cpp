/*
 * Answers bounds, nearest node and hit queries for one instance by asking each listed record in
 * turn and combining the answers. Bounds and nearest node work on the records' boxes placed by
 * PlacedBounds, while the hit tests call the records' own mesh queries and keep the closest
 * result. The sets themselves live in one side table keyed by instance, reached through Get and
 * Attach.
 */
#include "engine/col/cdt_box_set.h"

#include <utility>

#include "engine/col/cdt_bone_mesh.h"
#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_side.h"

namespace {

objINSTANCE_SIDE_TABLE<cdtBOX_SET>& Sets()
{
    // Allocated once and never destroyed, so instances that go away during static destruction
    // still find the table.
    static auto* sets = new objINSTANCE_SIDE_TABLE<cdtBOX_SET>();
    return *sets;
}

}   // namespace

void cdtBOX_SET::Add(std::shared_ptr<const cdtSPECIAL_MESH> record)
{
    // Keeping null out here lets the loops below dereference every entry without a test.
    if (record)
        m_entries.push_back(std::move(record));
}

const cdtSPECIAL_MESH* cdtBOX_SET::GetRecord(int32_t i) const
{
    return i >= 0 && i < Count() ? m_entries[size_t(i)].get() : nullptr;
}

bool cdtBOX_SET::PlacedBounds(objINSTANCE& instance, const cdtSPECIAL_MESH& record, m3dBOX& out)
{
    // The node's matrix and flags are read next, so the instance is brought up to date first.
    instance.Update(objDIRTY_MATRIX | objDIRTY_TREE);
    m3dOBJECT* node = record.GetNode(instance);
    // A record whose geometry gave no valid box is left out as well, since placing it would spoil
    // the union.
    if (!node || (node->hideFlags & m3dHIDE_COLLISION_OFF) || !record.meshBounds.IsValid())
        return false;
    record.meshBounds.FromTransformedBox(node->AllocWorldMatrix(), out);
    return true;
}

bool cdtBOX_SET::GetBounds(objINSTANCE& instance, m3dBOX& out) const
{
    // Gathered in a local box, so that out changes only when at least one entry took part.
    m3dBOX all;
    all.Reset();
    bool any = false;
    for (const auto& record : m_entries) {
        m3dBOX placed;
        if (!PlacedBounds(instance, *record, placed))
            continue;
        all.AddBox(placed);
        any = true;
    }
    if (any)
        out = all;
    return any;
}

int32_t cdtBOX_SET::NearestNode(objINSTANCE& instance, const m3dV& point) const
{
    int32_t nearest = -1;
    float best = 0.0f;
    for (const auto& record : m_entries) {
        m3dBOX placed;
        if (!PlacedBounds(instance, *record, placed))
            continue;
        const m3dV centre = (placed.min + placed.max) * 0.5f;
        const m3dV d = centre - point;
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        // A negative nearest means nothing has been found yet, so best is not compared before it
        // is set. The two cannot be confused later: PlacedBounds succeeds only with a node, and
        // GetNode gives none for a negative boneNode.
        if (nearest < 0 || squared < best) {
            nearest = record->boneNode;
            best = squared;
        }
    }
    return nearest;
}

void cdtBOX_SET::FindByName(dsSTRID name, dsVECTOR<int32_t>& out) const
{
    // Indices are appended and out is not cleared, so a caller that reuses the vector has to empty
    // it.
    for (int32_t i = 0; i < Count(); ++i)
        if (m_entries[size_t(i)]->meshName == name)
            out.Push(i);
}

bool cdtBOX_SET::SegmentHit(objINSTANCE& instance, const m3dV& from, const m3dV& to, cdtRESULT& result,
                            int32_t* entry) const
{
    if (m_boxesOnly)
        return false;
    int32_t hit = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        cdtRESULT found;
        found.Clear();
        // result.dist is read only once hit is set, so the caller need not initialise result. The
        // strict comparison keeps the first of equals: distances 5, 3 and 3 give entry 1.
        if (m_entries[size_t(i)]->SegmentHit(instance, from, to, found) && (hit < 0 || found.dist < result.dist)) {
            result = found;
            hit = i;
        }
    }
    if (hit >= 0 && entry)
        *entry = hit;
    return hit >= 0;
}

bool cdtBOX_SET::SweptSphereHit(objINSTANCE& instance, const m3dV& from, float radius, const m3dV& to,
                                cdtSWEEP_RESULT& result, int32_t* entry) const
{
    if (m_boxesOnly)
        return false;
    int32_t hit = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        cdtSWEEP_RESULT found;
        found.ClearSweep();
        // Here dist is how far the sphere's centre travelled, so the entry the sphere reaches
        // first wins, not the one with the closest contact point.
        if (m_entries[size_t(i)]->SweptSphereHit(instance, from, radius, to, found) &&
            (hit < 0 || found.dist < result.dist)) {
            result = found;
            hit = i;
        }
    }
    if (hit >= 0 && entry)
        *entry = hit;
    return hit >= 0;
}

cdtBOX_SET* cdtBOX_SET::Get(const objINSTANCE* instance) { return Sets().Get(instance); }

void cdtBOX_SET::Attach(objINSTANCE* instance, std::unique_ptr<cdtBOX_SET> set)
{
    // The table takes over the raw pointer and with it the deletion of the set.
    Sets().Attach(instance, set.release());
}
