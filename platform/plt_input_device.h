// What every input backend's device keeps the same way: the cooperative
// level and the focus of its window, the acquisition, the buffer of key and
// button changes and the mouse motion gathered while acquired (plt_input.h
// gives the rules). A backend derives its devices from it, feeds them with
// Note* as its input arrives and answers the state reads itself.
//
// Note* may be called from any thread; the rest belongs to the main thread.
// The lock is held only inside these functions, never across a call out.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/plt_input.h"

// Changes a device buffers at most, whatever it was created with.
inline constexpr int pltINPUT_MAX_BUFFER = 1024;

class pltINPUT_DEVICE_BASE : public pltINPUT_DEVICE {
public:
    // A buffer of bufferSize changes (limited to 0..pltINPUT_MAX_BUFFER).
    pltINPUT_DEVICE_BASE(pltINPUT_KIND kind, int bufferSize);

    pltINPUT_RESULT Acquire() override;
    void Unacquire() override;
    pltINPUT_RESULT ReadEvents(pltINPUT_EVENT* out, int max, int& count) override;
    void Flush() override;

    pltINPUT_KIND GetKind() const { return m_kind; }
    uint32_t GetLevel() const;
    bool IsAcquired() const;

    // A key or button change: buffered while acquired (dropped when the
    // buffer is full).
    void NoteEvent(int key, bool down);
    // Mouse motion and wheel: added up while acquired.
    void NoteMotion(int64_t x, int64_t y, int64_t z);
    // The cooperative window gained or lost the focus.
    void NoteFocus(bool focused);

protected:
    // Stores the level and whether the window has the focus now; false
    // (nothing stored) while acquired.
    bool StoreLevel(uint32_t level, bool focused);
    // What a state read answers now: pltINPUT_OK while acquired,
    // pltINPUT_LOST after the acquisition was taken away, else
    // pltINPUT_NOT_ACQUIRED; pltINPUT_FAILED for a device that is gone.
    pltINPUT_RESULT ReadStatus();
    // The motion added up since the last take, each part limited to the
    // 32-bit range; the sums restart at 0.
    void TakeMotion(int32_t& x, int32_t& y, int32_t& z);
    // False once the device is gone (a joystick pulled out).
    virtual bool IsAttached() { return true; }

private:
    mutable std::mutex m_lock;
    const pltINPUT_KIND m_kind;
    uint32_t m_level = 0;
    bool m_focused = true;
    bool m_acquired = false;
    bool m_lost = false;
    std::vector<pltINPUT_EVENT> m_events;   // ring of the buffer's capacity
    int m_first = 0;
    int m_count = 0;
    int64_t m_motion[3] = {0, 0, 0};
};
