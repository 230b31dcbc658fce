/*
 * Turns nested description sections into flat vectors that playback can index and search by frame.
 * The item reader walks the tree depth first and hands each track to the newest actor item, so the
 * order of the source decides ownership. The readers keep that order within each event list, so
 * gsVavozuSortEvents has to run after parsing and before a binary search by start frame. Absent
 * keys do not stop a read but give defaults.
 */
#include "engine/level/gs_vavozu_desc.h"

#include <algorithm>
#include <cstring>

#include "engine/os/dbg_debug.h"

namespace {

// Fills one event, leaving the fields of the timing it does not use at their struct defaults. A
// type other than "direct", a missing one included, means scaled timing.
void ReadAnimEvent(const psSECTION& section, gsVAVOZU_ANIM_EVENT& event)
{
    event.animName = section.GetStringDef("animName", dsSTRING());
    event.start = section.GetIntDef("start", 0);
    event.end = section.GetIntDef("end", 0);
    dsSTRING skelName;
    // Needs animName already read, since the new name is built from its last part.
    if (section.GetString("skelName", skelName))
        event.animName = gsVavozuSkeletonAnimName(event.animName.CStr(), skelName.CStr());
    const dsSTRING type = section.GetStringDef("type", dsSTRING());
    if (type == "direct") {
        event.timing = gsVAVOZU_ANIM_EVENT::TIMING_DIRECT;
        event.animOfs = section.GetIntDef("animOfs", 0);
        event.animLoop = section.GetBoolDef("animLoop", 0) != 0;
    } else {
        event.timing = gsVAVOZU_ANIM_EVENT::TIMING_SCALED;
        event.animScale = section.GetFloatDef("animScale", 0.0f);
    }
    if (section.HasKey("clipMatrix")) {
        const psARRAY values = section.GetArray("clipMatrix");
        event.clipMatrix.emplace();
        // The key alone creates the matrix: a short array is filled up with zeros and values past
        // the sixteenth are ignored. Twelve values, for example, leave the whole position row at
        // 0.
        for (int i = 0; i < 16; ++i)
            (*event.clipMatrix)[i] = i < values.Count() ? values.GetFloat(i, 0.0f) : 0.0f;
    }
}

// The item that a track appends to: the last actor item, or null (logged).
gsVAVOZU_ITEM* TrackOwner(std::vector<gsVAVOZU_ITEM>& out, const char* type)
{
    if (out.empty()) {
        dbgPrint("cinematic: a %s before any actor is ignored\n", type);
        return nullptr;
    }
    // Points into the vector, so it holds only until the next item is appended. The track branches
    // append no items while they use it.
    return &out.back();
}

template <class EVENT>
void SortByStart(std::vector<EVENT>& events)
{
    // The sort is not stable: events with the same start frame may end up in either order.
    std::sort(events.begin(), events.end(), [](const EVENT& a, const EVENT& b) { return a.start < b.start; });
}

}   // namespace

dsSTRING gsVavozuSkeletonAnimName(const char* animName, const char* skelName)
{
    // With animName "dir\\walk" (one backslash in the data) and skelName "hero" the result is
    // "iga_hero|walk"; without a backslash the whole animName is used.
    const char* slash = std::strrchr(animName, '\\');
    dsSTRING name("iga_");
    name.Append(skelName);
    name.Append("|");
    name.Append(slash ? slash + 1 : animName);
    return name;
}

// For example " -vo_hello " is trimmed to "-vo_hello" and becomes a stop event for the voice-over
// "vo_hello". Trimming happens before the "-" is taken off, so a blank after it stays in the name:
// "- vo_a" names " vo_a", which is no voice-over.
void gsVavozuSetSoundText(const char* text, gsVAVOZU_SOUND_EVENT& event)
{
    const char* begin = text;
    const char* end = text + std::strlen(text);
    // The cast matters where char is signed: bytes from 128 up would be negative there and be
    // trimmed as blanks.
    while (begin < end && static_cast<unsigned char>(*begin) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(end[-1]) <= 32)
        --end;
    event.isStop = begin < end && *begin == '-';
    if (event.isStop)
        ++begin;
    const dsSTRING name(begin, static_cast<int>(end - begin));
    event.soundId = dsSTRID(name);
    event.isVoiceOver = std::strncmp(name.CStr(), "vo_", 3) == 0;
}

void gsVavozuParseItems(const psARRAY& items, std::vector<gsVAVOZU_ITEM>& out)
{
    for (int i = 0; i < items.Count(); ++i) {
        // An element that is not a section reads as an empty one: its type
        // matches nothing.
        const psSECTION section = items.GetSection(i);
        const dsSTRING type = section.GetStringDef("type", dsSTRING());
        if (type == "folder") {
            gsVavozuParseItems(section.GetArray("childs"), out);
        } else if (type == "actor") {
            // The reference must not be used after the recursive call below, which may append
            // items and move the vector's storage.
            gsVAVOZU_ITEM& item = out.emplace_back();
            item.name = section.GetStringDef("name", dsSTRING());
            // Children go into the same flat list. A track that follows a nested actor among these
            // children therefore belongs to the nested actor, not to this one.
            gsVavozuParseItems(section.GetArray("childs"), out);
        } else if (type == "anim_track") {
            gsVAVOZU_ITEM* item = TrackOwner(out, "anim_track");
            if (!item)
                continue;
            gsVAVOZU_ANIM_TRACK& track = item->animTracks.emplace_back();
            const psARRAY events = section.GetArray("events");
            for (int e = 0; e < events.Count(); ++e)
                ReadAnimEvent(events.GetSection(e), track.emplace_back());
        } else if (type == "script_track") {
            gsVAVOZU_ITEM* item = TrackOwner(out, "script_track");
            if (!item)
                continue;
            const psARRAY events = section.GetArray("events");
            for (int e = 0; e < events.Count(); ++e) {
                const psSECTION event = events.GetSection(e);
                gsVAVOZU_SCRIPT_EVENT& script = item->scriptEvents.emplace_back();
                script.start = event.GetIntDef("start", 0);
                script.scriptText = event.GetStringDef("script", dsSTRING());
            }
        } else if (type == "sound_track") {
            gsVAVOZU_ITEM* item = TrackOwner(out, "sound_track");
            if (!item)
                continue;
            const psARRAY events = section.GetArray("events");
            for (int e = 0; e < events.Count(); ++e) {
                const psSECTION event = events.GetSection(e);
                gsVAVOZU_SOUND_EVENT& sound = item->soundEvents.emplace_back();
                // The sound's object is "HEAD" when the key is absent.
                sound.object = event.GetStringDef("object", dsSTRING("HEAD"));
                sound.start = event.GetIntDef("start", 0);
                gsVavozuSetSoundText(event.GetStringDef("sound", dsSTRING()).CStr(), sound);
            }
        }
    }
}

void gsVavozuSortEvents(std::vector<gsVAVOZU_ITEM>& items)
{
    for (gsVAVOZU_ITEM& item : items) {
        SortByStart(item.soundEvents);
        for (gsVAVOZU_ANIM_TRACK& track : item.animTracks)
            SortByStart(track);
        SortByStart(item.scriptEvents);
    }
}

std::vector<gsVAVOZU_DELIMITER> gsVavozuReadDelimiters(const psARRAY& delimiters, int frames)
{
    std::vector<gsVAVOZU_DELIMITER> out;
    for (int i = 0; i < delimiters.Count(); ++i) {
        gsVAVOZU_DELIMITER delimiter;
        const psSECTION section = delimiters.GetSection(i);
        // A null section marks an element that is not a section, which is then read as a plain
        // int.
        if (section.IsNull()) {
            delimiter.pos = delimiters.GetInt(i, 0);
        } else {
            delimiter.pos = section.GetIntDef("pos", 0);
            delimiter.width = section.GetIntDef("width", 0);
        }
        // Both ends count: with 100 frames, positions 0 and 100 are kept and 101 is dropped.
        if (delimiter.pos >= 0 && delimiter.pos <= frames)
            out.push_back(delimiter);
    }
    return out;
}

std::vector<gsVAVOZU_OWNED_ACTOR> gsVavozuReadOwnedActors(const psARRAY& ownedActors)
{
    // Sized up front, one slot per array element, so that an actor's index here equals its index
    // in the description even when an element yields only empty values.
    std::vector<gsVAVOZU_OWNED_ACTOR> out(static_cast<size_t>(std::max(ownedActors.Count(), 0)));
    for (int i = 0; i < ownedActors.Count(); ++i) {
        const psSECTION section = ownedActors.GetSection(i);
        gsVAVOZU_OWNED_ACTOR& actor = out[static_cast<size_t>(i)];
        actor.name = section.GetStringDef("name", dsSTRING());
        actor.className = section.GetStringDef("className", dsSTRING());
        actor.tplName = section.GetStringDef("tplName", dsSTRING());
        actor.ps = section.GetSectionDef("ps");
        // Read from the nested section "ANIM_PROP" of the actor's own parameters, false when
        // absent.
        actor.isFarmableByAnim = actor.ps.GetSectionDef("ANIM_PROP").GetBoolDef("isFarmableByAnim", 0) != 0;
    }
    return out;
}

dsSTRING gsVavozuOwnedEntityName(const gsVAVOZU_OWNED_ACTOR& actor)
{
    return dsSTRING(actor.name.CStr(), std::min(actor.name.Length(), gsVAVOZU_OWNED_ACTOR::MAX_NAME));
}
