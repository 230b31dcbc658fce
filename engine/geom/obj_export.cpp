/*
 * Turns many small scene objects into fewer merged ones, split by visibility and size, and hangs
 * the results under a root object. Objects are first collected as one entry per geometry part,
 * then sorted so that mergeable entries become neighbours; the merge loops compare neighbours
 * alone, so an unsorted list would merge less. objExportGeometry drives the scene route, which
 * gathers groups in an accumulator and cuts them by visibility mask, while
 * objTemplateMergeByMaterial drives the template route, which appends faces straight to new
 * objects. Both read world matrices, which must be current before merging, and release the source
 * geometry once the merged copies are built. Bits in hideFlags and flags carry the state between
 * passes, telling later collections and searches what is already done.
 */
#include "engine/geom/obj_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/colgeom/cgm_pass_timer.h"
#include "engine/ds/ds_bit_array.h"
#include "engine/geom/obj_edge.h"
#include "engine/geom/obj_export_timers.h"
#include "engine/geom/obj_geom_accum.h"
#include "engine/geom/obj_vis_mask.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_small_sort.h"
#include "engine/obj/obj_template.h"
#include "engine/os/dbg_debug.h"
#include "engine/os/os_clock.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// Group limits of the merge: every output object must fit 16-bit indices.
constexpr int32_t kExportGroupIndexLimit = 0x60000;
// Both group limits are tested after a part has been appended, so a group may overshoot them by
// that last part. 0x60000 indices are 393,216, or 131,072 faces.
constexpr int32_t kExportGroupVertexLimit = 0x40000;
// An extracted object holds three vertices per face and stays below 65,535.
constexpr int32_t kExportObjectVertexLimit = 65535;
// The per-template merge keeps its objects at or below this many vertices.
constexpr int32_t kExportMaterialVertexLimit = 0xFFFE;
// A group whose new objects hold more faces is flagged in the report.
constexpr int32_t kExportLargeGroupFaces = 40000;
// Bone data in the kind flags: such entries sort first.
constexpr uint32_t kExportBoneData = 0x4;
// Collision flags that keep an object's faces plain.
constexpr uint32_t kExportCollidingLow = 0x4000FBF;
// Tested against the upper half of the 64-bit flags after a shift by 32, so 0xC0 stands for bits
// 38 and 39 of the whole value.
constexpr uint32_t kExportCollidingHigh = 0xC0;
// Bound of the per-template merge's search loop.
constexpr int32_t kExportMaxTemplateRounds = 1000000;

// While no reader is set, the collision flags count as 0, and objCompressNonCollidingFaces goes by
// the property blocks alone.
objCOLLISION_FLAGS_READER gExportCollisionFlagsReader = nullptr;

bool ExportHasBlock(const m3dOBJECT* object, const char* name)
{
    return object->properties.Length() > 0 && dsTestNameAgainstString(object->properties, name, false);
}

bool ExportIsPreserved(const m3dOBJECT* object)
{
    return ExportHasBlock(object, objEXPORT_PRESERVE_POSITION) || ExportHasBlock(object, objEXPORT_PRESERVE_GEOMETRY);
}

// Steps 1-3 of the merge key: bone data, material layers, property texts
// (the last only when neither side is preserved).
int ExportKeyCompare(const objEXPORT_ENTRY& a, const objEXPORT_ENTRY& b, bool& preservedA, bool& preservedB)
{
    // Mapped to 0 with bone data and 1 without, so that the plain difference below sorts boned
    // entries first.
    const int noBonesA = (a.object->flags & kExportBoneData) ? 0 : 1;
    const int noBonesB = (b.object->flags & kExportBoneData) ? 0 : 1;
    // Cleared before the early returns: when bones or layers already decide, callers see both
    // sides as not preserved, whatever their properties say.
    preservedA = preservedB = false;
    if (noBonesA != noBonesB)
        return noBonesA - noBonesB;
    const int layers = a.part->layers.Compare(b.part->layers);
    if (layers != 0)
        return layers < 0 ? -1 : 1;
    preservedA = ExportIsPreserved(a.object);
    preservedB = ExportIsPreserved(b.object);
    // Texts are compared only between two ordinary entries. A result of 0 therefore does not prove
    // equal texts once either side is preserved, and callers must look at the two flags as well.
    if (!preservedA && !preservedB) {
        const int texts = std::strcmp(a.object->properties.CStr(), b.object->properties.CStr());
        return texts == 0 ? 0 : (texts < 0 ? -1 : 1);
    }
    return 0;
}

// The list sorted by objExportEntryPrecedes: up to 100 entries by the
// exchange pass, longer lists by heap sort (objSmallSort).
void ExportSortEntries(objEXPORT_LIST& entries)
{
    // The original position travels with the entry because the sort moves elements around, and it
    // is the tie-breaker that gives equal entries a fixed order.
    struct KEYED {
        objEXPORT_ENTRY entry;
        int32_t position;
    };
    std::vector<KEYED> keyed(size_t(entries.Count()));
    for (int32_t i = 0; i < entries.Count(); ++i)
        keyed[size_t(i)] = {entries[i], i};
    objSmallSort(keyed.data(), keyed.size(), [](const KEYED& a, const KEYED& b) {
        return objExportEntryPrecedes(a.entry, a.position, b.entry, b.position);
    });
    for (int32_t i = 0; i < entries.Count(); ++i)
        entries[i] = keyed[size_t(i)].entry;
}

// World matrices of the tree from the local ones (the root's from its
// parent's world, or its local alone).
void ExportUpdateWorldMatrices(m3dOBJECT* root)
{
    if (!root)
        return;
    m3dMATR parentWorld;
    parentWorld.SetIdentity();
    if (root->parent)
        parentWorld = root->parent->GetWorld();
    // Carries a copy of the parent's world matrix, so a node's world can be computed when it is
    // popped without looking back up the tree.
    struct ITEM {
        m3dOBJECT* node;
        m3dMATR parent;
    };
    dsVECTOR<ITEM> stack;
    stack.Push(ITEM{root, parentWorld});
    // The count bounds the walk, so a damaged tree with a cycle in its links cannot loop forever.
    for (int32_t seen = 0; !stack.IsEmpty() && seen < kExportMaxTemplateRounds; ++seen) {
        ITEM item = stack.Last();
        stack.Pop();
        m3dMATR& world = item.node->AllocWorldMatrix();
        // Parents are popped before their children are pushed, so the matrix handed down two lines
        // below is already the finished one.
        m3dMATR::Mul(item.node->GetLocal(), item.parent, world);
        for (m3dOBJECT* c = item.node->firstChild; c; c = item.node->NextChild(c))
            stack.Push(ITEM{c, world});
    }
}

void ExportUpdateMatricesAndBounds(m3dOBJECT* root)
{
    ExportUpdateWorldMatrices(root);
    m3dOBJECT::ComputeLocalBoxTree(root);
}

void ExportSetMarkTree(m3dOBJECT* root, bool set)
{
    m3dOBJECT::Walk(root, [set](m3dOBJECT* o) {
        o->hideFlags = set ? (o->hideFlags | objEXPORTED_MARK) : (o->hideFlags & ~objEXPORTED_MARK);
        return true;
    });
}

// Drops the object's geometry and its counts.
void ExportReleaseGeometry(m3dOBJECT* object)
{
    // The zeroed vertex count also matters to ExportCollapse: a source object becomes removable
    // only once it reports no vertices.
    object->DestroyGeometry();
    object->faceCount = 0;
    object->vertexCount = 0;
}

// The objects' positions, normals and the first three components of their
// four-float channels through the inverse of root's world matrix, unless
// that is the identity (within 0.000001). A singular world matrix has no
// inverse: the objects stay as they are and the fact is logged.
void ExportMoveIntoRootSpace(m3dOBJECT* root, const dsVECTOR<m3dOBJECT*>& objects)
{
    // Root's world matrix must be up to date here. New geometry is built in world space, and since
    // the objects become children of root, its transform has to be taken out again or it would
    // apply twice.
    m3dMATR inverse;
    if (!root->GetWorld().Invert(inverse)) {
        dbgPrint("[DBG] '%s': world matrix has no inverse, new objects left in world space\n", root->GetName());
        return;
    }
    // All sixteen elements are compared with the unit matrix. Skipping the near-identity case
    // saves the work and keeps the coordinates free of needless rounding.
    bool identity = true;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(inverse.m[r][c] - (r == c ? 1.0f : 0.0f)) > 0.000001f)
                identity = false;
    if (identity)
        return;
    for (m3dOBJECT* o : objects) {
        for (int32_t i = 0; i < o->vertexCount; ++i) {
            m3dV v;
            if (o->GetVertex(i, v)) {
                inverse.TransformPoint(v);
                o->SetVertex(i, v);
            }
            if (o->GetNormal(i, v)) {
                inverse.RotateVector(v);
                o->SetNormal(i, v);
            }
            // A channel the object lacks is skipped. Its values are treated as directions, so they
            // are rotated like normals and not moved like positions.
            for (int32_t k = 0; k < objGEOM_ACCUM::VEC4_CHANNELS; ++k) {
                float value[4];
                if (!o->GetStream(m3dSTREAM_VEC4_SET0 + k) || !o->GetVec4(k, i, value))
                    continue;
                // Only x, y and z are turned; value[3] is written back as it was read.
                m3dV d = {value[0], value[1], value[2]};
                inverse.RotateVector(d);
                value[0] = d.x;
                value[1] = d.y;
                value[2] = d.z;
                o->SetVec4(k, i, value);
            }
        }
    }
}

// Removes below root the objects the filter (root excluded, slot numbers
// kept) finds collapsible.
void ExportCollapse(m3dOBJECT* root)
{
    // Adapts the filter to the test interface that CollapseTree expects. With SECONDARY set,
    // objects whose nodeId is not -1 count as excluded and therefore stay in the tree.
    struct COLLAPSIBLE : objOBJECT_TEST {
        objEXPORT_FILTER filter;
        explicit COLLAPSIBLE(m3dOBJECT* r) : filter(r, objEXPORT_FILTER::SECONDARY) {}
        bool Test(m3dOBJECT* object) const override { return filter.IsCollapsible(object); }
    };
    const COLLAPSIBLE test(root);
    root->CollapseTree(test);
}

// The faces of one group, numbered by mask: order holds the faces sorted by
// mask, each face's tag its mask group. The number of mask groups; -1 when
// the masks cannot be computed.
int32_t ExportMaskGroups(objGEOM_ACCUM& accum, const objEXPORT_OPTIONS& options, std::vector<int32_t>& order)
{
    cgmSCOPED_PASS_TIMER timer(objGetExportTimer(objTIMER_VIS_SUBDIVISION));
    const int32_t faces = accum.FaceCount();
    dsVECTOR<dsBIT_ARRAY> masks;
    // Yields one mask per face, indexed by face number. The sort below orders a list of face
    // numbers and leaves both the masks and the accumulator's faces in place.
    if (!ComputeVisibilityMasks(accum.positions.begin(), accum.VertexCount(), accum.indices.begin(), faces,
                                options.split.volumes, options.split.volumeCount, options.split.mergeGroups != 0, masks,
                                objGetExportTimer(objTIMER_NULL_MASK)))
        return -1;
    order.resize(size_t(faces));
    for (int32_t f = 0; f < faces; ++f)
        order[size_t(f)] = f;
    // Equal masks fall back to the face number, so the order is the same on each run although
    // std::sort is not stable.
    std::sort(order.begin(), order.end(), [&masks](int32_t a, int32_t b) {
        const int c = masks[a].Compare(masks[b]);
        return c != 0 ? c < 0 : a < b;
    });
    // Counts changes between neighbours, so it ends one below the number of groups. Sorted masks
    // A, A, B give the tags 0, 0, 1 and a result of 2; an empty mesh gives 0.
    int32_t groups = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && masks[order[i - 1]].Compare(masks[order[i]]) != 0)
            ++groups;
        accum.faceTags[order[i]] = groups;
    }
    return faces > 0 ? groups + 1 : 0;
}

// New objects from faces of the accumulator (un-indexed, Part of the
// extraction): the caller owns the object.
m3dOBJECT* ExportExtract(const objGEOM_ACCUM& accum, const dsVECTOR<int32_t>& faces)
{
    // The chosen faces are copied to an accumulator of their own first, so the shared one stays
    // unchanged and can serve further extractions.
    objGEOM_ACCUM piece;
    if (!accum.CopyFaces(faces, piece))
        return nullptr;
    m3dOBJECT* object = m3dOBJECT::Create();
    if (!piece.ExtractToObject(object)) {
        m3dOBJECT::Destroy(object);
        return nullptr;
    }
    // One source can speak for the whole group, because entries are merged only when their
    // property texts are equal.
    if (accum.lastSource)
        object->properties = accum.lastSource->properties;
    return object;
}

// Keeps the objects before first and destroys the rest. The list is shortened too, so no pointer
// to a destroyed object stays in it.
void ExportDestroyObjects(dsVECTOR<m3dOBJECT*>& objects, int32_t first)
{
    for (int32_t i = first; i < objects.Count(); ++i)
        m3dOBJECT::Destroy(objects[i]);
    objects.Resize(first);
}

// Steps 3-9 of a closing group: masks, small mask groups, the cut of the
// rest, the new objects linked under root and reported. False when a cut
// fails (the group's new objects are destroyed).
bool ExportProcessGroup(m3dOBJECT* root, const objEXPORT_OPTIONS& options, objGEOM_ACCUM& accum,
                        const objEXPORT_ENTRY& last, dsVECTOR<m3dOBJECT*>& output)
{
    // The five ranges come from the entry that closed the group and are written to each material
    // in the accumulator before anything is extracted, so that the new objects can carry them.
    if (accum.materials)
        for (int32_t m = 0; m < accum.materials->count; ++m)
            for (int32_t k = 0; k < 5; ++k) {
                accum.materials->items[m]->rangeMin[k] = last.part->rangeMin[k];
                accum.materials->items[m]->rangeMax[k] = last.part->rangeMax[k];
            }

    std::vector<int32_t> order;
    const int32_t maskGroups = ExportMaskGroups(accum, options, order);
    if (maskGroups < 0)
        return false;

    const int32_t faces = accum.FaceCount();
    // Indexed by face number, not by position in order, so it can be read directly for the faces
    // listed there.
    std::vector<uint8_t> taken(size_t(faces), 0);
    dsVECTOR<m3dOBJECT*> made;
    // Small mask groups would each become a tiny object. Their faces are pooled across masks and
    // handed to SubdivideFaces together, which cuts them by size instead.
    if (options.split.mergeGroups) {
        dsVECTOR<int32_t> small;
        for (size_t i = 0; i < order.size();) {
            size_t end = i;
            while (end < order.size() && accum.faceTags[order[end]] == accum.faceTags[order[i]])
                ++end;
            // The limit is inclusive: with a groupFaceLimit of 10, a run of 10 faces is pooled and
            // a run of 11 keeps its own group.
            if (int32_t(end - i) <= options.split.groupFaceLimit)
                for (size_t j = i; j < end; ++j) {
                    taken[size_t(order[j])] = 1;
                    small.Push(order[j]);
                }
            i = end;
        }
        if (!small.IsEmpty() && !SubdivideFaces(small, accum, made, options.subdivisionSize)) {
            ExportDestroyObjects(made, 0);
            return false;
        }
    }

    // Lives until the function returns, so the linking and the report below count as extraction
    // time too.
    cgmSCOPED_PASS_TIMER extractTimer(objGetExportTimer(objTIMER_EXTRACT));
    dsVECTOR<int32_t> remaining;
    // Walking order instead of the plain face numbers keeps faces of one mask group adjacent,
    // which the extraction loop below relies on to find where a group ends.
    for (int32_t f : order)
        if (!taken[size_t(f)])
            remaining.Push(f);

    bool ok = true;
    if (options.split.splitByBatch) {
        if (!remaining.IsEmpty()) {
            const uint64_t started = osGetTicks();
            objGEOM_ACCUM rest;
            // When no face was pooled, the accumulator is used directly and the copy is saved;
            // otherwise only the remaining faces may go in, or the pooled ones would be output
            // twice.
            const objGEOM_ACCUM* mesh = &accum;
            if (remaining.Count() != faces) {
                ok = accum.CopyFaces(remaining, rest);
                mesh = &rest;
            }
            if (ok) {
                cgmSCOPED_PASS_TIMER edgeTimer(objGetExportTimer(objTIMER_EDGE_SUBDIVISION));
                // Remembers where the new objects begin, so the size cut does not touch those
                // already made from the pooled small groups.
                const int32_t first = made.Count();
                ok = objEDGE::SubdivideMesh(*mesh, made);
                if (ok && options.subdivisionSize > 0.0f)
                    SubdivideObjects(made, first, options.subdivisionSize);
            }
            dbgPrint("    %.2f sec\n", double(osGetTicks() - started) / double(osGetTickFrequency()));
        }
    } else {
        dsVECTOR<int32_t> pending;
        for (int32_t i = 0; ok && i < remaining.Count(); ++i) {
            pending.Push(remaining[i]);
            const bool lastFace = i + 1 == remaining.Count();
            // lastFace is tested first, which keeps remaining[i + 1] in range. The size test
            // closes an object at 21,844 faces, or 65,532 vertices, since one more face would
            // reach 65,535.
            if (lastFace || 3 * (pending.Count() + 1) >= kExportObjectVertexLimit ||
                accum.faceTags[remaining[i + 1]] != accum.faceTags[remaining[i]]) {
                m3dOBJECT* object = ExportExtract(accum, pending);
                if (object)
                    made.Push(object);
                ok = object != nullptr;
                pending.Clear();
            }
        }
    }
    // The objects are not linked under root yet, so they can be destroyed here without touching
    // the tree.
    if (!ok) {
        ExportDestroyObjects(made, 0);
        return false;
    }

    const char* sourceName = accum.lastSource ? accum.lastSource->GetName() : "";
    int32_t totalFaces = 0;
    for (int32_t i = 0; i < made.Count(); ++i) {
        m3dOBJECT* object = made[i];
        m3dOBJECT::LinkToParent(object, root);
        // For a source named crate the new objects are called crate_o#0, crate_o#1 and so on,
        // numbered from 0 within the group.
        dsSTRING name;
        name.Format("%s_o#%d", sourceName, i);
        object->SetName(name.CStr());
        output.Push(object);
        totalFaces += object->faceCount;
    }
    dbgPrint("[DBG] '%s' -> %d (%d)\n", sourceName, made.Count(), maskGroups);
    dbgPrint("    # faces: %d %s= [", totalFaces, totalFaces > kExportLargeGroupFaces ? "<!!!> " : "");
    for (int32_t i = 0; i < made.Count(); ++i)
        dbgPrint("%d|%d%s", made[i]->faceCount, made[i]->vertexCount, i + 1 < made.Count() ? ", " : "");
    dbgPrint("]\n");
    // Lists the parts of the last new object only. A part without layers is printed as <null>.
    if (!made.IsEmpty()) {
        const m3dGEOM_PARTS* parts = made.Last()->GetParts();
        for (int32_t m = 0; parts && m < parts->count; ++m) {
            const vidMTL_LAYER* base = parts->items[m]->layers.Count() > 0 ? &parts->items[m]->layers[0] : nullptr;
            dsSTRING text;
            if (base)
                text.Format("%08X", base->GetNameCrc());
            dbgPrint("      mtl[%d] = %s\n", m, base ? text.CStr() : "<null>");
        }
    }
    return true;
}

// Whether object's subtree holds an object the filter excludes.
bool ExportSubtreeHasExcluded(m3dOBJECT* object, const objEXPORT_FILTER& filter)
{
    return m3dOBJECT::FindIf(object, [&filter](m3dOBJECT* o) { return filter.IsExcluded(o); }) != nullptr;
}

}   // namespace

// --- filter -------------------------------------------------------------------

bool objEXPORT_FILTER::IsExcluded(const m3dOBJECT* object) const
{
    // Null counts as excluded, so callers need no check of their own.
    if (!object || object == excluded)
        return true;
    if ((flags & SECONDARY) && object->nodeId != -1)
        return true;
    // Applies whatever the flags are: an object with parameters of its own is left alone by all
    // users of the filter.
    if (!object->params.IsNull())
        return true;
    if ((flags & PROPERTIES) && object->properties.Length() > 0)
        return true;
    // A domain block on any ancestor excludes the object as well. The walk goes up to the top of
    // the tree, so it also finds blocks above the point where a collection started.
    if (flags & DOMAIN) {
        int32_t depth = 0;
        for (const m3dOBJECT* o = object; o && depth < kExportMaxTemplateRounds; o = o->parent, ++depth)
            if (ExportHasBlock(o, "domain"))
                return true;
    }
    return false;
}

// An object with vertices is kept, which is why the merges release the source geometry before they
// collapse the tree.
bool objEXPORT_FILTER::IsCollapsible(const m3dOBJECT* object) const
{
    return !IsExcluded(object) && !ExportIsPreserved(object) && object->vertexCount <= 0;
}

// --- name sets ----------------------------------------------------------------

void objNAME_SET::Allocate(int32_t count)
{
    entries.Clear();
    // Fresh entries have empty names, so an earlier sort no longer holds; with the flag left set,
    // Find would run its binary search over names filled in later in any order.
    flags &= ~SORTED;
    for (int32_t i = 0; i < count; ++i)
        entries.Push(ENTRY{});
}

void objNAME_SET::Sort()
{
    // Uses the same case-sensitive strcmp as the binary search in Find. The two must agree, or the
    // search would miss names that are present.
    std::sort(entries.begin(), entries.end(),
              [](const ENTRY& a, const ENTRY& b) { return std::strcmp(a.name.CStr(), b.name.CStr()) < 0; });
    flags |= SORTED;
}

int32_t objNAME_SET::Find(const char* text) const
{
    if (!text)
        return -1;
    // A sorted set matches upper and lower case exactly, while the linear search for an unsorted
    // one ignores case. Changing a name after Sort breaks the order this branch needs.
    if (flags & SORTED) {
        int32_t lo = 0;
        int32_t hi = entries.Count() - 1;
        while (lo <= hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int c = std::strcmp(entries[mid].name.CStr(), text);
            if (c == 0)
                return mid;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -1;
    }
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (strcasecmp(entries[i].name.CStr(), text) == 0)
            return i;
    return -1;
}

int32_t objNAME_SET::FindByPrefix(const char* text) const
{
    if (!text)
        return -1;
    // The first entry that matches in list order wins. An entry wall matches the texts wall and
    // wall_$01, but not wall_2 or wallpaper.
    for (int32_t i = 0; i < entries.Count(); ++i) {
        const char* name = entries[i].name.CStr();
        const size_t length = std::strlen(name);
        if (std::strcmp(name, text) == 0)
            return i;
        // A match over length characters proves that text is at least that long, so reading
        // text[length] stays inside the string, and the next character is read only after the
        // underscore was found. Empty names are ruled out because they would match any text
        // starting with _$.
        if (length > 0 && std::strncmp(name, text, length) == 0 && text[length] == '_' && text[length + 1] == '$')
            return i;
    }
    return -1;
}

// --- entries --------------------------------------------------------------------

int objCompareExportEntries(const objEXPORT_ENTRY& a, const objEXPORT_ENTRY& b)
{
    bool preservedA = false;
    bool preservedB = false;
    const int key = ExportKeyCompare(a, b, preservedA, preservedB);
    if (key != 0 || (!preservedA && !preservedB))
        return key;
    // The keys are equal here and at least one side is preserved. If only one is, it sorts before
    // the other.
    if (!preservedA)
        return 1;
    if (!preservedB)
        return -1;
    return &a < &b ? 1 : 0;
}

int objExportEntryOrder(const objEXPORT_ENTRY& a, const objEXPORT_ENTRY& b)
{
    bool preservedA = false;
    bool preservedB = false;
    const int key = ExportKeyCompare(a, b, preservedA, preservedB);
    // Placing preserved entries ahead of ordinary ones with the same bones and layers keeps the
    // order consistent, since texts are compared only among the ordinary ones.
    if (key == 0 && preservedA != preservedB)
        return preservedA ? -1 : 1;
    return key;
}

bool objExportEntryPrecedes(const objEXPORT_ENTRY& a, int32_t positionA, const objEXPORT_ENTRY& b, int32_t positionB)
{
    const int order = objExportEntryOrder(a, b);
    // Two entries at different positions never tie, so the sorted list is fully determined by its
    // input.
    return order != 0 ? order < 0 : positionA < positionB;
}

bool objExportEntriesMayMerge(const objEXPORT_ENTRY& a, const objEXPORT_ENTRY& b)
{
    bool preservedA = false;
    bool preservedB = false;
    // A preserved entry merges with nothing, even when its key is equal, and so ends up in a group
    // of its own.
    return ExportKeyCompare(a, b, preservedA, preservedB) == 0 && !preservedA && !preservedB;
}

void objComputePartVertexRange(objEXPORT_LIST& entries)
{
    for (objEXPORT_ENTRY& e : entries) {
        m3dGEOM_PART& part = *e.part;
        // hi at -1 means that no valid index was seen yet. Faces using the vertices 7, 4 and 9
        // give firstVertex 4 and vertexCount 6, a span that also counts unused vertices in
        // between; a part with no valid index gets 0 and 0.
        int32_t lo = 0;
        int32_t hi = -1;
        for (int32_t f = part.firstFace; f < part.firstFace + part.faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = e.object->GetFaceVertexIndex(f, c);
                if (v < 0)
                    continue;
                if (hi < 0 || v < lo)
                    lo = v;
                hi = std::max(hi, v);
            }
        part.firstVertex = uint16_t(hi < 0 ? 0 : lo);
        part.vertexCount = uint16_t(hi < 0 ? 0 : hi - lo + 1);
    }
}

bool objCollectExportEntries(m3dOBJECT* object, const objNAME_SET* names, bool includePreserved,
                             objEXPORT_LIST& entries, int32_t* counter)
{
    // A null object is the only failure. Finding nothing to collect still returns true, with the
    // list unchanged.
    if (!object)
        return false;
    const objEXPORT_FILTER filter(nullptr, objEXPORT_FILTER::DOMAIN);
    dsVECTOR<m3dOBJECT*> stack;
    stack.Push(object);
    for (int32_t seen = 0; !stack.IsEmpty() && seen < kExportMaxTemplateRounds; ++seen) {
        m3dOBJECT* o = stack.Last();
        stack.Pop();
        // Skips the children too, so an excluded object hides its whole subtree from the export.
        if (filter.IsExcluded(o))
            continue;
        bool visitChildren = true;
        bool collect = true;
        // The order of these cases matters, as each decides about the object and its children
        // separately. A preserved object is never collected, and its children are visited only on
        // request; a positive geometry counter stops both; an object without faces, already marked
        // or not named in the set is passed over, but its children still get their turn.
        if (ExportIsPreserved(o)) {
            collect = false;
            visitChildren = includePreserved;
        } else if (o->geom && o->geom->counter > 0) {
            collect = visitChildren = false;
        } else if (o->faceCount <= 0 || (o->hideFlags & objEXPORTED_MARK)) {
            collect = false;
        } else if (names && names->FindByPrefix(o->GetName()) < 0) {
            collect = false;
        }
        // An object contributes one entry per part, since parts can differ in layers and so land
        // in different groups. The entries point into the object's geometry and must not be used
        // after it is released.
        if (collect && o->GetParts()) {
            m3dGEOM_PARTS* parts = o->GetParts();
            for (int32_t p = 0; p < parts->count; ++p)
                entries.Push(objEXPORT_ENTRY{o, parts->items[p]});
            // Counts objects, not entries: an object with three parts adds three entries but only
            // 1 here.
            if (counter && parts->count > 0)
                ++*counter;
        }
        if (!visitChildren)
            continue;
        // Children pushed last first so that they are visited in sibling order.
        dsVECTOR<m3dOBJECT*> children;
        for (m3dOBJECT* c = o->firstChild; c; c = o->NextChild(c))
            children.Push(c);
        for (int32_t i = children.Count() - 1; i >= 0; --i)
            stack.Push(children[i]);
    }
    return true;
}

// --- the export -------------------------------------------------------------------

bool objExportMergedGeometry(m3dOBJECT* root, objEXPORT_OPTIONS& options, objEXPORT_LIST& entries)
{
    if (!root)
        return false;
    // Started and stopped by hand around sorting and appending, so the time spent on closing a
    // group is not booked as merging.
    objGetExportTimer(objTIMER_MERGE)->Start();
    ExportSortEntries(entries);
    objComputePartVertexRange(entries);
    objGetExportTimer(objTIMER_MERGE)->Stop();

    dsVECTOR<m3dOBJECT*> output;
    objGEOM_ACCUM accum;
    for (int32_t i = 0; i < entries.Count(); ++i) {
        const objEXPORT_ENTRY& e = entries[i];
        objGetExportTimer(objTIMER_MERGE)->Start();
        const bool appended = accum.AppendPart(e.object, *e.part, 0);
        objGetExportTimer(objTIMER_MERGE)->Stop();
        if (!appended)
            return false;
        // The group stays open only if the next entry matches and both limits still leave room. At
        // the last entry the first test fails, so the final group is closed too.
        if (i + 1 < entries.Count() && objExportEntriesMayMerge(e, entries[i + 1]) &&
            accum.indices.Count() < kExportGroupIndexLimit && accum.VertexCount() < kExportGroupVertexLimit)
            continue;
        if (!ExportProcessGroup(root, options, accum, e, output))
            return false;
        accum.Clear();
    }

    cgmSCOPED_PASS_TIMER post(objGetExportTimer(objTIMER_POST_PROCESS));
    // The sources and the new objects carry the exported mark, and nothing
    // else: a later pass (the next export group) still collects the
    // objects this one left alone.
    for (const objEXPORT_ENTRY& e : entries) {
        // Done only after all groups are built, because the parts of one object may be spread over
        // several groups that still read its faces. An object with several entries is released
        // once for each, so releasing must tolerate repetition.
        ExportReleaseGeometry(e.object);
        e.object->hideFlags |= objEXPORTED_MARK;
    }
    for (m3dOBJECT* object : output)
        object->hideFlags |= objEXPORTED_MARK;
    // The order counts: root's world matrix is still the one the geometry was built with, the
    // collapse needs the released vertex counts, and matrices and boxes are computed last, for the
    // tree as it then stands.
    ExportMoveIntoRootSpace(root, output);
    ExportCollapse(root);
    ExportUpdateMatricesAndBounds(root);
    return true;
}

bool objExportGeometry(objEXPORT_CONTEXT& context, objEXPORT_OPTIONS& options)
{
    if (!context.root)
        return false;
    options.skipSubObjectBuild = 0;
    objResetExportTimers();
    objGetExportTimer(objTIMER_TOTAL)->Start();
    // Marks left from an earlier run would make the collection pass over those objects.
    ExportSetMarkTree(context.root, false);

    bool ok = true;
    // Runs once more than there are name sets. With two sets, passes 0 and 1 take the objects they
    // name and pass 2, without names, takes what is left; the exported mark keeps a later pass
    // from collecting an object again.
    for (int32_t s = 0; ok && s <= context.nameSets.Count(); ++s) {
        const objNAME_SET* names = s < context.nameSets.Count() ? &context.nameSets[s] : nullptr;
        objEXPORT_LIST entries;
        ok = objCollectExportEntries(context.root, names, true, entries, nullptr);
        if (!ok)
            break;
        // Needed before each pass, since the previous one added and removed objects and the merge
        // places geometry by these matrices.
        ExportUpdateWorldMatrices(context.root);
        ok = objExportMergedGeometry(context.root, options, entries);
    }

    if (ok) {
        // Renumbering waits until the passes are over and the tree has its final shape; the
        // callbacks run after it, so they see the new numbers.
        m3dOBJECT::Renumber(context.root, 0);
        if (context.rebuildObjectTable)
            context.rebuildObjectTable(context);
        if (options.rebuildSceneRecord && context.rebuildSceneRecord)
            context.rebuildSceneRecord(context);
        ExportSetMarkTree(context.root, false);
        objEXPORT_LIST unused;
        objCollectExportEntries(context.root, nullptr, true, unused, nullptr);
    }
    objGetExportTimer(objTIMER_TOTAL)->Stop();
    dsVECTOR<dsSTRING> summary;
    objExportTimerSummary(summary);
    return ok;
}

// --- the per-template merge ---------------------------------------------------------

bool objMergeEntriesByMaterial(m3dOBJECT* root, objEXPORT_OPTIONS& options, objEXPORT_LIST& entries)
{
    if (!root)
        return false;
    cgmSCOPED_PASS_TIMER timer(objGetExportTimer(objTIMER_MERGE));
    ExportSortEntries(entries);

    // Finds the highest node index in use below root, so the new objects are numbered from the
    // next one on and do not share a number with an existing node.
    int32_t number = -1;
    m3dOBJECT::Walk(root, [&number](m3dOBJECT* o) {
        number = std::max(number, int32_t(o->nodeIndex));
        return true;
    });
    dsVECTOR<m3dOBJECT*> made;
    bool ok = true;
    for (int32_t i = 0; ok && i < entries.Count(); ++i) {
        const objEXPORT_ENTRY& e = entries[i];
        // entries[i - 1] is read only once an object exists, hence never for the first entry. The
        // size test counts three vertices per face: an object with 60,000 vertices cannot take a
        // part of 2,000 faces, as 66,000 exceeds 65,534, so a new one is started.
        if (made.IsEmpty() || !objExportEntriesMayMerge(entries[i - 1], e) ||
            made.Last()->vertexCount + 3 * int32_t(e.part->faceCount) > kExportMaterialVertexLimit) {
            m3dOBJECT* object = m3dOBJECT::Create();
            object->nodeIndex = int16_t(++number);
            made.Push(object);
        }
        ok = made.Last()->AppendFaces(e.object, e.part->firstFace, e.part->faceCount, true);
    }
    // The sources still have their geometry at this point and the new objects are not linked, so
    // destroying them leaves the tree as it was.
    if (!ok) {
        ExportDestroyObjects(made, 0);
        return false;
    }

    for (const objEXPORT_ENTRY& e : entries)
        ExportReleaseGeometry(e.object);
    // Runs before the new objects are linked, so only the old tree is searched for emptied nodes.
    ExportCollapse(root);
    ExportMoveIntoRootSpace(root, made);
    for (int32_t i = 0; i < made.Count(); ++i) {
        dsSTRING name;
        name.Format("%s_#%d", made[i]->GetName(), i);
        made[i]->SetName(name.CStr());
        m3dOBJECT::LinkToParent(made[i], root);
    }
    ExportUpdateMatricesAndBounds(root);
    if (!options.skipSubObjectBuild)
        for (m3dOBJECT* object : made)
            if (!object->Split(options.split, nullptr))
                return false;
    ExportCollapse(root);
    // Marks the whole subtree as done, so a later collection takes no entries from it.
    ExportSetMarkTree(root, true);
    ExportUpdateMatricesAndBounds(root);
    return true;
}

bool objTemplateMergeByMaterial(objTEMPLATE& tpl, objEXPORT_OPTIONS& options)
{
    m3dOBJECT* root = tpl.root;
    // A template with no children has nothing to merge, which counts as success.
    if (!root || !root->HasChildren())
        return true;
    objEXPORT_LIST entries;
    if (!objCollectExportEntries(root, nullptr, false, entries, nullptr))
        return false;
    ExportSetMarkTree(root, false);
    ExportUpdateWorldMatrices(root);
    m3dOBJECT::ClearFlagsTree(root, objEXPORT_MERGED_MARK);

    const objEXPORT_FILTER filter(nullptr, objEXPORT_FILTER::SECONDARY | objEXPORT_FILTER::PROPERTIES);
    // Accepts an object not handled yet whose entire subtree is free of excluded objects, so a
    // merge never dissolves something that carries parameters, properties or a nodeId of its own.
    auto candidate = [&filter](m3dOBJECT* o) {
        if ((o->flags & objEXPORT_MERGED_MARK) || filter.IsExcluded(o))
            return false;
        for (m3dOBJECT* c = o->firstChild; c; c = o->NextChild(c))
            if (ExportSubtreeHasExcluded(c, filter))
                return false;
        return true;
    };
    // Handles one subtree per round and searches again from root's children, because a merge
    // replaces nodes and would invalidate a running walk. Root itself is not a candidate.
    for (int32_t round = 0; round < kExportMaxTemplateRounds; ++round) {
        m3dOBJECT* found = nullptr;
        for (m3dOBJECT* c = root->firstChild; c && !found; c = root->NextChild(c))
            found = m3dOBJECT::FindIf(c, candidate);
        if (!found)
            break;
        objEXPORT_LIST subtree;
        int32_t contributors = 0;
        objCollectExportEntries(found, nullptr, false, subtree, &contributors);
        // With one contributing object or none, a merge would gain nothing, so the subtree is left
        // as it is.
        if (contributors > 1 && !objMergeEntriesByMaterial(found, options, subtree))
            return false;
        // Set even when nothing was merged. Without it the next round would find the same object
        // again and the search would not advance.
        m3dOBJECT::SetFlagsTree(found, objEXPORT_MERGED_MARK);
    }

    m3dOBJECT::ClearFlagsTree(root, objEXPORT_MERGED_MARK);
    tpl.ComputeBounds();
    tpl.RefreshRoot();
    objEXPORT_LIST unused;
    objCollectExportEntries(root, nullptr, false, unused, nullptr);
    return true;
}

// --- face compression of objects without collision -------------------------------------

void objSetCollisionFlagsReader(objCOLLISION_FLAGS_READER reader) { gExportCollisionFlagsReader = reader; }

void objCompressNonCollidingFaces(objEXPORT_CONTEXT& context)
{
    m3dOBJECT::Walk(context.root, [](m3dOBJECT* o) {
        // Only objects that carry at least one of these three blocks are considered; the others
        // keep their faces as they are.
        if (!ExportHasBlock(o, "cdt_no_collision") && !ExportHasBlock(o, "cdt_on_none") &&
            !ExportHasBlock(o, "cdt_off_all"))
            return true;
        const uint64_t collision = gExportCollisionFlagsReader ? gExportCollisionFlagsReader(o->properties) : 0;
        // The block alone is not enough: if the reader still reports one of these collision bits,
        // the faces stay plain. A value of 0x4000000000, for example, gives 0x40 in the upper half
        // and is caught by the second test.
        if ((uint32_t(collision) & kExportCollidingLow) || (uint32_t(collision >> 32) & kExportCollidingHigh))
            return true;
        if (!ExportHasBlock(o, objEXPORT_NO_FACE_COMPRESSION))
            objEDGE::CompressFaces(o);
        return true;
    });
}
