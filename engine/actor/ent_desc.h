// The entity class description `entity`: what every entity class's
// description holds beyond the actor description `iactor` (ia_desc.h).
//
// Keys of a class section, read after the actor keys (a missing key keeps
// the value the description holds, so a derived class inherits it):
//   dbgID             debug id (-1)
//   nameTpl           default template of the entity's 3D instance
//   scaleEffect       uniform instance scale (1.0)
//   scaleInst         per-axis instance scale: a 3-float vector, or one
//                     float for all three axes
//   ENTITY { ... }    the flag section (the class section itself without
//                     it): "isFloorPlace", "isHidden" (both also from the
//                     class section, which wins), "isSuspendedInCine",
//                     "isSuspendedInPause"; every other flag key is read
//                     from the class section only
//   farm { ... }      farm parameters (FARM_PARAMS::Read) and "isNoFarm"
//   ANIM_PROP { constraintActor, constraintObj, useOfs }
//   sfx               the inline effect list (below)
//   timeToFreeze, tags (names appended to the inherited ones)
//   #ssl              the class's own script text, also kept as text so
//                     that a family whose objects compile it into a script
//                     class of their own can do so
// The update priority is 70 unless the class section gave one (iactor).
//
// Inline effects ("sfx"): a string names one effect (entry name and file
// are the string); a section gives one entry per key in key order: a
// string value names the effect file, a section value is read by
// entParseInlineEffect and, with "parentDesc", derives an effect
// description in the "sfx" registry under the entry's file name, or under a
// generated one when it has none. A description that already has entries
// keeps them when "sfx" only holds {parentDesc, __type_id} records.
//
// Parsing: DeclareFields reads the keys above, then ParseFields, whose
// answer becomes the parse status. Derived descriptions override
// ParseFields, call this one first and stop when it fails.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_farm_params.h"

class dsDATA;

// Bits of the description's flag word (shared with iactor's, which keeps
// 0x1-0x8).
enum : uint32_t {
    entDESC_FLOOR_PLACE = 0x10,           // "isFloorPlace"
    entDESC_ALIGN_NORMAL = 0x20,          // "isAlignNormal"
    entDESC_IGNORE_FOG = 0x40,            // "isIgnoreFog"
    entDESC_IGNORE_COLL = 0x80,           // "isIgnoreColl"
    entDESC_RIGID_BODY = 0x100,           // "isRigidBody"
    entDESC_REINIT_SR = 0x200,            // "reInitSR"
    entDESC_NO_FARM = 0x400,              // "isNoFarm" of the farm section
    entDESC_EXCLUDE_PVS = 0x800,          // "isExcludePVS"
    entDESC_KEEP_LEVEL_RELOAD = 0x1000,   // "isKeepLevelReload"
    entDESC_KILLER = 0x2000,              // "isKiller"
    entDESC_SQUEEZER = 0x4000,            // "isSqueezer"
    entDESC_HIDDEN = 0x8000,              // "isHidden"
    entDESC_USE_OFS = 0x10000,            // constraint keeps its offset
    entDESC_NO_UPDATE = 0x20000,          // "isNoUpdate"
    entDESC_NO_CAST_SM = 0x40000,         // "isNoCastSM"
};

// The entity script methods and event, in binding order (ent_script.h
// binds them; the description keeps their member indices).
enum entMEMBER : int {
    entMEMBER_HIDE,
    entMEMBER_SHOW,
    entMEMBER_HIDE_FROM_CAM,
    entMEMBER_SHOW_TO_CAM,
    entMEMBER_HIDE_OBJ,
    entMEMBER_SHOW_OBJ,
    entMEMBER_SHOOTABLE,
    entMEMBER_AIMABLE,
    entMEMBER_SET_FOLLOW,
    entMEMBER_SET_FOLLOW_CUR_OFFSET,
    entMEMBER_SET_FOLLOW_TO_ENTITY,
    entMEMBER_END_FOLLOW,
    entMEMBER_TRANSPORT,
    entMEMBER_TRANSPORT_POS_DIR,
    entMEMBER_GET_POS_DIR_ENT,
    entMEMBER_TRANSPORT_TO_ENTITY,
    entMEMBER_IS_SPAWNED_FROM,
    entMEMBER_INIT_LIGHT_SET,
    entMEMBER_SET_SFX_PARAM,
    entMEMBER_START_SFX,
    entMEMBER_STOP_SFX,
    entMEMBER_STOP_SFX_ALL,
    entMEMBER_RESTART_SFX,
    entMEMBER_PLAY_SFX,
    entMEMBER_PLAY_SFX_ALL,
    entMEMBER_HIDE_SFX_ALL,
    entMEMBER_SHOW_SFX_ALL,
    entMEMBER_ENABLE_DOM_EVENT,
    entMEMBER_HAVE_AFFIX,
    entMEMBER_SET_SCALE,
    entMEMBER_SCALE,
    entMEMBER_GET_SCALE,
    entMEMBER_SET_LOD,
    entMEMBER_MP_SEND_EVENT,
    entMEMBER_MP_SEND_MESSAGE,
    entMEMBER_MP_ISSUE_EVENT,
    entMEMBER_MP_REMOVE_SELF,
    entMEMBER_SET_FARM_COUNTER,
    entMEMBER_GET_FARM_COUNTER,
    entMEMBER_CHANGE_FARM_COUNTER,
    entMEMBER_SET_COLOR,
    entMEMBER_SET_TRANSPARENCY,
    entMEMBER_GET_CLASS_NAME,
    entMEMBER_SET_MATERIAL,
    entMEMBER_CHANGE_MATERIAL,
    entMEMBER_IS_NEAR_CAMERA,
    entMEMBER_HAS_TAG,
    entMEMBER_SET_ORIENTATION_BY_NORMAL,
    entMEMBER_SET_INTENSITY,
    entMEMBER_ON_FOLLOW_TERM,
    entMEMBER_COUNT
};

// Update priority of entities whose class gives none.
constexpr int32_t entUPDATE_PRIORITY = 70;

// One inline effect of a class: the key under "sfx", the object it is
// rooted at, the effect description it uses, whether it starts by itself
// and its scale. Copies share the strings.
struct entSFX_ENTRY {
    dsSTRID name;
    dsSTRING nameRoot;
    dsSTRING file;
    int32_t isAutoStart = 0;
    float scale = 1.0f;
};

class entity : public iactor {
public:
    // The actor description's defaults, then priority 70 and the defaults
    // listed at the top.
    entity();
    entity(const entity&) = default;
    entity& operator=(const entity&) = default;
    ~entity() override;

    // The keys listed at the top, then ParseFields; its answer is kept as
    // the parse status.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The mask of "entity".
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK& ClassMask();

    // The class's script text: "#ssl" of the last section that had it.
    const dsSTRING& GetScriptText() const { return m_scriptText; }
    bool HasScriptText() const { return !m_scriptText.IsEmpty(); }
    // False when the last parse failed; true before any parse.
    bool IsParseOk() const { return m_parseOk != 0; }

    // Reads "sfx" into the inline effect list (see the top).
    void ReadInlineEffects(const psSECTION& section);

    // The cached numbers of the state bits "SHOW" and "HIDE", found or added
    // in the state-name table on first use.
    int32_t StateBitShow();
    int32_t StateBitHide();

    // The actor binder first (false when it fails); then, once per
    // description tree, a class of its own derived from the actor class with
    // the entity methods and the event "OnFollowTerm()" (ent_script.h).
    bool RegisterScriptMethods() override;
    // The member index of an entity method or event; -1 before binding.
    int GetEntMemberIndex(entMEMBER member) const { return m_entMembers[member]; }

    // (0xA3 | suspend-set mask) & ~suspend-clear mask.
    uint32_t GetSuspendableMask() const;

    int32_t GetDbgId() const { return m_dbgId; }
    const dsSTRING& GetNameTpl() const { return m_nameTpl; }
    float GetScaleEffect() const { return m_scaleEffect; }
    const float* GetScaleInst() const { return m_scaleInst; }
    const FARM_PARAMS& GetFarmParams() const { return m_farm; }
    uint32_t GetSuspendSetMask() const { return m_suspendSet; }
    uint32_t GetSuspendClearMask() const { return m_suspendClear; }
    const dsSTRING& GetConstraintActor() const { return m_constraintActor; }
    const dsSTRING& GetConstraintObj() const { return m_constraintObj; }
    const dsVECTOR<dsSTRID>& GetTags() const { return m_tags; }
    float GetTimeToFreeze() const { return m_timeToFreeze; }
    bool HasFlag(uint32_t bit) const { return (GetFlags() & bit) != 0; }

    dsVECTOR<entSFX_ENTRY>& GetInlineEffects() { return m_effects; }
    const dsVECTOR<entSFX_ENTRY>& GetInlineEffects() const { return m_effects; }

protected:
    // Reads "#ssl" as text; true. Derived descriptions add their own work
    // and answer false when it fails.
    virtual bool ParseFields(const psSECTION& section, const char* context);

private:
    void ReadFlags(const psSECTION& section);
    void ReadFarm(const psSECTION& section);
    void ReadConstraint(const psSECTION& section);
    void ReadTags(const psSECTION& section);

    int m_entMembers[entMEMBER_COUNT];
    uint8_t m_entBound = 0;
    int32_t m_showBit = -1;
    int32_t m_hideBit = -1;
    dsVECTOR<entSFX_ENTRY> m_effects;
    dsSTRING m_nameTpl;
    float m_scaleEffect = 1.0f;
    float m_scaleInst[3] = {1.0f, 1.0f, 1.0f};
    FARM_PARAMS m_farm;
    uint32_t m_suspendSet = 0;
    uint32_t m_suspendClear = 0;
    dsSTRING m_constraintActor;
    dsSTRING m_constraintObj;
    dsVECTOR<dsSTRID> m_tags;
    float m_timeToFreeze = 0.0f;
    int32_t m_dbgId = -1;
    dsSTRING m_scriptText;
    uint8_t m_parseOk = 1;
};

// Fills `entry` from an inline effect section: "nameRoot", "file",
// "isAutoStart", "scale" (each kept when absent); then, with "parentDesc",
// derives the effect description in the "sfx" registry under the file
// name, generating one when the file is empty:
//   - during start-up (APP_STARTING) or without a scene: "inline_sfx_N",
//     N the number of names the registry holds; a name the registry already
//     holds during start-up is not registered again;
//   - otherwise from the scene id's four words, "%x%x%x%x_N" with one of
//     two counters (N from 1, both back to 0 when the scene's generation
//     changes), the second one with "_clsdb" added while a level's class
//     database loads. Such a name replaces an existing description of that
//     name, and a new, untagged entry is tagged as a level's.
// A value that is not a section leaves the entry as it is.
void entParseInlineEffect(const dsDATA& value, entSFX_ENTRY& entry);

// The level loader says while it reads a level's class database.
void entSetLevelClassDbLoading(bool loading);
bool entIsLevelClassDbLoading();

// List operations on a description's inline effects.
// The index of the entry of that name; -1.
int32_t entSfxEntryFind(const entity& desc, dsSTRID name);
// Removes the entry of that name; its former index, or -1.
int32_t entSfxEntryRemove(entity& desc, dsSTRID name);
// Removes the entry at the index (the rest move down); nothing outside.
void entSfxEntryErase(entity& desc, int32_t index);
// Appends a new entry and returns it.
entSFX_ENTRY& entSfxEntryAppend(entity& desc, dsSTRID name, const dsSTRING& nameRoot, const dsSTRING& file);
// Appends a copy of an entry.
void entSfxEntryPush(entity& desc, const entSFX_ENTRY& entry);
// Releases every entry and the storage.
void entSfxListFree(entity& desc);
