// Fuzz target for the cinematic description readers: parameter-script
// text whose section is read as a cinematic actor's: the item tree
// ("items", through "childs") into actor items with their tracks, the
// events sorted, the delimiters within "frames", the owned actors. Nothing
// may touch memory outside a buffer, leak or hang; every event array ends
// sorted by start frame, every delimiter kept lies within the frames, an
// owned actor's entity name is cut to its bound.
#include <cstdint>
#include <cstdlib>

#include "engine/level/gs_vavozu_desc.h"
#include "engine/ps/ps_text_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

template <class EVENTS>
bool Sorted(const EVENTS& events)
{
    for (size_t i = 1; i < events.size(); ++i)
        if (events[i].start < events[i - 1].start)
            return false;
    return true;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), true);
    (void)started;
    if (size > (1u << 16))
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    psSECTION params;
    params.Create();
    psPARSER parser;
    if (!parser.Parse(text, text + size, params))
        return 0;
    const int frames = params.GetIntDef("frames", 0);
    std::vector<gsVAVOZU_ITEM> items;
    gsVavozuParseItems(params.GetArray("items"), items);
    gsVavozuSortEvents(items);
    for (const gsVAVOZU_ITEM& item : items) {
        for (const gsVAVOZU_ANIM_TRACK& track : item.animTracks)
            tvxfuzz::Check(Sorted(track));
        tvxfuzz::Check(Sorted(item.scriptEvents));
        tvxfuzz::Check(Sorted(item.soundEvents));
    }
    for (const gsVAVOZU_DELIMITER& d : gsVavozuReadDelimiters(params.GetArray("delimiters"), frames))
        tvxfuzz::Check(d.pos >= 0 && d.pos <= frames);
    for (const gsVAVOZU_OWNED_ACTOR& actor : gsVavozuReadOwnedActors(params.GetArray("owned_actors")))
        tvxfuzz::Check(gsVavozuOwnedEntityName(actor).Length() <= gsVAVOZU_OWNED_ACTOR::MAX_NAME);
    return 0;
}
