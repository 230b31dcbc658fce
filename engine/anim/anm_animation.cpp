/*
 * Fills an animation's sequences from the records of its template and keeps its channels and track
 * table. Each record goes through animRangeFromRecord, which copies the frames, decodes the floats
 * and sets the events; a caller making many ranges can pass one animEVENT_TAGS_SEEN along, so that
 * repeated marker texts reuse their parsed tags. The constructors choose the block m_clip points
 * at; the ranges refer to it, so it must outlive their use.
 */
#include "engine/anim/anm_animation.h"

#include <cstring>

#include "engine/anim/anm_channel_bind.h"
#include "engine/obj/obj_template.h"

// Addresses are compared before characters. The answer points into entries, so a later Add may
// overwrite what it points to.
const dsVECTOR<dsSTRID>* animEVENT_TAGS_SEEN::Find(const dsSTRING& text) const
{
    // A text read as one of these shares its block.
    for (int32_t i = 0; i < count; ++i)
        if (entries[i].text.CStr() == text.CStr())
            return &entries[i].tags;
    const int32_t i = IndexOf(text.CStr(), size_t(text.Length()));
    return i >= 0 ? &entries[i].tags : nullptr;
}

int32_t animEVENT_TAGS_SEEN::IndexOf(const char* chars, size_t length) const
{
    for (int32_t i = 0; i < count; ++i) {
        const dsSTRING& t = entries[i].text;
        if (size_t(t.Length()) == length && std::memcmp(t.CStr(), chars, length) == 0)
            return i;
    }
    return -1;
}

void animEVENT_TAGS_SEEN::Add(const dsSTRING& text, const dsVECTOR<dsSTRID>& tags)
{
    // The first eight texts fill entries 0 to 7 while next stays 0; the ninth replaces entry 0 and
    // moves next to 1, the sixteenth replaces entry 7 and wraps next to 0. Equal texts are not
    // looked for, so callers try Find first.
    int32_t at = next;
    if (count < kTexts)
        at = count++;
    else
        next = (next + 1) % kTexts;
    entries[at].text = text;
    entries[at].tags = tags;
}

m3dANIM_RANGE animRangeFromRecord(const objANIM_SEQUENCE& record, const m3dANIM_CLIP* clip, dsARENA* arena,
                                  animEVENT_TAGS_SEEN* seen)
{
    m3dANIM_RANGE range;
    animRangeFromRecord(range, record, clip, arena, seen);
    return range;
}

void animRangeFromRecord(m3dANIM_RANGE& range, const objANIM_SEQUENCE& record, const m3dANIM_CLIP* clip, dsARENA* arena,
                         animEVENT_TAGS_SEEN* seen)
{
    // Keeps the bits as they stand: 0x3F800000 gives 1.0, where a plain conversion would give
    // 1065353216.0.
    const auto floatBits = [](int32_t bits) {
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    range.name = record.name;
    range.startFrame = record.startFrame;
    range.endFrame = record.endFrame;
    range.loopOffset = floatBits(record.values[0]);
    range.frameLength = floatBits(record.values[1]);
    range.duration = floatBits(record.values[2]);
    if (!record.markers.IsEmpty())
        range.events.ReserveIn(arena, record.markers.Count());
    for (int32_t m = 0; m < record.markers.Count(); ++m) {
        const objANIM_MARKER& marker = record.markers[m];
        const dsVECTOR<dsSTRID>* tags = seen ? seen->Find(marker.name) : nullptr;
        range.SetEvent(m, marker.frame, marker.name, arena, tags);
        if (seen && !tags && m < range.events.Count())
            seen->Add(marker.name, range.events[m].tags);
    }
    range.UpdateDirection();
    range.clip = clip;
}

// Members are initialised in the order they are declared: m_clip comes before m_ownClip in the
// class and is set when m_ownClip copies it. Swapping the declarations would copy an unset
// pointer.
animANIMATION::animANIMATION() : m_clip(new objTEMPLATE_ANIM), m_ownClip(m_clip) {}

animANIMATION::animANIMATION(const char* name, objTEMPLATE* tpl)
    : m_name(name ? name : ""), m_template(tpl ? tpl : new objTEMPLATE)
{
    if (!m_template->anim)
        m_template->anim = new objTEMPLATE_ANIM;
    m_clip = m_template->anim;
    m_sequences.Reserve(m_clip->sequences.Count());
    for (const objANIM_SEQUENCE& sequence : m_clip->sequences)
        m_sequences.Push(animRangeFromRecord(sequence, m_clip));
}

animANIMATION::~animANIMATION()
{
    animDropBindings(this);
    for (animTRACK_ENTRY& entry : m_tracks)
        delete entry.track;
    // One of these two pointers is null: m_ownClip when there is a template, m_template when there
    // is none.
    delete m_template;
    delete m_ownClip;
}

m3dOBJECT* animANIMATION::GetNodeTree() const { return m_template ? m_template->root : nullptr; }

void animANIMATION::ReleaseNodeTree()
{
    if (m_template)
        m_template->AdoptRoot(nullptr);
}

m3dANIM_RANGE* animANIMATION::GetSequence(int32_t i)
{
    return i >= 0 && i < m_sequences.Count() ? &m_sequences[i] : nullptr;
}

const m3dANIM_RANGE* animANIMATION::GetSequence(int32_t i) const
{
    return i >= 0 && i < m_sequences.Count() ? &m_sequences[i] : nullptr;
}

int32_t animANIMATION::FindSequence(const char* name) const
{
    for (int32_t i = 0; name && i < m_sequences.Count(); ++i)
        if (std::strcmp(m_sequences[i].name.CStr(), name) == 0)
            return i;
    return -1;
}

const objTRACK* animANIMATION::FindTrack(int32_t nodeIndex) const { return m_clip->GetChannel(nodeIndex); }

animCHANNEL& animANIMATION::AddChannel(const char* name)
{
    const char* text = name ? name : "";
    int32_t at = m_channels.Count();
    // Walks back from the end and stops behind the first name that is not greater: adding "b" to
    // a, b, b, c passes only c and inserts at 3.
    while (at > 0 && std::strcmp(m_channels[at - 1].name.CStr(), text) > 0)
        --at;
    animCHANNEL channel;
    channel.name = text;
    m_channels.Insert(at, channel);
    return m_channels[at];
}

const animCHANNEL* animANIMATION::GetChannel(int32_t i) const
{
    return i >= 0 && i < m_channels.Count() ? &m_channels[i] : nullptr;
}

objTRACK* animANIMATION::AddTrack(const char* name)
{
    animTRACK_ENTRY entry;
    entry.name = name ? name : "";
    // The table holds pointers, so the answered track stays where it is when the table grows,
    // unlike AddChannel's record.
    entry.track = new objTRACK();
    m_tracks.Push(entry);
    return entry.track;
}

objTRACK* animANIMATION::GetTrackAt(uint16_t index) const
{
    if (index & 0x8000u)
        return nullptr;
    return index < m_tracks.Count() ? m_tracks[index].track : nullptr;
}
