// What one shown frame of a cinematic does: the actor's scene model posed,
// the camera placed, every item bound and animated; and a frame's events:
// script events, the sound preload window and the frame's sounds.
#include <algorithm>
#include <cmath>

#include "engine/level/gs_vavozu_sys.h"
#include "engine/level/gs_vavozu_track.h"
#include "engine/os/dbg_debug.h"

namespace {

// As a float, so that the time sums below do not fall into integer division.
constexpr float kFps = static_cast<float>(gsVAVOZU_FPS);
// A clip matrix is placed when its event begins at the frame itself.
constexpr float kClipFraction = 0.000001f;
// A wait for the initial sounds longer than this is reported.
constexpr uint32_t kSlowPreloadMs = 10;

// Binary search for an event that starts exactly at the frame, null if none does. The events must
// be sorted by start; of several with that start only the first is returned.
template <class EVENT>
const EVENT* FindAtFrame(const std::vector<EVENT>& events, int frame)
{
    const auto found = std::lower_bound(events.begin(), events.end(), frame,
                                        [](const EVENT& event, int value) { return event.start < value; });
    return found != events.end() && found->start == frame ? &*found : nullptr;
}

m3dV Row(const m3dMATR& matrix, int row) { return {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]}; }

void SetRow(m3dMATR& matrix, int row, const m3dV& v)
{
    matrix.m[row][0] = v.x;
    matrix.m[row][1] = v.y;
    matrix.m[row][2] = v.z;
    // The last column is 0 for the axes and 1 for the position, which keeps the matrix a plain
    // placement.
    matrix.m[row][3] = row == 3 ? 1.0f : 0.0f;
}

}   // namespace

void gsVAVOZU_SYS::ApplyFrame() { ApplyFrameAt(m_playhead.CurrentFrame(), m_playhead.Fraction()); }

void gsVAVOZU_SYS::ApplyFrameAt(int frame, float fraction)
{
    if (!m_host || !m_actor)
        return;
    // The fraction is in seconds, not in frames: frame 45 with fraction 0.01 gives (0.3 + 45) / 30
    // = 1.51 seconds. The time is set before the camera and the items, which read node matrices of
    // the scene model.
    m_host->SetActorTime(m_actor, (fraction * kFps + static_cast<float>(frame)) / kFps);
    if (m_cameraNode)
        UpdateCamera();
    const float frameTime = m_host->FrameTime();
    for (gsVAVOZU_ITEM& item : m_items)
        ApplyActor(item, frame, fraction, frameTime);
}

// Looks an item up by name once and keeps the result; an owned item is not looked up, since
// ApplyActor creates its entity. With interactiveOnly a non-interactive entity gives null but
// stays bound, so it is still animated.
void* gsVAVOZU_SYS::BindItem(gsVAVOZU_ITEM& item, bool interactiveOnly)
{
    if (item.ownedActorIndex < 0 && !item.entity)
        item.entity = m_host->FindEntity(item.name);
    if (item.entity && interactiveOnly && !m_host->IsInteractive(item.entity))
        return nullptr;
    return item.entity;
}

// Brings one item to the frame in three steps: make sure its entity exists or is gone, attach it
// to its node, then set each anim track's time.
void gsVAVOZU_SYS::ApplyActor(gsVAVOZU_ITEM& item, int frame, float fraction, float frameTime)
{
    if (item.ownedActorIndex >= 0) {
        // An owned item with a constraint exists as long as the constraint item has an entity.
        // Items are applied in list order, so a constraint item earlier in the list counts with
        // this frame's state, a later one with the state of the frame before.
        const bool needed = item.constraintItemIndex >= 0
                                ? m_items[static_cast<size_t>(item.constraintItemIndex)].entity != nullptr
                                : gsVavozuOwnedActorNeeded(item, frame);
        if (!needed) {
            if (item.entity) {
                void* entity = item.entity;
                // The item and the created list both drop the pointer before the removal is
                // queued, so neither refers to an entity that is about to go.
                item.entity = nullptr;
                const auto found = std::find(m_created.begin(), m_created.end(), entity);
                if (found != m_created.end())
                    m_created.erase(found);
                m_host->QueueRemoval(entity);
            }
            return;
        }
        if (!item.entity) {
            // No new entity is made while the level unloads.
            if (m_host->LevelUnloading())
                return;
            item.entity = CreateOwned(item.ownedActorIndex);
            if (!item.entity)
                return;
            m_created.push_back(item.entity);
        }
    } else if (!item.entity && !BindItem(item, false)) {
        // A bound item keeps its entity: only an unbound one is looked up.
        return;
    }

    gsVAVOZU_BODY_SET* body = m_host->BodySet(item.entity);
    if (!body)
        return;
    if (item.node) {
        m3dMATR local;
        m3dMATR world;
        m_host->NodeMatrices(item.node, local, world);
        m_host->AttachToNode(item.entity, world);
    }
    const float tf = fraction * kFps + static_cast<float>(frame);
    const int layerCount = body->LayerCount();
    // The item's arrays, read once: the body set's calls cannot reach them.
    const size_t trackCount = item.animTracks.size();
    const gsVAVOZU_ANIM_TRACK* tracks = item.animTracks.data();
    gsVAVOZU_TRACK_STATE* states = item.trackStates.data();
    for (size_t i = 0; i < trackCount; ++i) {
        const gsVAVOZU_ANIM_TRACK& track = tracks[i];
        gsVAVOZU_TRACK_STATE& state = states[i];
        const int track32 = static_cast<int>(i);
        // Most frames keep the current event: the walk would answer it with
        // no lookup, and is left out.
        gsVAVOZU_EVENT_CHOICE choice{state.current, true};
        // In a fresh state keptFrom and keptUntil are both 0, so no frame lies in the range and
        // the first one shown makes the walk.
        if (!state.Keeps(frame)) {
            // The callback stores the handle only for an animation the body set has; for an
            // unknown name it answers false and leaves the handle as it was.
            choice = gsVavozuChooseEvent(track, frame, state.current, [&](const dsSTRING& name) {
                const gsVAVOZU_LAYER_HANDLE handle = body->FindAnim(name);
                if (handle.IsNone())
                    return false;
                state.handle = handle;
                return true;
            });
            if (choice.found) {
                state.current = choice.chosen;
                gsVavozuKeepChoice(track, frame, state);
            }
        }
        const int layer = std::min(track32, layerCount);
        // Track 0 is the base: it is neither prepared nor released here, unlike the tracks above
        // it.
        if (i > 0)
            body->PrepareLayer(layer, frameTime);
        if (choice.chosen < 0) {
            state.current = -1;
            if (i > 0)
                body->ReleaseLayer(track32, gsVAVOZU_LAYER_RELEASE);
            continue;
        }
        const gsVAVOZU_ANIM_EVENT& event = track[static_cast<size_t>(choice.chosen)];
        // Only track 0 places the entity, and only at the very start of the event; its later
        // frames do not set the clip matrix again.
        if (i == 0 && event.clipMatrix && event.start == frame && fraction <= kClipFraction) {
            m3dMATR clip;
            std::copy(event.clipMatrix->begin(), event.clipMatrix->end(), &clip.m[0][0]);
            m_host->SetWorldMatrix(item.entity, clip);
        }
        gsVAVOZU_ANIM_INFO info;
        // The phase scales the duration to seconds: phase 0.5 of a 2 second animation sets time 1.
        // An animation without timing is left alone.
        if (body->GetAnim(state.handle, info) && info.timed)
            body->SetAnimTime(layer, state.handle,
                              info.durationSeconds * gsVavozuAnimPhase(event, tf, info.lengthFrames));
    }
}

void gsVAVOZU_SYS::UpdateCamera()
{
    m3dMATR local;
    m3dMATR world;
    m_host->NodeMatrices(m_cameraNode, local, world);
    float sx = 0.0f;
    float sy = 0.0f;
    float sz = 0.0f;
    local.GetScale(sx, sy, sz);
    // The local scale of the camera node is not a size: its x and y carry the lens, from which
    // field of view and roll are derived.
    const gsVAVOZU_LENS lens = gsVavozuCameraLens(sx, sy);
    const m3dV position = Row(world, 3);
    m3dMATR placement;
    placement.SetIdentity();
    if (m_aimNode) {
        m3dMATR aimLocal;
        m3dMATR aimWorld;
        m_host->NodeMatrices(m_aimNode, aimLocal, aimWorld);
        const m3dV aim = Row(aimWorld, 3);
        // With an aim node the view direction is the vector from camera to aim, and the node's own
        // rotation is not used.
        placement.SetDirUp(position, {aim.x - position.x, aim.y - position.y, aim.z - position.z});
        if (lens.rollDegrees != 0.0f) {
            // Turned about its own z axis.
            const float radians = lens.rollDegrees * 3.14159265f / 180.0f;
            const float c = std::cos(radians);
            const float s = std::sin(radians);
            // Both rows are copied before either is written, as each new row needs both old ones.
            // A roll of 90 degrees gives x = old y and y = -old x.
            const m3dV x = Row(placement, 0);
            const m3dV y = Row(placement, 1);
            SetRow(placement, 0, {c * x.x + s * y.x, c * x.y + s * y.y, c * x.z + s * y.z});
            SetRow(placement, 1, {c * y.x - s * x.x, c * y.y - s * x.y, c * y.z - s * x.z});
        }
    } else {
        // The camera looks along the node's -z.
        m3dV x = Row(world, 0);
        m3dV y = Row(world, 1);
        m3dV z = Row(world, 2);
        z = {-z.x, -z.y, -z.z};
        // The world axes can carry scale, and the camera node's scale holds lens values, so the
        // axes are brought to unit length.
        x.Normalize();
        y.Normalize();
        z.Normalize();
        SetRow(placement, 0, x);
        SetRow(placement, 1, y);
        SetRow(placement, 2, z);
        SetRow(placement, 3, position);
    }
    m_host->PlaceMainCamera(placement);
    m_host->SetMainCameraFov(lens.fovDegrees);
    m_host->ApplyShake();
}

// Runs the frame's scripts first, then its sounds. Frame 0 only loads sounds and waits for them;
// frame 1 starts the clock, plays the sounds of frame 0, updates the sound system and then plays
// its own.
void gsVAVOZU_SYS::RunFrameEvents()
{
    if (!m_host || !m_actor)
        return;
    const int frame = m_playhead.CurrentFrame();
    // Compared after each script: if a script replaces the cinematic, IsRunning may still be true
    // and only the id shows the change. The loop must then end before it touches the items again.
    const uint32_t runId = m_runId;
    for (size_t i = 0; i < m_items.size(); ++i) {
        gsVAVOZU_ITEM& item = m_items[i];
        const gsVAVOZU_SCRIPT_EVENT* event = FindAtFrame(item.scriptEvents, frame);
        if (!event)
            continue;
        if (void* entity = BindItem(item, true))
            RunSync(entity, event->code);
        // The script may have stopped or replaced the cinematic.
        if (m_runId != runId || !IsRunning())
            return;
    }
    if (frame == 0) {
        PreloadSounds(0, true);
        return;
    }
    if (frame == 1) {
        // The sounds of frame 0 start with frame 1, when the clock starts.
        m_playhead.StartClock();
        PlaySounds(0);
        m_host->UpdateSound(m_host->FrameTime());
    }
    PreloadSounds(frame, false);
    PlaySounds(frame);
}

void gsVAVOZU_SYS::PreloadSounds(int frame, bool initial)
{
    // Starts after the last frame already requested, so steady playback asks for each sound once.
    // If frame 0 covered frames up to N, frame 1 looks only at N + 1.
    const int from = std::max(m_preloadedTo + 1, frame);
    const int to = frame + PRELOAD_FRAMES;
    m_preloadedTo = to;
    for (const gsVAVOZU_ITEM& item : m_items) {
        const auto& events = item.soundEvents;
        const auto first = std::lower_bound(events.begin(), events.end(), from,
                                            [](const gsVAVOZU_SOUND_EVENT& e, int value) { return e.start < value; });
        // Both ends of the window are included. Searching from `first` onward gives an empty
        // range, not a reversed one, when `from` lies past `to`.
        const auto last = std::upper_bound(first, events.end(), to,
                                           [](int value, const gsVAVOZU_SOUND_EVENT& e) { return value < e.start; });
        for (auto event = first; event != last; ++event)
            m_host->RequestSound(event->soundId, item.entity, item.node, initial);
    }
    if (initial) {
        // Only the initial load waits; later windows just issue requests, ahead of the frames that
        // play them.
        const uint32_t waited = m_host->WaitSounds();
        if (waited > kSlowPreloadMs)
            dbgPrint("VAVOZU_SOUNDS_PRELOAD %d ms\n", static_cast<int>(waited));
    }
}

// Plays or stops at most one sound per item for the frame. An item whose entity is missing, not
// interactive or hidden is passed over, for stop events too.
void gsVAVOZU_SYS::PlaySounds(int frame)
{
    for (gsVAVOZU_ITEM& item : m_items) {
        const gsVAVOZU_SOUND_EVENT* event = FindAtFrame(item.soundEvents, frame);
        if (!event)
            continue;
        void* entity = BindItem(item, true);
        if (!entity || m_host->IsHidden(entity))
            continue;
        if (event->isStop) {
            m_host->StopSound(entity, event->soundId, 0);
            // A voice-over's subtitle is removed together with its sound.
            if (event->isVoiceOver)
                m_host->RemoveSubtitle(event->soundId);
        } else {
            m_host->PlaySound(entity, event->soundId, event->object);
        }
    }
}
