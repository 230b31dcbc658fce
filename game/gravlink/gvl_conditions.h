// The gravity link's controller conditions (registry "ctrl_conditions",
// parent "base"), each reaching the player's gravity link through the
// context item "ent_usable" (gvlFindGravlink):
//
//   gvl_target           a target: "gvl__request_tgt" answers a valid hit
//   gvl_target_ho        a wall target: "gvl__request_tgt_ho" answers one
//   gvl_force_drop_cond  the held object must go: no gravity link, no live
//                        visible target with a gravity property, or the
//                        gravity property says the user may hold it no
//                        longer
//   gvl_force_push_cond  the held object must be pushed: no gravity link;
//                        or, with "isCheckManipObstacles", the line from
//                        the attack focus to the held object blocked for
//                        one second without a break (the context variable
//                        "gvl_check_timer", -1 while clear)
//   gvl_can_push         the held object has reached its hold place and is
//                        no smart object's fatality victim
//
// Without a gravity link the first two and the last are false, the force
// conditions true.
//
// Main thread only.
#pragma once

#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_names.h"

class wpnGRAVLINK;

// The context variable of the key, owned by the context and made from
// `initial` on first use; null when the context has no slot for the key
// (its keys were registered after it was made).
template <class T>
T* gvlContextVariable(ctrlCONTEXT& context, const ctrlCONTEXT_KEY& key, const T& initial = T())
{
    if (auto* value = static_cast<T*>(context.GetOwnValue(key.index)))
        return value;
    auto* value = new T(initial);
    if (!context.SetOwnedValue(key, value, [](void* owned) { delete static_cast<T*>(owned); })) {
        delete value;
        return nullptr;
    }
    return value;
}

// The first gravity link of the context item "ent_usable"; null when none.
wpnGRAVLINK* gvlFindGravlink(const ctrlCONTEXT& context);

class gvlCOND_TARGET : public ctrlCONDITION_DESC {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};

class gvlCOND_TARGET_HO : public ctrlCONDITION_DESC {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};

class gvlCOND_FORCE_DROP : public ctrlCONDITION_DESC {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};

class gvlCOND_FORCE_PUSH : public ctrlCONDITION_DESC {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};

class gvlCOND_CAN_PUSH : public ctrlCONDITION_DESC {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};

// The seconds the obstacle rule waits (1).
inline constexpr float gvlOBSTACLE_TIME = 1.0f;
// One step of the obstacle rule: `timer` is the context variable; true when
// the push is due.
bool gvlObstacleStep(bool blocked, float dt, float& timer);

// Registers the five; true when there is no condition registry, false
// when one could not be registered.
bool gvlRegisterConditions();
