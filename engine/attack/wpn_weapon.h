// The weapon item, as far as commands reach it: a state-machine property
// ("fsm") that takes weapon commands.
//
// A command is an interned name ("shoot", "reload", "hide" ...) sent with a
// wpnCMD_DATA record. SendCommand first raises the script event
// "OnWpnCmd(cmd: string)" on the owner entity's script object with the
// command's text, then notifies the handlers subscribed under the command's
// id on the weapon (propFSM::Subscribe) with the record. The command itself
// is wpnSendCommand, inline so that the state-machine library's trigger
// "wpn_cmd" (fsm/ctrl_triggers.h) sends commands without linking this one.
//
// The player camera asks the weapon where to aim with
// "weapon__request_cam_corr" (a wpnCAM_CORRECTION preset {0, 0, 0, 5}); a
// weapon given its correction (SetCameraCorrection) answers with it.
//
// Registered as "weapon" under "fsm" (wpnRegisterWeapon), with the keys a
// weapon list reads: "wpnType" (string id, the weapon's type; empty: the
// class's name), "wpnToolType" (string id, the tool type its hits report;
// empty: the weapon's type), "wpnHolder" (string id, the holder a body holds
// the weapon by, the tool its animations are chosen for; empty: the
// weapon's type), "uiWpnType" (string id), "itemClass" (the class of the
// item a dropped weapon becomes), "priority" (int), "mpClassName" (the
// class other machines create), "wpnlistType" (string id, the type the
// weapon list files it under), "throwProbability" (float, 0: a dropped
// weapon becomes an item unless a draw in [0, 100) is below it),
// "ammoCountAnimationName" (an animation of the owner's animation set that
// shows the spent part of a clip) and "ammoCountAnimationAttackIndex" (int,
// 0: the attack whose clip drives it). A weapon list sets the weapon's name in the
// list, its weapon id and its ammunition storage, and tells it its user
// through the handlers of "set_user" (the user entity) and "clear_user"
// (none).
//
// The weapon's event list is its notification point (propFSM::Subscribe,
// Unsubscribe by context, Notify): the player's weapon states subscribe to
// the requests below and fill the caller's record; several answers to one
// request overwrite each other in subscription order. The weapon keeps its
// holder (the user "set_user" names, held weakly; none after
// "clear_user"), its attacks with their clips, its own throw speed and the
// last target, shot origin and direction the requests answered.
//
// Its description's "shooter" section gives the attacks with their tips
// and clips (wpn_shoot.cpp fires them, wpn_clip.h holds the ammunition).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/anim/anm_body_key.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/wpn_ammo_storage.h"
#include "engine/attack/wpn_clip.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class objBODY_SET;
class m3dOBJECT;

// What a command carries: the attack index, a prepared shot context or
// none, and two flags the weapon passes on unchanged.
struct wpnCMD_DATA {
    int32_t attack = 0;
    atkSHOT_CONTEXT* prepared = nullptr;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
};

inline constexpr const char wpnCMD_SCRIPT_EVENT[] = "OnWpnCmd";

// The weapon command on a weapon (any state-machine property): the script
// event on its owner's script object, then the handlers of the id.
inline void wpnSendCommand(propFSM& weapon, dsSTRID command, wpnCMD_DATA& data)
{
    static const dsSTRID kScriptEvent(wpnCMD_SCRIPT_EVENT);
    const iaIACTOR* owner = weapon.GetOwner();
    const sslOBJ_REF object = owner ? owner->GetSslObj() : sslOBJ_REF();
    if (object) {
        dsDATA argument = dsDATA::FromString(dsSTRING(command.GetStr()));
        object.HandleEventByName(kScriptEvent, 1, &argument);
    }
    weapon.Notify(command, &data);
}

// The aim correction a weapon gives the camera: the aim point's height at
// pitch 0, at pitch -90 (looking up) and +90 (looking down), and the aim
// distance.
struct wpnCAM_CORRECTION {
    float height = 0.0f;
    float heightUp = 0.0f;
    float heightDown = 0.0f;
    float distance = 5.0f;
};

// "weapon__request_cam_corr".
dsSTRID wpnCamCorrectionRequestId();
// "weapon__request_tgt" (wpnTARGET_REQUEST), "weapon__request_orgtip"
// (m3dV), "weapon__request_sprd" (float), "weapon__shoot" (wpnSHOT_REPORT).
dsSTRID wpnTargetRequestId();
dsSTRID wpnOriginRequestId();
dsSTRID wpnSpreadRequestId();
dsSTRID wpnShootEventId();

// The record of "weapon__request_tgt": the aim point (in the hit record),
// optionally the origin the shot starts from, and the throw speed a thrown
// weapon's answer adds.
struct wpnTARGET_REQUEST {
    entHIT_INFO hit;
    bool hasOrigin = false;
    m3dV origin = {0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
};

// The record of "weapon__request_orgtip" as the weapon's shot asks it: the
// origin (each coordinate 888.888 while no answer sets it) and an offset
// that moves the origin over the frame. The origin comes first, so an
// answer that takes the data as the m3dV origin sets it.
struct wpnORIGIN_REQUEST {
    m3dV origin{0.0f, 0.0f, 0.0f};
    m3dV offset{0.0f, 0.0f, 0.0f};
};

// The data of "weapon__shoot": the attack index and the two command flags.
struct wpnSHOT_REPORT {
    int32_t attack = 0;
    bool flagA = false;
    bool flagB = false;
};

// Where an attack aims from: a node of the owner's model (null: the
// owner's instance itself), or camera 0 with an offset in world axes.
struct wpnTIP {
    bool isCamera = false;
    m3dOBJECT* node = nullptr;
    m3dV offset{0.0f, 0.0f, 0.0f};
};

// One attack of a weapon: its descriptor (none until a class gives it),
// its clip (wpn_clip.h; the shared default clip when its setup names none),
// its tips, used in turn, and the speed a throw of it starts with.
struct wpnATTACK {
    wpnATTACK() = default;
    // An attack without a descriptor drawing on the clip.
    explicit wpnATTACK(const dsREF_PTR<wpnCLIP>& clip, float throwSpeed = 0.0f) : clip(clip), throwSpeed(throwSpeed) {}

    dsREF_PTR<atkDESC> attack;
    dsREF_PTR<wpnCLIP> clip;
    float throwSpeed = 0.0f;
    std::vector<wpnTIP> tips;
    int32_t currentTip = 0;
};

// What a weapon class says of one attack: its tip names and the index of
// its clip (-1: the shared default clip).
struct wpnATTACK_SETUP {
    std::vector<dsSTRING> tip;
    int32_t clip = -1;
};

// The weapon's attacks by index. A row's address holds only until the
// next SetAttack or assignment of the list (either may move or free the
// rows); the version tells a caller that keeps a row across a call which
// may change the list whether it still holds.
class wpnATTACK_LIST {
public:
    wpnATTACK_LIST() = default;
    // Takes the other's rows; this list's version moves on.
    wpnATTACK_LIST& operator=(wpnATTACK_LIST&& other) noexcept;
    // Null for an index outside the list.
    wpnATTACK* GetAttack(int32_t index);
    const wpnATTACK* GetAttack(int32_t index) const;
    // Sets the attack at the index, growing the list (at most MAX_ATTACKS);
    // false for an index outside 0..MAX_ATTACKS-1. The version moves on.
    bool SetAttack(int32_t index, const wpnATTACK& attack);
    int32_t Count() const { return int32_t(m_attacks.size()); }
    // Changes with every SetAttack and assignment of this list: rows
    // looked up at one version are the list's own while it is unchanged.
    uint32_t GetVersion() const { return m_version; }

    static constexpr int32_t MAX_ATTACKS = 16;

private:
    std::vector<wpnATTACK> m_attacks;
    uint32_t m_version = 0;
};

// "wpn__idle_inst": arm at once (a weapon state machine's event).
dsSTRID wpnGetIdleInstEventId();
// "set_user" and "clear_user", the weapon's own notifications of its user.
dsSTRID wpnGetSetUserId();
dsSTRID wpnGetClearUserId();
// "get_wpn": the query a weapon answers on its notification point from
// its initialisation on (bound with its commands); the data is a
// wpnWEAPON** the weapon writes itself into.
dsSTRID wpnGetWeaponQueryId();

class wpnWEAPON_DESC : public propFSM_DESC {
public:
    // The mask of "weapon" (propKIND_WEAPON).
    const dsCLASS_MASK& GetClassMask() const override;
    // The state machine's keys, then the weapon's (see the top); a missing
    // key keeps the inherited value.
    void ReadParams(const psSECTION& section, const char* context) override;
    // The state machine's scripts and natives, then (once per class) the
    // weapon's 14 natives and its events "OnWpnCmd", "OnClearUser"
    // (wpn_weapon_natives.cpp; a native called on an object without a
    // weapon answers 0, false, "" or null).
    bool CompileScripts(const char* context) override;

    dsSTRID wpnType;
    dsSTRID wpnToolType;
    dsSTRID wpnHolder;
    dsSTRID uiWpnType;
    dsSTRING itemClass;
    dsSTRING mpClassName;
    int32_t priority = 0;
    dsSTRID wpnlistType;
    float throwProbability = 0.0f;
    bool useTipDirCheck = true;
    bool usePlayerTipDirCheck = false;
    bool useWpnCdtLayer = true;
    bool isSyncSelfShooting = false;
    dsSTRING attackFocusLocatorName;
    dsSTRING ammoCountAnimationName;
    int32_t ammoCountAnimationAttackIndex = 0;

    // The attack setup of "shooter" (kept from the parent class without
    // one): "attack_N" sections (N from 1; "type" the attack class, default
    // the inherited attack's class or atk_base; a section past the next
    // index is skipped), their "clip" (the clip numbered so, from 1) and
    // "tip" (node names; "cam_center", "cam_lower" aim from the camera),
    // and "clip_N" clip descriptions, at most MAX_CLIPS.
    static constexpr int32_t MAX_CLIPS = 8;
    std::vector<dsREF_PTR<atkDESC>> attacks;
    std::vector<wpnATTACK_SETUP> setups;
    std::vector<dsREF_PTR<wpnCLIP_DESC>> clips;

private:
    void ReadShooter(const psSECTION& shooter);
    bool m_weaponNativesBound = false;
};

class wpnWEAPON : public propFSM {
public:
    // Keeps its holder from "set_user" and "clear_user".
    wpnWEAPON();

    // The description's "wpnType"; the description's class name when it
    // is empty; the null id without a weapon description.
    dsSTRID GetTypeName() const;
    // "wpnToolType"; GetTypeName when it is empty.
    dsSTRID GetToolType() const;
    // The holder id: "wpnHolder"; GetTypeName when it is empty.
    dsSTRID GetHolderId() const;
    // The spread scale the last spread request gave (1.0 before any): what
    // the attack multiplies its spread by.
    float GetSpreadScale() const { return m_spreadScale; }
    void SetSpreadScale(float scale) { m_spreadScale = scale; }
    // The weapon description; null for a weapon made without one.
    const wpnWEAPON_DESC* GetWeaponDesc() const
    {
        const propDESC* desc = GetDesc();
        return desc == m_castDesc ? m_weaponDesc : CastDesc(desc);
    }
    // The owner as an entity (null when it is none). Both casts are kept
    // while the description and the owner stay the same objects: a shot asks
    // for them several times.
    entENTITY* GetOwnerEntity() const
    {
        const iaIACTOR* owner = GetOwner();
        return owner == m_castOwner ? m_ownerEntity : CastOwner(owner);
    }

    // What a weapon list sets: the weapon's name in the list (its kind),
    // its weapon id (-1 none) and the list's ammunition storage.
    dsSTRID GetListName() const { return m_listName; }
    void SetListName(dsSTRID name) { m_listName = name; }
    int32_t GetWeaponId() const { return m_weaponId; }
    void SetWeaponId(int32_t id) { m_weaponId = id; }
    wpnAMMO_STORAGE* GetAmmoStorage() const { return m_storage.Get(); }
    // Keeps the storage and hands it to every clip (SetReserveStorage).
    void SetAmmoStorage(wpnAMMO_STORAGE* storage);
    // Whether some clip that is not unlimited holds, with its reserve, 0 or
    // less (IsAnyClipEmpty): false while the weapon has no clips.
    bool IsEmpty() const;

    // --- ammunition by attack (0-based; an index outside the list: 0,
    // "full", SubtractAmmo true, AddAmmo 0) ---
    // The clip's total (with its reserve), truncated toward zero.
    int32_t GetWpnAmmo(int32_t attack) const;
    int32_t GetWpnClip(int32_t attack) const;
    int32_t GetWpnClipMax(int32_t attack) const;
    bool IsAmmoClipFull(int32_t attack) const;
    // Charge; true for an unlimited clip (nothing changes).
    bool SubtractAmmo(int32_t attack, float amount);
    // Fills the clip, the rest into the reserve; answers what was taken
    // (truncated); 0 for an unlimited clip.
    int32_t AddAmmo(int32_t attack, float amount);
    // Every clip full, and its reserve at its most.
    void FillAmmo();
    // Every clip's InitAmount.
    void InitAmmo();
    // The ammunition of a type changed (the weapon list tells each of its
    // weapons): when attack 0's clip draws that type, the HUD's ammunition
    // events for that clip (wpn_ammo_display.h): num1 in the clip, num2 with
    // its reserve, num3 its capacity (all truncated), the description's
    // "wpnType", player_id the user's local player index (-1 for none).
    void SendAmmoDisplay(dsSTRID ammoType) const;
    // {"clip_I": {"ammo": float}} for each attack I from 0.
    void SaveClips(dsVECTOR_PARAM_LIST& out) const;
    // Entry I of the list (whatever its key) sets attack I's clip through
    // SetAmount from its "ammo"; an entry without it leaves the clip.
    void RestoreClips(const dsVECTOR_PARAM_LIST& in);

    // From now on the weapon answers "weapon__request_cam_corr" with the
    // correction (subscribed once; a later call changes the answer).
    void SetCameraCorrection(const wpnCAM_CORRECTION& correction);

    // The state machine, then the attack list from the class's setup, the
    // command handlers ("shoot", "reload", "hide", "unhide", "on", "off")
    // and "wpn__idle_inst" to the machine.
    bool Init() override;
    // The machine's update, then the ammo-count animation: the animation
    // "ammoCountAnimationName" of the owner's animation set (looked up at
    // Init, and again whenever the owner's set is another one) is held at
    // the frame start + (end - 1 - start) x the spent part of the clip of
    // attack "ammoCountAnimationAttackIndex" (wpn_ammo_count_anim.cpp).
    void Update() override;
    void UpdateAmmoCountAnimation();
    // The rows of the class's attack setup: one clip per description, each
    // attack's clip (an index past them: the shared default clip, logged)
    // and tips (a row without any aims from the owner itself).
    void BuildAttackList();

    // --- shooting ---
    // The "shoot" command: the attack (the forced one when set), the
    // prepared context or PrepareAttack, Fire, then "weapon__shoot" (also
    // when the clip is empty). Nothing while the owner or the user is being
    // removed.
    void Shoot(const wpnCMD_DATA& data);
    // Fills the shot context for the attack: the focus of its tip, the
    // target, spread scale and origin requests, the aim direction (the
    // muzzle's when a tip-direction check applies), the ammunition. False,
    // the context untouched, for an attack outside the list. Weapons with
    // attacks of their own kind add to the context after this.
    virtual bool PrepareAttack(int32_t attack, atkSHOT_CONTEXT& context);
    // One shot of the attack: nothing outside the list or with an empty
    // clip; the next tip; the attack descriptor's Attack; the clip charged.
    void Fire(int32_t attack, atkSHOT_CONTEXT& context);
    // The position and direction the attack's current tip aims from.
    void GetFocus(int32_t attack, m3dV& position, m3dV& direction) const;
    // The attack's dispatcher report; false outside the list or without a
    // descriptor.
    bool GetAttackInfo(int32_t attack, atkDISPATCH_INFO& info) const;
    // Every shot uses this attack (-1: the command's).
    void SetForceAttackId(int32_t attack) { m_forcedAttack = attack; }
    void SetForceTipShooting(bool on) { m_forceTip = on; }
    // The weapon's target record (what the target request answered).
    const entHIT_INFO& GetTarget() const { return m_target->hit; }
    // Null: no target. With a node name: that node of the actor's model
    // (nothing when it has none); without: the actor's own position.
    void SetWpnTarget(entENTITY* actor, const char* nodeName);
    // The target record anew: a valid hit at the point and nothing more.
    void SetTargetPoint(const m3dV& point)
    {
        Target().Clear();
        Target().SetPoint(point);
    }

    // wpnSendCommand on this weapon.
    virtual void SendCommand(dsSTRID command, wpnCMD_DATA& data);
    // The command of that text (the empty text: the empty id) with
    // {attack, none, 0, 0}.
    virtual void SendWpnCmd(const char* command, int32_t attack);

    // --- the requests (each fills the record through the subscribed answers) ---
    // The aim target; the answered point becomes the last target.
    void RequestTarget(wpnTARGET_REQUEST& request);
    // The shot origin: `origin` keeps the caller's value unless a state
    // answers; it becomes the last shot origin.
    void RequestOrigin(m3dV& origin);
    // The crosshair spread (0 without an answer).
    float RequestSpread();
    // The shot report to the subscribed states.
    void ReportShot(const wpnSHOT_REPORT& report);

    // --- what the weapon holds ---
    // The entity using the weapon; null for none (also once it ended).
    iaIACTOR* GetHolder() const { return m_holder.Get(); }
    void SetHolder(iaIACTOR* holder) { m_holder.Set(holder); }
    // "set_user": ClearUser, then the new user; the owner's
    // "prop_mp_owner_ref" (when it has one) then names the living user's
    // network entity (-1 without a "prop_syncable_entity") and the
    // weapon's id as its slot.
    virtual void SetUser(iaIACTOR* user);
    // "clear_user": nothing without a user or while the level unloads; else
    // "OnClearUser(oldUser)" on the weapon's own script object, the owner
    // reference cleared (-1, slot 0xFFFFFFFF) while the user lives, and no
    // user.
    virtual void ClearUser();
    // The weapon's own throw speed; 0: the first attack's.
    float GetThrowSpeed() const { return m_throwSpeed; }
    void SetThrowSpeed(float speed) { m_throwSpeed = speed; }
    wpnATTACK_LIST& GetAttacks() { return m_attacks; }
    const wpnATTACK_LIST& GetAttacks() const { return m_attacks; }
    // The clip of the attack; null when the weapon has no such attack (or
    // the attack no clip).
    wpnCLIP* GetClip(int32_t attack) const;
    // The weapon's own clips, each once, in attack order: what the weapon
    // list fills, grows and refills (the shared default clip is nobody's).
    std::vector<wpnCLIP*> GetOwnClips() const;
    const m3dV& GetLastTarget() const { return m_lastTarget; }
    // A target request has answered since the weapon was made.
    bool HasLastTarget() const { return m_hasLastTarget; }
    const m3dV& GetShotOrigin() const { return m_shotOrigin; }
    // The shot direction: from the last origin to the last target, unit
    // length (zero when they coincide).
    const m3dV& GetShotDirection() const { return m_shotDirection; }

private:
    // The weapon list's "wpn_list__cur_ammo_changed" for a local player.
    void NotifyAmmoChanged();
    static void OnShoot(void* self, void* data);
    static void OnReload(void* self, void* data);
    static void OnHide(void* self, void* data);
    static void OnUnhide(void* self, void* data);
    static void OnOff(void* self, void* data);
    static void OnOn(void* self, void* data);
    static void OnGetWeapon(void* self, void* data);
    static void OnCameraCorrection(void* self, void* data);
    static void OnSetUser(void* self, void* data);
    static void OnClearUser(void* self, void* data);
    void UpdateShotDirection();

    wpnCAM_CORRECTION m_cameraCorrection;
    dsREF_PTR<wpnAMMO_STORAGE> m_storage;
    dsSTRID m_listName;
    int32_t m_weaponId = -1;
    bool m_answersCamera = false;
    dsWEAK_REF<iaIACTOR> m_holder;
    float m_throwSpeed = 0.0f;
    float m_spreadScale = 1.0f;
    int32_t m_forcedAttack = -1;
    bool m_forceTip = false;
    bool m_commandsBound = false;
    // The target record and the record the next target request fills: a
    // live answer becomes the target by trading the two, so a shot builds,
    // moves and destroys no hit record (PrepareAttack). Both point into the
    // weapon's own pair (a weapon is neither copied nor moved).
    wpnTARGET_REQUEST m_targetAnswers[2];
    wpnTARGET_REQUEST* m_target = &m_targetAnswers[0];
    wpnTARGET_REQUEST* m_nextAnswer = &m_targetAnswers[1];
    // A prepare is asking: a prepare its handlers start answers in a
    // record of its own.
    bool m_preparing = false;
    entHIT_INFO& Target() { return m_target->hit; }
    // The record the next answer goes to, as a new request.
    wpnTARGET_REQUEST& NextTargetAnswer();
    // PrepareAttack of the row with the target request answered in
    // `target`: the next answer record of the usual road, or the request of
    // the nested road's own (out of line).
    void PrepareRow(int32_t attack, const wpnATTACK& row, atkSHOT_CONTEXT& context, wpnTARGET_REQUEST& target,
                    bool nested);
    void PrepareNested(int32_t attack, const wpnATTACK& row, atkSHOT_CONTEXT& context);
    // Fire of the attack's row (null: outside the list).
    void FireRow(wpnATTACK* row, int32_t attack, atkSHOT_CONTEXT& context);
    wpnATTACK_LIST m_attacks;
    // The focus PrepareAttack worked out, which a shot's Fire takes again
    // when it fires from the same tip in the same Shoot (`armed`). The row
    // is named by its index and the list's version when the focus was
    // worked out, so a list changed since (by the prepare's own handlers)
    // matches no longer.
    struct PREPARED_FOCUS {
        int32_t attack = -1;
        uint32_t version = 0;
        int32_t tip = -1;
        bool armed = false;
        // The prepare aimed at a hit and left in the context the origin and
        // unit direction Fire derives from that aim; what Fire reads of the
        // context follows, as the prepare left it (the origin and direction
        // flags, the aim point). Fire takes the context as it is while all
        // of it is the same to the bit and the aim still a hit, so a prepare
        // that changes any of it afterwards has it derived anew.
        bool aimed = false;
        m3dV position;
        m3dV forward;
        uint32_t givenFlags = 0;
        m3dV aimPoint;
        m3dV origin;
        m3dV direction;
    };
    PREPARED_FOCUS m_preparedFocus;
    // The context holds, bit for bit, what the aimed prepare left.
    static bool HoldsPreparedAim(const atkSHOT_CONTEXT& context, const PREPARED_FOCUS& prepared);
    // The notices of a shot, kept with their places in the filter.
    const NOTICE m_targetRequest{wpnTargetRequestId()};
    const NOTICE m_spreadRequest{wpnSpreadRequestId()};
    const NOTICE m_originRequest{wpnOriginRequestId()};
    const NOTICE m_shootReport{wpnShootEventId()};
    // The casts anew, kept.
    const wpnWEAPON_DESC* CastDesc(const propDESC* desc) const;
    entENTITY* CastOwner(const iaIACTOR* owner) const;
    mutable const propDESC* m_castDesc = nullptr;
    mutable const wpnWEAPON_DESC* m_weaponDesc = nullptr;
    mutable const iaIACTOR* m_castOwner = nullptr;
    mutable entENTITY* m_ownerEntity = nullptr;
    m3dV m_lastTarget = {0.0f, 0.0f, 0.0f};
    bool m_hasLastTarget = false;
    m3dV m_shotOrigin = {0.0f, 0.0f, 0.0f};
    m3dV m_shotDirection = {0.0f, 0.0f, 0.0f};
    // The ammo-count animation's key in the set of id m_ammoCountSetId.
    objBODY_KEY m_ammoCountAnim;
    uint32_t m_ammoCountSetId = 0;

    // The owner's animation set with m_ammoCountAnim looked up in it; null
    // without a set or an animation name.
    objBODY_SET* AmmoCountSet();
};

// What SubtractAmmo and AddAmmo call when the weapon's user is a local
// player: the weapon lists (engine/wpn) raise "wpn_list__cur_ammo_changed"
// on the user's list. Null removes it.
using wpnAMMO_CHANGED_HOOK = void (*)(wpnWEAPON& weapon, iaIACTOR& user);
void wpnSetAmmoChangedHook(wpnAMMO_CHANGED_HOOK hook);

// The first weapon of the entity: depth-first through its property tree,
// then the entity itself when it is a weapon; null for none.
wpnWEAPON* wpnFindWeapon(iaIACTOR* entity);

// Registers "weapon" under "fsm" and makes the weapon's state factory
// "weapon" (wpn_cmd_handler.h); true when the class is registered (or there
// is no property registry to register in).
bool wpnRegisterWeapon();
