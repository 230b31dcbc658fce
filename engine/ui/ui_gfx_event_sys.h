// The event bridge between a movie and the game.
//
// A movie's external calls arrive at its view's GFX_EVENT_SYS (installed as
// the view's external interface by the movie frame):
//   "GameDelegate.addCallBack" [name, object, function, subscribe, unpack]
//   "GameDelegate.removeCallBack" [name, object]
//   "GameDelegate.addClassCallbacks" [object, subscribe, prefix, unpack, strip]:
//        an add for each member of object whose name begins with prefix
//        (named without it when strip is true)
//   "GameDelegate.removeClassCallbacks" [object, prefix, strip]
//   "GameDelegate.addClassCallbacksFast" [names, object]: an add for each name
//   "GameDelegate.removeClassCallbacksFast" [names, object]
//   "as_attach_to_pipe" [pipe]   the frame reads that data pipe
//   "as_detach_from_pipe"        it stops
//   anything else: the engine event of that name, its parameters the
//   object of the first argument (its members that are not lists or
//   vectors), or "" = the first argument and "p1", "p2", ... the others.
//
// Adds and removes wait in the view's callback registry until it applies
// them: at the start and the end of the outermost dispatch and after each
// advance, so a callback added inside a dispatch is called from the next
// one. A callback that subscribes hears the engine event of its name (on
// the thread that applied the add); an event with an int "player_id"
// reaches only the movies of that player.
//
// Dispatch (an engine event or a frame's call to its movie): a call
// handler registered under the name (GFX_RegisterCallHandler) instead of
// the movie's callbacks; else every listener of the name is called with
// the parameters (unpacked: one argument a parameter). Dispatch nests at
// most GFX_MAX_DISPATCH_DEPTH deep; deeper calls reach no listener.
//
// Every dispatch holds the kit manager's lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "platform/uikit/plt_ui_movie.h"

namespace ui_new {

constexpr int GFX_MAX_DISPATCH_DEPTH = 4;

class GFX_EVENT_SYS;

// What the bridge asks of its frame for the pipe calls.
class GFX_PIPE_HANDLER {
public:
    virtual ~GFX_PIPE_HANDLER() = default;
    virtual void AttachToPipe(const char* pipeName) = 0;
    virtual void DetachFromPipe() = 0;
};

// A native handler of an event that writes straight into a movie.
class GFX_CALL_HANDLER {
public:
    virtual ~GFX_CALL_HANDLER() = default;
    // True when it handled the event.
    virtual bool Call(pltUI_VIEW& view, const char* eventName, const dsPARAM_LIST_VIEW& params);
};

// The process-wide handler registry: a handler of a name replaces (and
// deletes) the one before; the registry owns its handlers until
// GFX_ClearCallHandlers.
void GFX_RegisterCallHandler(const char* eventName, GFX_CALL_HANDLER* handler);
GFX_CALL_HANDLER* GFX_FindCallHandler(const char* eventName);
void GFX_ClearCallHandlers();

// Tools watch the engine events movies fire: the tap (null: none) is called
// with each event's name and final parameters before it is fired.
using GFX_FIRE_TAP = void (*)(const char* eventName, const dsPARAM_LIST_VIEW& params);
void GFX_SetFireTap(GFX_FIRE_TAP tap);

// One view's callbacks. Holds a reference to the view.
class GFX_CALLBACK_REGISTRY {
public:
    explicit GFX_CALLBACK_REGISTRY(pltUI_VIEW* view);
    ~GFX_CALLBACK_REGISTRY();
    GFX_CALLBACK_REGISTRY(const GFX_CALLBACK_REGISTRY&) = delete;
    GFX_CALLBACK_REGISTRY& operator=(const GFX_CALLBACK_REGISTRY&) = delete;

    void SetEventSys(GFX_EVENT_SYS* eventSys) { m_eventSys = eventSys; }
    GFX_EVENT_SYS* GetEventSys() const { return m_eventSys; }
    pltUI_VIEW& GetView() const { return *m_view; }

    void QueueAdd(const pltUI_VALUE* args, size_t count);
    void QueueRemove(const pltUI_VALUE* args, size_t count);
    // Applies the waiting adds and removes in order.
    void ApplyPending();
    // Calls the listeners of the name; false when it has none.
    bool Dispatch(const char* name, const dsPARAM_LIST_VIEW& params);
    int32_t GetListenerCount(const char* name) const;

private:
    struct LISTENER {
        pltUI_VALUE object;
        pltUI_VALUE function;
    };
    struct ENTRY {
        std::string name;
        std::vector<LISTENER> listeners;
        bool subscribe = false;
        bool unpack = false;
    };
    struct PENDING {
        bool add;
        std::vector<pltUI_VALUE> args;
    };
    ENTRY* Find(const std::string& name);

    pltUI_VIEW* m_view;
    GFX_EVENT_SYS* m_eventSys = nullptr;
    std::vector<ENTRY> m_entries;   // sorted by name's bytes
    std::vector<PENDING> m_pending;
};

class GFX_EVENT_SYS final : public pltUI_EXTERNAL_INTERFACE, public dsEVENT_HANDLER {
public:
    // For the frame of description frameName serving player playerIndex
    // (-1 none); registry and pipes are borrowed. Holds a reference to the
    // view.
    GFX_EVENT_SYS(dsSTRID frameName, int32_t playerIndex, pltUI_VIEW* view, GFX_CALLBACK_REGISTRY* registry,
                  GFX_PIPE_HANDLER* pipes);
    // Unsubscribes every event; detaches the pipe handler.
    ~GFX_EVENT_SYS() override;
    GFX_EVENT_SYS(const GFX_EVENT_SYS&) = delete;
    GFX_EVENT_SYS& operator=(const GFX_EVENT_SYS&) = delete;

    // The movie's external call.
    void Callback(pltUI_VIEW& view, const std::string& method, const pltUI_VALUE* args, size_t count) override;
    // An engine event or a frame's call for the movie: a call handler of the
    // name (its answer), else the registry's listeners (false).
    bool Dispatch(const char* name, const dsPARAM_LIST_VIEW& params);
    void Subscribe(const char* eventName);
    void Unsubscribe(const char* eventName);
    void UnsubscribeAll();
    void HandleEvent(const dsEVENT* event) override;

    GFX_CALLBACK_REGISTRY* GetRegistry() const { return m_registry; }
    void ClearRegistry() { m_registry = nullptr; }

private:
    void FireFromMovie(const std::string& method, const pltUI_VALUE* args, size_t count);

    struct SUBSCRIPTION {
        int32_t eventIndex;
        bool active;
    };
    dsSTRID m_frameName;
    int32_t m_playerIndex;
    pltUI_VIEW* m_view;
    dsVECTOR<SUBSCRIPTION> m_subscriptions;   // sorted by event index
    GFX_CALLBACK_REGISTRY* m_registry;
    GFX_PIPE_HANDLER* m_pipes;
};

}   // namespace ui_new
