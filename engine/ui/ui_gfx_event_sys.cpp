/*
 * Carries calls both ways between a movie and the engine's events. A movie's call enters at
 * Callback, which queues callback changes, handles the pipe calls or fires an engine event. An
 * engine event enters at HandleEvent, passes the player check and goes through the bridge's
 * Dispatch to a native handler or to the registry's listeners. The handler table, the dispatch
 * depth and the argument arrays are shared by all views, and both Dispatch methods take the kit's
 * lock, one inside the other on the same thread. Registry changes wait in a queue so that the
 * listener lists are not altered by the calls made from them.
 */
#include "engine/ui/ui_gfx_event_sys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/os/os_crash.h"
#include "engine/ui/ui_gfx_manager.h"
#include "engine/ui/ui_gfx_values.h"

namespace ui_new {

namespace {

struct HANDLER_ENTRY {
    dsSTRING name;
    GFX_CALL_HANDLER* handler;
};

// Built on the first call, so a handler can be registered during static initialisation, whatever
// the order of the source files.
dsVECTOR<HANDLER_ENTRY>& CallHandlers()
{
    static dsVECTOR<HANDLER_ENTRY> handlers;
    return handlers;
}

// The argument arrays of the nested dispatches, one a depth, and the depth.
std::vector<pltUI_VALUE> gDispatchArgs[GFX_MAX_DISPATCH_DEPTH];
// Counts nesting across all views, so a dispatch in one movie that triggers one in another uses up
// the same limit.
int gDispatchDepth = 0;

GFX_FIRE_TAP gFireTap = nullptr;

// For whoever reads the diagnostics: a subscribed game event that names
// what it is about (an "id" text), as a movie's event system hears it (for
// its player or not), "ui: EVENT ID".
void ReportIdentified(const dsEVENT& event)
{
    if (!osDebugOutputOn())
        return;
    static const dsSTRID kId("id");
    const dsDATA* id = event.FindParam(kId);
    if (id && !id->IsEmpty() && id->GetType()->GetTypeId() == dsTYPE_ID_STRING)
        osDebugPrint(
            dsStrFormat("ui: %s %s\n", dsEVENT_MGR::GetEventName(event.eventIndex).GetStr(), id->AsString().CStr())
                .CStr());
}

// A missing, undefined or non-boolean argument reads as false, so movies may leave out trailing
// flags.
bool IsTrue(const pltUI_VALUE* args, size_t count, size_t i)
{
    return i < count && !args[i].IsUndefined() && args[i].IsBool() && args[i].GetBool();
}

// Anything but text gives an empty string, which ApplyPending takes as no name and skips.
std::string TextOf(const pltUI_VALUE& v) { return v.IsString() || v.IsWString() ? v.ToText() : std::string(); }

}   // namespace

bool GFX_CALL_HANDLER::Call(pltUI_VIEW&, const char*, const dsPARAM_LIST_VIEW&) { return false; }

void GFX_SetFireTap(GFX_FIRE_TAP tap) { gFireTap = tap; }

void GFX_RegisterCallHandler(const char* eventName, GFX_CALL_HANDLER* handler)
{
    for (HANDLER_ENTRY& e : CallHandlers())
        if (e.name.IsEqualCStr(eventName)) {
            // Registering the same handler again must not delete it, since the entry goes on
            // pointing to it.
            if (e.handler != handler)
                delete e.handler;
            e.handler = handler;
            return;
        }
    CallHandlers().Push({dsSTRING(eventName), handler});
}

GFX_CALL_HANDLER* GFX_FindCallHandler(const char* eventName)
{
    for (HANDLER_ENTRY& e : CallHandlers())
        if (e.name.IsEqualCStr(eventName))
            return e.handler;
    return nullptr;
}

void GFX_ClearCallHandlers()
{
    for (HANDLER_ENTRY& e : CallHandlers())
        delete e.handler;
    CallHandlers().Clear();
}

// --- the callback registry ---------------------------------------------------------------

GFX_CALLBACK_REGISTRY::GFX_CALLBACK_REGISTRY(pltUI_VIEW* view) : m_view(view) { m_view->AddRef(); }

GFX_CALLBACK_REGISTRY::~GFX_CALLBACK_REGISTRY()
{
    // The stored values belong to the view's movie, so they are let go while this object's
    // reference still holds the view.
    m_entries.clear();
    m_pending.clear();
    m_view->Release();
}

void GFX_CALLBACK_REGISTRY::QueueAdd(const pltUI_VALUE* args, size_t count)
{
    // The arguments are copied because the caller's array need not outlive the call: Callback
    // passes local arrays here.
    m_pending.push_back({true, std::vector<pltUI_VALUE>(args, args + count)});
}

void GFX_CALLBACK_REGISTRY::QueueRemove(const pltUI_VALUE* args, size_t count)
{
    m_pending.push_back({false, std::vector<pltUI_VALUE>(args, args + count)});
}

GFX_CALLBACK_REGISTRY::ENTRY* GFX_CALLBACK_REGISTRY::Find(const std::string& name)
{
    // Binary search, which depends on m_entries staying sorted by name. The pointer returned is
    // good until the next insert or erase in m_entries.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                               [](const ENTRY& e, const std::string& n) { return e.name < n; });
    return it != m_entries.end() && it->name == name ? &*it : nullptr;
}

int32_t GFX_CALLBACK_REGISTRY::GetListenerCount(const char* name) const
{
    for (const ENTRY& e : m_entries)
        if (e.name == name)
            return int32_t(e.listeners.size());
    return 0;
}

void GFX_CALLBACK_REGISTRY::ApplyPending()
{
    // Taken whole: applying may not queue more, but a subscription's
    // delivery could.
    std::vector<PENDING> pending;
    pending.swap(m_pending);
    for (const PENDING& op : pending) {
        // An add needs name, object and function, a remove needs name and object; shorter requests
        // are dropped.
        if (op.args.size() < (op.add ? 3u : 2u))
            continue;
        std::string name = TextOf(op.args[0]);
        if (name.empty())
            continue;
        if (op.add) {
            ENTRY* entry = Find(name);
            if (!entry) {
                // Inserting at the lower bound keeps the order that Find's search needs.
                auto at = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                           [](const ENTRY& e, const std::string& n) { return e.name < n; });
                entry = &*m_entries.insert(at, ENTRY{name, {}, false, false});
            }
            entry->listeners.push_back({op.args[1], op.args[2]});
            // Both flags belong to the name and not to the listener: the latest add sets them for
            // all listeners of that name.
            entry->subscribe = IsTrue(op.args.data(), op.args.size(), 3);
            entry->unpack = IsTrue(op.args.data(), op.args.size(), 4);
            if (entry->subscribe && m_eventSys)
                m_eventSys->Subscribe(name.c_str());
        } else {
            ENTRY* entry = Find(name);
            if (!entry)
                continue;
            auto& l = entry->listeners;
            // Removes the first listener with this object, so an object added twice needs two
            // removes. The last listener moves into the gap, which means that the calling order is
            // not kept.
            for (size_t i = 0; i < l.size(); ++i)
                if (l[i].object.SameAs(op.args[1])) {
                    l[i] = l.back();
                    l.pop_back();
                    break;
                }
            // An entry lives as long as it has listeners. The engine subscription ends with it,
            // before the erase makes the entry pointer invalid.
            if (l.empty()) {
                if (entry->subscribe && m_eventSys)
                    m_eventSys->Unsubscribe(name.c_str());
                m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
            }
        }
    }
}

bool GFX_CALLBACK_REGISTRY::Dispatch(const char* name, const dsPARAM_LIST_VIEW& params)
{
    GFX_KIT_LOCK hold;
    // Changes are applied at the outermost level, before the lookup, because applying them may
    // move or erase entries.
    if (gDispatchDepth == 0)
        ApplyPending();
    ENTRY* entry = Find(name);
    if (!entry || gDispatchDepth >= GFX_MAX_DISPATCH_DEPTH)
        return false;
    // Copies: a listener's call may dispatch again, and changes wait.
    std::vector<LISTENER> listeners = entry->listeners;
    bool unpack = entry->unpack;
    // Each depth has its own array, so a nested dispatch cannot overwrite arguments that an outer
    // Invoke is still using. The array keeps its capacity for later dispatches.
    std::vector<pltUI_VALUE>& args = gDispatchArgs[gDispatchDepth++];
    // Slot 0 is reserved for the listener's object, since "call" takes the object to run on as its
    // first argument. The loop below fills it for each listener, while the other arguments are
    // converted once and shared.
    args.assign(1, pltUI_VALUE());
    static const dsSTRID kAny("__any");
    // A lone "__any" parameter is a wrapper around one value, which is handed over without the
    // name.
    bool onlyAny = params.Count() == 1 && params.Items()[0].name == kAny;
    // With parameters a = 1 and b = "x", an unpacking listener receives 1 and "x" as two
    // arguments; otherwise it receives one object with the members a and b. A wrapped value that
    // is itself a parameter list is spread in the same way, and any other wrapped value arrives as
    // a single argument.
    if (unpack) {
        dsVECTOR_PARAM_LIST::REF inner;
        if (onlyAny)
            inner = dsDataToParams(params.Items()[0].value);
        const dsPARAM_LIST_VIEW& list = inner.Get() ? *inner.Get() : params;
        for (const dsPARAM& p : list)
            args.push_back(GFX_ToKitValue(*m_view, p.value));
    } else if (onlyAny) {
        args.push_back(GFX_ToKitValue(*m_view, params.Items()[0].value));
    } else {
        pltUI_VALUE object = m_view->CreateObject();
        for (const dsPARAM& p : params)
            object.SetMember(p.name.GetStr(), GFX_ToKitValue(*m_view, p.value));
        args.push_back(object);
    }
    for (const LISTENER& l : listeners) {
        args[0] = l.object;
        l.function.Invoke("call", args.data(), args.size());
    }
    // Drops the references to movie values now, so that they are not held until the next dispatch
    // at this depth.
    args.clear();
    // Runs before the depth is lowered, so a dispatch set off by applying a subscription counts as
    // nested and does not start applying changes itself.
    if (gDispatchDepth == 1)
        ApplyPending();
    --gDispatchDepth;
    return true;
}

// --- the bridge --------------------------------------------------------------------------

GFX_EVENT_SYS::GFX_EVENT_SYS(dsSTRID frameName, int32_t playerIndex, pltUI_VIEW* view, GFX_CALLBACK_REGISTRY* registry,
                             GFX_PIPE_HANDLER* pipes)
    : m_frameName(frameName), m_playerIndex(playerIndex), m_view(view), m_registry(registry), m_pipes(pipes)
{
    m_view->AddRef();
}

GFX_EVENT_SYS::~GFX_EVENT_SYS()
{
    // Ends the subscriptions first, so that the engine no longer holds this object as a handler
    // when its members go.
    UnsubscribeAll();
    if (m_pipes)
        m_pipes->DetachFromPipe();
    m_view->Release();
}

void GFX_EVENT_SYS::Callback(pltUI_VIEW& view, const std::string& method, const pltUI_VALUE* args, size_t count)
{
    // Collects the matching members first, so that requests are queued after the walk over the
    // object has ended. An empty prefix matches every member; with strip, prefix "on" turns
    // "onOpen" into "Open".
    struct PREFIXED final : pltUI_MEMBER_VISITOR {
        std::string prefix;
        bool strip = false;
        std::vector<std::pair<std::string, pltUI_VALUE>> found;
        void Visit(const std::string& name, const pltUI_VALUE& value) override
        {
            if (name.compare(0, prefix.size(), prefix) == 0)
                found.emplace_back(strip ? name.substr(prefix.size()) : name, value);
        }
    };
    // Without a registry (the view is being unloaded) nothing reaches the game.
    if (!m_registry)
        return;
    GFX_CALLBACK_REGISTRY& r = *m_registry;
    if (method == "GameDelegate.addCallBack") {
        r.QueueAdd(args, count);
    } else if (method == "GameDelegate.removeCallBack") {
        r.QueueRemove(args, count);
    } else if (method == "GameDelegate.addClassCallbacks" || method == "GameDelegate.removeClassCallbacks") {
        bool add = method == "GameDelegate.addClassCallbacks";
        // The prefix is the third argument of an add but the second of a remove, which has no
        // subscribe flag. Without a prefix argument the call is ignored.
        size_t prefixAt = add ? 2 : 1;
        if (count <= prefixAt)
            return;
        PREFIXED visit;
        visit.prefix = TextOf(args[prefixAt]);
        visit.strip = IsTrue(args, count, add ? 4 : 2);
        args[0].VisitMembers(visit);
        for (auto& [name, value] : visit.found) {
            if (add) {
                // Puts the arguments into the order QueueAdd expects: name, object, function,
                // subscribe, unpack. Flags the movie left out are passed as undefined and later
                // read as false.
                pltUI_VALUE op[] = {pltUI_VALUE(name), args[0], value, count > 1 ? args[1] : pltUI_VALUE(),
                                    count > 3 ? args[3] : pltUI_VALUE()};
                r.QueueAdd(op, 5);
            } else {
                pltUI_VALUE op[] = {pltUI_VALUE(name), args[0]};
                r.QueueRemove(op, 2);
            }
        }
    } else if (method == "GameDelegate.addClassCallbacksFast" || method == "GameDelegate.removeClassCallbacksFast") {
        if (count < 2)
            return;
        pltUI_VALUE name;
        for (size_t i = 0; i < args[0].GetArraySize(); ++i) {
            if (!args[0].GetElement(i, name))
                continue;
            if (method == "GameDelegate.addClassCallbacksFast") {
                pltUI_VALUE function;
                args[1].GetMember(name.ToText(), function);
                // Three arguments leave out both flags, so the fast form neither subscribes to the
                // engine event nor unpacks.
                pltUI_VALUE op[] = {name, args[1], function};
                r.QueueAdd(op, 3);
            } else {
                pltUI_VALUE op[] = {name, args[1]};
                r.QueueRemove(op, 2);
            }
        }
    } else if (method == "as_attach_to_pipe") {
        if (count == 1 && m_pipes)
            m_pipes->AttachToPipe(args[0].ToText().c_str());
    } else if (method == "as_detach_from_pipe") {
        if (m_pipes)
            m_pipes->DetachFromPipe();
    } else {
        FireFromMovie(method, args, count);
    }
    (void)view;
}

void GFX_EVENT_SYS::FireFromMovie(const std::string& method, const pltUI_VALUE* args, size_t count)
{
    // Only the bridge that the registry currently names may fire, so a bridge that has been
    // replaced there stays silent.
    if (!m_registry || m_registry->GetEventSys() != this)
        return;
    dsVECTOR_PARAM_LIST list;
    if (count > 0) {
        dsDATA first = GFX_ToEngineValue(args[0]);
        dsVECTOR_PARAM_LIST::REF object;
        if (args[0].IsObject())
            object = dsDataToParams(first);
        // An object that converts to a parameter list supplies the names itself. Otherwise the
        // arguments are numbered: a call with 5 and "x" gives "" = 5 and "p1" = "x".
        if (object.Get()) {
            list.Assign(*object.Get());
        } else {
            list.Add(dsSTRID(""), first);
            char key[32];
            for (size_t i = 1; i < count; ++i) {
                std::snprintf(key, sizeof key, "p%zu", i);
                list.Add(dsSTRID(key), GFX_ToEngineValue(args[i]));
            }
        }
    }
    dsVECTOR_PARAM_LIST final;
    for (const dsPARAM& p : list) {
        // Empty values have no type to ask for, so they get -1 and are kept; nested lists and
        // vectors are left out.
        int type = p.value.IsEmpty() ? -1 : p.value.GetType()->GetTypeId();
        if (type != dsTYPE_ID_PARAM_LIST && type != dsTYPE_ID_REF_PARAM_LIST && type != dsTYPE_ID_REF_VECTOR)
            final.Add(p.name, p.value);
    }
    // The tap comes before the registration, so it also sees names for which no event index is
    // given.
    if (gFireTap)
        gFireTap(method.c_str(), final);
    int32_t index = dsEVENT_MGR::RegisterEventByText(method.c_str());
    if (index >= 0)
        dsEVENT_MGR::FireEvent(index, &final);
}

bool GFX_EVENT_SYS::Dispatch(const char* name, const dsPARAM_LIST_VIEW& params)
{
    GFX_KIT_LOCK hold;
    if (GFX_CALL_HANDLER* handler = GFX_FindCallHandler(name)) {
        // The extra reference keeps the view alive during the handler's call, even if the call
        // makes another holder release it.
        m_view->AddRef();
        bool handled = handler->Call(*m_view, name, params);
        m_view->Release();
        return handled;
    }
    if (m_registry)
        m_registry->Dispatch(name, params);
    return false;
}

void GFX_EVENT_SYS::Subscribe(const char* eventName)
{
    int32_t index = dsEVENT_MGR::RegisterEventByText(eventName);
    // A refused subscription leaves no record, so no Unsubscribe is sent for it later.
    if (index < 0 || !dsEVENT_MGR::Subscribe(index, this, 0))
        return;
    int32_t at = 0;
    // Finds the place that keeps the list sorted by event index. A record left inactive by an
    // earlier Unsubscribe is switched on again, so an index never has two.
    while (at < m_subscriptions.Count() && m_subscriptions[at].eventIndex < index)
        ++at;
    if (at < m_subscriptions.Count() && m_subscriptions[at].eventIndex == index)
        m_subscriptions[at].active = true;
    else
        m_subscriptions.Insert(at, {index, true});
}

void GFX_EVENT_SYS::Unsubscribe(const char* eventName)
{
    int32_t index = dsEVENT_MGR::RegisterEventByText(eventName);
    // The record stays in the list and is just marked inactive, so a repeated Unsubscribe does
    // nothing.
    for (SUBSCRIPTION& s : m_subscriptions)
        if (s.eventIndex == index && s.active) {
            dsEVENT_MGR::Unsubscribe(index, this, 0);
            s.active = false;
        }
}

void GFX_EVENT_SYS::UnsubscribeAll()
{
    for (SUBSCRIPTION& s : m_subscriptions)
        if (s.active) {
            dsEVENT_MGR::Unsubscribe(s.eventIndex, this, 0);
            s.active = false;
        }
}

void GFX_EVENT_SYS::HandleEvent(const dsEVENT* event)
{
    static const dsSTRID kPlayerId("player_id");
    ReportIdentified(*event);
    // An event with no "player_id", or with one that is not an int, goes to every subscribed
    // movie. For player 0, an event with player_id 1 stops here.
    if (const dsDATA* player = event->FindParam(kPlayerId))
        if (!player->IsEmpty() && player->GetType()->GetTypeId() == dsTYPE_ID_INT && player->AsInt() != m_playerIndex)
            return;
    // The event holds a bare array and a count, so its parameters are copied into a list that
    // Dispatch can take.
    dsVECTOR_PARAM_LIST params;
    for (int32_t i = 0; i < event->paramCount; ++i)
        params.Add(event->params[i].name, event->params[i].value);
    Dispatch(dsEVENT_MGR::GetEventName(event->eventIndex).GetStr(), params);
}

}   // namespace ui_new
