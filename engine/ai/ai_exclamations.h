// The exclamation system (aiEXCLAMATIONS, held by the AI system): which of
// the short voice lines AI units ask for actually play, so that only a few
// voices are heard at once, one line is not shouted by several units
// together, a unit does not talk over itself, far units stay silent and
// more important lines cut less important ones.
//
// Configuration ("bass.cls", its first section): "exclamationPrefix"
// ("ex_"), "exclamationPostfix" ("_rnd"), "aiCoolDown" (0.3), "exCoolDown"
// (0.1), "minSimSoundDelay" (0.8), "maxDistance" (100), "distanceDelta" (4),
// "maxSounds" (10) and the section "exclamations", one sub-section per line
// (aiEX_DESC: "priority" 0, "aiCoolDown", "exCoolDown", "exMaxCount" -1,
// "isAcceptForDead" 0, "overlapResolving" SKIP, DELAY or REPLACE; another
// text is SKIP). Keys that hold no section are skipped; a repeated name is
// kept and the first one found.
//
// A request (PlayExclamation) passes TryStart: the unit's voice must
// resolve the line into a sound and accept it, "exMaxCount" 0 never plays,
// the unit must be within maxDistance of the nearest player, then Admit by
// the mode: SKIP refuses when the line's count of holders is reached, the
// table is full, the unit holds a line, (without a count) another unit
// holds the line, or a line started within minSimSoundDelay; DELAY always
// refuses (nothing is queued); REPLACE cuts the unit's own line, or the
// weakest one when full, when it loses (Loses). An admitted line waits in
// the table; the next Update starts its sound, ends it and erases it after
// its cool-downs, and tells the unit's script through the unit table's
// functions (aiUNIT::CallScriptFunc, so a script class's own function of the
// name runs): "OnExStarted(name, duration)" at the start, "OnExPlayed(name)"
// at the end, "OnExCancelled(name)" for a line that does not start or is
// cut. PlayExclamationInstant plays the sound text on the
// unit at once, past every limit.
//
// The table is kept in admission order (at most one entry a unit; it is
// small: maxSounds entries and their cool-down tails), which is the order
// "the first entry" means below.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class aiUNIT;
class iaIACTOR;
class psSECTION;

// The overlap modes; -1 is no mode.
enum : int32_t { aiEX_SKIP = 0, aiEX_DELAY = 1, aiEX_REPLACE = 2 };

struct aiEX_DESC {
    dsSTRID name;
    float priority = 0.0f;
    float aiCoolDown = 0.3f;
    float exCoolDown = 0.1f;
    int32_t exMaxCount = -1;
    bool isAcceptForDead = false;
    int32_t mode = aiEX_SKIP;

    // The answer for a name that is not configured.
    static aiEX_DESC NotFound();
    // Priority at least 0, a mode, a name.
    bool IsUsable() const { return priority >= 0.0f && mode != -1 && name.IsValid(); }
};

struct aiEX_ENTRY {
    dsSTRID name;
    dsSTRID sound;
    dsWEAK_REF<aiUNIT> unit;
    float priority = 0.0f;
    float duration = -1.0f;   // -1 until the sound started
    float elapsed = 0.0f;
    float aiCoolDown = 0.0f;
    float exCoolDown = 0.0f;
    float distance = 0.0f;
    int32_t mode = aiEX_SKIP;
    bool finished = false;

    bool IsUnitLost() const;
    bool IsStarted() const { return duration > 0.000001f; }
    bool HoldsUnit() const;
    bool HoldsName() const;
    bool IsRecent(float window) const;
};

class aiEXCLAMATIONS {
public:
    aiEXCLAMATIONS() = default;
    // The script object goes with the system.
    virtual ~aiEXCLAMATIONS();
    aiEXCLAMATIONS(const aiEXCLAMATIONS&) = delete;
    aiEXCLAMATIONS& operator=(const aiEXCLAMATIONS&) = delete;

    // The level began: the script's "OnInitLevel"; nothing is reset.
    virtual void OnInitLevel();
    // Update, then the script's "OnFrame(dt)", once a frame.
    virtual void OnFrame(float dt);
    // The descriptor's isAcceptForDead when it is usable; false otherwise.
    virtual bool IsAcceptForDead(dsSTRID name) const;
    const char* GetName() const { return "BASS"; }
    // See the top. False for null, a hidden unit or an object that is no AI
    // unit.
    virtual bool PlayExclamationInstant(iaIACTOR* object, const char* sound);
    // A priority of 0 or more replaces the configured one; the overlap
    // "SKIP", "DELAY" or "REPLACE" the configured mode (another text keeps
    // it). Whether the line was admitted.
    virtual bool PlayExclamation(iaIACTOR* object, const char* name, float priority = -1.0f, const char* overlap = "");
    // The name of the line the unit holds; empty when none.
    virtual dsSTRING GetCurrentEx(const iaIACTOR* object) const;

    // "bass.cls" through the package loader; the defaults stay without it.
    void Load();
    // The record's first section through ReadParams, then the script
    // object "BASS" of the class built from its "#ssl" text, with the
    // natives "PlayExclamationInstant(ai : object, sound : string) : bool",
    // "PlayExclamation(ai : object, sound : string, priority : float = -1,
    // overlap : string = \"\") : bool" and "GetCurrentEx(ai : object) :
    // string" (none without a text, or when it does not compile).
    void LoadRecord(const psSECTION& record, dsSTRING& error);
    const sslOBJ_REF& GetScriptObject() const { return m_script; }
    // The configuration (see the top); false with "no 'exclamations'
    // section" in error when that section is missing.
    bool ReadParams(const psSECTION& section, dsSTRING& error);
    // The lines' frame step (see the top).
    void Update(float dt);
    aiEX_DESC FindDesc(dsSTRID name) const;
    bool TryStart(aiUNIT* unit, const aiEX_DESC& desc);
    bool Admit(aiUNIT* unit, const aiEX_DESC& desc, float distance);
    // Whether an entry of priority a at distance c loses to a request of
    // priority b at distance d: b higher by more than 1e-6, or equal within
    // it and the entry farther by more than the tolerance.
    static bool Loses(float a, float b, float c, float d, float tolerance);

    const dsVECTOR<aiEX_DESC>& GetDescs() const { return m_descs; }
    const dsVECTOR<aiEX_ENTRY>& GetEntries() const { return m_entries; }
    const dsSTRING& GetPrefix() const { return m_prefix; }
    const dsSTRING& GetPostfix() const { return m_postfix; }
    float GetMaxDistance() const { return m_maxDistance; }
    int32_t GetMaxSounds() const { return m_maxSounds; }

protected:
    // Starts the entry's sound on its unit ("HEAD"); duration its length in
    // seconds (-1 when it did not start); "OnExStarted" once it started.
    // Whether it lasts.
    virtual bool StartSound(aiEX_ENTRY& entry, float& duration);
    // Stops the sound and calls the unit's "OnExCancelled"; false for a
    // lost unit.
    virtual bool StopSound(aiEX_ENTRY& entry);

private:
    bool IsFull() const { return m_entries.Count() >= m_maxSounds; }
    int32_t FindUnitHolder(const aiUNIT* unit) const;
    int32_t FindNameHolder(dsSTRID name) const;
    int32_t CountNameHolders(dsSTRID name) const;
    int32_t FindRecentStart(float window) const;
    int32_t FindEntryOf(const aiUNIT* unit) const;
    bool ReplaceWeakest(const aiEX_DESC& desc, float distance);
    bool ReplaceIfWeaker(int32_t entry, const aiEX_DESC& desc, float distance);
    void Cancel(int32_t entry);

    dsSTRING m_prefix = "ex_";
    dsSTRING m_postfix = "_rnd";
    float m_aiCoolDown = 0.3f;
    float m_exCoolDown = 0.1f;
    float m_minSimSoundDelay = 0.8f;
    float m_maxDistance = 100.0f;
    float m_distanceDelta = 4.0f;
    int32_t m_maxSounds = 10;
    dsVECTOR<aiEX_DESC> m_descs;
    dsVECTOR<aiEX_ENTRY> m_entries;
    sslOBJ_REF m_script;
};

// "SKIP" 0, "DELAY" 1, "REPLACE" 2; `other` for any other text.
int32_t aiExModeOf(const char* text, int32_t other);
