/*
 * Owns the cover records of a level: static ones in a table sorted by object index, those of
 * entities in instance entries, and unbound copies per template that spare later entities the
 * probing. Build fills the static table; GetGeometries makes an entity's records on first demand
 * and Update drops them once the entity has ended. SaveCache and Read pass the static table and
 * the templates through one stream, where each read mirrors its write. The recursive lock is taken
 * for the instance and template lists, while the static table is reached without it.
 */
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

// Set by the constructor, so the database made last is the current one; a destructor clears it
// only while it still points to that database.
hoGEOM_DB* gGeomDb = nullptr;

// The least bytes of a record, an edge and an edge's links in a set.
constexpr int32_t kRecordBytes = 2 + 1 + 4 + 1 + 4;
// 78 bytes, the exact sum of what WriteEdge puts: three indices, the length, three flag words, the
// usable range and twelve frame values. It has to change together with WriteEdge and ReadEdge.
constexpr int32_t kEdgeBytes = 3 * 4 + 4 + 3 * 2 + 2 * 4 + 12 * 4;
// The twin index and the two list counts, which are there even when an edge has no links.
constexpr int32_t kLinkBytes = 3 * 4;

template <class T>
void Put(fioFILE& file, T value)
{
    file.WriteSwapped(&value, int32_t(sizeof(T)), int32_t(sizeof(T)));
}

template <class T>
bool Get(fioFILE& file, T& out)
{
    // The value is read aside first, so a short read leaves out as it was.
    T value{};
    if (file.Read(&value, int32_t(sizeof(T)), int32_t(sizeof(T))) != int32_t(sizeof(T)))
        return false;
    out = value;
    return true;
}

// Refuses NaN and infinity, which would spread through later frame and range arithmetic; out
// already holds the refused value then.
bool GetFinite(fioFILE& file, float& out) { return Get(file, out) && std::isfinite(out); }

// A count of items of at least `bytes` each that the file can still hold.
bool GetCount(fioFILE& file, int32_t bytes, int32_t& out)
{
    // Bounds a damaged count before a loop allocates for it: with 780 bytes left and 78 per edge,
    // at most 10 edges pass. Dividing the bytes left avoids the overflow that multiplying the
    // count could cause.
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
    // The edge joins the record before its other fields are read, so a failed read leaves it with
    // the record and not loose.
    edge->owner = &record;
    record.edges.Push(edge);
    if (!GetFinite(file, edge->length) || !Get(file, edge->flags) || !Get(file, edge->endFlags[0]) ||
        !Get(file, edge->endFlags[1]) || !GetFinite(file, edge->usableStart) || !GetFinite(file, edge->usableEnd))
        return false;
    m3dMATR frame;
    // The stream holds three columns of each row; the fourth comes from the identity.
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
    // Links into other records (splinter groups) are not stored: they are
    // made anew when the groups are linked.
    Put(file, edge.twin ? record.IndexOfEdge(edge.twin) : int32_t(-1));
    for (const dsVECTOR<hoEDGE*>& list : edge.neighbours) {
        // The reader needs the number of links before the links themselves, so the list is walked
        // twice with the same test and the two agree.
        int32_t own = 0;
        for (const hoEDGE* neighbour : list)
            own += record.IndexOfEdge(neighbour) >= 0 ? 1 : 0;
        Put(file, own);
        for (const hoEDGE* neighbour : list)
            if (const int32_t at = record.IndexOfEdge(neighbour); at >= 0)
                Put(file, at);
    }
}

// Links are positions in the record's edge list, so every edge of the record must have been read
// before. A twin of -1 means none.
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

// A record's data after its object index: flags, protection, enabled, edges.
void WriteRecord(fioFILE& file, const hoGEOM_REC& record)
{
    Put(file, record.flags);
    Put(file, record.protection);
    Put(file, record.enabled);
    Put(file, record.edges.Count());
    for (const hoEDGE* edge : record.edges)
        WriteEdge(file, *edge);
}

bool ReadRecord(fioFILE& file, hoGEOM_REC& record)
{
    int32_t edges = 0;
    // The chain stops at the first failure, since any field after it would be read from the wrong
    // place in the stream.
    bool ok = Get(file, record.flags) && GetFinite(file, record.protection) && Get(file, record.enabled) &&
              GetCount(file, kEdgeBytes, edges);
    for (int32_t e = 0; ok && e < edges; ++e)
        ok = ReadEdge(file, record);
    return ok;
}

void WriteRecordLinks(fioFILE& file, const hoGEOM_REC& record)
{
    for (const hoEDGE* edge : record.edges)
        WriteLinks(file, record, *edge);
}

bool ReadRecordLinks(fioFILE& file, hoGEOM_REC& record)
{
    // Refuses early when the rest of the file cannot hold even empty links, 12 bytes for each
    // edge.
    if (file.GetBytesLeft() / kLinkBytes < record.edges.Count())
        return false;
    for (hoEDGE* edge : record.edges)
        if (!ReadLinks(file, record, *edge))
            return false;
    return true;
}

void DeleteRecords(dsVECTOR<hoGEOM_REC*>& records)
{
    for (hoGEOM_REC* record : records)
        delete record;
    records.Clear();
}

// The entity's collision object with that index; null when none.
m3dOBJECT* SubObjectByIndex(const entENTITY* entity, int16_t index)
{
    const int32_t count = gsEngineIface->GetEntitySubObjectCount(entity);
    m3dOBJECT* const* objects = gsEngineIface->GetEntitySubObjects(entity);
    for (int32_t i = 0; objects && i < count; ++i)
        if (objects[i] && gsEngineIface->GetObjectIndex(objects[i]) == index)
            return objects[i];
    return nullptr;
}

// A name's bytes: a 4-byte length (at most 1024), then the characters.
constexpr int32_t kMaxNameBytes = 1024;

void PutName(fioFILE& file, const dsSTRING& name)
{
    Put(file, int32_t(name.Length()));
    file.Write(name.CStr(), name.Length());
}

bool GetName(fioFILE& file, dsSTRING& out)
{
    int32_t length = 0;
    if (!Get(file, length) || length < 0 || length > kMaxNameBytes || length > file.GetBytesLeft())
        return false;
    // One byte longer than the longest name and filled with zeros, so the text is terminated at
    // any accepted length.
    char text[kMaxNameBytes + 1] = {};
    if (file.Read(text, length, 1) != length || std::memchr(text, 0, size_t(length)))
        return false;   // short, or a NUL inside the name
    out = dsSTRING(text);
    return true;
}

// GetGeometries hands out references, so its empty answer needs a list that outlives the call.
const dsVECTOR<hoGEOM_REC*> kNoRecords;

}   // namespace

hoGEOM_DB* hoGetGeomDb() { return gGeomDb; }

// --- hoRECORD_TABLE ---------------------------------------------------------------------------

void hoRECORD_TABLE::Insert(hoGEOM_REC* record)
{
    // Finds the first position whose index is not below the new one. With indices 2, 5, 9 a new 5
    // ends at position 1 and replaces, a new 6 ends at position 2 and goes in between.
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
        // The table owns its records, so a replaced one is deleted here; the same record inserted
        // again must survive.
        if (m_records[low] != record)
            delete m_records[low];
        m_records[low] = record;
        // Each change of content takes a new generation, the mark by which data derived from the
        // table can be told to be out of date.
        m_generation = NextGeneration();
        return;
    }
    m_records.Insert(low, record);
    m_generation = NextGeneration();
}

// The binary search relies on the order Insert keeps, so a record's objectIndex must not change
// while it is in the table.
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
    m_generation = NextGeneration();
}

void hoRECORD_TABLE::Swap(hoRECORD_TABLE& other)
{
    std::swap(m_records, other.m_records);
    // Both tables have new content now, so both need a new mark; swapping the old marks along
    // would not show the change.
    m_generation = NextGeneration();
    other.m_generation = NextGeneration();
}

uint64_t hoRECORD_TABLE::NextGeneration()
{
    // One counter serves all tables, so a number is never given out twice, not even to two
    // different tables.
    static uint64_t last = 0;
    return ++last;
}

// --- entries ----------------------------------------------------------------------------------

hoINSTANCE_ENTRY::hoINSTANCE_ENTRY() : handle(gsEngineIface->NewEntityRef()) {}

hoINSTANCE_ENTRY::~hoINSTANCE_ENTRY()
{
    DeleteRecords(records);
    gsEngineIface->DeleteEntityRef(handle);
}

// Update takes a null here as the sign that the entity has ended.
entENTITY* hoINSTANCE_ENTRY::Entity() const { return gsEngineIface->GetEntityRef(handle); }

hoTEMPLATE_ENTRY::~hoTEMPLATE_ENTRY() { DeleteRecords(records); }

// --- hoGEOM_DB --------------------------------------------------------------------------------

hoGEOM_DB::hoGEOM_DB()
{
    gGeomDb = this;
    hoSetHideoutGeometry(this);
}

hoGEOM_DB::~hoGEOM_DB()
{
    ClearInstances();
    ClearTemplates();
    // Templates read but not yet taken over by Read are owned by this list alone.
    for (hoTEMPLATE_ENTRY* entry : m_pendingTemplates)
        delete entry;
    m_normal.DeleteAll();
    if (gGeomDb == this)
        gGeomDb = nullptr;
    if (hoGetHideoutGeometry() == this)
        hoSetHideoutGeometry(nullptr);
}

void hoGEOM_DB::Build()
{
    // The static table itself is not emptied here; it keeps one record per object index, so an
    // object added again replaces its old record.
    m_removedNameGroups.Clear();
    m_scriptSplinterGroups.Clear();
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
    // Called for its side effect: the first request for an entity makes its records and keeps
    // them.
    while (entENTITY* entity = gsEngineIface->NextEntity(&cursor))
        GetGeometries(entity);
}

// An ended entity's entry answers null, so a null argument would match it; GetGeometries turns
// null away before coming here. The caller holds the lock.
hoINSTANCE_ENTRY* hoGEOM_DB::FindInstance(const entENTITY* entity) const
{
    for (hoINSTANCE_ENTRY* entry : m_instances)
        if (entry->Entity() == entity)
            return entry;
    return nullptr;
}

hoTEMPLATE_ENTRY* hoGEOM_DB::FindTemplateEntry(const dsSTRING& name) const
{
    for (hoTEMPLATE_ENTRY* entry : m_templates)
        if (entry->name == name)
            return entry;
    return nullptr;
}

const hoTEMPLATE_ENTRY* hoGEOM_DB::FindTemplateEntry(const char* name) const
{
    // The lock ends with the return, so the entry stays good only until the templates are cleared
    // or one of the same name is read in.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return name ? FindTemplateEntry(dsSTRING(name)) : nullptr;
}

const dsVECTOR<hoGEOM_REC*>& hoGEOM_DB::AddInstance(entENTITY* entity, dsVECTOR<hoGEOM_REC*>& records)
{
    hoINSTANCE_ENTRY* entry = new hoINSTANCE_ENTRY();
    gsEngineIface->SetEntityRef(entry->handle, entity);
    entry->name = dsSTRING(gsEngineIface->GetEntityInstanceName(entity));
    // The pointers move to the entry and the caller's list is emptied, so each record has one
    // owner.
    entry->records.Assign(records);
    records.Clear();
    m_instances.Push(entry);
    // The reference points into the heap-made entry, so it survives growth of m_instances and ends
    // when Update or ClearInstances deletes the entry.
    return entry->records;
}

// Takes the first of three ways that fits: the entity's existing entry, copies of its template's
// records, or fresh records probed from its sub-objects. Only the last one adds to the template
// cache.
const dsVECTOR<hoGEOM_REC*>& hoGEOM_DB::GetGeometries(entENTITY* entity)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!entity)
        return kNoRecords;
    if (const hoINSTANCE_ENTRY* entry = FindInstance(entity))
        return entry->records;
    const dsSTRING templateName(gsEngineIface->GetTemplateName(gsEngineIface->GetEntityTemplate(entity)));
    dsVECTOR<hoGEOM_REC*> records;
    // An entity without a template name never uses the cache; it goes on to the probing below.
    if (const hoTEMPLATE_ENTRY* cached = templateName.Length() > 0 ? FindTemplateEntry(templateName) : nullptr) {
        // Copies of the template's records: the same edge ids, no probes.
        for (const hoGEOM_REC* source : cached->records)
            if (m3dOBJECT* object = SubObjectByIndex(entity, source->objectIndex))
                records.Push(source->CloneForInstance(entity, object));
        // No entry is made for an entity without records, so the next call looks at it afresh.
        if (records.IsEmpty())
            return kNoRecords;
        const dsVECTOR<hoGEOM_REC*>& list = AddInstance(entity, records);
        hoLinkSplinterGroup(list);
        if (templateName == hoDOWNWARD_TEMPLATE)
            hoMarkDownwardEdges(*list[0]);
        return list;
    }
    const int32_t count = gsEngineIface->GetEntitySubObjectCount(entity);
    m3dOBJECT* const* objects = gsEngineIface->GetEntitySubObjects(entity);
    for (int32_t i = 0; objects && i < count; ++i)
        if (objects[i])
            AddObjectToList(objects[i], records);
    if (records.IsEmpty())
        return kNoRecords;
    const dsVECTOR<hoGEOM_REC*>& list = AddInstance(entity, records);
    // The cached way above applies no markers, so their effect has to be in the records before
    // these are cloned for the template.
    ApplyEdgeMarkers(gsEngineIface->GetEntityRootObject(entity), const_cast<dsVECTOR<hoGEOM_REC*>&>(list));
    if (templateName.Length() > 0 && !gsEngineIface->IsDynamic(entity)) {
        hoTEMPLATE_ENTRY* entry = new hoTEMPLATE_ENTRY();
        entry->name = templateName;
        // The copies are bound to no entity and no object; a later entity of the template gets its
        // own clones of them, matched by object index.
        for (const hoGEOM_REC* record : list)
            entry->records.Push(record->CloneForInstance(nullptr, nullptr));
        m_templates.Push(entry);
    }
    // Links join the records of this one entity, so they are made only after the template copies
    // have been taken.
    hoLinkSplinterGroup(list);
    // Done after the cloning and repeated on the cached way, so every instance gets its marks
    // itself. Only the first record of the list is marked.
    if (templateName == hoDOWNWARD_TEMPLATE)
        hoMarkDownwardEdges(*list[0]);
    return list;
}

void hoMarkDownwardEdges(hoGEOM_REC& record)
{
    // Within 20 degrees of straight down.
    const float limit = std::cos(20.0f * 3.14159265f / 180.0f);
    record.flags |= hoREC_MARKED;
    for (hoEDGE* edge : record.edges) {
        const m3dV up = hoMatrixRow(edge->LocalFrame(), 1);
        // Scaling the limit by the length saves normalizing. An up axis of (0, -1, 0.3) needs
        // about 0.98 and passes with 1; (0, -1, 0.5) needs about 1.05 and fails. The axis is the
        // local one, so how the entity stands in the world plays no part.
        const bool down = -up.y >= limit * up.Length();
        // The flag is cleared on the other edges as well, so marking a record again gives the same
        // result.
        edge->flags = uint16_t(down ? edge->flags | hoEDGE_MARKED : edge->flags & ~hoEDGE_MARKED);
    }
}

void hoGEOM_DB::EntityRecords(dsVECTOR<hoGEOM_REC*>& out) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (const hoINSTANCE_ENTRY* entry : m_instances)
        for (hoGEOM_REC* record : entry->records)
            out.Push(record);
}

void hoGEOM_DB::DumpRefs(dsVECTOR<hoREF_LINE>& live, dsVECTOR<hoREF_LINE>& orphans)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (const hoINSTANCE_ENTRY* entry : m_instances) {
        const char* name = entry->name.Length() > 0 ? entry->name.CStr() : "<unknown>";
        // An ended entity's entry stays in the list until Update finds its records unheld; until
        // then they are reported as orphans.
        const bool alive = entry->Entity() != nullptr;
        for (hoGEOM_REC* record : entry->records) {
            hoREF_LINE line;
            line.geometry = record;
            line.text = dsStrFormat("%s %s refs=%i", name, record->Kind() == hoKIND_NORMAL ? "1G" : "0G",
                                    int(record->refCount.load() - 1));
            (alive ? live : orphans).Push(line);
        }
    }
}

void hoGEOM_DB::ClearInstances()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Goes without looking at the records' reference counts; Update is the way that waits for
    // them.
    for (hoINSTANCE_ENTRY* entry : m_instances)
        delete entry;
    m_instances.Clear();
}

void hoGEOM_DB::ClearTemplates()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (hoTEMPLATE_ENTRY* entry : m_templates)
        delete entry;
    m_templates.Clear();
}

bool hoGEOM_DB::Read(fioFILE& file)
{
    // The static tables are read into empty ones; the old ones come back
    // when the stream is refused.
    hoRECORD_TABLE saved[hoKIND_WLN + 1];
    // RecordTable here answers m_normal for every kind, and such repeats are skipped so that
    // m_normal is handled once. Otherwise the restoring loop below would swap the old records back
    // in, then out again, and delete them.
    for (uint8_t kind = hoKIND_NORMAL; kind <= hoKIND_WLN; ++kind)
        if (kind == hoKIND_NORMAL || &RecordTable(kind) != &m_normal)
            saved[kind].Swap(RecordTable(kind));
    m_loaded = false;
    const bool ok = LoadCache(file);
    for (uint8_t kind = hoKIND_NORMAL; kind <= hoKIND_WLN; ++kind)
        if (kind == hoKIND_NORMAL || &RecordTable(kind) != &m_normal) {
            if (!ok)
                RecordTable(kind).Swap(saved[kind]);
            // After a good read this holds the old records, after a refused one and the swap back
            // whatever was read before the failure; either way they are no longer needed.
            saved[kind].DeleteAll();
        }
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (hoTEMPLATE_ENTRY* entry : m_pendingTemplates) {
        // When the engine wants no template cache the templates are dropped, but the read still
        // counts as good.
        if (!ok || !gsEngineIface->TemplateCacheWanted()) {
            delete entry;
            continue;
        }
        // A template from the stream replaces the one of the same name, so a name is in the list
        // once.
        for (int32_t i = 0; i < m_templates.Count(); ++i)
            if (m_templates[i]->name == entry->name) {
                delete m_templates[i];
                m_templates.Erase(i);
                break;
            }
        m_templates.Push(entry);
    }
    m_pendingTemplates.Clear();
    if (ok) {
        // The stream keeps no links between records: splinters link anew.
        dsVECTOR<hoGEOM_REC*> normal;
        for (hoGEOM_REC* record : m_normal)
            normal.Push(record);
        hoLinkSplinterGroupsByName(normal);
    }
    m_loaded = ok;
    return ok;
}

void hoGEOM_DB::SaveCache(fioFILE& file)
{
    // The stream has no index of its parts; LoadCache must read the same three in the same order.
    WriteSet(file, m_normal, hoKIND_NORMAL);
    WriteTemplates(file);
    SaveCacheTail(file);
}

bool hoGEOM_DB::LoadCache(fioFILE& file)
{
    return ReadSet(file, m_normal, hoKIND_NORMAL) && ReadTemplates(file) && LoadCacheTail(file);
}

void hoGEOM_DB::SaveCacheTail(fioFILE&) {}

// The default tail writes nothing, so there is nothing to read and nothing that can fail.
bool hoGEOM_DB::LoadCacheTail(fioFILE&) { return true; }

void hoGEOM_DB::CollectRecords(dsVECTOR<hoGEOM_REC*>& list, uint8_t kind)
{
    // Static records are added for the normal kind only; for another kind just the entities'
    // records are looked through.
    if (kind == hoKIND_NORMAL)
        for (hoGEOM_REC* record : m_normal)
            if (record->IsValid())
                list.Push(record);
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (const hoINSTANCE_ENTRY* entry : m_instances)
        for (hoGEOM_REC* record : entry->records)
            if (IsKind(record, kind) && record->IsValid())
                list.Push(record);
}

void hoGEOM_DB::RecordsNear(const m3dV& point, float margin, uint8_t kind, dsVECTOR<hoGEOM_REC*>& out)
{
    dsVECTOR<hoGEOM_REC*> records;
    if (kind == hoKIND_NORMAL) {
        // The grid is built again only when the table has changed. It answers positions in
        // m_normal, so a grid from before a change would name other records.
        if (!m_normalGrid.IsCurrent(m_normal))
            m_normalGrid.Build(m_normal);
        m_normalGrid.Near(point, margin, m_nearScratch);
        for (int32_t i : m_nearScratch)
            if (m_normal.At(i)->IsValid())
                out.Push(m_normal.At(i));
        // Records of entities are not in the grid; they are gathered here and tested one by one at
        // the end.
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        for (const hoINSTANCE_ENTRY* entry : m_instances)
            for (hoGEOM_REC* record : entry->records)
                if (IsKind(record, kind) && record->IsValid())
                    records.Push(record);
    } else {
        CollectRecords(records, kind);
    }
    for (hoGEOM_REC* record : records)
        if (hoRecordNear(*record, point, margin))
            out.Push(record);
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
    // With build false the record gets no edges from probing; the stream readers fill them in
    // afterwards.
    record->Attach(owner, object, build);
    return record;
}

hoRECORD_TABLE& hoGEOM_DB::RecordTable(uint8_t) { return m_normal; }

void hoGEOM_DB::AddObject(m3dOBJECT* object)
{
    // A null owner marks the record as belonging to the static level.
    if (AcceptObject(object, hoKIND_NORMAL))
        m_normal.Insert(CreateRecord(nullptr, object, hoKIND_NORMAL, true));
}

void hoGEOM_DB::Clear()
{
    ClearInstances();
    ClearTemplates();
    m_removedNameGroups.Clear();
    m_scriptSplinterGroups.Clear();
    m_normal.DeleteAll();
    m_loaded = false;
    m_built = false;
}

void hoGEOM_DB::SplinterGroupOf(const hoGEOM_REC* record, dsVECTOR<hoGEOM_REC*>& out)
{
    out.Clear();
    if (!record)
        return;
    // All records of an entity form its group; once the entity has ended the group is empty.
    if (record->hasOwner) {
        if (entENTITY* owner = record->OwnerEntity())
            out.Assign(GetGeometries(owner));
        return;
    }
    // Searched from the newest group back, so an object put into several groups by script belongs
    // to the last one.
    for (int32_t g = m_scriptSplinterGroups.Count() - 1; g >= 0; --g) {
        const dsVECTOR<int16_t>& indices = m_scriptSplinterGroups[g];
        bool holds = false;
        // The index alone is not enough: the table must hold this very record under it, or a
        // record that was replaced or never was in the table would pass.
        for (const int16_t index : indices)
            holds = holds || (index == record->objectIndex && m_normal.Find(index) == record);
        if (!holds)
            continue;
        for (const int16_t index : indices)
            if (hoGEOM_REC* member = m_normal.Find(index))
                out.Push(member);
        return;
    }
    dsSTRING name;
    if (!record->Object() || !hoSplinterGroupName(record->Object()->GetName(), name))
        return;
    // Once a group has been taken out by name, none of its members finds the others through the
    // name any more.
    for (const dsSTRING& removed : m_removedNameGroups)
        if (removed == name)
            return;
    for (hoGEOM_REC* other : m_normal) {
        dsSTRING otherName;
        // The names are compared only for records flagged as splinters, so another object with a
        // fitting name stays out.
        if ((other->flags & hoREC_SPLINTER) && other->Object() &&
            hoSplinterGroupName(other->Object()->GetName(), otherName) && otherName == name)
            out.Push(other);
    }
}

void hoGEOM_DB::RemoveNameGroup(const hoGEOM_REC* record)
{
    dsSTRING name;
    if (!record || !record->Object() || !hoSplinterGroupName(record->Object()->GetName(), name))
        return;
    for (const dsSTRING& removed : m_removedNameGroups)
        if (removed == name)
            return;
    m_removedNameGroups.Push(name);
}

void hoGEOM_DB::KeepScriptSplinterGroup(const dsVECTOR<hoGEOM_REC*>& group)
{
    dsVECTOR<int16_t> indices;
    for (const hoGEOM_REC* record : group) {
        // The name group goes for each member, also for those of entities, so the script's
        // grouping replaces the one by name.
        RemoveNameGroup(record);
        // Indices are kept instead of pointers, so a record replaced in the table is found again
        // as the new one. Records of entities have no place in that table and are left out.
        if (!record->hasOwner && record->objectIndex >= 0 && m_normal.Find(record->objectIndex) == record)
            indices.Push(record->objectIndex);
    }
    if (!indices.IsEmpty())
        m_scriptSplinterGroups.Push(indices);
}

void hoGEOM_DB::EnableAll()
{
    for (hoGEOM_REC* record : m_normal)
        record->enabled = 1;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (const hoINSTANCE_ENTRY* entry : m_instances)
        for (hoGEOM_REC* record : entry->records)
            record->enabled = 1;
}

void hoGEOM_DB::InsertSorted(dsVECTOR<hoGEOM_REC*>& list, hoGEOM_REC* record)
{
    int32_t at = 0;
    for (; at < list.Count(); ++at) {
        const hoGEOM_REC* other = list[at];
        // Records of equal kind and index are passed over before the loop ends, so the same
        // pointer is met first and not listed twice. A different record with equal keys goes
        // behind them.
        if (other == record)
            return;
        // Sorted by kind, then by object index: index 7 of a lower kind comes before index 2 of a
        // higher one.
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
    // An ended instance's records go together, once no reference holds any.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    int32_t to = 0;
    for (int32_t i = 0; i < m_instances.Count(); ++i) {
        hoINSTANCE_ENTRY* entry = m_instances[i];
        bool free = entry->Entity() == nullptr;
        // A count of 1 is a record that no one outside the entry holds. One held record keeps the
        // whole entry, because its records are linked to each other.
        for (const hoGEOM_REC* record : entry->records)
            free = free && record->refCount.load() <= 1;
        if (free)
            delete entry;
        else
            m_instances[to++] = entry;
    }
    m_instances.Truncate(to);
}

void hoGEOM_DB::LevelReset(int32_t mode)
{
    if (mode != 1)
        return;
    // With the scene frozen the static records and templates stay and are only enabled again,
    // while the entities' records go. Otherwise everything is dropped, and the database counts as
    // neither built nor loaded.
    if (gsEngineIface->IsSceneFrozen()) {
        EnableAll();
        ClearInstances();
        return;
    }
    Clear();
}

void hoGEOM_DB::WriteSet(fioFILE& file, const hoRECORD_TABLE& table, uint8_t kind)
{
    Put(file, CacheVersion());
    Put(file, kind);
    Put(file, table.Count());
    for (const hoGEOM_REC* record : table) {
        Put(file, record->objectIndex);
        WriteRecord(file, *record);
    }
    // The links of a set follow all its records, unlike those of a template, which follow each
    // record directly.
    for (const hoGEOM_REC* record : table)
        WriteRecordLinks(file, *record);
}

bool hoGEOM_DB::ReadSet(fioFILE& file, hoRECORD_TABLE& table, uint8_t kind)
{
    // The table is emptied before anything is checked, so a refused stream leaves it empty; Read
    // keeps the old content aside for this reason.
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
        // In sceneless mode no object is looked up and records are made without one; otherwise an
        // index the level has no object for refuses the set.
        m3dOBJECT* object = ok && !m_sceneless ? gsEngineIface->GetObjectByIndex(index, nullptr) : nullptr;
        if (!ok || index < 0 || (!object && !m_sceneless) || table.Find(index)) {
            ok = false;   // no such object, or an index twice
            break;
        }
        hoGEOM_REC* record = CreateRecord(nullptr, object, kind, false);
        // Set from the stream, as a sceneless record has no object to take it from, and set before
        // Insert, which sorts by it.
        record->objectIndex = index;
        read.Push(record);
        ok = ReadRecord(file, *record);
        if (ok)
            table.Insert(record);
    }
    // The links lie in the order in which the records were written, so they are read through this
    // list and not through the table, which sorts by index.
    for (int32_t i = 0; ok && i < read.Count(); ++i)
        ok = ReadRecordLinks(file, *read[i]);
    if (!ok) {
        // Records read so far are in the table (it owns them) but for the
        // one that failed before its insertion.
        for (hoGEOM_REC* record : read)
            if (table.Find(record->objectIndex) != record)
                delete record;
        table.DeleteAll();
        return false;
    }
    return true;
}

void hoGEOM_DB::WriteTemplates(fioFILE& file)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Put(file, m_templates.Count());
    for (const hoTEMPLATE_ENTRY* entry : m_templates) {
        // The record count goes before the name, as ReadTemplates checks the count against the
        // bytes left first.
        Put(file, entry->records.Count());
        PutName(file, entry->name);
        for (const hoGEOM_REC* record : entry->records) {
            Put(file, record->Kind());
            Put(file, record->objectIndex);
            WriteRecord(file, *record);
            WriteRecordLinks(file, *record);
        }
        gsEngineIface->WriteTemplateRecord(&file, gsEngineIface->FindTemplate(entry->name.CStr()));
    }
}

bool hoGEOM_DB::ReadTemplates(fioFILE& file)
{
    // The least bytes of a template (its record count, name length and an
    // empty own record: count and checksum) and of one of its records.
    constexpr int32_t kTemplateBytes = 4 + 4 + 4 + 4;
    // The kind byte and the 12 bytes of a record without edges.
    constexpr int32_t kTemplateRecordBytes = 1 + kRecordBytes;
    int32_t count = 0;
    if (!GetCount(file, kTemplateBytes, count))
        return false;
    for (int32_t t = 0; t < count; ++t) {
        hoTEMPLATE_ENTRY* entry = new hoTEMPLATE_ENTRY();
        m_pendingTemplates.Push(entry);   // Read deletes it on a refusal
        int32_t records = 0;
        if (!GetCount(file, kTemplateRecordBytes, records) || !GetName(file, entry->name) || entry->name.Length() == 0)
            return false;
        for (int32_t r = 0; r < records; ++r) {
            uint8_t kind = 0;
            int16_t index = -1;
            if (!Get(file, kind) || (kind != hoKIND_NORMAL && kind != hoKIND_WLN) || !Get(file, index) || index < 0)
                return false;
            hoGEOM_REC* record = CreateRecord(nullptr, nullptr, kind, false);
            // Marks a template's record as an entity's, though it is bound to none yet.
            record->hasOwner = 1;
            record->objectIndex = index;
            // Handed to the entry before its data is read, so that deleting the pending entry also
            // deletes a half-read record.
            entry->records.Push(record);
            // CreateRecord chooses what it makes; when that is not the stored kind, the stream is
            // refused.
            if (record->Kind() != kind || !ReadRecord(file, *record) || !ReadRecordLinks(file, *record))
                return false;
        }
        // The template's own record: a cut one refuses the stream; one the
        // template no longer matches (its geometry changed since) drops
        // that template's records, which would no longer fit its instances.
        const int32_t own = gsEngineIface->ReadTemplateRecord(&file, gsEngineIface->FindTemplate(entry->name.CStr()));
        if (own < 0)
            return false;
        if (own == 0) {
            // The entry was pushed last in this same turn, so Pop removes exactly it, and Read
            // does not delete it a second time. The other templates go on being read.
            m_pendingTemplates.Pop();
            delete entry;
        }
    }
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
            // An object that answers to both values counts as enabling; one with any other marker
            // type goes into neither list.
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
        // A kind without a table of its own answers m_normal, whose records would otherwise be
        // listed twice.
        if (kind != hoKIND_NORMAL && &table == &m_normal)
            continue;
        for (hoGEOM_REC* record : table)
            out.Push(record);
    }
    EntityRecords(out);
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
    // The first record of the kind wins, static ones before those of entities.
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
    // Splits at the first slash of either sort: "crate01/lid" gives an instance name of 7
    // characters and the object name "lid".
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
            // The length must match as well, since comparing just the first 7 characters would
            // also accept "crate012".
            match = owner && std::strlen(instance) == instanceLength &&
                    std::strncmp(instance, name, instanceLength) == 0 && std::strcmp(objectName, slash + 1) == 0;
        } else if (owner) {
            // A name without a slash fits every record of the kind that the entity has, whatever
            // the object is called.
            match = std::strcmp(gsEngineIface->GetEntityInstanceName(owner), name) == 0;
        } else {
            // hasOwner tells a static record from one whose entity has ended: the latter has no
            // owner to ask either, but must not match by its object name.
            match = !record->hasOwner && std::strcmp(objectName, name) == 0;
        }
        if (match)
            out.Push(record);
    }
}
