/*
 * Passes frame operations on to at most two child frames that this frame owns. Init has to read
 * the description name before Load, which makes the children from it, places them and loads them.
 * ForEachChild skips empty places, so the forwarding methods do nothing for children that were not
 * made. Child 0 is always handled before child 1.
 */
#include "engine/ui/ui_split_mgr.h"

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ps/ps_section.h"
#include "engine/ui/ui_frame_desc.h"

namespace ui_new {

namespace {

const dsVAR_INDEX gIsSplitScreen("IsSplitScreen", false);

}   // namespace

UI_SPLIT_MGR::~UI_SPLIT_MGR()
{
    for (UI_FRAME*& child : m_children) {
        delete child;
        child = nullptr;
    }
}

void UI_SPLIT_MGR::Init(const psSECTION& section) { m_childDescription = section.GetStringDef("frame", dsSTRING()); }

// Without a description it stops after the base load, and the children stay as they were.
void UI_SPLIT_MGR::Load()
{
    UI_FRAME::Load();
    if (m_childDescription.IsEmpty())
        return;
    const char* description = m_childDescription.CStr();
    for (int32_t user = 0; user < 2; ++user) {
        if (user == 1) {
            // A negative index counts as no split and is tested before GetVar is asked for the
            // variable.
            const int32_t split = gIsSplitScreen.Get();
            if (split < 0 || !dsEVENT_MGR::GetVar(split).AsBool())
                break;
        }
        // A repeated load replaces the child, so the old one is deleted first; at the first load
        // the pointer is null and the delete does nothing. For a description "hud" the instances
        // are "hud_0" and "hud_1".
        delete m_children[user];
        const dsSTRING instance = dsStrFormat("%s_%d", description, user);
        m_children[user] = CreateFrame(description, instance.CStr(), this, user, true);
    }
    // A viewport given before the load found no children to reach. Sending the stored one through
    // SetViewport again gives the new children their share before they load.
    if (IsViewportSet())
        SetViewport(GetViewportSize(), GetViewportRect(), GetViewportMode());
    ForEachChild([](UI_FRAME& child) { child.Load(); });
}

// The children are unloaded but not deleted here, so IsReady can still ask them whether they have
// finished.
void UI_SPLIT_MGR::Unload()
{
    ForEachChild([](UI_FRAME& child) { child.Unload(); });
}

void UI_SPLIT_MGR::SetViewport(const UI_SIZE& size, const UI_RECT& rect, int32_t mode)
{
    UI_FRAME::SetViewport(size, rect, mode);
    // Only the rectangle is split; both children get the full size. A rectangle from top 100 to
    // bottom 700 is cut at 400.
    if (m_children[0] && m_children[1]) {
        const float middle = rect.top + (rect.bottom - rect.top) * 0.5f;
        m_children[0]->SetViewport(size, {rect.left, rect.top, rect.right, middle}, mode);
        m_children[1]->SetViewport(size, {rect.left, middle, rect.right, rect.bottom}, mode);
    } else {
        ForEachChild([&](UI_FRAME& child) { child.SetViewport(size, rect, mode); });
    }
}

void UI_SPLIT_MGR::Draw()
{
    ForEachChild([](UI_FRAME& child) { child.Draw(); });
}

void UI_SPLIT_MGR::HandleInput()
{
    // This frame's own input switch holds back both children, whatever their own state; the mouse
    // events below follow the same rule.
    if (IsInputEnabled())
        ForEachChild([](UI_FRAME& child) { child.HandleInput(); });
}

void UI_SPLIT_MGR::HandleMouseEvent(const dsPARAM_LIST_VIEW& params)
{
    if (IsInputEnabled())
        ForEachChild([&](UI_FRAME& child) { child.HandleMouseEvent(params); });
}

void UI_SPLIT_MGR::Update()
{
    UI_FRAME::Update();
    ForEachChild([](UI_FRAME& child) { child.Update(); });
}

void UI_SPLIT_MGR::FlushCommands()
{
    ForEachChild([](UI_FRAME& child) { child.FlushCommands(); });
}

void UI_SPLIT_MGR::Notify(int32_t a, int32_t b)
{
    ForEachChild([&](UI_FRAME& child) { child.Notify(a, b); });
}

bool UI_SPLIT_MGR::IsReady()
{
    bool ready = true;
    // The child is asked first in the expression, so the second one is still asked when the first
    // is not ready. Without children the answer is true.
    ForEachChild([&](UI_FRAME& child) { ready = child.IsReady() && ready; });
    return ready;
}

void UI_SPLIT_MGR::Activate()
{
    UI_FRAME::Activate();
    ForEachChild([](UI_FRAME& child) { child.Activate(); });
}

// The reverse of Activate: the children go down while this frame is still active.
void UI_SPLIT_MGR::Deactivate()
{
    ForEachChild([](UI_FRAME& child) { child.Deactivate(); });
    UI_FRAME::Deactivate();
}

void UI_SPLIT_MGR::LockToPrimary(bool lock)
{
    UI_FRAME::LockToPrimary(lock);
    ForEachChild([&](UI_FRAME& child) { child.LockToPrimary(lock); });
}

void UI_SPLIT_MGR::SetFocus(bool focused)
{
    ForEachChild([&](UI_FRAME& child) { child.SetFocus(focused); });
}

// The name is not needed, since both children come from the same description; the user index alone
// selects one.
void UI_SPLIT_MGR::StartFrame(dsSTRID, int32_t user)
{
    if (UI_FRAME* child = GetChild(user))
        child->Activate();
}

void UI_SPLIT_MGR::FinishFrame(dsSTRID, int32_t user)
{
    if (UI_FRAME* child = GetChild(user))
        child->Deactivate();
}

const dsVECTOR_PARAM_LIST* UI_SPLIT_MGR::GetFrameParams(dsSTRID, int32_t) { return nullptr; }

void UI_RegisterSplitMgrClass()
{
    UI_AddClass<UI_FRAME_DESC, UI_SPLIT_MGR>(UI_GetClassBrand(), "ui_split_mgr", "ui_iface");
}

}   // namespace ui_new
