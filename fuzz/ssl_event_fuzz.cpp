// Fuzz target for synchronised script events from the wire: any input is
// read as the record of "MP_SSL_EVENT" (event name and named list) and of
// "MP_SSL_EVENT2" (event name and value list), bare and behind an entity
// context, and is then received as both messages of the entities' event
// interface "prop_syncable_entity" and of "SSL_SYNC_OBJECT", addressed to
// an entity with a script (its methods "Ping" and "Meet") on a machine of
// an in-process session. Nothing may touch memory outside the buffer, a
// record that reads writes again and reads back with the same name and
// entry count, and after every received event "SyncContext" is unset again.
#include <cstdint>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "fuzz/fuzz_check.h"

namespace {

using tvxfuzz::Check;

constexpr int32_t kSslEventFuzzEntityId = 0x00000005;
constexpr int32_t kSslEventFuzzStateId = 0x00000042;

// The entity's class: a network identity and two methods that keep what
// they were handed.
constexpr const char* kSslEventFuzzClass =
    "properties {\n id { type = \"prop_syncable_entity\" }\n}\n"
    "#ssl_begin\n"
    "var pings : int\nvar heard : string\nvar met : object\n"
    "func Ping(a : int = 0, b : string = \"-\")\n  pings := pings + 1 + a\n  heard := b\nend\n"
    "func Meet(who : object = null)\n  met := who\nend\n"
    "#ssl_end\n";

// A replicated state that is no entity, whose events go to the entity's
// script object.
class SSL_EVENT_FUZZ_STATE final : public mpSYNC_STATE, public mpSCRIPT_EVENT_TARGET {
public:
    sslOBJ_REF GetScriptObject() const override { return object; }
    sslOBJ_REF object;
};

struct SSL_EVENT_FUZZ_WORLD {
    mpLOOPBACK_SESSION session;
    mpMACHINE machine;
    mpSYNC_RECORD record;
    SSL_EVENT_FUZZ_STATE state;
    int32_t messages[4] = {-1, -1, -1, -1};
    int32_t syncContext = -1;
};

SSL_EVENT_FUZZ_WORLD& SslEventFuzzWorld()
{
    static SSL_EVENT_FUZZ_WORLD* world = [] {
        dsDataRuntimeInit();
        if (!dsEVENT_MGR::IsCreated())
            Check(dsEVENT_MGR::Create());
        iaMANAGER::Get().Init();
        sslGetSystem()->Init();
        psLoaderCreate();
        Check(iaRegisterActorClasses());
        Check(entRegisterEntityClasses());
        Check(propRegisterSyncable());
        mpSslSyncObjectInterface();
        BRAND_KIND* brand = iaGetActorBrand();
        Check(brand != nullptr);
        Check(brand->DeriveDesc("fz_ssl_target", "entity",
                                psLOADER::Get()->ParseText(dsSTRING(kSslEventFuzzClass), "fuzz", "", "mem")) !=
              nullptr);
        auto* made = new SSL_EVENT_FUZZ_WORLD();
        Check(made->session.Join(made->machine, 0, true));
        mpMACHINE_SCOPE scope(made->machine);
        iaIACTOR* actor = iaCreateActorByClass("fz_ssl_target");
        Check(actor != nullptr);
        actor->SetName(dsSTRING("target"));
        Check(iaMANAGER::Get().StartObject(actor, 0));
        auto* entity = dynamic_cast<entENTITY*>(actor);
        Check(entity != nullptr && !entity->GetSslObj().IsNull());
        made->record.netId = kSslEventFuzzEntityId;
        made->record.entity = entity;
        Check(mpENTITY_MAP::Get().Register(&made->record));
        made->state.netId = kSslEventFuzzStateId;
        made->state.object = entity->GetSslObj();
        Check(mpENTITY_MAP::Get().Register(&made->state));
        const char* names[4] = {"prop_syncable_entity:MP_SSL_EVENT", "prop_syncable_entity:MP_SSL_EVENT2",
                                "SSL_SYNC_OBJECT:MP_SSL_EVENT", "SSL_SYNC_OBJECT:MP_SSL_EVENT2"};
        mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
        for (int i = 0; i < 4; ++i) {
            const int32_t index = dispatcher.FindIndexByName(names[i]);
            Check(index >= 0);
            made->messages[i] = dispatcher.GetEntry(index)->globalId;
        }
        made->syncContext = dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true);
        return made;
    }();
    return *world;
}

void ReadEvents(const dsVECTOR<uint8_t>& record)
{
    dsSTRID name;
    dsVECTOR_PARAM_LIST params;
    if (mpReadSslEventRecord(record, name, params)) {
        dsVECTOR<uint8_t> again;
        if (mpWriteSslEventRecord(name.IsValid() ? name.GetStr() : "", params, again)) {
            dsSTRID nameBack;
            dsVECTOR_PARAM_LIST back;
            Check(mpReadSslEventRecord(again, nameBack, back));
            Check(nameBack == name && back.Count() == params.Count());
        }
    }
    dsREF_VECTOR values;
    if (mpReadSslEventValuesRecord(record, name, values)) {
        dsVECTOR<uint8_t> again;
        if (mpWriteSslEventValuesRecord(name.IsValid() ? name.GetStr() : "", values, again)) {
            dsSTRID nameBack;
            dsREF_VECTOR back;
            Check(mpReadSslEventValuesRecord(again, nameBack, back));
            Check(nameBack == name && back.GetCount() == values.GetCount());
        }
    }
}

int SslEventFuzzPings(const SSL_EVENT_FUZZ_WORLD& world)
{
    dsDATA value;
    int pings = 0;
    Check(world.state.object.GetVarByName(dsSTRID("pings"), value).IsOk() && value.GetInt(pings, dsCONV_EXPLICIT));
    return pings;
}

// The record received as each of the four messages, under the id its
// interface resolves (and an id that names nothing). The bare name "Ping"
// runs the method once for each message.
void ReceiveEvents(SSL_EVENT_FUZZ_WORLD& world, const dsVECTOR<uint8_t>& record)
{
    mpMACHINE_SCOPE scope(world.machine);
    const int before = SslEventFuzzPings(world);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    for (int i = 0; i < 4; ++i)
        for (const int32_t netId : {i < 2 ? kSslEventFuzzEntityId : kSslEventFuzzStateId, int32_t(0x00000099)}) {
            mpPAYLOAD payload;
            payload.contextType = mpCONTEXT_TYPE::UID;
            payload.netId = netId;
            payload.record = record;
            dispatcher.OnReceive(0, world.messages[i], payload, 0);
            dsDATA context;
            Check(!dsEVENT_MGR::GetVarCopy(world.syncContext, context) || context.IsEmpty());
        }
    const uint8_t ping[] = {4, 'P', 'i', 'n', 'g'};
    if (record.Count() == 5 && std::memcmp(record.Data(), ping, 5) == 0)
        Check(SslEventFuzzPings(world) == before + 4);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SSL_EVENT_FUZZ_WORLD& world = SslEventFuzzWorld();
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    dsVECTOR<uint8_t> record;
    for (uint32_t i = 0; i < bytes; ++i)
        record.Push(data[i]);
    ReadEvents(record);
    ReceiveEvents(world, record);
    ds::BIT_STREAM stream(data, bytes);
    mpPAYLOAD payload;
    if (mpReadPayload(stream, mpCONTEXT_TYPE::UID, payload))
        ReadEvents(payload.record);
    return 0;
}
