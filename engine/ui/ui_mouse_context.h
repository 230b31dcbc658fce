// The UI cursor context: turns the cursor commands of the users' UI input
// contexts into one cursor on the UI screen and mouse events for a frame.
// The UI manager owns one, gives it the screen size and updates it with
// the root frame before the root takes its input.
//
// The least the manager needs so far: the screen size and the position
// start as the finished context has them (-1 until a size is known, then
// 0.8 of each side); Update sends no events yet (a stand-in).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ui/ui_frame.h"

namespace ui_new {

class UI_MOUSE_CONTEXT {
public:
    UI_MOUSE_CONTEXT() = default;
    UI_MOUSE_CONTEXT(const UI_MOUSE_CONTEXT&) = delete;
    UI_MOUSE_CONTEXT& operator=(const UI_MOUSE_CONTEXT&) = delete;
    virtual ~UI_MOUSE_CONTEXT() = default;

    // Moves the cursor and sends the target its mouse events.
    virtual void Update(UI_FRAME* target);
    // Keeps the size; the first one puts the cursor at 0.8 of each side.
    virtual void SetScreenSize(const UI_SIZE& size);

    const UI_SIZE& GetScreenSize() const { return m_screen; }
    float GetCursorX() const { return m_cursorX; }
    float GetCursorY() const { return m_cursorY; }
    float GetDeadZone() const { return m_deadZone; }
    // 0 no screen size yet, 1 a size and no event sent yet, 2 events sent.
    int32_t GetState() const { return m_state; }

private:
    UI_SIZE m_screen;
    float m_cursorX = -1.0f;
    float m_cursorY = -1.0f;
    float m_nextX = -1.0f;
    float m_nextY = -1.0f;
    float m_deadZone = 0.0015f;
    int32_t m_state = 0;
};

}   // namespace ui_new
