// The input action kinds beyond the simple one (input/inp_action.h):
//
// "inp_action_active": on whatever the names; its other operations do
// nothing.
//
// "inp_action_power": each entry on while its command's analog value
// exceeds "threshold" (default 1.0) less 1e-6.
//
// "inp_action_doubletap": on when a command is pressed again within
// "timeDoubleTap" seconds (default 0.7) of its release, or of its first
// press with "isRapid"; on while the second press is held, or for one
// update with "isActOnce". It tracks one command at a time: pressing
// another listed command starts over with that one.
//
// "inp_action_delay": tells a tap from a hold of its primary command (the
// first listed command the context has). A release before "timeDelay"
// seconds (default 0.7) gives "nameCmd1" for the update of the release
// ("nameCmd2" with "isJustOffCmd2"); a hold of at least "timeDelay" gives
// "nameCmd2" on every update while held (the first only, with
// "isActOnce"); holding the secondary command (the next listed one) during
// the hold gives "nameCmd1". IsOn answers whether that output is among the
// names, so a names array holding the empty id is on while there is no
// output.
//
// Times advance only through Update. Main thread only.
#pragma once

#include "engine/input/inp_action.h"

inline constexpr const char inpACTION_DOUBLETAP_CLASS[] = "inp_action_doubletap";
inline constexpr const char inpACTION_ACTIVE_CLASS[] = "inp_action_active";
inline constexpr const char inpACTION_DELAY_CLASS[] = "inp_action_delay";
inline constexpr const char inpACTION_POWER_CLASS[] = "inp_action_power";

class inpACTION_ACTIVE : public inpACTION {
public:
    using inpACTION::inpACTION;

    bool IsOn(const dsSTRID* names, int32_t count) const override;
};

class inpACTION_POWER_DESC : public inpACTION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;

    float threshold = 1.0f;
};

class inpACTION_POWER : public inpACTION {
public:
    explicit inpACTION_POWER(const dsREF_PTR<inpACTION_DESC>& desc);

    void Update(float seconds) override;
    void ClearCmds(const dsSTRID* names, int32_t count) override;
    bool IsOn(const dsSTRID* names, int32_t count) const override;

private:
    float m_threshold = 1.0f;
};

struct inpDOUBLETAP_PARAMS {
    float timeDoubleTap = 0.7f;
    bool isActOnce = false;
    bool isRapid = false;
};

class inpACTION_DOUBLETAP_DESC : public inpACTION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;

    inpDOUBLETAP_PARAMS params;
};

class inpACTION_DOUBLETAP : public inpACTION {
public:
    explicit inpACTION_DOUBLETAP(const dsREF_PTR<inpACTION_DESC>& desc);

    void Update(float seconds) override;
    // Forgets the tracked command and the result; the names are not read.
    void ClearCmds(const dsSTRID* names, int32_t count) override;
    // On, and the tracked command is among the names.
    bool IsOn(const dsSTRID* names, int32_t count) const override;

private:
    // Idle, first press held, released and waiting, second press.
    enum PHASE : int32_t { PHASE_IDLE, PHASE_FIRST, PHASE_WAIT, PHASE_SECOND };

    inpDOUBLETAP_PARAMS m_params;
    float m_total = 0.0f;
    float m_mark = 0.0f;
    dsSTRID m_tracked;
    bool m_on = false;
    PHASE m_phase = PHASE_IDLE;
};

struct inpDELAY_PARAMS {
    float timeDelay = 0.7f;
    bool isActOnce = false;
    bool isJustOffCmd2 = false;
    dsSTRID nameCmd1;
    dsSTRID nameCmd2;
};

class inpACTION_DELAY_DESC : public inpACTION_DESC {
public:
    // "nameCmd1" and "nameCmd2" are the empty id when the section lacks
    // them, whatever a parent gave.
    void DeclareFields(const psSECTION& section, const char* context) override;

    inpDELAY_PARAMS params;
};

class inpACTION_DELAY : public inpACTION {
public:
    explicit inpACTION_DELAY(const dsREF_PTR<inpACTION_DESC>& desc);

    void Update(float seconds) override;
    // The output goes and the next update only advances time; the names
    // are not read.
    void ClearCmds(const dsSTRID* names, int32_t count) override;
    // The output goes and the delay is measured again from now, disarmed;
    // the names are not read.
    void ConsumeCmds(const dsSTRID* names, int32_t count) override;
    // The output is among the names.
    bool IsOn(const dsSTRID* names, int32_t count) const override;

    dsSTRID GetOutput() const { return m_output; }

private:
    inpDELAY_PARAMS m_params;
    float m_total = 0.0f;
    float m_pressTime = 0.0f;
    dsSTRID m_output;
    bool m_armed = false;
    bool m_skipNext = false;
    bool m_fired = false;
};
