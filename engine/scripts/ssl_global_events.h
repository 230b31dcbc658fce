// Global events of running scripts: a script class declares
//   global event OnLevelLoaded
//     ...
//   end
// and every running script of that class has the function called when the
// event of that name is fired through the event manager (engine/ds/
// ds_event.h), with the event's parameters as its arguments in order.
//
// The script-system actor owns one router: it adds each script it starts
// (Watch) and the router subscribes itself to the events the script's class
// names. Delivery asks the actor for the running scripts at that moment, so
// a script that ended is never called.
//
// Main thread only (subscriptions and deliveries are the main thread's).
#pragma once

#include <cstdint>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class sslGLOBAL_EVENTS : public dsEVENT_HANDLER {
public:
    // Answers the objects of the running scripts, in id order.
    using RUNNING = dsVECTOR<sslOBJ_REF> (*)(void* owner);

    sslGLOBAL_EVENTS(RUNNING running, void* owner) : m_running(running), m_owner(owner) {}
    ~sslGLOBAL_EVENTS() override;
    sslGLOBAL_EVENTS(const sslGLOBAL_EVENTS&) = delete;
    sslGLOBAL_EVENTS& operator=(const sslGLOBAL_EVENTS&) = delete;

    // Subscribes to every global event the object's class declares (once per
    // event name; without an event manager nothing).
    void Watch(const sslOBJ_REF& object);
    // Calls the event's function on every running script whose class
    // declares it.
    void HandleEvent(const dsEVENT* event) override;
    int32_t GetSubscriptionCount() const { return m_events.Count(); }

private:
    struct SUBSCRIPTION {
        int32_t eventIndex = -1;
        dsSTRID name;
    };
    RUNNING m_running;
    void* m_owner;
    dsVECTOR<SUBSCRIPTION> m_events;
};
