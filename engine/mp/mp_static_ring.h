// A process-wide ring of objects of one class, typically made at static
// start-up (registrators, sync interfaces): construction links an object in
// just before the head, so the head stays the first constructed and walking
// GetNext from it visits every member in order of construction until it
// comes back to the head; destruction unlinks it, moving the head to its
// successor or clearing it. The head is constant-initialised, so members of
// any translation unit may join during static initialisation.
//
// Main thread (or static start-up) only.
#pragma once

template <class T>
class mpSTATIC_RING {
public:
    mpSTATIC_RING(const mpSTATIC_RING&) = delete;
    mpSTATIC_RING& operator=(const mpSTATIC_RING&) = delete;

    // The first member constructed; null for an empty ring.
    static T* GetHead() { return static_cast<T*>(s_head); }
    // The next member; the head after the last.
    T* GetNext() const { return static_cast<T*>(m_next); }

protected:
    mpSTATIC_RING()
    {
        if (!s_head) {
            m_next = m_prev = this;
            s_head = this;
            return;
        }
        m_next = s_head;
        m_prev = s_head->m_prev;
        m_prev->m_next = this;
        s_head->m_prev = this;
    }
    ~mpSTATIC_RING()
    {
        if (m_next == this) {
            s_head = nullptr;
            return;
        }
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        if (s_head == this)
            s_head = m_next;
    }

private:
    mpSTATIC_RING* m_next;
    mpSTATIC_RING* m_prev;
    static inline constinit mpSTATIC_RING* s_head = nullptr;
};
