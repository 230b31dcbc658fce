/*
 * Keeps each pass data block tied to the pass that made it, since blocks are created, copied and
 * freed through the pass at the stored index. Reset does the freeing, and both assignments call it
 * before they take new contents. vidReadShaderEntries resolves each entry's name to a pass, makes
 * a block, hands it to the list and then fills it.
 */
#include "engine/video/vid_mtl_pass_ref.h"

#include <optional>

#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_pass.h"

// The member defaults (-1 and null) are set before the assignment runs, so its Reset finds nothing
// to free.
vidMTL_PASS_REF::vidMTL_PASS_REF(const vidMTL_PASS_REF& other) { *this = other; }

vidMTL_PASS_REF& vidMTL_PASS_REF::operator=(const vidMTL_PASS_REF& other)
{
    if (&other == this)
        return *this;
    Reset();
    if (other.pass < 0)
        return *this;
    pass = other.pass;
    vidPASS* owner = vidGetPass(other.pass);
    // With no registered pass or no source block, the copy keeps the pass index and a null block.
    if (owner && other.data) {
        data = owner->CreateParams();
        if (data)
            owner->CopyParams(data, other.data);
    }
    return *this;
}

vidMTL_PASS_REF& vidMTL_PASS_REF::operator=(vidMTL_PASS_REF&& other) noexcept
{
    if (&other != this) {
        Reset();
        pass = other.pass;
        data = other.data;
        // Emptied so that the source's destructor does not free the block again.
        other.pass = -1;
        other.data = nullptr;
    }
    return *this;
}

void vidMTL_PASS_REF::Reset() noexcept
{
    if (data) {
        // The lookup needs the old index, so pass is set to -1 only afterwards.
        if (vidPASS* owner = vidGetPass(pass))
            owner->DestroyParams(data);
        data = nullptr;
    }
    pass = -1;
}

vidMTL_PASS_REF& vidAppendPassRef(vidMTL_PASS_LIST& list, int32_t pass, void* block)
{
    vidMTL_PASS_REF& ref = list.PushDefault();
    ref.pass = pass;
    ref.data = block;
    return ref;
}

void vidReadShaderEntries(const psSECTION& shaders, const dsSTRING& overrides, const char* baseName,
                          vidMTL_PASS_LIST& list)
{
    // The overrides' reader, made once for every entry.
    std::optional<objPROP_TEXT> overrideText;
    if (!overrides.IsEmpty())
        overrideText.emplace(overrides);
    for (int i = 0; i < shaders.Count(); ++i) {
        const psSECTION entry = psSECTION::FromData(shaders.GetValueAt(i));
        if (entry.IsNull())
            continue;
        const char* name = entry.GetName().GetStr();
        const int32_t index = vidFindPassByName(name ? name : "");
        vidPASS* pass = vidGetPass(index);
        if (!pass)
            continue;
        // The list owns the block before it is read, so it is freed with the list whatever the
        // read answers.
        if (void* block = pass->CreateParams()) {
            vidAppendPassRef(list, index, block);
            // A false answer leaves the record as far as it was read: it is
            // used so.
            pass->ReadParams(block, entry, overrideText ? &*overrideText : nullptr, baseName);
        }
    }
}
