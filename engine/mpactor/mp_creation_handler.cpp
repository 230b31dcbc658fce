/*
 * Keeps the creation handlers in a circular doubly linked list threaded through the handlers
 * themselves and finds one by comparing type addresses. To send, a holder pairs a handler with a
 * record and mpMakeCreationInfo wraps the two. On arrival mpRunCreationHandler, which the
 * constructor gives to the handler's kind, looks up the value's type, fills a new holder and calls
 * the callback.
 */
#include "engine/mpactor/mp_creation_handler.h"

namespace {

// Null before any constructor runs, so handlers built at static start-up in other files can link
// themselves in whatever order.
mpCREATION_HANDLER* gCreationHandlerHead = nullptr;

}   // namespace

bool mpCREATION_HOLDER::Set(const mpCREATION_HANDLER& creation, const dsDATA& value)
{
    if (value.GetType() != &creation.GetType())
        return false;
    record = dsDATA();
    record = value;
    handler = &creation;
    return true;
}

mpCREATION_HANDLER::mpCREATION_HANDLER(const char* name, CALLBACK callback, mpREPLICATE_KIND::TYPE_FN type)
    : m_callback(callback), m_kind(name, type, &mpRunCreationHandler)
{
    if (!gCreationHandlerHead) {
        gCreationHandlerHead = this;
        m_previous = m_next = this;
        return;
    }
    // At the end: just before the head.
    m_next = gCreationHandlerHead;
    // The old last entry has to be read from the head before the head's back link is overwritten
    // below.
    m_previous = gCreationHandlerHead->m_previous;
    m_previous->m_next = this;
    gCreationHandlerHead->m_previous = this;
}

mpCREATION_HANDLER::~mpCREATION_HANDLER()
{
    if (m_next == this) {
        gCreationHandlerHead = nullptr;
    } else {
        m_previous->m_next = m_next;
        m_next->m_previous = m_previous;
        if (gCreationHandlerHead == this)
            gCreationHandlerHead = m_next;
    }
    m_previous = m_next = nullptr;
}

mpCREATION_HANDLER* mpCREATION_HANDLER::GetHead() { return gCreationHandlerHead; }

const mpCREATION_HANDLER* mpFindCreationHandler(const dsDATA_TYPE* type)
{
    const mpCREATION_HANDLER* head = gCreationHandlerHead;
    if (!type || !head)
        return nullptr;
    const mpCREATION_HANDLER* at = head;
    // The ring has no null end: the body runs once for the head, then the walk stops on returning
    // to it.
    do {
        if (&at->GetType() == type)
            return at;
        at = at->GetNext();
    } while (at != head);
    return nullptr;
}

dsDATA mpMakeCreationInfo(const mpCREATION_HOLDER& holder)
{
    if (!holder.handler)
        return dsDATA();
    return mpMakeReplicateInfo(holder.handler->GetKind(), holder.record);
}

bool mpRunCreationHandler(const mpREPLICATE_CONTEXT& context, const dsDATA& value)
{
    const mpCREATION_HANDLER* creation = mpFindCreationHandler(value.GetType());
    mpCREATION_HOLDER holder;
    if (!creation || !creation->GetCallback() || !holder.Set(*creation, value))
        return false;
    return creation->GetCallback()(context, holder);
}
