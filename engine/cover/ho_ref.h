// hoREF: a hideout named by a level script: a cover geometry, or a point
// (a static object without collision geometry, such as a marker) from
// which the nearest cover edge is searched; and the cover script functions that use
// it ("HOSetOnlyPos", "HOMakeLow", the script splinter group).
//
// Names are those of hoFindRecordsByName ("instance", "instance/object" or
// a static object's name); a name with a leading '/' or '\' names a static
// object. For an instance the geometry of the kind without
// "disableForPlayer" is taken first, else the first of the kind.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/ds/ds_vector.h"

class hideout_sys;
class hoGEOM_REC;
struct hoEDGE_QUERY;
class m3dOBJECT;

class hoREF {
public:
    // Resolves the name for the kind; false (an invalid reference) when it
    // names nothing.
    bool Resolve(const char* name, uint8_t kind);
    bool IsValid() const { return m_geometry || m_point; }
    // A point: a named object without cover geometry.
    bool IsPoint() const { return !m_geometry && m_point; }
    hoGEOM_REC* GetGeometry() const { return m_geometry; }
    // The named object of a point; null for a geometry.
    m3dOBJECT* GetPoint() const { return IsPoint() ? m_point : nullptr; }
    // The place on the nearest edge: the query from the point's matrix (its
    // frame set there, of the query's type), or among the geometry's
    // object's edges (its search object set). The hideout system runs it
    // (FindByQuery: the search of the query's type for the system's
    // hideouts, wall searches in the game); without one the engine's
    // search of the query's kind (hoFindEdgeOfKind). Empty when none.
    hoEDGE_REF GetEdgePoint(const hoEDGE_QUERY& query, hideout_sys* system) const;
    // The same for a fresh search record of that query type framed at the
    // named object's matrix, without a hideout system.
    hoEDGE_REF GetEdgePoint(uint8_t mode) const;

private:
    hoGEOM_REC* m_geometry = nullptr;
    m3dOBJECT* m_point = nullptr;
    uint8_t m_kind = 0;
};

// "HOSetOnlyPos(name, isSet)": pins the usable range of the edge the name
// finds (GetEdgePoint(4)) to the found place, or gives it back the range
// of the default search record (not one a script set).
void hoSetOnlyPos(const char* name, bool isSet);
// "HOMakeLow(name, isLow)": sets or clears the low flag of every edge of the
// named geometry, or of the edge a named point finds.
void hoMakeLow(const char* name, bool isLow);
// The script splinter group: emptied by "HOSplintersGroupStart", a named
// geometry appended by "HOAddSplinter" (with or without a start); when not
// empty, "HOSplintersGroupEnd" has the database keep it in place of its
// geometries' name groups, links it as one group and empties it.
void hoSplintersGroupStart();
void hoAddSplinter(const char* name);
void hoSplintersGroupEnd();
const dsVECTOR<hoGEOM_REC*>& hoScriptSplinterGroup();

// Adds the five script functions to the script system's global class
// (once); false without a script system.
bool hoRegisterCoverScriptFunctions();
