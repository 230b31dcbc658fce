#include "engine/cover/ho_geom_db.h"

#include <cmath>
#include <cstring>

#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_splinter.h"
#include "engine/fio/fio_file.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"

namespace {

hoGEOM_DB* gGeomDb = nullptr;

// The least bytes of a record, an edge and an edge's links in a set.
constexpr int32_t kRecordBytes = 2 + 1 + 4 + 1 + 4;
constexpr int32_t kEdgeBytes = 3 * 4 + 4 + 3 * 2 + 2 * 4 + 12 * 4;
constexpr int32_t kLinkBytes = 3 * 4;

template <class T>
void Put(fioFILE& file, T value)
{
    file.WriteSwapped(&value, int32_t(sizeof(T)), int32_t(sizeof(T)));
}

template <class T>
bool Get(fioFILE& file, T& out)
{
    T value{};
    if (file.Read(&value, int32_t(sizeof(T)), int32_t(sizeof(T))) != int32_t(sizeof(T)))
        return false;
    out = value;
    return true;
}

bool GetFinite(fioFILE& file, float& out) { return Get(file, out) && std::isfinite(out); }

// A count of items of at least `bytes` each that the file can still hold.
bool GetCount(fioFILE& file, int32_t bytes, int32_t& out)
{
    return Get(file, out) && out >= 0 && out <= file.GetBytesLeft() / bytes;
}

void WriteEdge(fioFILE& file, const hoEDGE& edge)
{
    Put(file, edge.vertexA);
    Put(file, edge.vertexB);
    Put(file, edge.triangle);
    Put(file, edge.length);
    Put(file, edge.flags);
    Put(file, edge.endFlags[0]);
    Put(file, edge.endFlags[1]);
    Put(file, edge.usableStart);
    Put(file, edge.usableEnd);
    const m3dMATR& frame = edge.LocalFrame();
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 3; ++column)
            Put(file, frame.m[row][column]);
}

bool ReadEdge(fioFILE& file, hoGEOM_REC& record)
{
    int32_t a = 0, b = 0, triangle = 0;
    if (!Get(file, a) || !Get(file, b) || !Get(file, triangle))
        return false;
    hoEDGE* edge = record.CreateEdge(a, b, triangle);
    edge->owner = &record;
    record.edges.Push(edge);
    if (!GetFinite(file, edge->length) || !Get(file, edge->flags) || !Get(file, edge->endFlags[0]) ||
        !Get(file, edge->endFlags[1]) || !GetFinite(file, edge->usableStart) || !GetFinite(file, edge->usableEnd))
        return false;
    m3dMATR frame;
    frame.SetIdentity();
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 3; ++column)
            if (!GetFinite(file, frame.m[row][column]))
                return false;
    edge->SetLocalFrame(frame);
    return true;
}

void WriteLinks(fioFILE& file, const hoGEOM_REC& record, const hoEDGE& edge)
{
    Put(file, edge.twin ? record.IndexOfEdge(edge.twin) : int32_t(-1));
    for (const dsVECTOR<hoEDGE*>& list : edge.neighbours) {
        Put(file, list.Count());
        for (const hoEDGE* neighbour : list)
            Put(file, record.IndexOfEdge(neighbour));
    }
}

bool ReadLinks(fioFILE& file, hoGEOM_REC& record, hoEDGE& edge)
{
    const int32_t count = record.edges.Count();
    int32_t twin = 0;
    if (!Get(file, twin) || twin < -1 || twin >= count || (twin >= 0 && record.edges[twin] == &edge))
        return false;   // a twin is another edge
    edge.twin = twin >= 0 ? record.edges[twin] : nullptr;
    for (dsVECTOR<hoEDGE*>& list : edge.neighbours) {
        int32_t links = 0;
        if (!GetCount(file, 4, links))
            return false;
        for (int32_t i = 0; i < links; ++i) {
            int32_t index = 0;
            if (!Get(file, index) || index < 0 || index >= count)
                return false;
            list.Push(record.edges[index]);
        }
    }
    return true;
}

bool IsKind(const hoGEOM_REC* record, uint8_t kind) { return record && record->Kind() == kind; }

}   // namespace

hoGEOM_DB* hoGetGeomDb() { return gGeomDb; }

// --- hoRECORD_TABLE ---------------------------------------------------------------------------

void hoRECORD_TABLE::Insert(hoGEOM_REC* record)
{
    int32_t low = 0;
    int32_t high = m_records.Count();
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        if (m_records[middle]->objectIndex < record->objectIndex)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < m_records.Count() && m_records[low]->objectIndex == record->objectIndex) {
        if (m_records[low] != record)
            delete m_records[low];
        m_records[low] = record;
        return;
    }
    m_records.Insert(low, record);
}

hoGEOM_REC* hoRECORD_TABLE::Find(int16_t objectIndex) const
{
    int32_t low = 0;
    int32_t high = m_records.Count();
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        if (m_records[middle]->objectIndex < objectIndex)
            low = middle + 1;
        else
            high = middle;
    }
    return low < m_records.Count() && m_records[low]->objectIndex == objectIndex ? m_records[low] : nullptr;
}

void hoRECORD_TABLE::DeleteAll()
{
    for (hoGEOM_REC* record : m_records)
        delete record;
    m_records.Clear();
}

// --- hoGEOM_DB --------------------------------------------------------------------------------

hoGEOM_DB::hoGEOM_DB()
{
    gGeomDb = this;
    hoSetHideoutGeometry(this);
}

hoGEOM_DB::~hoGEOM_DB()
{
    for (hoGEOM_REC* record : m_entityRecords)
        delete record;
    m_entityRecords.Clear();
    m_normal.DeleteAll();
    if (gGeomDb == this)
        gGeomDb = nullptr;
    if (hoGetHideoutGeometry() == this)
        hoSetHideoutGeometry(nullptr);
}

void hoGEOM_DB::Build()
{
    if (lvlSTATIC_WORLD* world = gsEngineIface->GetStaticWorld())
        for (int32_t i = 0; i < world->GetObjectCount(); ++i)
            if (m3dOBJECT* object = world->GetObject(i))
                AddObject(object);
    // Splinters of one name group cover as one.
    dsVECTOR<hoGEOM_REC*> normal;
    for (hoGEOM_REC* record : m_normal)
        normal.Push(record);
    hoLinkSplinterGroupsByName(normal);
    m_built = true;
}

void hoGEOM_DB::CollectObjects()
{
    int32_t cursor = 0;
    while (entENTITY* entity = gsEngineIface->NextEntity(&cursor)) {
        bool present = false;
        for (const hoGEOM_REC* record : m_entityRecords)
            present = present || record->OwnerEntity() == entity;
        if (present)
            continue;
        dsVECTOR<hoGEOM_REC*> records;
        const int32_t count = gsEngineIface->GetEntitySubObjectCount(entity);
        m3dOBJECT* const* objects = gsEngineIface->GetEntitySubObjects(entity);
        for (int32_t i = 0; objects && i < count; ++i)
            if (objects[i])
                AddObjectToList(objects[i], records);
        // Listed first: the markers' searches find the entity's edges.
        for (hoGEOM_REC* record : records)
            m_entityRecords.Push(record);
        if (!records.IsEmpty())
            ApplyEdgeMarkers(gsEngineIface->GetEntityRootObject(entity), records);
    }
}

bool hoGEOM_DB::Read(fioFILE& file)
{
    Clear();
    if (LoadCache(file)) {
        m_loaded = true;
        return true;
    }
    Clear();
    return false;
}

void hoGEOM_DB::SaveCache(fioFILE& file)
{
    WriteSet(file, m_normal, hoKIND_NORMAL);
    SaveCacheTail(file);
}

bool hoGEOM_DB::LoadCache(fioFILE& file) { return ReadSet(file, m_normal, hoKIND_NORMAL) && LoadCacheTail(file); }

void hoGEOM_DB::SaveCacheTail(fioFILE&) {}

bool hoGEOM_DB::LoadCacheTail(fioFILE&) { return true; }

void hoGEOM_DB::CollectRecords(dsVECTOR<hoGEOM_REC*>& list, uint8_t kind)
{
    if (kind == hoKIND_NORMAL)
        for (hoGEOM_REC* record : m_normal)
            if (record->IsValid())
                list.Push(record);
    for (hoGEOM_REC* record : m_entityRecords)
        if (IsKind(record, kind) && record->IsValid())
            list.Push(record);
}

bool hoGEOM_DB::HasGeometryBlock(const m3dOBJECT* object)
{
    if (!object)
        return false;
    gsPARAM_TABLE* table = gsEngineIface->NewParamTable(object);
    const bool has = gsEngineIface->SelectParamBlock(table, hoGEOMETRY_BLOCK);
    gsEngineIface->DeleteParamTable(table);
    return has;
}

bool hoGEOM_DB::AcceptObject(m3dOBJECT* object, uint8_t kind)
{
    return kind == hoKIND_NORMAL && HasGeometryBlock(object);
}

hoGEOM_REC* hoGEOM_DB::CreateRecord(entENTITY* owner, m3dOBJECT* object, uint8_t kind, bool build)
{
    (void)kind;
    hoGEOM_REC* record = new hoGEOM_REC();
    record->Attach(owner, object, build);
    return record;
}

hoRECORD_TABLE& hoGEOM_DB::RecordTable(uint8_t) { return m_normal; }

void hoGEOM_DB::AddObject(m3dOBJECT* object)
{
    if (AcceptObject(object, hoKIND_NORMAL))
        m_normal.Insert(CreateRecord(nullptr, object, hoKIND_NORMAL, true));
}

void hoGEOM_DB::Clear()
{
    for (hoGEOM_REC* record : m_entityRecords)
        delete record;
    m_entityRecords.Clear();
    m_normal.DeleteAll();
    m_loaded = false;
    m_built = false;
}

void hoGEOM_DB::EnableAll()
{
    for (hoGEOM_REC* record : m_normal)
        record->enabled = 1;
    for (hoGEOM_REC* record : m_entityRecords)
        record->enabled = 1;
}

void hoGEOM_DB::InsertSorted(dsVECTOR<hoGEOM_REC*>& list, hoGEOM_REC* record)
{
    int32_t at = 0;
    for (; at < list.Count(); ++at) {
        const hoGEOM_REC* other = list[at];
        if (other == record)
            return;
        if (other->Kind() > record->Kind() ||
            (other->Kind() == record->Kind() && other->objectIndex > record->objectIndex))
            break;
    }
    list.Insert(at, record);
}

void hoGEOM_DB::AddObjectToList(m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& list)
{
    if (AcceptObject(object, hoKIND_NORMAL))
        InsertSorted(list, CreateRecord(gsEngineIface->GetObjectEntity(object), object, hoKIND_NORMAL, true));
}

void hoGEOM_DB::ApplyEdgeMarkers(m3dOBJECT*, dsVECTOR<hoGEOM_REC*>&) {}

void hoGEOM_DB::Update()
{
    // An ended entity's records go once no reference holds them.
    int32_t to = 0;
    for (int32_t i = 0; i < m_entityRecords.Count(); ++i) {
        hoGEOM_REC* record = m_entityRecords[i];
        if (!record->IsValid() && record->refCount.load() <= 1)
            delete record;
        else
            m_entityRecords[to++] = record;
    }
    m_entityRecords.Truncate(to);
}

void hoGEOM_DB::LevelReset(int32_t mode)
{
    if (mode == 1)
        Clear();
}

void hoGEOM_DB::WriteSet(fioFILE& file, const hoRECORD_TABLE& table, uint8_t kind)
{
    Put(file, CacheVersion());
    Put(file, kind);
    Put(file, table.Count());
    for (const hoGEOM_REC* record : table) {
        Put(file, record->objectIndex);
        Put(file, record->flags);
        Put(file, record->protection);
        Put(file, record->enabled);
        Put(file, record->edges.Count());
        for (const hoEDGE* edge : record->edges)
            WriteEdge(file, *edge);
    }
    for (const hoGEOM_REC* record : table)
        for (const hoEDGE* edge : record->edges)
            WriteLinks(file, *record, *edge);
}

bool hoGEOM_DB::ReadSet(fioFILE& file, hoRECORD_TABLE& table, uint8_t kind)
{
    table.DeleteAll();
    int32_t version = 0;
    uint8_t storedKind = 0;
    int32_t count = 0;
    if (!Get(file, version) || version != CacheVersion() || !Get(file, storedKind) || storedKind != kind ||
        !GetCount(file, kRecordBytes, count))
        return false;
    dsVECTOR<hoGEOM_REC*> read;
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        int16_t index = 0;
        ok = Get(file, index);
        m3dOBJECT* object = ok ? gsEngineIface->GetObjectByIndex(index, nullptr) : nullptr;
        if (!object || table.Find(index)) {   // no such object, or an index twice
            ok = false;
            break;
        }
        hoGEOM_REC* record = CreateRecord(nullptr, object, kind, false);
        read.Push(record);
        int32_t edges = 0;
        ok = Get(file, record->flags) && GetFinite(file, record->protection) && Get(file, record->enabled) &&
             GetCount(file, kEdgeBytes, edges);
        for (int32_t e = 0; ok && e < edges; ++e)
            ok = ReadEdge(file, *record);
        if (ok)
            table.Insert(record);
    }
    for (int32_t i = 0; ok && i < read.Count(); ++i) {
        hoGEOM_REC& record = *read[i];
        if (file.GetBytesLeft() / kLinkBytes < record.edges.Count()) {
            ok = false;
            break;
        }
        for (hoEDGE* edge : record.edges)
            if (ok)
                ok = ReadLinks(file, record, *edge);
    }
    if (!ok) {
        // Records read so far are in the table (it owns them) but for the
        // one that failed before its insertion.
        for (hoGEOM_REC* record : read)
            if (table.Find(record->objectIndex) != record)
                delete record;
        table.DeleteAll();
        return false;
    }
    m_loaded = true;
    return true;
}

void hoGEOM_DB::CollectMarkers(dsVECTOR<m3dOBJECT*>& enable, dsVECTOR<m3dOBJECT*>& disable, entENTITY* owner)
{
    const int32_t count = gsEngineIface->GetEntitySubObjectCount(owner);
    m3dOBJECT* const* objects = gsEngineIface->GetEntitySubObjects(owner);
    for (int32_t i = 0; objects && i < count; ++i) {
        m3dOBJECT* object = objects[i];
        if (!object)
            continue;
        gsPARAM_TABLE* table = gsEngineIface->NewParamTable(object);
        if (gsEngineIface->SelectParamBlock(table, hoMARKER_BLOCK)) {
            if (gsEngineIface->HasParamValue(table, "markerType", "enable edge"))
                enable.Push(object);
            else if (gsEngineIface->HasParamValue(table, "markerType", "disable edge"))
                disable.Push(object);
        }
        gsEngineIface->DeleteParamTable(table);
    }
}

void hoGEOM_DB::AllRecords(dsVECTOR<hoGEOM_REC*>& out)
{
    for (uint8_t kind = hoKIND_NORMAL; kind <= hoKIND_WLN; ++kind) {
        hoRECORD_TABLE& table = RecordTable(kind);
        if (kind != hoKIND_NORMAL && &table == &m_normal)
            continue;
        for (hoGEOM_REC* record : table)
            out.Push(record);
    }
    for (hoGEOM_REC* record : m_entityRecords)
        out.Push(record);
}

void hoGEOM_DB::RecordsOfObject(const m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& out)
{
    dsVECTOR<hoGEOM_REC*> all;
    AllRecords(all);
    for (hoGEOM_REC* record : all)
        if (object && record->Object() == object)
            out.Push(record);
}

hoGEOM_REC* hoGEOM_DB::RecordOf(const m3dOBJECT* object, uint8_t kind)
{
    dsVECTOR<hoGEOM_REC*> found;
    RecordsOfObject(object, found);
    for (hoGEOM_REC* record : found)
        if (record->Kind() == kind)
            return record;
    return nullptr;
}

// --- names ------------------------------------------------------------------------------------

void hoFindRecordsByName(const char* name, uint8_t kind, dsVECTOR<hoGEOM_REC*>& out)
{
    hoGEOM_DB* db = hoGetGeomDb();
    if (!db || !name || !*name)
        return;
    const char* slash = std::strpbrk(name, "/\\");
    dsVECTOR<hoGEOM_REC*> all;
    db->AllRecords(all);
    for (hoGEOM_REC* record : all) {
        if (record->Kind() != kind)
            continue;
        const entENTITY* owner = record->OwnerEntity();
        const char* objectName = gsEngineIface->GetObjectName(record->Object());
        bool match = false;
        if (slash) {
            const size_t instanceLength = size_t(slash - name);
            const char* instance = owner ? gsEngineIface->GetEntityInstanceName(owner) : "";
            match = owner && std::strlen(instance) == instanceLength &&
                    std::strncmp(instance, name, instanceLength) == 0 && std::strcmp(objectName, slash + 1) == 0;
        } else if (owner) {
            match = std::strcmp(gsEngineIface->GetEntityInstanceName(owner), name) == 0;
        } else {
            match = !record->hasOwner && std::strcmp(objectName, name) == 0;
        }
        if (match)
            out.Push(record);
    }
}
