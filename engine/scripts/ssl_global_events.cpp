/*
 * Routes fired events to the script functions that declare them. Watch subscribes this router, not
 * the script, once per event name, and those subscriptions last until the router is destroyed.
 * HandleEvent turns the event's index back into a name, fetches the running scripts through the
 * owner's callback and calls the function on each one whose class chain declares it.
 */
#include "engine/scripts/ssl_global_events.h"

#include "engine/ds/ds_param_list.h"
#include "engine/ssl/ssl_class.h"

namespace {

bool Declares(const sslCLASS* cls, dsSTRID name)
{
    // Base classes count too, so a derived script also receives the events its bases declare.
    for (; cls; cls = cls->base.Get())
        for (const dsSTRID& declared : cls->globalEventNames)
            if (declared == name)
                return true;
    return false;
}

}   // namespace

sslGLOBAL_EVENTS::~sslGLOBAL_EVENTS()
{
    if (dsEVENT_MGR::IsCreated())
        for (const SUBSCRIPTION& subscription : m_events)
            dsEVENT_MGR::Unsubscribe(subscription.eventIndex, this, 0);
}

void sslGLOBAL_EVENTS::Watch(const sslOBJ_REF& object)
{
    const sslCLASS* cls = object.IsNull() ? nullptr : object.GetClass().Get();
    if (!cls || !dsEVENT_MGR::IsCreated())
        return;
    for (; cls; cls = cls->base.Get())
        for (const dsSTRID& name : cls->globalEventNames) {
            // The same name may come from a base class or from a script watched earlier; one
            // subscription serves them all.
            bool known = false;
            for (const SUBSCRIPTION& subscription : m_events)
                known = known || subscription.name == name;
            if (known)
                continue;
            const int32_t index = dsEVENT_MGR::RegisterEvent(name);
            if (index < 0 || !dsEVENT_MGR::Subscribe(index, this, 0))
                continue;
            // Recorded only once subscribed, so after a failure a later Watch tries the name
            // again.
            m_events.Push(SUBSCRIPTION{index, name});
        }
}

void sslGLOBAL_EVENTS::HandleEvent(const dsEVENT* event)
{
    if (!event)
        return;
    dsSTRID name;
    for (const SUBSCRIPTION& subscription : m_events)
        if (subscription.eventIndex == event->eventIndex)
            name = subscription.name;
    // Stays the null id when the index is not one subscribed here.
    if (!name.IsValid())
        return;
    dsVECTOR<dsDATA> arguments;
    for (int32_t i = 0; i < event->paramCount; ++i)
        arguments.Push(event->params[i].value);
    // The list is taken at delivery: a handler that ends or starts scripts
    // changes what later deliveries see, not this one's list.
    const dsVECTOR<sslOBJ_REF> running = m_running(m_owner);
    for (const sslOBJ_REF& object : running) {
        // Tested just before each call, since an earlier handler in this loop may have ended a
        // script still on the list.
        if (object.IsNull() || object.IsDead() || !Declares(object.GetClass().Get(), name))
            continue;
        // Every script gets its own copy, so a handler that changes its arguments does not affect
        // the next one.
        dsVECTOR<dsDATA> copy = arguments;
        dsDATA result;
        object.CallFuncByName(name, copy.Data(), copy.Count(), &result);
    }
}
