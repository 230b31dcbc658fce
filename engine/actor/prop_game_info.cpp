#include "engine/actor/prop_game_info.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_section.h"

bool propGAME_INFO::GetPosition(m3dV& position, m3dV* up) const
{
    if (!m_hasPosition)
        return false;
    position = m_position;
    if (up)
        *up = m_up;
    return true;
}

void propGAME_INFO_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    dsSTRING team;
    if (section.GetString("teamID", team) && !team.IsEmpty())
        teamID = dsSTRID(team.CStr());
}

bool propGAME_INFO::Init()
{
    if (const auto* desc = dynamic_cast<const propGAME_INFO_DESC*>(GetDesc()); desc && desc->teamID.IsValid())
        m_team = desc->teamID;
    return propBASE::Init();
}

const dsCLASS_MASK& propGAME_INFO_DESC::GetClassMask() const { return propGetKindMask(propKIND_GAME_INFO); }

bool propRegisterGameInfo()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return false;
    dsCLASS_MASK& mask = propGetKindMask(propKIND_GAME_INFO);
    if (!RegisterKindClass<propGAME_INFO_DESC, propGAME_INFO>("game_info", "prop_base", brand, mask,
                                                              &propDESC::s_classMask))
        return false;
    return RegisterKindClass<propGAME_INFO_DESC, propGAME_INFO>("plr_game_info", "game_info", brand, mask, &mask) !=
           nullptr;
}

propGAME_INFO* propGetGameInfo(const iaIACTOR* actor)
{
    if (!actor || !actor->GetContainer())
        return nullptr;
    return dynamic_cast<propGAME_INFO*>(propFindGameInfo(actor->GetContainer()));
}

TVX_STAND_IN("gameInfoRegisterBases", "registers the game-info module's class bases \"base\"");
bool gameInfoRegisterBases() { return true; }
