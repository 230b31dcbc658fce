// Skin compounds: part entries, their order, joining and the compound
// objects (see obj_skin_compound.h).
#include "engine/obj/obj_skin_compound.h"

#include <cstring>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_palette.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_small_sort.h"
#include "engine/obj/obj_template.h"
#include "engine/proptext/obj_prop_block.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_texture.h"

namespace {

// The "skin_compound" record while loaded.
psSECTION gSkinCompoundConfig;
objGEOMETRY_FINISH_HOOK gGeometryFinishHook = nullptr;

constexpr const char* kConfigRecord = "skin_compound";
constexpr const char* kUseAffixes = "useAffixes";

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The channel kinds of a layer, in the order entries number them.
enum : int32_t { kTex = 0, kWide = 1, kByte = 2 };
constexpr int32_t kKindSets[3] = {5, 5, 3};
constexpr int32_t kKindStream[3] = {m3dSTREAM_TEXCOORD0, m3dSTREAM_VEC4_SET0, m3dSTREAM_INT_SET0};
constexpr int32_t kKindRemap[3] = {objREMAP_TEX0, objREMAP_WIDE0, objREMAP_BYTE0};
constexpr uint64_t kKindMask[3] = {objCHANNEL_TEXCOORD0, objCHANNEL_WIDE0, objCHANNEL_BYTE0};
constexpr uint64_t kKindLayout[3] = {m3dLAYOUT_TEXCOORD0, m3dLAYOUT_VEC4_SET0, m3dLAYOUT_INT_SET0};

// The six set references of a layer in entry order: setA0, setA1, setC0,
// setC1, setB0, setB1.
struct LAYER_REFS {
    int32_t kind[6] = {kTex, kTex, kWide, kWide, kByte, kByte};
    int32_t value[6];

    explicit LAYER_REFS(const vidMTL_LAYER& l) : value{l.setA0, l.setA1, l.setC0, l.setC1, l.setB0, l.setB1} {}
    void WriteTo(vidMTL_LAYER& l) const
    {
        l.setA0 = value[0];
        l.setA1 = value[1];
        l.setC0 = value[2];
        l.setC1 = value[3];
        l.setB0 = value[4];
        l.setB1 = value[5];
    }
};

// Set k of a kind exists in the object's geometry: its own stream or its
// place in the interleaved vertex.
bool HasSet(const m3dOBJECT& object, int32_t kind, int32_t k)
{
    if (k < 0 || k >= kKindSets[kind])
        return false;
    if (object.GetStream(kKindStream[kind] + k))
        return true;
    const m3dGEOM_DESC* d = object.GetDesc();
    return d && d->interleaved && (d->layoutFlags & (kKindLayout[kind] << k));
}

// The source part's faces use only vertices of its range, which lies inside
// the object: the compound copies that range and re-bases the faces on it.
bool PartIsWithinRange(const m3dOBJECT& object, const m3dGEOM_PART& part)
{
    const int32_t first = part.firstVertex, count = part.vertexCount;
    if (first + count > object.vertexCount || part.firstFace + part.faceCount > object.faceCount)
        return false;
    for (int32_t f = part.firstFace; f < part.firstFace + part.faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = object.GetFaceVertexIndex(f, c);
            if (v < first || v >= first + count)
                return false;
        }
    return true;
}

// Every compact set of the entry is the source set of the same number.
bool KeepsSetNumbers(const objSKIN_PART_ENTRY& entry)
{
    for (int32_t i = 0; i < objREMAP_COUNT; ++i) {
        const int32_t compact = i - (i >= objREMAP_WIDE0 ? objREMAP_WIDE0 : (i >= objREMAP_TEX0 ? objREMAP_TEX0 : 0));
        if (entry.remap[i] >= 0 && entry.remap[i] != compact)
            return false;
    }
    return true;
}

float MeanScale(const m3dOBJECT& object)
{
    float sx = 1, sy = 1, sz = 1;
    object.GetWorld().GetScale(sx, sy, sz);
    const float mean = (sx + sy + sz) / 3.0f;
    return mean > 1e-6f ? mean : 1.0f;
}

// Swaps sets a and b of a kind with their sharing bits, compact flags and
// (texture coordinates) ranges.
void SwapSets(m3dOBJECT& object, int32_t kind, int32_t a, int32_t b)
{
    object.UnshareGeomDesc();
    const int32_t sa = kKindStream[kind] + a, sb = kKindStream[kind] + b;
    void* pa = object.GetStream(sa);
    void* pb = object.GetStream(sb);
    const uint64_t bitA = m3dOBJECT::GetStreamBorrowBit(sa), bitB = m3dOBJECT::GetStreamBorrowBit(sb);
    const bool borrowedA = (object.borrowFlags & bitA) != 0, borrowedB = (object.borrowFlags & bitB) != 0;
    const uint64_t compact0 = kind == kTex ? m3dFMT_PACKED_TEXCOORD0 : (kind == kWide ? m3dFMT_PACKED_VEC4_SET0 : 0);
    if (compact0) {
        const bool ca = object.HasAnyFlag64(compact0 << a), cb = object.HasAnyFlag64(compact0 << b);
        object.ClearFormatFlags((compact0 << a) | (compact0 << b));
        object.SetFormatFlags((cb ? compact0 << a : 0) | (ca ? compact0 << b : 0));
    }
    const int32_t count = object.vertexCount;
    object.SetStream(sa, pb);
    object.SetStream(sb, pa);
    object.borrowFlags &= ~(bitA | bitB);
    object.borrowFlags |= (borrowedB && pb ? bitA : 0) | (borrowedA && pa ? bitB : 0);
    object.vertexCount = count;
    if (kind == kTex) {
        m3dGEOM_DESC* d = object.GetDesc();
        const uint16_t r = d->texRange[a];
        d->texRange[a] = d->texRange[b];
        d->texRange[b] = r;
    }
}

// Copies the entries' parts into target, whose parts table and streams are
// made here: positions, normals, faces and the sets of the union of the
// entries' masks (on the compact numbers), one part per run of entries that
// may join the run's first entry with layers compared. With bind, every
// vertex gets its source object's index in all four bone slots. Answers
// each entry's first vertex in the target through bases (when given).
void FillGeometry(m3dOBJECT& target, objSKIN_PART_ENTRY* const* entries, int32_t count, bool bind,
                  dsVECTOR<int32_t>* bases)
{
    int32_t vertexTotal = 0, faceTotal = 0;
    uint64_t mask = 0, sourceFormat = 0;
    for (int32_t e = 0; e < count; ++e) {
        vertexTotal += entries[e]->GetVertexCount();
        faceTotal += entries[e]->GetFaceCount();
        mask |= entries[e]->mask;
        sourceFormat |= entries[e]->object->GetFormat();
    }

    // Positions, normals and wide sets are written as floats (the sources'
    // compact frames differ from one another; the compression pass packs the
    // compound later). A texture-coordinate set stays compact when every
    // source that fills it is compact, at the largest of their ranges.
    uint64_t format = 0;
    if ((sourceFormat & m3dFMT_FACES32) || vertexTotal > 0xFFFF)
        format |= m3dFMT_FACES32;
    uint16_t texRange[5] = {};
    for (int32_t k = 0; k < 5; ++k) {
        if (!(mask & (objCHANNEL_TEXCOORD0 << k)))
            continue;
        bool allCompact = true;
        for (int32_t e = 0; e < count; ++e) {
            const objSKIN_PART_ENTRY& entry = *entries[e];
            if (!(entry.mask & (objCHANNEL_TEXCOORD0 << k)))
                continue;
            const int32_t source = entry.remap[objREMAP_TEX0 + k];
            const m3dGEOM_DESC* d = entry.object->GetDesc();
            if (!(d->format & (m3dFMT_PACKED_TEXCOORD0 << source)) || !d->texRange[source])
                allCompact = false;
            else if (d->texRange[source] > texRange[k])
                texRange[k] = d->texRange[source];
        }
        if (allCompact)
            format |= m3dFMT_PACKED_TEXCOORD0 << k;
        else
            texRange[k] = 0;
    }

    target.CreateGeometry();
    target.SetFormatFlags(format);
    for (int32_t k = 0; k < 5; ++k)
        target.GetDesc()->texRange[k] = texRange[k];
    target.ResizePositions(vertexTotal);
    target.ResizeNormals(vertexTotal);
    target.ResizeFaces(faceTotal);
    for (int32_t k = 0; k < 5; ++k) {
        if (mask & (objCHANNEL_TEXCOORD0 << k))
            target.ResizeTexCoordSet(k, vertexTotal);
        if (mask & (objCHANNEL_WIDE0 << k))
            target.ResizeVec4Set(k, vertexTotal);
    }
    for (int32_t k = 0; k < 3; ++k)
        if (mask & (objCHANNEL_BYTE0 << k))
            target.ResizeIntSet(k, vertexTotal);
    if (bind)
        target.ResizeSkinStreams(vertexTotal);

    // Parts: one per joinable run.
    m3dGEOM_PARTS* parts = target.NewParts();
    objSKIN_COMPOUND_ACCUMULATOR run;
    dsVECTOR<int32_t> partOf;
    int32_t partCount = 0;
    for (int32_t e = 0; e < count; ++e) {
        if (e == 0 || !objSKIN_COMPOUND_BUILDER::CanJoin(run, *entries[e], true)) {
            run.Start(entries[e]);
            ++partCount;
        } else {
            run.Add(*entries[e]);
        }
        partOf.Push(partCount - 1);
    }
    parts->Resize(partCount);

    dsVECTOR<int32_t> entriesInPart;
    entriesInPart.Resize(partCount);
    for (int32_t p = 0; p < partCount; ++p)
        entriesInPart[p] = 0;
    if (bases)
        bases->Clear();

    int32_t vertexBase = 0, faceBase = 0;
    for (int32_t e = 0; e < count; ++e) {
        const objSKIN_PART_ENTRY& entry = *entries[e];
        const m3dOBJECT& source = *entry.object;
        const m3dGEOM_PART& sourcePart = *entry.GetPart();
        m3dGEOM_PART& part = *parts->items[partOf[e]];
        if (entriesInPart[partOf[e]]++ == 0) {
            part.layers = entry.layers;
            part.firstVertex = uint16_t(vertexBase);
            part.firstFace = uint16_t(faceBase);
            for (int32_t k = 0; k < 5; ++k)
                part.rangeMin[k] = part.rangeMax[k] = 0.0f;
        }
        const int32_t first = sourcePart.firstVertex, n = sourcePart.vertexCount;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t from = first + i, to = vertexBase + i;
            m3dV v{0, 0, 0};
            source.GetVertex(from, v);
            target.SetVertex(to, v);
            m3dV normal{0, 0, 0};
            source.GetNormal(from, normal);
            target.SetNormal(to, normal);
            for (int32_t k = 0; k < 5; ++k) {
                if (mask & (objCHANNEL_TEXCOORD0 << k)) {
                    m3dV2 uv{0, 0};
                    if (entry.mask & (objCHANNEL_TEXCOORD0 << k))
                        source.GetStreamElem(entry.remap[objREMAP_TEX0 + k], from, uv);
                    target.SetTexCoord(k, to, uv);
                }
                if (mask & (objCHANNEL_WIDE0 << k)) {
                    float w[4] = {0, 0, 0, 0};
                    if (entry.mask & (objCHANNEL_WIDE0 << k))
                        source.GetVec4(entry.remap[objREMAP_WIDE0 + k], from, w);
                    target.SetVec4(k, to, w);
                }
            }
            for (int32_t k = 0; k < 3; ++k)
                if (mask & (objCHANNEL_BYTE0 << k))
                    target.SetIntSetValue(k, to,
                                          (entry.mask & (objCHANNEL_BYTE0 << k))
                                              ? source.GetIntSetValue(entry.remap[objREMAP_BYTE0 + k], from)
                                              : 0u);
            if (bind)
                for (int32_t slot = 0; slot < 4; ++slot)
                    target.SetBoneIndex(to, slot, source.nodeIndex);
        }
        for (int32_t f = 0; f < sourcePart.faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c)
                target.SetFaceVertexIndex(faceBase + f, c,
                                          source.GetFaceVertexIndex(sourcePart.firstFace + f, c) - first + vertexBase);

        part.vertexCount = uint16_t(part.vertexCount + n);
        part.faceCount = uint16_t(part.faceCount + sourcePart.faceCount);
        const float scale = MeanScale(source);
        for (int32_t k = 0; k < 5; ++k) {
            part.rangeMin[k] += sourcePart.rangeMin[k] / scale;
            part.rangeMax[k] += sourcePart.rangeMax[k] / scale;
        }
        if (bases)
            bases->Push(vertexBase);
        vertexBase += n;
        faceBase += sourcePart.faceCount;
    }
    for (int32_t p = 0; p < partCount; ++p)
        for (int32_t k = 0; k < 5; ++k) {
            parts->items[p]->rangeMin[k] /= float(entriesInPart[p]);
            parts->items[p]->rangeMax[k] /= float(entriesInPart[p]);
        }
}

}   // namespace

// --- part entries ------------------------------------------------------------------------

m3dGEOM_PART* objSKIN_PART_ENTRY::GetPart() const
{
    const m3dGEOM_PARTS* parts = object ? object->GetParts() : nullptr;
    return parts && partIndex >= 0 && partIndex < parts->count ? parts->items[partIndex] : nullptr;
}

int32_t objSKIN_PART_ENTRY::GetVertexCount() const
{
    const m3dGEOM_PART* part = GetPart();
    return part ? part->vertexCount : 0;
}

int32_t objSKIN_PART_ENTRY::GetFaceCount() const
{
    const m3dGEOM_PART* part = GetPart();
    return part ? part->faceCount : 0;
}

// --- the accumulator -----------------------------------------------------------------------

void objSKIN_COMPOUND_ACCUMULATOR::Start(const objSKIN_PART_ENTRY* entry)
{
    first = entry;
    objects.Clear();
    faceTotal = 0;
    vertexTotal = 0;
    if (entry)
        Add(*entry);
}

namespace {

// The first position whose object's address is not below object's.
int32_t LowerBound(const dsVECTOR<m3dOBJECT*>& objects, const m3dOBJECT* object)
{
    int32_t lo = 0, hi = objects.Count();
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (reinterpret_cast<uintptr_t>(objects[mid]) < reinterpret_cast<uintptr_t>(object))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}   // namespace

bool objSKIN_COMPOUND_ACCUMULATOR::Holds(const m3dOBJECT* object) const
{
    const int32_t at = LowerBound(objects, object);
    return at < objects.Count() && objects[at] == object;
}

void objSKIN_COMPOUND_ACCUMULATOR::Add(const objSKIN_PART_ENTRY& entry)
{
    faceTotal += entry.GetFaceCount();
    vertexTotal += entry.GetVertexCount();
    const int32_t at = LowerBound(objects, entry.object);
    if (at == objects.Count() || objects[at] != entry.object)
        objects.Insert(at, entry.object);
}

// --- the builder ----------------------------------------------------------------------------

objSKIN_COMPOUND_BUILDER::objSKIN_COMPOUND_BUILDER(objTEMPLATE* tpl, int32_t nextIndex, uint32_t options)
    : m_template(tpl), m_root(tpl ? tpl->root : nullptr), m_nextIndex(nextIndex), m_options(options)
{
}

bool objSKIN_COMPOUND_BUILDER::MakeEntry(m3dOBJECT* object, m3dGEOM_PART* part, int32_t partIndex,
                                         objSKIN_PART_ENTRY& entry) const
{
    if (!objLoadSkinCompoundConfig() || !object || !object->GetDesc() || object->vertexCount <= 0 ||
        object->faceCount <= 0)
        return false;
    const m3dGEOM_PARTS* parts = object->GetParts();
    if (!parts || partIndex < 0 || partIndex >= parts->count || !parts->items[partIndex])
        return false;
    if (!part)
        part = parts->items[partIndex];
    if (part != parts->items[partIndex] || !PartIsWithinRange(*object, *part))
        return false;

    entry.object = object;
    entry.partIndex = partIndex;
    entry.mask = 0;
    for (int8_t& r : entry.remap)
        r = -1;
    entry.compoundIndex = -1;
    entry.layers = part->layers;

    int32_t next[3] = {0, 0, 0};
    for (int32_t i = 0; i < part->layers.Count(); ++i) {
        LAYER_REFS refs(part->layers[i]);
        for (int32_t r = 0; r < 6; ++r) {
            const int32_t kind = refs.kind[r], source = refs.value[r];
            if (!HasSet(*object, kind, source)) {
                refs.value[r] = -1;   // a missing set counts as not used
                continue;
            }
            int32_t compact = -1;
            for (int32_t c = 0; c < next[kind]; ++c)
                if (entry.remap[kKindRemap[kind] + c] == source)
                    compact = c;
            if (compact < 0) {
                compact = next[kind]++;
                entry.remap[kKindRemap[kind] + compact] = int8_t(source);
                entry.mask |= kKindMask[kind] << compact;
            }
            refs.value[r] = compact;
        }
        refs.WriteTo(entry.layers[i]);
    }

    dsVECTOR<dsSTRING> patterns;
    objGetSkinCompoundList(kUseAffixes, patterns);
    entry.affixes = objFilterPropertyBlocks(object->properties, patterns);
    const objMATERIAL_CLASS cls = objMaterialClassifier(object, part);
    entry.reducedPalette = cls.reducedPalette;
    entry.strictMaterial = cls.strictMaterial;
    return true;
}

int objSKIN_COMPOUND_BUILDER::CompareEntries(const objSKIN_PART_ENTRY& a, const objSKIN_PART_ENTRY& b,
                                             bool compareLayers, bool compareObjects)
{
    if (a.reducedPalette != b.reducedPalette)
        return a.reducedPalette < b.reducedPalette ? -1 : 1;
    if (a.strictMaterial != b.strictMaterial)
        return a.strictMaterial < b.strictMaterial ? -1 : 1;
    if (const int c = objCompareMask64(a.mask, b.mask))
        return c;
    if (const int c = Sign(std::strcmp(a.affixes.CStr(), b.affixes.CStr())))
        return c;
    const int32_t la = a.layers.FindIndexByKind(vidMTL_BASE_LAYER, 0, false);
    const int32_t lb = b.layers.FindIndexByKind(vidMTL_BASE_LAYER, 0, false);
    const int32_t setA = la >= 0 ? int32_t(a.layers[la].setA0) : -1;
    const int32_t setB = lb >= 0 ? int32_t(b.layers[lb].setA0) : -1;
    if (setA != setB)
        return setA < setB ? -1 : 1;
    if (compareLayers || a.strictMaterial)
        if (const int c = Sign(a.layers.Compare(b.layers)))
            return c;
    if (compareObjects) {
        const int32_t ia = a.object ? a.object->nodeIndex : -1, ib = b.object ? b.object->nodeIndex : -1;
        if (ia != ib)
            return ia < ib ? -1 : 1;
    }
    return 0;
}

int objSKIN_COMPOUND_BUILDER::CompareEntriesByTexture(const objSKIN_PART_ENTRY& a, const objSKIN_PART_ENTRY& b,
                                                      bool full)
{
    // The key: the first texture of the part's first layer (a part without
    // layers has none).
    auto key = [](const objSKIN_PART_ENTRY& e) -> const txmTEXTURE* {
        const m3dGEOM_PART* part = e.GetPart();
        return part && part->layers.Count() > 0 ? part->layers[0].texture[0] : nullptr;
    };
    const txmTEXTURE* ta = key(a);
    const txmTEXTURE* tb = key(b);
    if (!ta || !tb)
        return ta ? 1 : (tb ? -1 : 0);
    if (const int c = Sign(std::strcmp(ta->GetName().CStr(), tb->GetName().CStr())))
        return c;
    if (!full)
        return 0;
    const bool boneA = a.object && (a.object->flags & m3dOBJ_BONE);
    const bool boneB = b.object && (b.object->flags & m3dOBJ_BONE);
    if (boneA != boneB)
        return boneA ? 1 : -1;
    return CompareEntries(a, b, true, false);
}

void objSKIN_COMPOUND_BUILDER::SortEntries(objSKIN_PART_ENTRY** entries, int32_t count, bool compareLayers,
                                           bool compareObjects)
{
    if (!entries || count <= 1)
        return;
    objSmallSort(entries, size_t(count), [compareLayers, compareObjects](objSKIN_PART_ENTRY* a, objSKIN_PART_ENTRY* b) {
        return CompareEntries(*a, *b, compareLayers, compareObjects) < 0;
    });
}

bool objSKIN_COMPOUND_BUILDER::CanJoin(const objSKIN_COMPOUND_ACCUMULATOR& compound, const objSKIN_PART_ENTRY& entry,
                                       bool compareLayers)
{
    if (!compound.first)
        return true;
    if (compound.vertexTotal + entry.GetVertexCount() >= objCOMPOUND_VERTEX_LIMIT)
        return false;
    if (CompareEntries(*compound.first, entry, compareLayers, false) != 0)
        return false;
    const int32_t objects = compound.objects.Count() + (compound.Holds(entry.object) ? 0 : 1);
    const bool reduced = compound.first->reducedPalette || entry.reducedPalette;
    return objects < (reduced ? objCOMPOUND_OBJECT_LIMIT_REDUCED : objCOMPOUND_OBJECT_LIMIT);
}

m3dOBJECT* objSKIN_COMPOUND_BUILDER::MakeCompound(objSKIN_PART_ENTRY* const* entries, int32_t count)
{
    if (!entries || count <= 0 || !m_root)
        return nullptr;
    for (int32_t e = 0; e < count; ++e)
        if (!entries[e] || !entries[e]->GetPart() || !entries[e]->object->GetDesc())
            return nullptr;

    m3dOBJECT* compound = m3dOBJECT::Create();
    compound->nodeIndex = int16_t(m_nextIndex++);
    compound->SetName(
        dsStrFormat("%s@SkinCompound_%d", m_template ? m_template->name.CStr() : "", m_compounds.Count() + 1).CStr());
    compound->flags64[1] |= objCOMPOUND_SECOND_FLAGS;
    compound->flags |= m3dOBJ_SKIN_ALT;
    compound->properties = entries[0]->affixes;
    m3dOBJECT::LinkToParent(compound, m_root);

    dsVECTOR<int32_t> bases;
    FillGeometry(*compound, entries, count, true, &bases);

    // The sources give their parts to the compound and stay as its bones.
    m3dV position{0, 0, 0};
    for (int32_t e = 0; e < count; ++e) {
        objSKIN_PART_ENTRY& entry = *entries[e];
        m3dOBJECT* source = entry.object;
        source->flags |= m3dOBJ_BONE | m3dOBJ_PARTS_IN_COMPOUNDS | m3dOBJ_NO_COMPOUND;
        source->flags64[1] |= objSOURCE_NOT_DRAWN;
        entry.GetPart()->index = compound->nodeIndex;
        entry.compoundIndex = compound->nodeIndex;
        const m3dMATR& world = source->GetWorld();
        position.x += world.m[3][0];
        position.y += world.m[3][1];
        position.z += world.m[3][2];
    }
    m3dMATR& world = compound->AllocWorldMatrix();
    world.m[3][0] = position.x / float(count);
    world.m[3][1] = position.y / float(count);
    world.m[3][2] = position.z / float(count);

    // A single-part source that owns its geometry becomes a view of its
    // vertices in the compound, when its layers name the compound's sets by
    // the same numbers (otherwise the view would read other sets).
    for (int32_t e = 0; e < count; ++e) {
        m3dOBJECT* source = entries[e]->object;
        const m3dGEOM_PARTS* parts = source->GetParts();
        if (parts && parts->count == 1 && !source->GetGeometrySource() && KeepsSetNumbers(*entries[e]))
            source->ShareVertexRange(compound, bases[e] - entries[e]->GetPart()->firstVertex);
    }

    const m3dGEOM_PARTS* parts = compound->GetParts();
    if (parts && parts->count == 1)
        compound->CompactAttributeSets();
    objFinishGeometry(compound);
    if (objNEW_OBJECT_HOOK hook = objGetNewObjectHook())
        hook(compound, 0);
    m_compounds.Push(compound);
    return compound;
}

m3dOBJECT* objSKIN_COMPOUND_BUILDER::MakePartCopy(const objSKIN_PART_ENTRY& entry)
{
    if (!entry.GetPart() || !entry.object->GetDesc())
        return nullptr;
    m3dOBJECT* copy = m3dOBJECT::Create();
    copy->SetName(dsStrFormat("%s^%d", entry.object->GetName(), entry.partIndex).CStr());
    copy->properties = entry.object->properties;
    objSKIN_PART_ENTRY* one = const_cast<objSKIN_PART_ENTRY*>(&entry);
    FillGeometry(*copy, &one, 1, false, nullptr);
    copy->ComputeLocalBox(nullptr);
    return copy;
}

// --- orders ------------------------------------------------------------------------------------

int objCompareMask64(uint64_t a, uint64_t b)
{
    const uint32_t ha = uint32_t(a >> 32), hb = uint32_t(b >> 32);
    if (ha != hb)
        return ha < hb ? -1 : 1;
    const uint32_t la = uint32_t(a), lb = uint32_t(b);
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// --- the configuration ---------------------------------------------------------------------------

bool objLoadSkinCompoundConfig()
{
    if (!gSkinCompoundConfig.IsNull())
        return true;
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return false;
    gSkinCompoundConfig = loader->LoadPakRecord(kConfigRecord, "", "");
    return !gSkinCompoundConfig.IsNull();
}

const psSECTION& objGetSkinCompoundConfig() { return gSkinCompoundConfig; }

void objGetSkinCompoundList(const char* key, dsVECTOR<dsSTRING>& out)
{
    out.Clear();
    if (gSkinCompoundConfig.IsNull())
        return;
    const psARRAY array = gSkinCompoundConfig.GetArray(key);
    for (int i = 0; i < array.Count(); ++i)
        out.Push(array.GetString(i, dsSTRING()));
}

void objReleaseSkinCompoundConfig() { gSkinCompoundConfig = psSECTION(); }

// --- property blocks --------------------------------------------------------------------------------

dsSTRING objFilterPropertyBlocks(const dsSTRING& text, const dsVECTOR<dsSTRING>& patterns)
{
    if (patterns.IsEmpty())
        return dsSTRING();
    objPROP_BLOCK_LIST blocks;
    blocks.Parse(text);
    objPROP_BLOCK_LIST kept;
    for (int i = 0; i < blocks.Count(); ++i) {
        const char* name = blocks[i].name.CStr();
        for (const dsSTRING& pattern : patterns) {
            const char* p = pattern.CStr();
            const char* star = std::strchr(p, '*');
            const bool match = star ? std::strncmp(name, p, size_t(star - p)) == 0 : std::strcmp(name, p) == 0;
            if (match) {
                kept.AppendBlock(blocks, i);
                break;
            }
        }
    }
    return kept.Count() ? kept.ToText() : dsSTRING();
}

// --- geometry hooks ------------------------------------------------------------------------------------

objGEOMETRY_FINISH_HOOK objSetGeometryFinishHook(objGEOMETRY_FINISH_HOOK hook)
{
    const objGEOMETRY_FINISH_HOOK previous = gGeometryFinishHook;
    gGeometryFinishHook = hook;
    return previous;
}

void objFinishGeometry(m3dOBJECT* object)
{
    if (object && gGeometryFinishHook)
        gGeometryFinishHook(object);
}

namespace {

// The new numbers of one node's sets while they are compacted: per kind,
// old set k goes to map[kind][k] (-1: not kept), and counter[kind] is the
// next free number.
struct SET_MAP {
    int32_t map[3][5] = {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}};
    int32_t counter[3] = {0, 0, 0};

    // A layer field as a set number of the kind: -1 for none and for a
    // number past the kind's sets.
    static int32_t Field(int32_t kind, int32_t value) { return value >= 0 && value < kKindSets[kind] ? value : -1; }
    bool IsMapped(int32_t kind, int32_t k) const { return k >= 0 && map[kind][k] >= 0; }
    bool IsTaken(int32_t kind, int32_t number) const
    {
        for (int32_t k = 0; k < kKindSets[kind]; ++k)
            if (map[kind][k] == number)
                return true;
        return false;
    }
    // Maps k to the next number not taken; false (nothing) for none or a
    // mapped set.
    bool MapNext(int32_t kind, int32_t k)
    {
        if (k < 0 || IsMapped(kind, k))
            return false;
        while (counter[kind] < kKindSets[kind] && IsTaken(kind, counter[kind]))
            ++counter[kind];
        if (counter[kind] >= kKindSets[kind])
            return false;
        map[kind][k] = counter[kind]++;
        return true;
    }
    // Maps k to `number` without moving the counter; false as MapNext.
    bool MapAt(int32_t kind, int32_t k, int32_t number)
    {
        if (k < 0 || IsMapped(kind, k) || number >= kKindSets[kind])
            return false;
        map[kind][k] = number;
        return true;
    }
};

// The option byte of a "base_layer" layer: 1 numbers its integer sets.
bool NumbersIntegerSets(const vidMTL_LAYER& layer) { return (layer.value1 & 0xFFu) == 1; }

}   // namespace

void m3dOBJECT::CompactAttributeSets()
{
    m3dGEOM_PARTS* parts = GetParts();
    const m3dGEOM_DESC* d = GetDesc();
    // Sets inside an interleaved vertex keep the places the layout gives them.
    if (!parts || parts->count != 1 || !parts->items[0] || !d || d->interleaved)
        return;
    UnshareFaceGroups();
    vidMTL_LAYERS& layers = GetParts()->items[0]->layers;

    // The numbers: the first "base" layer seeds number 0 of each kind, every
    // "lm" layer's integer set is 0 and its other sets come next in order,
    // the first "base_layer" layer's sets follow without moving the counters.
    SET_MAP m;
    auto field = [](int32_t kind, int32_t value) { return SET_MAP::Field(kind, value); };
    for (int32_t i = 0; i < layers.Count(); ++i) {
        const vidMTL_LAYER& l = layers[i];
        if (l.kind != vidMTL_BASE)
            continue;
        m.MapNext(kByte, field(kByte, l.setB0));
        m.MapNext(kTex, field(kTex, l.setA0));
        m.MapNext(kWide, field(kWide, l.setC0));
        break;
    }
    for (int32_t i = 0; i < layers.Count(); ++i) {
        const vidMTL_LAYER& l = layers[i];
        if (l.kind != vidMTL_LM)
            continue;
        if (const int32_t k = field(kByte, l.setB0); k >= 0) {
            m.map[kByte][k] = 0;
            m.counter[kByte] = std::max(m.counter[kByte], 1);
        }
        m.MapNext(kTex, field(kTex, l.setA0));
        m.MapNext(kTex, field(kTex, l.setA1));
        m.MapNext(kWide, field(kWide, l.setC0));
        m.MapNext(kWide, field(kWide, l.setC1));
    }
    for (int32_t i = 0; i < layers.Count(); ++i) {
        const vidMTL_LAYER& l = layers[i];
        if (l.kind != vidMTL_BASE_LAYER)
            continue;
        if (NumbersIntegerSets(l)) {
            const int32_t c = m.counter[kByte];
            const bool first = m.MapAt(kByte, field(kByte, l.setB0), c);
            m.MapAt(kByte, field(kByte, l.setB1), first ? c + 1 : c);
        } else {
            m.MapNext(kTex, field(kTex, l.setA0));
            m.MapAt(kTex, field(kTex, l.setA1), m.counter[kTex]);
            const int32_t v = m.counter[kWide];
            const bool first = m.MapAt(kWide, field(kWide, l.setC0), v);
            m.MapAt(kWide, field(kWide, l.setC1), first ? v + 1 : v);
        }
        break;
    }
    // A set a layer reads that the rules above left without a number (the
    // second sets of a "base" layer, a later "base_layer" layer's) takes the
    // next free one rather than losing its data.
    for (int32_t i = 0; i < layers.Count(); ++i) {
        const LAYER_REFS refs(layers[i]);
        for (int32_t r = 0; r < 6; ++r) {
            const int32_t kind = refs.kind[r], k = field(kind, refs.value[r]);
            if (k >= 0 && HasSet(*this, kind, k))
                m.MapNext(kind, k);
        }
    }

    for (int32_t kind = 0; kind < 3; ++kind) {
        // Sets that keep no number are freed. Of two sets given one number
        // (an "lm" layer's integer set takes 0 whatever had it) the later
        // one takes the place and the earlier is freed, not left behind.
        int32_t holder[5] = {-1, -1, -1, -1, -1};   // the old set each new number goes to
        for (int32_t k = 0; k < kKindSets[kind]; ++k) {
            const int32_t to = m.map[kind][k];
            if (to < 0) {
                if (HasSet(*this, kind, k))
                    FreeStream(kKindStream[kind] + k);
                continue;
            }
            if (holder[to] >= 0 && HasSet(*this, kind, holder[to]))
                FreeStream(kKindStream[kind] + holder[to]);
            holder[to] = k;
        }
        // Swap each kept set into its place; at[] follows where every
        // original set is now.
        int32_t at[5] = {0, 1, 2, 3, 4};
        int32_t held[5] = {0, 1, 2, 3, 4};   // original set held at each place
        for (int32_t place = 0; place < kKindSets[kind]; ++place) {
            if (holder[place] < 0)
                continue;
            const int32_t from = at[holder[place]];
            if (from != place) {
                SwapSets(*this, kind, from, place);
                const int32_t a = held[from], b = held[place];
                held[from] = b;
                held[place] = a;
                at[a] = place;
                at[b] = from;
            }
        }
    }
    for (int32_t i = 0; i < layers.Count(); ++i) {
        LAYER_REFS refs(layers[i]);
        for (int32_t r = 0; r < 6; ++r) {
            const int32_t kind = refs.kind[r], k = field(kind, refs.value[r]);
            refs.value[r] = k >= 0 ? m.map[kind][k] : -1;
        }
        refs.WriteTo(layers[i]);
    }
}
