// The game's host of the cinematics system: carries its requests to the
// entities, scripts, event variables, players, cameras, renderer and
// post-processing of the running game.
//
// The entities the system holds are entENTITY pointers; scene nodes are the
// instance's m3dOBJECT nodes. What the later subsystems do not offer yet
// (body sets, the input actions, the camera shake's signal, playing the
// cinematic sounds, the collision template) answers as a stand-in that does
// nothing. Sounds coming up are preloaded under the owner tag "cinematic".
// It holds the cinematic camera's shakes.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/fx/cam_shake_manager.h"
#include "engine/level/gs_vavozu_host.h"

class entENTITY;
namespace snd {
class BUFFER;
}

class droVAVOZU_HOST : public gsVAVOZU_HOST {
public:
    psSECTION ActorParams(void* actor) override;
    dsSTRING EntityName(void* entity) override;
    void ClearStarted(void* actor) override;
    void* FindNode(void* actor, const char* name) override;
    void NodeMatrices(void* node, m3dMATR& local, m3dMATR& world) override;

    void RunScript(void* entity, const sslSTANDALONE_FUNC& code) override;
    bool GetBoolVar(const char* name, bool def) override;
    void SetSyncContext() override;
    void ClearSyncContext() override;
    void RaiseEvent(const char* name, const char* key, int value, bool isBool) override;
    void FireHudEvent(const char* name, const char* key, int value, bool isBool) override;

    void* ResolveActor(const dsSTRING& name) override;
    void* FindEntity(const dsSTRING& name) override;
    bool IsInteractive(void* entity) override;
    bool IsHidden(void* entity) override;
    void* CreateOwnedEntity(const gsVAVOZU_OWNED_ACTOR& owned, const dsSTRING& name) override;
    void QueueRemoval(void* entity) override;
    void StopAnimations(void* entity) override;
    void ReplaceCollision(void* entity) override;
    gsVAVOZU_BODY_SET* BodySet(void* entity) override;
    void SetActorTime(void* actor, float seconds) override;
    void AttachToNode(void* entity, const m3dMATR& nodeWorld) override;
    void SetWorldMatrix(void* entity, const m3dMATR& world) override;

    void SetPlayersHidden(bool hidden) override;
    void QuietLocalPlayers() override;
    bool GetMainCamera(float& fov, float& aspect) override;
    void SetMainCameraFov(float fov) override;
    void SetMainCameraAspect(float aspect) override;
    void PlaceMainCamera(const m3dMATR& placement) override;
    float ViewAspect() override;
    void SetCinematicView(bool on) override;
    gsVAVOZU_INPUT PollInput() override;
    void AddShake(float tGrow, float max, float tReduce, float scale) override;
    void AdvanceShake(float frameTime) override;
    void ApplyShake() override;

    void SetSoundCinematic(bool on) override;
    bool RequestSound(dsSTRID sound, void* entity, void* node, bool retain) override;
    uint32_t WaitSounds() override;
    void ReleaseSoundGroup() override;
    void PlaySound(void* entity, dsSTRID sound, const dsSTRING& object) override;
    void StopSound(void* entity, dsSTRID sound, int flag) override;
    void RemoveSubtitle(dsSTRID sound) override;
    void UpdateSound(float frameTime) override;

    bool LevelUnloading() override;
    float FrameTime() override;

    const camSHAKE_MANAGER& GetShakes() const { return m_shakes; }

private:
    camSHAKE_MANAGER m_shakes;
    // Sounds requested with retain, each holding one reference until
    // WaitSounds.
    std::vector<snd::BUFFER*> m_retainedSounds;
    // The cinematics start shakes from numbers only: their library stays
    // empty.
    camSHAKE_LIBRARY m_shakeLibrary;
};

// The system's entity pointer of an entity, and back.
inline void* droVavozuEntityRef(entENTITY* entity) { return entity; }
entENTITY* droVavozuEntity(void* ref);
