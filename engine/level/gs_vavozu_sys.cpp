/*
 * Runs one cinematic at a time through the game's host. StartLocal leads to Prepare, which reads
 * the actor's parameters into items, compiled scripts and delimiters, and on to Start, which
 * switches to cinematic mode, makes owned entities and applies frame 0. Update polls input and
 * lets the playhead feed due frames back through SINK until the length is reached or Stop is
 * called. Scripts can stop or start a cinematic from inside these calls, so m_runId tells runs
 * apart and m_stopping defers or refuses nested requests.
 */
#include "engine/level/gs_vavozu_sys.h"

#include <algorithm>
#include <utility>

#include "engine/appstate/gs_frame_state.h"
#include "engine/os/dbg_debug.h"
#include "engine/ssl/ssl_system.h"

namespace {

gsVAVOZU_SYS* gVavozuSystem = nullptr;
// Set by Start and cleared early in Stop, so it already reads false while the abort and end
// scripts run.
bool gPlaying = false;

// The text compiled as one standalone function; null without a script run
// time. A text that does not compile is reported by the script system with
// the hint and leaves code that runs nothing.
std::shared_ptr<sslSTANDALONE_FUNC> CompileCode(const dsSTRING& text, const char* hint)
{
    sslSystem* scripts = sslGetSystem();
    if (!scripts)
        return nullptr;
    auto code = std::make_shared<sslSTANDALONE_FUNC>();
    scripts->CompileFunction(text.CStr(), *code, hint);
    return code;
}

}   // namespace

// The playhead's due frames go to the system; a due frame whose events
// stopped or restarted the cinematic ends the update.
class gsVAVOZU_SYS::SINK final : public gsVAVOZU_FRAME_SINK {
public:
    explicit SINK(gsVAVOZU_SYS& system) : m_system(system), m_runId(system.m_runId) {}
    bool ApplyDueFrame(int frame) override
    {
        m_system.ApplyFrameAt(frame, 0.0f);
        if (m_system.m_runId == m_runId)
            m_system.RunFrameEvents();
        // Both tests are needed: a stop leaves m_runId as it was, while a stop followed by a new
        // start leaves a cinematic running under another id.
        return m_system.m_runId == m_runId && m_system.IsRunning();
    }
    void ApplyInBetween(int frame, float fraction) override { m_system.ApplyFrameAt(frame, fraction); }

private:
    gsVAVOZU_SYS& m_system;
    uint32_t m_runId;
};

gsVAVOZU_SYS::gsVAVOZU_SYS(gsVAVOZU_HOST* host, gsVAVOZU_CLOCK clock) : m_host(host), m_playhead(clock) {}

gsVAVOZU_SYS::~gsVAVOZU_SYS()
{
    // A system that was never installed, or was replaced since, must not clear the pointer to the
    // current one.
    if (gVavozuSystem == this)
        gVavozuSystem = nullptr;
}

gsVAVOZU_SYS* gsVAVOZU_SYS::GetInstance() { return gVavozuSystem; }

// The ticks passed in are only recorded; the playhead restarts from its own clock's reading.
void gsVAVOZU_SYS::ResetTimer(uint64_t ticks)
{
    timerReference = ticks;
    accumulatedTime = 0.0f;
    if (IsRunning())
        m_playhead.RestartClock();
}

// --- starting and stopping ------------------------------------------------------

void gsVAVOZU_SYS::StartLocal(const MP_VAVOZU_ACTOR_REF& ref)
{
    if (!m_host)
        return;
    if (m_stopping) {
        // A stop's own scripts asked for the next cinematic: it starts once
        // the stop is over.
        m_pendingStart = ref;
        m_hasPendingStart = true;
        return;
    }
    if (IsRunning())
        Stop(true);
    m_host->QuietLocalPlayers();
    if (ref.actor)
        Prepare(ref.actor);
}

void gsVAVOZU_SYS::StopByRef(const MP_VAVOZU_ACTOR_REF& ref)
{
    if (IsRunning() && !m_stopping && gsVavozuStopMatches(m_host->EntityName(m_actor), ref.actorName))
        Stop(true);
}

bool gsVAVOZU_SYS::CanInterrupt() { return m_host->ActorParams(m_actor).GetBoolDef("can_interrupt", 1) != 0; }

void gsVAVOZU_SYS::Interrupt(void* requester, bool isForce)
{
    if (!m_host)
        return;
    const bool running = IsRunning() && !m_stopping;
    // The actor's parameters are read only while a cinematic runs, since m_actor is null after a
    // stop. The same goes for CanInterrupt below.
    const bool localCin = running && m_host->ActorParams(m_actor).GetBoolDef("local_cin", 0) != 0;
    MP_VAVOZU_ACTOR_REF ref;
    ref.actor = requester;
    if (requester)
        ref.actorName = m_host->EntityName(requester);
    switch (gsVavozuStopRoute(running, running && CanInterrupt(), isForce, localCin)) {
    case gsVAVOZU_STOP_ROUTE::NONE: break;
    case gsVAVOZU_STOP_ROUTE::STOP_LOCAL: StopByRef(ref); break;
    case gsVAVOZU_STOP_ROUTE::SEND_STOP: gsVavozuSendStop(ref); break;
    }
}

// Unforced, so the actor's can_interrupt setting takes part in choosing the route.
void gsVAVOZU_SYS::Skip() { Interrupt(nullptr, false); }

void gsVAVOZU_SYS::TogglePause()
{
    if (!IsRunning() || m_host->GetBoolVar("IsMP", false))
        return;
    const uint32_t mode = gsFRAME_STATE::GetMode();
    if (!(mode & gsMODE_CINEMATIC) || (mode & gsMODE_MENU))
        return;
    // The pause bit decides the direction: when set, this call releases the pause controller and
    // hides the panel. The mode itself is not changed here, only events are raised.
    const bool resume = (mode & gsMODE_PAUSE) != 0;
    m_host->RaiseEvent(resume ? "ReleasePauseController" : "RegisterPauseController", "idx", PAUSE_CONTROLLER, false);
    m_host->RaiseEvent("asShowPausePanel", "isShow", resume ? 0 : 1, true);
    // Remembered so that Update can hide the panel when the pause ends by another way than this
    // method.
    m_pausePanel = !resume;
}

// Drops what Prepare builds. The pointers in m_created are only forgotten; queueing those entities
// for removal is the work of RemoveCreatedActors.
void gsVAVOZU_SYS::ResetDescription()
{
    m_items.clear();
    m_created.clear();
    m_delimiters.clear();
    m_onStart.reset();
    m_onEnd.reset();
    m_onAbort.reset();
}

void gsVAVOZU_SYS::Prepare(void* actor)
{
    if (!m_host || !actor || m_host->GetBoolVar("ForbidCinematics", false))
        return;
    m_actor = actor;
    ResetDescription();
    const psSECTION params = m_host->ActorParams(actor);
    m_frames = params.GetIntDef("frames", 0);
    gsVavozuParseItems(params.GetArray("items"), m_items);
    gsVavozuSortEvents(m_items);
    for (gsVAVOZU_ITEM& item : m_items) {
        item.node = m_host->FindNode(actor, item.name.CStr());
        // The scene model may carry the node under a leading underscore: an item "door" is looked
        // up as "door", then as "_door". When both fail the node stays null.
        if (!item.node) {
            dsSTRING underscored("_");
            underscored.Append(item.name.CStr());
            item.node = m_host->FindNode(actor, underscored.CStr());
        }
        for (gsVAVOZU_SCRIPT_EVENT& event : item.scriptEvents)
            event.code = CompileCode(event.scriptText, "cinematec");
        // One state per track, at the same index as its track, so the two vectors must keep the
        // same size.
        item.trackStates.assign(item.animTracks.size(), gsVAVOZU_TRACK_STATE{});
    }
    m_onStart = CompileCode(params.GetStringDef("sslOnStart", dsSTRING()), "vavozu OnStart");
    m_onEnd = CompileCode(params.GetStringDef("sslOnEnd", dsSTRING()), "vavozu OnEnd");
    m_onAbort = CompileCode(params.GetStringDef("sslOnAbort", dsSTRING()), "vavozu OnAbort");
    m_delimiters = gsVavozuReadDelimiters(params.GetArray("delimiters"), m_frames);
    Start();
}

void gsVAVOZU_SYS::Start()
{
    if (!m_host || !m_actor)
        return;
    gPlaying = true;
    // A new id for this run; code that holds the old one can tell that its cinematic has been
    // replaced.
    ++m_runId;
    const uint32_t runId = m_runId;
    runningSequences = 1;
    m_cameraNode = m_host->FindNode(m_actor, "vavozu___camera");
    m_aimNode = m_cameraNode ? m_host->FindNode(m_actor, "vavozu___aim") : nullptr;
    m_savedFov = 0.0f;
    m_savedAspect = 0.0f;
    if (m_cameraNode && !m_host->GetMainCamera(m_savedFov, m_savedAspect)) {
        m_savedFov = 0.0f;
        m_savedAspect = 0.0f;
    }
    m_preloadedTo = -1;
    m_host->SetSoundCinematic(true);
    m_host->SetMainCameraAspect(m_host->ViewAspect());
    gsFRAME_STATE::SetPendingMode(gsMODE_CINEMATIC);
    m_host->SetPlayersHidden(true);
    m_host->SetCinematicView(true);

    const psSECTION params = m_host->ActorParams(m_actor);
    const int skippable = params.GetBoolDef("can_interrupt", 1) != 0 ? 1 : 0;
    m_host->RaiseEvent("cinameticStart", "isSkippable", skippable, true);
    m_host->FireHudEvent("uiCinameticStart", "isSkippable", skippable, true);

    m_owned = gsVavozuReadOwnedActors(params.GetArray("owned_actors"));
    m_created.clear();
    m_created.reserve(m_owned.size());
    // Index of the first item of that name, or -1 when no item has it.
    const auto findItem = [this](const dsSTRING& name) -> int {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].name == name.CStr())
                return static_cast<int>(i);
        return -1;
    };
    for (size_t i = 0; i < m_owned.size(); ++i) {
        const gsVAVOZU_OWNED_ACTOR& owned = m_owned[i];
        const int itemIndex = findItem(owned.name);
        if (itemIndex >= 0) {
            gsVAVOZU_ITEM& item = m_items[static_cast<size_t>(itemIndex)];
            // Three cases follow. An actor farmable by animation is not made here; its item only
            // keeps the index. An actor constrained to such a farmable actor, which must have an
            // item too, is put off the same way and also keeps the index of that item. The rest
            // are made at once, including those without an item.
            if (owned.isFarmableByAnim) {
                item.ownedActorIndex = static_cast<int>(i);
                continue;
            }
            const dsSTRING constraint = owned.ps.GetSectionDef("ANIM_PROP").GetStringDef("constraintActor", dsSTRING());
            if (constraint.Length() > 0) {
                const int constraintItem = findItem(constraint);
                const auto farmable = std::find_if(m_owned.begin(), m_owned.end(), [&](const gsVAVOZU_OWNED_ACTOR& o) {
                    return o.isFarmableByAnim && o.name == constraint.CStr();
                });
                if (constraintItem >= 0 && farmable != m_owned.end()) {
                    item.constraintItemIndex = constraintItem;
                    item.ownedActorIndex = static_cast<int>(i);
                    continue;
                }
            }
        }
        if (void* entity = CreateOwned(static_cast<int>(i)))
            m_created.push_back(entity);
    }
    m_created.shrink_to_fit();
    RunSync(m_actor, m_onStart);
    // The start script may have stopped this cinematic or started another. Going on would then
    // reset the playhead under the new run.
    if (m_runId != runId || !IsRunning())
        return;

    m_playhead.Begin(m_frames, m_delimiters);
    // The playhead's first update goes straight to frame 1, so the pose and events of frame 0 have
    // to be applied here. The pose comes before the collision is re-placed, because collision is
    // placed at the instance.
    ApplyFrameAt(0, 0.0f);
    for (void* entity : m_created)
        m_host->ReplaceCollision(entity);
    RunFrameEvents();
}

void gsVAVOZU_SYS::Stop(bool interrupted)
{
    if (!m_host || !IsRunning() || m_stopping)
        return;
    // Set before any script runs: until it is cleared, a nested Stop returns at once and
    // StartLocal stores its request.
    m_stopping = true;
    gPlaying = false;
    m_owned.clear();
    m_owned.shrink_to_fit();
    for (const gsVAVOZU_ITEM& item : m_items) {
        if (!item.entity)
            continue;
        for (const gsVAVOZU_SOUND_EVENT& sound : item.soundEvents) {
            // Events that stop a sound have nothing to silence. Sounds are cut only on an
            // interruption, while voice-over subtitles go in both cases.
            if (sound.isStop)
                continue;
            if (interrupted)
                m_host->StopSound(item.entity, sound.soundId, 1);
            if (sound.isVoiceOver)
                m_host->RemoveSubtitle(sound.soundId);
        }
    }
    if (!m_host->LevelUnloading()) {
        // An interrupted cinematic runs the abort script and then the end script; one that played
        // out runs only the end script. The created entities still exist at this point, as they
        // are removed further down.
        if (interrupted)
            RunSync(m_actor, m_onAbort);
        RunSync(m_actor, m_onEnd);
    }
    m_host->ClearStarted(m_actor);
    RemoveCreatedActors();
    m_host->SetPlayersHidden(false);
    gsFRAME_STATE::ClearPendingMode(gsMODE_CINEMATIC);
    m_host->SetCinematicView(false);
    m_host->RaiseEvent("cinameticStop", nullptr, 0, false);
    m_host->FireHudEvent("uiCinameticStop", nullptr, 0, false);
    // Without a camera node no field of view was saved at the start, so there is none to put back.
    if (m_cameraNode) {
        m_host->SetMainCameraFov(m_savedFov);
        m_host->SetMainCameraAspect(m_savedAspect);
    }
    // The bindings live from the start to the stop.
    for (gsVAVOZU_ITEM& item : m_items)
        item.entity = nullptr;
    m_actor = nullptr;
    m_aimNode = nullptr;
    m_cameraNode = nullptr;
    m_playhead.End();
    m_preloadedTo = -1;
    runningSequences = 0;
    m_host->ReleaseSoundGroup();
    m_host->SetSoundCinematic(false);
    // Must be cleared before the pending start below, or StartLocal would only store the request
    // again.
    m_stopping = false;
    if (m_hasPendingStart) {
        m_hasPendingStart = false;
        // The slot is emptied before the call because the new cinematic may itself be stopped and
        // leave another request in it.
        const MP_VAVOZU_ACTOR_REF next = std::move(m_pendingStart);
        m_pendingStart = MP_VAVOZU_ACTOR_REF();
        StartLocal(next);
    }
}

void gsVAVOZU_SYS::RemoveCreatedActors()
{
    if (!m_host)
        return;
    // A removal the actor manager delivers at once comes back through
    // OnObjectRemoved: walk a list of our own.
    std::vector<void*> created;
    // After the swap m_created is empty, so a removal reported during the loop finds nothing there
    // to erase.
    created.swap(m_created);
    for (void* entity : created) {
        m_host->StopAnimations(entity);
        m_host->QueueRemoval(entity);
    }
}

void gsVAVOZU_SYS::ApplyLastFrame()
{
    if (!IsRunning())
        return;
    void* camera = m_cameraNode;
    // The camera node is hidden while the last frame is posed and put back afterwards. The
    // playhead does not move.
    m_cameraNode = nullptr;
    const int frame = m_frames - 1;
    const float fraction = 0.032333333f;
    const int current = m_playhead.CurrentFrame();
    // The target is just under the end of the last frame, 0.0323 s of 0.0333 s. With 100 frames, a
    // playhead at frame 40 gets frame 99 posed, while one already at or past the target is left
    // alone.
    if (current < frame || (current == frame && m_playhead.Fraction() < fraction))
        ApplyFrameAt(frame, fraction);
    m_cameraNode = camera;
}

// --- the managed object's messages ----------------------------------------------------

void gsVAVOZU_SYS::Update()
{
    if (!m_host || !IsRunning() || m_stopping)
        return;
    switch (m_host->PollInput()) {
    case gsVAVOZU_INPUT::STOP:
        // During a pause a stop request is ignored, and the pause test below ends the update.
        if (!(gsFRAME_STATE::GetMode() & gsMODE_PAUSE)) {
            Skip();
            return;
        }
        break;
    case gsVAVOZU_INPUT::PAUSE: TogglePause(); return;
    case gsVAVOZU_INPUT::NONE: break;
    }
    if (gsFRAME_STATE::GetMode() & gsMODE_PAUSE)
        return;
    if (m_pausePanel) {
        m_host->RaiseEvent("asShowPausePanel", "isShow", 0, true);
        m_pausePanel = false;
    }
    const uint32_t runId = m_runId;
    SINK sink(*this);
    // True means the length was reached. When events stopped or replaced the cinematic the result
    // is false, so the id is compared before the shake is advanced.
    if (m_playhead.Update(sink)) {
        Stop(false);
        return;
    }
    if (m_runId == runId && IsRunning())
        m_host->AdvanceShake(m_host->FrameTime());
}

void gsVAVOZU_SYS::OnModeChange(uint32_t previousMode, uint32_t newMode)
{
    // The clock keeps counting while updates are held back. Without the restart, a pause of 10 s
    // would make about 300 frames due at once.
    if ((previousMode & gsMODE_PAUSE) && !(newMode & gsMODE_PAUSE) && IsRunning())
        m_playhead.RestartClock();
}

void gsVAVOZU_SYS::OnLevelEnded()
{
    // The stop comes first, since it still needs the items and the scripts that ResetDescription
    // drops.
    if (IsRunning())
        Stop(true);
    ResetDescription();
    m_owned.clear();
}

void gsVAVOZU_SYS::OnObjectRemoved(void* object)
{
    if (!object)
        return;
    // The cinematic actor itself goes: its cinematic stops with it.
    if (object == m_actor)
        Stop(true);
    // Drops the remaining pointers to the object, so that later frames and the removal of created
    // actors do not pass a dead entity to the host.
    for (gsVAVOZU_ITEM& item : m_items)
        if (item.entity == object)
            item.entity = nullptr;
    const auto found = std::find(m_created.begin(), m_created.end(), object);
    if (found != m_created.end())
        m_created.erase(found);
}

void gsVAVOZU_SYS::ShakeCamera(float tGrow, float max, float tReduce, float scale)
{
    if (m_host)
        m_host->AddShake(tGrow, max, tReduce, scale);
}

void gsVAVOZU_SYS::RunSync(void* entity, const std::shared_ptr<sslSTANDALONE_FUNC>& code)
{
    // Does nothing for a null entity or for code without a compiled function, so callers need not
    // test either.
    if (!entity || !code || !code->Get())
        return;
    // The caller's reference may go with the description the code stops.
    const std::shared_ptr<sslSTANDALONE_FUNC> keep = code;
    m_host->SetSyncContext();
    m_host->RunScript(entity, *keep);
    m_host->ClearSyncContext();
}

void* gsVAVOZU_SYS::CreateOwned(int ownedIndex)
{
    if (ownedIndex < 0 || ownedIndex >= static_cast<int>(m_owned.size()))
        return nullptr;
    const gsVAVOZU_OWNED_ACTOR& owned = m_owned[static_cast<size_t>(ownedIndex)];
    // An owned actor without a class name yields null, which Start does not add to m_created. The
    // caller does the recording, not this method.
    if (owned.className.Length() == 0)
        return nullptr;
    return m_host->CreateOwnedEntity(owned, gsVavozuOwnedEntityName(owned));
}

bool gsVavozuIsPlaying() { return gPlaying; }

gsVAVOZU_SYS* gsGetVavozuSys() { return gVavozuSystem; }
// Stores the pointer without taking ownership; the system's destructor clears it if it is still
// the installed one.
void gsSetVavozuSys(gsVAVOZU_SYS* system) { gVavozuSystem = system; }
