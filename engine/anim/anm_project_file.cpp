// The binary form of animation projects.
#include <cstring>

#include "engine/anim/anm_containers.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"

namespace {

// The least bytes each element of a list takes on file: a count larger
// than the bytes left can hold is refused before anything is allocated.
constexpr int64_t kHoldingBytes = 12;   // record count, name length, file count
constexpr int64_t kRecordBytes = 23;    // name length, 3 bytes, four counts
constexpr int64_t kEntryBytes = 28;     // five floats, name length, list count
constexpr int64_t kPivotBytes = 16;
constexpr int64_t kLayerBytes = 8;   // name length, kind length
constexpr int64_t kWordBytes = 4;

void ProjectWriteI32(fioFILE& file, int32_t value) { file.WriteSwapped(&value, 4, 4); }
void ProjectWriteF32(fioFILE& file, float value) { file.WriteSwapped(&value, 4, 4); }
void ProjectWriteText(fioFILE& file, const char* text) { fioWriteString(&file, text, int32_t(std::strlen(text))); }

bool ProjectReadI32(fioFILE& file, int32_t& value) { return file.Read(&value, 4, 4) == 4 || fioFailList(file); }
bool ProjectReadF32(fioFILE& file, float& value) { return file.Read(&value, 4, 4) == 4 || fioFailList(file); }
bool ProjectReadText(fioFILE& file, dsSTRING& text) { return file.ReadString(text) || fioFailList(file); }

// A count of elements of at least `bytes` each that the file can hold.
bool ProjectReadCount(fioFILE& file, int32_t& count, int64_t bytes)
{
    if (!ProjectReadI32(file, count))
        return false;
    return (count >= 0 && int64_t(count) * bytes <= file.GetBytesLeft()) || fioFailList(file);
}

uintptr_t FileEntryKey(const animPROC_ANIM& entry) { return reinterpret_cast<uintptr_t>(entry.name.GetStr()); }

bool ProjectReadHolding(fioFILE& file, animHOLDING& holding)
{
    int32_t count = 0;
    if (!ProjectReadCount(file, count, kRecordBytes))
        return false;
    holding.records.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        holding.records.Push(animNewProjectRecord(nullptr));
        if (!holding.records.Last().Read(file))
            return false;
    }
    if (!ProjectReadText(file, holding.name) || !ProjectReadCount(file, count, kWordBytes))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!ProjectReadText(file, holding.files.PushDefault()))
            return false;
    return true;
}

bool ProjectReadEntry(fioFILE& file, animPROC_ANIM& entry)
{
    dsSTRING name;
    int32_t lists = 0;
    if (!ProjectReadF32(file, entry.panMin) || !ProjectReadF32(file, entry.panMax) ||
        !ProjectReadF32(file, entry.tiltMin) || !ProjectReadF32(file, entry.tiltMax) ||
        !ProjectReadF32(file, entry.heightBase) || !ProjectReadText(file, name) ||
        !ProjectReadCount(file, lists, kWordBytes))
        return false;
    entry.name = dsSTRID(name);
    entry.pivots.Resize(lists);
    for (dsVECTOR<animPIVOT>& list : entry.pivots) {
        int32_t count = 0;
        if (!ProjectReadCount(file, count, kPivotBytes))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            animPIVOT& pivot = list.PushDefault();
            if (!ProjectReadText(file, pivot.bone) || !ProjectReadI32(file, pivot.axis) ||
                !ProjectReadF32(file, pivot.weight) || !ProjectReadF32(file, pivot.angle))
                return false;
        }
    }
    return true;
}

}   // namespace

bool animPROJECT::Save(fioFILE& file) const
{
    ProjectWriteI32(file, m_holdings.Count());
    for (const animHOLDING& holding : m_holdings) {
        ProjectWriteI32(file, holding.records.Count());
        for (const animSEQ_PROPS& record : holding.records)
            record.Write(file);
        fioWriteString(&file, holding.name);
        ProjectWriteI32(file, holding.files.Count());
        for (const dsSTRING& name : holding.files)
            fioWriteString(&file, name);
    }
    ProjectWriteI32(file, m_procAnims.Count());
    for (const animPROC_ANIM& entry : m_procAnims) {
        for (float value : {entry.panMin, entry.panMax, entry.tiltMin, entry.tiltMax, entry.heightBase})
            ProjectWriteF32(file, value);
        ProjectWriteText(file, entry.name.GetStr());
        ProjectWriteI32(file, entry.pivots.Count());
        for (const dsVECTOR<animPIVOT>& list : entry.pivots) {
            ProjectWriteI32(file, list.Count());
            for (const animPIVOT& pivot : list) {
                fioWriteString(&file, pivot.bone);
                ProjectWriteI32(file, pivot.axis);
                ProjectWriteF32(file, pivot.weight);
                ProjectWriteF32(file, pivot.angle);
            }
        }
    }
    ProjectWriteI32(file, m_layers.Count());
    for (const animNAMED_LAYER_DESC& layer : m_layers) {
        ProjectWriteText(file, layer.name.GetStr());
        animWriteLayerDescFile(file, *layer.desc);
    }
    ProjectWriteI32(file, m_graph ? 1 : 0);
    if (m_graph)
        m_graph->Write(file);
    ProjectWriteI32(file, m_streamed ? 1 : 0);
    fioWriteString(&file, m_parent ? m_parent->GetName() : dsSTRING());
    ProjectWriteI32(file, m_graphLists.Count());
    for (const dsVECTOR<int32_t>& list : m_graphLists) {
        ProjectWriteI32(file, list.Count());
        if (!list.IsEmpty())
            file.WriteSwapped(list.Data(), list.Count() * 4, 4);
    }
    fioWriteString(&file, m_dictionaryName);
    return !file.HasError();
}

bool animPROJECT::Load(fioFILE& file)
{
    ClearContent();
    m_schema = &animTPL_FLAGS::Get();
    int32_t count = 0;
    if (!ProjectReadCount(file, count, kHoldingBytes))
        return false;
    m_holdings.Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        if (!ProjectReadHolding(file, m_holdings.PushDefault()))
            return false;
    if (!ProjectReadCount(file, count, kEntryBytes))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        animPROC_ANIM entry;
        if (!ProjectReadEntry(file, entry))
            return false;
        // Kept sorted by name id (ids differ from run to run); a repeated
        // name keeps its first entry.
        animSortedInsertKey(m_procAnims, entry, FileEntryKey);
    }
    if (!ProjectReadCount(file, count, kLayerBytes))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        dsSTRING name;
        if (!ProjectReadText(file, name))
            return false;
        animLAYER_DESC* desc = animReadLayerDescFile(file);
        if (!desc)
            return false;
        animNAMED_LAYER_DESC& layer = m_layers.PushDefault();
        layer.name = dsSTRID(name);
        layer.desc.Reset(desc);
    }
    int32_t flag = 0;
    if (!ProjectReadI32(file, flag))
        return false;
    if (flag != 0 && !MakeGraph().Read(file))
        return false;
    dsSTRING parent;
    if (!ProjectReadI32(file, flag) || !ProjectReadText(file, parent))
        return false;
    m_streamed = flag != 0;
    if (animPROJECT_REGISTRY* registry = animGetProjectRegistry(); registry && !parent.IsEmpty()) {
        parent.MakeLower();
        m_parent = registry->GetProject(registry->FindOrLoadProject(parent.CStr(), false));
    }
    if (!ProjectReadCount(file, count, kWordBytes))
        return false;
    m_graphLists.Resize(count);
    for (dsVECTOR<int32_t>& list : m_graphLists) {
        int32_t n = 0;
        if (!ProjectReadCount(file, n, kWordBytes))
            return false;
        list.Resize(n, 0);
        if (n > 0 && file.Read(list.Data(), n * 4, 4) != n * 4)
            return fioFailList(file);
    }
    return ProjectReadText(file, m_dictionaryName);
}
