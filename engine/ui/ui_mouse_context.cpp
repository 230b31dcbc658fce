#include "engine/ui/ui_mouse_context.h"

#include "engine/os/os_stand_in.h"

namespace ui_new {

TVX_STAND_IN("ui_new::UI_MOUSE_CONTEXT::Update",
             "moves the UI cursor by the users' cursor commands and sends the frames its mouse events");
void UI_MOUSE_CONTEXT::Update(UI_FRAME* target) { (void)target; }

void UI_MOUSE_CONTEXT::SetScreenSize(const UI_SIZE& size)
{
    m_screen = size;
    if (m_state == 0) {
        m_cursorX = m_nextX = 0.8f * size.width;
        m_cursorY = m_nextY = 0.8f * size.height;
        m_state = 1;
    }
}

}   // namespace ui_new
