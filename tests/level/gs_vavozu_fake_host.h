// A host for the cinematics system's tests and benchmark: entities,
// nodes and body sets made in the test, a log of what the system asked for,
// and a clock the test steps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/level/gs_vavozu_desc.h"
#include "engine/level/gs_vavozu_host.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace vavozu_test {

// The clock: 1000 ticks a frame.
inline uint64_t gFakeTicks = 0;
// Time stands still until a test writes gFakeTicks, so whatever the system measures between two
// writes is zero.
inline uint64_t FakeTicksNow() { return gFakeTicks; }
// At 1000 ticks a frame, 30000 ticks a second make 30 frames a second. FrameTime, AddAnim and
// SetActorTime use the same 30, so the four must change together.
inline int64_t FakeTicksFrequency() { return 30000; }
inline gsVAVOZU_CLOCK FakeClock() { return {FakeTicksNow, FakeTicksFrequency}; }

// The parser gets the text as a begin and end pointer, so an empty string is simply an empty range
// and leaves nothing to parse.
inline psSECTION ParseParams(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    parser.Parse(text.data(), text.data() + text.size(), section);
    return section;
}

// A body set that records the changes applied to it.
class FAKE_BODY_SET final : public gsVAVOZU_BODY_SET {
public:
    struct ANIM {
        gsVAVOZU_LAYER_HANDLE handle;
        gsVAVOZU_ANIM_INFO info;
    };
    // One list holds the three kinds in call order, so a test can check that a prepare came before
    // a release. The value is seconds for 't', the frame time for 'p' and the release argument for
    // 'r'; 'p' and 'r' carry a default handle.
    struct CHANGE {
        char kind;   // 't' time, 'p' prepare, 'r' release
        int layer;
        gsVAVOZU_LAYER_HANDLE handle;
        float value;
    };

    // The length is given in frames and stored in seconds too: 60 frames become 2.0 s. The map and
    // the index vector each keep their own copy, so a later edit of one does not reach the other.
    void AddAnim(const char* name, float lengthFrames)
    {
        ANIM& anim = anims[name];
        // The index is the size before the push below, which makes it the slot the animation is
        // about to take: the first gets {0, 1}, the second {1, 1}. Pushing first would shift every
        // handle by one.
        anim.handle = {static_cast<int32_t>(byIndex.size()), 1};
        anim.info = {lengthFrames, lengthFrames / 30.0f, true};
        byIndex.push_back(anim);
    }

    int LayerCount() const override { return layers; }
    // An unknown name gives a default handle, not an error.
    gsVAVOZU_LAYER_HANDLE FindAnim(const dsSTRING& name) override
    {
        const auto found = anims.find(name.CStr());
        return found != anims.end() ? found->second.handle : gsVAVOZU_LAYER_HANDLE{};
    }
    bool GetAnim(gsVAVOZU_LAYER_HANDLE handle, gsVAVOZU_ANIM_INFO& out) override
    {
        // The range is checked before the cast, since a negative index would turn into a huge
        // size_t. Comparing the whole handle also refuses one with a valid index but a different
        // second member. On refusal the output is left untouched.
        if (handle.index < 0 || handle.index >= static_cast<int32_t>(byIndex.size()) ||
            !(byIndex[static_cast<size_t>(handle.index)].handle == handle))
            return false;
        out = byIndex[static_cast<size_t>(handle.index)].info;
        return true;
    }
    void SetAnimTime(int layer, gsVAVOZU_LAYER_HANDLE handle, float seconds) override
    {
        changes.push_back({'t', layer, handle, seconds});
    }
    void PrepareLayer(int layer, float frameTime) override { changes.push_back({'p', layer, {}, frameTime}); }
    void ReleaseLayer(int layer, float value) override { changes.push_back({'r', layer, {}, value}); }

    // Reported through LayerCount alone; the recording methods take any layer number and do not
    // check it against this.
    int layers = 4;
    std::map<std::string, ANIM> anims;
    std::vector<ANIM> byIndex;   // by handle index
    std::vector<CHANGE> changes;
};

// The system sees this as a void pointer, for the cinematic's own actor as well as for the
// entities its tracks drive.
struct FAKE_ENTITY {
    std::string name;
    psSECTION params;
    sslOBJ_REF script;
    // FindNode hands out addresses of these matrices; a std::map keeps them valid while further
    // nodes are added.
    std::map<std::string, m3dMATR> nodes;   // its scene model's nodes, by name (world = local)
    // Null until a test or CreateOwnedEntity sets it, and BodySet then returns null.
    std::unique_ptr<FAKE_BODY_SET> body;
    // Begins true so that a test can see ClearStarted turn it off when the cinematic stops.
    bool started = true;
    bool hidden = false;
    bool owned = false;
};

class FAKE_HOST : public gsVAVOZU_HOST {
public:
    // Each entity has its own heap block, so the returned reference stays good when the vector
    // grows. Names are not checked for duplicates; ResolveActor returns the earliest entity with
    // the name.
    FAKE_ENTITY& Add(const std::string& name, const std::string& params = "")
    {
        auto& entity = entities.emplace_back(std::make_unique<FAKE_ENTITY>());
        entity->name = name;
        entity->params = ParseParams(params);
        return *entity;
    }
    // The pointer must come from this host and must not be null, because the callers dereference
    // the result at once.
    static FAKE_ENTITY* Of(void* entity) { return static_cast<FAKE_ENTITY*>(entity); }
    // Whether the log holds the line.
    bool Logged(const std::string& line) const
    {
        for (const std::string& l : log)
            if (l == line)
                return true;
        return false;
    }

    psSECTION ActorParams(void* actor) override { return Of(actor)->params; }
    dsSTRING EntityName(void* entity) override { return dsSTRING(Of(entity)->name.c_str()); }
    void ClearStarted(void* actor) override { Of(actor)->started = false; }
    // The node handle is the address of the stored matrix, which NodeMatrices casts back.
    void* FindNode(void* actor, const char* name) override
    {
        auto& nodes = Of(actor)->nodes;
        const auto found = nodes.find(name);
        return found != nodes.end() ? &found->second : nullptr;
    }
    void NodeMatrices(void* node, m3dMATR& local, m3dMATR& world) override
    {
        local = *static_cast<m3dMATR*>(node);
        world = local;
    }

    // The line is logged before the call, so it shows whether the sync context was set when the
    // script was entered, whatever the script does afterwards.
    void RunScript(void* entity, const sslSTANDALONE_FUNC& code) override
    {
        log.push_back(std::string("script ") + Of(entity)->name + (syncContext ? " sync" : " unsynced"));
        Of(entity)->script.CallStandalone(code);
    }
    bool GetBoolVar(const char* name, bool def) override
    {
        const auto found = vars.find(name);
        return found != vars.end() ? found->second : def;
    }
    void SetSyncContext() override { syncContext = true; }
    void ClearSyncContext() override { syncContext = false; }
    // A null key logs the bare name, as in "cinameticStop"; otherwise key and value follow, as in
    // "cinameticStart isSkippable=0". The last flag is not recorded.
    void RaiseEvent(const char* name, const char* key, int value, bool) override
    {
        log.push_back(std::string(name) + (key ? std::string(" ") + key + "=" + std::to_string(value) : ""));
    }
    // The "hud " prefix keeps these lines apart from RaiseEvent's in the shared log.
    void FireHudEvent(const char* name, const char* key, int value, bool) override
    {
        log.push_back(std::string("hud ") + name + (key ? std::string(" ") + key + "=" + std::to_string(value) : ""));
    }

    void* ResolveActor(const dsSTRING& name) override
    {
        for (auto& entity : entities)
            if (entity->name == name.CStr())
                return entity.get();
        return nullptr;
    }
    void* FindEntity(const dsSTRING& name) override { return ResolveActor(name); }
    bool IsInteractive(void*) override { return true; }
    bool IsHidden(void* entity) override { return Of(entity)->hidden; }
    // The new entity joins the others, so ResolveActor finds it by name from here on. Its body set
    // has no animations, and FindAnim on it returns the default handle.
    void* CreateOwnedEntity(const gsVAVOZU_OWNED_ACTOR& owned, const dsSTRING& name) override
    {
        log.push_back(std::string("create ") + name.CStr() + " " + owned.className.CStr());
        FAKE_ENTITY& entity = Add(name.CStr());
        entity.owned = true;
        entity.body = std::make_unique<FAKE_BODY_SET>();
        return &entity;
    }
    // Removal is logged and nothing more: the entity stays in the list, so pointers held by the
    // system or a test remain valid.
    void QueueRemoval(void* entity) override { log.push_back("remove " + Of(entity)->name); }
    void StopAnimations(void* entity) override { log.push_back("stop anims " + Of(entity)->name); }
    void ReplaceCollision(void*) override {}
    gsVAVOZU_BODY_SET* BodySet(void* entity) override { return Of(entity)->body.get(); }
    // Turned back into frames, so that tests can compare with whole frame numbers: 0.1 s is
    // recorded as 3.
    void SetActorTime(void*, float seconds) override { actorFrames.push_back(seconds * 30.0f); }
    void AttachToNode(void*, const m3dMATR&) override {}
    void SetWorldMatrix(void* entity, const m3dMATR&) override { log.push_back("clip " + Of(entity)->name); }

    void SetPlayersHidden(bool hidden) override { log.push_back(hidden ? "players hidden" : "players shown"); }
    void QuietLocalPlayers() override { log.push_back("quiet players"); }
    // Reads the same fields that the setters write, so a test can see both the cinematic's lens
    // and the values put back after it.
    bool GetMainCamera(float& f, float& a) override
    {
        f = fov;
        a = aspect;
        return true;
    }
    void SetMainCameraFov(float f) override { fov = f; }
    void SetMainCameraAspect(float a) override { aspect = a; }
    void PlaceMainCamera(const m3dMATR& m) override { placement = m; }
    // Differs from the initial aspect of 0.75, so that taking over the view and giving it back are
    // both visible.
    float ViewAspect() override { return 0.5625f; }
    void SetCinematicView(bool on) override { log.push_back(on ? "view cinematic" : "view normal"); }
    // Reading does not clear the input: it counts for every update until the test sets NONE again.
    gsVAVOZU_INPUT PollInput() override { return input; }
    void AddShake(float, float, float, float) override {}
    void AdvanceShake(float) override {}
    void ApplyShake() override {}

    void SetSoundCinematic(bool) override {}
    bool RequestSound(dsSTRID, void*, void*, bool) override { return true; }
    uint32_t WaitSounds() override { return 0; }
    void ReleaseSoundGroup() override {}
    void PlaySound(void* entity, dsSTRID sound, const dsSTRING&) override
    {
        log.push_back("play " + std::string(sound.GetStr()) + " on " + Of(entity)->name);
    }
    void StopSound(void* entity, dsSTRID sound, int flag) override
    {
        log.push_back("stop " + std::string(sound.GetStr()) + " on " + Of(entity)->name + " " + std::to_string(flag));
    }
    void RemoveSubtitle(dsSTRID sound) override { log.push_back("subtitle off " + std::string(sound.GetStr())); }
    void UpdateSound(float) override {}

    bool LevelUnloading() override { return unloading; }
    // Constant, and independent of gFakeTicks.
    float FrameTime() override { return 1.0f / 30.0f; }

    std::vector<std::unique_ptr<FAKE_ENTITY>> entities;
    std::map<std::string, bool> vars;
    std::vector<std::string> log;
    std::vector<float> actorFrames;
    // A plain flag, not a counter: one clear ends the context however often it was set.
    bool syncContext = false;
    bool unloading = false;
    gsVAVOZU_INPUT input = gsVAVOZU_INPUT::NONE;
    float fov = 70.0f;
    float aspect = 0.75f;
    m3dMATR placement{};
};

}   // namespace vavozu_test
