/*
 * Keeps one flat list of handlers, each with a non-zero id, and hands that id out in a move-only
 * token whose release erases the entry. Notification walks a snapshot of ids, not list positions,
 * because a handler may change the list or destroy the notifier while the walk is under way.
 */
#include "engine/mp/mp_authority_notifier.h"

#include <utility>

mpAUTHORITY_TOKEN::mpAUTHORITY_TOKEN(mpAUTHORITY_TOKEN&& other) noexcept
    : m_id(other.m_id), m_key(other.m_key), m_notifier(std::move(other.m_notifier))
{
    // The id alone marks a token as live, so clearing it here keeps the source's destructor from
    // removing the handler that this token now owns.
    other.m_id = 0;
}

mpAUTHORITY_TOKEN& mpAUTHORITY_TOKEN::operator=(mpAUTHORITY_TOKEN&& other) noexcept
{
    if (this != &other) {
        // The old subscription must end before its id is overwritten, or its handler would stay
        // listed with no token left to remove it.
        Release();
        m_id = other.m_id;
        m_key = other.m_key;
        m_notifier = std::move(other.m_notifier);
        other.m_id = 0;
    }
    return *this;
}

mpAUTHORITY_TOKEN::~mpAUTHORITY_TOKEN() { Release(); }

void mpAUTHORITY_TOKEN::Release()
{
    if (m_id != 0) {
        if (mpAUTHORITY_NOTIFIER* notifier = m_notifier.Get())
            notifier->Unsubscribe(m_id);
    }
    m_id = 0;
    m_notifier.Release();
}

mpAUTHORITY_NOTIFIER::~mpAUTHORITY_NOTIFIER() { Destroy(); }

mpAUTHORITY_TOKEN mpAUTHORITY_NOTIFIER::Subscribe(dsSTRID key, void* record, mpAUTHORITY_FUNC function)
{
    mpAUTHORITY_TOKEN token;
    if (!function)
        return token;
    // After 4294967295 the first increment wraps to 0 and the second makes the id 1.
    if (++m_lastId == 0)   // 0 marks an empty token
        ++m_lastId;
    m_handlers.Push(HANDLER{m_lastId, key, function, record});
    token.m_id = m_lastId;
    token.m_key = key;
    token.m_notifier.Set(this);
    return token;
}

void mpAUTHORITY_NOTIFIER::Unsubscribe(uint32_t id)
{
    for (int i = 0; i < m_handlers.Count(); ++i) {
        if (m_handlers[i].id == id) {
            m_handlers.Erase(i);
            return;
        }
    }
}

void mpAUTHORITY_NOTIFIER::Notify(dsSTRID key)
{
    dsVECTOR<uint32_t> due;
    for (int i = 0; i < m_handlers.Count(); ++i)
        if (m_handlers[i].key == key)
            due.Push(m_handlers[i].id);
    // A handler may release subscriptions, subscribe new ones or end the
    // notifier's owner: each due handler is looked up again before it runs.
    const dsWEAK_REF<mpAUTHORITY_NOTIFIER> self(this);
    for (int d = 0; d < due.Count(); ++d) {
        if (!self.Get())
            return;
        for (int i = 0; i < m_handlers.Count(); ++i) {
            if (m_handlers[i].id == due[d]) {
                // Works on a copy, since the function may move or erase the list entry; the break
                // then leaves the loop without touching a list that may be gone.
                const HANDLER handler = m_handlers[i];
                handler.function(handler.record);
                break;
            }
        }
    }
}
