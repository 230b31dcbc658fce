// propGRAVITY: the property of class `gravity` that every gravity-affected
// entity carries: it owns the entity's gravity bodies (grav_body.h) and
// keeps the object's gravity flags.
//
// Bodies are kept by counted references in list order and announce their
// gravity changes on the property's handler map; each entry also has
// a handle, its index in the list when it was added. While the rebuild flag
// (propGRAVITY_REBUILD_BODIES) is set the property presents an empty list:
// the physics layer changed the bodies it was built from. The body for an
// object is the first whose Accepts holds; with no object that is the
// default body.
//
// Its C++ base is the physical container (engine/physactor phys_cont.h):
// the category and its rank come from the class description.
//
// Initialisation marks the owner entity as a gravity object
// (entFLAG_GRAVITY_OBJECT) and, when no body was built, gives the property
// its plain default body.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_base.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/ds/ds_ref.h"
#include "engine/physactor/phys_cont.h"
#include "engine/physactor/phys_prop.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/gravity/dro_kept_property.h"
#include "game/gravity/grav_body.h"

// Gravity flag bits of the property.
enum : uint16_t {
    propGRAVITY_DISCONNECT = 0x0001,           // the gravity link must drop the object
    propGRAVITY_PUMP_EVENT_RAISED = 0x0002,    // a pump event was raised (isActOncePumpEvent)
    propGRAVITY_MANIPULABLE = 0x0004,          // the gravity link may take it
    propGRAVITY_MANIPULABLE_FORCED = 0x0008,   // ... even while its body has gravity
    propGRAVITY_PUMPABLE_LOW = 0x0010,
    propGRAVITY_LOW_EVENT_ALWAYS = 0x0020,   // the low pump event even when not applied
    propGRAVITY_PUMPABLE_HIGH = 0x0040,
    propGRAVITY_HIGH_EVENT_ALWAYS = 0x0080,   // the high pump event even when not applied
    propGRAVITY_REBUILD_BODIES = 0x0100,      // bodies unavailable until they are built again
    propGRAVITY_BODIES_LISTED = 0x0200,       // bodies built per group of rigid bodies
    propGRAVITY_AUTOSELECT = 0x0400,          // gravity-link autoselect enabled
    propGRAVITY_CONST_GRAVITY = 0x0800,       // constant gravity in force
    propGRAVITY_PUMPS_IGNORED = 0x1000,
};

// The body kinds the level start and the body rebuild choose from; each
// kind's body is made by the factory its issue registers.
enum gravBODY_KIND : int32_t {
    gravKIND_RIGID_BODY,
    gravKIND_RIGID_GROUP,
    gravKIND_CHARACTER,
    gravKIND_AI,
    gravKIND_REMOTE_PLAYER,
    gravKIND_LOCAL_PLAYER,
    gravKIND_COUNT,
    // Not made by a factory: the property's plain default body, and the
    // physics listener's path (the default body until the bodies are
    // built per group of rigid bodies).
    gravKIND_DEFAULT = gravKIND_COUNT,
    gravKIND_PHYS_LISTENER,
};

class propGRAVITY;
class propHO_FLOAT_BASE;
class physBODY;
struct cdtRIDE_PROCESSED;
struct dmgSIMPLE_DAMAGE;

// The floating-object property of the entity (dro_prop_float.h).
propHO_FLOAT_BASE* droFindFloatProperty(const iaIACTOR* entity);

// Makes the body of a kind for the property (the caller takes the
// reference); null when it cannot.
using gravBODY_FACTORY = gravBODY* (*)(propGRAVITY& property);
// Installs the kind's factory (null removes it).
void droSetGravityBodyFactory(gravBODY_KIND kind, gravBODY_FACTORY factory);
gravBODY_FACTORY droGetGravityBodyFactory(gravBODY_KIND kind);

// What the level start asks of the owner, in its order.
struct gravOWNER_TRAITS {
    bool hasPhys = false;       // a physics property "phys"
    bool hasPhysLink = false;   // its instance's body set exists
    bool isAiBrain = false;
    int32_t localPlayer = -1;   // the player manager's local index
    bool hasSyncBase = false;   // "prop_sync_base", or is one
    bool isChain = false;       // "phys_chain"
};
// The body kind for an owner: the physics listener for a physics owner
// without its body set; else an AI, a remote player (not a local player,
// with a body sync property), a character (a chain), a rigid group (a
// physics owner with its body set), the default body (any other non-local
// owner) or a local player (index 0 or 1).
gravBODY_KIND droChooseGravityBodyKind(const gravOWNER_TRAITS& owner);

// Installs what sends the property's flags word in place of the network's
// (droSendGravityState, dro_prop_gravity_mp.h); null restores that.
using gravFLAGS_SENDER = void (*)(propGRAVITY& property, uint16_t flags);
void droSetGravityFlagsSender(gravFLAGS_SENDER sender);

// What AddGravityZone and AddGravityZoneHG are given; the category names
// become string ids.
struct droGRAVITY_ZONE_REQUEST {
    float radius = 0.0f;
    float time = 0.0f;
    std::vector<dsSTRING> acceptCategories;
    std::vector<dsSTRING> ignoreCategories;   // zero-gravity zones only
    iaIACTOR* owner = nullptr;
};

struct propGRAVITY_BODY {
    dsREF_PTR<gravBODY> body;
    int32_t handle = -1;
};

class propGRAVITY_DESC : public physCONT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The physical container's keys, then "isRestrictFloating",
    // "isActOncePumpEvent", "manipulatorRotTrigger" and "constGravity" (a
    // vector; a present key holds the gravity); with a category,
    // the program-wide grab distance rises to its
    // "manipulatorGrabMaxDist".
    void ReadParams(const psSECTION& section, const char* context) override;
    const char* GetKindName() const override { return "defaultObj"; }
    // The physical container's build, then the script functions bound on
    // the class built (a function the class has keeps its member).
    bool BuildClass(bool argument, bool force) override;

    bool isRestrictFloating = false;
    bool isActOncePumpEvent = false;
    dsSTRING manipulatorRotTrigger;
    // "constGravity": the gravity the property holds from each level start
    // on, as ConstGravity(true, it) does, whatever the places' gravity (a
    // walking character kept out of a level's turned gravity domain). The
    // pumps still reach the property. Unset: the places' gravity.
    bool hasConstGravity = false;
    m3dV constGravity = {0.0f, 0.0f, 0.0f};
};

// The largest "manipulatorGrabMaxDist" of the categories the gravity
// descriptions read (0 before any); the gravity link reads it.
float droGetMaxGrabDistance();

// The physics listener of a gravity property: registered with the
// owner's physics property, its call rebuilds the property's bodies from
// the owner's body set (nothing once the property is gone). One deleted
// uncalled (its physics property ended) lets the property register again.
class gravRB_BREAK_LISTENER final : public physPROP_LISTENER {
public:
    explicit gravRB_BREAK_LISTENER(propGRAVITY* property);
    ~gravRB_BREAK_LISTENER() override;
    void Call(propPHYS& physics) override;

private:
    dsWEAK_REF<propGRAVITY> m_property;
    bool m_called = false;
};

class propGRAVITY : public propPHYS_CONT {
public:
    // The rotation trigger's matrix the identity.
    propGRAVITY();
    ~propGRAVITY() override;

    // The physical container's Init, then marks the owner entity and gives
    // the property its default body when it has none; false when the
    // container's Init fails.
    bool Init() override;
    // Flags 0, no master; the bodies chosen by the owner's kind
    // (droChooseGravityBodyKind; a kind without a factory, or a factory
    // that makes nothing, gets the default body; a physics owner without
    // its body set the default body, 0x0200 and the physics listener
    // registered with its physics property); then the category's
    // manipulable and pumpable flags, 0x0020 and 0x0080 (each followed by
    // a flags broadcast) and 0x0400. With "manipulatorRotTrigger" the
    // rotation trigger's matrix becomes the local matrix of that node of
    // the owner's object hierarchy (made as the identity when it has none)
    // without its translation; a name no node has keeps the matrix.
    void OnLevelStart() override;
    // The physical container's update. A rebuild asked for (0x0100) on an
    // object without a floating property registers the physics listener
    // with the owner's physics property (one at a time; without a physics
    // property the bodies are rebuilt at once) instead of the bodies'
    // updates; else every body's Update and UpdatePump on the
    // authoritative machine's terms. Then, in both cases, while pumpable
    // low and every listed body is weightless (none listed during a
    // rebuild), a blocking physics property sends every body back to
    // normal gravity.
    void Update() override;
    // Drops every body and leaves the owner's state machine.
    void Term() override;
    // The physical container's handling of the contact, then every body
    // loses its pushed-by-use mark.
    void OnContact(const physCOLLISION_EVENT& contact) override;
    // A ride step of the owner's character (the state machine's
    // "move__ride_processed", a cdtRIDE_PROCESSED): every body in order
    // hears OnMoved with the ride's displacement and velocity while the
    // owner rode, else with zero vectors.
    void OnRide(const cdtRIDE_PROCESSED& ride);
    // Once pushed by use: bit 0x10 of the owner's suspend mask becoming set
    // (clear) raises the owner's description handler for it.
    void ChangeSuspendMask(uint32_t previousMask, uint32_t newMask) override;

    uint16_t GetFlags() const { return m_flags; }
    void SetFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags | bits); }
    void ClearFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags & ~bits); }
    // The property of a thrown projectile (a grenade marks its own at the
    // level start).
    void MarkProjectile() { m_projectile = true; }
    bool IsProjectile() const { return m_projectile; }

    // The body list; empty while the rebuild flag is set.
    const std::vector<propGRAVITY_BODY>& GetBodies() const;
    // Appends a counted reference to the body (ignored for null); a body
    // without a handler map gets the property's, a physics-layer body
    // without a hold link (or whose link forgot its property) a new one
    // for this property.
    void AddBody(gravBODY* body);
    // The first body that accepts `object`; null when none does.
    gravBODY* FindBody(const void* object) const;
    // Every listed body is weightless, or none is listed.
    bool AreAllBodiesWeightless() const;
    // The property's handler map: what its bodies announce.
    dsPTR_MULTIMAP& GetHandlerMap() { return m_handlers; }
    // The first body, or the default body when there is none.
    gravBODY* GetBody0();

    // The script functions' operations.
    void EnableGravlinkAutoselect(bool enable);
    void DisconnectManipulator() { SetFlags(propGRAVITY_DISCONNECT); }
    void SetNormalGravity();
    // Each sets or clears its flag, then broadcasts the flags.
    void SetManipulable(bool on);
    void SetManipulableForced(bool on);
    void SetPumpableLow(bool on, bool needEvent);
    void SetPumpableHi(bool on, bool needEvent);
    // Clears 0x1000 for true, sets it for false; no broadcast.
    void SetPumpableEx(bool on);
    // Sets (with the gravity) or clears 0x0800; then ApplyConstGravity on
    // every body, and when the flag went from set to clear
    // ResetToNormalGravity on every body.
    void ConstGravity(bool on, const m3dV& gravity);
    const m3dV& GetConstGravity() const { return m_constGravity; }
    // On every body: SetGravity and, for a positive time, its relax timer.
    void SetGravityDelay(const m3dV& gravity, float time);
    // Body 0's gravity direction.
    m3dV GetGravityDir();
    // Body 0's magnitude; with areaOnly -1 unless its current source lives
    // and is not the default source.
    float GetGravityVal(bool areaOnly);
    // Stores the pump for the next body rebuild.
    void UseGravityPumpDelay(float amount, entENTITY* shooter);
    // Removes the zone from the gravity domain system; nothing without one.
    void RemoveGravityZone();
    int32_t GetZoneId() const { return m_zoneId; }
    // ApplyImpulse(dir x impulse) on body 0.
    void ApplyImpulse(const m3dV& dir, float impulse);
    // Sends the flags word through the installed sender.
    void BroadcastFlags();
    float GetDelayedPumpAmount() const { return m_delayedPumpAmount; }

    // --- reactions (dro_gravity_reactions.cpp) ---
    // Pump admission of a lowering (raising) pump: refused while the
    // owner's physics property is blocking, or while the owner's use
    // processor has "dro_disable_pump_low" ("..._hi") set; else
    // the owner script's "CheckAllowGravityChangeToLow" ("...High") decides
    // when a call of it answers; allowed otherwise.
    bool IsPumpableLowAllowed() const;
    bool IsPumpableHighAllowed() const;
    // A pump of the body: nothing while pumps are ignored (0x1000); a raise
    // acts when 0x0040 is set and admitted, a lowering when 0x0010 is set
    // and admitted (delayed when the category has a start delay); a pump
    // that did not act raises the pump event when 0x0020 (low) or 0x0080
    // (high) is set. True when the body took the pump.
    bool PumpBody(gravBODY* body, float amount, const m3dV& position, iaIACTOR* pumper);
    // PumpBody on body 0 at its position, the owner the pumper.
    void UseGravityPump(float amount);
    // The master's gravity property: applied at once (every body copies the
    // master's body 0) unless body 0 is the placeholder, then at the next
    // rebuild; a master without one clears a pending master.
    void SetGravityMaster(iaIACTOR* master);
    // The category of the name for every body (and its flag 0x40) and the
    // flags 0x0004, 0x0010, 0x0040 from it; false, nothing changed, for an
    // unknown name. The description keeps its own category.
    bool SetCategoryByName(const char* name);
    // A zone of the object (a zero-gravity zone, or with `high` one of twice
    // the world strength along body 0's gravity) replacing its earlier one,
    // and an area pump of -10 (+10) over the radius; nothing when body 0 is
    // in a gravity domain.
    void AddGravityZone(const droGRAVITY_ZONE_REQUEST& request, bool high);
    // The gravity link: a second connection only sets 0x0001; else the
    // master is kept, 0x0001 cleared, the target grabbed,
    // "OnManipulatorConnected" raised, the owner's description handler
    // of the connection called, the owner's damaging volume enabled and
    // the floating host locked here (droLockFloatingHost).
    void ConnectManipulator(iaIACTOR* master, gravBODY* target);
    // Releases the target, raises "OnManipulatorDisconnected", forgets the
    // master, calls the owner's description handler of the release,
    // disables the owner's damaging volume and unlocks the floating host.
    void DisconnectManipulatorLink(gravBODY* target);
    // Raises "OnUseManipulator"; the link's ray hardness: the category's
    // times the factor (the factor without a category).
    float UseAsManipulator(float factor);
    // Raises "OnUsePush" with the thrower; marks the physical container
    // thrown with the body the use action pushes (when given); marks every
    // body pushed by use.
    void PushByUse(iaIACTOR* thrower, physBODY* pushed = nullptr);
    // The piece hook: a hit reached the owner's destructible pieces.
    // Raises "OnDamage" with a new script value holding a copy of the
    // record (refSIMPLE_DAMAGE).
    void OnDamage(const dmgSIMPLE_DAMAGE& damage);
    bool IsPushedByUse() const { return m_pushedByUse; }
    // The orientation the gravity link turns a held object by.
    const m3dMATR& GetRotTriggerMatrix() const { return m_rotTriggerMatrix; }
    iaIACTOR* GetConnectedMaster() const { return m_connectedMaster.Get(); }
    bool HasPendingMaster() const { return m_pendingMaster.Get() != nullptr; }
    // The bodies again from the owner's body set, one rigid-group body per
    // group of connected bodies (gravGroupRigidBodies); each takes the state
    // of the first old body that accepts its instance, then a pending
    // master's and a stored pump; the default body when no group is left.
    void RebuildBodies();

    // --- questions of the gravity link and the game AI ---
    // The body for an object: the first that accepts it, else the first
    // body; body 0 (the default body) while there is none.
    gravBODY* GetBodyFor(const void* object);
    // With gravity-link autoselect on (0x0400): the action of the first
    // autoselect entry of the body's category whose bounds hold the body's
    // gravity magnitude; else, and off, the null id.
    dsSTRID GetAutoselectAction(const void* object);
    // The link may hold the object for `asker`: manipulable (0x0004); the
    // body's gravity zero or the hold forced (0x0008); the body itself
    // manipulable; no other master holding it; not floating.
    bool IsManipulableFor(const iaIACTOR* asker, const void* object);
    // The link must drop the object: a disconnect was asked for (0x0001),
    // or the object is not manipulable for the asker.
    bool MustDrop(const iaIACTOR* asker, const void* object);
    // False while some body is still on the default gravity source without
    // a physical category; true otherwise and with no bodies.
    bool AreBodiesSettled() const;
    // False while some body is the placeholder default body or its gravity
    // was never set; true otherwise and with no bodies.
    bool AreBodiesRealAndSet() const;

    // The physics listener registered and not called yet.
    bool IsListenerPending() const { return m_listenerPending; }
    // The owner's floating-object property (dro_prop_float.h), kept as
    // droKEPT_PROPERTY keeps it; null without one.
    propHO_FLOAT_BASE* GetFloatProperty() const;
    bool HasFloatProperty() const { return GetFloatProperty() != nullptr; }

private:
    friend class gravRB_BREAK_LISTENER;
    // Registers a physics listener with the owner's physics property;
    // false without one.
    bool RegisterListener();
    void DropBodies();
    // The handlers of the property's map and the ride handler on the
    // owner's state machine.
    void SubscribeHandlers();
    void LeaveStateMachine();
    // Raises the owner's script event with the actor's script object (none
    // for null) as its one argument, or with no argument.
    void RaiseEvent(const char* name) const;
    void RaiseEvent(const char* name, const iaIACTOR* argument) const;
    void OnPumpPerform(const gravPUMP_PERFORM_PARAM& perform);
    void OnGravityEvent(gravEVENT event, const gravEVENT_PARAM* record);
    void SendFsmEvent(gravEVENT event, void* record) const;

    void AddDefaultBody();

    dsPTR_MULTIMAP m_handlers;
    std::vector<propGRAVITY_BODY> m_bodies;
    int32_t m_nextHandle = 0;
    uint16_t m_flags = 0;
    bool m_projectile = false;
    dsWEAK_REF<iaIACTOR> m_connectedMaster;
    dsWEAK_REF<iaIACTOR> m_pendingMaster;
    bool m_pushedByUse = false;
    mutable droKEPT_PROPERTY<propHO_FLOAT_BASE, droFindFloatProperty> m_float;
    bool m_listenerPending = false;
    int32_t m_zoneId = -1;
    m3dV m_constGravity = {0.0f, 0.0f, 0.0f};
    m3dMATR m_rotTriggerMatrix;
    float m_delayedPumpAmount = 0.0f;
    m3dV m_delayedPumpPosition = {0.0f, 0.0f, 0.0f};
    dsWEAK_REF<entENTITY> m_delayedPumper;
};

// The script functions of the class `gravity`, by signature text; each
// checks its argument count first ("Not enough arguments, N expected").
int32_t droGravityScriptCount();
// Declares the events the property raises on its owner's script object
// ("OnLoGravPump(shooter : object)" and the others) on the class, each
// unless it has it; false when one cannot be added. The script type
// "dmgSIMPLE_DAMAGE" of "OnDamage" is named in the script system first
// when it is missing.
bool droDeclareGravityEvents(const sslCLASS_REF& cls);
const char* droGravityScriptSignature(int32_t index);
sslCB_FUNC_MEMBER droGravityScriptFunction(int32_t index);

// Registers the class `gravity` under the registry parent "prop_syncable",
// its class mask derived from "phys_cont"'s (registered first when
// missing), with its script functions, the body factories of the rigid
// group (grav_body_rb.h) and the character kinds (grav_body_char.h; each
// unless one is installed), the rule condition "Anim2Phys" (one parameter,
// never holds; another count fails with "Invalid State condition param
// count N", code 3), the camera filter (dro_camera_filter.h) and the
// script type "dmgSIMPLE_DAMAGE" (atkRegisterDamageScriptTypes), each
// unless registered already; false without the property registry or
// without "prop_syncable".
bool droRegisterGravityProperty();

// The actor's position: its instance's; the origin without one.
m3dV droActorPosition(const iaIACTOR* actor);

// The gravity property of an actor: the first of class `gravity` among its
// plain properties (the cached search); null for null or none.
propGRAVITY* droFindGravityProperty(const iaIACTOR* actor);
