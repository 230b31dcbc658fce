/*
 * Resolves "file|sequence" texts to index pairs and keeps a list of named file groups.
 * FindSequence splits the text and has FindOrLoadFile find or load the file; GetSequence later
 * turns the pair into the range without searching by name. The pairs index m_loaded, so they hold
 * only until ForgetLoaded or Reset empties it. The groups are a separate list, and loading a file
 * does not consult them.
 */
#include "engine/anim/anm_cine_store.h"

#include <cassert>
#include <cstring>

#include "engine/anim/anm_anim_ref.h"
#include "engine/anim/anm_animation.h"
#include "engine/anim/anm_containers.h"
#include "engine/anim/anm_data_loader.h"
#include "engine/os/os_thread.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"

namespace {

animCINE_STORE* gCineStore = nullptr;

const char* CineGroupName(const animCINE_GROUP& group) { return group.name.CStr(); }

void AssertCineThread() { assert(osGetThreadIndex() <= 0); }

}   // namespace

animCINE_STORE::animCINE_STORE(animDATA_LOADER* loader) : m_loader(loader ? loader : &animGetDataLoader()) {}

void animCINE_STORE::ReadGroups(const psSECTION& section)
{
    AssertCineThread();
    m_groups.Destroy();
    for (psSECTION_ITERATOR it(section, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const psSECTION child = it.GetSection();
        if (child.IsNull() || child.GetName().IsEmpty())
            continue;
        animCINE_GROUP group;
        group.name = dsSTRING(child.GetName().GetStr());
        const psARRAY files = child.GetArray("tpl");
        for (int i = 0; i < files.Count(); ++i)
            group.files.Push(files.GetString(i, dsSTRING()));
        // On a miss, at receives the place that keeps m_groups sorted, which the lookups by name
        // depend on. A repeated name replaces the whole earlier group; the file lists are not
        // merged.
        int32_t at = 0;
        const int32_t found = animSortedFind(m_groups, group.name.CStr(), CineGroupName, &at);
        if (found >= 0)
            m_groups[found] = group;
        else
            m_groups.Insert(at, group);
    }
}

void animCINE_STORE::PreloadGroup(const char* name)
{
    AssertCineThread();
    const int32_t at = name ? animSortedFind(m_groups, name, CineGroupName) : -1;
    if (at < 0 || m_groups[at].preloaded)
        return;
    // Any marked group blocks the request, so switching groups needs the mark cleared first, by
    // ForgetLoaded, Reset or a new ReadGroups.
    for (const animCINE_GROUP& group : m_groups)
        if (group.preloaded)
            return;
    // Preloading loads nothing: the group's files are loaded when a
    // reference first names them.
    m_groups[at].preloaded = true;
}

// Only the list is emptied, the animations stay with the loader. File indices start again from 0,
// so an old key {5, 0} would mean sequence 5 of whichever file is loaded next.
void animCINE_STORE::ForgetLoaded()
{
    AssertCineThread();
    for (animCINE_GROUP& group : m_groups)
        group.preloaded = false;
    m_loaded.Destroy();
}

void animCINE_STORE::Reset()
{
    ForgetLoaded();
    m_groups.Destroy();
}

int32_t animCINE_STORE::FindOrLoadFile(const char* name)
{
    AssertCineThread();
    if (!name || !*name)
        return -1;
    for (int32_t i = 0; i < m_loaded.Count(); ++i)
        if (std::strcmp(m_loaded[i]->GetName().CStr(), name) == 0)
            return i;
    animANIMATION* data = m_loader->Load(name, m_dictionaries.UsesPaks());
    if (!data)
        return -1;
    // Done once, as the file joins the list: the search above returns earlier for a file already
    // there.
    animRemapAnimation(false, data, m_dictionaries, "");
    m_loaded.Push(data);
    return m_loaded.Count() - 1;
}

objBODY_KEY animCINE_STORE::FindSequence(const char* reference)
{
    dsSTRING file, sequence;
    gmSplitAnimReference(reference, file, sequence);
    if (file.IsEmpty() || sequence.IsEmpty())
        return objBODY_KEY{-1, -1};
    const int32_t index = FindOrLoadFile(file.CStr());
    // The file index is stored in the key as 16 bits: 32767 is the last that fits.
    if (index < 0 || index > INT16_MAX)
        return objBODY_KEY{-1, -1};
    const int32_t found = m_loaded[index]->FindSequence(sequence.CStr());
    // Sequence 3 of the first loaded file gives {3, 0}.
    return found < 0 ? objBODY_KEY{-1, -1} : objBODY_KEY{found, int16_t(index)};
}

m3dANIM_RANGE* animCINE_STORE::GetSequence(const objBODY_KEY& reference) const
{
    if (reference.index == -1 || reference.sub < 0 || reference.sub >= m_loaded.Count())
        return nullptr;
    return m_loaded[reference.sub]->GetSequence(reference.index);
}

void animCINE_STORE::ApplyDictionary(objINSTANCE* instance)
{
    animApplyDictionary("", instance, m_dictionaries, false);
}

animANIMATION* animCINE_STORE::GetLoaded(int32_t index) const
{
    return index >= 0 && index < m_loaded.Count() ? m_loaded[index] : nullptr;
}

const animCINE_GROUP* animCINE_STORE::GetGroup(int32_t index) const
{
    return index >= 0 && index < m_groups.Count() ? &m_groups[index] : nullptr;
}

const animCINE_GROUP* animCINE_STORE::FindGroup(const char* name) const
{
    // A null name and a miss both reach GetGroup as a negative index, which it answers with null.
    return GetGroup(name ? animSortedFind(m_groups, name, CineGroupName) : -1);
}

animCINE_STORE* animGetCineStore() { return gCineStore; }

void animSetCineStore(animCINE_STORE* store) { gCineStore = store; }
