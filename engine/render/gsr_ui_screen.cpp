/*
 * Attaches a screen to one node of an entity's 3D object and detaches it again. A descriptor read
 * from a section creates the modifier and gives it a pointer back to itself; Init then takes one
 * of two routes, the scope view or an opened UI screen drawn through the GUI render targets.
 * m_node, m_screen and m_seethru record what Init took, and Release undoes exactly that. Events
 * reach only the UI route, because the see-through route leaves m_screen at -1.
 */
#include "engine/render/gsr_ui_screen.h"

#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gs_video_gui.h"
#include "engine/render/gsr_sniper_screen.h"
#include "engine/ui/ui_screens.h"

namespace {

void ReadString(const psSECTION& section, const char* key, dsSTRING& value)
{
    // Read into a local first, so a failed read cannot disturb the value already held.
    dsSTRING read;
    if (section.GetString(key, read))
        value = read;
}

}   // namespace

void gsrUI_SCREEN_DESC::ReadParams(const psSECTION& section)
{
    int flag = 0;
    if (section.GetBool("isSeethru", flag))
        isSeethru = flag != 0;
    ReadString(section, "uiNameScreen", uiNameScreen);
    ReadString(section, "uiTag", uiTag);
    ReadString(section, "uiNameObj", uiNameObj);
    int value = 0;
    if (section.GetInt("uiResX", value))
        uiResX = value;
    if (section.GetInt("uiResY", value))
        uiResY = value;
}

objMOD_BASE* gsrUI_SCREEN_DESC::CreateModifier() const
{
    auto* screen = new gsrUI_SCREEN();
    screen->SetDesc(this);
    return screen;
}

// During destruction this call resolves to this class's own Release, even for a derived object.
// After an earlier Release it finds the fields reset and does nothing.
gsrUI_SCREEN::~gsrUI_SCREEN() { Release(); }

int32_t gsrUI_SCREEN::Init(propMODIFIER_OWNER& owner)
{
    const gsrUI_SCREEN_DESC* desc = Desc();
    // A set m_node means already attached: a second Init gives 0 until Release has run.
    if (!desc || m_node)
        return 0;
    m3dOBJECT* node = m3dOBJECT::FindByName(owner.GetObject3D(), desc->uiNameObj.CStr());
    if (!node)
        return 0;
    if (desc->isSeethru) {
        gsrSNIPER_SCREEN* scope = gsrSNIPER_SCREEN::Get();
        if (!scope || !scope->Register(node))
            return 0;
        m_node = node;
        m_seethru = true;
        return 1;
    }
    if (desc->uiNameScreen.IsEmpty())
        return 0;
    uiSCREENS* screens = uiGetScreens();
    const int32_t screen = screens ? screens->Open(desc->uiNameScreen.CStr(), desc->uiTag.CStr()) : uiSCREEN_NO_LAYER;
    // Returned before any field is set, so Release has nothing to undo and Init may be tried
    // again.
    if (screen < 0)
        return screen;
    // Stored before AddScreen is tried: if that fails, Init returns 0 but Release still closes the
    // screen opened above.
    m_screen = screen;
    m_node = node;
    m_seethru = false;
    gsrGUI_TARGETS* targets = gsrGUI_TARGETS::Get();
    return targets && targets->AddScreen(node, screen, desc->uiResX, desc->uiResY) ? 1 : 0;
}

void gsrUI_SCREEN::Release()
{
    if (m_node) {
        // The node goes back to whichever registry took it; m_seethru is what tells the two apart.
        if (m_seethru) {
            if (gsrSNIPER_SCREEN* scope = gsrSNIPER_SCREEN::Get())
                scope->Unregister(m_node);
        } else if (gsrGUI_TARGETS* targets = gsrGUI_TARGETS::Get()) {
            targets->RemoveScreen(m_node);
        }
    }
    if (m_screen >= 0)
        if (uiSCREENS* screens = uiGetScreens())
            screens->Close(m_screen);
    m_screen = -1;
    m_node = nullptr;
    m_seethru = false;
}

void gsrUI_SCREEN::Event(const char* name, const dsPARAM_LIST_VIEW& params)
{
    uiSCREENS* screens = uiGetScreens();
    if (m_screen >= 0 && screens)
        screens->Invoke(m_screen, name, params);
}

bool gsrUI_SCREEN::Register() { return objModRegisterClass<gsrUI_SCREEN_DESC>("gfx", propOBJ_MODIFIER_ROOT); }
