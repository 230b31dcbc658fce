// The compound effect manager "compound_sfx_mgr" (an actor class under
// "iactor", update priority 111): compound effects requested by effect
// class name (an entity's PlaySfx, a breaking piece's "sfxBreak"), served
// from a pool of effect objects per class.
//
// A request plays only where a camera of the game's list (gsGetCamera)
// within "maxViewDistance" of the object's centre has that centre in its
// view pyramid (0 or less: everywhere). It takes the first pooled effect
// that has finished, else a new one while the pool holds fewer than its
// "maxLength" (0 or less: no limit), else a random pooled effect even while
// it plays. A new effect is attached to the requesting entity and the
// object at which it plays; a pooled one keeps what its attachment made
// and only moves to the object. Then it is started. Once a frame (the frame
// callback csmReleaseOrphans) an effect whose owner is gone or terminating
// lets go of every node it plays on and is stopped (running or not: the
// particles of a stopped effect still follow its node); it stays pooled.
// An owner removed outside the frame's jobs lets go of its nodes at once.
// The level's end destroys every pool.
//
// The pooled effects belong to no entity's effect list, so the manager's
// update steps them (StepEffects): the delayed start, the life, the camera
// blur and the kind's update with the owner. Their drawing is the kind's
// own pass (the particle system, the streamer and trail passes), which an
// effect joins when it is made. A pooled effect's "timeLife" stops the
// effect; it never ends its owner, as an entity's own effects do.
//
// Class keys: "maxViewDistance" (float, -1), "sfxPoolInfo" (an array of
// sections {"className", "maxLength" (int, 0)}, appended after the
// inherited entries; the first entry of a class counts).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"

class entENTITY;
class m3dOBJECT;
class sfxEFFECT;

inline constexpr const char csmMANAGER_CLASS[] = "compound_sfx_mgr";
inline constexpr int32_t csmUPDATE_PRIORITY = 111;

struct csmPOOL_INFO {
    int32_t maxLength = 0;
    dsSTRID className;
};

class csmDESC : public iactor {
public:
    // The actor keys, then "sfxPoolInfo" and "maxViewDistance".
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The pool size of the first entry of the class; 0 (unlimited) without.
    int32_t MaxLengthOf(dsSTRID className) const;

    float maxViewDistance = -1.0f;
    std::vector<csmPOOL_INFO> poolInfos;
};

// One pooled effect and the entity it plays for.
struct csmENTRY {
    sfxEFFECT* effect = nullptr;   // owned by the pool
    dsWEAK_REF<iaIACTOR> owner;
};

// The effects of one class, in creation order; it owns them.
struct csmPOOL {
    csmPOOL() = default;
    csmPOOL(const csmPOOL&) = delete;
    csmPOOL& operator=(const csmPOOL&) = delete;
    ~csmPOOL();

    std::vector<csmENTRY> entries;
    dsSTRID className;
    int32_t maxLength = 0;
};

class csmMANAGER : public iaIACTOR {
public:
    csmMANAGER() = default;
    ~csmMANAGER() override;

    // One request (see the top); nothing for a null class name, an unknown
    // effect class, or where no camera sees the object.
    void StartCompoundSfx(dsSTRID className, entENTITY* owner, m3dOBJECT* at, float value);
    // Every effect whose owner is gone or has flag 0x02 or 0x08 lets go of
    // its nodes (each particle record's attachment too) and stops, running
    // or not; its particles out are not drawn again. Its entry stays.
    void ReleaseOrphans();
    // The removal of an object (iaMSG_REMOVING, which the manager hears):
    // outside the frame's jobs its effects let go of their nodes at once,
    // since its objects may be freed before the next frame, and are stopped
    // by the next ReleaseOrphans; during the frame's jobs (the render job
    // may be reading the records) ReleaseOrphans does both before the next
    // frame's jobs, and the instance of an entity removed then waits for
    // that.
    void OnObjectRemoving(const iaOBJECT* object);
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // Every pool destroyed, then the actor's own level end.
    void OnLevelEnded() override;
    // The actor's update, then StepEffects with the frame time.
    void Update() override;
    // One step of every pooled effect (see the top); an effect whose owner
    // is gone or terminating lets go of its node first and steps without
    // an owner, except while the frame's jobs run (the render job reads its
    // particle records then): it is left as it is for ReleaseOrphans.
    void StepEffects(float timeStep);

    // The pool of the class; null before its first request in a level.
    const csmPOOL* FindPool(dsSTRID className) const;
    int32_t GetPoolCount() const { return int32_t(m_pools.size()); }

private:
    const csmDESC* GetCsmDesc() const;
    csmPOOL& PoolOf(dsSTRID className);
    bool IsSeen(m3dOBJECT* at) const;
    void TakeFromPool(csmPOOL& pool, entENTITY* owner, m3dOBJECT* at, float value);
    void DestroyPools();

    // Sorted by the address of the class name's text.
    std::vector<std::unique_ptr<csmPOOL>> m_pools;
};

// Registers the class, starts the one manager "compound_sfx_mgr" (priority
// 111), adds csmReleaseOrphans to the frame callbacks and makes the
// manager the entities' PlaySfx (entENTITY::PlaySfx). True without the
// actor registry (nothing to register in yet); false when the manager
// cannot be made.
bool csmRegister();
// The callback, the PlaySfx hook and the manager go.
void csmUnregister();
// The manager; null outside csmRegister .. csmUnregister.
csmMANAGER* csmGetManager();
// A request of the manager (nothing without one).
void csmStartCompoundSfx(dsSTRID className, csmMANAGER* manager, entENTITY* owner, m3dOBJECT* at, float value);
// The frame callback: the manager's ReleaseOrphans.
void csmReleaseOrphans();
