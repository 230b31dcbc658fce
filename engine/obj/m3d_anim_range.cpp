// Animation ranges: direction, time and frame mapping, passed frames and
// frame events with their tags.
#include "engine/obj/m3d_anim_range.h"

#include <cmath>
#include <cstring>

#include "engine/m3d/m3d_scalar.h"

namespace {

// Moves shorter than this pass no frame; frames this close count as reached.
constexpr float kPassEps = 0.0005f;

// The event getters return references, so an index without an event needs an empty object that
// outlives the call.
const dsSTRING gEmptyEventText;
const dsVECTOR<dsSTRID> gEmptyEventTags;

bool IsEventTagChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Inserts the id into the sorted set unless present.
void InsertTagSorted(dsVECTOR<dsSTRID>& set, dsSTRID id)
{
    // Binary search for the first entry not below the id. An equal entry can only stand there, so
    // one comparison finds a duplicate, and inserting at that place keeps the order.
    int32_t lo = 0;
    int32_t hi = set.Count();
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (set[mid].GetStr() < id.GetStr())
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < set.Count() && set[lo] == id)
        return;
    set.Insert(lo, id);
}

// The id of the tag text [a, b): short tags go through a buffer on the
// stack rather than a string of their own.
dsSTRID EventTagId(const char* a, const char* b)
{
    char small[128];
    const size_t n = size_t(b - a);
    // The terminating zero needs a byte too, so 127 characters is the longest tag that uses the
    // buffer.
    if (n >= sizeof small)
        return dsSTRID(dsSTRING(a, static_cast<int>(n)));
    std::memcpy(small, a, n);
    small[n] = 0;
    return dsSTRID(small);
}

}   // namespace

// Splits the text at commas and takes at most one tag from each piece: what follows its first '&',
// trimmed of blanks. "hit & Foot , &left" gives Foot and left. A tag with any other character
// inside is skipped whole, so "&a b" and "&a&b" give none. Null text gives an empty set.
void m3dParseEventTags(const char* text, dsVECTOR<dsSTRID>& out, dsARENA* arena)
{
    out.Clear();
    if (!text)
        return;
    // Only a vector without storage gets arena room. The count is an upper bound, since repeated
    // or malformed tags are not inserted.
    if (arena && out.Capacity() == 0) {
        // Each tag follows an '&': room for as many from the arena.
        int32_t marks = 0;
        for (const char* c = text; *c; ++c)
            marks += *c == '&';
        if (marks > 0)
            out.ReserveIn(arena, marks);
    }
    const char* piece = text;
    while (true) {
        const char* end = std::strchr(piece, ',');
        if (!end)
            end = piece + std::strlen(piece);
        const char* amp = static_cast<const char*>(std::memchr(piece, '&', static_cast<size_t>(end - piece)));
        if (amp) {
            const char* a = amp + 1;
            const char* b = end;
            // Compared as unsigned, since where char is signed the bytes from 128 up would be
            // negative and be trimmed as blanks.
            while (a < b && static_cast<unsigned char>(*a) <= 32)
                ++a;
            while (b > a && static_cast<unsigned char>(b[-1]) <= 32)
                --b;
            bool ok = a < b;
            for (const char* c = a; ok && c < b; ++c)
                ok = IsEventTagChar(*c);
            if (ok)
                InsertTagSorted(out, EventTagId(a, b));
        }
        if (*end == 0)
            break;
        piece = end + 1;
    }
}

// Markers keep their index as event index; those from m3dRANGE_MAX_EVENTS on are refused by
// SetEvent and left out.
m3dANIM_RANGE m3dANIM_RANGE::FromSequence(const objANIM_SEQUENCE& sequence, const m3dANIM_CLIP* clip)
{
    m3dANIM_RANGE range;
    range.name = sequence.name;
    range.startFrame = sequence.startFrame;
    range.endFrame = sequence.endFrame;
    range.clip = clip;
    for (int32_t i = 0; i < sequence.markers.Count(); ++i)
        range.SetEvent(i, sequence.markers[i].frame, sequence.markers[i].name.CStr());
    range.UpdateDirection();
    return range;
}

// Must run after the start or end changes, since the other methods go by these flags. Equal frames
// leave the range invalid. A frameLength of 0.1 or more is kept as set; only a smaller one is
// derived from the two ends.
void m3dANIM_RANGE::UpdateDirection()
{
    flags &= ~(m3dRANGE_VALID | m3dRANGE_FORWARD);
    if (endFrame > startFrame) {
        flags |= m3dRANGE_VALID | m3dRANGE_FORWARD;
        if (frameLength < 0.1f)
            frameLength = endFrame - startFrame;
    } else if (startFrame > endFrame) {
        flags |= m3dRANGE_VALID;
        if (frameLength < 0.1f)
            frameLength = startFrame - endFrame;
    }
}

// Maps time 0 to duration onto the frames. With 20 frames in 2 seconds, time 0.5 gives frame 15
// for a range from 10 to 30 and frame 25 for one from 30 to 10. An invalid range gives 0.
float m3dANIM_RANGE::FrameAtTime(float t)
{
    if (!IsValid())
        return 0.0f;
    // Stored back into the range, so the mapping below does not divide by a zero duration.
    if (duration < 1e-4f)
        duration = 1e-4f;
    if (IsForward()) {
        const float v = startFrame + m3dRemapClamped(0.0f, frameLength, 0.0f, duration, t);
        if (loopOffset > 0.5f)
            return m3dWrap(loopOffset + v, startFrame, endFrame);
        // frameLength can be longer than the range: from 10 to 20 with a length of 15, the end
        // time would give 25 and is held at 20.
        return v < endFrame ? v : endFrame;
    }
    const float v = endFrame + m3dRemapClamped(frameLength, 0.0f, 0.0f, duration, t);
    if (loopOffset > 0.5f)
        return m3dWrap(loopOffset + v, endFrame, startFrame);
    return v;
}

// The reverse mapping, without the loop offset: in a range from 30 to 10 lasting 2 seconds, frame
// 25 gives 0.5.
float m3dANIM_RANGE::TimeOfFrame(float frame) const
{
    if (!IsValid())
        return 0.0f;
    if (IsForward())
        return m3dRemapClamped(0.0f, duration, startFrame, endFrame, frame);
    return m3dRemapClamped(duration, 0.0f, endFrame, startFrame, frame);
}

bool m3dANIM_RANGE::IsFramePassed(float f, float from, float to) const
{
    if (!IsValid() || std::fabs(from - to) < kPassEps)
        return false;
    const float e = kPassEps;
    if (IsForward()) {
        if (to > from) {
            // A forward move counts the frame it starts on but not the one it stops on, so frame 5
            // belongs to the move 5 to 6 and not to 4 to 5. The range's last frame has no later
            // move to count it, so arriving there counts it at once.
            if (std::fabs(endFrame - to) < e)
                return from < f + e && f <= to + e;
            return from < f + e && f <= to - e;
        }
        // The move wrapped past the end: going from 8 to 2 in a range from 0 to 10 passes 9 and 1
        // but not 5.
        return f < to - e || f > from - e;
    }
    if (from > to)
        return f - e < from && to <= f + e;
    // Wrapped backward move: from `from` down to the range's low end, then
    // from its high end down to `to`.
    return f - e < from || to <= f + e;
}

int32_t m3dANIM_RANGE::GetEventFrame(int32_t i) const { return i >= 0 && i < events.Count() ? events[i].frame : 0; }

float m3dANIM_RANGE::GetEventTime(int32_t i) const { return TimeOfFrame(static_cast<float>(GetEventFrame(i))); }

// An index without an event is tested as frame 0, the value GetEventFrame gives for it.
bool m3dANIM_RANGE::IsEventPassed(int32_t i, float from, float to) const
{
    return IsFramePassed(static_cast<float>(GetEventFrame(i)), from, to);
}

const dsSTRING& m3dANIM_RANGE::GetEventText(int32_t i) const
{
    return i >= 0 && i < events.Count() ? events[i].text : gEmptyEventText;
}

const dsVECTOR<dsSTRID>& m3dANIM_RANGE::GetEventTags(int32_t i) const
{
    return i >= 0 && i < events.Count() ? events[i].tags : gEmptyEventTags;
}

bool m3dANIM_RANGE::SetEvent(int32_t i, int32_t frame, const char* text)
{
    return SetEvent(i, frame, dsSTRING(text ? text : ""), nullptr);
}

// Creates or replaces event i. Slots skipped on the way are filled with default events, so setting
// event 3 in an empty list makes four. Tags passed in are copied in their order, neither parsed
// nor sorted; without them they are parsed from the text. False only for an index out of bounds.
bool m3dANIM_RANGE::SetEvent(int32_t i, int32_t frame, const dsSTRING& text, dsARENA* arena,
                             const dsVECTOR<dsSTRID>* tags)
{
    if (i < 0 || i >= m3dRANGE_MAX_EVENTS)
        return false;
    if (i >= events.Count()) {
        // An empty event past the end counts as already there, so the list does not grow for it.
        if (frame <= 0 && text.Length() == 0)
            return true;
        if (events.Capacity() == 0)
            events.ReserveIn(arena, i + 1);
        while (events.Count() <= i)
            events.PushDefault();
    }
    m3dANIM_EVENT& event = events[i];
    event.frame = frame;
    event.text = text;
    if (!tags) {
        m3dParseEventTags(event.text.CStr(), event.tags, arena);
        return true;
    }
    event.tags.Clear();
    if (tags->IsEmpty())
        return true;
    if (arena && event.tags.Capacity() == 0)
        event.tags.ReserveIn(arena, tags->Count());
    for (const dsSTRID& tag : *tags)
        event.tags.Push(tag);
    return true;
}

// The ends are ordered first, so a range from 30 to 10 is checked as 10 to 30 and an event at 35
// fails. Events at frame 0 or below are not checked, which lets the default slots made by SetEvent
// pass.
bool m3dANIM_RANGE::EventsInRange() const
{
    const float lo = startFrame < endFrame ? startFrame : endFrame;
    const float hi = startFrame < endFrame ? endFrame : startFrame;
    for (const m3dANIM_EVENT& event : events) {
        const float f = static_cast<float>(event.frame);
        if (event.frame > 0 && (f < lo || f > hi))
            return false;
    }
    return true;
}
