// The kit's categories below "master" and the configuration's volume
// controls over them: each category's volume is the product of its controls'
// (scale × volume), its pitch the sum of their pitches; pushed to the kit
// when a control changed.
#include <cstring>

#include "engine/sound/snd_config.h"
#include "engine/sound/snd_system_kit.h"

namespace snd {

namespace {

// A category's kit user data is the text of its name id (interned: it lives
// for the process), "unknown" when no volume control covers it.
void* UserData(dsSTRID id) { return const_cast<char*>(id.GetStr()); }

}   // namespace

dsSTRID SYSTEM_KIT::CategoryIdOf(const pltAUDIO_EVENT_CATEGORY* category)
{
    void* data = nullptr;
    if (!category || category->GetUserData(&data) != pltAUDIO_OK || !data)
        return dsSTRID("unknown");
    return dsSTRID(static_cast<const char*>(data));
}

bool SYSTEM_KIT::InitCategories(CONFIG& config)
{
    // 1, 2.
    m_volumeControls.Clear();
    m_categories.Clear();
    m_volumeControls.Push({dsSTRID("master"), 1.0f, 0.0f, 1.0f});
    pltAUDIO_EVENT_CATEGORY* master = nullptr;
    if (m_eventSystem->GetCategory("master", &master) != pltAUDIO_OK || !master)
        return false;
    CATEGORY& root = m_categories.PushDefault();
    root.id = dsSTRID("master");
    root.category = master;
    root.controls.Push(0);
    // The channel groups of master and of the music category (none without
    // one): DSP units placed there act on everything, or on the music.
    m_masterGroup = nullptr;
    m_musicGroup = nullptr;
    if (master->GetChannelGroup(&m_masterGroup) != pltAUDIO_OK)
        return false;
    pltAUDIO_EVENT_CATEGORY* music = nullptr;
    if (m_eventSystem->GetCategory("music", &music) == pltAUDIO_OK && music &&
        music->GetChannelGroup(&m_musicGroup) != pltAUDIO_OK)
        return false;
    // 3. The direct subcategories, "reverb" left out.
    int count = 0;
    if (master->GetNumCategories(&count) != pltAUDIO_OK)
        return false;
    for (int i = 0; i < count; ++i) {
        pltAUDIO_EVENT_CATEGORY* category = nullptr;
        if (master->GetCategoryByIndex(i, &category) != pltAUDIO_OK || !category)
            return false;
        if (category->Name() == "reverb")
            continue;
        const dsSTRID id(category->Name().c_str());
        if (category->SetUserData(UserData(id)) != pltAUDIO_OK)
            return false;
        CATEGORY& record = m_categories.PushDefault();
        record.id = id;
        record.category = category;
    }
    // 4. One volume control per configured group over the categories its
    // masks name.
    for (const CONFIG::CATEGORY& group : config.categories) {
        const int32_t control = m_volumeControls.Push({dsSTRID(group.name), 1.0f, 0.0f, 1.0f});
        for (const dsSTRING& pattern : group.items)
            for (int32_t r = 1; r < m_categories.Count(); ++r)
                if (pattern == "*" || m_categories[r].id.EqualsString(pattern))
                    m_categories[r].controls.Push(control);
    }
    // 5. The configured scales.
    for (VOLUME_CONTROL& control : m_volumeControls)
        if (const float* gain = config.categoryVolumes.FindValue(dsSTRING(control.id.GetStr())))
            control.scale = *gain;
    // 6, 7.
    for (int32_t r = 1; r < m_categories.Count(); ++r)
        if (m_categories[r].controls.Count() == 0 &&
            m_categories[r].category->SetUserData(UserData(dsSTRID("unknown"))) != pltAUDIO_OK)
            return false;
    m_flags |= SYSTEM_VOLUMES_CHANGED;
    // 8. Voice-over sounds: those whose category's name says so.
    for (INFO& info : m_infos) {
        pltAUDIO_EVENT* templ = nullptr;
        pltAUDIO_EVENT_CATEGORY* category = nullptr;
        if (info.group->GetEventByIndex(info.eventIndex, pltAUDIO_EVENT_INFOONLY, &templ) != pltAUDIO_OK ||
            templ->GetCategory(&category) != pltAUDIO_OK)
            return false;
        if (std::strstr(CategoryIdOf(category).GetStr(), "voiceover"))
            info.flags |= INFO_VOICE_OVER;
        else
            info.flags &= ~INFO_VOICE_OVER;
    }
    // 9.
    m_flags |= SYSTEM_EAX;
    return true;
}

void SYSTEM_KIT::UpdateCategoryVolumes()
{
    if (!(m_flags & SYSTEM_VOLUMES_CHANGED))
        return;
    m_flags &= ~SYSTEM_VOLUMES_CHANGED;
    for (CATEGORY& record : m_categories) {
        float volume = 1.0f;
        float pitch = 0.0f;
        for (int32_t index : record.controls) {
            const VOLUME_CONTROL& control = m_volumeControls[index];
            volume *= control.scale * control.volume;
            pitch += control.pitch;
        }
        record.category->SetVolume(volume);
        record.category->SetPitch(pitch);
        record.volume = volume;
    }
}

bool SYSTEM_KIT::IsCategoryMuted(const char* name)
{
    UpdateCategoryVolumes();
    for (const CATEGORY& record : m_categories)
        if (record.id.EqualsText(name))
            return record.volume < 0.01f;
    return true;
}

float SYSTEM_KIT::GetKitCategoryVolume(dsSTRID id) const
{
    for (const CATEGORY& record : m_categories)
        if (record.id == id)
            return record.volume;
    return -1.0f;
}

}   // namespace snd
