// hoGEOM_DB: the generic hideout-geometry database, the cover system's
// hoHIDEOUT_GEOMETRY (ho_geometry.h). It turns every collision object with
// the property block "cdt_hideout_geometry" into geometry records
// (hoGEOM_REC), keeps the level's static records in a table per kind by
// the 16-bit object index and the records of entities' objects in a list
// of their own, and writes the static sets into the level's cache.
//
// Cache: per set, the format version (CacheVersion), the kind byte, the
// record count, then each record's object index and data (flags,
// protection, enabled, its edges), then a second pass with each record's
// links (twins and neighbours as edge positions). The cache is outside
// input: a version or kind that differs, a count beyond the bytes left, an
// object index no static object has, a link to no edge or a float that is
// not finite refuses the set, and the database is built anew.
//
// The constructor records the database as the singleton (hoGetGeomDb) and
// as the hideout geometry; the destructor forgets both.
//
// Reference flag: while it is set, edge references count uses on their
// records (ho_edge.h). Level end clears it before the level reset.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_geometry.h"
#include "engine/ds/ds_vector.h"

class entENTITY;
class fioFILE;
class hoGEOM_REC;
class m3dOBJECT;

// A table of records of one kind by object index, kept sorted by index
// (one record per index; the table owns its records).
class hoRECORD_TABLE {
public:
    hoRECORD_TABLE() = default;
    hoRECORD_TABLE(const hoRECORD_TABLE&) = delete;
    hoRECORD_TABLE& operator=(const hoRECORD_TABLE&) = delete;
    ~hoRECORD_TABLE() { DeleteAll(); }

    // Inserts under the record's object index; a record already there is
    // deleted and replaced.
    void Insert(hoGEOM_REC* record);
    hoGEOM_REC* Find(int16_t objectIndex) const;
    void DeleteAll();
    int32_t Count() const { return m_records.Count(); }
    hoGEOM_REC* At(int32_t i) const { return m_records[i]; }
    hoGEOM_REC* const* begin() const { return m_records.begin(); }
    hoGEOM_REC* const* end() const { return m_records.end(); }

private:
    dsVECTOR<hoGEOM_REC*> m_records;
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
    // Adds the objects of every entity not yet present, with their owner,
    // and applies the entity's edge markers.
    void CollectObjects() override;
    void Write(fioFILE& file) override { SaveCache(file); }
    // LoadCache; on failure every record goes (the geometry is then built).
    bool Read(fioFILE& file) override;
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
    // Kind 1: the object has the block "cdt_hideout_geometry".
    virtual bool AcceptObject(m3dOBJECT* object, uint8_t kind);
    // A new record of the kind (the base makes normal records), attached
    // and, when asked, built; the caller owns it.
    virtual hoGEOM_REC* CreateRecord(entENTITY* owner, m3dOBJECT* object, uint8_t kind, bool build);
    virtual hoRECORD_TABLE& RecordTable(uint8_t kind);
    // A static object: its normal record into the normal table.
    virtual void AddObject(m3dOBJECT* object);
    // Deletes every record; clears the loaded and built flags.
    virtual void Clear();
    // Enables every record.
    virtual void EnableAll();
    // An entity's object: its records, with the owner, into the list,
    // sorted by kind then object index.
    virtual void AddObjectToList(m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& list);
    // The edge markers below an object group's root (nothing here).
    virtual void ApplyEdgeMarkers(m3dOBJECT* root, dsVECTOR<hoGEOM_REC*>& records);
    // The per-frame update: entity records whose owner ended go.
    virtual void Update();
    // Level end (mode 1): every record goes.
    virtual void LevelReset(int32_t mode);

    // Writes a set: version, kind, count, the records, their links.
    void WriteSet(fioFILE& file, const hoRECORD_TABLE& table, uint8_t kind);
    // Reads a set into the table (emptied first); false, the table empty,
    // on anything it refuses (see the top). Sets the loaded flag.
    bool ReadSet(fioFILE& file, hoRECORD_TABLE& table, uint8_t kind);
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

    bool IsReferenceFlagSet() const { return m_referenceFlag; }
    void SetReferenceFlag(bool on) { m_referenceFlag = on; }
    const hoRECORD_TABLE& NormalTable() const { return m_normal; }
    const dsVECTOR<hoGEOM_REC*>& EntityRecords() const { return m_entityRecords; }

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

private:
    hoRECORD_TABLE m_normal;
    dsVECTOR<hoGEOM_REC*> m_entityRecords;   // owned
};

// The database singleton; null while there is none.
hoGEOM_DB* hoGetGeomDb();

// The records of a kind a name designates, from the database singleton: a
// name with "/" or "\" is an entity's instance name and an object name,
// else an entity's instance name or a static object's name; an empty name
// designates nothing.
void hoFindRecordsByName(const char* name, uint8_t kind, dsVECTOR<hoGEOM_REC*>& out);
