// The music and zone tests' sound system: named volume controls, tracks
// that record their plays, pauses and stops, a listener that the test
// places, the playing sounds the zones occlude, and the preset and bank
// calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sound/snd_system.h"

namespace sndactor_test {

// Stands in for the sound system without making any audio: an accepted buffer request adds a new
// track to a list that the system owns, and calls on that track change its flags or are stored for
// the test to read back. A track counts as playing from Play until Stop, and the playing iterator
// is built from that flag at the moment it is asked for. System-wide calls such as presets, bank
// loads and frees are logged in the order in which they arrive.
struct TRACK final : snd::BUFFER {
    explicit TRACK(dsSTRID id, bool is3D = false)
    {
        m_id = id;
        if (is3D)
            m_flags |= snd::BUFFER_3D;
    }
    void Play() override { m_flags |= snd::BUFFER_PLAYING; }
    // Leaves BUFFER_PLAYING set, so a paused track still turns up in GetPlayingIter.
    void Pause(bool pause) override { pauses.push_back(pause); }
    void Stop(bool immediate) override
    {
        stops.push_back(immediate);
        m_flags &= ~snd::BUFFER_PLAYING;
    }
    void SetVolume(float v) override { volume = v; }
    bool SetOcclusion(float direct, float reverb) override
    {
        occlusion = {direct, reverb};
        return true;
    }
    void SetPosVel(const float* p, const float*) override
    {
        for (int k = 0; k < 3; ++k)
            position[k] = p[k];
    }
    void GetPosVel(float* p, float* v) override
    {
        for (int k = 0; k < 3; ++k) {
            p[k] = position[k];
            v[k] = 0.0f;
        }
    }
    std::vector<bool> pauses;
    std::vector<bool> stops;
    float volume = 1.0f;
    // Holds -1, -1 until SetOcclusion is called, which differs from a track that was set to 0, 0.
    std::pair<float, float> occlusion = {-1.0f, -1.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
};

// Iterates the system's tracks that play.
class PLAYING_ITER final : public snd::ITERATOR_IMPL {
public:
    explicit PLAYING_ITER(std::vector<snd::BUFFER*> sounds) : m_sounds(std::move(sounds)) {}
    // Returns true even at the end; a loop has to stop on IsEnd. The index stops at the number of
    // sounds, so further calls do no harm.
    bool Next() override
    {
        if (m_at < m_sounds.size())
            ++m_at;
        return true;
    }
    bool IsEnd() const override { return m_at >= m_sounds.size(); }
    bool GetInfo(snd::SOUND_INFO*, dsVECTOR<dsSTRING>*) override { return false; }
    dsSTRID GetId() const override { return IsEnd() ? dsSTRID() : m_sounds[m_at]->GetId(); }
    ITERATOR_IMPL* Clone() const override { return new PLAYING_ITER(m_sounds); }
    snd::BUFFER* Get() const override { return IsEnd() ? nullptr : m_sounds[m_at]; }

private:
    // Borrowed pointers, owned by CONTROL_SYSTEM::tracks. The list is a snapshot: a track that
    // starts or stops later does not change it.
    std::vector<snd::BUFFER*> m_sounds;
    size_t m_at = 0;
};

struct CONTROL_SYSTEM final : snd::SYSTEM {
    CONTROL_SYSTEM()
    {
        for (const char* name : {"master", "menu_sfx", "menu_music", "menu_voice", "mod_sfx", "mod_music", "mod_voice",
                                 "mod_ambient", "music", "stun", "stun_mute"})
            AddVolumeControl(dsSTRID(name), 1.0f, 0.0f);
    }
    snd::BUFFER* GetBuffer(dsSTRID id, const snd::PLAY_PARAMS* params) override
    {
        const std::string name = id.GetStr();
        // These two names drive the callers' path for a sound that cannot be had. GetInfo refuses
        // the same names, so both calls agree.
        if (name.empty() || name == "unknown")
            return nullptr;
        // rfind with position 0 is a prefix test: "hit_metal" becomes a 3D track, "big_hit" does
        // not. A repeated id gets a further track, not the earlier one.
        tracks.push_back(std::make_unique<TRACK>(id, name.rfind("hit", 0) == 0));
        // The position is passed twice only to fill the velocity argument, which TRACK ignores.
        if (params)
            tracks.back()->SetPosVel(params->position, params->position);
        // The reference is taken for the caller, while the unique_ptr in tracks holds the object.
        tracks.back()->AddBufferRef();
        return tracks.back().get();
    }
    bool GetInfo(dsSTRID id, snd::SOUND_INFO* info, dsVECTOR<dsSTRING>*) override
    {
        const std::string name = id.GetStr();
        if (name.empty() || name == "unknown")
            return false;
        info->id = id;
        info->is3D = name.rfind("hit", 0) == 0;
        info->length = 500;
        return true;
    }
    bool GetListener(int32_t index, float* position, float*, float*, float*) override
    {
        // Listener 0 is the only one. Of the outputs only the position is written, and it may be
        // null.
        if (index != 0)
            return false;
        if (position)
            for (int k = 0; k < 3; ++k)
                position[k] = listener[k];
        return true;
    }
    snd::ITERATOR_IMPL* GetPlayingIter() override
    {
        std::vector<snd::BUFFER*> playing;
        for (auto& track : tracks)
            if (track->TestFlags(snd::BUFFER_PLAYING))
                playing.push_back(track.get());
        // With nothing playing the caller gets null, not an iterator that is already at its end.
        return playing.empty() ? nullptr : new PLAYING_ITER(std::move(playing));
    }
    void SetPreset(const char* name) override { presets.emplace_back(name ? name : ""); }
    void StopAll() override { ++stopAlls; }
    void EnableEAX(bool on) override { eax.push_back(on); }
    bool LoadWavebankEvents(const char* bank, bool blocking) override
    {
        loads.emplace_back(bank ? bank : "", blocking);
        return true;
    }
    void FreeWavebankEvents(const char* bank) override { frees.emplace_back(bank ? bank : ""); }
    int32_t GetSpeakerMode() const override { return speakerMode; }

    float Volume(const char* control) const { return GetCategoryVolume(dsSTRID(control)); }
    // Searches from the newest track back, so of two requests for one id the later is found; null
    // if the id was never requested.
    TRACK* Last(const char* id)
    {
        for (auto it = tracks.rbegin(); it != tracks.rend(); ++it)
            if ((*it)->GetId() == dsSTRID(id))
                return it->get();
        return nullptr;
    }

    // Holding the tracks by pointer keeps their addresses when the vector grows, so buffers handed
    // out earlier stay valid.
    std::vector<std::unique_ptr<TRACK>> tracks;
    float listener[3] = {0.0f, 0.0f, 0.0f};
    std::vector<std::string> presets;
    std::vector<bool> eax;
    std::vector<std::pair<std::string, bool>> loads;
    std::vector<std::string> frees;
    int stopAlls = 0;
    int32_t speakerMode = 2;
};

}   // namespace sndactor_test
