// Animation projects: holdings, procedural entries, layers and transitions.
#include "engine/anim/anm_project.h"

#include <atomic>
#include <cstring>
#include <functional>

#include "engine/anim/anm_containers.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/ds/ds_arena.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"

namespace {

// Marks a cached byte as unset, which leaves 0 to 254 for real indices.
constexpr uint8_t kNoRecordByte = 255;

animPROJECT_REGISTRY* gProjectRegistry = nullptr;

const char* ProjectHoldingName(const animHOLDING& holding) { return holding.name.CStr(); }
const char* ProjectPivotBone(const animPIVOT& pivot) { return pivot.bone.CStr(); }
// The key is the address of the id's text, so entries are ordered by pointer and not
// alphabetically.
uintptr_t ProjectEntryKey(const animPROC_ANIM& entry) { return reinterpret_cast<uintptr_t>(entry.name.GetStr()); }
uintptr_t ProjectAddressKey(void* const& address) { return reinterpret_cast<uintptr_t>(address); }

// The record's {layer, graph node}, each -1 when absent or unknown; the
// layer byte is filled in from the record's sequence first.
void ProjectRecordPlace(animSEQ_PROPS* record, int32_t& layer, int32_t& node)
{
    layer = -1;
    node = -1;
    if (!record)
        return;
    // The layer byte is filled once, and only for a record that has both its first byte and a
    // sequence. A layerIndex of 3 is stored as 3, while -1 or 255 stays unset and is reported as
    // -1.
    if (record->cached[2] == kNoRecordByte && record->cached[0] != kNoRecordByte && record->sequence) {
        const int32_t index = record->sequence->layerIndex;
        record->cached[2] = index >= 0 && index < kNoRecordByte ? uint8_t(index) : kNoRecordByte;
    }
    layer = record->cached[2] == kNoRecordByte ? -1 : record->cached[2];
    node = record->cached[1] == kNoRecordByte ? -1 : record->cached[1];
}

}   // namespace

// --- procedural entries -------------------------------------------------------------

void animPROC_ANIM::AddPivot(int32_t axis, const char* bone, float weight, float angle)
{
    // The upper limit keeps an axis number taken from data from growing the lists without bound:
    // 15 is accepted, 16 is dropped.
    if (axis < 0 || axis >= animPIVOT_MAX_AXES)
        return;
    // Lower axes get empty lists on the way. Axis 1 on an entry without lists makes two, and list
    // 0 stays empty.
    if (pivots.Count() < axis + 1)
        pivots.Resize(axis + 1);
    animPIVOT pivot;
    pivot.bone = bone ? bone : "";
    pivot.axis = axis;
    pivot.weight = weight;
    pivot.angle = angle;
    animSortedInsert(pivots[axis], pivot, ProjectPivotBone);
}

void animPROC_ANIM::LoadSection(const psSECTION& section)
{
    // Both lists must exist before the loop below pushes into pivots[a.code], whose codes are 0
    // and 1.
    pivots.Resize(2);
    name = section.GetName();
    const psSECTION props = section.GetSectionDef("Properties");
    if (!props.IsNull() && !props.IsEmpty()) {
        panMin = props.GetFloatDef("PanMinAngle", panMin);
        panMax = props.GetFloatDef("PanMaxAngle", panMax);
        tiltMin = props.GetFloatDef("TiltMinAngle", tiltMin);
        tiltMax = props.GetFloatDef("TiltMaxAngle", tiltMax);
        heightBase = props.GetFloatDef("HeightBase", heightBase);
    }
    const psSECTION list = section.GetSectionDef("Pivots");
    for (psSECTION_ITERATOR it(list, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const psSECTION bone = it.GetSection();
        if (bone.IsNull() || bone.GetName().IsEmpty())
            continue;
        const struct {
            const char* flag;
            const char* axis;
            int32_t code;
        } axes[] = {{"PanEnabled", "Pan", animPIVOT_AXIS_PAN}, {"TiltEnabled", "Tilt", animPIVOT_AXIS_TILT}};
        for (const auto& a : axes) {
            const psSECTION values = bone.GetSectionDef(a.axis);
            // An axis needs its flag set and a non-empty section of values; a missing flag counts
            // as off. One bone can pass for both axes and then gives a pivot in each list.
            if (!bone.GetBoolDef(a.flag, 0) || values.IsNull() || values.IsEmpty())
                continue;
            animPIVOT pivot;
            pivot.bone = dsSTRING(bone.GetName().GetStr());
            pivot.axis = a.code;
            pivot.weight = values.GetFloatDef("Weight", 0.0f);
            pivot.angle = values.GetFloatDef("Angle", 0.0f);
            pivots[a.code].Push(pivot);
        }
    }
}

// --- holdings -------------------------------------------------------------------------

animSEQ_PROPS animNewProjectRecord(const char* name)
{
    animSEQ_PROPS record;
    record.registry = &animTPL_FLAGS::Get();
    record.name = name ? name : "";
    return record;
}

void animHOLDING::Reset(const char* holdingName, const animSEQ_TABLE& sequences)
{
    name = holdingName ? holdingName : "";
    files.Destroy();
    records.Destroy();
    // No record count equals -1, so the next FindRecord builds the index again even if the new
    // records have the same address and number as the old.
    m_indexedCount = -1;
    records.Reserve(sequences.entries.Count());
    for (const animSEQ_TABLE_ENTRY& entry : sequences.entries) {
        records.Push(animNewProjectRecord(nullptr));
        records.Last().name = entry.name;
    }
}

dsSTRING animHOLDING::GetRecordName(int32_t index) const
{
    return index >= 0 && index < records.Count() ? records[index].name : dsSTRING();
}

animSEQ_PROPS* animHOLDING::GetRecord(int32_t index)
{
    return index >= 0 && index < records.Count() ? &records[index] : nullptr;
}

const animSEQ_PROPS* animHOLDING::GetRecord(int32_t index) const
{
    return index >= 0 && index < records.Count() ? &records[index] : nullptr;
}

namespace {

// FNV-1a over the bytes of a name.
uint32_t NameHash(const char* name)
{
    // FindRecord repeats this loop inline to get the length in the same pass. Both must compute
    // the same hash, or lookups miss names that are there.
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

}   // namespace

void animHOLDING::BuildIndex() const
{
    // The size is a power of two, so a mask can replace the modulo, and at least twice the record
    // count, so empty slots remain to end a probe. For 20 records it grows from 16 through 32 to
    // 64.
    int32_t size = 16;
    while (size < records.Count() * 2)
        size *= 2;
    // Cleared before the resize so that no slot of the earlier index survives.
    m_slots.Clear();
    m_slots.Resize(size, SLOT{0u, 0, 0u, 0u});
    m_names.Clear();
    const uint32_t mask = uint32_t(size - 1);
    for (int32_t i = 0; i < records.Count(); ++i) {
        const char* name = records[i].name.CStr();
        const uint32_t length = uint32_t(std::strlen(name));
        const uint32_t hash = NameHash(name);
        uint32_t at = hash & mask;
        // On a collision the name takes the next free slot, wrapping at the end of the table.
        while (m_slots[int32_t(at)].record != 0)
            at = (at + 1) & mask;
        // The offset is taken before the characters are pushed, and no terminator is stored. "run"
        // followed by "walk" gives offsets 0 and 3 with lengths 3 and 4.
        m_slots[int32_t(at)] = SLOT{hash, i + 1, uint32_t(m_names.Count()), length};
        for (uint32_t k = 0; k < length; ++k)
            m_names.Push(name[k]);
    }
    m_indexedData = records.Data();
    m_indexedCount = records.Count();
}

int32_t animHOLDING::FindRecord(const char* recordName) const
{
    if (!recordName)
        return -1;
    // Address and count are the only signs of change looked at. A rename in place alters neither,
    // so record names must stay fixed once the index is built.
    if (m_indexedData != records.Data() || m_indexedCount != records.Count())
        BuildIndex();
    uint32_t hash = 2166136261u;
    uint32_t length = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(recordName); *p; ++p, ++length)
        hash = (hash ^ *p) * 16777619u;
    const uint32_t mask = uint32_t(m_slots.Count() - 1);
    // The first record of that name in sorted order: names are unique in a
    // holding, so the first hit is it.
    for (uint32_t at = hash & mask;; at = (at + 1) & mask) {
        const SLOT& slot = m_slots[int32_t(at)];
        // A free slot ends the probe: BuildIndex would have put the name here or earlier.
        if (slot.record == 0)
            return -1;
        // Hash and length rule out nearly all other names before any character is read.
        if (slot.hash != hash || slot.length != length)
            continue;
        // Names are short: a plain loop beats a library call.
        const char* kept = m_names.Data() + slot.offset;
        // Different names can share a hash and a length, so the characters decide.
        uint32_t k = 0;
        while (k < length && kept[k] == recordName[k])
            ++k;
        if (k == length)
            return slot.record - 1;
    }
}

// --- the project ----------------------------------------------------------------------

animPROJECT::animPROJECT() = default;

animPROJECT::~animPROJECT() { ClearContent(); }

void animPROJECT::ClearContent()
{
    // The records' lists lie in arena chunks mostly: their frees settle
    // each chunk's count once.
    const dsARENA_FREE_BATCH batch;
    m_holdings.Destroy();
    // (After the records that read it.)
    dsFree(m_recordLists);
    m_recordLists = nullptr;
    m_procAnims.Destroy();
    m_layers.Destroy();
    // The graph is owned. Its pointer is reset so that clearing again, as the destructor does,
    // deletes nothing twice.
    delete m_graph;
    m_graph = nullptr;
    m_streamed = false;
    m_graphLists.Destroy();
    m_parent = nullptr;
    m_dictionaryName = dsSTRING();
    m_boundReferences.Destroy();
}

// The old count is compared, so only the step from 0 to 1 answers true.
bool animPROJECT::AddRef() { return m_useCount++ == 0; }

bool animPROJECT::Release()
{
    // The count is unsigned, and without this test a release at 0 would wrap to 65535. Such a
    // release still answers true.
    if (m_useCount > 0)
        --m_useCount;
    return m_useCount == 0;
}

int32_t animPROJECT::FindHoldingIndex(const char* name) const
{
    // Index 0 is the first holding in name order, not the first one added.
    if (!name || !*name)
        return m_holdings.IsEmpty() ? -1 : 0;
    return animSortedFind(m_holdings, name, ProjectHoldingName);
}

animHOLDING* animPROJECT::FindHolding(const char* name) { return GetHolding(FindHoldingIndex(name)); }

const animHOLDING* animPROJECT::FindHolding(const char* name) const { return GetHolding(FindHoldingIndex(name)); }

// The pointer leads into the vector, so inserting another holding may invalidate it.
animHOLDING* animPROJECT::GetHolding(int32_t i) { return i >= 0 && i < m_holdings.Count() ? &m_holdings[i] : nullptr; }

const animHOLDING* animPROJECT::GetHolding(int32_t i) const
{
    return i >= 0 && i < m_holdings.Count() ? &m_holdings[i] : nullptr;
}

int32_t animPROJECT::InsertHolding(const char* name, const animSEQ_TABLE& sequences)
{
    const char* text = name ? name : "";
    int32_t at = 0;
    // On a miss the search leaves in at the place that keeps the holdings sorted.
    const int32_t found = animSortedFind(m_holdings, text, ProjectHoldingName, &at);
    if (found >= 0)
        return found;
    // Made in place: a holding's records are not copied.
    m_holdings.Insert(at, animHOLDING());
    // The inserted holding has no name until this call, so no search may run between the two
    // steps.
    m_holdings[at].Reset(text, sequences);
    return at;
}

// Goes up one level only: the parent's own layers are used, even if the parent has a parent too.
const animLAYER_DESC_LIST& animPROJECT::GetResolvingLayers() const { return m_parent ? m_parent->m_layers : m_layers; }

int32_t animPROJECT::AddBoundReference(void* address)
{
    return animSortedInsertKey(m_boundReferences, address, ProjectAddressKey);
}

void animPROJECT::RemoveBoundReference(void* address)
{
    const int32_t at = animSortedFindKey(m_boundReferences, ProjectAddressKey(address), ProjectAddressKey);
    if (at >= 0)
        m_boundReferences.Erase(at);
}

animPROC_ANIM* animPROJECT::GetProcAnim(int32_t index)
{
    return index >= 0 && index < m_procAnims.Count() ? &m_procAnims[index] : nullptr;
}

const animPROC_ANIM* animPROJECT::GetProcAnim(int32_t index) const
{
    return index >= 0 && index < m_procAnims.Count() ? &m_procAnims[index] : nullptr;
}

int32_t animPROJECT::AddProcAnim(float panMin, float panMax, float tiltMin, float tiltMax, float heightBase,
                                 dsSTRID name)
{
    animPROC_ANIM entry;
    entry.panMin = panMin;
    entry.panMax = panMax;
    entry.tiltMin = tiltMin;
    entry.tiltMax = tiltMax;
    entry.heightBase = heightBase;
    entry.name = name;
    // If the name id is already present, the entry built here is discarded and the position of the
    // existing one is returned.
    return animSortedInsertKey(m_procAnims, entry, ProjectEntryKey);
}

int32_t animPROJECT::FindProcAnim(dsSTRID name) const
{
    return animSortedFindKey(m_procAnims, reinterpret_cast<uintptr_t>(name.GetStr()), ProjectEntryKey);
}

animTRANSITION_SET& animPROJECT::MakeGraph()
{
    if (!m_graph)
        m_graph = new animTRANSITION_SET;
    return *m_graph;
}

void animPROJECT::ResolveLayers()
{
    // A project without a schema of its own uses the shared one.
    const animTPL_FLAGS& schema = m_schema ? *m_schema : animTPL_FLAGS::Get();
    const animLAYER_DESC_LIST& layers = GetResolvingLayers();
    for (animHOLDING& holding : m_holdings)
        for (animSEQ_PROPS& record : holding.records) {
            m3dANIM_RANGE* sequence = record.sequence;
            if (!sequence || !sequence->IsValid())
                continue;
            // Must run before the layer id is read, so that the id comes from the finished values.
            schema.Finish(record);
            // The record's list may be shorter than the schema's, so a position past its end reads
            // as the empty id.
            const dsSTRID layer = schema.layerId >= 0 && record.values.StrIdCount() > schema.layerId
                                      ? record.values.StrIds()[schema.layerId]
                                      : dsSTRID();
            // Reset first, so a sequence whose id matches no layer ends at -1 and does not keep an
            // earlier index.
            sequence->layerIndex = -1;
            for (int32_t i = 0; i < layers.Count(); ++i)
                if (layers[i].name == layer) {
                    sequence->layerIndex = i;
                    break;
                }
        }
}

void animPROJECT::FindTransition(int32_t from, animHOLDING& holding, int32_t to, animTRANSITION& result)
{
    // The result stays exactly as the caller passed it.
    if (!m_graph)
        return;
    animSEQ_PROPS* fromRecord = holding.GetRecord(from);
    animSEQ_PROPS* toRecord = holding.GetRecord(to);
    int32_t fromLayer, fromNode, toLayer, toNode;
    ProjectRecordPlace(fromRecord, fromLayer, fromNode);
    ProjectRecordPlace(toRecord, toLayer, toNode);
    int32_t layer = fromLayer;
    // Chooses the layer whose table is asked. Layers 2 and 2 give 2, and -1 and -1 give 0. From 1
    // to 3 gives 3, and from 1 to -1 stays with 1.
    if (fromLayer == toLayer) {
        layer = fromLayer < 0 ? 0 : fromLayer;
    } else if (toLayer >= 0) {
        layer = toLayer;
        // Graph nodes are numbered per layer, so the source's node means nothing in the target
        // layer's table.
        fromNode = -1;
    }
    m_graph->Get(fromNode, toNode, result, layer);
    int32_t target = -1;
    // The graph answers with a node, and the layer's list turns it into a sequence index. If the
    // target is 4 and entry 4 holds 17, the sequence becomes {17, -1}. Without a usable node the
    // requested sequence is taken, or -1 if there is none.
    const dsVECTOR<int32_t>* list = layer >= 0 && layer < m_graphLists.Count() ? &m_graphLists[layer] : nullptr;
    if (result.target >= 0 && list && result.target < list->Count())
        target = (*list)[result.target];
    else if (to != -1)
        target = to;
    result.sequence = objBODY_KEY{target, -1};
    // Compares record addresses, so it holds only when both indices name the same existing record.
    // Just the mode changes; the chosen sequence stays.
    if (fromRecord && fromRecord == toRecord && result.tran == animTRAN_INTERRUPT)
        result.tran = animTRAN_WAIT;
}

void animPROJECT::InsertSequenceSlot(int32_t at, const char* name)
{
    // A position equal to the count appends. Where a record goes in the count changes, so that
    // holding's name index is rebuilt at its next lookup.
    for (animHOLDING& holding : m_holdings)
        if (at >= 0 && at <= holding.records.Count())
            holding.records.Insert(at, animNewProjectRecord(name));
    // Keeps the lists in step with the shifted records. For an insertion at 5, index 4 stays and 5
    // becomes 6.
    for (dsVECTOR<int32_t>& list : m_graphLists)
        for (int32_t& index : list)
            if (index >= at)
                ++index;
}

// Only the pointer is kept, so the caller still owns the registry and must remove it here before
// destroying it.
void animSetProjectRegistry(animPROJECT_REGISTRY* registry) { gProjectRegistry = registry; }

uint32_t animNewProjectGeneration()
{
    // The counter is shared by the whole process and the first answer is 1. Relaxed order is
    // enough, because the number only has to be unique and guards no other data.
    static std::atomic<uint32_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

animPROJECT_REGISTRY* animGetProjectRegistry() { return gProjectRegistry; }
