/*
 * Carries cinematic starts and stops between machines as an actor name and turns them back into
 * calls on the system's instance. Small route functions decide whether a request stays local,
 * becomes a message or is dropped. Send packs the reference and gives it to the session's relay
 * or, without one, to the local dispatcher. The handlers then check the sender, find the target,
 * read the record back and resolve the actor on the receiving machine before they call the system.
 * One interface object serves the program and gets its id on first use.
 */
#include "engine/level/gs_vavozu.h"

#include <cstring>

#include "engine/level/gs_vavozu_sys.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"

dsSTRID gsVavozuActorRefKey()
{
    // Built once, on the first call. This file's name is part of the key, so renaming the file or
    // moving the function changes the key that both ends of the wire must share.
    static const dsSTRID key = mp::PackerKey("MP_VAVOZU_ACTOR_REF::actorName", dsStrFromSourceFile(__FILE__).CStr());
    return key;
}

void gsVavozuWriteActorRef(ds::BIT_STREAM& stream, const MP_VAVOZU_ACTOR_REF& ref)
{
    mp::PACKER_REGISTRY::Pack(gsVavozuActorRefKey(), stream, ref.actorName);
}

bool gsVavozuReadActorRef(ds::BIT_STREAM& stream, MP_VAVOZU_ACTOR_REF& ref)
{
    // Cleared first so that a reused reference cannot keep a pointer from an earlier message.
    ref.actor = nullptr;
    return mp::PACKER_REGISTRY::Unpack(gsVavozuActorRefKey(), stream, ref.actorName);
}

// Equality alone would accept a sender of -1 when the host's id is also -1; the range test rules
// that out.
bool gsVavozuAcceptsStart(int32_t sender, int32_t hostClient) { return sender >= 0 && sender == hostClient; }

bool gsVavozuAcceptsStop(int32_t sender, uint64_t activeClientMask)
{
    return (mpClientBit(sender) & activeClientMask) != 0;
}

gsVAVOZU_START_ROUTE gsVavozuStartRoute(bool started, bool isHost, bool synchronised)
{
    if (started)
        return gsVAVOZU_START_ROUTE::NONE;
    // Tested before isHost: in a synchronised context the host also starts by itself, and a
    // message from it would ask every machine for a second start.
    if (synchronised)
        return gsVAVOZU_START_ROUTE::START_LOCAL;
    return isHost ? gsVAVOZU_START_ROUTE::SEND_START : gsVAVOZU_START_ROUTE::NONE;
}

bool gsVavozuStopMatches(const dsSTRING& runningName, const dsSTRING& refName)
{
    return refName.Length() == 0 || refName == runningName.CStr();
}

gsVAVOZU_STOP_ROUTE gsVavozuStopRoute(bool running, bool canInterrupt, bool isForce, bool localCin)
{
    // isForce overrides only the interrupt lock, not the running test: a forced stop with nothing
    // running still gives NONE.
    if (!running || (!canInterrupt && !isForce))
        return gsVAVOZU_STOP_ROUTE::NONE;
    return localCin ? gsVAVOZU_STOP_ROUTE::STOP_LOCAL : gsVAVOZU_STOP_ROUTE::SEND_STOP;
}

// --- the sync interface --------------------------------------------------------------

namespace {

// The record of a payload, read back; false for a cut record.
bool ReadPayloadRef(const mpPAYLOAD& payload, MP_VAVOZU_ACTOR_REF& ref)
{
    ds::BIT_STREAM stream(payload.record.Data(), static_cast<uint32_t>(payload.record.Count()));
    return gsVavozuReadActorRef(stream, ref);
}

// The received reference with its actor resolved on this machine.
bool ResolveRef(const mpPAYLOAD& payload, gsVAVOZU_SYS& system, MP_VAVOZU_ACTOR_REF& ref)
{
    // False means only that the record was cut. A name for which the host finds no actor still
    // gives true, and the system receives the name with whatever ResolveActor returned.
    if (!ReadPayloadRef(payload, ref))
        return false;
    if (ref.actorName.Length() > 0 && system.GetHost())
        ref.actor = system.GetHost()->ResolveActor(ref.actorName);
    return true;
}

bool IsOwnMessage(int32_t sender) { return sender == mpENTITY_MAP::Get().GetLocalClientId(); }

bool HasRelay()
{
    const mpSESSION* session = mpDISPATCHER::Instance().GetSession();
    return session && session->HasRelay();
}

class START_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        const mpENTITY_MAP& map = mpENTITY_MAP::Get();
        // This machine's own start counts when no relay exists or when it is the host; with a
        // relay, a client's own start is refused. For another sender, host client 0 means that 0
        // is accepted and 2 is not.
        const bool accepted =
            IsOwnMessage(sender) ? (!HasRelay() || map.IsHost()) : gsVavozuAcceptsStart(sender, map.GetHostClientId());
        auto* system = static_cast<gsVAVOZU_SYS*>(iface.FindTarget(payload));
        MP_VAVOZU_ACTOR_REF ref;
        if (accepted && system && ResolveRef(payload, *system, ref))
            system->StartLocal(ref);
    }
};

class STOP_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        const bool accepted =
            IsOwnMessage(sender) || gsVavozuAcceptsStop(sender, mpENTITY_MAP::Get().GetJoinedClientMask());
        auto* system = static_cast<gsVAVOZU_SYS*>(iface.FindTarget(payload));
        MP_VAVOZU_ACTOR_REF ref;
        if (accepted && system && ResolveRef(payload, *system, ref))
            system->StopByRef(ref);
    }
};

class VAVOZU_INTERFACE final : public mpSYNC_INTERFACE {
public:
    VAVOZU_INTERFACE() : mpSYNC_INTERFACE("gsVAVOZU_SYS") {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask(); }
    // This machine's own messages count also without a session (its client
    // id is then -1 and in no mask).
    bool IsClientActive(int32_t client) override
    {
        return IsOwnMessage(client) || (GetActiveClientMask() & mpClientBit(client)) != 0;
    }
    // One target per machine: the system's instance.
    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    // Asked anew for each message, so no pointer to the system is held here; the handlers test the
    // result for null.
    void* FindTarget(const mpPAYLOAD&) override { return gsGetVavozuSys(); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override
    {
        RegisterMessage(gsVAVOZU_MSG_CINE_START, 2, &m_start, 1, "MP_VAVOZU_CINE_START");
        RegisterMessage(gsVAVOZU_MSG_CINE_STOP, 2, &m_stop, 1, "MP_VAVOZU_CINE_STOP");
    }

private:
    START_HANDLER m_start;
    STOP_HANDLER m_stop;
};

VAVOZU_INTERFACE gInterface;

void Send(int32_t index, const MP_VAVOZU_ACTOR_REF& ref)
{
    // Must come first: the call registers the interfaces if that has not happened yet. With a
    // negative id the message is dropped silently.
    const int32_t id = gsVavozuInterfaceId();
    if (id < 0)
        return;
    ds::BIT_STREAM stream(256);
    gsVavozuWriteActorRef(stream, ref);
    if (HasRelay()) {
        mpSendInterfaceRecord(~uint64_t(0), {id, nullptr}, index, stream.GetData(), stream.GetByteSize());
        return;
    }
    // No session carries it: this machine is the only one.
    const mpIFACE_MESSAGE* message = gInterface.GetMessage(index);
    if (!message || message->index[0] < 0)
        return;
    // The local path builds the payload itself: context type from PreparePayload, then the record,
    // resized before the copy so that the bytes have room.
    mpPAYLOAD payload;
    gInterface.PreparePayload(nullptr, payload);
    payload.record.Resize(static_cast<int32_t>(stream.GetByteSize()));
    std::memcpy(payload.record.Data(), stream.GetData(), stream.GetByteSize());
    mpDISPATCHER::Instance().DeliverLocal(message->index[0], payload);
}

}   // namespace

int32_t gsVavozuInterfaceId()
{
    // While the id is negative, every call tries the registration again; afterwards it is a plain
    // read.
    if (gInterface.GetId() < 0)
        mpDISPATCHER::Instance().RegisterAllInterfaces();
    return gInterface.GetId();
}

void gsVavozuSendStart(const MP_VAVOZU_ACTOR_REF& ref) { Send(gsVAVOZU_MSG_CINE_START, ref); }
void gsVavozuSendStop(const MP_VAVOZU_ACTOR_REF& ref) { Send(gsVAVOZU_MSG_CINE_STOP, ref); }
