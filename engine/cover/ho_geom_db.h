// hoGEOM_DB: the generic hideout-geometry database, the cover system's
// hoHIDEOUT_GEOMETRY (ho_geometry.h). It turns every collision object with
// the property block "cdt_hideout_geometry" into geometry records
// (hoGEOM_REC). It keeps three collections:
// - the level's static records, a table per kind by 16-bit object index;
// - the per-instance map: the records of each entity's instance, with the
//   instance name (GetGeometries);
// - the per-template cache: template-level copies of the records of the
//   first still instance of each template (by template name), which later
//   instances of the template get as copies (same edge ids, no extraction
//   and no probes). Instances that move (IsDynamic) are not cached.
// A recursive lock guards the per-instance map and the template cache.
//
// Cache stream: per static set, the format number (CacheVersion: 24 here),
// the kind byte, the record count, then each record's object index and data
// (flags, protection, enabled, its edges), then a second pass with each
// record's links (twins and neighbours as edge positions). Then the
// template part: the template count; per template its record count, its
// name, per record the kind byte, the object index, data and links, then
// the template's own record (gsENGINE_IFACE::WriteTemplateRecord: the
// geometry signature of the template found by that name). A template that
// no longer matches its own record loses its read records (the rest of the
// stream is taken).
// The cache is outside input: a format or kind that differs, a count beyond
// the bytes left, an object index no static object has, a link to no edge,
// a twin naming itself or a float that is not finite refuses the whole
// stream: Read answers false with the loaded flag clear and the static
// tables and template cache as they were.
//
// The constructor records the database as the singleton (hoGetGeomDb) and
// as the hideout geometry; the destructor forgets both.
//
// Reference flag: while it is set, edge references count uses on their
// records (ho_edge.h). Level end clears it before the level reset. An
// instance that ends keeps its records until no reference holds them; the
// next Update frees them.
//
// Main thread only, but for GetGeometries and the maps it touches.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/cover/ho_geometry.h"
#include "engine/cover/ho_record_grid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class entENTITY;
class fioFILE;
class hoGEOM_REC;
class m3dOBJECT;
struct gsENTITY_REF;

// A table of records of one kind by object index, kept sorted by index
// (one record per index; the table owns its records).
class hoRECORD_TABLE {
public:
    hoRECORD_TABLE() : m_generation(NextGeneration()) {}
    hoRECORD_TABLE(const hoRECORD_TABLE&) = delete;
    hoRECORD_TABLE& operator=(const hoRECORD_TABLE&) = delete;
    ~hoRECORD_TABLE() { DeleteAll(); }

    // Inserts under the record's object index; a record already there is
    // deleted and replaced.
    void Insert(hoGEOM_REC* record);
    hoGEOM_REC* Find(int16_t objectIndex) const;
    void DeleteAll();
    void Swap(hoRECORD_TABLE& other);
    int32_t Count() const { return m_records.Count(); }
    hoGEOM_REC* At(int32_t i) const { return m_records[i]; }
    hoGEOM_REC* const* begin() const { return m_records.begin(); }
    hoGEOM_REC* const* end() const { return m_records.end(); }
    // A stamp of the table's present records, new (program-wide) after
    // every change of them: an index made for one stamp is stale after.
    uint64_t Generation() const { return m_generation; }

private:
    static uint64_t NextGeneration();

    dsVECTOR<hoGEOM_REC*> m_records;
    uint64_t m_generation;
};

// One line of DumpRefs: a record and "NAME 1G refs=N" (its instance's name or
// "<unknown>", the kind label, the reference count less the record's own).
struct hoREF_LINE {
    hoGEOM_REC* geometry = nullptr;
    dsSTRING text;
};

// The records of one placed instance (owned), its weak link and name.
struct hoINSTANCE_ENTRY {
    hoINSTANCE_ENTRY();
    hoINSTANCE_ENTRY(const hoINSTANCE_ENTRY&) = delete;
    hoINSTANCE_ENTRY& operator=(const hoINSTANCE_ENTRY&) = delete;
    ~hoINSTANCE_ENTRY();
    entENTITY* Entity() const;

    gsENTITY_REF* handle = nullptr;
    dsSTRING name;
    dsVECTOR<hoGEOM_REC*> records;
};

// The template whose instances' first record has its downward edges
// marked (hoMarkDownwardEdges) whenever GetGeometries makes the list.
inline constexpr const char* hoDOWNWARD_TEMPLATE = "hideout_0g_static_balk_02__balk_act";
// The record gets hoREC_MARKED; each edge whose local up axis lies within
// 20 degrees of straight down (-y of its object) gets hoEDGE_MARKED, the
// others lose it.
void hoMarkDownwardEdges(hoGEOM_REC& record);

// The template-level copies of one template (owned), by template name.
struct hoTEMPLATE_ENTRY {
    hoTEMPLATE_ENTRY() = default;
    hoTEMPLATE_ENTRY(const hoTEMPLATE_ENTRY&) = delete;
    hoTEMPLATE_ENTRY& operator=(const hoTEMPLATE_ENTRY&) = delete;
    ~hoTEMPLATE_ENTRY();

    dsSTRING name;
    dsVECTOR<hoGEOM_REC*> records;
};

class hoGEOM_DB : public hoHIDEOUT_GEOMETRY {
public:
    static constexpr int32_t CACHE_VERSION = 24;

    hoGEOM_DB();
    ~hoGEOM_DB() override;

    // --- hoHIDEOUT_GEOMETRY ---
    // Adds every object of the level's static world (AddObject), links the
    // splinter groups by name (ho_splinter.h); sets the built flag.
    void Build() override;
    // GetGeometries for every entity (so every still template is cached
    // once).
    void CollectObjects() override;
    void Write(fioFILE& file) override { SaveCache(file); }
    // LoadCache into empty static tables; on success they replace the old
    // ones and the read templates join the template cache (when the engine
    // wants them kept); on failure everything read goes and the old tables
    // stay, with the loaded flag clear.
    bool Read(fioFILE& file) override;

    // The records of an entity's instance, under the lock: the per-instance
    // entry; else copies of the template's cached records; else the records
    // of its collision objects (AddObjectToList, then ApplyEdgeMarkers),
    // cached for the template unless the instance moves. A new list of
    // hoDOWNWARD_TEMPLATE has its first record's downward edges marked. An
    // instance without records gets a shared empty list, never null, and
    // nothing is kept.
    const dsVECTOR<hoGEOM_REC*>& GetGeometries(entENTITY* entity);
    // For every per-instance record, its line, into `live` while the
    // instance exists, else into `orphans`.
    void DumpRefs(dsVECTOR<hoREF_LINE>& live, dsVECTOR<hoREF_LINE>& orphans);
    // The splinter group of a record into out (emptied first): the records
    // of its instance while its owner lives; else the static records of the
    // last kept script group holding it; else those of its name group
    // (hoSplinterGroupName) unless that group was removed; empty for none.
    void SplinterGroupOf(const hoGEOM_REC* record, dsVECTOR<hoGEOM_REC*>& out);
    // Removes the name group of the record's object name until the next
    // build or clear.
    void RemoveNameGroup(const hoGEOM_REC* record);
    // Keeps the static records of a script's splinter group as one group
    // (by their object indices) until the next build or clear; their name
    // groups are removed.
    void KeepScriptSplinterGroup(const dsVECTOR<hoGEOM_REC*>& group);
    // Deletes every per-instance record / every template-level copy.
    void ClearInstances();
    void ClearTemplates();
    int32_t InstanceCount() const { return m_instances.Count(); }
    int32_t TemplateCount() const { return m_templates.Count(); }
    const hoTEMPLATE_ENTRY* TemplateAt(int32_t i) const { return m_templates[i]; }
    // The template-level copies of a template; null when none.
    const hoTEMPLATE_ENTRY* FindTemplateEntry(const char* name) const;
    bool IsLoaded() const override { return m_loaded; }
    bool IsBuilt() const override { return m_built; }

    // --- the operations a game database extends ---
    // The normal set, then the tail.
    virtual void SaveCache(fioFILE& file);
    // The normal set, then the tail; false at the first failure.
    virtual bool LoadCache(fioFILE& file);
    virtual int32_t CacheVersion() const { return CACHE_VERSION; }
    // Kind 1: every usable normal record; then, for any kind, the entity
    // records of that kind.
    virtual void CollectRecords(dsVECTOR<hoGEOM_REC*>& list, uint8_t kind);
    // The records of the kind whose edges' bounds, grown by margin, hold
    // the point, in CollectRecords order: kind 1's static records through
    // the grid index (hoRECORD_GRID, rebuilt when the table changed), the
    // others by CollectRecords.
    void RecordsNear(const m3dV& point, float margin, uint8_t kind, dsVECTOR<hoGEOM_REC*>& out);
    // Kind 1: the object has the block "cdt_hideout_geometry".
    virtual bool AcceptObject(m3dOBJECT* object, uint8_t kind);
    // A new record of the kind (the base makes normal records), attached
    // and, when asked, built; the caller owns it.
    virtual hoGEOM_REC* CreateRecord(entENTITY* owner, m3dOBJECT* object, uint8_t kind, bool build);
    virtual hoRECORD_TABLE& RecordTable(uint8_t kind);
    // A static object: its normal record into the normal table.
    virtual void AddObject(m3dOBJECT* object);
    // Deletes every record (static, per instance, per template); clears the
    // loaded and built flags.
    virtual void Clear();
    // Enables every record.
    virtual void EnableAll();
    // An entity's object: its records, with the owner, into the list,
    // sorted by kind then object index.
    virtual void AddObjectToList(m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& list);
    // The edge markers below an object group's root (nothing here).
    virtual void ApplyEdgeMarkers(m3dOBJECT* root, dsVECTOR<hoGEOM_REC*>& records);
    // The per-frame update: the records of an instance that ended go once
    // every one of them has a reference count of at most 1.
    virtual void Update();
    // Level end (mode 1): when the scene is frozen the static records stay
    // (all enabled), else every record goes; the per-instance and template
    // records go in every case.
    virtual void LevelReset(int32_t mode);

    // Writes a set: version, kind, count, the records, their links.
    void WriteSet(fioFILE& file, const hoRECORD_TABLE& table, uint8_t kind);
    // Reads a set into the table (emptied first); false, the table empty,
    // on anything it refuses (see the top).
    bool ReadSet(fioFILE& file, hoRECORD_TABLE& table, uint8_t kind);
    // The template part: writes the template cache / reads it into the
    // pending list Read commits.
    void WriteTemplates(fioFILE& file);
    bool ReadTemplates(fioFILE& file);
    // The marker objects among the owner's children: block
    // "cdt_hideout_geometry_marker" with "markerType" "enable edge" or
    // "disable edge".
    void CollectMarkers(dsVECTOR<m3dOBJECT*>& enable, dsVECTOR<m3dOBJECT*>& disable, entENTITY* owner);
    // Every record of an object, of any kind (static and entity ones).
    void RecordsOfObject(const m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& out);
    // The record of an object of a kind; null when none.
    hoGEOM_REC* RecordOf(const m3dOBJECT* object, uint8_t kind);
    // Every record of every kind, static first.
    void AllRecords(dsVECTOR<hoGEOM_REC*>& out);

    // Without a scene (tools reading a cache by itself), static records are
    // read with their object index and no object.
    void SetSceneless(bool on) { m_sceneless = on; }

    bool IsReferenceFlagSet() const { return m_referenceFlag; }
    void SetReferenceFlag(bool on) { m_referenceFlag = on; }
    const hoRECORD_TABLE& NormalTable() const { return m_normal; }
    // Every per-instance record, in map order.
    void EntityRecords(dsVECTOR<hoGEOM_REC*>& out) const;

protected:
    // What follows the record sets (nothing yet); false when unreadable.
    virtual void SaveCacheTail(fioFILE& file);
    virtual bool LoadCacheTail(fioFILE& file);
    // Inserts into a list sorted by kind, then object index; a record
    // already in the list is not inserted again.
    static void InsertSorted(dsVECTOR<hoGEOM_REC*>& list, hoGEOM_REC* record);
    // Whether the object's property text has the block.
    static bool HasGeometryBlock(const m3dOBJECT* object);

    bool m_loaded = false;
    bool m_built = false;
    bool m_referenceFlag = false;
    bool m_sceneless = false;

private:
    hoINSTANCE_ENTRY* FindInstance(const entENTITY* entity) const;
    hoTEMPLATE_ENTRY* FindTemplateEntry(const dsSTRING& name) const;
    // Enters the list for the entity (the entry owns the records).
    const dsVECTOR<hoGEOM_REC*>& AddInstance(entENTITY* entity, dsVECTOR<hoGEOM_REC*>& records);

    hoRECORD_TABLE m_normal;
    hoRECORD_GRID m_normalGrid;
    std::vector<int32_t> m_nearScratch;
    dsVECTOR<hoINSTANCE_ENTRY*> m_instances;          // owned
    dsVECTOR<hoTEMPLATE_ENTRY*> m_templates;          // owned
    dsVECTOR<hoTEMPLATE_ENTRY*> m_pendingTemplates;   // read, not yet committed
    dsVECTOR<dsSTRING> m_removedNameGroups;
    dsVECTOR<dsVECTOR<int16_t>> m_scriptSplinterGroups;   // static object indices
    mutable std::recursive_mutex m_lock;
};

// The database singleton; null while there is none.
hoGEOM_DB* hoGetGeomDb();

// The records of a kind a name designates, from the database singleton: a
// name with "/" or "\" is an entity's instance name and an object name,
// else an entity's instance name or a static object's name; an empty name
// designates nothing.
void hoFindRecordsByName(const char* name, uint8_t kind, dsVECTOR<hoGEOM_REC*>& out);
