// The video plane: the entity class "vidplane" (parent "entity") that shows
// a movie on the surface of its 3D object. Level scripts call "Play(name :
// string = \"\")", "Pause()" and "Continue()" and receive "OnStopped()" when
// a movie ends.
//
// Play opens the named movie (the class's "video" when the name is empty)
// through the movie system (fmv_system.h), looped when the class says
// "isLooped", and attaches its buffer to the target object: the first object
// of the instance with geometry. A texture hook on that object holds the
// buffer, so that the object's materials can sample its plane textures;
// until the first frame is decoded the object keeps flag 0x100 (not shown).
// Pausing follows the script (Pause/Continue), the frame mode (game paused,
// loading screen up, a full-screen movie) and the instance's hidden flag;
// a plane no view drew this frame hides its buffer, which stops uploading.
//
// Main thread only, as every entity.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"
#include "engine/obj/m3d_object.h"

namespace fmv {
class BUFFER;
}

// Playback record flags.
enum : uint32_t {
    gsVIDPLANE_ATTACHED = 0x01,      // a movie buffer is attached
    gsVIDPLANE_FIRST_FRAME = 0x02,   // the first frame is shown
    gsVIDPLANE_PLAYING = 0x04,
    gsVIDPLANE_PAUSED = 0x08,
    gsVIDPLANE_HIDDEN = 0x10,
};

// Description flag: movies are played looped.
inline constexpr uint32_t gsVIDPLANE_LOOPED = 0x1;

// Object flag the plane's target object carries while no frame is shown.
inline constexpr uint32_t gsVIDPLANE_OBJECT_HIDDEN = 0x100;

// The frame modes that pause every plane: game paused, loading screen up
// after a level load, a full-screen movie.
inline constexpr uint32_t gsVIDPLANE_PAUSING_MODES = 0x2 | 0x4 | 0x20;

class gsVIDPLANE_DESC : public entity {
public:
    gsVIDPLANE_DESC() = default;
    gsVIDPLANE_DESC(const gsVIDPLANE_DESC&) = default;
    gsVIDPLANE_DESC& operator=(const gsVIDPLANE_DESC&) = default;
    ~gsVIDPLANE_DESC() override;

    uint32_t GetPlaneFlags() const { return m_planeFlags; }
    const dsSTRING& GetDefaultMovie() const { return m_defaultMovie; }
    int GetOnStoppedIndex() const { return m_onStoppedIndex; }

protected:
    // The entity keys, then "video" and "isLooped"; the first description
    // parsed binds "OnStopped" and the three functions on its script class
    // (the descriptions made from it keep the indices).
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
    int m_onStoppedIndex = -1;
    int m_playIndex = -1;
    int m_pauseIndex = -1;
    int m_continueIndex = -1;
    uint32_t m_planeFlags = 0;
    dsSTRING m_defaultMovie;
};

// The texture hook: attached to the target object's geometry, it points the
// object's materials at the movie buffer.
class gsVIDPLANE_HOOK final : public m3dOBJECT_HOOK {
public:
    static constexpr int32_t kPriority = 50;
    static constexpr uint32_t kMask = 0x20;
    static constexpr int32_t kGroup = 1;

    gsVIDPLANE_HOOK() : m3dOBJECT_HOOK(kPriority) { SetMask(kMask); }
    int32_t GetGroup() const override { return kGroup; }
    bool Update() override { return true; }

    fmv::BUFFER* buffer = nullptr;
};

class gsVIDPLANE : public entENTITY {
public:
    gsVIDPLANE() = default;
    ~gsVIDPLANE() override;

    // The entity's initialisation, then the target object.
    bool Init(intptr_t data) override;
    // Only while playing: pause and hide follow the instance, the first
    // frame shows the object, an ended movie raises "OnStopped".
    void Update() override;
    // The buffer released, the hook detached and deleted, then the entity's
    // termination.
    void Term() override;
    // Pause when a pausing mode starts, Continue when the last one ends;
    // then the entity's handling.
    void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode) override;
    // After the entity's handling every part of the target object's geometry
    // takes a copy of the first part's material, and the object shows.
    void ReapplyMaterials() override;

    // The script operations. Play stops the current movie, records the name
    // (the class's default when empty) and opens and attaches it.
    virtual void Play(const char* name);
    virtual void Pause();
    virtual void Continue();

    // Attaches an open buffer (one use handed over) to the object and marks
    // the plane playing; what Play does once the movie system opened it.
    void AttachBuffer(fmv::BUFFER* buffer, m3dOBJECT* object);

    uint32_t GetPlayFlags() const { return m_playFlags; }
    uint32_t GetScriptPause() const { return m_scriptPause; }
    const dsSTRING& GetMovieName() const { return m_movieName; }
    m3dOBJECT* GetTargetObject() const { return m_target; }
    const gsVIDPLANE_HOOK* GetHook() const { return m_hook; }

private:
    gsVIDPLANE_DESC* GetPlaneDesc() const;
    // Stops and releases the buffer, clears the hook's pointer, 0x01, 0x04.
    void ReleaseBuffer();
    void ShowFirstFrame();

    uint32_t m_scriptPause = 0;
    uint32_t m_playFlags = 0;
    fmv::BUFFER* m_buffer = nullptr;
    gsVIDPLANE_HOOK* m_hook = nullptr;
    m3dOBJECT* m_hookObject = nullptr;
    dsSTRING m_movieName;
    m3dOBJECT* m_target = nullptr;
};

// Registers "vidplane" in the actor registry; true when it is there.
bool gsRegisterVideoPlane();
