// The parts of an animation set: building them, updating them, applying
// changes to them, the template's animations as ranges, the event marks
// and the state file.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_main_layer.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"

namespace {

// Dirty bits of an update or change that needs the derived data again.
constexpr uint32_t kPartsDirty = objDIRTY_SKELETON | objDIRTY_POSE;
// Dirty bits after a state was read.
constexpr uint32_t kStateDirty = objDIRTY_POSE;
// Part indices a state file can name.
constexpr int32_t kMaxSavedPart = 255;

// The next set id; 0 is skipped when the counter wraps.
uint32_t NextSetId()
{
    // The atomic increment returns the new value, so sets made at the same time on different
    // threads get different ids. The first id is 1.
    static std::atomic<uint32_t> gLastSetId{0};
    uint32_t id = ++gLastSetId;
    while (id == 0)
        id = ++gLastSetId;
    return id;
}

}   // namespace

objBODY_SET::objBODY_SET(objINSTANCE* instance, const animTRANSITION_SET* transitions)
    : m_id(NextSetId()), m_instance(instance), m_transitions(transitions)
{
}

objBODY_SET::~objBODY_SET()
{
    // Both attached objects are told of the detach while the parts still exist; the parts are
    // deleted last.
    if (m_attached)
        m_attached->OnDetach();
    if (m_paused)
        m_paused->OnDetach();
    ClearParts();
}

void objBODY_SET::BuildRanges()
{
    m_ranges.Clear();
    const objTEMPLATE* tpl = m_instance ? m_instance->GetTemplateRef() : nullptr;
    const objTEMPLATE_ANIM* anim = tpl ? tpl->anim : nullptr;
    if (!anim)
        return;
    // One range is pushed per sequence, in order, so a template key's index addresses both the
    // sequence and its range. FindPart, GetDefaultKey and FindKeyByName rely on this.
    for (int32_t i = 0; i < anim->sequences.Count(); ++i)
        m_ranges.Push(m3dANIM_RANGE::FromSequence(anim->sequences[i], anim));
}

void objBODY_SET::InitFromFactories(const objBODY_PART_FACTORY* factories, int32_t count)
{
    ClearParts();
    BuildRanges();
    if (HasAnimations()) {
        for (int32_t i = 0; factories && i < count; ++i) {
            if (!factories[i].create)
                continue;
            // The index handed to the factory is the place the part will take, not the loop
            // counter. If the second of three factories returns null, the third is given index 1,
            // so part indices have no gaps.
            objBODY_PART* part = factories[i].create(m_instance, m_parts.Count(), GetFactoryArgument());
            if (part)
                m_parts.Push(PART_ENTRY{factories[i].layer, part});
        }
    } else {
        // Without animations a plain part stands in as an empty layer, so part 0 exists and
        // answers with the defaults.
        m_parts.Push(PART_ENTRY{dsSTRID("MainLayer"), new objBODY_PART()});
    }
    m_marks.Reset(GetAnimationCount());
}

// Rebuilds the parts from layer descriptions: an empty layer for an instance without animations,
// one main layer when no descriptions are given, else one part for each description that creates
// one.
void objBODY_SET::InitFromLayers(const dsVECTOR<animNAMED_LAYER_DESC>& layers)
{
    ClearParts();
    BuildRanges();
    if (!HasAnimations()) {
        m_parts.Push(PART_ENTRY{dsSTRID("MainLayer"), new objBODY_PART()});
    } else if (layers.IsEmpty()) {
        // The default layer drives every animated object of the instance.
        auto* layer = new animMAIN_LAYER();
        layer->instance = m_instance;
        if (m_instance) {
            layer->nodes.AddRoots(*m_instance, {}, animNAME_SET(), animAffectLists(), false);
            layer->nodes.SetFirstRoot(*m_instance);
        }
        m_parts.Push(PART_ENTRY{dsSTRID("MainLayer"), layer});
    } else {
        for (const animNAMED_LAYER_DESC& entry : layers)
            if (entry.desc)
                if (objBODY_PART* part = entry.desc->CreateLayer(m_instance, m_parts.Count(), false))
                    m_parts.Push(PART_ENTRY{entry.name, part});
    }
    // The cast gives null for a part that isn't a runtime layer, such as the plain empty one, and
    // those are passed over. Pose controllers are not given the set either.
    for (PART_ENTRY& entry : m_parts)
        if (auto* layer = dynamic_cast<animLAYER_RUNTIME*>(entry.part);
            layer && layer->Kind() != animLAYER_KIND::POSE_CONTROLLER)
            layer->SetBodySet(this);
    // With parts built from layers, a range's layer index is also its part index. It isn't checked
    // here: with two parts, a range on layer 2 gets part index 2, which GetPartIndexCached later
    // turns into -1.
    for (m3dANIM_RANGE& range : m_ranges)
        range.partIndex = range.layerIndex;
    m_marks.Reset(GetAnimationCount());
}

objBODY_KEY objBODY_SET::GetDefaultKey(int32_t partIndex) const
{
    // The first range of the part wins. A negative partIndex ends the loop at once, so it can't
    // match ranges whose own part index is negative.
    for (int32_t i = 0; partIndex >= 0 && i < m_ranges.Count(); ++i)
        if (m_ranges[i].partIndex == partIndex)
            return objBODY_KEY::FromIndex(i);
    return {-1, -1};
}

// The set owns its parts, so they are deleted here. Both Init methods start with this call, which
// lets a set be built again; pointers obtained from GetPart before that are no longer valid.
void objBODY_SET::ClearParts()
{
    for (PART_ENTRY& entry : m_parts)
        delete entry.part;
    m_parts.Clear();
    m_playEnds.Clear();
}

objBODY_PART* objBODY_SET::GetPart(int32_t index) const
{
    // The forwarding methods pass unchecked indices, -1 included, and rely on getting null for
    // them.
    return index >= 0 && index < m_parts.Count() ? m_parts[index].part : nullptr;
}

dsSTRID objBODY_SET::GetPartLayer(int32_t index) const
{
    return index >= 0 && index < m_parts.Count() ? m_parts[index].layer : dsSTRID();
}

int32_t objBODY_SET::FindPartIndexByLayer(dsSTRID layer) const
{
    for (int32_t i = 0; i < m_parts.Count(); ++i)
        if (m_parts[i].layer == layer)
            return i;
    return -1;
}

void objBODY_SET::SkipPart(int16_t index)
{
    if (index == -1)
        return;
    int16_t* begin = m_skipList.Data();
    // The list stays sorted and free of duplicates, as the binary search in IsPartSkipped needs.
    // Adding 3 to {1, 4} finds the place of 4 and gives {1, 3, 4}; adding 4 again changes nothing.
    int16_t* at = std::lower_bound(begin, begin + m_skipList.Count(), index);
    if (at != begin + m_skipList.Count() && *at == index)
        return;
    m_skipList.Insert(static_cast<int32_t>(at - begin), index);
}

bool objBODY_SET::IsPartSkipped(int32_t index) const
{
    const int16_t* begin = m_skipList.Data();
    return std::binary_search(begin, begin + m_skipList.Count(), static_cast<int16_t>(index));
}

// Looks at the index and not at sub, so a caller that may hold a key from a bank tests sub first,
// as MarkEvent and MarkRecordEvents do.
const m3dANIM_RANGE* objBODY_SET::FindPart(const objBODY_KEY& key) const
{
    return key.index >= 0 && key.index < m_ranges.Count() ? &m_ranges[key.index] : nullptr;
}

bool objBODY_SET::SetPartLayer(const objBODY_KEY& key, int32_t layer)
{
    if (key.index < 0 || key.index >= m_ranges.Count())
        return false;
    // Changes the layer the range reports, not its partIndex, so the part that plays the key stays
    // the same.
    m_ranges[key.index].layerIndex = layer;
    return true;
}

objBODY_KEY objBODY_SET::FindKeyByName(const char* name) const
{
    // With equal names the lowest index wins. A null name skips the loop and gives the "no
    // animation" key.
    for (int32_t i = 0; name && i < m_ranges.Count(); ++i)
        if (std::strcmp(m_ranges[i].name.CStr(), name) == 0)
            return objBODY_KEY::FromIndex(i);
    return {-1, -1};
}

const objBODY_PLAY_RECORD* objBODY_SET::GetPartPlayRecord(int32_t index) const
{
    const objBODY_PART* part = GetPart(index);
    return part ? part->GetPlayRecord() : nullptr;
}

objBODY_KEY objBODY_SET::GetPartKey(int32_t index) const
{
    const objBODY_PLAY_RECORD* record = GetPartPlayRecord(index);
    if (!record || record->key.index == -1 || !record->active)
        return {-1, -1};
    return record->key;
}

float objBODY_SET::GetPartTime(int32_t index) const
{
    const objBODY_PLAY_RECORD* record = GetPartPlayRecord(index);
    // 0 is also a valid play time, so a caller that must know whether the part plays asks
    // GetPartKey.
    return record && record->key.index != -1 && record->active ? record->time : 0.0f;
}

void objBODY_SET::MarkDirty(uint32_t bits) const
{
    if (m_instance)
        m_instance->SetDirty(bits);
}

// Steps every part once and collects their result bits. Bits are or-ed into out, which is not
// reset here, so bits the caller passes in count too.
void objBODY_SET::Update(float dt, float scale, uint32_t flags, uint32_t& out)
{
    // Marks belong to one update, so the old ones go before the parts step and can raise new ones.
    m_marks.Clear();
    for (int32_t i = 0; i < m_parts.Count(); ++i) {
        objBODY_PART* part = m_parts[i].part;
        objBODY_STEP step;
        // The scale applies to the first part alone: with dt 0.02 and scale 0.5, part 0 advances
        // by 0.01 and the others by 0.02.
        step.dt = i == 0 ? dt * scale : dt;
        uint32_t result = 0;
        part->UpdateStep(step, result);
        out |= result;
        // The refresh goes straight to the part that asked for it, before the next part steps, and
        // may add result bits of its own.
        if (result & objBODY_RESULT_REFRESH) {
            const objBODY_REFRESH_CHANGE refresh;
            uint32_t refreshResult = 0;
            part->ApplyChange(refresh, refreshResult);
            out |= refreshResult;
        }
    }
    // Flag 0x4 suppresses the dirty bit and wins over 0x2, which forces it even when no part
    // reported a change. This must come before the test below, which acts on the final bit.
    if (flags & 0x4)
        out &= ~objBODY_RESULT_DIRTY;
    else if (flags & 0x2)
        out |= objBODY_RESULT_DIRTY;
    if (out & objBODY_RESULT_DIRTY)
        MarkDirty(kPartsDirty);
}

void objBODY_SET::ApplyToParts(const objBODY_SET_CHANGE& change, uint32_t& out)
{
    const int32_t target = change.GetTarget();
    if (target == objBODY_SET_ALL_PARTS) {
        // Every layer but the special ones the set skips (SkipPart).
        for (int32_t i = 0; i < m_parts.Count(); ++i)
            if (!IsPartSkipped(i))
                m_parts[i].part->ApplyChange(change, out);
    } else if (objBODY_PART* part = GetPart(target)) {
        // A change aimed at one part reaches it even if it is on the skip list; a target that
        // names no part is ignored.
        part->ApplyChange(change, out);
    }
}

void objBODY_SET::Apply(const objBODY_SET_CHANGE& change)
{
    uint32_t result = 0;
    if (m_instance)
        m_instance->Lock();
    // The parts change under the instance's lock and report through result; the instance is marked
    // dirty after the lock is released.
    ApplyToParts(change, result);
    if (m_instance)
        m_instance->Unlock();
    if (result & objBODY_RESULT_DIRTY)
        MarkDirty(kPartsDirty);
}

void objBODY_SET::MarkEvent(const objBODY_PLAY_RECORD& record, int32_t bit)
{
    // Tags come from the range, so a key outside the template table raises its bits without adding
    // tags.
    m_marks.Mark(record.key, bit, record.key.sub == -1 ? FindPart(record.key) : nullptr);
}

void objBODY_SET::MarkRecordEvents(const objBODY_PLAY_RECORD& record)
{
    const m3dANIM_RANGE* range = record.key.sub == -1 ? FindPart(record.key) : nullptr;
    if (!range)
        return;
    // Bits from 26 up are the layers' own marks, so the events are capped: a range with 30 events
    // can raise the first 26, and the rest are not tested.
    const int32_t count = std::min(range->events.Count(), objBODY_EVENT_BITS);
    for (int32_t i = 0; i < count; ++i)
        if (range->IsEventPassed(i, record.fromFrame, record.toFrame))
            MarkEvent(record, i);
}

// Writes a count byte, then for each part with state its index byte followed by the state. With
// state in parts 0 and 2 the order is 2, 0, state of part 0, 2, state of part 2. ReadState depends
// on this layout.
void objBODY_SET::WriteState(fioFILE& file) const
{
    uint8_t indices[kMaxSavedPart + 1];
    int32_t n = 0;
    // The bound keeps each index within a byte and the list within its 256 entries.
    for (int32_t i = 0; i < m_parts.Count() && i <= kMaxSavedPart; ++i)
        if (m_parts[i].part->HasState())
            indices[n++] = static_cast<uint8_t>(i);
    // At most 255 entries fit the count byte.
    n = std::min(n, kMaxSavedPart);
    const uint8_t count = static_cast<uint8_t>(n);
    file.Write(&count, 1);
    for (int32_t k = 0; k < n; ++k) {
        file.Write(&indices[k], 1);
        m_parts[indices[k]].part->WriteState(file);
    }
}

// Refreshes the parts first, so that those the file doesn't name are brought up to date as well,
// then reads the saved states over them.
bool objBODY_SET::ReadState(fioFILE& file)
{
    // Every layer is refreshed, the skipped ones too.
    const objBODY_REFRESH_CHANGE refresh;
    uint32_t refreshed = 0;
    if (m_instance)
        m_instance->Lock();
    for (PART_ENTRY& entry : m_parts)
        entry.part->ApplyChange(refresh, refreshed);
    if (m_instance)
        m_instance->Unlock();
    if (refreshed & objBODY_RESULT_DIRTY)
        MarkDirty(kPartsDirty);
    bool ok = true;
    int32_t n = 0;
    if (!file.ReadU8(n) || file.HasError())
        ok = false;
    // States carry no length, so after a failure the start of the next one is unknown and reading
    // stops. Parts read before that keep their new state; nothing is rolled back.
    for (int32_t k = 0; ok && k < n; ++k) {
        int32_t index = 0;
        if (!file.ReadU8(index) || file.HasError() || index >= m_parts.Count())
            ok = false;
        else
            ok = m_parts[index].part->ReadState(file) && !file.HasError();
    }
    // The pose is marked dirty on failure too, because some parts may already have taken a new
    // state.
    MarkDirty(kStateDirty);
    return ok;
}

// The bounds come from the first part alone; a set without parts answers false.
bool objBODY_SET::GetPoseBox(m3dBOX& box) const { return !m_parts.IsEmpty() && m_parts[0].part->ComputeBounds(box); }
