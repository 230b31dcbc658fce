/*
 * Recognises level objects marked by a "domain" block in their property text, and tests instances
 * against domain volumes. The type lookup and the collection of static objects share one walk up
 * the parent chain, so an object below a marked one counts as part of it. The instance tests stand
 * apart from that: one reduces an instance to a single reference point and asks a volume, the
 * other hands its parts to a tester. Nothing is kept between calls.
 */
#include "engine/level/dom_domain_query.h"

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_stand_in.h"
#include "engine/proptext/obj_prop_text.h"

namespace {
// Instance flags the reference point reads.
constexpr uint32_t kTestedAtPosition = 0x400;   // second word
constexpr uint32_t kPartAveraged = 0x40;        // first word
constexpr uint32_t kPartMean = 0x20;            // second word
// A part hidden from the tests (its hide word).
constexpr uint32_t kPartHidden = 0x8;
constexpr float kRaise = 0.1f;

bool IsTestedPart(const m3dOBJECT* part) { return part && part->geom && !(part->hideFlags & kPartHidden); }

// Reads the translation out of the instance's matrix, which is held in row 3.
m3dV Position(objINSTANCE& instance)
{
    m3dMATR matrix;
    instance.GetMatrix(matrix);
    return m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
}

bool HasOwnDomainBlock(const m3dOBJECT& object)
{
    objPROP_TEXT text(object.properties);
    return text.SelectBlock("domain", false);
}

// Whether an object above `object` has a "domain" block.
bool AncestorHasDomainBlock(const m3dOBJECT* object)
{
    int depth = 0;
    for (const m3dOBJECT* node = object->parent; node; node = node->parent) {
        // Ancestor 4096 is still examined; number 4097 ends the walk with a log line, so a parent
        // loop cannot hang the caller.
        if (++depth > domMAX_ANCESTORS) {
            osLogOutput("domain: parent chain longer than %d; possible loop\n", domMAX_ANCESTORS);
            return false;
        }
        if (HasOwnDomainBlock(*node))
            return true;
    }
    return false;
}
}   // namespace

bool domHasDomainBlock(const m3dOBJECT* object)
{
    if (!object)
        return false;
    // The object's own text is looked at first, which spares a marked object the parent walk.
    return HasOwnDomainBlock(*object) || AncestorHasDomainBlock(object);
}

bool domGetDomainType(const dsVECTOR<domDOMAIN_TYPE>& types, const m3dOBJECT* object, dsSTRING& outValue)
{
    if (!object)
        return false;
    objPROP_TEXT text(object->properties);
    if (!text.SelectBlock("domain", false))
        return false;
    dsSTRING type;
    text.GetString("type", type);
    bool matched = false;
    for (int32_t i = 0; i < types.Count() && !matched; ++i) {
        if (types[i].name == type) {
            outValue = types[i].value;
            matched = true;
        }
    }
    return matched && !AncestorHasDomainBlock(object);
}

void domCollectVisObjects(const objNODE_FILTER& filter, dsVECTOR<uint16_t>& out)
{
    out.Clear();
    const objSCENE* scene = objGetScene();
    if (!scene)
        return;
    const dsVECTOR<m3dOBJECT*>& objects = scene->staticObjects;
    // A tenth of the object count is just a starting size; the list is trimmed to what was pushed
    // at the end.
    out.Reserve(objects.Count() / 10);
    // Indices are stored in 16 bits. Stopping at 65536 objects keeps the largest index at 65535;
    // index 65536 would wrap to 0 and name another object.
    const int32_t last = objects.Count() < 0x10000 ? objects.Count() : 0x10000;
    // Empty slots are skipped but still counted, so a stored index remains the object's place in
    // staticObjects.
    for (int32_t i = 0; i < last; ++i)
        if (objects[i] && filter.Accept(objects[i]) && !domHasDomainBlock(objects[i]))
            out.Push(uint16_t(i));
    out.ShrinkToFit();
}

TVX_STAND_IN("domInstanceReferencePoint", "the reference point of an instance: instances with a physics body (its "
                                          "position) or collision-mode bits 0x4080 (their first collision part's box "
                                          "centre) are tested as plain ones");
m3dV domInstanceReferencePoint(objINSTANCE& instance)
{
    // Looked at before the part flags, so it wins when several are set.
    if (instance.GetFlags2() & kTestedAtPosition)
        return Position(instance);
    if (instance.GetFlags() & kPartAveraged) {
        if (!(instance.GetFlags2() & kPartMean)) {
            m3dBOX box;
            box.FromOBox(instance.GetOBox());
            return m3dV{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f};
        }
        m3dV sum{0.0f, 0.0f, 0.0f};
        int32_t parts = 0;
        for (int32_t i = 0; i < instance.GetPartCount(); ++i) {
            m3dOBJECT* part = instance.GetPart(i);
            m3dMATR world;
            // A part without a world matrix is left out of both the sum and the count, so it does
            // not pull the mean towards the origin.
            if (!IsTestedPart(part) || !part->GetWorldMatrix(&instance, &world))
                continue;
            sum.x += world.m[3][0];
            sum.y += world.m[3][1];
            sum.z += world.m[3][2];
            ++parts;
        }
        if (parts == 0)
            return Position(instance);
        // Two parts at x = 2 and x = 6 give a sum of 8 and a scale of 0.5, hence x = 4.
        const float scale = 1.0f / float(parts);
        return m3dV{sum.x * scale, sum.y * scale, sum.z * scale};
    }
    m3dV point = Position(instance);
    point.y += kRaise;
    return point;
}

bool domTestInstance(objINSTANCE* instance, const domPOINT_VOLUME& volume)
{
    return instance && volume.ContainsPoint(domInstanceReferencePoint(*instance));
}

bool domTestInstanceParts(objINSTANCE& instance, domPART_TESTER& tester)
{
    m3dMATR refreshed;
    instance.GetMatrix(refreshed);
    bool any = false;
    bool hit = false;
    for (int32_t i = 0; i < instance.GetPartCount(); ++i) {
        const m3dOBJECT* part = instance.GetPart(i);
        if (!IsTestedPart(part))
            continue;
        any = true;
        // TestPart stands left of the || so that it runs for every qualifying part; with the
        // operands swapped, the tester would see no part after the first hit.
        hit = tester.TestPart(instance, *part) || hit;
    }
    return any ? hit : tester.TestWhole(instance);
}

void domResizeIndexLists(int32_t count, dsVECTOR<domVIS_INDEX_LIST>& first, dsVECTOR<domVIS_INDEX_LIST>& second)
{
    const int32_t size = count > 0 ? count : 0;
    // Both vectors go through the same steps, so they end with equal counts and one index is valid
    // in either.
    for (dsVECTOR<domVIS_INDEX_LIST>* lists : {&first, &second}) {
        lists->Resize(size);
        for (domVIS_INDEX_LIST& list : *lists)
            list.indices.ShrinkToFit();
        lists->ShrinkToFit();
    }
}
