// The UI cursor context: turns the cursor commands of the users' UI input
// contexts into one cursor on the UI screen and mouse events for a frame.
// The UI manager owns one, gives it the screen size and updates it with
// the root frame before the root takes its input.
//
// Every active user whose UI input context ("input_ctx_ui") listens to a
// device of the kind "mouse" moves the one cursor: per update by 30 times
// ("ui_ms_right" - "ui_ms_left", "ui_ms_forward" - "ui_ms_backward"), an
// axis only when that exceeds the dead zone, kept inside 0..width and
// 0..height. The target hears
//   {"userID", "type" "move", "x", "y", "idx" 0}            when the position
//        changed, and once after the first screen size even without a move
//   {"userID", "type" "button", "x", "y", "idx" 0, "Down"}  when "ui_ms_btn"
//        just went down or up, after that user's move
// each naming the user whose commands caused it.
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

    // Moves the cursor and sends the target its mouse events; nothing for
    // a null target or before the first screen size.
    virtual void Update(UI_FRAME* target);
    // Keeps the size; the first one puts the cursor at 0.8 of each side.
    // Later sizes change only the limits.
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
