// "phys": the physics property of an entity. It joins the entity, the body
// set of the entity's 3D instance and the class's rigid-body description
// (physRB_HKX_DESC): Init attaches the link that makes the body set, every
// frame PostUpdate hands the frame time to the link (which queues the
// set's frame when it needs one), Term releases the set. It is also the
// property through which the physics code reaches the entity's scripts.
//
// Its description reads the rigid-body description from the class section
// and binds the property's script events by signature text on the script
// class, keeping their member indices:
//   "BREAK_HAPPENED(nmb : int)"      a breakable body of the entity broke;
//   "OnFlexibleBreak"                a flexible body gave way;
//   "OnAreaCleared(nmb : int)"       an area of the body was cleared;
//   "CDT_HAPPENED(nmb : int, isThrown : bool)"   a contact loud enough to
//                                    be heard (or the first after a throw);
//   "HIT_HAPPENED(objName : string = "", isThrown : bool = false,
//     hitVelocity : float, hitObjType : string, hitInstName : string)"
//                                    a hit worth a reaction;
//   "CAPSULE_CLOSE(objName : string = "")"   the camera came near a body.
// The contact events come from OnContact (prop_phys_events.cpp); speeds
// in events and class keys are km/h (metres per second times 3.6).
// Raising one hands the index and the parameters to the property's script
// object; "BREAK_HAPPENED" also sets the owner's state bit of that name.
//
// Listeners (physPROP_LISTENER) registered with the property are called
// back on the main thread, each once, at the first PostUpdate after their
// registration that finds the owner's instance with a body set (any set:
// one made long before serves as well as a new one), and deleted after
// their call; Term deletes those not called. The blocking flag is read by the gravity code (pumps
// refused, a weightless object back to normal gravity); nothing in the
// program sets it yet.
//
// The class derives from the synchronised property "prop_syncable" and has
// the class mask propKIND_PHYS, so that propFindPhys finds it and every
// class derived from it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/m3d/m3d_vector.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/physactor/phys_rb_desc.h"

class entENTITY;
struct cdtRESULT;
class physBODY;
class physBODY_LINK;
struct physCOLLISION_EVENT;
class physBODY_SET;
class physRB_HKX_LINK;

// The events of the physics property, by slot of the description.
enum physEVENT : int {
    physEVENT_BREAK_HAPPENED,
    physEVENT_FLEXIBLE_BREAK,
    physEVENT_AREA_CLEARED,
    physEVENT_CDT_HAPPENED,
    physEVENT_HIT_HAPPENED,
    physEVENT_CAPSULE_CLOSE,
    physEVENT_COUNT
};

// The signature text of an event.
const char* physEventSignature(physEVENT event);

// The owner's update priority once the property is initialised: physics
// entities update before ordinary ones (70).
constexpr int32_t physPROP_UPDATE_PRIORITY = 50;

class propPHYS;

// What the physics property calls back once the owner's body set exists.
class physPROP_LISTENER {
public:
    virtual ~physPROP_LISTENER() = default;
    virtual void Call(propPHYS& property) = 0;
};

class propPHYS_DESC : public propSYNCABLE_DESC {
public:
    propPHYS_DESC();

    // The mask of "phys" (propKIND_PHYS).
    const dsCLASS_MASK& GetClassMask() const override;
    // The entity class mask.
    const dsCLASS_MASK& GetOwnerMask() const override;
    // The synchronised property's keys, then the rigid-body description
    // (physRB_HKX_DESC::Read) from the same section.
    void ReadParams(const psSECTION& section, const char* context) override;
    // The propDESC build, then the events bound on the class built (an
    // event the class already has keeps its member).
    bool BuildClass(bool argument, bool force) override;
    bool HasScriptInterface() const override { return true; }

    // The member index of an event; -1 before the class was built.
    int GetEventIndex(physEVENT event) const { return m_events[event]; }
    const physRB_HKX_DESC& GetRbDesc() const { return m_rb; }
    physRB_HKX_DESC& GetRbDesc() { return m_rb; }

private:
    physRB_HKX_DESC m_rb;
    int m_events[physEVENT_COUNT];
};

class propPHYS : public propSYNCABLE {
public:
    // No link, no normal storage, hit events on.
    propPHYS();
    // Deletes the link (which releases nothing: Term does).
    ~propPHYS() override;

    // Clears the owner's at-rest flag, attaches a link for the owner's
    // instance with the class's rigid-body description (the body set is
    // made by a queued operation), keeps a last-contact normal (zero until
    // a contact writes it) when the description has isUseLastCdtInfo and
    // gives the owner update priority 50. True; without an entity owner
    // or a "phys" description nothing is attached.
    bool Init() override;
    // The listeners (CallListeners); then the link's frame with the frame
    // time (gsFRAME_STATE), then the body set's camera checks against
    // camera 0 of the game camera list: each body whose bounds came within
    // its check's distance fires CAPSULE_CLOSE with the body's name, and
    // its check is gone.
    void PostUpdate() override;
    // Detaches the link (the body set's release is queued) and deletes it:
    // the release is asked for once, and from then on the property has no
    // body set. Listeners not called yet are deleted.
    void Term() override;

    // Keeps the listener until its call (see the top); null is ignored.
    void AddListener(std::unique_ptr<physPROP_LISTENER> listener);
    int32_t CountListeners() const { return static_cast<int32_t>(m_listeners.size()); }
    // Calls and deletes the listeners when the owner's instance has a body
    // set; a listener registered by a call waits for the next pass.
    void CallListeners();
    bool IsBlocking() const { return m_blocking; }
    void SetBlocking(bool blocking) { m_blocking = blocking; }

    // The saved state is the link's (chunk 241 with the body set's state,
    // then an end marker); without a link only the end marker is written,
    // and read up to.
    void SaveState(fioFILE* file) override;
    void LoadState(fioFILE* file) override;
    // The network state: the gravity code's pump request (its two request
    // bits), a bit set when a record follows, then the link's record, a
    // breakable set's transform record (a reader without a link passes
    // over it). Always written, so a cleared request reaches the peers.
    void WriteState(ds::BIT_STREAM& stream) override;
    void ReadState(ds::BIT_STREAM& stream) override;
    // The owner's one-value notice (its ForwardToContainer) goes on to the
    // body set (physBODY_SET::OnOwnerValue); nothing without one.
    void OnValue(const dsDATA& value) override;

    // Null before Init and after Term.
    physRB_HKX_LINK* GetLink() const { return m_link.get(); }
    // The owner's instance's body set while the link exists; else null.
    physBODY_SET* GetBodySet() const;
    // The body set's first body; null without a set or bodies.
    physBODY* GetMainBody() const;
    // Wakes every body of the set (a placed item starts to fall); nothing
    // without a set.
    void Activate();
    // Queues the main body's linear, then angular velocity (held weakly:
    // nothing once the property or its main body is gone when applied).
    void SetMainBodyVelocity(const m3dV& linear, const m3dV& angular);
    // Queues a kick of the named body (nothing when the set has no body of
    // that name when it is applied): a linear velocity of `linear` along a
    // random direction within 90 degrees of the instance's axis 'x', 'y' or
    // 'z' (world up for another axis or without an instance), and a spin of
    // `angular` about a random axis, both added to the body's own.
    void RandomKick(const char* bodyName, float linear, float angular, char axis);
    // The owner as an entity; null for another owner.
    entENTITY* GetEntity() const;
    // The class's rigid-body description; null without a "phys"
    // description.
    const physRB_HKX_DESC* GetRbDesc() const;

    // "TurnOffHitHapEvent": no HIT_HAPPENED and no stored normal from then
    // on.
    void TurnOffHitHapEvent() { m_hitEventsOff |= 0x1; }
    bool AreHitEventsOff() const { return (m_hitEventsOff & 0x1) != 0; }
    // "GetLastCdtNormal": copies the last contact normal into out and
    // answers true; false, out unchanged, without normal storage.
    bool GetLastCdtNormal(m3dV& out) const;
    // Whether the property keeps a normal, and storing one (nothing
    // without storage).
    bool KeepsLastCdtNormal() const { return m_lastNormal != nullptr; }
    void SetLastCdtNormal(const m3dV& normal);
    // The hit of the end effect that made the owner: its surface normal
    // becomes the last contact normal (nothing without normal storage or
    // without a hit).
    void TakeEndEffectHit(const cdtRESULT& hit);

    // A contact of one of the owner's bodies: CDT_HAPPENED when its speed
    // is above the class's "sndSpeedPlayImpact" or the owner's body set is
    // marked thrown (the mark is then consumed); then, unless hit events
    // are off, the last contact normal and HIT_HAPPENED when the faster
    // body's speed is above "hitMinVelocity" (with "hitWithThrownOnly"
    // only while one side's actor window is open) and the other body's
    // weight class is at least "hitMinObjType". Nothing when the other
    // body's set has "isNoCdtEventForColliders".
    void OnContact(const physCOLLISION_EVENT& contact) override;

    // The events of the owner's breakable and flexible bodies
    // (physRaisePropertyEvent on this property): "BREAK_HAPPENED(nmb)",
    // which also sets the owner's state bit, "OnFlexibleBreak" and
    // "OnAreaCleared(nmb)". The entity-level entry points
    // (phys_events.h) call them.
    void FireBreakHappened(int nmb);
    void FireFlexibleBreak();
    void FireAreaCleared(int nmb);

    // The pump request byte the gravity code's rigid groups keep for the
    // owner's bodies (0 at the start; the network state carries it to the
    // other machines).
    uint8_t& GetPumpRequest() { return m_pumpRequest; }

private:
    uint8_t m_pumpRequest = 0;
    uint8_t m_hitEventsOff = 0;
    dsSTRING m_hitName;   // the own body's name in the last HIT_HAPPENED
    std::unique_ptr<m3dV> m_lastNormal;
    std::unique_ptr<physRB_HKX_LINK> m_link;
    std::vector<std::unique_ptr<physPROP_LISTENER>> m_listeners;
    bool m_blocking = false;
};

// Raises the event on the script object of a property of class "phys" (a
// propPHYS, or a container of that class) with the value as its one
// parameter, or with none for a null value. The member index is the
// property's physics description's, or, without one bound, the script
// class's member of the event's name. Nothing without a script object or a
// member. For physEVENT_BREAK_HAPPENED the owner's state bit
// "BREAK_HAPPENED" is set afterwards (only bits 0 to 63 exist).
void physRaisePropertyEvent(propBASE* property, physEVENT event, const int* value);
// The same with the event's arguments as given (count of them).
void physFirePropertyEvent(propBASE* property, physEVENT event, dsDATA* arguments, int count);

// Weight classes: 0 "default", 1 "superlight", 2 "light", 3 "average",
// 4 "heavy", 5 "none".
constexpr int32_t physWEIGHT_NONE = 5;
// The weight class of a body by its link: 5 without a link, 0 when its
// owner instance has no entity or the entity no physical container, else
// the container's category rank.
int32_t physWeightClassOf(const physBODY_LINK* link);
// Class 0 passes any least class, class 5 none; others when at least it.
bool physWeightAtLeast(int32_t weightClass, int32_t least);
// The class's name in hit events; "" outside 0-5.
const char* physWeightEventName(int32_t weightClass);
// The texts of the hit events' arguments, made once and never freed (an
// event allocates no text): the weight classes' names 0-5, then
// physHIT_TEXT_EMPTY "" and physHIT_TEXT_STATIC "stat".
inline constexpr int32_t physHIT_TEXT_EMPTY = physWEIGHT_NONE + 1;
inline constexpr int32_t physHIT_TEXT_STATIC = physWEIGHT_NONE + 2;
const dsSTRING* physHitEventTexts();
// The body set of the link's owner instance; null without a link or set.
const physBODY_SET* physSetOfLink(const physBODY_LINK* link);
// The body of a link in `set` (its owner instance's body set), with its
// index when asked; null when the link is not a body of the set.
physBODY* physBodyOfLink(const physBODY_LINK* link, const physBODY_SET* set, int32_t* index = nullptr);
// The name of a body: its link's first node's; "" without one.
const char* physBodyName(const physBODY_LINK* link);

// The script methods of "phys" (prop_phys_script.cpp), by signature text
// in binding order; "" out of range.
int32_t physScriptMethodCount();
const char* physScriptMethodSignature(int32_t index);
// The member name of a signature: the text before its "(" or first space.
dsSTRING physScriptMemberName(const char* signature);
// Binds every method the class does not have yet. With actorForm the
// class's script objects are actors (the method searches the actor's
// property tree for the property), else property trees (searched from the
// object's own property). False at the first binding that fails.
bool physBindScriptMethods(const sslCLASS_REF& cls, bool actorForm);

// The interface "propPHYS" (prop_phys_mp.cpp), built on first use, and
// its messages.
class mpSYNC_INTERFACE;
mpSYNC_INTERFACE& propPhysInterface();
enum : int32_t { propPHYS_MSG_BODY2ANIM = 0, propPHYS_MSG_ANIM2BODY = 1, propPHYS_MSG_CREATE_BY_ME = 2 };
// BodyToAnim and BodyToPhys on the network: an owner with a
// "prop_syncable_entity" sends the switch to every machine, this one
// included (the switch happens when it arrives), and true is answered;
// false for any other owner, which switches locally.
bool propPhysSendBodySwitch(propPHYS& property, bool toAnim, const dsSTRING& name);
// The switch on this machine: the body of the set's part of that name to
// animation (toAnim) or physics at the next pass; nothing for an empty
// name or without a body set.
void propPhysSwitchBody(propPHYS& property, bool toAnim, const dsSTRING& name);

// "CreateEntityByMe" (prop_phys_replace.cpp): on the game's host only (the
// event variable "IsHost") and for an owner whose termination is not
// queued, queues the replacement of the owner by an entity of that class
// as a final operation. There a synchronised owner sends the request
// "msgCreateEntityByMe" to the machine that controls it
// (propPhysSendReplace); another is replaced here.
void propPhysCreateEntityByMe(propPHYS& property, const dsSTRING& className);
// Queues the replacement as a final operation; with mayAsk a synchronised
// owner sends the request in place of it.
void propPhysQueueReplace(propPHYS& property, const dsSTRING& className, bool mayAsk);
// The replacement on this machine: for a registered entity class and a
// body set with bodies, the set leaves every collision (physSET_NO_COLLISIONS)
// and is marked replaced (a second replacement stops there); an entity of
// the class named "<instance name>_EntCreateByMe" is made at the main
// body's world matrix, its physics property gets the main body's
// velocities, and the owner goes: through the actor manager's queued
// termination without a network id, else by the network's destroy request.
// True when an entity was made; a creation that makes nothing leaves the
// set's flags and the owner as they were.
bool propPhysReplaceEntity(propPHYS& property, const dsSTRING& className);
// Whether the actor registry has the class.
bool propPhysIsEntityClass(const dsSTRING& className);
// The request on the network (prop_phys_mp.cpp): an owner with a
// "prop_syncable_entity", a network id and a session sends the class name
// to the client that controls it, and true is answered; false for any
// other owner.
bool propPhysSendReplace(propPHYS& property, const dsSTRING& className);

// Registers "phys" under "prop_syncable" in the property registry (which
// registers the synchronised classes first when they are not there yet).
// True; nothing when the registry does not exist.
bool propRegisterPhys();
