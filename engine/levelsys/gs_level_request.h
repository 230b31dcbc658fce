// A level load request: the level file to load, the transition anchor, the
// two flags and the entity filter the load applies.
//
// The request owns its entity filter and is move-only, so one filter has one
// owner whichever way the request travels: it is deleted with the request,
// on every exit of a load. Requests travel as actor message 1003 inside a
// gsLEVEL_REQUEST_MSG; the receiver moves the request out of it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"

class entENTITY;
struct m3dMATR;

// Decides which entities of the old level survive an unload and which of the
// new level end after its start. The request that holds it deletes it.
class gsENTITY_FILTER {
public:
    gsENTITY_FILTER() = default;
    gsENTITY_FILTER(const gsENTITY_FILTER&) = delete;
    gsENTITY_FILTER& operator=(const gsENTITY_FILTER&) = delete;
    virtual ~gsENTITY_FILTER() = default;

    // Asked for every entity with an instance (that the unload has not kept
    // as persistent): at the unload, true keeps the entity into the new
    // level; after the new level started, true ends it.
    virtual bool Accepts(entENTITY& entity) = 0;
    // The anchor's move from the old level to the new one, when the load
    // has one (before the new level's objects exist).
    virtual void SetTransform(const m3dMATR& transform) { (void)transform; }
    // After the new level's entities were filtered; the filter is deleted
    // next.
    virtual void Finish() {}
};

// Longest level path and anchor name, terminator excluded; longer ones are cut.
inline constexpr int gsLEVEL_REQUEST_PATH_MAX = 259;
inline constexpr int gsLEVEL_REQUEST_ANCHOR_MAX = 63;

class gsLEVEL_REQUEST {
public:
    // Kind 64, both strings empty, both flags false, no filter.
    gsLEVEL_REQUEST() = default;
    gsLEVEL_REQUEST(const gsLEVEL_REQUEST&) = delete;
    gsLEVEL_REQUEST& operator=(const gsLEVEL_REQUEST&) = delete;
    gsLEVEL_REQUEST(gsLEVEL_REQUEST&& other) noexcept;
    gsLEVEL_REQUEST& operator=(gsLEVEL_REQUEST&& other) noexcept;
    ~gsLEVEL_REQUEST();

    const char* GetLevelPath() const { return m_levelPath; }
    // Copies at most gsLEVEL_REQUEST_PATH_MAX characters (null: empty); true
    // when the whole path fitted.
    bool SetLevelPath(const char* path);
    const char* GetAnchorName() const { return m_anchorName; }
    bool SetAnchorName(const char* name);

    bool filterActive = false;
    bool notifyAfterStart = false;

    gsENTITY_FILTER* GetEntityFilter() const { return m_entityFilter; }
    // Takes ownership of the filter (null: none), deleting the one held.
    void SetEntityFilter(gsENTITY_FILTER* filter);

private:
    char m_levelPath[gsLEVEL_REQUEST_PATH_MAX + 1] = {};
    char m_anchorName[gsLEVEL_REQUEST_ANCHOR_MAX + 1] = {};
    gsENTITY_FILTER* m_entityFilter = nullptr;
};

// The data record of message 1003 to the level object and the level control:
// the actor message-data header and the request the receiver moves from.
struct gsLEVEL_REQUEST_MSG {
    iaMSG_DATA_HEADER header = {iaMSG_DATA_TAG, 0, sizeof(gsLEVEL_REQUEST_MSG)};
    gsLEVEL_REQUEST* request = nullptr;
};

// The data record of message 1079 to the level control: a header followed by
// the level path. Only the characters before the record's end are read.
struct gsLEVEL_NAME_MSG {
    iaMSG_DATA_HEADER header = {iaMSG_DATA_TAG, 0, sizeof(gsLEVEL_NAME_MSG)};
    char levelPath[260] = {};
};
