/*
 * Runs damage dispatches, either at once or through the registry's queues. QueueDispatch stores
 * the parameters with a counted dispatcher; on an update message ProcessPending expands each
 * stored dispatch into hit records in m_hits, and DrainHits applies them in order. DispatchNow
 * searches and applies directly, without the queues. Both paths ask whether the entity is usable
 * just before applying, since an earlier hit may have ended it.
 */
#include "engine/damage/dmg_pending.h"

#include <utility>

#include "engine/actor/ent_entity.h"
#include "engine/damage/dmg_dispatcher.h"
#include "engine/damage/dmg_type.h"
#include "engine/os/os_log_output.h"

// --- dmgPENDING_DISPATCH ----------------------------------------------------------------------

dmgPENDING_DISPATCH::dmgPENDING_DISPATCH(dmgDISPATCHER* owner, const dspPARAMS& copied)
    : params(copied), dispatcher(owner)
{
    if (dispatcher)
        dispatcher->AddRef();
}

dmgPENDING_DISPATCH::dmgPENDING_DISPATCH(const dmgPENDING_DISPATCH& other)
    : params(other.params), dispatcher(other.dispatcher)
{
    if (dispatcher)
        dispatcher->AddRef();
}

dmgPENDING_DISPATCH& dmgPENDING_DISPATCH::operator=(const dmgPENDING_DISPATCH& other)
{
    if (this != &other) {
        // The new reference is taken first and the old one dropped last, so if that release
        // destroys the old dispatcher, this record is already complete.
        if (other.dispatcher)
            other.dispatcher->AddRef();
        dmgDISPATCHER* old = dispatcher;
        dispatcher = other.dispatcher;
        params = other.params;
        if (old)
            old->Release();
    }
    return *this;
}

dmgPENDING_DISPATCH::~dmgPENDING_DISPATCH() { Reset(); }

void dmgPENDING_DISPATCH::Reset()
{
    // The destructor calls this again for a slot the ring has already popped, so a reset record
    // must have nothing left to release.
    params = dspPARAMS();
    dsRelease(dispatcher);
}

// --- dmgHIT_RING ------------------------------------------------------------------------------

void dmgHIT_RING::Push(const dmgPENDING_DISPATCH& record)
{
    const int32_t count = m_count + 1;
    if (count > m_capacity) {
        // Growing at counts 1, 2, 4 and 7 gives capacities 1, 3, 6 and 10; at 1 the product rounds
        // down to 1, so the count itself is used. The copy below unrolls the ring, putting the
        // oldest record in slot 0.
        const int32_t capacity = count * 3 / 2 > count ? count * 3 / 2 : count;
        auto* storage = new dmgPENDING_DISPATCH[capacity];
        for (int32_t i = 0; i < m_count; ++i)
            storage[i] = m_storage[(m_first + i) % m_capacity];
        delete[] m_storage;
        m_storage = storage;
        m_capacity = capacity;
        m_first = 0;
    }
    // The growth above ensures a non-zero capacity for the modulo. With capacity 3, m_first 2 and
    // two records held, the third goes to slot (2 + 3 - 1) % 3 = 1.
    m_last = (m_first + count - 1) % m_capacity;
    m_storage[m_last] = record;
    m_count = count;
}

void dmgHIT_RING::Pop()
{
    if (m_count == 0)
        return;
    m_storage[m_first].Reset();
    m_first = (m_first + 1) % m_capacity;
    if (--m_count == 0)
        m_first = m_last = 0;
}

void dmgHIT_RING::Clear()
{
    while (!IsEmpty())
        Pop();
}

// --- the registry's deferred dispatch ---------------------------------------------------------

namespace {

// The entity of a hit record that may still take a hit; null when none.
entENTITY* UsableEntity(const dspPARAMS& params) { return params.IsUsable() ? params.GetEntity() : nullptr; }

void ReportDropped(const dmgCANDIDATE_LIST& list)
{
    if (list.dropped > 0)
        osLogOutput("damage dispatch: %d receiver zones past the first %d were left out", int(list.dropped),
                    int(dmgMAX_CANDIDATES));
}

}   // namespace

void dmgREGISTRY::QueueDispatch(dmgDISPATCHER* dispatcher, const dspPARAMS& params)
{
    if (dispatcher)
        m_pending.Push(dmgPENDING_DISPATCH(dispatcher, params));
}

void dmgREGISTRY::DispatchNow(dmgDISPATCHER* dispatcher, const dspPARAMS& params)
{
    if (!dispatcher)
        return;
    // Keeps the dispatcher alive for the whole run, in case applying damage drops the caller's
    // last reference to it.
    const dsREF_PTR<dmgDISPATCHER> hold(dispatcher);
    if (entENTITY* entity = UsableEntity(params)) {
        dmgRECEIVER* receiver = dmgFindReceiver(entity);
        if (dispatcher->AcceptReceiver(entity, receiver, params))
            dispatcher->ApplyToReceiver(entity, receiver, params);
    }
    // A list of this run's own: a receiver's damage may start another
    // immediate dispatch while this one still walks its candidates.
    dmgCANDIDATE_LIST candidates;
    dispatcher->FindCandidates(candidates, params);
    ReportDropped(candidates);
    const float radius = dispatcher->GetRadius(params);
    for (int32_t i = 0; i < candidates.count; ++i) {
        dspPARAMS copy = params;
        // A zone found by the search is not a direct hit, whatever the caller's mark says. Each
        // candidate gets a fresh copy, so nothing written for one zone reaches the next.
        copy.isDirectHit = false;
        copy.radius = radius;
        const dmgCANDIDATE& zone = candidates.items[i];
        dispatcher->MakeHitRecord(zone, copy);
        entENTITY* entity = UsableEntity(copy);
        if (!entity)
            continue;
        // The search's receiver while the record still names its entity.
        dmgRECEIVER* receiver =
            candidates.receivers[i] && entity == zone.entity.Get() ? candidates.receivers[i] : dmgFindReceiver(entity);
        if (dispatcher->AcceptReceiver(entity, receiver, copy))
            dispatcher->ApplyToReceiver(entity, receiver, copy);
    }
}

void dmgREGISTRY::ProcessPending()
{
    // Indexed, each record copied out: nothing a dispatcher does here may
    // queue, but a queued record must never be read after the storage moved.
    for (int32_t index = 0; index < m_pending.Count(); ++index) {
        const dmgPENDING_DISPATCH record = m_pending[index];
        // The direct hit is queued ahead of its zones, and the ring keeps that order. Without a
        // usable entity the zone search still runs.
        if (UsableEntity(record.params))
            m_hits.Push(record);
        m_candidates->Clear();
        record.dispatcher->FindCandidates(*m_candidates, record.params);
        ReportDropped(*m_candidates);
        const float radius = record.dispatcher->GetRadius(record.params);
        for (int32_t i = 0; i < m_candidates->count; ++i) {
            dmgPENDING_DISPATCH hit(record.dispatcher, record.params);
            hit.params.isDirectHit = false;
            hit.params.radius = radius;
            record.dispatcher->MakeHitRecord(m_candidates->items[i], hit.params);
            m_hits.Push(hit);
        }
        m_candidates->Clear();
    }
    m_pending.Clear();
}

void dmgREGISTRY::DrainHits()
{
    while (!m_hits.IsEmpty()) {
        // Taken out first: a receiver's damage may queue more hits.
        const dmgPENDING_DISPATCH record = m_hits.Front();
        m_hits.Pop();
        if (entENTITY* entity = UsableEntity(record.params))
            record.dispatcher->ApplyToReceiver(entity, dmgFindReceiver(entity), record.params);
    }
}

void dmgREGISTRY::Update()
{
    // All expansion is finished before the first hit is applied, so a dispatch queued by a hit
    // stays in m_pending for the next update.
    ProcessPending();
    DrainHits();
}

int dmgREGISTRY::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // The message goes on to the base class whether or not it caused an update.
    if (id == iaMSG_UPDATE)
        Update();
    return iaOBJECT::DefaultMessage(id, data, sender);
}
