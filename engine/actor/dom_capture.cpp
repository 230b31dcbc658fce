/*
 * Runs a capture zone for a networked session: the host counts the living players of each team
 * inside the volume, turns the counts into a speed, and decides when a capture starts, aborts or
 * finishes. Those decisions go out as net events, and the state flags change when an event reaches
 * its handler, on the host as well. Between messages each machine advances the progress from the
 * last speed it knows and reports it to the script object. Domain and message ids must be
 * registered through domCaptureRegister before any of this is used. A finished zone stays idle
 * until Reset.
 */
#include "engine/actor/dom_capture.h"

#include <cmath>
#include <cstring>

#include "engine/actor/dom_kinds.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_health_link.h"
#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_record_type.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_net_event.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/ds_stopwatch.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_object.h"

namespace {

// Millisecond clock that Update reads. It is a pointer so that domCaptureSetClock can put another
// time source in its place.
uint32_t (*gCaptureClock)() = &dsGetTimeMs;

// A capturer's speed counts once, a defender's three times.
constexpr float kAttackFactor = 1.0f;
constexpr float kDefendFactor = 3.0f;
// Progress per second at speed 1.
constexpr float kProgressPerSecond = 0.2f;

const dsSTRID& EventStart()
{
    static const dsSTRID id("evtStartCapture");
    return id;
}
const dsSTRID& EventAbort()
{
    static const dsSTRID id("evtAbortCapture");
    return id;
}
const dsSTRID& EventFinish()
{
    static const dsSTRID id("evtFinishCapture");
    return id;
}

domCAPTURE* CaptureActorOf(void* owner)
{
    // The void pointer is read as an iaIACTOR first, because a cast from void* adjusts no base
    // class offset. The dynamic_cast then finds the domCAPTURE, or gives null for an actor of
    // another kind, which the natives below have to handle.
    auto* actor = static_cast<iaIACTOR*>(owner);
    return actor ? dynamic_cast<domCAPTURE*>(actor) : nullptr;
}

void NativeReset(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (domCAPTURE* capture = CaptureActorOf(owner))
        capture->Reset();
}

void NativeGetOwnerTeam(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    domCAPTURE* capture = CaptureActorOf(owner);
    // An owner that is no capture domain answers 1, the same value the description falls back to.
    if (result)
        result->AssignInt(capture ? capture->GetOwnerTeam() : 1);
}

void NativeInitPointMarker(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (domCAPTURE* capture = CaptureActorOf(owner))
        capture->InitPointMarker();
}

// The capture domain a payload or event names, on the current machine.
domCAPTURE* FindCapture(int32_t netId)
{
    // Null covers both an id that this machine does not know and an id that belongs to a domain of
    // another kind; the handlers drop their message in either case.
    gsDOMAIN* domain = gsGetDomainNet().FindByNetId(netId);
    return domain ? dynamic_cast<domCAPTURE*>(domain) : nullptr;
}

bool ReadRecord(const uint8_t* bytes, uint32_t size, CAPTURE_PROGRESS& out)
{
    ds::BIT_STREAM stream(bytes, size);
    return out.Read(stream);
}

// Receives the speed changes that SendProgress sends. A message for an unknown domain, or one too
// short for a record, is dropped without touching any state.
class PROGRESS_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        CAPTURE_PROGRESS record;
        domCAPTURE* capture = FindCapture(payload.netId);
        if (capture && ReadRecord(payload.record.Data(), static_cast<uint32_t>(payload.record.Count()), record))
            capture->OnProgress(record);
    }
};

// One class serves all three events; the kind given at construction selects the domCAPTURE method
// to call.
class EVENT_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    enum KIND { START, ABORT, FINISH };
    explicit EVENT_HANDLER(KIND kind) : m_kind(kind) {}
    void Handle(int32_t, int32_t netId, const uint8_t* bytes, uint32_t size) override
    {
        domCAPTURE* capture = FindCapture(netId);
        if (!capture)
            return;
        // FINISH has to be dealt with before the record is read: SendEvent sends it without bytes,
        // so ReadRecord would fail and the event would be lost.
        if (m_kind == FINISH) {
            capture->OnFinish();
            return;
        }
        CAPTURE_PROGRESS record;
        if (!ReadRecord(bytes, size, record))
            return;
        if (m_kind == START)
            capture->OnStart(record);
        else
            capture->OnAbort(record);
    }

private:
    KIND m_kind;
};

class CAPTURE_INTERFACE final : public mpSYNC_INTERFACE {
public:
    CAPTURE_INTERFACE() : mpSYNC_INTERFACE("domCAPTURE") {}

    // A client's messages count while it has joined the session.
    bool IsClientActive(int32_t client) override
    {
        return (mpENTITY_MAP::Get().GetJoinedClientMask() & mpClientBit(client)) != 0;
    }
    // The object is the capture domain; the context its network id.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        // The object arrives as void*, so the sender must hand over exactly a domCAPTURE pointer,
        // as SendProgress does with its own this. A null object is sent under mpENTITY_ID_NONE.
        const auto* capture = static_cast<const domCAPTURE*>(object);
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = capture ? gsGetDomainNet().GetNetId(*capture) : mpENTITY_ID_NONE;
        return 0;
    }
    void* FindTarget(const mpPAYLOAD& payload) override { return FindCapture(payload.netId); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::UID; }
    void RegisterMessages() override { domCaptureRegisterMessages(*this); }
};

}   // namespace

// --- the record -----------------------------------------------------------------------------

void CAPTURE_PROGRESS::Write(ds::BIT_STREAM& stream) const
{
    // The record takes 40 bits: the speed in 8, then the bit pattern of the float in 32. Read must
    // take them in the same order and widths, and the 8-byte buffers of the senders have to grow
    // if a field is added.
    stream.Write(static_cast<uint8_t>(speed), 8);
    uint32_t bits = 0;
    std::memcpy(&bits, &progress, sizeof bits);
    stream.Write(bits, 32);
}

bool CAPTURE_PROGRESS::Read(ds::BIT_STREAM& stream)
{
    uint32_t low = 0;
    uint32_t bits = 0;
    // Both values are read before either field is assigned, so a stream that ends early leaves the
    // record as it was.
    if (!stream.Read(low, 8) || !stream.Read(bits, 32))
        return false;
    // Going through uint8_t and int8_t brings the sign back: a speed of -3 travels as 253 and is
    // read as -3 again.
    speed = static_cast<int8_t>(static_cast<uint8_t>(low));
    std::memcpy(&progress, &bits, sizeof progress);
    return true;
}

// Packs the record into a buffer of its own first, then sends those bytes as the record of a
// payload. The payload's other fields keep their defaults, and Read asks for a STATIC context in
// return.
void CAPTURE_PROGRESS_WRAPPER::Write(ds::BIT_STREAM& stream) const
{
    uint8_t bytes[8] = {};
    ds::BIT_STREAM recordStream(ds::BIT_STREAM::WRITE_TO, bytes, sizeof bytes);
    record.Write(recordStream);
    mpPAYLOAD payload;
    payload.record.Resize(static_cast<int32_t>(recordStream.GetByteSize()));
    std::memcpy(payload.record.Data(), bytes, recordStream.GetByteSize());
    mpWritePayload(stream, payload);
}

bool CAPTURE_PROGRESS_WRAPPER::Read(ds::BIT_STREAM& stream)
{
    mpPAYLOAD payload;
    return mpReadPayload(stream, mpCONTEXT_TYPE::STATIC, payload) &&
           ReadRecord(payload.record.Data(), static_cast<uint32_t>(payload.record.Count()), record);
}

namespace {

// The names are arrays with static storage because a string literal cannot be a template argument;
// CAPTURE_VALUE_TYPE takes their addresses as kName.
constexpr char kProgressTypeName[] = "CAPTURE_PROGRESS";
constexpr char kWrapperTypeName[] = "__MP_DATA_WRAPPER__";
constexpr char kRefTypeName[] = "refDOM_CAPTURE";

// The capture point's value types; none of their values has a text.
template <class T, const char* kName>
class CAPTURE_VALUE_TYPE final : public dsRECORD_TYPE<T> {
public:
    const char* GetTypeName() const override { return kName; }
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }
};

dsIMMORTAL<CAPTURE_VALUE_TYPE<CAPTURE_PROGRESS, kProgressTypeName>> gProgressType;
dsIMMORTAL<CAPTURE_VALUE_TYPE<CAPTURE_PROGRESS_WRAPPER, kWrapperTypeName>> gWrapperType;
dsIMMORTAL<CAPTURE_VALUE_TYPE<domCAPTURE_REF, kRefTypeName>> gRefType;

}   // namespace

// --- the description ------------------------------------------------------------------------

void domCAPTURE_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    RegisterScriptMethods();
    dsSTRING owner;
    psSECTION capture;
    if (section.ReadSection("DOM_CAPTURE", capture) && !capture.IsNull())
        capture.GetString("owner", owner);
    // The match is exact and case-sensitive: "team2" gives 0, while a missing section, a missing
    // key or any other text gives 1. With 1, players of team 1 drive the progress up; with 0, the
    // other side does.
    m_ownerTeam = std::strcmp(owner.CStr(), "team2") == 0 ? 0 : 1;
}

bool domCAPTURE_DESC::RegisterScriptMethods()
{
    if (!gsDOMAIN_DESC::RegisterScriptMethods())
        return false;
    // The members are added once per description; a later call stops here, so none is added to the
    // class a second time.
    if (m_captureBound)
        return true;
    m_captureBound = 1;
    // A class of its own: the domain's class is shared by every domain kind.
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    const char* const events[] = {"OnCaptureProgress(value : float)", "OnCaptureStart()",
                                  "OnCaptureFinish(result : bool)"};
    // The position in the array selects the member slot, so the enumerators from
    // domCAPTURE_ON_PROGRESS on must stay in the order progress, start, finish. CallMember later
    // finds each event through the same slot.
    for (int i = 0; i < 3; ++i)
        if (!cls.AddEvent(events[i], 0, "dom_capture", &m_members[domCAPTURE_ON_PROGRESS + i]).IsOk())
            return false;
    return cls.AddCbFunc("Reset()", &NativeReset, "dom_capture", &m_members[domCAPTURE_RESET]).IsOk() &&
           cls.AddCbFunc("GetOwnerTeam() : int", &NativeGetOwnerTeam, "dom_capture",
                         &m_members[domCAPTURE_GET_OWNER_TEAM])
               .IsOk() &&
           cls.AddCbFunc("InitPointMarker()", &NativeInitPointMarker, "dom_capture",
                         &m_members[domCAPTURE_INIT_POINT_MARKER])
               .IsOk();
}

// The sign tells the direction and the size tells how many players push. With ownerTeam 1, counts
// of 3 and 0 give 3, and counts of 0 and 2 give -2; with ownerTeam 0 the signs are reversed. A
// contested zone (2 and 1) and an empty one both give 0, which holds the progress where it is.
int32_t domCaptureSpeed(int32_t count1, int32_t count2, int32_t ownerTeam)
{
    if (count1 > 0 && count2 == 0)
        return ownerTeam != 0 ? count1 : -count1;
    if (count1 == 0 && count2 > 0)
        return ownerTeam == 1 ? -count2 : count2;
    return 0;
}

// --- the domain -----------------------------------------------------------------------------

domCAPTURE::~domCAPTURE() = default;

const domCAPTURE_DESC* domCAPTURE::GetCaptureDesc() const
{
    return dynamic_cast<const domCAPTURE_DESC*>(GetClassDesc());
}

void domCAPTURE::TakeMarkerPosition()
{
    // Without triangles there are no bounds to take a centre from, so a position found earlier, if
    // there is one, is kept. InitPointMarker shows nothing until m_markerKnown is set.
    if (GetVolume().GetTriangleCount() <= 0)
        return;
    m3dBOX box;
    GetVolume().WorldBounds(box);
    // The marker goes to the middle of the bounding box: an x range of 2 to 6 gives 4.
    m_markerPosition = {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f};
    m_markerKnown = true;
}

bool domCAPTURE::Init(intptr_t data)
{
    const domCAPTURE_DESC* desc = GetCaptureDesc();
    m_ownerTeam = desc ? desc->GetOwnerTeam() : 1;
    const bool started = gsDOMAIN::Init(data);
    // Taken whether or not the base class started; the caller still gets the base class's result.
    TakeMarkerPosition();
    return started;
}

int domCAPTURE::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    const int answer = gsDOMAIN::DefaultMessage(id, data, sender);
    // Tried again at level start, so that a volume that had no triangles during Init can still get
    // its marker position.
    if (id == iaMSG_LEVEL_STARTED)
        TakeMarkerPosition();
    return answer;
}

// Puts this machine's state back to that of an uncaptured zone and sends nothing to the others.
// The speed is left alone, since the host works it out again in its next Update.
void domCAPTURE::Reset()
{
    // Zero means "no earlier update", so the next Update counts no elapsed time instead of the
    // whole span since the last one.
    m_lastUpdateMs = 0;
    const domCAPTURE_DESC* desc = GetCaptureDesc();
    m_ownerTeam = desc ? desc->GetOwnerTeam() : 1;
    m_capturing = m_captured = m_pending = false;
    m_progress = 0.0f;
}

// Announces the marker to the event system with the domain's script object and the three
// coordinates. Nothing is fired while the zone is locked or its position is unknown.
void domCAPTURE::InitPointMarker()
{
    if (!m_markerKnown || GetLockCount() > 0 || !dsEVENT_MGR::IsCreated())
        return;
    static const dsEVENT_INDEX kEvent("UiObserverAddMPPoint");
    const int32_t event = kEvent.Get();
    dsVECTOR_PARAM_LIST params;
    dsDATA value;
    dsDataFromObjectRef(value, GetSslObj());
    params.Add(dsSTRID("object"), value);
    const float coordinates[3] = {m_markerPosition.x, m_markerPosition.y, m_markerPosition.z};
    const char* const keys[3] = {"MPPointPosX", "MPPointPosY", "MPPointPosZ"};
    for (int i = 0; i < 3; ++i) {
        value.AssignFloat(coordinates[i]);
        params.Add(dsSTRID(keys[i]), value);
    }
    dsEVENT_MGR::FireEvent(event, &params);
}

void domCAPTURE::RemovePointMarker()
{
    static const dsEVENT_INDEX kEvent("UiObserverRemoveMPPoint");
    const int32_t event = kEvent.Get();
    if (event < 0)
        return;
    dsVECTOR_PARAM_LIST params;
    dsDATA value;
    dsDataFromObjectRef(value, GetSslObj());
    params.Add(dsSTRID("object"), value);
    dsEVENT_MGR::FireEvent(event, &params);
}

void domCAPTURE::OnLockedHook()
{
    gsDOMAIN::OnLockedHook();
    RemovePointMarker();
}

void domCAPTURE::OnUnlockedHook()
{
    gsDOMAIN::OnUnlockedHook();
    // InitPointMarker tests the lock count itself, so no marker appears if a lock is still held.
    InitPointMarker();
}

// Gives 0 for "no team": no entity, no running session, or an entity that no player in the list
// controls.
int32_t domCAPTURE::TeamOf(entENTITY* entity)
{
    if (!entity || !mpENTITY_MAP::Get().IsSessionRunning())
        return 0;
    const gsPLAYER_LIST& players = gsGetPlayerList();
    const gsPLAYER* player = players.GetPlayer(players.FindPlayer(entity));
    return player ? player->team : 0;
}

void domCAPTURE::CountTeams(int32_t& count1, int32_t& count2)
{
    count1 = count2 = 0;
    objINSTANCE* found[gsDOM_COLLECT_CAPACITY];
    const int32_t count = gsDomainCollectEventEntities(GetVolume(), found);
    for (int32_t i = 0; i < count; ++i) {
        entENTITY* entity = found[i]->GetEntity();
        if (!entity)
            continue;
        m3dV point;
        found[i]->GetPos(point);
        // The collected objects are candidates; what counts is whether the object's own position
        // lies inside the volume. Someone who merely reaches into it from outside is not counted.
        if (!GetVolume().ContainsPoint(point, nullptr))
            continue;
        if (iaIsHealthDown(entity))
            continue;
        const int32_t team = TeamOf(entity);
        // Team 0 is skipped, and every value other than 0 and 1 counts for the second side.
        if (team == 1)
            ++count1;
        else if (team != 0)
            ++count2;
    }
}

// Calls a script event by its slot. Without a capture description or a script object the call is
// dropped, so the state changes around it work for a zone that has no script.
void domCAPTURE::CallMember(domCAPTURE_MEMBER member, int count, dsDATA* arguments)
{
    const domCAPTURE_DESC* desc = GetCaptureDesc();
    const int index = desc ? desc->GetMemberIndex(member) : -1;
    if (index >= 0 && GetSslObj())
        GetSslObj().HandleEvent(index, count, arguments);
}

void domCAPTURE::Update()
{
    gsDOMAIN::Update();
    if (!mpENTITY_MAP::Get().IsSessionRunning())
        return;
    const uint32_t now = gCaptureClock();
    // Unsigned subtraction stays right when the 32-bit clock wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const uint32_t elapsed = m_lastUpdateMs ? now - m_lastUpdateMs : 0;
    if (GetLockCount() > 0 || m_captured)
        return;
    const bool host = mpENTITY_MAP::Get().IsHost();
    bool speedChanged = false;
    // Only the host derives the speed from the players. On the other machines m_speed is what the
    // last record brought, and the progress below is extrapolated from it.
    if (host) {
        int32_t count1 = 0;
        int32_t count2 = 0;
        CountTeams(count1, count2);
        const int32_t speed = domCaptureSpeed(count1, count2, m_ownerTeam);
        speedChanged = speed != m_speed;
        m_speed = speed;
    }
    if (m_capturing) {
        // m_pending is set on the host from sending an event until its handler runs. It stops the
        // host from sending the same event again in each update and from moving the progress
        // meanwhile.
        if (!m_pending) {
            const float factor = m_speed > 0 ? kAttackFactor : kDefendFactor;
            // For example, 500 ms at speed 2 add 500 * (2 * 1 * 0.2) * 0.001 = 0.2, and 500 ms at
            // speed -1 take away 500 * (1 * 3 * 0.2) * 0.001 = 0.3.
            m_progress +=
                static_cast<float>(elapsed) * (static_cast<float>(m_speed) * factor * kProgressPerSecond) * 0.001f;
            if (host) {
                if (m_progress < 0.0f) {
                    m_pending = true;
                    SendEvent(EventAbort(), true);
                } else if (m_progress > 1.0f) {
                    m_pending = true;
                    SendEvent(EventFinish(), false);
                } else if (speedChanged) {
                    // A new speed is sent just when it changes, as the others can carry on by
                    // themselves while it stays the same.
                    SendProgress();
                }
            }
            // The limits are tested before this clamp, because a clamped value could never pass
            // them. At 1.03 the host sends the finish event and the script is told 1.
            m_progress = std::fmin(std::fmax(m_progress, 0.0f), 1.0f);
            dsDATA value;
            value.AssignFloat(m_progress);
            CallMember(domCAPTURE_ON_PROGRESS, 1, &value);
        }
    } else if (host && !m_pending && m_speed > 0) {
        // m_capturing stays false here; OnStart sets it when the event arrives, so the host starts
        // by the same path as the other machines.
        m_pending = true;
        SendEvent(EventStart(), true);
    }
    m_lastUpdateMs = now;
}

void domCAPTURE::SendEvent(dsSTRID event, bool withRecord)
{
    const int32_t netId = gsGetDomainNet().GetNetId(*this);
    uint8_t bytes[8] = {};
    uint32_t size = 0;
    if (withRecord) {
        CAPTURE_PROGRESS record;
        record.speed = static_cast<int8_t>(m_speed & 0xFF);
        record.progress = m_progress;
        ds::BIT_STREAM stream(ds::BIT_STREAM::WRITE_TO, bytes, sizeof bytes);
        record.Write(stream);
        size = stream.GetByteSize();
    }
    // An event without a record goes out with a null pointer and size 0.
    mpSendNetEvent(domCaptureInterface().GetId(), netId, event, size ? bytes : nullptr, size);
}

void domCAPTURE::SendProgress()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    // The host leaves itself out, since it already has the new speed: a joined mask of 0111 with a
    // local bit of 0001 leaves 0110.
    const uint64_t others = network.GetJoinedClientMask() & ~mpClientBit(network.GetLocalClientId());
    CAPTURE_PROGRESS record;
    record.speed = static_cast<int8_t>(m_speed & 0xFF);
    record.progress = m_progress;
    uint8_t bytes[8] = {};
    ds::BIT_STREAM stream(ds::BIT_STREAM::WRITE_TO, bytes, sizeof bytes);
    record.Write(stream);
    mpSendInterfaceRecord(others, mpTARGET{domCaptureInterface().GetId(), this}, domCAPTURE_MSG_PROGRESS, bytes,
                          stream.GetByteSize());
}

void domCAPTURE::OnStart(const CAPTURE_PROGRESS& record)
{
    // A repeated start is ignored, so the script does not get OnCaptureStart twice for one
    // capture.
    if (m_capturing)
        return;
    m_capturing = true;
    m_pending = false;
    m_speed = record.speed;
    // A NaN or infinite progress in the record is not taken over; the local value stays.
    if (std::isfinite(record.progress))
        m_progress = record.progress;
    CallMember(domCAPTURE_ON_START, 0, nullptr);
}

void domCAPTURE::OnAbort(const CAPTURE_PROGRESS& record)
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_pending = false;
    m_speed = record.speed;
    if (std::isfinite(record.progress))
        m_progress = record.progress;
    dsDATA result;
    result.AssignBool(false);
    // The script gets the same event for an abort and for a finish, and tells them apart by the
    // result: false here, true in OnFinish.
    CallMember(domCAPTURE_ON_FINISH, 1, &result);
}

void domCAPTURE::OnFinish()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_pending = false;
    // From now on Update returns early, until Reset clears the flag.
    m_captured = true;
    dsDATA result;
    result.AssignBool(true);
    CallMember(domCAPTURE_ON_FINISH, 1, &result);
}

void domCAPTURE::OnProgress(const CAPTURE_PROGRESS& record)
{
    // A speed change that arrives before the start or after the end of a capture must not alter
    // the resting state.
    if (!m_capturing)
        return;
    m_speed = record.speed;
    if (std::isfinite(record.progress))
        m_progress = record.progress;
}

// --- registration ---------------------------------------------------------------------------

const dsDATA_TYPE& domGetCaptureProgressType()
{
    // The static initialiser makes the index assignment run once, on the first call; the number
    // itself is not needed here. The two functions below work the same way.
    static const int index = dsAssignTypeIndex(gProgressType.object);
    (void)index;
    return gProgressType.object;
}

const dsDATA_TYPE& domGetCaptureWrapperType()
{
    static const int index = dsAssignTypeIndex(gWrapperType.object);
    (void)index;
    return gWrapperType.object;
}

const dsDATA_TYPE& domGetCaptureRefType()
{
    static const int index = dsAssignTypeIndex(gRefType.object);
    (void)index;
    return gRefType.object;
}

// The single interface object, built on first use. Its id goes into both the sending and the
// registering of events, so the two must go through this function.
mpSYNC_INTERFACE& domCaptureInterface()
{
    static CAPTURE_INTERFACE iface;
    return iface;
}

void domCaptureRegisterMessages(mpSYNC_INTERFACE& iface)
{
    // The handlers are registered by address, so they are static and outlive this call.
    static PROGRESS_HANDLER progress;
    static EVENT_HANDLER start(EVENT_HANDLER::START);
    static EVENT_HANDLER abort(EVENT_HANDLER::ABORT);
    static EVENT_HANDLER finish(EVENT_HANDLER::FINISH);
    iface.RegisterMessage(domCAPTURE_MSG_PROGRESS, 2, &progress, 1, "MP_DOM_CAP_CAPTURE_PROGRESS");
    mpRegisterNetEventHandler(EventStart(), iface.GetId(), &start);
    mpRegisterNetEventHandler(EventAbort(), iface.GetId(), &abort);
    mpRegisterNetEventHandler(EventFinish(), iface.GetId(), &finish);
}

bool domCaptureRegister()
{
    // These calls are made for their side effects. Made here, they give the three types their
    // indices in a fixed order, unless one was asked for earlier, and set up the interfaces before
    // the class is registered.
    domGetCaptureProgressType();
    domGetCaptureWrapperType();
    domGetCaptureRefType();
    mpNetEventInterface();
    domCaptureInterface();
    return domRegisterSystemClass("dom_capture", "domain", "dom_capture",
                                  gsDomainKindFactories<domCAPTURE_DESC, domCAPTURE>()) != nullptr;
}

// Passing null brings back the default clock.
void domCaptureSetClock(uint32_t (*clock)()) { gCaptureClock = clock ? clock : &dsGetTimeMs; }
