#include "engine/actor/ent_desc.h"

#include "engine/ps/ps_section.h"

entity::~entity() = default;

void entity::DeclareFields(const psSECTION& section, const char* context)
{
    sslDESC::DeclareFields(section, context);
    m_parseOk = ParseFields(section, context) ? 1 : 0;
}

bool entity::ParseFields(const psSECTION& section, const char* context)
{
    (void)context;
    m_scriptText = section.GetStringDef("#ssl", m_scriptText);
    return true;
}
