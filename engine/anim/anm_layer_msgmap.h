// Message maps of the runtime layers' components: per component type, the
// handlers registered under each message type. A message is a change of
// the body set (objBODY_SET_CHANGE, anm_body_set_change.h); its type id is
// its change kind, from the one program-wide counter of change kinds.
//
// A map holds one entry per (message type, handler): registering the same
// handler again for a type adds nothing, so a handler set registered by
// several layer kinds runs once per dispatch. Dispatch calls a type's
// handlers from the most recently registered to the oldest; a type
// without handlers does nothing.
//
// Registration happens at start-up on the main thread; afterwards the maps
// are only read, from the thread that updates the animated instance.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_set_change.h"
#include "engine/ds/ds_hash_map.h"

// The message type id of message class MESSAGE: taken on first use, fixed
// for the rest of the run, never shared by two classes.
template <class MESSAGE>
int16_t animMsgTypeId()
{
    return int16_t(objBodySetChangeKind<MESSAGE>());
}

// One handler: unpacks the message and calls its component; sets or clears
// bit 0 of the result word as its message defines.
template <class COMPONENT>
struct animMSG_HANDLER {
    using FUNCTION = void (*)(COMPONENT& component, const objBODY_SET_CHANGE& message, uint32_t& result);

    FUNCTION function = nullptr;

    void Call(COMPONENT& component, const objBODY_SET_CHANGE& message, uint32_t& result) const
    {
        function(component, message, result);
    }
};

template <class COMPONENT>
class animMSG_MAP {
public:
    using HANDLER = animMSG_HANDLER<COMPONENT>;

    animMSG_MAP() = default;
    animMSG_MAP(const animMSG_MAP&) = delete;
    animMSG_MAP& operator=(const animMSG_MAP&) = delete;
    ~animMSG_MAP() { m_table.Destroy(); }

    // Adds the handler under the type unless it is there already; a null
    // function adds nothing.
    void Register(int16_t type, typename HANDLER::FUNCTION function)
    {
        if (!function)
            return;
        for (auto it = m_table.Find(type); it; it.NextSameKey())
            if (it.Value().function == function)
                return;
        m_table.Insert(type, HANDLER{function});
    }

    // Calls every handler of the message's type with the same arguments.
    void Dispatch(COMPONENT& component, const objBODY_SET_CHANGE& message, uint32_t& result)
    {
        for (auto it = m_table.Find(int16_t(message.GetKind())); it; it.NextSameKey())
            it.Value().Call(component, message, result);
    }

    // The entries registered, over every type.
    int32_t Count() const { return m_table.Count(); }

private:
    dsHASH_MULTIMAP<int16_t, HANDLER> m_table;
};
