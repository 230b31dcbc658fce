/*
 * Carries the event domain's messages between machines as packages. Send wraps an id and an
 * optional value in a MSG_PACKAGE, which is packed into one record and handed to the dispatcher;
 * on arrival the handler unpacks it, passes it to the world's domain through OnMessage and runs
 * that domain. With no session the packing is skipped and OnMessage is called directly. Write and
 * Read share one set of keys and must keep the same field order.
 */
#include "engine/mp/mp_sync_domain.h"

#include <cstdio>

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_message_data.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_world_sync.h"

namespace {

constexpr const char* kSyncDomainSource = "gs_mp_sync_domain";

struct SYNC_DOMAIN_KEYS {
    dsSTRID package = mp::PackerKey("MSG_PACKAGE", kSyncDomainSource);
    dsSTRID id = mp::PackerKey("MSG_PACKAGE::id", kSyncDomainSource);
    dsSTRID typeId = mp::PackerKey("msgPackageTypeId", kSyncDomainSource);
};

const SYNC_DOMAIN_KEYS& SyncDomainKeys()
{
    // A function-local static, so PackerKey runs on the first call and not during static
    // initialisation, and Write and Read get identical keys.
    static const SYNC_DOMAIN_KEYS keys;
    return keys;
}

// Hands the package to the local domain, then lets it run what it got.
class SYNC_DOMAIN_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* world = static_cast<mpENTITY_MAP*>(iface.FindTarget(payload));
        if (!world)
            return;
        mpMANAGED_EVENT_DOMAIN& domain = world->GetEventDomain();
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        MSG_PACKAGE package;
        // The order matters: an inactive world ends the test before the package is read. Each
        // failure counts one drop on the world and one on the domain, and OnMessage is not
        // reached.
        if (!world->IsSyncActive() || !package.Read(stream) || !package.id.IsValid()) {
            world->CountWorldDrop();
            domain.CountDrop();
            return;
        }
        // Empty data becomes a null pointer, mirroring Send, where a null payload leaves the data
        // empty.
        domain.OnMessage(sender, package.id, package.data.IsEmpty() ? nullptr : &package.data);
        mpRunWorldDomain(*world);
    }
};

class SYNC_DOMAIN_INTERFACE final : public mpSYNC_INTERFACE {
public:
    SYNC_DOMAIN_INTERFACE() : mpSYNC_INTERFACE("SYNC_DOMAIN") {}
    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    void* FindTarget(const mpPAYLOAD&) override { return &mpENTITY_MAP::Get(); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override
    {
        // Static because RegisterMessage is given its address, which has to outlive this call.
        static SYNC_DOMAIN_HANDLER handler;
        RegisterMessage(0, 2, &handler, 1, "DOMAIN_MESSAGE");
        mpRecordType<MSG_PACKAGE>();
    }
};

}   // namespace

void MSG_PACKAGE::Write(ds::BIT_STREAM& stream) const
{
    const SYNC_DOMAIN_KEYS& keys = SyncDomainKeys();
    mp::PACKER_REGISTRY::BeginWriteStruct(keys.package, stream);
    // An invalid id travels as empty text, which Read refuses.
    mp::PACKER_REGISTRY::PackStringField(keys.id, stream, dsSTRING(id.IsValid() ? id.GetStr() : ""));
    mpWriteMessageData(stream, data, keys.typeId);
    mp::PACKER_REGISTRY::EndWriteStruct(keys.package, stream);
}

bool MSG_PACKAGE::Read(ds::BIT_STREAM& stream)
{
    const SYNC_DOMAIN_KEYS& keys = SyncDomainKeys();
    // Remembered so that the closing loop ends only the structures opened here and leaves those of
    // an enclosing reader open.
    const int depth = mp::PACKER_REGISTRY::GetReadDepth();
    bool ok = mp::PACKER_REGISTRY::BeginReadStruct(keys.package, stream);
    dsSTRING text;
    ok = ok && mp::PACKER_REGISTRY::UnpackStringField(keys.id, stream, text) && text.Length() > 0;
    ok = ok && mpReadMessageData(stream, data, keys.typeId);
    // Close every structure this read opened, even after a failure.
    while (mp::PACKER_REGISTRY::GetReadDepth() > depth)
        ok = mp::PACKER_REGISTRY::EndReadStruct(keys.package, stream) && ok;
    // Tested after the structures are closed, so an overrun while closing them fails the package
    // as well.
    ok = ok && !stream.IsOverflow();
    if (ok) {
        // The id is set only on success; a failure clears both fields, so the caller is not left
        // with a half-read package.
        id = dsSTRID(text.CStr());
    } else {
        id = dsSTRID();
        data.Clear();
    }
    return ok;
}

std::string mpSyncDomainPackageName(const MSG_PACKAGE& package)
{
    std::string name = package.id.IsValid() ? package.id.GetStr() : "";
    // A DOMAIN_MSG is tried first, then a DOMAIN_EVENT. With outer id A and inner id B the name is
    // A-B; without a valid inner id it stays A.
    const DOMAIN_MSG* inner = ds_data::dsDATA_TYPE_IMPL<mpRECORD<DOMAIN_MSG>>::RecordOf(package.data);
    if (!inner)
        inner = ds_data::dsDATA_TYPE_IMPL<mpRECORD<DOMAIN_EVENT>>::RecordOf(package.data);
    if (inner && inner->id.IsValid())
        name += std::string("-") + inner->id.GetStr();
    return name;
}

mpSYNC_INTERFACE& mpSyncDomainInterface()
{
    static SYNC_DOMAIN_INTERFACE iface;
    return iface;
}

int32_t mpSyncDomainIndex()
{
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    mpSYNC_INTERFACE* iface = &mpSyncDomainInterface();
    // Searched by address on each call, so a dispatcher that already holds the interface does not
    // get it twice.
    for (int32_t i = 0; i < dispatcher.GetInterfaceCount(); ++i)
        if (dispatcher.GetInterface(i) == iface)
            return i;
    return dispatcher.AddInterface(iface);
}

int mpSendDomainPackage(uint32_t mask, const MSG_PACKAGE& package)
{
    if (!mask)
        return 0;
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
    package.Write(stream);
    // The stream is bounded by mpPAYLOAD_MAX_RECORD, so too large a package shows up here as
    // overflow and is withheld whole instead of being sent cut short.
    if (stream.IsOverflow()) {
        std::fprintf(stderr, "mp: domain message %s does not fit a record; not sent\n",
                     mpSyncDomainPackageName(package).c_str());
        return 0;
    }
    const mpTARGET target{mpSyncDomainInterface().GetId(), nullptr};
    mpSendInterfaceRecord(mask, target, 0, stream.GetData(), stream.GetByteSize());
    return 1;
}

void mpSYNC_DOMAIN::Send(const uint64_t* mask, dsSTRID id, const dsDATA* payload)
{
    // Clients 32 and above are cut off here: with only bit 32 set, low is 0 and nothing is sent.
    const uint32_t low = uint32_t(*mask & 0xFFFFFFFFu);
    if (!low)
        return;
    // Without a session (a local game) only this machine is reached.
    if (!mpDISPATCHER::Instance().GetSession()) {
        const int32_t own = GetLocalClient();
        // The range test keeps the shift defined. With low = 0x5, client 2 gives 0x5 >> 2 = 1 and
        // is reached; client 1 gives 2, whose lowest bit is 0, and is not.
        if (own >= 0 && own < 32 && ((low >> own) & 1u))
            OnMessage(own, id, payload);
        return;
    }
    MSG_PACKAGE package;
    package.id = id;
    if (payload)
        package.data = *payload;
    // Adds 0 or 1, so a package refused for its size is not counted.
    m_sent += uint64_t(mpSendDomainPackage(low, package));
}

int32_t mpSYNC_DOMAIN::GetLocalClient() const
{
    // An index given to Reset wins over the world's; with no world the stored value is the answer,
    // -1 by default.
    if (m_localClient >= 0 || !m_world)
        return m_localClient;
    return m_world->GetLocalClientId();
}

void mpSYNC_DOMAIN::Reset(int32_t localClient)
{
    // Qualified because this class's Reset hides the base's.
    mpMANAGED_EVENT_DOMAIN::Reset();
    m_localClient = localClient;
}
