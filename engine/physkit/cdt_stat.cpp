#include "engine/physkit/cdt_stat.h"

#include <string>

#include "engine/os/os_stand_in.h"

dsSTRING cdtSTAT::GetFilePath() const
{
    if (!m_levelName || !*m_levelName)
        return dsSTRING();
    std::string path(m_levelName);
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    path += ".cdt";
    return dsSTRING(path.c_str());
}

TVX_STAND_IN("cdtSTAT", "the collision statistics know their level's file but neither read nor write it");
cdtSTAT& cdtGetStat()
{
    static cdtSTAT stat;
    return stat;
}
