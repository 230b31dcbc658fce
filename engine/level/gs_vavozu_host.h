// What the cinematics system asks of the running game.
//
// The system lives with the level services, below the actors, scripts,
// players, camera, renderer and sound it drives; the game hands it one host
// (gsVAVOZU_HOST) that carries each request to those subsystems. Entities
// and scene nodes are opaque pointers here: the host made them and resolves
// them. A body set (gsVAVOZU_BODY_SET) is the animation side of one entity's
// instance.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/ps/ps_section.h"

struct gsVAVOZU_OWNED_ACTOR;
class sslSTANDALONE_FUNC;

// The handle of an animation in a body set: {-1, -1} when none.
struct gsVAVOZU_LAYER_HANDLE {
    int32_t index = -1;
    int16_t serial = -1;
    bool IsNone() const { return index == -1; }
    bool operator==(const gsVAVOZU_LAYER_HANDLE&) const = default;
};

// What a body set tells of one of its animations.
struct gsVAVOZU_ANIM_INFO {
    float lengthFrames = 0.0f;      // length in frames of 1/30 s
    float durationSeconds = 0.0f;   // length in seconds
    bool timed = false;             // flag 0x100: its time may be set
};

// The animation layers of one entity's instance.
class gsVAVOZU_BODY_SET {
public:
    virtual ~gsVAVOZU_BODY_SET() = default;
    virtual int LayerCount() const = 0;
    // The animation of that name; {-1, -1} when the set does not know it.
    virtual gsVAVOZU_LAYER_HANDLE FindAnim(const dsSTRING& name) = 0;
    // False when the handle names no animation of the set.
    virtual bool GetAnim(gsVAVOZU_LAYER_HANDLE handle, gsVAVOZU_ANIM_INFO& out) = 0;
    // The three changes playback applies: the time of an animation on a
    // layer (layer -1: the instance's main animation, handle {-1, -1}), a
    // layer prepared with the frame time, a layer released.
    virtual void SetAnimTime(int layer, gsVAVOZU_LAYER_HANDLE handle, float seconds) = 0;
    virtual void PrepareLayer(int layer, float frameTime) = 0;
    virtual void ReleaseLayer(int layer, float value) = 0;
};

// The action of the first active user whose cinematic input triggered.
enum class gsVAVOZU_INPUT { NONE, STOP, PAUSE };

class gsVAVOZU_HOST {
public:
    virtual ~gsVAVOZU_HOST() = default;

    // --- the cinematic actor ---
    // The parameters of the actor's instance (a null section when none).
    virtual psSECTION ActorParams(void* actor) = 0;
    virtual dsSTRING EntityName(void* entity) = 0;
    // Clears the actor's started flag: its StartCine works again.
    virtual void ClearStarted(void* actor) = 0;
    // The node of that name in the actor's scene model; null when none.
    virtual void* FindNode(void* actor, const char* name) = 0;
    // A node's local and world placement.
    virtual void NodeMatrices(void* node, m3dMATR& local, m3dMATR& world) = 0;

    // --- scripts and variables ---
    // Runs the code on the entity's script object (nothing without one).
    // The caller has set the synchronised context.
    virtual void RunScript(void* entity, const sslSTANDALONE_FUNC& code) = 0;
    // A global variable as a bool; `def` when unset.
    virtual bool GetBoolVar(const char* name, bool def) = 0;
    // "SyncContext" = "sync", and unset again.
    virtual void SetSyncContext() = 0;
    virtual void ClearSyncContext() = 0;
    // Raises an event with one named value (none when `key` is null), and
    // fires one into the pipe "hud".
    virtual void RaiseEvent(const char* name, const char* key, int value, bool isBool) = 0;
    virtual void FireHudEvent(const char* name, const char* key, int value, bool isBool) = 0;

    // --- entities ---
    // The first interactive actor of the actor manager's list whose name is
    // exactly `name`; null when none (a received actor reference).
    virtual void* ResolveActor(const dsSTRING& name) = 0;
    // The owning entity of the scene instance of that name (case-insensitive);
    // null when none.
    virtual void* FindEntity(const dsSTRING& name) = 0;
    // An interactive actor (script events and sounds play only on these).
    virtual bool IsInteractive(void* entity) = 0;
    virtual bool IsHidden(void* entity) = 0;
    // An entity of the owned actor's class and template with its parameters
    // and `name`, flagged as owned by a cinematic; null when not made.
    virtual void* CreateOwnedEntity(const gsVAVOZU_OWNED_ACTOR& owned, const dsSTRING& name) = 0;
    // Queues its removal with the actor manager unless it is being removed.
    virtual void QueueRemoval(void* entity) = 0;
    virtual void StopAnimations(void* entity) = 0;
    // Re-places its collision template at its instance (when it has both).
    virtual void ReplaceCollision(void* entity) = 0;
    // Null when its instance has no body set (or it has no instance).
    virtual gsVAVOZU_BODY_SET* BodySet(void* entity) = 0;
    // The body set of the cinematic actor's own scene model, then updates
    // its instance after the time change.
    virtual void SetActorTime(void* actor, float seconds) = 0;
    // Sets the instance's world matrix unless an external driver moves it.
    virtual void AttachToNode(void* entity, const m3dMATR& nodeWorld) = 0;
    virtual void SetWorldMatrix(void* entity, const m3dMATR& world) = 0;

    // --- players, camera and view ---
    virtual void SetPlayersHidden(bool hidden) = 0;
    // For each local player: stop the UI desaturation on its camera slot and
    // the sound "player_low_health_loop" on it.
    virtual void QuietLocalPlayers() = 0;
    // The main camera's field of view and aspect; false without one.
    virtual bool GetMainCamera(float& fov, float& aspect) = 0;
    virtual void SetMainCameraFov(float fov) = 0;
    virtual void SetMainCameraAspect(float aspect) = 0;
    // Rows x, y, z, position of the main camera.
    virtual void PlaceMainCamera(const m3dMATR& placement) = 0;
    // Height x f / width / pixel aspect of the video mode; f is 0.5 when the
    // screen is split between two players.
    virtual float ViewAspect() = 0;
    // The renderer: on: two warm-up frames and cinematic mode; off: two
    // warm-up frames, cinematic mode off and a view cut.
    virtual void SetCinematicView(bool on) = 0;
    // The first user with a triggered cinematic action.
    virtual gsVAVOZU_INPUT PollInput() = 0;
    // The camera shake: add one, advance by the frame time, apply to the
    // main camera.
    virtual void AddShake(float tGrow, float max, float tReduce, float scale) = 0;
    virtual void AdvanceShake(float frameTime) = 0;
    virtual void ApplyShake() = 0;

    // --- sound ---
    virtual void SetSoundCinematic(bool on) = 0;
    // Requests a sound's data under the group "cinematic" at the node's
    // position on the entity; `retain`: keep the request for WaitSounds,
    // else release it at once. False when the request failed.
    virtual bool RequestSound(dsSTRID sound, void* entity, void* node, bool retain) = 0;
    // Waits for every retained request and releases it; the milliseconds.
    virtual uint32_t WaitSounds() = 0;
    virtual void ReleaseSoundGroup() = 0;
    virtual void PlaySound(void* entity, dsSTRID sound, const dsSTRING& object) = 0;
    virtual void StopSound(void* entity, dsSTRID sound, int flag) = 0;
    virtual void RemoveSubtitle(dsSTRID sound) = 0;
    virtual void UpdateSound(float frameTime) = 0;

    // --- the level and the frame ---
    // gsLEVEL's unloading flag.
    virtual bool LevelUnloading() = 0;
    virtual float FrameTime() = 0;
};
