/*
 * Extends the plain UI screen with a parameter list for the movie. The descriptor reads the list
 * along with the screen's keys, and Init passes it to the open screen's frame once the base class
 * has attached.
 */
#include "engine/ps/ps_params.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gsr_ui_screen.h"
#include "engine/ui/ui_screens.h"

void gsrVIDEO_SCREEN_DESC::ReadParams(const psSECTION& section)
{
    gsrUI_SCREEN_DESC::ReadParams(section);
    const dsVECTOR_PARAM_LIST::REF list = psSectionToParams(section.GetSectionDef("params"));
    // Replaced as a whole on each read: without a list the old parameters are dropped, unlike the
    // screen's keys, which keep their values.
    if (list.Get())
        params = *list;
    else
        params = dsVECTOR_PARAM_LIST();
}

objMOD_BASE* gsrVIDEO_SCREEN_DESC::CreateModifier() const
{
    auto* screen = new gsrVIDEO_SCREEN();
    screen->SetDesc(this);
    return screen;
}

int32_t gsrVIDEO_SCREEN::Init(propMODIFIER_OWNER& owner)
{
    const int32_t result = gsrUI_SCREEN::Init(owner);
    uiSCREENS* screens = uiGetScreens();
    // Depends on an open screen, not on result, so a see-through screen gets no script call.
    uiSCREEN_FRAME* frame = GetScreen() >= 0 && screens ? screens->GetFrame(GetScreen()) : nullptr;
    if (frame)
        frame->CallScript("SetVideoParams", static_cast<const gsrVIDEO_SCREEN_DESC*>(GetDesc())->params);
    return result;
}

bool gsrVIDEO_SCREEN::Register() { return objModRegisterClass<gsrVIDEO_SCREEN_DESC>("video", "gfx"); }
