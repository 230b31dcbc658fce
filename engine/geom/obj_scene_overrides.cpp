#include "engine/geom/obj_scene_overrides.h"

#include <algorithm>
#include <cstring>

#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_camera.h"
#include "engine/ps/ps_text_reader.h"

namespace {

objSCENE_OVERRIDES* gSceneOverrides = nullptr;

// The least bytes of each record on file, against which counts are checked
// before anything is allocated: strings are at least their length word, a
// matrix is 64 bytes.
constexpr int64_t kOverrideMatrixBytes = 64;
constexpr int64_t kOverrideObjectLeast = 3 * 4 + kOverrideMatrixBytes;
constexpr int64_t kOverrideInstanceLeast = 5 * 4 + kOverrideMatrixBytes;
constexpr int64_t kOverrideGroupLeast = 4 * 4 + 4;

// Byte-wise order of a name and a text (null: the empty text).
int CompareOverrideNames(const dsSTRING& a, const char* b)
{
    const char* text = b ? b : "";
    const size_t lengthB = std::strlen(text);
    const size_t lengthA = size_t(a.Length());
    const int order = std::memcmp(a.CStr(), text, std::min(lengthA, lengthB));
    if (order != 0)
        return order;
    return lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
}

// --- reading ---------------------------------------------------------------------

bool OverrideReadU32(fioFILE& file, uint32_t& value) { return file.Read(&value, 4, 4) == 4; }

// A count of records of at least `least` bytes each; false (read error set)
// when negative or when the bytes left cannot hold it.
bool ReadOverrideCount(fioFILE& file, int32_t& count, int64_t least)
{
    if (file.Read(&count, 4, 4) != 4)
        return false;
    if (count < 0 || int64_t(count) * least > file.GetBytesLeft())
        return objChunkFail(file);
    return true;
}

// A section stored as its parameter-script text; the empty text gives the
// null section. Text that does not parse fails the read.
bool ReadOverrideSection(fioFILE& file, psSECTION& section)
{
    dsSTRING text;
    if (!file.ReadString(text))
        return false;
    section.Release();
    if (text.IsEmpty())
        return true;
    psSECTION read;
    read.Create();
    psPARSER parser;
    if (!parser.Parse(text.CStr(), text.CStr() + text.Length(), read))
        return objChunkFail(file);
    section = read;
    return true;
}

bool ReadOverrideMatrix(fioFILE& file, m3dMATR& matrix)
{
    return file.Read(&matrix.m[0][0], int32_t(kOverrideMatrixBytes), 4) == int32_t(kOverrideMatrixBytes);
}

bool ReadOverrideObject(fioFILE& file, objOVERRIDE_OBJECT& record)
{
    return file.ReadString(record.name) && file.ReadString(record.affixes) &&
           ReadOverrideSection(file, record.params) && ReadOverrideMatrix(file, record.matrix);
}

bool ReadOverrideObjects(fioFILE& file, objOVERRIDE_OBJECT_LIST& list)
{
    int32_t count = 0;
    if (!ReadOverrideCount(file, count, kOverrideObjectLeast))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* record = new objOVERRIDE_OBJECT;
        if (!ReadOverrideObject(file, *record)) {
            delete record;
            return false;
        }
        list.Add(record);
    }
    return true;
}

bool ReadOverrideInstance(fioFILE& file, objOVERRIDE_INSTANCE& record)
{
    return file.ReadString(record.name) && ReadOverrideSection(file, record.params) &&
           file.ReadString(record.affixes) && file.ReadString(record.altName) && file.ReadString(record.templateName) &&
           ReadOverrideMatrix(file, record.matrix);
}

// One of the group's table chunks (744 or 742) through the template chunk
// reader. A malformed chunk, or what a reader left of one, is passed over
// by its end offset (and the end marker the material table's writer puts
// behind it); malformed tells the first from the second. Without chunk
// ends there is no going on.
bool ReadOverrideTable(fioFILE& file, objTEMPLATE& tables, uint16_t id, bool& malformed)
{
    fioCHUNK c;
    if (!objChunkPeek(file, id, c))
        return !file.HasError();
    file.UnreadChunk(&c);
    const bool ok = id == objCHUNK_ANIM ? tables.ReadObjectTracks(file) : tables.ReadMaterialTable(file);
    const bool sizeless = file.HasSizelessChunks();
    if (!ok || file.HasError()) {
        if (sizeless)
            return false;
        malformed = true;
        file.SetFlags(file.GetFlags() & ~fioFLAG_READ_ERROR);
    } else if (sizeless || file.GetPosition() >= c.end) {
        return true;
    }
    // What the reader left of the chunk is passed over.
    file.SetPosition(c.end);
    if (file.HasError())
        return false;
    // The end marker is taken as its header alone: the end it records could
    // pass over the start of what follows.
    fioCHUNK end;
    if (id == objCHUNK_MATERIALS)
        objChunkPeek(file, fioCHUNK_END_ID, end);
    return !file.HasError();
}

// The group's object-track table (744) and material table (742), read into
// a template of their own first: the group takes them when both read, and
// keeps none when one of them is malformed (the file goes on after it).
bool ReadOverrideTables(fioFILE& file, objOVERRIDE_GROUP& group)
{
    objTEMPLATE read;
    bool malformed = false;
    if (!ReadOverrideTable(file, read, objCHUNK_ANIM, malformed) ||
        !ReadOverrideTable(file, read, objCHUNK_MATERIALS, malformed))
        return false;
    if (!malformed)
        group.tables.SwapFileTables(read);
    return true;
}

bool ReadOverrideGroup(fioFILE& file, objOVERRIDE_GROUP& group)
{
    return file.ReadString(group.name) && ReadOverrideSection(file, group.params) && file.ReadString(group.affixes) &&
           file.ReadString(group.extraName) && ReadOverrideObjects(file, group.objects) &&
           ReadOverrideTables(file, group);
}

// --- writing ---------------------------------------------------------------------

void WriteOverrideU32(fioFILE& file, uint32_t value) { file.WriteSwapped(&value, 4, 4); }
void WriteOverrideString(fioFILE& file, const dsSTRING& text) { fioWriteString(&file, text); }
void WriteOverrideSection(fioFILE& file, const psSECTION& section) { fioWriteString(&file, section.ToText()); }
void WriteOverrideMatrix(fioFILE& file, const m3dMATR& matrix)
{
    file.WriteSwapped(&matrix.m[0][0], int32_t(kOverrideMatrixBytes), 4);
}

// --- capturing -------------------------------------------------------------------

objOVERRIDE_OBJECT* MakeOverrideObject(m3dOBJECT& node)
{
    auto* record = new objOVERRIDE_OBJECT;
    record->name = dsSTRING(node.GetName());
    record->params = node.params;
    record->affixes = node.properties;
    record->matrix = node.GetLocal();
    return record;
}

// A record for every node of the tree, in pre-order, then the list sorted
// and every name that occurs more than once removed.
void CaptureOverrideTree(objOVERRIDE_OBJECT_LIST& list, m3dOBJECT* root)
{
    if (root) {
        list.Add(MakeOverrideObject(*root));
        for (m3dOBJECT_ITER it(root); it.Next(), it.Current();)
            list.Add(MakeOverrideObject(*it.Current()));
    }
    list.Sort();
    list.RemoveDuplicateNames();
}

// Makes the file the current object file for as long as it lives.
struct OVERRIDE_FILE_SCOPE {
    explicit OVERRIDE_FILE_SCOPE(fioFILE& file) : previous(objGetLoadFile()) { objSetLoadFile(&file, false); }
    ~OVERRIDE_FILE_SCOPE() { objSetLoadFile(previous, false); }
    OVERRIDE_FILE_SCOPE(const OVERRIDE_FILE_SCOPE&) = delete;
    OVERRIDE_FILE_SCOPE& operator=(const OVERRIDE_FILE_SCOPE&) = delete;
    fioFILE* previous;
};

}   // namespace

// --- lists -----------------------------------------------------------------------

template <class RECORD>
RECORD& objOVERRIDE_LIST<RECORD>::Add(RECORD* record)
{
    m_entries.Push(ENTRY{record->name, record});
    return *record;
}

template <class RECORD>
void objOVERRIDE_LIST<RECORD>::Clear()
{
    for (ENTRY& e : m_entries)
        delete e.record;
    m_entries.Clear();
}

template <class RECORD>
void objOVERRIDE_LIST<RECORD>::Sort()
{
    // A record named after it was added is filed under its name now.
    for (ENTRY& e : m_entries)
        e.name = e.record->name;
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const ENTRY& a, const ENTRY& b) { return CompareOverrideNames(a.name, b.name.CStr()) < 0; });
}

template <class RECORD>
void objOVERRIDE_LIST<RECORD>::RemoveDuplicateNames()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < m_entries.Count();) {
        int32_t run = i + 1;
        while (run < m_entries.Count() && CompareOverrideNames(m_entries[run].name, m_entries[i].name.CStr()) == 0)
            ++run;
        if (run - i == 1) {
            if (kept != i)
                std::swap(m_entries[kept], m_entries[i]);
            ++kept;
        } else {
            for (int32_t j = i; j < run; ++j) {
                delete m_entries[j].record;
                m_entries[j].record = nullptr;
            }
        }
        i = run;
    }
    m_entries.Truncate(kept);
}

template <class RECORD>
RECORD* objOVERRIDE_LIST<RECORD>::Find(const char* name) const
{
    int32_t low = 0, high = m_entries.Count();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const int order = CompareOverrideNames(m_entries[mid].name, name);
        if (order == 0)
            return m_entries[mid].record;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

template class objOVERRIDE_LIST<objOVERRIDE_OBJECT>;
template class objOVERRIDE_LIST<objOVERRIDE_INSTANCE>;
template class objOVERRIDE_LIST<objOVERRIDE_GROUP>;

// --- the set ---------------------------------------------------------------------

objSCENE_OVERRIDES::~objSCENE_OVERRIDES() { Clear(); }

void objSCENE_OVERRIDES::Clear()
{
    std::memset(stamp, 0, sizeof stamp);
    sceneName = dsSTRING();
    sceneParams.Release();
    delete camera;
    camera = nullptr;
    groups.Clear();
    instances.Clear();
    rootObjects.Clear();
}

bool objSCENE_OVERRIDES::Read(fioFILE& file)
{
    Clear();
    OVERRIDE_FILE_SCOPE current(file);
    uint32_t version = 0;
    if (!OverrideReadU32(file, version) || version != FILE_VERSION)
        return false;
    if (file.Read(stamp, int32_t(sizeof stamp), 4) != int32_t(sizeof stamp))
        return false;
    if (!file.ReadString(sceneName) || !ReadOverrideSection(file, sceneParams))
        return false;
    uint8_t hasCamera = 0;
    if (file.Read(&hasCamera, 1, 1) != 1 || hasCamera > 1)
        return false;
    if (hasCamera && !(camera = objReadCamera(file)))
        return false;

    int32_t count = 0;
    if (!ReadOverrideCount(file, count, kOverrideGroupLeast))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        objOVERRIDE_GROUP& group = groups.Add(new objOVERRIDE_GROUP);
        if (!ReadOverrideGroup(file, group))
            return false;
    }
    if (!ReadOverrideCount(file, count, kOverrideInstanceLeast))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        objOVERRIDE_INSTANCE& instance = instances.Add(new objOVERRIDE_INSTANCE);
        if (!ReadOverrideInstance(file, instance))
            return false;
    }
    if (!ReadOverrideObjects(file, rootObjects) || file.HasError())
        return false;
    groups.Sort();
    for (int32_t i = 0; i < groups.Count(); ++i)
        groups[i].objects.Sort();
    instances.Sort();
    rootObjects.Sort();
    return true;
}

bool objSCENE_OVERRIDES::Write(fioFILE& file) const
{
    OVERRIDE_FILE_SCOPE current(file);
    WriteOverrideU32(file, FILE_VERSION);
    file.WriteSwapped(stamp, int32_t(sizeof stamp), 4);
    WriteOverrideString(file, sceneName);
    WriteOverrideSection(file, sceneParams);
    file.WriteU8(camera ? 1 : 0);
    if (camera)
        objWriteCamera(*camera, file);
    WriteOverrideU32(file, uint32_t(groups.Count()));
    for (int32_t i = 0; i < groups.Count(); ++i)
        objWriteOverrideGroup(groups[i], file);
    WriteOverrideU32(file, uint32_t(instances.Count()));
    for (int32_t i = 0; i < instances.Count(); ++i)
        objWriteOverrideInstance(instances[i], file);
    WriteOverrideU32(file, uint32_t(rootObjects.Count()));
    for (int32_t i = 0; i < rootObjects.Count(); ++i)
        objWriteOverrideObject(rootObjects[i], file);
    return !file.HasError();
}

void objSCENE_OVERRIDES::Capture(objSCENE& scene)
{
    Clear();
    std::memcpy(stamp, scene.GetId().words, sizeof stamp);
    sceneName = scene.name;
    sceneParams = scene.params;
    camera = scene.camera;
    scene.camera = nullptr;

    for (objTEMPLATE* tpl = scene.NextTemplate(nullptr); tpl; tpl = scene.NextTemplate(tpl)) {
        if (!(tpl->flags & objTPL_FROM_SCENE))
            continue;
        auto* group = new objOVERRIDE_GROUP;
        group->name = tpl->name;
        group->params = tpl->script;
        group->affixes = tpl->affixes;
        if (tpl->extraName)
            group->extraName = *tpl->extraName;
        // The template's tables move into the group; it keeps empty ones.
        group->tables.SwapFileTables(*tpl);
        CaptureOverrideTree(group->objects, tpl->root);
        groups.Add(group);
    }
    for (objINSTANCE* inst = scene.NextInstance(nullptr); inst; inst = scene.NextInstance(inst)) {
        auto* record = new objOVERRIDE_INSTANCE;
        record->name = inst->GetName();
        record->params = inst->GetParams();
        record->affixes = inst->GetPropertyText();
        record->altName = inst->GetAltName();
        record->templateName = inst->GetTemplateName();
        inst->GetMatrix(record->matrix);
        instances.Add(record);
    }
    CaptureOverrideTree(rootObjects, scene.staticRoot);
    groups.Sort();
    instances.Sort();
}

// --- record writers --------------------------------------------------------------

void objWriteOverrideObject(const objOVERRIDE_OBJECT& record, fioFILE& file)
{
    WriteOverrideString(file, record.name);
    WriteOverrideString(file, record.affixes);
    WriteOverrideSection(file, record.params);
    WriteOverrideMatrix(file, record.matrix);
}

void objWriteOverrideInstance(const objOVERRIDE_INSTANCE& record, fioFILE& file)
{
    WriteOverrideString(file, record.name);
    WriteOverrideSection(file, record.params);
    WriteOverrideString(file, record.affixes);
    WriteOverrideString(file, record.altName);
    WriteOverrideString(file, record.templateName);
    WriteOverrideMatrix(file, record.matrix);
}

void objWriteOverrideGroup(const objOVERRIDE_GROUP& record, fioFILE& file)
{
    WriteOverrideString(file, record.name);
    WriteOverrideSection(file, record.params);
    WriteOverrideString(file, record.affixes);
    WriteOverrideString(file, record.extraName);
    WriteOverrideU32(file, uint32_t(record.objects.Count()));
    for (int32_t i = 0; i < record.objects.Count(); ++i)
        objWriteOverrideObject(record.objects[i], file);
    // Written from where they are, so that the group keeps its tables.
    record.tables.WriteObjectTracks(file);
    record.tables.WriteMaterialTable(file);
}

// --- the current set -------------------------------------------------------------

objSCENE_OVERRIDES* objGetSceneOverrides() { return gSceneOverrides; }

void objSetSceneOverrides(objSCENE_OVERRIDES* overrides)
{
    if (gSceneOverrides != overrides)
        delete gSceneOverrides;
    gSceneOverrides = overrides;
}

bool objLoadSceneOverrides(const char* scenePath)
{
    objSetSceneOverrides(nullptr);
    dsSTRING path(scenePath ? scenePath : "");
    path += "_u";
    fioFILE_DISK file;
    if (!file.Open(path.CStr(), fioFLAG_READ, 0))
        return false;
    auto* overrides = new objSCENE_OVERRIDES;
    const bool ok = overrides->Read(file);
    file.Close();
    if (!ok) {
        delete overrides;
        return false;
    }
    objSetSceneOverrides(overrides);
    return true;
}

bool objSaveSceneOverrides(const objSCENE_OVERRIDES& overrides, const char* path)
{
    fioFILE_DISK file;
    if (!path || !file.Open(path, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS, 0))
        return false;
    const bool written = overrides.Write(file);
    return file.Close() && written;
}

objSCENE_OVERRIDES* objCaptureSceneOverrides(objSCENE& scene)
{
    auto* overrides = new objSCENE_OVERRIDES;
    overrides->Capture(scene);
    return overrides;
}
