// The data system's run-time start-up.
//
// The data system is assembled in two steps. The built-in types and the
// operator table are registered on first use (dsEnsureBuiltinTypes); the
// work that must wait until then is done by start-up nodes, static objects
// that link themselves into one ring when they are constructed. The
// application shell calls dsDataRuntimeInit as the first step of its
// initialisation, before any configuration is read: it runs every node of
// the ring and fills the stream type table (dsGetStreamType). Afterwards the
// data system's tables are only read.
//
// The program has one node: the registrator that makes the string-id type
// the thread-safe analog of the string type.
//
// Nothing here is thread-safe: the ring is built by static initialisers and
// walked by the main thread before any other thread exists.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_types_string.h"

namespace ds {

// A ring node for class T, which derives from SELF_LINKED<T>. All nodes of
// one T form one circular doubly linked ring reached through a global head
// per T (null while the ring is empty); the head is the oldest node. A node
// is linked for its whole lifetime.
template <class T>
class SELF_LINKED {
public:
    // Links the node in front of the head, i.e. at the end of the ring.
    SELF_LINKED() noexcept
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
    SELF_LINKED(const SELF_LINKED&) = delete;
    SELF_LINKED& operator=(const SELF_LINKED&) = delete;

    // Unlinks the node; a head that leaves passes the role to its next node.
    ~SELF_LINKED()
    {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        if (s_head == this)
            s_head = m_next == this ? nullptr : m_next;
    }

    // The oldest node, or null.
    static T* Head() noexcept { return s_head ? static_cast<T*>(s_head) : nullptr; }
    T* Next() const noexcept { return static_cast<T*>(m_next); }
    T* Previous() const noexcept { return static_cast<T*>(m_prev); }

    // Calls fn(T&) for every node: the head, then backwards from the newest
    // node to the head's next. fn must not link or unlink nodes.
    template <class FN>
    static void ForEach(FN&& fn)
    {
        SELF_LINKED* const head = s_head;
        if (!head)
            return;
        SELF_LINKED* node = head;
        do {
            SELF_LINKED* const previous = node->m_prev;
            fn(static_cast<T&>(*node));
            node = previous;
        } while (node != head);
    }

private:
    static inline constinit SELF_LINKED* s_head = nullptr;

    SELF_LINKED* m_next;
    SELF_LINKED* m_prev;
};

}   // namespace ds

// A start-up node: its Run is called by dsDataRuntimeInit.
class dsDATA_RUNTIME_INIT : public ds::SELF_LINKED<dsDATA_RUNTIME_INIT> {
public:
    virtual ~dsDATA_RUNTIME_INIT() = default;
    // The start-up work; nothing in the base.
    virtual void Run() {}
};

namespace ds_data {

// Makes TO's type the thread-safe analog of FROM's type id.
template <class FROM, class TO>
class MTSafeTypeAnalogRegistrator final : public dsDATA_RUNTIME_INIT {
public:
    void Run() override
    {
        dsSetTypeAnalog(dsDATA_TYPE_IMPL<FROM>::Instance().GetTypeId(), &dsDATA_TYPE_IMPL<TO>::Instance());
    }
};

}   // namespace ds_data

// Runs every start-up node, then fills the stream type table: id 0 null, and
// float, int, bool, string, string id, refVector, ParamList, byte, word,
// short and dword each at its type id (a type not linked into the program
// is left out). Called once by the application shell; calling it again
// gives the same tables.
void dsDataRuntimeInit();
