/*
 * Keeps AI queries in two owning multimaps. Request puts a query into m_pending, the next Update
 * starts it and moves it to m_active, and later updates step it until TakeResult removes it or its
 * time runs out. Lookups go through FindLive, which also checks the weak reference in the stored
 * key, so an entry left by a destroyed unit is never returned for a new unit at the same address.
 */
#include "engine/ai/ai_queries.h"

#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_scalar.h"

namespace {

// The weak reference stays empty: a key made here is enough for searching, and Request fills the
// reference before storing one.
aiQUERY_KEY MakeKey(const aiUNIT* unit, int32_t kind, int32_t parameter)
{
    aiQUERY_KEY key;
    key.unit = unit;
    key.kind = kind;
    key.parameter = parameter;
    return key;
}

}   // namespace

uint32_t aiQUERY_KEY_POLICY::Hash(const aiQUERY_KEY& key, const dsHASH_PARAMS& p)
{
    // Built from the same three fields that Equal compares, so equal keys share a bucket. Kind 2
    // with parameter 3 adds 32 to the address.
    const int64_t word =
        static_cast<int64_t>(reinterpret_cast<intptr_t>(key.unit)) + 10 * int64_t(key.parameter) + key.kind;
    return dsHashInt(word, p.multiplier, p.addend);
}

aiQUERIES::~aiQUERIES() { Clear(); }

aiQUERIES::MAP::ITERATOR aiQUERIES::FindLive(MAP& map, const aiQUERY_KEY& key)
{
    MAP::ITERATOR it = map.Find(key);
    // Equal keys hash alike, so the walk can stop at the end of the bucket. It goes on past a
    // match whose unit is dead, since a live duplicate may follow.
    for (const int32_t bucket = it.Bucket(); it && it.Bucket() == bucket; ++it)
        if (aiQUERY_KEY_POLICY::Equal(it.Key(), key) && it.Key().ref.Get() == key.unit)
            return it;
    return MAP::ITERATOR();
}

void aiQUERIES::Update(float dt)
{
    for (MAP::ITERATOR it = m_active.begin(); it;) {
        // Taken before the entry can be erased, because the erased iterator cannot be advanced.
        MAP::ITERATOR next = it;
        ++next;
        aiQUERY* query = it.Value();
        if (query->timeToLive < 1e-6f || it.Key().ref.Get() == nullptr) {
            m_active.Erase(it);
            delete query;
        } else {
            query->Step();
        }
        it = next;
    }
    for (MAP::ITERATOR it = m_pending.begin(); it; ++it) {
        if (it.Key().ref.Get() == nullptr) {
            delete it.Value();
            continue;
        }
        it.Value()->Start();
        m_active.Insert(it.Key(), it.Value());
    }
    // Clear rather than DeleteValuesAndClear: each pointer here was either deleted above or is now
    // owned by m_active.
    m_pending.Clear();
    // Counting down last includes queries started in this update. With time 0 and dt 0.5, a query
    // starts at 1.0, drops to 0.5, is stepped once, reaches 0 and is destroyed in the third
    // update.
    for (MAP::ITERATOR it = m_active.begin(); it; ++it)
        m3dCountDown(it.Value()->timeToLive, dt);
}

void aiQUERIES::Clear()
{
    m_pending.DeleteValuesAndClear();
    m_active.DeleteValuesAndClear();
    m_nextDetached = aiQUERY_DETACHED;
}

bool aiQUERIES::HasNoQuery(const aiUNIT* unit, int32_t kind, int32_t parameter) const
{
    if (kind == aiQUERY_PATH_CDT)
        return true;
    const aiQUERY_KEY key = MakeKey(unit, kind, parameter);
    // The cast only obtains the iterators FindLive works with; neither map is changed.
    auto& self = const_cast<aiQUERIES&>(*this);
    return !FindLive(self.m_pending, key) && !FindLive(self.m_active, key);
}

bool aiQUERIES::Request(aiUNIT* unit, int32_t kind, int32_t parameter, std::unique_ptr<aiQUERY> query)
{
    // On refusal the unique_ptr still owns the query and destroys it.
    if (!unit || !query)
        return false;
    aiQUERY_KEY key = MakeKey(unit, kind, parameter);
    key.ref = dsWEAK_REF<aiUNIT>(unit);
    m_pending.Insert(key, query.release());
    return true;
}

bool aiQUERIES::IsReady(const aiUNIT* unit, int32_t kind, int32_t parameter) const
{
    auto& self = const_cast<aiQUERIES&>(*this);
    MAP::ITERATOR it = FindLive(self.m_active, MakeKey(unit, kind, parameter));
    return it && it.Value()->done;
}

std::unique_ptr<aiQUERY> aiQUERIES::TakeResult(const aiUNIT* unit, int32_t kind, int32_t parameter)
{
    MAP::ITERATOR it = FindLive(m_active, MakeKey(unit, kind, parameter));
    if (!it)
        return nullptr;
    std::unique_ptr<aiQUERY> query(it.Value());
    m_active.Erase(it);
    if (!query->done)
        query.reset();
    return query;
}

void aiQUERIES::DetachKind2(const aiUNIT* unit)
{
    auto isKind2 = [unit](const aiQUERY_KEY& key) { return key.unit == unit && key.kind == aiQUERY_TRAJECTORY; };
    // Raises the counter past numbers this unit already uses: with a detached parameter 1000004
    // present, the next is at least 1000005.
    for (MAP* map : {&m_pending, &m_active})
        for (MAP::ITERATOR it = map->begin(); it; ++it)
            if (isKind2(it.Key()) && it.Key().parameter >= m_nextDetached)
                m_nextDetached = it.Key().parameter + 1;
    // The older (active) queries take the lower numbers.
    for (MAP* map : {&m_active, &m_pending}) {
        // Entries are collected first and inserted after the walk, so the walk never meets its own
        // insertions. The copied keys keep their weak references.
        dsVECTOR<aiQUERY_KEY> keys;
        dsVECTOR<aiQUERY*> queries;
        for (MAP::ITERATOR it = map->begin(); it;) {
            MAP::ITERATOR next = it;
            ++next;
            if (isKind2(it.Key()) && it.Key().parameter < aiQUERY_DETACHED) {
                keys.Push(it.Key());
                queries.Push(it.Value());
                map->Erase(it);
            }
            it = next;
        }
        for (int32_t i = 0; i < keys.Count(); ++i) {
            keys[i].parameter = m_nextDetached++;
            map->Insert(keys[i], queries[i]);
        }
    }
}
