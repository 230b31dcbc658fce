#include "engine/level/gs_vavozu.h"

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_packer_registry.h"

dsSTRID gsVavozuActorRefKey()
{
    static const dsSTRID key = mp::PackerKey("MP_VAVOZU_ACTOR_REF::actorName", dsStrFromSourceFile(__FILE__).CStr());
    return key;
}

void gsVavozuWriteActorRef(ds::BIT_STREAM& stream, const MP_VAVOZU_ACTOR_REF& ref)
{
    mp::PACKER_REGISTRY::Pack(gsVavozuActorRefKey(), stream, ref.actorName);
}

bool gsVavozuReadActorRef(ds::BIT_STREAM& stream, MP_VAVOZU_ACTOR_REF& ref)
{
    ref.actor = nullptr;
    return mp::PACKER_REGISTRY::Unpack(gsVavozuActorRefKey(), stream, ref.actorName);
}

bool gsVavozuAcceptsStart(int32_t sender, int32_t hostClient) { return sender >= 0 && sender == hostClient; }

bool gsVavozuAcceptsStop(int32_t sender, uint64_t activeClientMask)
{
    return (mpClientBit(sender) & activeClientMask) != 0;
}

gsVAVOZU_START_ROUTE gsVavozuStartRoute(bool started, bool isHost, bool synchronised)
{
    if (started)
        return gsVAVOZU_START_ROUTE::NONE;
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
    if (!running || (!canInterrupt && !isForce))
        return gsVAVOZU_STOP_ROUTE::NONE;
    return localCin ? gsVAVOZU_STOP_ROUTE::STOP_LOCAL : gsVAVOZU_STOP_ROUTE::SEND_STOP;
}
