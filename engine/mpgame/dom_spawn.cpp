#include "engine/mpgame/dom_spawn.h"

void gsDOMAIN_SPAWN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    section.GetInt("nSpawn", m_spawnMax);
}

gsDOMAIN_KIND_FACTORIES gsDomainSpawnFactories()
{
    return gsDomainKindFactories<gsDOMAIN_SPAWN_DESC, gsDOMAIN_SPAWN>();
}
