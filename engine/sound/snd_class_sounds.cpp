// Class sound sets (snd_class_sounds.h).
#include "engine/sound/snd_class_sounds.h"

#include <strings.h>

#include <cstring>

#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section_iter.h"

namespace {

bool SameName(dsSTRID a, dsSTRID b) { return strcasecmp(a.GetStr(), b.GetStr()) == 0; }

// A set of the parent's contents: its word, its descriptions (shared) and
// deep copies of its groups.
sndSOUND_SET* CopyOf(const sndSOUND_SET* parent)
{
    // The caller owns this set's first reference; a null parent gives an empty set.
    auto* set = new sndSOUND_SET;
    if (!parent)
        return set;
    set->inherited = parent->inherited;
    for (sndSOUND_DESC* desc : parent->descs) {
        desc->AddRef();
        set->descs.Push(desc);
    }
    set->groups = parent->groups;
    return set;
}

int32_t FindDesc(const sndSOUND_SET* set, dsSTRID id)
{
    for (int32_t i = 0; i < set->descs.Count(); ++i)
        if (set->descs[i]->GetId() == id)
            return i;
    return -1;
}

}   // namespace

sndSOUND_SET::~sndSOUND_SET()
{
    for (sndSOUND_DESC* desc : descs)
        desc->Release();
}

void sndSOUND_SET::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 means this was the last reference.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

sndSOUND_SET* sndSoundSetFromSection(sndSOUND_SET* parent, const psSECTION& params)
{
    psSECTION sounds;
    // Without a section of its own the class shares the parent's set, and the added reference is
    // the caller's. With no parent either, the result is null, not an empty set.
    if (params.IsNull() || !params.ReadSection("sounds", sounds, PS_FIND_OWN_ONLY) || sounds.IsNull()) {
        if (parent)
            parent->AddRef();
        return parent;
    }
    sndSOUND_SET* set = CopyOf(parent);
    sndSoundSet::ReadSection(set, sounds);
    return set;
}

namespace sndSoundSet {

void ReadSection(sndSOUND_SET* set, const psSECTION& sounds)
{
    // 1, 2. Defaults over every inherited sound (private copies).
    sndSOUND_DESC::SETTINGS defaults;
    const bool anyDefault = sndSOUND_DESC::ReadDefaults(sounds, &defaults);
    if (anyDefault)
        for (sndSOUND_DESC*& desc : set->descs) {
            // The old description may still be listed by the parent's set, so the defaults go into
            // a clone. The loop variable refers to the slot itself, so the clone takes the same
            // place and the sound's handle does not change.
            sndSOUND_DESC* copy = desc->Clone();
            copy->settings = defaults;
            desc->Release();
            desc = copy;
        }
    // 3.
    if (sounds.GetBoolDef("overrideSoundsList", 0)) {
        // Only sounds are dropped here; inherited groups stay, with their indices.
        for (sndSOUND_DESC* desc : set->descs)
            desc->Release();
        set->descs.Clear();
    }
    // 4. The sounds.
    psSECTION list;
    if (sounds.ReadSection("sounds_list", list) && !list.IsNull())
        for (int i = 0; i < list.Count(); ++i) {
            const dsSTRID id = list.GetKeyName(i);
            if (!id.IsValid() || std::strchr(id.GetStr(), '*'))
                continue;
            auto* desc = new sndSOUND_DESC(id);
            int32_t at = FindDesc(set, id);
            // With defaults read, an inherited sound's slot already holds the clone made above, so
            // the new description is dropped and that clone is used.
            if (at >= 0 && anyDefault) {
                desc->Release();
                desc = set->descs[at];
            } else if (at >= 0) {
                // The replacement takes over the group index and the slot, so the sound stays in
                // its group under the same handle.
                sndSOUND_DESC* old = set->descs[at];
                desc->group = old->group;
                desc->Bind();
                old->Release();
                set->descs[at] = desc;
            } else {
                desc->Bind();
                at = set->descs.Push(desc);
            }
            if (desc->GetRefCount() > 1) {
                // Shared with another set: changed on a copy of its own.
                sndSOUND_DESC* copy = desc->Clone();
                desc->Release();
                set->descs[at] = desc = copy;
            }
            // Settings restart from this section's defaults, not from the inherited sound's
            // values; the entry is read afterwards so that its own values come last.
            desc->settings = defaults;
            psSECTION own;
            // An entry that cannot be read removes the sound, even one the parent had.
            if (!list.ReadSection(id.GetStr(), own) || !desc->ReadEntry(own)) {
                desc->Release();
                set->descs.Erase(at);
            }
        }
    // 5. The groups.
    psSECTION groups;
    if (sounds.ReadSection("sound_groups", groups) && !groups.IsNull())
        for (psSECTION_ITERATOR it(groups, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
            const dsSTRID name = it.GetKeyName();
            int32_t index = FindGroup(set, name);
            if (index < 0)
                index = AddGroup(set, name);
            // ReadGroup can add groups through ReadRule, and growth of the vector could leave a
            // reference into it dangling. The group is therefore filled as a copy and stored back
            // by index.
            sndSOUND_GROUP copy = set->groups[index];
            ReadGroup(&copy, it.GetSection(), set);
            set->groups[index] = copy;
        }
}

int32_t FindGroup(const sndSOUND_SET* set, dsSTRID name)
{
    for (int32_t i = 0; set && i < set->groups.Count(); ++i)
        if (SameName(set->groups[i].name, name))
            return i;
    return -1;
}

// Does not look for the name itself: callers try FindGroup first, or the set would hold two groups
// of one name. Groups are only appended, so the indices kept in rules and descriptions stay good.
int32_t AddGroup(sndSOUND_SET* set, dsSTRID name)
{
    sndSOUND_GROUP& group = set->groups.PushDefault();
    group.name = name;
    return set->groups.Count() - 1;
}

void ReadGroup(sndSOUND_GROUP* group, const psSECTION& section, sndSOUND_SET* set)
{
    // 1. The group's own index: the copy's name is the set's.
    const int32_t index = FindGroup(set, group->name);
    // The present value is the default, so an inherited limit stays when the key is absent.
    group->maxNumPlayed = section.GetIntDef("maxNumPlayed", group->maxNumPlayed);
    // 2.
    psARRAY list;
    if (section.ReadArray("sndList", list))
        for (int i = 0; i < list.Count(); ++i) {
            const dsSTRING text = list.GetString(i, dsSTRING());
            const char* star = std::strchr(text.CStr(), '*');
            if (!star) {
                const int32_t at = FindDesc(set, dsSTRID(text.CStr(), true));
                if (at >= 0 && text.Length() > 0)
                    set->descs[at]->group = index;
            } else if (star[1] == 0) {
                // For "step_*" n is 5 and "step_left" joins the group; for a lone "*" n is 0 and
                // every sound does. A star followed by more text, as in "a*b", selects nothing.
                const size_t n = size_t(star - text.CStr());
                for (sndSOUND_DESC* desc : set->descs)
                    if (std::strncmp(desc->GetId().GetStr(), text.CStr(), n) == 0)
                        desc->group = index;
            }
        }
    // 3.
    struct {
        const char* key;
        sndSOUND_RULE* rule;
    } rules[] = {{"skip", &group->skip},
                 {"replace", &group->replace},
                 {"addNext", &group->addNext},
                 {"skipLooped", &group->skipLooped}};
    // Nothing clears the rules first, so a class's lists add to those inherited from its parent.
    for (const auto& r : rules) {
        psARRAY array;
        if (section.ReadArray(r.key, array))
            ReadRule(r.rule, array, set);
    }
}

void ReadRule(sndSOUND_RULE* rule, const psARRAY& array, sndSOUND_SET* set)
{
    // "all" has this meaning only as the sole element. In a longer list it is taken as a group
    // name like any other.
    if (array.Count() == 1 && array.GetString(0, dsSTRING()) == "all") {
        rule->flags |= sndRULE_ALL;
        return;
    }
    for (int i = 0; i < array.Count(); ++i) {
        const dsSTRING text = array.GetString(i, dsSTRING());
        if (text == "same") {
            rule->flags |= sndRULE_SAME;
            continue;
        }
        const dsSTRID name(text.CStr());
        int32_t index = FindGroup(set, name);
        if (index < 0)
            index = AddGroup(set, name);
        rule->groups.Push(index);
    }
}

sndSOUND_DESC* GetDesc(const sndSOUND_SET* set, dsSTRID id)
{
    const int32_t at = set ? FindDesc(set, id) : -1;
    if (at >= 0) {
        set->descs[at]->AddRef();
        return set->descs[at];
    }
    const sndDESC_SOURCE source = sndGetDescSource();
    return source ? source(id) : nullptr;
}

const sndSOUND_GROUP* GetGroup(const sndSOUND_SET* set, int32_t index)
{
    // The pointer leads into the set's vector, so it is good only until a group is added.
    return set && index >= 0 && index < set->groups.Count() ? &set->groups[index] : nullptr;
}

}   // namespace sndSoundSet

sndCLASS_SOUNDS::sndCLASS_SOUNDS(const sndCLASS_SOUNDS& other) : m_set(other.m_set)
{
    if (m_set)
        m_set->AddRef();
}

sndCLASS_SOUNDS& sndCLASS_SOUNDS::operator=(const sndCLASS_SOUNDS& other)
{
    // Taking the new reference first keeps the set alive when both handles hold the same one,
    // self-assignment included.
    if (other.m_set)
        other.m_set->AddRef();
    if (m_set)
        m_set->Release();
    m_set = other.m_set;
    return *this;
}

sndCLASS_SOUNDS::~sndCLASS_SOUNDS()
{
    if (m_set)
        m_set->Release();
}

void sndCLASS_SOUNDS::ReadFrom(const psSECTION& params)
{
    // The held set is the parent here, so it is released only after the merge. Without a "sounds"
    // section the same set comes back with one more reference, and the release evens it out: 1, 2,
    // 1.
    sndSOUND_SET* set = sndSoundSetFromSection(m_set, params);
    if (m_set)
        m_set->Release();
    m_set = set;
}

int32_t sndCLASS_SOUNDS::Add(dsSTRID name)
{
    if (!name.IsValid())
        return sndNO_SOUND;
    const int32_t found = Find(name);
    if (found != sndNO_SOUND)
        return found;
    // A count above 1 means the set is shared, so the sound goes into a copy. CopyOf keeps the
    // order of the sounds, so handles given out before still fit.
    if (!m_set || m_set->refCount.load(std::memory_order_acquire) > 1) {
        sndSOUND_SET* own = CopyOf(m_set);
        if (m_set)
            m_set->Release();
        m_set = own;
    }
    auto* desc = new sndSOUND_DESC(name);
    desc->Bind();
    // Push gives the place: the third sound, at place 2, gets handle 3.
    return m_set->descs.Push(desc) + 1;
}

int32_t sndCLASS_SOUNDS::Find(dsSTRID name) const
{
    if (!name.IsValid() || !m_set)
        return sndNO_SOUND;
    const int32_t at = FindDesc(m_set, name);
    return at >= 0 ? at + 1 : sndNO_SOUND;
}

dsSTRID sndCLASS_SOUNDS::NameOf(int32_t handle) const
{
    const sndSOUND_DESC* desc = DescOf(handle);
    return desc ? desc->GetId() : dsSTRID();
}

const sndSOUND_DESC* sndCLASS_SOUNDS::DescOf(int32_t handle) const
{
    return m_set && handle >= 1 && handle <= m_set->descs.Count() ? m_set->descs[handle - 1] : nullptr;
}

int32_t sndLevelOfText(const char* text)
{
    // The place in this table is the level returned, so the order must match sndLEVEL_LOW to
    // sndLEVEL_HIGH.
    static const char* const kLevels[] = {"low", "medium", "high"};
    for (int32_t i = 0; text && i < 3; ++i)
        if (std::strcmp(text, kLevels[i]) == 0)
            return i;
    return sndLEVEL_NONE;
}
