// The AI unit's behaviour stack (the "best" subsystem): the behaviours of
// the unit, the last pushed on top. The behaviour layer builds the
// behaviours themselves; the stack here keeps them, steps the top one,
// retires finished ones into the unit's retired-object list and answers the
// questions the unit core asks (busy, current behaviour id, text by key).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class aiUNIT;
struct aiDEATH_RECORD;

// An object a unit retires during its frame and destroys at its end.
class aiRETIRED {
public:
    virtual ~aiRETIRED() = default;
};

// A behaviour of the stack.
class aiBEHAVIOUR : public aiRETIRED {
public:
    enum : uint32_t { kFinished = 0x4 };
    // Its owner is dying.
    virtual void OnOwnerDying() {}
    // One step of its frame.
    virtual void Step() {}
    // A timer it owns fired.
    virtual void OnTimer(int32_t timer) { (void)timer; }
    // The answer for a text key; empty when it has none.
    virtual dsSTRING GetParam(const char* name) const
    {
        (void)name;
        return dsSTRING();
    }
    // A script call offered to the behaviours whose names start with the
    // prefix; whether this one handled it.
    virtual bool CallFuncOnce(const char* prefix, const char* function)
    {
        (void)prefix;
        (void)function;
        return false;
    }
    uint32_t flags = 0;
    int32_t id = -1;   // given by the stack at the push
};

// What a behaviour is set from: the death record, or a request naming a
// behaviour descriptor with its kind and priority words.
struct aiBEHAVIOUR_PARAMS {
    const aiDEATH_RECORD* death = nullptr;
    dsSTRING descriptor;
    int32_t kind = 0;
    int32_t priority = 0;
};

// The request kind and priority of the standard shoot parameters.
inline constexpr int32_t aiBHV_KIND_SHOOT = 18;
inline constexpr int32_t aiBHV_PRIORITY_SHOOT = 1;

class aiBHV_STACK {
public:
    // null: the NULL form, which refuses every request.
    explicit aiBHV_STACK(aiUNIT* unit = nullptr, bool null = false) : m_unit(unit), m_null(null) {}
    // Deletes its behaviours.
    virtual ~aiBHV_STACK();
    aiBHV_STACK(const aiBHV_STACK&) = delete;
    aiBHV_STACK& operator=(const aiBHV_STACK&) = delete;

    bool IsNull() const { return m_null; }
    // The top behaviour, unless it has finished, is told.
    virtual void OnOwnerDying();
    // Nothing in the full stack.
    virtual void OnOwnerDead(aiUNIT* unit) { (void)unit; }
    // Sets the behaviour the record describes. The behaviour layer builds
    // the behaviours; here a request naming a descriptor is accepted unless
    // the stack is the NULL one, and the record is kept. False when refused.
    virtual bool SetByParams(const aiBEHAVIOUR_PARAMS& params, int32_t mode);
    // The stack's per-frame step: the top behaviour's step; a finished top
    // behaviour is retired into the unit's retired-object list afterwards.
    virtual void Step();
    // Hands each fired timer {id, owner} to its owner behaviour.
    void DeliverTimer(int32_t timer, int32_t owner);
    // Busy: a behaviour that is not finished runs.
    virtual bool IsBusy() const;
    // The id of the running behaviour; -1 without one.
    int32_t CurrentId() const;
    // The running behaviour's answer for a text key; empty without one.
    dsSTRING GetParam(const char* name) const;
    // Offers the call to the behaviours that have not finished, from the
    // top down; whether one handled it.
    bool CallBhvFuncOnce(const char* prefix, const char* function);

    // The stack owns its behaviours; the last pushed is the top. Each gets
    // the next id.
    void Push(std::unique_ptr<aiBEHAVIOUR> behaviour);
    aiBEHAVIOUR* Top() const;
    int32_t GetSetCount() const { return m_setCount; }
    const aiDEATH_RECORD* GetLastDeath() const { return m_lastDeath; }
    const aiBEHAVIOUR_PARAMS& GetLastParams() const { return m_lastParams; }

private:
    aiUNIT* m_unit;
    bool m_null;
    dsVECTOR<aiBEHAVIOUR*> m_behaviours;   // owned
    int32_t m_setCount = 0;
    int32_t m_nextId = 0;
    const aiDEATH_RECORD* m_lastDeath = nullptr;
    aiBEHAVIOUR_PARAMS m_lastParams;
};
