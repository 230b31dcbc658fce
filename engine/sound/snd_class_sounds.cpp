#include "engine/sound/snd_class_sounds.h"

#include <cstring>

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("sndCLASS_SOUNDS", "class sound sets: nothing reads them from the class section, a table holds the "
                                "sounds added to it");
int32_t sndCLASS_SOUNDS::Add(dsSTRID name)
{
    if (!name.IsValid())
        return sndNO_SOUND;
    const int32_t found = Find(name);
    if (found != sndNO_SOUND)
        return found;
    m_names.Push(name);
    return m_names.Count();
}

int32_t sndCLASS_SOUNDS::Find(dsSTRID name) const
{
    if (!name.IsValid())
        return sndNO_SOUND;
    for (int32_t i = 0; i < m_names.Count(); ++i)
        if (m_names[i] == name)
            return i + 1;
    return sndNO_SOUND;
}

dsSTRID sndCLASS_SOUNDS::NameOf(int32_t handle) const
{
    return handle >= 1 && handle <= m_names.Count() ? m_names[handle - 1] : dsSTRID();
}

int32_t sndLevelOfText(const char* text)
{
    static const char* const kLevels[] = {"low", "medium", "high"};
    for (int32_t i = 0; text && i < 3; ++i)
        if (std::strcmp(text, kLevels[i]) == 0)
            return i;
    return sndLEVEL_NONE;
}
