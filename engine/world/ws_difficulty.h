// The difficulty system "difficulty_sys": one actor (under "iactor", update
// priority 70) that scripts and native code ask for tuning values that
// depend on the chosen difficulty level.
//
// Its class description holds two tables from value name to one float per
// level: "diffMap" for ordinary play and "coopDiffMap" for co-operative
// play (the event-manager variable "IsCoop"). Class section:
//
//   diffMap     { NAME { values = [v0 v1 v2 ...] } ... }
//   coopDiffMap { NAME { values = [...] } ... }
//
// The level count comes from the inherited "diffMap" first, else from the
// first "values" array read; every entry then holds exactly one value per
// level, 0.0 where its array is short or an element is no number, the
// extra elements of a longer array dropped. A derived class's entry
// replaces that name and keeps the other inherited ones. Script functions on
// the class: "SetDifficultyLevel(idx : int, playerID : int = 0)",
// "GetDifficultyLevel(playerID : int = 0) : int" and "GetValue(name:
// string, playerID : int = 0) : float"; playerID is read and not used (one
// level for every player). A call with too few arguments does nothing.
//
// Every miss answers 1.0, the neutral factor: no level count, a level
// outside it or a name the table lacks (no fall-back from the co-op
// table).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_strid.h"

inline constexpr const char wsDIFFICULTY_CLASS[] = "difficulty_sys";

class wsDIFFICULTY_DESC : public iactor {
public:
    struct ENTRY {
        dsSTRID name;
        std::vector<float> values;   // exactly one per level
    };
    // Sorted by the name id; searched by halving.
    using TABLE = std::vector<ENTRY>;

    // The level count (-1 until the first array is read).
    int32_t GetLevelCount() const { return m_levelCount; }
    const TABLE& GetDiffMap() const { return m_diffMap; }
    const TABLE& GetCoopDiffMap() const { return m_coopDiffMap; }
    // The entry of a name id in a table; null when none.
    static const ENTRY* Find(const TABLE& table, dsSTRID name);

    // The actor keys, then "diffMap" and "coopDiffMap"; the three script
    // functions bound once per description tree (a derived class's script
    // class derives from the one that holds them).
    void DeclareFields(const psSECTION& section, const char* context) override;

private:
    void ReadTable(const psSECTION& section, TABLE& table);

    int32_t m_levelCount = -1;
    TABLE m_diffMap;
    TABLE m_coopDiffMap;
    uint8_t m_bound = 0;
};

class wsDIFFICULTY_SYS : public iaIACTOR {
public:
    // Two level entries (one per local player), both 1; only the first is
    // read and written.
    wsDIFFICULTY_SYS() : m_levels{1, 1} {}

    // Level idx when 0 <= idx < the level count; otherwise nothing.
    void SetDifficultyLevel(int32_t idx, int32_t playerId);
    int32_t GetDifficultyLevel(int32_t playerId) const;
    // The named value at the level (see the top).
    float GetValue(const char* name, int32_t playerId) const;

    const wsDIFFICULTY_DESC* GetDifficultyDesc() const;

private:
    std::vector<int32_t> m_levels;
};

// Registers "difficulty_sys" under "iactor" in the actor registry and
// starts its one actor, named "difficulty_sys", with update priority 70.
// True without the registry (nothing to register in yet) or when the actor
// runs already; false when the class makes no such actor or it does not
// start.
bool wsCreateDifficultySystem();
// Removes the actor; nothing when there is none.
void wsReleaseDifficultySystem();
// The running actor; null without one.
wsDIFFICULTY_SYS* wsGetDifficultySystem();
