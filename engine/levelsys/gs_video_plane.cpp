/*
 * Plays movies on the first object with geometry in an entity's instance. Play opens a buffer,
 * which planes of the same movie may share, and ties it to a hook on that object. Update passes
 * the entity's hidden and unseen states on to the buffer and, when the movie ends, releases it and
 * sends OnStopped. The play flags record what the buffer was last told, so only changes are sent,
 * while the script pause bit carries over from one movie to the next. Replay, end, Term and
 * destruction all let the buffer go through ReleaseBuffer.
 */
#include "engine/levelsys/gs_video_plane.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/level/fmv_system.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Null for an actor of another class, and the script call then does nothing.
gsVIDPLANE* PlaneOf(void* owner) { return dynamic_cast<gsVIDPLANE*>(static_cast<iaIACTOR*>(owner)); }

void NativePlay(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (gsVIDPLANE* plane = PlaneOf(owner))
        plane->Play(count > 0 && arguments ? arguments[0].AsString().CStr() : "");
}

void NativePause(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (gsVIDPLANE* plane = PlaneOf(owner))
        plane->Pause();
}

void NativeContinue(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (gsVIDPLANE* plane = PlaneOf(owner))
        plane->Continue();
}

bool HasGeometry(const m3dOBJECT* object)
{
    const m3dGEOM_PARTS* parts = object->GetParts();
    return parts && parts->count > 0;
}

// The first object with geometry: the object itself, then its siblings,
// then, depth first, the children of each.
m3dOBJECT* FindGeometryObject(m3dOBJECT* first)
{
    if (!first)
        return nullptr;
    m3dOBJECT* object = first;
    // The sibling list may be a ring or end in null, and the loop stops at either. A sibling with
    // geometry wins over any child: the second round goes down only when nothing on this level has
    // geometry.
    do {
        if (HasGeometry(object))
            return object;
        object = object->nextSibling;
    } while (object && object != first);
    object = first;
    do {
        if (m3dOBJECT* found = FindGeometryObject(object->firstChild))
            return found;
        object = object->nextSibling;
    } while (object && object != first);
    return nullptr;
}

// Whether the buffer's current frame has all three plane textures.
bool HasFrame(fmv::BUFFER* buffer)
{
    fmv::FRAME frame;
    buffer->GetFrame(frame);
    return frame.planes.IsComplete();
}

}   // namespace

// --- gsVIDPLANE_DESC -------------------------------------------------------------------

gsVIDPLANE_DESC::~gsVIDPLANE_DESC() = default;

bool gsVIDPLANE_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    m_defaultMovie = section.GetStringDef("video", m_defaultMovie);
    int looped = 0;
    // An absent key keeps the flag as it was, while a given false clears it; the default movie
    // likewise keeps its earlier value.
    if (section.GetBool("isLooped", looped))
        m_planeFlags = looped ? (m_planeFlags | gsVIDPLANE_LOOPED) : (m_planeFlags & ~gsVIDPLANE_LOOPED);
    if (!BeginOwnBinding(m_bound))
        return true;
    const sslCLASS_REF cls = GetClass();
    // The chain stops at the first failure. The event's index is kept because Update needs it to
    // send OnStopped.
    return cls.AddEvent("OnStopped()", context, &m_onStoppedIndex).IsOk() &&
           cls.AddCbFunc("Play(name : string = \"\")", &NativePlay, context, &m_playIndex).IsOk() &&
           cls.AddCbFunc("Pause()", &NativePause, context, &m_pauseIndex).IsOk() &&
           cls.AddCbFunc("Continue()", &NativeContinue, context, &m_continueIndex).IsOk();
}

// --- gsVIDPLANE ------------------------------------------------------------------------

gsVIDPLANE::~gsVIDPLANE()
{
    ReleaseBuffer();
    delete m_hook;
}

gsVIDPLANE_DESC* gsVIDPLANE::GetPlaneDesc() const { return dynamic_cast<gsVIDPLANE_DESC*>(GetDesc()); }

bool gsVIDPLANE::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    objINSTANCE* instance = GetInstance();
    // The target is looked up once, here. A plane without an instance or geometry still
    // initialises, but its Play opens no buffer.
    m_target = instance ? FindGeometryObject(instance->GetRootObject()) : nullptr;
    return true;
}

void gsVIDPLANE::ReleaseBuffer()
{
    // Only a playing buffer is released, so the destructor's call after Term has no effect.
    if (!(m_playFlags & gsVIDPLANE_PLAYING) || !m_buffer)
        return;
    // The buffer may be shared with other planes of the same movie: the
    // movie system stops it when its last user lets it go.
    if (fmv::SYSTEM_IMPL* movies = fmv::SYSTEM_IMPL::Get())
        movies->ReleaseBuffer(m_buffer);
    else
        m_buffer->Stop();
    // The hook stays for the next movie and must not keep pointing at the released buffer.
    if (m_hook)
        m_hook->buffer = nullptr;
    m_buffer = nullptr;
    m_playFlags &= ~(gsVIDPLANE_ATTACHED | gsVIDPLANE_PLAYING);
}

void gsVIDPLANE::Play(const char* name)
{
    ReleaseBuffer();
    const gsVIDPLANE_DESC* desc = GetPlaneDesc();
    // An empty name falls back on the description's movie: Play("") with the default "intro" opens
    // "intro". With neither, the plane stays stopped, its old movie already released.
    m_movieName = name && *name ? dsSTRING(name) : desc ? desc->GetDefaultMovie() : dsSTRING();
    m_buffer = nullptr;

    fmv::SYSTEM_IMPL* movies = fmv::SYSTEM_IMPL::Get();
    if (!movies || m_movieName.Length() == 0 || !m_target)
        return;
    fmv::OPEN_PARAMS params;
    params.movieName = m_movieName;
    fmv::BUFFER* buffer = movies->OpenBuffer(params);
    if (!buffer)
        return;
    // A buffer another plane already plays keeps its position.
    if (buffer->useCount == 1)
        buffer->Play(desc && (desc->GetPlaneFlags() & gsVIDPLANE_LOOPED));
    AttachBuffer(buffer, m_target);
    // AttachBuffer has just cleared the paused flag, so a pause that still stands is applied to
    // the new buffer. This must follow the attach, since Pause reaches the buffer of an attached
    // plane only.
    if (m_scriptPause & 1)
        Pause();
}

void gsVIDPLANE::AttachBuffer(fmv::BUFFER* buffer, m3dOBJECT* object)
{
    m_buffer = buffer;
    m_playFlags |= gsVIDPLANE_ATTACHED | gsVIDPLANE_PLAYING;
    // These bits described the previous buffer. Cleared, they let Update see a difference and tell
    // the new one.
    m_playFlags &= ~(gsVIDPLANE_PAUSED | gsVIDPLANE_HIDDEN | gsVIDPLANE_FIRST_FRAME);
    m_hookObject = object;
    if (!m_hook) {
        m_hook = new gsVIDPLANE_HOOK;
        if (object)
            m_hook->Attach(object);
    }
    m_hook->buffer = buffer;
    // A shared buffer may have a frame already, and the object is then shown at once instead of at
    // a later update.
    if (buffer && HasFrame(buffer))
        ShowFirstFrame();
}

void gsVIDPLANE::ShowFirstFrame()
{
    if (m_hookObject)
        m_hookObject->flags &= ~gsVIDPLANE_OBJECT_HIDDEN;
    m_playFlags |= gsVIDPLANE_FIRST_FRAME;
}

void gsVIDPLANE::Pause()
{
    // Remembered even when nothing plays, so that the next Play starts paused. The flag test below
    // keeps a second Pause from reaching the buffer.
    m_scriptPause |= 1;
    const uint32_t playing = gsVIDPLANE_ATTACHED | gsVIDPLANE_PLAYING;
    if ((m_playFlags & playing) == playing && !(m_playFlags & gsVIDPLANE_PAUSED)) {
        m_buffer->SetPaused(true, 1);
        m_playFlags |= gsVIDPLANE_PAUSED;
    }
}

void gsVIDPLANE::Continue()
{
    m_scriptPause &= ~1u;
    const uint32_t paused = gsVIDPLANE_ATTACHED | gsVIDPLANE_PLAYING | gsVIDPLANE_PAUSED;
    // Resumes only what is paused. If the instance is still disabled, the next Update pauses the
    // buffer again.
    if ((m_playFlags & paused) == paused) {
        m_buffer->SetPaused(false, 1);
        m_playFlags &= ~gsVIDPLANE_PAUSED;
    }
}

void gsVIDPLANE::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    // Only the step between no pausing mode and some pausing mode counts; going from one pausing
    // mode to another does nothing.
    const bool wasPausing = (previousMode & gsVIDPLANE_PAUSING_MODES) != 0;
    const bool isPausing = (newMode & gsVIDPLANE_PAUSING_MODES) != 0;
    if (isPausing && !wasPausing)
        Pause();
    else if (wasPausing && !isPausing)
        Continue();
    entENTITY::ChangeSuspendMask(previousMode, newMode);
}

void gsVIDPLANE::Update()
{
    entENTITY::Update();
    if (!(m_playFlags & gsVIDPLANE_PLAYING))
        return;
    const uint32_t playing = gsVIDPLANE_ATTACHED | gsVIDPLANE_PLAYING;
    const bool attached = (m_playFlags & playing) == playing && m_buffer;
    const objINSTANCE* instance = GetInstance();
    // While the script pause bit is set the instance is not consulted, so enabling the entity does
    // not resume the movie.
    if (attached && !(m_scriptPause & 1)) {
        // Hidden as the entity hides it (its instance disabled); collision
        // off does not pause the movie.
        const bool hidden = instance && (instance->GetFlags() & objINST_DISABLED);
        // Compares the wanted state with the recorded one. An instance just disabled gives true
        // against false, so the pause is sent and recorded; next frame it is true against true and
        // nothing is sent.
        if (hidden != ((m_playFlags & gsVIDPLANE_PAUSED) != 0)) {
            m_buffer->SetPaused(hidden, 1);
            m_playFlags = hidden ? (m_playFlags | gsVIDPLANE_PAUSED) : (m_playFlags & ~gsVIDPLANE_PAUSED);
        }
    }
    if (attached) {
        // No view took the instance this frame.
        const bool unseen = !instance || instance->GetViewMask() == 0;
        if (unseen != ((m_playFlags & gsVIDPLANE_HIDDEN) != 0)) {
            m_buffer->SetHidden(unseen);
            m_playFlags = unseen ? (m_playFlags | gsVIDPLANE_HIDDEN) : (m_playFlags & ~gsVIDPLANE_HIDDEN);
        }
    }
    // The textures may arrive some frames after Play, so this is tried at each update until the
    // first complete frame.
    if (attached && !(m_playFlags & gsVIDPLANE_FIRST_FRAME) && HasFrame(m_buffer))
        ShowFirstFrame();
    if (m_buffer && (m_buffer->GetFlags() & fmv::FLAG_DECODING))
        return;

    // The movie has ended.
    ReleaseBuffer();
    if (m_target)
        m_target->flags &= ~gsVIDPLANE_OBJECT_HIDDEN;
    // The event goes out last, with the buffer already released, so a handler that calls Play
    // starts from a stopped plane and keeps its new buffer.
    const gsVIDPLANE_DESC* desc = GetPlaneDesc();
    const sslOBJ_REF& script = GetSslObj();
    if (desc && desc->GetOnStoppedIndex() >= 0 && !script.IsNull())
        script.HandleEvent(desc->GetOnStoppedIndex(), 0, nullptr);
}

void gsVIDPLANE::Term()
{
    // The buffer goes first, while the hook still exists to have its pointer cleared; the hook
    // then leaves the object before it is deleted.
    ReleaseBuffer();
    if (m_hook) {
        m_hook->Detach();
        delete m_hook;
        m_hook = nullptr;
    }
    m_hookObject = nullptr;
    entENTITY::Term();
}

void gsVIDPLANE::ReapplyMaterials()
{
    entENTITY::ReapplyMaterials();
    if (!m_target)
        return;
    // Once the base has reapplied the materials, each further part takes over the layers of part
    // 0, so the whole object shows the same picture. Empty slots are skipped, and without part 0
    // nothing is copied.
    m3dGEOM_PARTS* parts = m_target->GetParts();
    if (parts && parts->count > 0 && parts->items[0])
        for (uint16_t i = 1; i < parts->count; ++i)
            if (parts->items[i])
                parts->items[i]->layers = parts->items[0]->layers;
    m_target->flags &= ~gsVIDPLANE_OBJECT_HIDDEN;
}

bool gsRegisterVideoPlane()
{
    // The parent class "entity" must be registered before this call.
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return false;
    if (!brand->FindDesc("vidplane"))
        BrandRegisterKindClass(brand, "vidplane", "entity", &BrandCreateDesc<gsVIDPLANE_DESC>,
                               &BrandCopyDesc<gsVIDPLANE_DESC>, &iaCreateActorObject<gsVIDPLANE>, entity::ClassMask(),
                               &iactor::ClassMask());
    // Read back from the registry, so the result is also true when the class was there before.
    return brand->FindDesc("vidplane") != nullptr;
}
