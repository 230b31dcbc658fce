// The game-information property's multiplayer side: the interface
// "propGAME_INFO" with the message "MP_SET_TEAM_ID".
#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/mp_owner_interface.h"
#include "engine/props/prop_game_info.h"

namespace {

// Both the writer and the reader below fetch their key here, so the two sides of the message
// cannot drift apart. The static builds it on the first call and keeps it.
dsSTRID TeamPackerKey()
{
    static const dsSTRID key = mp::PackerKey("MP_SET_TEAM_ID_REC::team", "prop_game_info");
    return key;
}

class SET_TEAM_HANDLER final : public mpMSG_HANDLER {
public:
    // A record without a target, or one that does not unpack, is dropped and the team stays as it
    // was. The value goes in through SetTeam, not SetTeamID, so handling a message never sends
    // another one.
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* target = static_cast<propGAME_INFO*>(iface.FindTarget(payload));
        dsSTRID team;
        if (target && propReadSetTeamRecord(payload.record.Data(), uint32_t(payload.record.Count()), team))
            target->SetTeam(team);
    }
};

class GAME_INFO_INTERFACE final : public mpOWNER_INTERFACE<propGAME_INFO> {
public:
    GAME_INFO_INTERFACE() : mpOWNER_INTERFACE("propGAME_INFO", propGetKindMask(propKIND_GAME_INFO)) {}

    void RegisterMessages() override
    {
        static SET_TEAM_HANDLER setTeam;
        RegisterMessage(propGAME_INFO_MSG_SET_TEAM_ID, 2, &setTeam, 1, "MP_SET_TEAM_ID");
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gGameInfoInterfaceAtStart = propGameInfoInterface();

}   // namespace

mpSYNC_INTERFACE& propGameInfoInterface()
{
    static GAME_INFO_INTERFACE iface;
    return iface;
}

void propWriteSetTeamRecord(ds::BIT_STREAM& stream, dsSTRID team)
{
    mp::PACKER_REGISTRY::PackStrId(TeamPackerKey(), stream, team);
}

// Unpacks into a local first: on a failed unpack or an overflow the caller's team keeps its old
// value.
bool propReadSetTeamRecord(const uint8_t* bytes, uint32_t size, dsSTRID& team)
{
    ds::BIT_STREAM stream(bytes, size);
    dsSTRID read;
    if (!mp::PACKER_REGISTRY::UnpackStrId(TeamPackerKey(), stream, read) || stream.IsOverflow())
        return false;
    team = read;
    return true;
}

// Sending is held while the owner has neither an owner reference nor a syncable entity. That state
// is reported once per property, since the flag is not cleared here; the hold itself is worked out
// anew on each call.
bool propGAME_INFO::IsMpSendHeld()
{
    iaIACTOR* owner = GetOwner();
    if (!mpFindOwnerRef(owner) && !mpFindSyncableEntity(owner)) {
        if (!m_missingIdentityReported)
            mpReportMissingIdentity(owner);
        m_missingIdentityReported = true;
        return true;
    }
    return mpIsSendHeld(owner);
}

// An entity that is missing or not hosted here takes the team directly. For a hosted one this
// method only sends, and the value is set when SET_TEAM_HANDLER handles the record.
void propGAME_INFO::SetTeamID(dsSTRID team)
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    if (!entity || !entity->IsHostedHere()) {
        SetTeam(team);
        return;
    }
    // Every client; client 0 alone while this machine has no client index.
    const uint64_t mask = mpENTITY_MAP::Get().GetLocalClientId() == -1 ? mpClientBit(0) : ~uint64_t(0);
    const char* text = team.IsValid() ? team.GetStr() : "";
    // Sized from the text plus 8, so "blue" asks for 12.
    ds::BIT_STREAM stream(uint32_t(8 + std::strlen(text)));
    propWriteSetTeamRecord(stream, team);
    // On overflow nothing is sent and the team is not changed.
    if (stream.IsOverflow())
        return;
    mpSYNC_INTERFACE& iface = propGameInfoInterface();
    mpSendInterfaceRecord(mask, mpTARGET{iface.GetId(), this}, propGAME_INFO_MSG_SET_TEAM_ID, stream.GetData(),
                          stream.GetByteSize());
}
