// The game's hideout geometry: the wall ("wln") kind of cover used in zero
// gravity, on top of the engine's database (engine/cover/ho_geom_db.h).
//
// hoGEOM_DB_GAME decides which objects feed which kind by their
// "geomType" ("zero_g" and "zero_g_exit" walls only, "normal_g" floors
// only, missing or any other value both), keeps the wall records in a table
// of their own, writes them ahead of the normal set in the cache (version
// 1024) and applies the edge markers of an entity's objects.
//
// hoGEOM_REC_WLN builds a wall record: every edge is validated (at least
// 0.1 long, not tilted from its twin by more than 30 degrees, and, unless
// the object is a splinter, a clear line from under the edge to one unit
// out and up from there), each end of a non-splinter record is classified
// against its neighbours (connected, outer corner, open, and the usable
// range shortened at inner corners), and invalid edges are pruned. An exit
// object ("zero_g_exit") keeps every edge valid, untested.
//
// hoEDGE_WLN measures its frames as every edge does (ho_edge.h): FrameAt(0)
// stands at end 1 with x pointing to end 0, y up over the edge and z the
// wall's outward normal.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"

// The cache version of the game's database.
inline constexpr int32_t droHO_CACHE_VERSION = 1024;

class hoEDGE_WLN : public hoEDGE {
public:
    hoEDGE_WLN(int32_t a, int32_t b, int32_t triangleIndex);
    hoEDGE_WLN(const hoEDGE_WLN& other) = default;

    // Shade 2 white; else valid and enabled blue, valid but not enabled
    // grey, invalid red (dark for a non-zero shade).
    uint32_t DebugColour(int32_t shade) const override;
    hoEDGE* Clone() const override { return new hoEDGE_WLN(*this); }

    // Enabled: the record was not touched by a marker, or the edge was marked.
    bool IsEnabled() const;
};

class hoGEOM_REC_WLN : public hoGEOM_REC {
public:
    hoGEOM_REC* Clone() const override { return new hoGEOM_REC_WLN(); }
    // The base's keys, then the exit flag for "zero_g_exit".
    void ReadProperties() override;
    uint8_t Kind() const override { return hoKIND_WLN; }
    void Build() override;
    hoEDGE* CreateEdge(int32_t a, int32_t b, int32_t triangleIndex) override;

    // The validation of one edge (the clearance test when asked).
    void ValidateEdge(hoEDGE& edge, bool clearance) const;
    // The classification of one end (0 or 1) of an edge.
    static void ClassifyEnd(hoEDGE& edge, int32_t end);
};

class hoGEOM_DB_GAME : public hoGEOM_DB {
public:
    hoGEOM_DB_GAME() = default;
    ~hoGEOM_DB_GAME() override;

    // The wall set, then the base's (normal set, templates, tail).
    void SaveCache(fioFILE& file) override;
    // The wall set, then the base's load; false when the wall set fails.
    bool LoadCache(fioFILE& file) override;
    int32_t CacheVersion() const override { return droHO_CACHE_VERSION; }
    void CollectRecords(dsVECTOR<hoGEOM_REC*>& list, uint8_t kind) override;
    bool AcceptObject(m3dOBJECT* object, uint8_t kind) override;
    hoGEOM_REC* CreateRecord(entENTITY* owner, m3dOBJECT* object, uint8_t kind, bool build) override;
    hoRECORD_TABLE& RecordTable(uint8_t kind) override;
    void AddObject(m3dOBJECT* object) override;
    void Clear() override;
    void EnableAll() override;
    void AddObjectToList(m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& list) override;
    void ApplyEdgeMarkers(m3dOBJECT* root, dsVECTOR<hoGEOM_REC*>& records) override;

    const hoRECORD_TABLE& WallTable() const { return m_wln; }

private:
    hoRECORD_TABLE m_wln;
};
