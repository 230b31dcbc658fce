// entENTITY: the actor (ia_actor.h) bound to exactly one placed 3D
// instance: the props, characters, effects, vehicles and managers of a
// level. Its class description is an `entity` (ent_desc.h).
//
// What it adds to the actor:
//   - the instance it is bound to (SetInstance; the instance belongs to the
//     scene and is removed from it when the entity terminates);
//   - an effect list built from the description's inline effects at Init,
//     through the factory the effects subsystem registers
//     (entSetEffectsFactory); without one the entity has no effects;
//   - the follow link (ent_follow.h): the entity can be carried along by
//     another entity, a node, a track or a fixed matrix; its sub-priority
//     is its follow depth;
//   - the effect colour, a time scale (the global one from Init), a
//     creation marker, the entity flag word (below) and named counters;
//   - messages: iaMSG_TERM first tells the listeners of entMSG_TERMINATED,
//     then terminates as the actor does and removes the instance from the
//     scene; entMSG_EFFECT_TIME advances the effects; entMSG_SELF_TERMINATE
//     queues the entity's own termination; entMSG_MATRIX combines a matrix
//     into the instance's; iaMSG_LEVEL_AFTER_START hides an entity whose
//     class has "isHidden";
//   - saved state: the property container's (the physics property keeps
//     the body set's), then chunks (hidden, object marks, counters, lock
//     count) up to an end mark; unknown
//     chunks are skipped and a chunk never reads past its end or the
//     file's. The object marks keep what HideObj and ShowObj changed: one
//     byte per object of the instance's tree in pre-order, where the
//     children of an object without a changed child are left out (bit 0x2
//     changed, with bit 0x1 hidden; bit 0x4 no changed child).
//
// An entity that needs no update (its class has "isNoUpdate", or it is
// static: no rule program, properties, own script functions or other
// reason, see NeedsUpdate) carries the managed-object no-update bits.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_follow.h"
#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class dsVECTOR_PARAM_LIST;
class m3dOBJECT;
class objINSTANCE;
class propFLOOR_INFO;
struct physCOLLISION_EVENT;
struct m3dMATR;
struct m3dV;

// Bits of the entity flag word (it starts as shootable | aimable).
enum : uint32_t {
    entFLAG_KEEP_ON_RELOAD = 0x1,      // started while a level ran
    entFLAG_SKIP_SYNCABLE = 0x80,      // the removal hooks leave the syncable property alone
    entFLAG_FARM_REGISTERED = 0x100,   // registered with the farm
    entFLAG_FARM_ON_DEMAND = 0x200,    // made by an on-demand farm entry
    entFLAG_SHOOTABLE = 0x400,         // script method Shootable
    entFLAG_AIMABLE = 0x800,           // script method Aimable
    entFLAG_HIDDEN = 0x1000,           // hidden by Hide; saved
    entFLAG_GRAVITY_OBJECT = 0x2000,   // carries a gravity property: gravity pumps and the link see it
    entFLAG_SOUND_DISABLED = 0x4000,   // a weapon's item: the weapon's far-end looping sound stays off
    entFLAG_DOMAIN_EVENTS = 0x10000,   // domain kinds that search their volume see it
    entFLAG_WATER = 0x20000,           // a water surface: hits on it are on water
    entFLAG_FORCE_FIELD = 0x80000,     // force fields push it (ApplyForceField)
    entFLAG_HIDE_CLEARED_START = 0x2000000,
};

// The most named flags an entity holds set at once.
inline constexpr int32_t entMAX_NAMED_FLAGS = 64;

// Message ids of entities.
enum : int32_t {
    entMSG_EFFECT_TIME = 1001,      // to listeners: data points at the frame time (float)
    entMSG_MATRIX = 1018,           // data: a 4x4 matrix combined into the instance's
    entMSG_NOTICE = 1023,           // to listeners: data is an entNOTICE record
    entMSG_SELF_TERMINATE = 1034,   // the entity queues its own termination
    entMSG_TERMINATED = 1039,       // to listeners: the sender entity received iaMSG_TERM
};

// Chunk ids of the entity's saved state.
enum : uint16_t {
    entCHUNK_HIDDEN = 240,
    entCHUNK_MARKS = 243,
    entCHUNK_COUNTERS = 244,
    // Not written: the physics property saves the instance's physics state
    // in its own chunk 241 (engine/physactor/phys_rb_link.h), with the
    // property container's state. No save of this engine holds 245; one
    // that does is told on the log and passed over.
    entCHUNK_PHYSICS = 245,
    entCHUNK_LOCKS = 246,
};

// Object flags of the instance's objects that HideObj and ShowObj change
// and the saved state keeps.
enum : uint32_t {
    entOBJ_HIDDEN_COLLISION = 0x140000,   // hide flags: out of the collision queries
    entOBJ_HIDDEN_FLAG = 0x100000,        // the hide flag the saved state records
    entOBJ_HIDDEN_RENDER = 0x100,         // render-state flags: not drawn
    entOBJ_CHANGED = 0x20000000,          // kind flags: changed by HideObj or ShowObj
    entOBJ_CHILD_CHANGED = 0x40000000,    // kind flags: an object below it was changed
};

// One named counter of an entity.
struct entCOUNTER {
    dsSTRING name;
    int32_t value = 0;
};

// The record of entMSG_NOTICE: the header carries the record's true size.
struct entNOTICE {
    iaMSG_DATA_HEADER header;
    int32_t soundWords[2];
    float position[3];
    dsSTRING name;
    dsSTRING classText;
    dsSTRING text;
};

// An entity's running effects, made by the effects subsystem.
class entEFFECTS {
public:
    virtual ~entEFFECTS() = default;
    // Whether any effect wants the frame time (entMSG_EFFECT_TIME).
    virtual bool WantsTime() const = 0;
    virtual void Advance(float time) = 0;
    virtual void Update(float frameTime) = 0;
    // Suspends or resumes every effect by mode (0 or 1).
    virtual void Suspend(int mode) = 0;
    virtual void Resume(int mode) = 0;
    // The colour, on effects that accept a tint.
    virtual void SetColor(float r, float g, float b, float a) = 0;
    // Each effect in order: timer 0, playing bit cleared, stopped, released.
    virtual void DetachAndDeleteAll() = 0;
    // What the entity script methods ask of named effects and of the whole
    // list (an unknown name is ignored); nothing here.
    // Start: timer 0, playing (and looping when its duration is not 0),
    // started. Stop: timer 0, not playing, stopped. Restart: stop, start.
    virtual void SetParam(dsSTRID /*effect*/, const char* /*param*/, float /*value*/) {}
    virtual void Start(dsSTRID /*effect*/) {}
    virtual void Stop(dsSTRID /*effect*/) {}
    virtual void StopAll() {}
    virtual void RestartAll() {}
    // Paused marks (Hide and Show): a playing effect pauses and resumes.
    virtual void PauseAll() {}
    virtual void UnpauseAll() {}
    virtual void HideAll() {}
    virtual void ShowAll() {}
    virtual void SetScaleAll(float /*scale*/) {}
    virtual void ScaleAll(float /*scale*/) {}
    virtual void SetIntensity(dsSTRID /*effect*/, float /*intensity*/) {}
};
// Makes the effect list of an entity from its description's inline effects
// with an effect scale; may return null (no effects).
using entEFFECTS_FACTORY = entEFFECTS* (*)(const entity& desc, float scale, objINSTANCE* instance);
void entSetEffectsFactory(entEFFECTS_FACTORY factory);
// Receives the one-shot effects of entENTITY::PlaySfx: the description's
// name, the entity, the node and the scale. The compound effect manager
// ("compound_sfx_mgr") installs it; null removes it.
using entPLAY_SFX_HANDLER = void (*)(dsSTRID desc, entENTITY* entity, m3dOBJECT* node, float scale);
void entSetPlaySfxHandler(entPLAY_SFX_HANDLER handler);
entPLAY_SFX_HANDLER entGetPlaySfxHandler();

class entENTITY : public iaIACTOR {
public:
    // Update priority 70, flags shootable and aimable, time scale 1, effect
    // colour white, no instance.
    entENTITY();
    ~entENTITY() override;

    // The description of the entity's class; null until set.
    entity* GetDesc() const;
    void SetDesc(entity* desc) { SetClassDesc(desc); }

    // The bound 3D instance; null before binding and after termination.
    objINSTANCE* GetInstance() const { return m_instance; }
    // Binds the instance (its entity becomes this one); a previous
    // instance is unbound. Null unbinds.
    void SetInstance(objINSTANCE* instance);

    uint32_t GetEntityFlags() const { return m_entityFlags; }
    void SetEntityFlags(uint32_t bits) { m_entityFlags |= bits; }
    void ClearEntityFlags(uint32_t bits) { m_entityFlags &= ~bits; }
    float GetTimeScale() const { return m_timeScale; }
    uint32_t GetEffectColor() const { return m_effectColor; }
    // The creation marker may hold an object's address (the domain that
    // spawned the entity), so it is as wide as a pointer.
    intptr_t GetCreationMarker() const { return m_creationMarker; }
    void SetCreationMarker(intptr_t marker) { m_creationMarker = marker; }
    entEFFECTS* GetEffects() const { return m_effects; }
    // The class the entity was created for (ent_create.h); empty for an
    // entity made otherwise.
    const dsSTRING& GetCreatedClassName() const { return m_createdClass; }
    void SetCreatedClassName(const dsSTRING& name) { m_createdClass = name; }

    // Named counters (script SetFarmCounter and the others); saved.
    void SetCounter(const char* name, int32_t value);
    // 0 for a counter never set.
    int32_t GetCounter(const char* name) const;
    const dsVECTOR<entCOUNTER>& GetCounters() const { return m_counters; }

    // Named flags: at most entMAX_NAMED_FLAGS names set at once; setting
    // one more is refused (false). Clearing a flag not set does nothing.
    bool SetNamedFlag(dsSTRID name, bool on);
    bool IsNamedFlagSet(dsSTRID name) const;

    // --- managed-object and actor operations ---
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    int PreMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    void PostMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The follow depth: a follower is updated after what it follows.
    int GetSubPriority() const override;
    // The description's mask, offered to the property container.
    uint32_t GetSuspendableMask() const override;
    void OnTermQueued(iaOBJECT* sender) override;
    void OnRemove(iaOBJECT* remover) override;
    bool IsLevelListed(const char* name) const override;
    // "CLASS|TEMPLATE", at most 31 characters; the actor's text without a
    // class entry.
    dsSTRING ClassNameText() const override;
    // The instance's name (the actor's own without an instance).
    dsSTRING GetName() const override;
    // Names the instance and the actor.
    void SetName(const dsSTRING& name) override;
    dsSTRING Dump() const override;
    // The instance's object node of that name (null when none).
    void FindObject(const char* name, void** out) override;
    bool IsFarmable() override;
    void SaveState(fioFILE* file) override;
    void LoadState(fioFILE* file) override;
    bool Init(intptr_t data) override;
    void Update() override;
    void Term() override;
    void OnLevelStarted() override;
    bool IsInstanceGone() const override;
    // Tells the listeners of entMSG_NOTICE, then releases the block.
    void ReleaseRef(const void* positionSource, void* block) override;
    bool InitFlagQuery() const override;

    // --- the entity's own operations ---
    // The operations behind the entity script methods (ent_script.h), in
    // the methods' order; entity classes replace them and call these as
    // their base. Game code that must respect script classes' overrides
    // calls the script-call operations of ent_script.h instead.
    //
    // Hide: nothing when hidden. Clears "START" (remembered in
    // entFLAG_HIDE_CLEARED_START), sets "HIDE" in place of "SHOW", sets
    // instance flag 0x1, pauses and hides the effects, stops (or, with
    // "isSndPlayHidden", keeps) the sounds, sets entFLAG_HIDDEN and tells
    // the property container. Show undoes it, "START" only when Hide
    // cleared it; nothing when not hidden.
    virtual void Hide();
    virtual void Show();
    // Camera 0 or 1 (a player's views): the instance hidden from that
    // camera's views alone (instance flag objINST2_HIDDEN_CAMERA0 or 1), or
    // shown there again; then the property container is told, whatever the
    // id (its properties pass it on to what they carry along).
    virtual void HideFromCamera(int32_t camera);
    virtual void ShowToCamera(int32_t camera);
    // The named object below the instance's root: collision flags 0x140000
    // and render flag 0x100 set (HideObj) or cleared (ShowObj), then marked
    // changed up to the root.
    virtual void HideObj(const char* objectName);
    virtual void ShowObj(const char* objectName);
    virtual void Shootable(bool on);
    virtual void Aimable(bool on);
    // Following (ent_follow.h): a track "instance/node", keeping the
    // current placement relative to it, another entity's node, the end.
    virtual void SetFollow(const char* track, bool positionOnly);
    virtual void SetFollowCurOffset(const char* track, bool positionOnly);
    virtual void SetFollowToEntity(entENTITY* target, const char* objectName);
    virtual void EndFollow();
    // Moves the entity to the object path's placement (or, without
    // useOrient, to the named instance's position looking along its
    // forward axis); a physics body is teleported instead.
    virtual void Transport(const char* name, bool useOrient);
    virtual void TransportPosDir(const m3dV& position, const m3dV& direction);
    // The instance's position and forward axis (zero without an instance).
    virtual void GetPosDir(m3dV& position, m3dV& direction);
    virtual void TransportToEntity(entENTITY* target, const char* objectName, bool useOrient);
    // Whether the creation marker is set and is that native object.
    virtual bool IsSpawnedFrom(const void* native) const;
    virtual void InitLightSet();
    // Effects by name; the list's own operations (entEFFECTS).
    virtual void SetSfxParam(const char* effect, const char* param, float value);
    virtual void StartSfx(const char* effect);
    virtual void StopSfx(const char* effect);
    virtual void StopSfxAll();
    virtual void RestartSfx(const char* effect);
    // Hands the description, the node (the instance's object of that name,
    // or its root object) and the scale to the one-shot effect handler
    // (entSetPlaySfxHandler); nothing without one or for an empty name.
    virtual void PlaySfx(const char* effect, const char* objectName, float scale);
    virtual void PlaySfxAll();
    virtual void HideSfxAll();
    virtual void ShowSfxAll();
    virtual void EnableDomEvent(bool on);
    virtual bool HaveAffix(const char* affix) const;
    // Only scales above 0: the instance scale times scale on all axes,
    // then the effects' set-scale (SetScale) or scale (Scale) operation.
    virtual void SetScale(float scale);
    virtual void Scale(float scale);
    // The mean of the instance's three scale components.
    virtual float GetScale();
    virtual void SetLOD(int32_t level);
    // Multiplayer through the syncable entity property.
    virtual void MPSendEvent(int32_t clientId, const char* name, const dsVECTOR_PARAM_LIST& args);
    virtual void MPSendMessage(int32_t clientId, const char* name, const dsVECTOR_PARAM_LIST& args);
    virtual void MPIssueEvent(const char* name, const dsVECTOR_PARAM_LIST& args);
    virtual void MPRemoveSelf();
    // Counters (saved with the entity); Set and Change need a usable
    // instance (Change then answers the value unchanged).
    virtual void SetFarmCounter(const char* name, int32_t value);
    virtual int32_t GetFarmCounter(const char* name);
    virtual int32_t ChangeFarmCounter(const char* name, int32_t delta);
    // The colour word (entPackColor) on every object with geometry that
    // lacks object flag 0x800.
    virtual void SetColor(float r, float g, float b, float a);
    virtual void SetTransparency(int32_t value);
    virtual dsSTRING GetClassName() const;
    virtual void SetMaterial(const char* material, const char* objectName);
    virtual void ChangeMaterial(const char* current, const char* target, const char* objectName);
    // Runs after SetMaterial and ChangeMaterial changed the instance's
    // materials, for classes whose objects keep a material set-up of their
    // own (the video plane's single movie material); the entity's: nothing.
    virtual void ReapplyMaterials();
    virtual bool IsNearCamera(const char* objectName, float distance);
    virtual bool HasTag(const char* tag) const;
    // Turns the instance so that its up axis is the normal; nothing for a
    // zero, non-finite or huge normal.
    virtual void SetOrientationByNormal(float x, float y, float z);
    virtual void SetIntensity(const char* effect, float intensity);
    // Mode 0 or 1: instance flag 0x80 (0x100), the effects and the
    // property container; any other mode returns mode - 1 and does nothing.
    virtual int SetSuspended(int mode);
    virtual int ClearSuspended(int mode);
    // Advances the effects by the frame time (0 while paused).
    virtual void AdvanceEffects(float time);
    virtual m3dOBJECT* GetRootObject() const;
    // The centre of the instance (the zero vector without one).
    virtual void GetCenter(m3dV& out) const;
    // A physics contact of one of the instance's bodies: here it goes to
    // every property (the container's OnContact). Classes that react to
    // contacts themselves call this first.
    virtual void OnContact(const physCOLLISION_EVENT& contact);
    virtual void OnLevelStartedPost();
    virtual bool IsKeptOnReload() const;
    virtual bool HasCreationMark() const { return m_creationMarker != 0; }
    // A force field the entity stands in hands it its speed and its speed
    // for physics bodies, once an update; nothing here (classes that move
    // with the field take them).
    virtual void ApplyForceField(const m3dV& speed, const m3dV& physicsSpeed)
    {
        (void)speed;
        (void)physicsSpeed;
    }
    // A force field whose wind entity lost its instance tells the entity so;
    // nothing here (the wind's class restores what it needs).
    virtual void OnForceFieldSourceGone() {}
    // Clamps each component to 0..1, keeps the ARGB word and tints the
    // effects.
    void SetEffectColor(float r, float g, float b, float a);
    // Whether the entity needs per-frame updates (false: it is static).
    bool NeedsUpdate() const;

    entFOLLOW_LINK& GetFollowLink() { return m_follow; }
    const entFOLLOW_LINK& GetFollowLink() const { return m_follow; }
    // The entity's floor-info property (what it stands on), set by that
    // property's Init and cleared when it ends; null without one.
    propFLOOR_INFO* GetFloorInfo() const { return m_floorInfo; }
    void SetFloorInfo(propFLOOR_INFO* floorInfo) { m_floorInfo = floorInfo; }
    // The entity this one follows ended: raises the script event
    // "OnFollowTerm()" (entRaiseFollowTerm).
    virtual void OnFollowTerm();

private:
    // An instance the counter and object methods may change: one exists and
    // is not flagged unusable (instance flag 0x1000000 with the actor's
    // flag 0x4).
    bool HasUsableInstance() const;
    // Whether the entity follows another.
    bool IsFollowing() const;
    // At iaMSG_INIT: entity flag 0x1 while a level runs, and the
    // has-instance bit when there is an instance.
    void OnStart();

    void EndLife(iaOBJECT* remover);
    void ApplyScale();

    entEFFECTS* m_effects = nullptr;
    uint32_t m_effectColor = 0xFFFFFFFFu;
    float m_timeScale = 1.0f;
    intptr_t m_creationMarker = 0;
    uint32_t m_entityFlags = entFLAG_SHOOTABLE | entFLAG_AIMABLE;
    objINSTANCE* m_instance = nullptr;
    dsVECTOR<entCOUNTER> m_counters;
    dsVECTOR<dsSTRID> m_namedFlags;
    entFOLLOW_LINK m_follow;
    dsSTRING m_createdClass;
    propFLOOR_INFO* m_floorInfo = nullptr;
};

// Places an entity: the matrix is offered to its properties; when none
// takes it, it replaces the instance's world matrix. The synchronised copy
// for other machines goes through the syncable property (none yet).
void entSetWorldMatrix(entENTITY* entity, const m3dMATR& matrix, bool noSync);

// Registers the classes "entity" (parent "iactor") and "ent_end_effect"
// (parent "entity") in the actor registry; true when both are there.
bool entRegisterEntityClasses();
