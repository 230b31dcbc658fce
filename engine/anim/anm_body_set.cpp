#include "engine/anim/anm_body_set.h"

#include <algorithm>
#include <cstring>
#include <functional>

void objBODY_SET::AddFlagEntry(const anmSEQ_KEY& key, int32_t value) { m_flagEntries.Push(FLAG_ENTRY{key, value}); }

bool objBODY_SET::HasFlagEntry(const anmSEQ_KEY& key, int32_t value) const
{
    for (int32_t i = 0; i < m_flagEntries.Count(); ++i)
        if (m_flagEntries[i].key == key && m_flagEntries[i].value == value)
            return true;
    return false;
}

namespace {

// The place of the id in the sorted event list: the first entry not below it.
int32_t LowerBound(const dsVECTOR<dsSTRID>& events, dsSTRID id)
{
    const auto less = [](dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); };
    const dsSTRID* begin = events.Data();
    return static_cast<int32_t>(std::lower_bound(begin, begin + events.Count(), id, less) - begin);
}

}   // namespace

void objBODY_SET::AddEvent(dsSTRID id)
{
    const int32_t at = LowerBound(m_events, id);
    if (at < m_events.Count() && m_events[at] == id)
        return;
    m_events.InsertRange(at, &id, 1);
}

bool objBODY_SET::HasEvent(dsSTRID id) const
{
    const int32_t at = LowerBound(m_events, id);
    return at < m_events.Count() && m_events[at] == id;
}

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_side.h"

namespace {

// Few instances animate until the animation system keeps the set on the
// instance.
objINSTANCE_SIDE_TABLE<objBODY_SET>& Sets()
{
    static auto* sets = new objINSTANCE_SIDE_TABLE<objBODY_SET>();
    return *sets;
}

}   // namespace

anmSEQ_KEY objBODY_SET::AddSequence(const char* name, float start, float end)
{
    anmSEQUENCE sequence;
    sequence.name = name ? name : "";
    sequence.key = anmSEQ_KEY{m_sequences.Count(), 0};
    sequence.start = start;
    sequence.end = end;
    m_sequences.Push(sequence);
    return sequence.key;
}

const char* objBODY_SET::SequenceName(int32_t index) const
{
    return index >= 0 && index < m_sequences.Count() ? m_sequences[index].name.CStr() : "";
}

anmSEQ_KEY objBODY_SET::Find(const char* name) const
{
    if (!name)
        return {};
    for (int32_t i = 0; i < m_sequences.Count(); ++i)
        if (std::strcmp(m_sequences[i].name.CStr(), name) == 0)
            return m_sequences[i].key;
    return {};
}

const anmSEQUENCE* objBODY_SET::FindRecord(const anmSEQ_KEY& key) const
{
    for (int32_t i = 0; i < m_sequences.Count(); ++i)
        if (m_sequences[i].key == key)
            return &m_sequences[i];
    return nullptr;
}

const objBODY_SET::TRACK* objBODY_SET::FindTrack(const anmSEQ_KEY& key) const
{
    for (int32_t i = 0; i < m_tracks.Count(); ++i)
        if (m_tracks[i].key == key)
            return &m_tracks[i];
    return nullptr;
}

void objBODY_SET::Play(const anmPLAY_COMMAND& command)
{
    const anmSEQUENCE* sequence = FindRecord(command.sequence);
    if (!sequence)
        return;
    m_lastPlay = command;
    ++m_playCount;
    TRACK track{};
    track.key = sequence->key;
    track.mode = command.mode;
    track.end = command.end < 0.0f ? sequence->end : std::min(command.end, sequence->end);
    track.time = std::clamp(sequence->start + command.start, sequence->start, track.end);
    track.speed = command.speed;
    m_tracks.Truncate(0);
    m_tracks.Push(track);
}

void objBODY_SET::SetTime(const anmSET_TIME_COMMAND& command)
{
    const anmSEQUENCE* sequence = FindRecord(command.sequence);
    for (int32_t i = 0; i < m_tracks.Count(); ++i)
        if (sequence && m_tracks[i].key == command.sequence)
            m_tracks[i].time = std::clamp(command.time, sequence->start, m_tracks[i].end);
}

void objBODY_SET::Advance(float dt)
{
    for (int32_t i = 0; i < m_tracks.Count(); ++i) {
        TRACK& track = m_tracks[i];
        if (track.mode == anmPLAY_MANUAL)
            continue;
        track.time = std::min(track.time + dt * track.speed, track.end);
    }
}

void objBODY_SET::Stop(const anmSEQ_KEY& key)
{
    for (int32_t i = 0; i < m_tracks.Count(); ++i) {
        if (m_tracks[i].key == key) {
            m_tracks[i] = m_tracks[m_tracks.Count() - 1];
            m_tracks.Truncate(m_tracks.Count() - 1);
            return;
        }
    }
}

bool objBODY_SET::IsAtEnd(const anmSEQ_KEY& key) const
{
    const TRACK* track = FindTrack(key);
    return track && track->time >= track->end;
}

bool objBODY_SET::IsActive(const anmSEQ_KEY& key) const { return FindTrack(key) != nullptr; }

float objBODY_SET::GetTime(const anmSEQ_KEY& key) const
{
    const TRACK* track = FindTrack(key);
    return track ? track->time : -1.0f;
}

objBODY_SET* anmGetBodySet(const objINSTANCE* instance) { return Sets().Get(instance); }

void anmAttachBodySet(objINSTANCE* instance, objBODY_SET* set)
{
    if (!instance)
        return;
    Sets().Attach(instance, set);
    instance->SetAnimSide(set);
}
