/*
 * Carries six of the co-op helper operations between machines as messages of one synchronised
 * interface. On the sending side a small record is packed into a bit stream and sent to a mask of
 * clients under the helper object's interface id. On the receiving side the handler of the
 * message's index passes the raw bytes to droSslHelpersApply, which unpacks them and runs the
 * matching player operation on this machine's characters. Both directions need the helper object:
 * until droSslHelpersCreateObject has run, and again after droSslHelpersDestroyObject, messages
 * are silently dropped.
 */
#include "game/coop/dro_ssl_helpers_mp.h"

#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_record_type.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/online/gs_player_list.h"
#include "game/coop/dro_ssl_helpers.h"

namespace {

// --- record fields ---------------------------------------------------------------

// The key of a record field: "RECORD::field" of this source.
dsSTRID SslHelpersKey(const char* field) { return mp::PackerKey(field, "dro_ssl_helpers"); }

// The longest text the string packer carries whole.
constexpr int32_t kSslHelpersTextMax = 65535;

bool SslHelpersPackText(ds::BIT_STREAM& stream, const char* field, const dsSTRING& text)
{
    // A longer text is refused before anything of it is written. Fields packed earlier stay in the
    // stream, so after a false the caller has to discard the whole stream, as SslHelpersSend does.
    if (text.Length() > kSslHelpersTextMax)
        return false;
    mp::PACKER_REGISTRY::Pack(SslHelpersKey(field), stream, text);
    return !stream.IsOverflow();
}

bool SslHelpersUnpackText(ds::BIT_STREAM& stream, const char* field, dsSTRING& out)
{
    return mp::PACKER_REGISTRY::Unpack(SslHelpersKey(field), stream, out);
}

// A read that failed leaves the record as new.
template <class RECORD>
bool SslHelpersReadResult(RECORD& record, bool ok)
{
    // The Read methods fill the record's own fields one after another. Without this reset, a
    // record that breaks off at slot3 would keep the received slot1 and slot2 beside a default
    // slot3.
    if (!ok)
        record = RECORD();
    return ok;
}

// --- value types -----------------------------------------------------------------

template <class T>
class SSL_HELPERS_TYPE final : public dsRECORD_TYPE<T> {
public:
    const char* GetTypeName() const override { return "__MP_DATA_WRAPPER__"; }
    void ToText(dsSTRING& out, const void*) const override { out = dsSTRING("undef"); }
};

dsIMMORTAL<SSL_HELPERS_TYPE<WPN_LIST_DATA>> gSslHelpersWpnListType;
dsIMMORTAL<SSL_HELPERS_TYPE<POS_DATA>> gSslHelpersPosType;
dsIMMORTAL<SSL_HELPERS_TYPE<MUTE_DATA>> gSslHelpersMuteType;
dsIMMORTAL<SSL_HELPERS_TYPE<droAIM_DATA>> gSslHelpersAimType;

template <class T>
const dsDATA_TYPE& SslHelpersRegistered(dsIMMORTAL<SSL_HELPERS_TYPE<T>>& type)
{
    // The static belongs to one instantiation of the template, so each record type gets its index
    // once, on the first request for it, and later calls only return the object.
    static const int index = dsAssignTypeIndex(type.object);
    (void)index;
    return type.object;
}

// --- the helper object and the interface -------------------------------------------

droSSL_HELPERS_OBJ* gSslHelpersObject = nullptr;

// Every message: its target is the helper object; without one (the
// functions are not registered yet) the message is dropped.
class SSL_HELPERS_HANDLER final : public mpMSG_HANDLER {
public:
    explicit SSL_HELPERS_HANDLER(int32_t index) : m_index(index) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        if (!iface.FindTarget(payload))
            return;
        // The result is ignored: a message that cannot be applied, for instance because its record
        // is cut short or no player is listed, has no further effect here.
        droSslHelpersApply(m_index, payload.record.Data(), uint32_t(payload.record.Count()));
    }

private:
    int32_t m_index;
};

class SSL_HELPERS_INTERFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    SSL_HELPERS_INTERFACE() : mpSTATIC_SYNC_INTERFACE("DRO_SSL_HELPERS") {}

    // The other clients that joined, in 32 bits.
    uint64_t GetActiveClientMask() override
    {
        // With clients 0, 1 and 2 joined and client 1 local, the bits of 0 and 2 remain.
        const mpENTITY_MAP& network = mpENTITY_MAP::Get();
        return network.GetJoinedClientMask() & ~mpClientBit(network.GetLocalClientId()) & 0xFFFFFFFFu;
    }
    bool IsClientActive(int32_t client) override { return mpENTITY_MAP::Get().IsClientJoined(client); }
    void* FindTarget(const mpPAYLOAD&) override { return gSslHelpersObject; }
    void RegisterMessages() override
    {
        static const struct {
            int32_t index;
            const char* name;
        } kSslHelpersMessages[] = {
            {droMP_SETUP_PLR_WEAPONS, "MP_SETUP_PLR_WEAPONS"}, {droMP_SHOW_PLAYERS, "MP_SHOW_PLAYERS"},
            {droMP_HIDE_PLAYERS, "MP_HIDE_PLAYERS"},           {droMP_PLR_TRANSPORT, "MP_PLR_TRANSPORT"},
            {droMP_PLR_SET_AIMABLE, "MP_PLR_SET_AIMABLE"},     {droMP_PLR_ENTER_SO, "MP_PLR_ENTER_SO"},
        };
        // The index serves as message number and as position in m_handlers alike, so the droMP_
        // values in the table must stay within the array's bounds.
        for (const auto& message : kSslHelpersMessages)
            RegisterMessage(message.index, 2, &m_handlers[message.index], 1, message.name);
    }

private:
    // Each handler must hold its own position as its index, because that number picks the case in
    // droSslHelpersApply. A new message needs an entry here, a row in the table above and a case
    // there.
    SSL_HELPERS_HANDLER m_handlers[droMP_SSL_HELPERS_COUNT] = {
        SSL_HELPERS_HANDLER(0), SSL_HELPERS_HANDLER(1), SSL_HELPERS_HANDLER(2),
        SSL_HELPERS_HANDLER(3), SSL_HELPERS_HANDLER(4), SSL_HELPERS_HANDLER(5),
    };
};

// Sends message `index` with the record's bytes (none for a null record).
template <class RECORD>
void SslHelpersSend(int32_t index, const RECORD* record)
{
    droSSL_HELPERS_OBJ* helpers = droSslHelpersObject();
    const uint64_t mask = droSslHelpersRecipients();
    // An empty mask ends the call before anything is packed.
    if (!helpers || mask == 0)
        return;
    const int32_t id = helpers->GetInterfaceId();
    if (id < 0)
        return;
    const mpTARGET target{id, nullptr};
    // A message without a record takes a separate call and reaches the receiver's switch with
    // nothing to unpack.
    if (!record) {
        mpSendInterfaceMessage(mask, target, index);
        return;
    }
    // The stream bounds the record as a whole. Texts that each pass the length check can still
    // overflow it together, and then nothing is sent rather than a truncated record.
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
    if (!record->Write(stream) || stream.IsOverflow())
        return;
    mpSendInterfaceRecord(mask, target, index, stream.GetData(), stream.GetByteSize());
}

// A placement a transport can reach: an instance, or a node of one.
bool SslHelpersPlacementExists(const dsSTRING& name)
{
    gsOBJ_PATH path;
    m3dMATR matrix;
    // The order matters: the path has to resolve before its matrix can be asked for, and an empty
    // name is turned away before either.
    return !name.IsEmpty() && path.SetByPath(name.CStr()) && path.GetMatrix(matrix);
}

}   // namespace

// --- records -------------------------------------------------------------------------

bool WPN_LIST_DATA::Write(ds::BIT_STREAM& stream) const
{
    // The order of the fields is the format of the message. Read must take them in the same order,
    // and both sides have to change together.
    if (!SslHelpersPackText(stream, "WPN_LIST_DATA::slot1", slot1) ||
        !SslHelpersPackText(stream, "WPN_LIST_DATA::slot2", slot2) ||
        !SslHelpersPackText(stream, "WPN_LIST_DATA::slot3", slot3))
        return false;
    mp::PACKER_REGISTRY::PackBool(stream, isGiveGrenade);
    return !stream.IsOverflow();
}

bool WPN_LIST_DATA::Read(ds::BIT_STREAM& stream)
{
    // The chain stops at the first field that fails, so no later field is read from a wrong
    // position in the stream.
    const bool ok = SslHelpersUnpackText(stream, "WPN_LIST_DATA::slot1", slot1) &&
                    SslHelpersUnpackText(stream, "WPN_LIST_DATA::slot2", slot2) &&
                    SslHelpersUnpackText(stream, "WPN_LIST_DATA::slot3", slot3) &&
                    mp::PACKER_REGISTRY::UnpackBool(stream, isGiveGrenade);
    return SslHelpersReadResult(*this, ok);
}

bool POS_DATA::Write(ds::BIT_STREAM& stream) const { return SslHelpersPackText(stream, "POS_DATA::posId", posId); }

bool POS_DATA::Read(ds::BIT_STREAM& stream)
{
    return SslHelpersReadResult(*this, SslHelpersUnpackText(stream, "POS_DATA::posId", posId));
}

bool MUTE_DATA::Write(ds::BIT_STREAM& stream) const
{
    if (!SslHelpersPackText(stream, "MUTE_DATA::vo", vo))
        return false;
    mp::PACKER_REGISTRY::PackBool(stream, isMuteOther);
    mp::PACKER_REGISTRY::PackFloat(SslHelpersKey("MUTE_DATA::muteTime"), stream, muteTime);
    mp::PACKER_REGISTRY::PackBool(stream, isSubtitles);
    return !stream.IsOverflow();
}

bool MUTE_DATA::Read(ds::BIT_STREAM& stream)
{
    const bool ok = SslHelpersUnpackText(stream, "MUTE_DATA::vo", vo) &&
                    mp::PACKER_REGISTRY::UnpackBool(stream, isMuteOther) &&
                    mp::PACKER_REGISTRY::UnpackFloat(SslHelpersKey("MUTE_DATA::muteTime"), stream, muteTime) &&
                    mp::PACKER_REGISTRY::UnpackBool(stream, isSubtitles);
    return SslHelpersReadResult(*this, ok);
}

bool droAIM_DATA::Write(ds::BIT_STREAM& stream) const
{
    mp::PACKER_REGISTRY::PackBool(stream, isOn);
    return !stream.IsOverflow();
}

bool droAIM_DATA::Read(ds::BIT_STREAM& stream)
{
    return SslHelpersReadResult(*this, mp::PACKER_REGISTRY::UnpackBool(stream, isOn));
}

const dsDATA_TYPE& droSslHelpersDataType(droSSL_HELPERS_TYPE kind)
{
    switch (kind) {
    case droSSL_HELPERS_TYPE::WPN_LIST: return SslHelpersRegistered(gSslHelpersWpnListType);
    case droSSL_HELPERS_TYPE::POS: return SslHelpersRegistered(gSslHelpersPosType);
    case droSSL_HELPERS_TYPE::MUTE: return SslHelpersRegistered(gSslHelpersMuteType);
    case droSSL_HELPERS_TYPE::AIM: break;
    }
    // AIM leaves the switch to arrive here, which gives every path a return value; a kind outside
    // the enumeration also gets the aim type.
    return SslHelpersRegistered(gSslHelpersAimType);
}

// --- the interface and the helper object ----------------------------------------------

mpSYNC_INTERFACE& droSslHelpersInterface()
{
    // Built on the first call and the same object ever after. GetInterfaceId compares addresses,
    // so there must be just one.
    static SSL_HELPERS_INTERFACE iface;
    return iface;
}

int32_t droSSL_HELPERS_OBJ::GetInterfaceId() const
{
    mpSYNC_INTERFACE& iface = GetInterface();
    const int32_t id = iface.GetId();
    // An id counts only while the dispatcher holds this very interface under it. If the slot is
    // empty or taken by another interface the result is -1, and SslHelpersSend then sends nothing.
    return id >= 0 && mpDISPATCHER::Instance().GetInterface(id) == &iface ? id : -1;
}

droSSL_HELPERS_OBJ* droSslHelpersObject() { return gSslHelpersObject; }

void droSslHelpersCreateObject()
{
    // A repeated call keeps the existing object, so pointers handed out by droSslHelpersObject
    // stay valid until it is destroyed.
    if (!gSslHelpersObject)
        gSslHelpersObject = new droSSL_HELPERS_OBJ();
}

void droSslHelpersDestroyObject()
{
    delete gSslHelpersObject;
    // Clearing the pointer makes FindTarget return null, so later messages are dropped instead of
    // reaching a deleted object, and it lets droSslHelpersCreateObject make a new one.
    gSslHelpersObject = nullptr;
}

// --- sending ------------------------------------------------------------------------

uint64_t droSslHelpersRecipients()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    // Without a running session client 0 is taken as the local one and left out.
    if (!network.IsSessionRunning())
        return ~mpClientBit(0);
    const int32_t local = network.GetLocalClientId();
    // A negative local id gives an empty mask, which stops the send. Otherwise every bit but the
    // local one is set, whether or not that client has joined: local client 2 yields all bits
    // except its own.
    return local < 0 ? 0 : ~mpClientBit(local);
}

void droSendWpnListData(const WPN_LIST_DATA& data) { SslHelpersSend(droMP_SETUP_PLR_WEAPONS, &data); }

void droSendPosData(int32_t index, const dsSTRING& posId)
{
    // Just these two messages carry a POS_DATA record. Any other index is dropped, since the
    // receiver would unpack the bytes as a different record or ignore them.
    if (index != droMP_PLR_TRANSPORT && index != droMP_PLR_ENTER_SO)
        return;
    POS_DATA data;
    data.posId = posId;
    SslHelpersSend(index, &data);
}

void droSendAimable(bool isOn)
{
    droAIM_DATA data;
    data.isOn = isOn;
    SslHelpersSend(droMP_PLR_SET_AIMABLE, &data);
}

void droSendShowHide(int32_t index)
{
    if (index == droMP_SHOW_PLAYERS || index == droMP_HIDE_PLAYERS)
        SslHelpersSend<POS_DATA>(index, nullptr);
}

// --- receiving ----------------------------------------------------------------------

bool droSslHelpersApply(int32_t index, const uint8_t* record, uint32_t size)
{
    // A null record of size 0 is accepted, as the show and hide messages have none.
    if (!record && size > 0)
        return false;
    ds::BIT_STREAM stream(record, size);
    // The record is read whole first; only then are the players looked at.
    const bool players = gsGetPlayerList().GetCount() > 0;
    switch (index) {
    case droMP_SETUP_PLR_WEAPONS: {
        WPN_LIST_DATA data;
        if (!data.Read(stream) || !players)
            return false;
        droPlrSetupWeapons(droGetPlayer(0), data.slot1, data.slot2, data.slot3, data.isGiveGrenade);
        return true;
    }
    // Hide and show never look at the stream, so bytes that come with them are ignored.
    case droMP_HIDE_PLAYERS:
        if (players)
            droPlrsHideAll();
        return players;
    case droMP_SHOW_PLAYERS:
        if (players)
            droPlrsShowAll();
        return players;
    case droMP_PLR_TRANSPORT: {
        POS_DATA data;
        // The placement is checked before droPlrTransportTo because that function stops the
        // player's falling before it moves him. An unknown name therefore leaves the player
        // untouched.
        if (!data.Read(stream) || !players || !SslHelpersPlacementExists(data.posId))
            return false;
        droPlrTransportTo(droGetPlayer(0), data.posId);
        return true;
    }
    case droMP_PLR_SET_AIMABLE: {
        droAIM_DATA data;
        if (!data.Read(stream) || !players)
            return false;
        droPlrsSetAimableAll(data.isOn);
        return true;
    }
    case droMP_PLR_ENTER_SO: {
        POS_DATA data;
        // The result is that of the smart object call, so a name that finds no usable object
        // returns false even though the record was read correctly.
        return data.Read(stream) && players && droPlrUseSmartObject(droGetPlayer(0), data.posId);
    }
    default: return false;
    }
}
