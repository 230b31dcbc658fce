#include "engine/fx/sfx_section_holder.h"

#include <utility>

#include "engine/os/os_stand_in.h"

bool sfxSECTION_HOLDER::IsMissing(psSECTION section, const char* key) const
{
    if (key == nullptr)
        key = DefaultKey();
    psSECTION sub = section.GetSectionDef(key);
    return sub.IsNull();
}

void sfxSECTION_HOLDER::Assign(psSECTION section) { m_section = std::move(section); }

TVX_STAND_IN("sfxSCORCH_CONFIG::Assign", "reads the scorch-mark parameters after keeping the section");
void sfxSCORCH_CONFIG::Assign(psSECTION section) { sfxSECTION_HOLDER::Assign(std::move(section)); }
