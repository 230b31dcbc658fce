#include "engine/anim/anm_channel_bind.h"

#include <cstdint>
#include <cstring>
#include <functional>

#include "engine/anim/anm_animation.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"

namespace {

class animBINDING_LIST;

// Every binding list alive, so that a destroyed animation can leave them
// all. Never freed: templates may go during static destruction.
dsVECTOR<animBINDING_LIST*>& BindAllLists()
{
    static auto* lists = new dsVECTOR<animBINDING_LIST*>();
    return *lists;
}

// A template's binding list: entries sorted by the animation's address.
// Entries are held by pointer so that an answered entry stays where it is
// while others are inserted.
class animBINDING_LIST : public objTEMPLATE_EXTENSION {
public:
    animBINDING_LIST() { BindAllLists().Push(this); }
    ~animBINDING_LIST() override
    {
        for (animBINDING* entry : m_entries)
            delete entry;
        dsVECTOR<animBINDING_LIST*>& lists = BindAllLists();
        const int32_t at = lists.FindFrom(this);
        if (at >= 0)
            lists.Erase(at);
    }

    // The place of the animation: the first entry whose key is not below it.
    int32_t LowerBound(const animANIMATION* animation) const
    {
        int32_t low = 0, high = m_entries.Count();
        while (low < high) {
            const int32_t mid = low + (high - low) / 2;
            if (std::less<const animANIMATION*>()(m_entries[mid]->animation, animation))
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

    animBINDING* Find(const animANIMATION* animation) const
    {
        const int32_t at = LowerBound(animation);
        return at < m_entries.Count() && m_entries[at]->animation == animation ? m_entries[at] : nullptr;
    }

    // Inserts an empty entry for the animation at its place; the caller
    // made sure there is none.
    animBINDING* Insert(const animANIMATION* animation)
    {
        auto* entry = new animBINDING();
        entry->animation = animation;
        m_entries.Insert(LowerBound(animation), entry);
        return entry;
    }

    void Drop(const animANIMATION* animation)
    {
        const int32_t at = LowerBound(animation);
        if (at < m_entries.Count() && m_entries[at]->animation == animation) {
            delete m_entries[at];
            m_entries.Erase(at);
        }
    }

    int32_t Count() const { return m_entries.Count(); }

private:
    dsVECTOR<animBINDING*> m_entries;
};

// The template's list, or null.
animBINDING_LIST* BindListOf(const objTEMPLATE* tpl)
{
    return tpl ? dynamic_cast<animBINDING_LIST*>(tpl->animBindings) : nullptr;
}

// Fills the entry's channel array from the template's objects: one slot per
// object index (the larger of the node count and the highest index + 1);
// objects with a negative index have no slot. A channel index that does
// not fit the 16-bit slot counts as no channel.
void BindFillChannels(const animANIMATION* animation, objTEMPLATE* tpl, animBINDING& entry)
{
    int32_t slots = m3dOBJECT::CountNodes(tpl->root);
    m3dOBJECT::Walk(tpl->root, [&slots](m3dOBJECT* object) {
        if (object->nodeIndex >= slots)
            slots = object->nodeIndex + 1;
        return true;
    });
    entry.channels.Resize(slots, int16_t(-1));
    m3dOBJECT::Walk(tpl->root, [&](m3dOBJECT* object) {
        if (object->nodeIndex < 0)
            return true;
        const int32_t channel = animFindChannelByName(animation, object->GetName());
        entry.channels[object->nodeIndex] = channel <= INT16_MAX ? int16_t(channel) : int16_t(-1);
        return true;
    });
}

}   // namespace

const animBINDING* animBindToTemplate(const animANIMATION* animation, objTEMPLATE* tpl)
{
    if (!animation || !tpl)
        return nullptr;
    animBINDING_LIST* list = BindListOf(tpl);
    if (!list) {
        list = new animBINDING_LIST();
        delete tpl->animBindings;
        tpl->animBindings = list;
    }
    if (animBINDING* entry = list->Find(animation))
        return entry;
    animBINDING* entry = list->Insert(animation);
    BindFillChannels(animation, tpl, *entry);
    return entry;
}

const animBINDING* animBindToInstance(const animANIMATION* animation, const objINSTANCE* instance)
{
    return instance ? animBindToTemplate(animation, instance->GetTemplateRef()) : nullptr;
}

const animBINDING* animFindBinding(const objTEMPLATE* tpl, const animANIMATION* animation)
{
    const animBINDING_LIST* list = BindListOf(tpl);
    return list ? list->Find(animation) : nullptr;
}

int32_t animGetBindingCount(const objTEMPLATE* tpl)
{
    const animBINDING_LIST* list = BindListOf(tpl);
    return list ? list->Count() : 0;
}

void animDropBindings(const animANIMATION* animation)
{
    for (animBINDING_LIST* list : BindAllLists())
        list->Drop(animation);
}

int32_t animFindChannelByName(const animANIMATION* animation, const char* name)
{
    if (!animation)
        return -1;
    const char* text = name ? name : "";
    const dsVECTOR<animCHANNEL>& channels = animation->GetChannels();
    for (int32_t i = 0; i < channels.Count(); ++i)
        if (std::strcmp(channels[i].name.CStr(), text) == 0)
            return i;
    return -1;
}

animTRACK_REF animFindTrack(const animANIMATION* animation, const char* name)
{
    animTRACK_REF found;
    if (!animation)
        return found;
    const char* text = name ? name : "";
    const dsVECTOR<animTRACK_ENTRY>& tracks = animation->GetTracks();
    for (int32_t i = 0; i < tracks.Count(); ++i)
        if (std::strcmp(tracks[i].name.CStr(), text) == 0) {
            found.index = i;
            return found;
        }
    return found;
}
