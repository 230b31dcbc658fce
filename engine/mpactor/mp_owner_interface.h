// mpOWNER_INTERFACE<T>: the sync interface of a property type T whose
// messages are addressed through the property's owner, as most
// properties' are: variant 1 (an extended context: the owner reference's
// id and slot) when the owner has an owner reference, else variant 0 (the
// owner's network entity id); a received message's target is the first
// property of T's class mask found under that context
// (mpFindContextTarget). Every joined client is active; a property whose
// owner cannot be addressed sends nothing (T::IsMpSendHeld).
//
// T provides `GetOwner()` and `IsMpSendHeld()`. A derived interface gives
// its name and registers its messages; it may narrow any answer.
#pragma once

#include <cstdint>

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/os/ds_class_mask.h"

template <class T>
class mpOWNER_INTERFACE : public mpSYNC_INTERFACE {
public:
    // `mask` is a class mask that outlives the interface (a kind's or a
    // description's static mask).
    mpOWNER_INTERFACE(const char* name, const dsCLASS_MASK& mask) : mpSYNC_INTERFACE(name), m_mask(mask) {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask(); }
    bool IsClientActive(int32_t client) override { return mpENTITY_MAP::Get().IsClientJoined(client); }
    bool SkipSend(void* object) override { return static_cast<T*>(object)->IsMpSendHeld(); }
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        return mpPrepareActorPayload(static_cast<T*>(object)->GetOwner(), payload);
    }
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        return dynamic_cast<T*>(mpFindContextTarget(payload, m_mask));
    }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        return variant > 0 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }

private:
    const dsCLASS_MASK& m_mask;
};
