#include "engine/ps/ps_params.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gsr_ui_screen.h"
#include "engine/ui/ui_screens.h"

void gsrVIDEO_SCREEN_DESC::ReadParams(const psSECTION& section)
{
    gsrUI_SCREEN_DESC::ReadParams(section);
    const dsVECTOR_PARAM_LIST::REF list = psSectionToParams(section.GetSectionDef("params"));
    if (list.Get())
        params = *list;
    else
        params = dsVECTOR_PARAM_LIST();
}

int32_t gsrVIDEO_SCREEN::Attach(propMODIFIER_OWNER& owner)
{
    const int32_t result = gsrUI_SCREEN::Attach(owner);
    uiSCREENS* screens = uiGetScreens();
    uiSCREEN_FRAME* frame = GetScreen() >= 0 && screens ? screens->GetFrame(GetScreen()) : nullptr;
    if (frame)
        frame->CallScript("SetVideoParams", static_cast<const gsrVIDEO_SCREEN_DESC*>(GetDesc())->params);
    return result;
}

bool gsrVIDEO_SCREEN::Register()
{
    propOBJ_MODIFIER_CLASS functions;
    functions.makeInstance = []() -> propOBJ_MODIFIER* { return new gsrVIDEO_SCREEN(); };
    functions.makeDesc = []() -> propOBJ_MODIFIER_DESC* { return new gsrVIDEO_SCREEN_DESC(); };
    functions.copyDesc = [](propOBJ_MODIFIER_DESC& target, const propOBJ_MODIFIER_DESC& source) {
        static_cast<gsrVIDEO_SCREEN_DESC&>(target) = static_cast<const gsrVIDEO_SCREEN_DESC&>(source);
    };
    return propRegisterObjModifierClass("video", "gfx", functions);
}
