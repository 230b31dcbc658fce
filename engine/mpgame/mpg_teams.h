// The team table: which teams exist and how two of them stand to each
// other (gsTEAMS).
//
// A team is a string id. The neutral team "NEUTRAL" (gsTeamNeutralId) is
// always known and stands neutral to every team; other teams are known once
// registered (AddTeam). A relation is stored per ordered pair (SetRelation:
// both teams known, neither neutral); GetRelation answers the pair's value,
// else the reversed pair's, else 0. Relations: gsTEAM_NEUTRAL (0),
// gsTEAM_ENEMY (1), gsTEAM_FRIEND (2).
//
// Team sections (the root of "default_teams.ps", ApplySection): the array
// "RegisteredTeamIDs" of "+NAME" (register) and "-NAME" (unregister)
// entries, then per registered team a sub-section of "Teams" named by it
// with the arrays "enemy", "neutral" and "friend" of "+NAME" (set that
// relation) and "-NAME" (back to neutral when it holds that relation)
// entries. Names are looked up, never interned; entries without a sign or
// a name are skipped.
//
// gsTEAM_ID holds a team id that reads as NEUTRAL or a team of the table:
// an id the table does not know reads as NEUTRAL. It is asked when read, so
// a team stored before the table was loaded (the AI loads it with its first
// unit) reads as itself once the table has it. The answer is kept with the
// count of team-list changes it was worked out at (gsTEAMS::TeamChanges)
// and worked out again once that count moves: an id is read many times a
// frame (every candidate of every enemy choice) and the list seldom changes.
//
// gsTEAMS::StandingChanges counts every change of what a team question can
// answer: the list of teams, a relation, and any team stored in a
// gsTEAM_ID (set, made, copied over or gone). Lists worked out from teams
// (the AI's per-team enemy lists) are kept while it stands still.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"

class psSECTION;

enum : int32_t {
    gsTEAM_NEUTRAL = 0,
    gsTEAM_ENEMY = 1,
    gsTEAM_FRIEND = 2,
};

// The id of "NEUTRAL".
dsSTRID gsTeamNeutralId();

class gsTEAMS {
public:
    // A table is changed only through its members, which count the changes
    // of its list (TeamChanges): not copied or assigned over.
    gsTEAMS() = default;
    gsTEAMS(const gsTEAMS&) = delete;
    gsTEAMS& operator=(const gsTEAMS&) = delete;

    // The process-wide table (made on first use, empty).
    static gsTEAMS& Get();

    // Registers the team (once); false for the null or empty id and the
    // neutral team.
    bool AddTeam(dsSTRID team);
    // The neutral team, or a registered one.
    bool IsKnownTeam(dsSTRID team) const;
    // Stores the value (0..2) for (from, to); false, nothing stored, when
    // either team is unknown or neutral or the value is outside 0..2.
    bool SetRelation(dsSTRID from, dsSTRID to, int32_t value);
    // 0 when either team is neutral; else the value of (a, b), else of
    // (b, a), else 0.
    int32_t GetRelation(dsSTRID a, dsSTRID b) const;
    // Forgets every team and relation.
    void Clear();
    // Every pair with the team becomes neutral both ways, then the team is
    // no longer registered; false for "NEUTRAL" and unknown teams.
    bool RemoveTeam(dsSTRID team);
    // Applies a team section (above) over the table; nothing for null.
    void ApplySection(const psSECTION& section);
    // Loads "default_teams.ps" (the package's record) and applies it;
    // false, the table unchanged, when it does not load.
    bool LoadDefaults();
    // How many times any table's list of teams has changed (a team added
    // or removed, the table cleared); never 0. Relations do not count.
    static uint64_t TeamChanges() { return s_teamChanges; }
    // How many times the list of any table, a relation of any table or any
    // gsTEAM_ID's stored team has changed (above); never 0.
    static uint64_t StandingChanges() { return s_standingChanges; }
    static void NoteStandingChange() { ++s_standingChanges; }

private:
    struct RELATION {
        dsSTRID from;
        dsSTRID to;
        int32_t value;
    };
    // The index of (from, to) in m_relations; -1 when not stored.
    int32_t Find(dsSTRID from, dsSTRID to) const;

    // The list changed: both counts move.
    static void NoteListChange()
    {
        ++s_teamChanges;
        ++s_standingChanges;
    }

    std::vector<dsSTRID> m_teams;
    std::vector<RELATION> m_relations;
    static inline uint64_t s_teamChanges = 1;
    static inline uint64_t s_standingChanges = 1;
};

class gsTEAM_ID {
public:
    // Made, copied over or gone, an id counts as a stored team's change: an
    // entity's team reads otherwise once its game information comes or goes.
    gsTEAM_ID() : m_id(gsTeamNeutralId()) { gsTEAMS::NoteStandingChange(); }
    explicit gsTEAM_ID(dsSTRID team) : m_id(team) { gsTEAMS::NoteStandingChange(); }
    gsTEAM_ID(const gsTEAM_ID& other) : m_id(other.m_id) { gsTEAMS::NoteStandingChange(); }
    gsTEAM_ID& operator=(const gsTEAM_ID& other)
    {
        Set(other.m_id);
        return *this;
    }
    ~gsTEAM_ID() { gsTEAMS::NoteStandingChange(); }
    void Set(dsSTRID team)
    {
        m_id = team;
        m_readAt = 0;
        gsTEAMS::NoteStandingChange();
    }
    // The team when the table knows it, else NEUTRAL.
    dsSTRID Get() const
    {
        if (m_readAt != gsTEAMS::TeamChanges())
            Resolve();
        return m_read;
    }

private:
    void Resolve() const;

    dsSTRID m_id;
    mutable dsSTRID m_read;
    mutable uint64_t m_readAt = 0;   // 0: not worked out
};
