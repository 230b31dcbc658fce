// Template collision shapes: building them over the physics kit with the
// shape cache, releasing them, and the registered set; the shape of one
// object outside any template.
#include "engine/obj/obj_tpl_shape.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/obj/obj_template.h"

namespace {

// Builds, caches and releases the collision shapes of templates through one shared physics kit.
// Registration puts a template in a set sorted by address; its shapes are built at once if the
// physics world is ready, otherwise when cdtBuildAllTemplateShapes walks the set. A build offers
// each accepted object its stored cache record, checked against the object's counts and vertex
// sum, and StoreShapeCache writes the records back from the built shapes. Teardown releases the
// shapes but keeps the membership, so the next world can build them again.
physSHAPE_KIT* gShapeKit = nullptr;

// Sorted by address; lives for the program's run.
std::vector<objTEMPLATE*>& RegisteredTemplates()
{
    // Allocated once and never deleted, so templates destroyed during program exit can still take
    // themselves out of it.
    static std::vector<objTEMPLATE*>* set = new std::vector<objTEMPLATE*>();
    return *set;
}

void Unregister(const objTEMPLATE* tpl)
{
    std::vector<objTEMPLATE*>& set = RegisteredTemplates();
    const auto at = std::lower_bound(set.begin(), set.end(), tpl);
    // The lower bound is only where the address would stand, so it must be compared before
    // erasing. A template that isn't in the set is ignored.
    if (at != set.end() && *at == tpl)
        set.erase(at);
}

constexpr float kSumTolerance = 1e-4f;

bool SumsMatch(const float s[3], const float c[3])
{
    const float dx = s[0] - c[0], dy = s[1] - c[1], dz = s[2] - c[2];
    const float ls = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    const float lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const float big = std::max(ls, lc);
    // Relative for long sums and absolute for short ones: a sum of length 500 may differ by 0.05,
    // one of length 0.5 by 0.0001.
    const float tolerance = big > 1.0f ? kSumTolerance * big : kSumTolerance;
    // Written to fail for a NaN too.
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance;
}

// Whether cache record i is worth offering for object: data present, the
// same node and counts. A record that names another object loses its data.
cdtMESH* UsableRecord(dsVECTOR<cdtMESH*>& records, int32_t i, const m3dOBJECT& object)
{
    if (i >= records.Count() || !records[i] || records[i]->bytes.IsEmpty())
        return nullptr;
    cdtMESH* record = records[i];
    // The record keeps the node index as 16 unsigned bits, so the object's is converted the same
    // way: -1 compares as 65535 on both sides.
    if (record->nodeIndex != uint16_t(object.nodeIndex) || record->faceCount != object.faceCount ||
        record->vertexCount != object.vertexCount) {
        // Emptied, the record fails the first test here from now on and is not offered again.
        record->bytes.Destroy();
        return nullptr;
    }
    return record;
}

// A shape of object over body, described as an object mesh of its node.
cdtTPL_SHAPE* NewShape(m3dOBJECT& object, physCOLLISION_BODY* body, bool fromCache)
{
    cdtTPL_SHAPE* shape = new cdtTPL_SHAPE;
    shape->desc = new cdtSHAPE_DESC;
    shape->desc->kind = cdtSHAPE_DESC::KIND_OBJECT_MESH;
    shape->desc->nodeIndices.Push(object.nodeIndex);
    shape->desc->faceCount = object.faceCount;
    shape->desc->vertexCount = object.vertexCount;
    // The description and the shape point to the same body; only the shape deletes it.
    shape->desc->body = body;
    shape->body = body;
    shape->source = &object;
    shape->fromCache = fromCache;
    return shape;
}

}   // namespace

void objSetShapeKit(physSHAPE_KIT* kit) { gShapeKit = kit; }

physSHAPE_KIT* objGetShapeKit() { return gShapeKit; }

// --- cdtTPL_SHAPE ------------------------------------------------------------

void cdtTPL_SHAPE::Release()
{
    // The body leaves the world before it is deleted, so the world isn't left holding a dead
    // pointer.
    if (body) {
        body->RemoveFromWorld();
        delete body;
    }
    // Cleared members make a second call harmless, as when the destructor runs after an explicit
    // Release.
    body = nullptr;
    delete desc;
    desc = nullptr;
    source = nullptr;
    fromCache = false;
}

m3dOBJECT* cdtTPL_SHAPE::ResolveObject(objINSTANCE* instance, cdtFILTER* filter) const
{
    if (!body || !source)
        return nullptr;
    m3dOBJECT* object = source;
    if (instance) {
        // With an instance given, the template's own object is no fallback: if no node matches,
        // the result is null.
        object = nullptr;
        const int16_t node = GetNodeIndex();
        for (int32_t i = 0, n = instance->GetObjectCount(); i < n && !object; ++i) {
            m3dOBJECT* candidate = instance->GetObject(i);
            if (candidate && candidate->nodeIndex == node)
                object = candidate;
        }
    }
    if (!object || (filter && !filter->AcceptObject(object)))
        return nullptr;
    // The bind comes last, so an object the filter refuses leaves the body's binding as it was.
    // The body is shared by all instances of the template, so each successful call replaces the
    // previous binding.
    return body->BindVertexData(*object) ? object : nullptr;
}

// --- m3dOBJECT --------------------------------------------------------------

cdtTPL_SHAPE* m3dOBJECT::CreateCollisionShape()
{
    // Built without a cache payload, so the flag is only there for the call and the shape is
    // marked as not cached. The caller owns the result, which is null without a kit or when the
    // kit makes no body.
    bool usedCache = false;
    physCOLLISION_BODY* body = gShapeKit ? gShapeKit->CreateBody(*this, nullptr, 0, usedCache) : nullptr;
    return body ? NewShape(*this, body, false) : nullptr;
}

// --- objTEMPLATE -------------------------------------------------------------

void objTEMPLATE::SumVertices(const m3dOBJECT& object, float out[3])
{
    // Summed in double so the order of a large mesh's vertices barely moves it.
    double sum[3] = {0.0, 0.0, 0.0};
    m3dV v;
    for (int32_t i = 0; i < object.vertexCount; ++i)
        if (object.GetVertex(i, v)) {
            sum[0] += v.x;
            sum[1] += v.y;
            sum[2] += v.z;
        }
    // Vertices that can't be read add nothing. WriteShapeCache and the check in
    // BuildCollisionShapes both use this sum, so the two sides stay comparable.
    for (int a = 0; a < 3; ++a)
        out[a] = float(sum[a]);
}

int objTEMPLATE::BuildCollisionShapes(bool recheck)
{
    physSHAPE_KIT* kit = gShapeKit;
    // Existing shapes are never rebuilt, which makes repeated calls harmless; they must be
    // released first. The return value is 1 whether or not anything was built.
    if (!shapes.IsEmpty() || !kit || (recheck && !NeedsCollisionShapes()))
        return 1;
    dsVECTOR<m3dOBJECT*> table;
    m3dOBJECT::BuildIndexTable(root, table);
    dsVECTOR<m3dMATR> matrices;
    ComputeTemplateMatrices(matrices);
    for (int32_t n = 0; n < table.Count(); ++n) {
        m3dOBJECT* object = table[n];
        if (!object || n >= matrices.Count() || !AcceptShapeObject(*object, matrices[n]))
            continue;
        // Records are numbered by shape, not by node: the count of shapes so far is the number the
        // next one gets. If only nodes 0 and 3 are accepted and built, they use records 0 and 1,
        // the order StoreShapeCache writes.
        cdtMESH* record = UsableRecord(collisionMeshes, shapes.Count(), *object);
        const uint8_t* payload = nullptr;
        int32_t payloadSize = 0;
        if (record) {
            float sum[3];
            SumVertices(*object, sum);
            // Equal counts don't prove equal geometry, so moved vertices are caught by their sum
            // before the stored data is opened.
            if (!SumsMatch(sum, record->vertexSum) ||
                !cdtOpenMeshData(record->bytes.Data(), record->bytes.Count(), payload, payloadSize)) {
                record->bytes.Destroy();
                record = nullptr;
                // The payload is reset along with the record, so the kit builds this body from the
                // object alone.
                payload = nullptr;
                payloadSize = 0;
            }
        }
        bool usedCache = false;
        physCOLLISION_BODY* body = kit->CreateBody(*object, payload, payloadSize, usedCache);
        // A payload the kit did not use is dropped, so it isn't tried again at the next build.
        if (record && !usedCache)
            record->bytes.Destroy();
        if (body)
            shapes.Push(NewShape(*object, body, usedCache));
    }
    return 1;
}

int objTEMPLATE::RegisterCollisionShapes()
{
    if (!NeedsCollisionShapes())
        return 1;
    std::vector<objTEMPLATE*>& set = RegisteredTemplates();
    const auto at = std::lower_bound(set.begin(), set.end(), this);
    // Inserting at the lower bound keeps the set sorted, which the binary searches rely on, and
    // the comparison keeps a template from entering twice.
    if (at == set.end() || *at != this)
        set.insert(at, this);
    // The need was tested above, so the build skips the recheck. If the world isn't ready, the
    // membership alone is enough: cdtBuildAllTemplateShapes builds the shapes later.
    if (gShapeKit && gShapeKit->IsWorldReady())
        BuildCollisionShapes(false);
    return 1;
}

void objTEMPLATE::ReleaseCollisionShapes()
{
    for (cdtTPL_SHAPE* shape : shapes)
        delete shape;
    shapes.Destroy();
    // Outside a teardown a release also ends the membership. During one, or with no kit set, the
    // template stays registered.
    if (gShapeKit && !gShapeKit->IsTearingDown())
        Unregister(this);
}

void objTEMPLATE::FreeCollisionShapes()
{
    for (cdtTPL_SHAPE* shape : shapes)
        delete shape;
    shapes.Destroy();
    // A template that goes leaves the set whatever the kit is doing: the set
    // must never name a deleted template.
    Unregister(this);
}

bool objTEMPLATE::WriteShapeCache(int32_t index, cdtMESH& out) const
{
    // Nothing has been written to out when this returns false.
    if (index < 0 || index >= shapes.Count() || !shapes[index] || !shapes[index]->body || !shapes[index]->source)
        return false;
    const cdtTPL_SHAPE& shape = *shapes[index];
    const m3dOBJECT& object = *shape.source;
    out.faceCount = object.faceCount;
    out.vertexCount = object.vertexCount;
    SumVertices(object, out.vertexSum);
    out.nodeIndex = uint16_t(object.nodeIndex);
    dsVECTOR<uint8_t> payload;
    shape.body->WriteAccelData(out.info, payload);
    // Sealing is the counterpart of cdtOpenMeshData, which the build uses to get the payload back.
    cdtSealMeshData(payload.Data(), payload.Count(), out.bytes);
    return true;
}

void objTEMPLATE::StoreShapeCache()
{
    // With no shapes built there is nothing to write from, so the records already held are kept.
    if (shapes.IsEmpty())
        return;
    FreeCollisionMeshes();
    for (int32_t i = 0; i < shapes.Count(); ++i) {
        cdtMESH* record = new cdtMESH;
        // The record is pushed whatever the result, so record i stays paired with shape i; one
        // left without bytes is passed over by UsableRecord.
        WriteShapeCache(i, *record);
        collisionMeshes.Push(record);
    }
}

// --- the registered set ------------------------------------------------------

void cdtBuildAllTemplateShapes()
{
    // A build changes no membership; copied all the same so nothing can
    // invalidate the walk.
    const std::vector<objTEMPLATE*> set = RegisteredTemplates();
    // Registration may have happened long before the world exists, so each template is asked again
    // whether it needs shapes.
    for (objTEMPLATE* tpl : set)
        tpl->BuildCollisionShapes(true);
}

void cdtReleaseAllTemplateShapes()
{
    // The copy matters here: when the kit isn't tearing down, each release erases its template
    // from the set, which would invalidate iterators into it.
    const std::vector<objTEMPLATE*> set = RegisteredTemplates();
    for (objTEMPLATE* tpl : set)
        tpl->ReleaseCollisionShapes();
}

bool cdtIsTemplateRegistered(const objTEMPLATE* tpl)
{
    const std::vector<objTEMPLATE*>& set = RegisteredTemplates();
    // Compares addresses only and never reads through the pointer.
    return std::binary_search(set.begin(), set.end(), tpl);
}
