/*
 * Registers the multiplayer options actor class and gives its description a script set-up step
 * that follows a successful base actor binding.
 */
#include "engine/mpgame/mpg_options.h"

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_startup.h"
#include "engine/os/os_stand_in.h"

dsCLASS_MASK mpOPTIONS_DESC::s_classMask;

void mpOPTIONS_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

bool mpOPTIONS_DESC::RegisterScriptMethods()
{
    if (!iactor::RegisterScriptMethods())
        return false;
    if (m_isClassSetUp)
        return true;
    // The flag is set before the set-up runs, so one description enters SetUpClass at most once,
    // whatever it returns; later calls just report success.
    m_isClassSetUp = true;
    return SetUpClass();
}

TVX_STAND_IN("mpOPTIONS_DESC::SetUpClass", "binds the multiplayer options' script functions and events (none yet)");
bool mpOPTIONS_DESC::SetUpClass() { return true; }

bool mpOptionsRegister()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc("iactor"))
        return false;
    if (!brand->FindDesc("mp_options"))
        iaRegisterActorClass<mpOPTIONS_DESC, iaIACTOR>(brand, "mp_options", mpOPTIONS_DESC::s_classMask);
    return brand->FindDesc("mp_options") != nullptr;
}
