// domCAPTURE: the capture point of multiplayer matches, the domain kind
// "dom_capture" (class pair ("domain", "dom_capture")).
//
// While a session runs, the host counts the members of the two teams inside
// the volume (team 1 against every other team), turns the balance into a
// signed capture speed (domCaptureSpeed) and announces start, abort and
// completion to every machine as the network events "evtStartCapture",
// "evtAbortCapture" and "evtFinishCapture"; a changed speed travels as
// "MP_DOM_CAP_CAPTURE_PROGRESS" of the sync interface "domCAPTURE". Every
// machine integrates its own copy of the progress (0 to 1; one capturer
// needs 5 s, a defender lowers it three times as fast) over its millisecond
// clock and reports it to the script ("OnCaptureProgress"). A finished
// capture stops until "Reset()". The domain shows a map marker at its
// centre while it is unlocked.
//
// The domain's network id and the lookup by id come from the domains'
// network side (gsDOMAIN_NET); without one (no session) nothing is sent.
// Progress and speed that arrive as non-finite values are not taken.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/m3d/m3d_vector.h"

namespace ds {
class BIT_STREAM;
}
class dsDATA_TYPE;
class entENTITY;
class mpSYNC_INTERFACE;

// The record of "MP_DOM_CAP_CAPTURE_PROGRESS", "evtStartCapture" and
// "evtAbortCapture": the low byte of the signed speed and the progress.
struct CAPTURE_PROGRESS {
    int8_t speed = 0;
    float progress = 0.0f;

    // 8 bits of speed, then the 32 bits of progress.
    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends first.
    bool Read(ds::BIT_STREAM& stream);
};
// The record in its payload wrapper ("__MP_DATA_WRAPPER__"): the wrapper's
// header as the dispatcher writes a payload without context (the record's
// byte count in 16 bits), then the record's own wire form.
struct CAPTURE_PROGRESS_WRAPPER {
    CAPTURE_PROGRESS record;

    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends first or the wrapper holds no whole record.
    bool Read(ds::BIT_STREAM& stream);
};
// The bytes of the record's wire form (5).
inline constexpr uint32_t CAPTURE_PROGRESS_BYTES = 5;

// Local index of "MP_DOM_CAP_CAPTURE_PROGRESS".
inline constexpr int32_t domCAPTURE_MSG_PROGRESS = 4;

// The script members of dom_capture, in binding order.
enum domCAPTURE_MEMBER : int {
    domCAPTURE_ON_PROGRESS,
    domCAPTURE_ON_START,
    domCAPTURE_ON_FINISH,
    domCAPTURE_RESET,
    domCAPTURE_GET_OWNER_TEAM,
    domCAPTURE_INIT_POINT_MARKER,
    domCAPTURE_MEMBER_COUNT
};

class domCAPTURE_DESC : public gsDOMAIN_DESC {
public:
    // The domain's keys, then "DOM_CAPTURE" { owner }: owner team 0 when
    // the owner is exactly "team2", else 1 (a missing key too).
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The domain's members, then those of dom_capture.
    bool RegisterScriptMethods() override;

    int32_t GetOwnerTeam() const { return m_ownerTeam; }
    int GetMemberIndex(domCAPTURE_MEMBER member) const { return m_members[member]; }

private:
    uint8_t m_captureBound = 0;
    int m_members[domCAPTURE_MEMBER_COUNT] = {-1, -1, -1, -1, -1, -1};
    int32_t m_ownerTeam = 1;
};

// The signed capture speed from the counts inside (team 1, every other
// team): the owner team's members alone push it up, the others alone down,
// none or both give 0.
int32_t domCaptureSpeed(int32_t count1, int32_t count2, int32_t ownerTeam);

class domCAPTURE : public gsDOMAIN {
public:
    ~domCAPTURE() override;

    // The owner team, the domain's start, then the marker position at the
    // centre of the volume when it is built.
    bool Init(intptr_t data) override;
    // iaMSG_LEVEL_STARTED: after the volume is built, the marker position
    // at its centre.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The domain update, then the capture step (only while a session runs).
    void Update() override;
    void OnLockedHook() override;
    void OnUnlockedHook() override;
    bool UsesActivationGrid() const override { return false; }

    // The team of the session's player record of the entity; 0 without a
    // session or for an entity that is no player.
    virtual int32_t TeamOf(entENTITY* entity);

    // Back to idle: no time, the owner team, nothing under way, progress 0
    // (the speed stays).
    void Reset();
    int32_t GetOwnerTeam() const { return m_ownerTeam; }
    // "UiObserverAddMPPoint" with the marker position, while the marker is
    // known and the domain unlocked.
    void InitPointMarker();
    // "UiObserverRemoveMPPoint".
    void RemovePointMarker();
    // The host's count of the teams inside (flagged entities whose health
    // is neither dying nor dead).
    void CountTeams(int32_t& count1, int32_t& count2);

    // What the network events and the progress message do on each machine.
    void OnStart(const CAPTURE_PROGRESS& record);
    void OnAbort(const CAPTURE_PROGRESS& record);
    void OnFinish();
    void OnProgress(const CAPTURE_PROGRESS& record);

    bool IsCapturing() const { return m_capturing; }
    bool IsCaptured() const { return m_captured; }
    bool IsPending() const { return m_pending; }
    float GetProgress() const { return m_progress; }
    int32_t GetSpeed() const { return m_speed; }
    const m3dV& GetMarkerPosition() const { return m_markerPosition; }
    bool IsMarkerKnown() const { return m_markerKnown; }

private:
    void TakeMarkerPosition();
    void SendProgress();
    void SendEvent(dsSTRID event, bool withRecord);
    void CallMember(domCAPTURE_MEMBER member, int count, dsDATA* arguments);
    const domCAPTURE_DESC* GetCaptureDesc() const;

    bool m_capturing = false;
    bool m_captured = false;
    bool m_pending = false;
    float m_progress = 0.0f;
    int32_t m_speed = 0;
    uint32_t m_lastUpdateMs = 0;   // 0: none yet
    int32_t m_ownerTeam = 1;
    m3dV m_markerPosition = {0.0f, 0.0f, 0.0f};
    bool m_markerKnown = false;
};

// The domain as a script value holds it ("refDOM_CAPTURE"): a weak
// reference, null once the domain is gone. A reference never travels: it
// writes nothing and reads as null.
struct domCAPTURE_REF {
    dsWEAK_REF<domCAPTURE> domain;

    void Write(ds::BIT_STREAM&) const {}
    bool Read(ds::BIT_STREAM&)
    {
        domain.Set(nullptr);
        return true;
    }
};

// The value types of the capture point, each entered in the type table on
// first use (domCaptureRegister enters all three). The text of every value
// is "undef".
// "CAPTURE_PROGRESS": a CAPTURE_PROGRESS record.
const dsDATA_TYPE& domGetCaptureProgressType();
// "__MP_DATA_WRAPPER__": a CAPTURE_PROGRESS_WRAPPER.
const dsDATA_TYPE& domGetCaptureWrapperType();
// "refDOM_CAPTURE": a domCAPTURE_REF.
const dsDATA_TYPE& domGetCaptureRefType();

// The sync interface "domCAPTURE", built on first use.
mpSYNC_INTERFACE& domCaptureInterface();
// Registers "dom_capture" with its system (the ancestor's, "domain_sys"),
// enters the three value types and builds the sync interface and the
// network events' interface, so that the dispatchers registering later
// include them. False when the class cannot be registered.
bool domCaptureRegister();
// The interface's message registration: message 4 and the handlers of the
// three network events under the interface's id.
void domCaptureRegisterMessages(mpSYNC_INTERFACE& iface);

// The capture point's millisecond clock (dsGetTimeMs unless replaced; null
// puts it back).
void domCaptureSetClock(uint32_t (*clock)());
