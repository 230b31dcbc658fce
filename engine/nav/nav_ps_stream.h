// The "Navigation" section of parameter-script text as a navigation data
// stream (nav_data_io.h).
//
// Layout: "Navigation" / "WayPoints" / "array" holds one section per
// waypoint ("name", "pos" read only, "matrix" as 16 floats, "distReach",
// "radiusHO", "flags", "towermanStrength", "refObject", "dirToRefObj",
// "dirToHOPlane"); "Navigation" / "NavSystems" / "array" one per nav system
// ("name", "isStatic", "isUnblockable", "edges": groups of "from" and "to",
// each edge "id", "state" and "customData" {"smartObjName", "lenMul"}).
// Edge ends are positions in the waypoint array. The writer leaves out
// defaults and writes a two-way edge once, from its smaller end; the reader
// cuts names to 127 characters, fills a short "matrix" from the identity,
// and drops an edge whose end names no loaded waypoint.
#pragma once

#include "engine/nav/nav_data_io.h"
#include "engine/ps/ps_section.h"

class navPS_STREAM : public navDATA_STREAM {
public:
    // Over the caller's root section (not owned; saving writes into it).
    explicit navPS_STREAM(psSECTION* root) : m_root(root) {}

    void BeginSave() override;
    void SaveWayPoints(navDATA_IO_STATE& state) override;
    void SaveNavSystems(navDATA_IO_STATE& state) override;
    void LoadWayPoints(navDATA_IO_STATE& state) override;
    void LoadNavSystems(navDATA_IO_STATE& state) override;

    // One waypoint entry read into `out` (defaults first); its name.
    static void ReadWayPoint(const psSECTION& entry, navWP_DESC& out);
    static psSECTION WriteWayPoint(const navWP_DESC& desc);

protected:
    psSECTION* m_root;
};

// The same over a parameter-script file of its own: loading reads the file
// (nothing, failed, when it does not load or has no "Navigation"), saving writes the file (nothing, and no
// error, when it does not open).
class navPS_FILE_STREAM : public navPS_STREAM {
public:
    explicit navPS_FILE_STREAM(const char* fileName);

    void EndSave() override;
    void BeginLoad() override;

    // The file failed to load or to save.
    bool Failed() const { return m_failed; }
    bool HasFault() const override { return m_failed; }

private:
    dsSTRING m_fileName;
    psSECTION m_section;
    bool m_failed = false;
};
