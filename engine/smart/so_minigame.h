// A smart object's minigame use points: the places from which a unit in a
// close fight hands over to the object's scripted close-combat interaction
// (the melee behaviour's minigame, engine/ai/ai_bhv_melee.h).
//
// A use point names the smart-object entry its user takes ({group, name}),
// the object that places it (a weak reference: empty for the smart object
// itself) and where it stands. The list keeps, per point, whether the
// object refuses a new user there (taken, or switched off by its script).
//
// smtMINIGAME_HOST is what a smart object offers the AI for it: its points,
// the refusal test and the user test. The smart-object code makes its
// objects hosts and installs the resolver that turns a script object into
// the host it stands for (smtSetMinigameResolver); until one is installed
// no script object resolves.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class iaIACTOR;

struct smtUSE_POINT {
    dsWEAK_REF<iaIACTOR> place;   // empty: the smart object itself
    dsSTRID group;                // the entry's group (empty: any)
    dsSTRID name;                 // the entry's name
    m3dV position = {0.0f, 0.0f, 0.0f};

    // An empty reference or one whose object lives; false once the placing
    // object has gone.
    bool IsLive() const { return place.IsNull() || place.IsAlive(); }
    // The same entry: group and name equal.
    bool SameEntry(const smtUSE_POINT& other) const { return group == other.group && name == other.name; }
};

class smtMINIGAME_POINTS {
public:
    // Appends the point (not refused); its index. A point of an entry
    // already listed replaces that one and keeps its index and refusal.
    int32_t Add(const smtUSE_POINT& point);
    void Clear() { m_points.Clear(); }
    int32_t Count() const { return m_points.Count(); }
    const smtUSE_POINT& Point(int32_t index) const { return m_points[index].point; }
    // Appends every point to out, in list order.
    void GetPoints(dsVECTOR<smtUSE_POINT>& out) const;
    // The point's refusal by index; an index outside the list does nothing.
    void SetRefused(int32_t index, bool refused);
    // Whether the entry of the point refuses a new user; a point not in the
    // list refuses.
    bool Refuses(const smtUSE_POINT& point) const;

private:
    struct ENTRY {
        smtUSE_POINT point;
        bool refused = false;
    };
    int32_t Find(const smtUSE_POINT& point) const;
    dsVECTOR<ENTRY> m_points;
};

class smtMINIGAME_HOST {
public:
    smtMINIGAME_HOST() = default;
    virtual ~smtMINIGAME_HOST() = default;
    smtMINIGAME_HOST(const smtMINIGAME_HOST&) = delete;
    smtMINIGAME_HOST& operator=(const smtMINIGAME_HOST&) = delete;

    // Whether the host still stands for a smart object in the level.
    virtual bool IsValid() const { return true; }
    // The minigame use points, appended in list order.
    virtual void GetMinigamePoints(dsVECTOR<smtUSE_POINT>& out) const { m_minigame.GetPoints(out); }
    // Whether the point refuses a new user now.
    virtual bool RefusesUsePoint(const smtUSE_POINT& point) const { return m_minigame.Refuses(point); }
    // Whether the user may use the point's entry; every user may here.
    virtual bool AdmitsUser(const smtUSE_POINT& point, const iaIACTOR* user) const
    {
        (void)point;
        (void)user;
        return true;
    }

    smtMINIGAME_POINTS& Minigame() { return m_minigame; }
    const smtMINIGAME_POINTS& Minigame() const { return m_minigame; }

private:
    smtMINIGAME_POINTS m_minigame;
};

// Turns a script object into the minigame host it stands for; empty for
// none.
using smtMINIGAME_RESOLVER = dsSHARED_PTR<smtMINIGAME_HOST> (*)(const sslOBJ_REF& object);
// Installs the resolver (null: none; nothing resolves).
void smtSetMinigameResolver(smtMINIGAME_RESOLVER resolver);
// The host of the script object through the installed resolver; empty for
// a null object, without a resolver or when it resolves nothing.
dsSHARED_PTR<smtMINIGAME_HOST> smtMinigameFromScript(const sslOBJ_REF& object);
