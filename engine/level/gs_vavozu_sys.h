// The cinematics system: plays the cinematic of one cinematic actor at a
// time, taking over the camera while it runs.
//
// A start (StartLocal) stops a running cinematic, quiets the local players
// and reads the actor's description (Prepare: length, item tree, delimiters,
// the three inline scripts, compiled); Start takes the camera over, hides the
// players, raises the start events, creates the owned actors it must, runs
// OnStart and shows frame 0. Each update (Update, from the game's managed
// object at update priority 36) reads the skip and pause input, steps the
// playhead and applies the due frames; the first frame that reaches the
// length stops the cinematic. Stop gives everything back: OnAbort (when
// interrupted) and OnEnd, unless the level is being unloaded; created actors
// removed; players shown; the stop events; the camera restored.
//
// Everything it needs of the game goes through a host (gs_vavozu_host.h);
// the game makes the one instance (gsSetVavozuSys) and routes the actor
// manager's messages to it. The shell reads the running count (while one
// runs in "cinematic" mode the frame time is not clamped) and resets the
// timer when the game is restored from a minimise, so that the time spent
// minimised is not played back.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/level/gs_vavozu.h"
#include "engine/level/gs_vavozu_desc.h"
#include "engine/level/gs_vavozu_host.h"
#include "engine/level/gs_vavozu_playhead.h"

class gsVAVOZU_SYS {
public:
    // The pause controller index that is the cinematics' own.
    static constexpr int PAUSE_CONTROLLER = 9;
    // Sounds are preloaded this many frames ahead.
    static constexpr int PRELOAD_FRAMES = 100;

    // Without a host the system never starts a cinematic.
    explicit gsVAVOZU_SYS(gsVAVOZU_HOST* host = nullptr, gsVAVOZU_CLOCK clock = gsVavozuSystemClock());
    gsVAVOZU_SYS(const gsVAVOZU_SYS&) = delete;
    gsVAVOZU_SYS& operator=(const gsVAVOZU_SYS&) = delete;
    virtual ~gsVAVOZU_SYS();

    // The instance the game made; null before.
    static gsVAVOZU_SYS* GetInstance();

    // Restarts the shell's timer at `ticks` with no accumulated time, and the
    // playback clock of a running cinematic: playback resumes where it stood.
    void ResetTimer(uint64_t ticks);

    // --- starting and stopping ---
    // Stops a running cinematic (interrupted), quiets the local players,
    // then prepares the actor's cinematic when the record names one.
    void StartLocal(const MP_VAVOZU_ACTOR_REF& ref);
    // Stops the running cinematic (interrupted) when the name is empty or
    // equals the running actor's.
    void StopByRef(const MP_VAVOZU_ACTOR_REF& ref);
    // An abort request of `requester` (null: none): nothing when idle, or
    // when "can_interrupt" is false and isForce is clear.
    void Interrupt(void* requester, bool isForce);
    // The skip input: as Interrupt without a requester, never forced.
    void Skip();
    // Pauses or resumes (pause controller 9 and the pause panel); nothing in
    // multiplayer, when idle, outside "cinematic" mode or in "menu" mode.
    void TogglePause();
    // Reads the actor's description and starts it (nothing while
    // "ForbidCinematics" is true).
    void Prepare(void* actor);
    virtual void Start();
    virtual void Stop(bool interrupted);
    // Poses everything at the end without moving the camera.
    void ApplyLastFrame();
    void RemoveCreatedActors();

    // --- the managed object's messages ---
    // One frame: input, clock, due frames, the in-between pose, the shake.
    void Update();
    // The frame mode word changed: a resume from pause restarts the clock.
    void OnModeChange(uint32_t previousMode, uint32_t newMode);
    // The level ended: stop (interrupted) and drop the description.
    void OnLevelEnded();
    // An entity goes: bindings to it are cleared and it leaves the created
    // actors; when it is the cinematic actor, the cinematic stops first.
    void OnObjectRemoved(void* object);

    // A shake for the camera (the actor's ShakeCamera).
    void ShakeCamera(float tGrow, float max, float tReduce, float scale);

    // --- frame application ---
    void ApplyFrame();
    void RunFrameEvents();

    // --- state ---
    bool IsRunning() const { return m_actor != nullptr; }
    void* GetCurrentActor() const { return m_actor; }
    int GetFrames() const { return m_frames; }
    int GetCurrentFrame() const { return m_playhead.CurrentFrame(); }
    float GetFraction() const { return m_playhead.Fraction(); }
    const std::vector<gsVAVOZU_ITEM>& GetItems() const { return m_items; }
    const std::vector<void*>& GetCreatedActors() const { return m_created; }
    const std::vector<gsVAVOZU_DELIMITER>& GetDelimiters() const { return m_playhead.Delimiters(); }
    bool IsPausePanelShown() const { return m_pausePanel; }
    gsVAVOZU_HOST* GetHost() const { return m_host; }

    // The shell's record: read by the frame and the window restore.
    uint64_t timerReference = 0;
    float accumulatedTime = 0.0f;
    int64_t runningSequences = 0;

private:
    class SINK;
    friend class SINK;

    void ApplyFrameAt(int frame, float fraction);
    void ApplyActor(gsVAVOZU_ITEM& item, int frame, float fraction, float frameTime);
    void UpdateCamera();
    // Runs compiled code on the entity in the synchronised context.
    void RunSync(void* entity, const std::shared_ptr<sslSTANDALONE_FUNC>& code);
    void* BindItem(gsVAVOZU_ITEM& item, bool interactiveOnly);
    void* CreateOwned(int ownedIndex);
    void PreloadSounds(int frame, bool initial);
    void PlaySounds(int frame);
    bool CanInterrupt();
    void RequestStop(void* requester);
    void ResetDescription();

    gsVAVOZU_HOST* m_host;
    gsVAVOZU_PLAYHEAD m_playhead;
    void* m_actor = nullptr;
    void* m_cameraNode = nullptr;
    void* m_aimNode = nullptr;
    float m_savedFov = 0.0f;
    float m_savedAspect = 0.0f;
    std::vector<gsVAVOZU_OWNED_ACTOR> m_owned;
    int m_frames = 0;
    std::vector<gsVAVOZU_ITEM> m_items;
    std::shared_ptr<sslSTANDALONE_FUNC> m_onStart;
    std::shared_ptr<sslSTANDALONE_FUNC> m_onEnd;
    std::shared_ptr<sslSTANDALONE_FUNC> m_onAbort;
    std::vector<void*> m_created;
    // Read by Prepare, handed to the playhead by Start.
    std::vector<gsVAVOZU_DELIMITER> m_delimiters;
    int m_preloadedTo = -1;
    bool m_pausePanel = false;
    // Stop is running its scripts: a stop or abort they request is dropped.
    bool m_stopping = false;
    // A start asked for while stopping, made when the stop is over.
    MP_VAVOZU_ACTOR_REF m_pendingStart;
    bool m_hasPendingStart = false;
    // Counts the starts: a due frame whose events changed it ends the update.
    uint32_t m_runId = 0;
};

// The global "a cinematic plays" flag: set by Start, cleared by Stop.
bool gsVavozuIsPlaying();

gsVAVOZU_SYS* gsGetVavozuSys();
// The game hands over the instance it made (null: none); it keeps owning it.
void gsSetVavozuSys(gsVAVOZU_SYS* system);
