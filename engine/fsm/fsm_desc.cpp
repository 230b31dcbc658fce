/*
 * Turns a parameter-script section into a graph of named states and answers, for a state and an
 * event or goal, where to go next. Reading goes state by state: each starts from its earlier
 * content or its parents, gets a description from the factory, then its events and links. Only
 * after the last state are the route tables built, from the links or from the cache. States refer
 * to each other by byte index, so removal renumbers the tables, and anything that adds a state may
 * move the whole state list in memory. Event and route tables stay sorted, because lookups are
 * binary searches.
 */
#include "engine/fsm/fsm_desc.h"

#include <algorithm>

#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_types_string.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_trans_cache.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"

namespace {

// Ids are ordered by the address of their interned text, not alphabetically, so the table order
// means nothing to a reader and may differ from run to run.
uintptr_t DescKey(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

// The position of `event` in the sorted table, or where it would go.
std::vector<fsmEVENT_ENTRY>::iterator LowerEvent(std::vector<fsmEVENT_ENTRY>& events, dsSTRID event)
{
    return std::lower_bound(events.begin(), events.end(), DescKey(event),
                            [](const fsmEVENT_ENTRY& entry, uintptr_t key) { return DescKey(entry.event) < key; });
}

void RemoveEvent(std::vector<fsmEVENT_ENTRY>& events, dsSTRID event)
{
    auto it = LowerEvent(events, event);
    // The search also answers an insertion point, so the id has to be compared before erasing; an
    // event not in the table is left alone.
    if (it != events.end() && it->event == event)
        events.erase(it);
}

// Inserts `route` in target order, replacing a route of the same target.
void InsertRoute(std::vector<fsmROUTE>& routes, const fsmROUTE& route)
{
    // Keeps the table sorted with one route per target, which FindRoute relies on. The last route
    // inserted for a target wins.
    auto it = std::lower_bound(routes.begin(), routes.end(), route.target,
                               [](const fsmROUTE& entry, uint8_t target) { return entry.target < target; });
    if (it != routes.end() && it->target == route.target)
        *it = route;
    else
        routes.insert(it, route);
}

// The answer points into the vector, so it holds only until the next insertion there. The target
// stays an int, so -1 or 300 finds nothing instead of wrapping to a valid byte.
const fsmROUTE* FindRoute(const std::vector<fsmROUTE>& routes, int target)
{
    auto it = std::lower_bound(routes.begin(), routes.end(), target,
                               [](const fsmROUTE& entry, int key) { return entry.target < key; });
    return it != routes.end() && it->target == target ? &*it : nullptr;
}

// Replaces the first link with the same target by `link` (removed, then
// appended).
void SetLink(std::vector<fsmROUTE>& links, const fsmROUTE& link)
{
    // A repeated link moves to the end instead of keeping its place, because ComputeRoutes applies
    // links in order and lets later ones override earlier ones.
    for (auto it = links.begin(); it != links.end(); ++it) {
        if (it->target == link.target) {
            links.erase(it);
            break;
        }
    }
    links.push_back(link);
}

// A state index byte after state `removed` went: the index itself, one
// less for later states, or -1 when it named the removed state. Any and
// none stay.
int Renumber(uint8_t index, int removed)
{
    // With state 3 removed, 2 stays 2, 3 gives -1 and 5 becomes 4. The two reserved bytes must be
    // let through first, or 255 would turn into 254 and "none" into "any".
    if (index >= fsmSTATE_ANY)
        return index;
    if (index == removed)
        return -1;
    return index > removed ? index - 1 : index;
}

}   // namespace

fsmDESC::~fsmDESC() = default;

// The command map is the machine's: a machine runs its handlers through
// its description.
const fsmEVENT_MAP* fsmDESC::GetEventMap() const { return fsmMACHINE::ClassEventMap(); }

void fsmDESC::ForEachStateDesc(dsVECTOR<dsSTRID>& names)
{
    if (m_container)
        m_container->CollectAnimationNames(names);
    for (fsmSTATE_ENTRY& state : m_states)
        if (state.description)
            state.description->CollectAnimationNames(names);
}

int fsmDESC::FindState(dsSTRID name) const
{
    for (size_t i = 0; i < m_states.size(); ++i)
        if (m_states[i].name == name)
            return int(i);
    return -1;
}

// Appending can reallocate the state list, so references to entries taken before this call must
// not be used after it. Callers keep the index and look the entry up again.
int fsmDESC::FindOrAddState(dsSTRID name)
{
    const int found = FindState(name);
    if (found >= 0)
        return found;
    if (int(m_states.size()) >= fsmMAX_STATES) {
        // Indices are bytes, with 254 and 255 taken: a further state would
        // wrap onto another.
        if (!m_fullLogged)
            osLogOutput("state machine '%s': more than %d states; '%s' and later new states are left out",
                        m_name.GetStr(), fsmMAX_STATES, name.GetStr());
        m_fullLogged = true;
        return -1;
    }
    fsmSTATE_ENTRY entry;
    entry.name = name;
    m_states.push_back(entry);
    return int(m_states.size()) - 1;
}

void fsmDESC::RemoveState(int index)
{
    // A name that FindState does not know arrives here as -1 and removes nothing.
    if (index < 0 || index >= int(m_states.size()))
        return;
    m_states.erase(m_states.begin() + index);
    for (fsmSTATE_ENTRY& state : m_states) {
        for (auto it = state.events.begin(); it != state.events.end();) {
            const int first = Renumber(it->First(), index);
            const int second = Renumber(it->Second(), index);
            // A target that named the removed state becomes "none", and the entry survives while
            // its other half is set: targets (2, 5) become (none, 4) when state 2 goes.
            const uint8_t low = first < 0 ? fsmSTATE_NONE : uint8_t(first);
            const uint8_t high = second < 0 ? fsmSTATE_NONE : uint8_t(second);
            if (low == fsmSTATE_NONE && high == fsmSTATE_NONE) {
                it = state.events.erase(it);
                continue;
            }
            it->targets = uint16_t(low | (high << 8));
            ++it;
        }
        for (std::vector<fsmROUTE>* table : {&state.links, &state.routes}) {
            for (auto it = table->begin(); it != table->end();) {
                const int next = Renumber(it->next, index);
                const int target = Renumber(it->target, index);
                // A route is dropped when either its goal or its next step was the removed state.
                // Lowering the later indices by one keeps the remaining routes in target order.
                if (next < 0 || target < 0) {
                    it = table->erase(it);
                    continue;
                }
                it->next = uint8_t(next);
                it->target = uint8_t(target);
                ++it;
            }
        }
    }
}

void fsmDESC::GetEventTargets(int state, dsSTRID event, dsVECTOR<int>& out) const
{
    if (state < 0 || state >= int(m_states.size()))
        return;
    const std::vector<fsmEVENT_ENTRY>& events = m_states[size_t(state)].events;
    auto it = std::lower_bound(events.begin(), events.end(), DescKey(event),
                               [](const fsmEVENT_ENTRY& entry, uintptr_t key) { return DescKey(entry.event) < key; });
    // An unknown event leaves `out` as it was; earlier content of `out` is never cleared.
    if (it == events.end() || it->event != event)
        return;
    if (it->First() != fsmSTATE_NONE)
        out.Push(it->First());
    if (it->Second() != fsmSTATE_NONE)
        out.Push(it->Second());
}

fsmROUTE_STEP fsmDESC::GetRoute(int state, int target) const
{
    if (state >= 0 && state < int(m_states.size()))
        if (const fsmROUTE* route = FindRoute(m_states[size_t(state)].routes, target))
            return fsmROUTE_STEP{route->type, route->next};
    // The answer without a route carries the target as its next state, just like a stored deny
    // link, so the type has to be checked before `next` is followed.
    return fsmROUTE_STEP{fsmROUTE_DENY, uint8_t(target)};
}

// --- reading ----------------------------------------------------------------------

void fsmDESC::Read(const psSECTION& section, fsmSTATE_FACTORY* factory, dsSTRID name)
{
    if (!factory)
        return;
    m_name = name;
    m_fullLogged = false;
    int flag = 0;
    // Both flags change only when the section gives them; otherwise the value already in the
    // description, such as a copied one, stays.
    if (section.GetBool("isSelfSyncHack", flag))
        m_isSelfSyncHack = flag != 0;
    if (section.GetBool("isSyncResetHack", flag))
        m_isSyncResetHack = flag != 0;

    const psSECTION containerSection = section.GetSectionDef("fsm");
    if (!containerSection.IsNull()) {
        // The present container serves as the template for its replacement, so the new one is
        // created before the old one is let go.
        fsmSTATE_DESC* container = factory->CreateDesc(dsSTRID("fsm_holder"), m_container.Get());
        m_container.Reset(container);
        if (container) {
            container->factory = factory;
            container->Load(containerSection, "Creating container desc");
        }
    }

    const psSECTION states = section.GetSectionDef("states");
    const int count = states.Count();
    for (int i = 0; i < count; ++i) {
        psSECTION stateSection;
        // An empty section is skipped before its name is looked up, so it does not even add a
        // named state.
        if (!psDataToSection(states.GetValueAt(i), stateSection) || stateSection.IsEmpty())
            continue;
        const dsSTRID stateName = states.GetKeyName(i);
        // Removal shifts the indices of later states, which is why every round finds its state by
        // name again.
        if (stateSection.GetBoolDef("remove", 0)) {
            RemoveState(FindState(stateName));
            continue;
        }

        int index = FindState(stateName);
        // A state that already has a description is its own template, and its "parent" list is
        // then not read.
        const fsmSTATE_DESC* templateDesc = index >= 0 ? m_states[size_t(index)].description.Get() : nullptr;
        // Keeps the template alive while the state's description is replaced.
        dsSHARED_PTR<fsmSTATE_DESC> templateRef =
            index >= 0 ? m_states[size_t(index)].description : dsSHARED_PTR<fsmSTATE_DESC>();
        if (!templateDesc) {
            index = FindOrAddState(stateName);
            if (index < 0)
                continue;
            const psARRAY parents = stateSection.GetArray("parent");
            for (int p = 0; p < parents.Count(); ++p) {
                const dsSTRID parentName = parents.GetStrId(p, dsSTRID());
                if (parentName.IsEmpty())
                    continue;
                // A parent not read yet is added by name alone and passes on empty tables, no
                // description and default values, so parents have to come before the states that
                // use them.
                const int parentIndex = FindOrAddState(parentName);
                if (parentIndex < 0)
                    continue;
                // The parent is copied because a state may name itself as parent, and SetLink
                // would then change the very list being walked. The reference below is taken after
                // FindOrAddState, which may have moved the entries.
                const fsmSTATE_ENTRY parent = m_states[size_t(parentIndex)];
                fsmSTATE_ENTRY& state = m_states[size_t(index)];
                state.priority = parent.priority;
                state.refillGoalStack = parent.refillGoalStack;
                state.events = parent.events;
                // Links of all parents are merged, while priority, events and description come
                // from the last parent alone. When two parents link to the same state, the later
                // one's link stays.
                for (const fsmROUTE& link : parent.links)
                    SetLink(state.links, link);
                templateRef = parent.description;
                templateDesc = templateRef.Get();
            }
        }

        dsSTRID kind = stateSection.GetStrIdDef("type", dsSTRID());
        if (kind.IsEmpty()) {
            kind = templateDesc ? templateDesc->kind : stateName;
        } else if (templateDesc && templateDesc->kind != kind) {
            templateDesc = nullptr;
        }
        fsmSTATE_DESC* description = factory->CreateDesc(kind, templateDesc);
        // When the factory makes nothing, the entry stays with what it had or took from its
        // parents, and its own events and links are not read.
        if (!description)
            continue;
        fsmSTATE_ENTRY& state = m_states[size_t(index)];
        state.description.Reset(description);
        description->factory = factory;
        description->name = stateName;
        state.name = stateName;
        int value = 0;
        if (stateSection.GetInt("priority", value))
            state.priority = value;
        if (stateSection.GetBool("refillGoalStack", value))
            state.refillGoalStack = value != 0;
        // Reading events comes last and takes an index, since it may add states and so invalidate
        // `state`.
        description->Load(stateSection, "Creating fsm desc");
        ReadEvents(index, stateSection);
    }
    // Routes wait until all states are read, because links may name later states and removals
    // change indices.
    ComputeRoutes(name);
}

void fsmDESC::ReadEvents(int state, const psSECTION& section)
{
    const psSECTION onEvent = section.GetSectionDef("onEvent");
    const int count = onEvent.Count();
    // Plain names first, then arrays of names.
    for (int i = 0; i < count; ++i) {
        const dsDATA value = onEvent.GetValueAt(i);
        if (value.GetType() != &dsGetStringType())
            continue;
        const dsSTRID event = onEvent.GetKeyName(i);
        // An event given here replaces both inherited targets, not just the first; events the
        // section does not mention keep theirs.
        RemoveEvent(m_states[size_t(state)].events, event);
        SetEventTarget(state, value, event, false);
    }
    for (int i = 0; i < count; ++i) {
        psARRAY targets;
        if (onEvent.GetValueAt(i).GetType() != &psGetArrayType() || !psDataToArray(onEvent.GetValueAt(i), targets))
            continue;
        const dsSTRID event = onEvent.GetKeyName(i);
        // The arrays run second, so one wins over a plain name for the same event. An empty array
        // just removes the event.
        RemoveEvent(m_states[size_t(state)].events, event);
        // Even positions set the first target and odd ones the second, so ["a", "b"] gives a then
        // b, and a single name leaves the second at none.
        for (int t = 0; t < targets.Count(); ++t)
            SetEventTarget(state, targets.Get(t), event, (t & 1) != 0);
    }

    const psARRAY links = section.GetArray("links");
    for (int i = 0; i < links.Count(); ++i) {
        const psSECTION link = links.GetSection(i);
        const dsSTRING type = link.GetStringDef("type", dsSTRING());
        uint8_t linkType;
        if (type == "wait")
            linkType = fsmROUTE_WAIT;
        else if (type == "inst")
            linkType = fsmROUTE_INST;
        else if (type == "deny")
            linkType = fsmROUTE_DENY;
        else
            continue;
        const dsSTRING target = link.GetStringDef("state", dsSTRING());
        if (target.IsEmpty())
            continue;
        int targetIndex = fsmSTATE_ANY;
        if (!(target == "~ANY~")) {
            targetIndex = FindOrAddState(dsSTRID(target));
            if (targetIndex < 0)
                continue;
        }
        // The next state equals the target, which marks the link as a direct step; FindPath tells
        // direct routes from computed ones by this.
        SetLink(m_states[size_t(state)].links, fsmROUTE{linkType, uint8_t(targetIndex), uint8_t(targetIndex)});
    }
}

void fsmDESC::SetEventTarget(int state, const dsDATA& value, dsSTRID event, bool second)
{
    const dsSTRING targetName = value.AsString();
    if (targetName == "~clear~") {
        RemoveEvent(m_states[size_t(state)].events, event);
        return;
    }
    const int target = FindOrAddState(dsSTRID(targetName));
    if (target < 0)
        return;
    // Taken only after FindOrAddState, which may move the entries.
    std::vector<fsmEVENT_ENTRY>& events = m_states[size_t(state)].events;
    auto it = LowerEvent(events, event);
    if (it == events.end() || it->event != event)
        it = events.insert(it, fsmEVENT_ENTRY{event, 0xFFFF});
    // Each half is written without touching the other: a new entry 0xFFFF becomes 0xFF03 for first
    // target 3, then 0x0703 for second target 7.
    if (second)
        it->targets = uint16_t((it->targets & 0x00FF) | (target << 8));
    else
        it->targets = uint16_t((it->targets & 0xFF00) | target);
}

// --- routes -----------------------------------------------------------------------

void fsmDESC::ComputeRoutes(dsSTRID name)
{
    m_routesFromCache = false;
    for (fsmSTATE_ENTRY& state : m_states)
        state.routes.clear();
    // Unnamed descriptions are never looked up in the cache and always compute their routes.
    if (apUsesRouteCache() && !name.IsEmpty() && fsmTransCache().Apply(name, m_states.data(), int(m_states.size()))) {
        // The tables are searched by target.
        for (fsmSTATE_ENTRY& state : m_states)
            std::stable_sort(state.routes.begin(), state.routes.end(),
                             [](const fsmROUTE& a, const fsmROUTE& b) { return a.target < b.target; });
        m_routesFromCache = true;
        return;
    }

    const int count = int(m_states.size());
    for (int i = 0; i < count; ++i) {
        fsmSTATE_ENTRY& state = m_states[size_t(i)];
        // Inserted before the links, so a link from the state to itself replaces this route, while
        // a link to any state leaves it in place.
        InsertRoute(state.routes, fsmROUTE{fsmROUTE_WAIT, uint8_t(i), uint8_t(i)});
        // Order decides between overlapping links: "deny" to any state followed by "inst" to state
        // 2 leaves 2 reachable at once, while the opposite order denies it too.
        for (const fsmROUTE& link : state.links) {
            if (link.target == fsmSTATE_ANY) {
                for (int k = 0; k < count; ++k)
                    if (k != i)
                        InsertRoute(state.routes, fsmROUTE{link.type, uint8_t(k), uint8_t(k)});
            } else {
                InsertRoute(state.routes, link);
            }
        }
    }
    CloseRoutes();
}

void fsmDESC::CloseRoutes()
{
    const int count = int(m_states.size());
    PATH_SEARCH search;
    search.queue.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        for (int k = i + 1; k < count; ++k) {
            const fsmROUTE* forward = FindRoute(m_states[size_t(i)].routes, k);
            // A deny link rules out only the direct step. If 0 denies 2 but 0 to 1 and 1 to 2 are
            // open, the search replaces the deny with a route through 1.
            if (!forward || forward->type == fsmROUTE_DENY)
                FindPath(i, k, search);
            const fsmROUTE* backward = FindRoute(m_states[size_t(k)].routes, i);
            if (!backward || backward->type == fsmROUTE_DENY)
                FindPath(k, i, search);
        }
    }
}

// Breadth-first, so the path found has the fewest steps. When the queue runs out nothing is
// inserted, and GetRoute goes on answering deny.
void fsmDESC::FindPath(int from, int to, PATH_SEARCH& search)
{
    const int count = int(m_states.size());
    // A direct route: next equals target and the type lets one pass.
    auto direct = [this](int u, int v) -> const fsmROUTE* {
        const fsmROUTE* route = FindRoute(m_states[size_t(u)].routes, v);
        return route && route->next == route->target && route->type != fsmROUTE_DENY ? route : nullptr;
    };
    std::vector<int>& predecessor = search.predecessor;
    std::vector<char>& queued = search.queued;
    std::vector<int>& queue = search.queue;
    predecessor.assign(size_t(count), -1);
    queued.assign(size_t(count), 0);
    queue.clear();
    queue.push_back(from);
    queued[size_t(from)] = 1;
    // The queue grows during the loop, so it is walked by index; an iterator would not survive
    // push_back.
    for (size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        if (direct(u, to)) {
            // s ... u t: each state before u routes through its successor.
            int successor = u;
            // For the path 0, 1, 2, 3 the search stops at u = 2, which has its direct route
            // already. State 1 then gets next 2 and state 0 next 1, both with target 3 and the
            // type of their own first step. No direct route is overwritten, since each earlier
            // state was tested for one to the goal before the search went past it.
            for (int w = predecessor[size_t(u)]; w >= 0; successor = w, w = predecessor[size_t(w)])
                InsertRoute(m_states[size_t(w)].routes,
                            fsmROUTE{direct(w, successor)->type, uint8_t(successor), uint8_t(to)});
            return;
        }
        // The direct routes of u in ascending order of their targets (the
        // order the routes are kept in): a walk over u's few routes rather
        // than over every state.
        for (const fsmROUTE& route : m_states[size_t(u)].routes) {
            const int v = route.target;
            // The range test must precede the `queued` lookup it guards. States without a
            // description are not passed through, yet can still be the goal, because the test at
            // the top of the loop does not ask for one.
            if (route.next != route.target || route.type == fsmROUTE_DENY || v >= count || queued[size_t(v)] ||
                !m_states[size_t(v)].description)
                continue;
            queued[size_t(v)] = 1;
            predecessor[size_t(v)] = u;
            queue.push_back(v);
        }
    }
}
