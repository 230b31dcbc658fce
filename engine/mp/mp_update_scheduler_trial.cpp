/*
 * Measures how the per-client update pass shares a byte budget among many objects, on a machine
 * built just for the run. mpRunScheduleTrial attaches a session that discards what it is given,
 * starts the network for clients 0 and 1, makes seeded random objects, and then serves client 1
 * once per frame. The pass calls back into the objects, which send a dummy record and note the
 * frame. The trial clock and the frame number must advance before each pass, as both are read
 * during it.
 */
#include "engine/mp/mp_update_scheduler_trial.h"

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_update_object.h"
#include "engine/mp/mp_update_scheduler.h"

namespace {

// The scheduler gets the clock as a bare function, so the time it returns has to live outside
// mpRunScheduleTrial.
uint32_t gScheduleTrialNow = 0;
uint32_t ScheduleTrialClock() { return gScheduleTrialNow; }

class SCHEDULE_TRIAL_IFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    SCHEDULE_TRIAL_IFACE() : mpSTATIC_SYNC_INTERFACE("trialSCHEDULE") {}
    void RegisterMessages() override
    {
        static HANDLER handler;
        RegisterMessage(0, 3, &handler, 1, "UPDATE");
    }

private:
    class HANDLER final : public mpMSG_HANDLER {
    public:
        void Handle(mpSYNC_INTERFACE&, int32_t, const mpPAYLOAD&, uint32_t) override {}
    };
};

// A session that takes everything (the dispatcher counts the bytes).
class SCHEDULE_TRIAL_SESSION final : public mpSESSION {
public:
    bool HasRelay() const override { return true; }
    void SendMessage(mpDISPATCHER&, uint64_t, int32_t, const mpPAYLOAD&) override {}
};

class SCHEDULE_TRIAL_OBJECT final : public mpUPDATE_OBJECT {
public:
    SCHEDULE_TRIAL_OBJECT(SCHEDULE_TRIAL_IFACE& iface, float priority, uint32_t bytes, int32_t netId)
        : m_iface(iface), m_priority(priority), m_bytes(bytes)
    {
        m_record.netId = netId;
    }
    void SendUpdate(int32_t client) override
    {
        const uint8_t data[64] = {};
        // m_bytes must not exceed the 64 bytes of data; the trial draws 4 to 40.
        mpSendInterfaceRecord(mpClientBit(client), mpTARGET{m_iface.GetId(), nullptr}, 0, data, m_bytes);
        // The wait is taken before sentFrame moves on: sends at frames 3 and 10 give 7. With
        // sentFrame starting at 0, a first send at frame 5 counts as 5.
        longestWait = std::max(longestWait, *frame - sentFrame);
        sentFrame = *frame;
    }
    float GetPriority(int32_t) override { return m_priority; }
    mpSYNC_RECORD* GetSyncRecord() override { return &m_record; }
    mpSYNC_INTERFACE* GetInterface() override { return &m_iface; }

    // Points at the frame counter of the running trial and must be set before the first
    // SendUpdate, which reads through it.
    const int32_t* frame = nullptr;
    int32_t sentFrame = 0;
    int32_t longestWait = 0;

private:
    SCHEDULE_TRIAL_IFACE& m_iface;
    float m_priority;
    uint32_t m_bytes;
    mpSYNC_RECORD m_record;
};

}   // namespace

mpSCHEDULE_TRIAL_RESULT mpRunScheduleTrial(const mpSCHEDULE_TRIAL& trial)
{
    // The interface is built before the machine registers its ring.
    static SCHEDULE_TRIAL_IFACE iface;
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    SCHEDULE_TRIAL_SESSION session;
    machine.GetDispatcher().RegisterAllInterfaces();
    machine.GetDispatcher().AttachSession(&session);
    machine.GetNetwork().Start(0, 0, mpClientBit(0) | mpClientBit(1));
    machine.GetNetwork().Begin();

    mpUPDATE_SCHEDULER& scheduler = mpUPDATE_SCHEDULER::Instance();
    scheduler.SetClock(&ScheduleTrialClock);
    gScheduleTrialNow = 1000;

    int32_t frame = 0;
    std::mt19937 random(trial.seed);
    std::uniform_real_distribution<float> priority(0.1f, 3.0f);
    std::uniform_int_distribution<uint32_t> bytes(4, 40);
    std::vector<std::unique_ptr<SCHEDULE_TRIAL_OBJECT>> objects;
    for (int32_t i = 0; i < trial.objects; ++i) {
        // Drawn in a statement of its own: C++ leaves the order of argument evaluation open, and
        // two draws within one call could swap between compilers.
        const float p = priority(random);
        objects.push_back(std::make_unique<SCHEDULE_TRIAL_OBJECT>(iface, p, bytes(random), 0x10000 + i));
        objects.back()->frame = &frame;
    }

    mpSCHEDULE_TRIAL_RESULT result;
    for (frame = 1; frame <= trial.frames; ++frame) {
        gScheduleTrialNow += 16;
        gsFRAME_STATE::IncrementFrameCounter();
        result.sent += mpUpdateClientPass(1, trial.budget).sent;
    }
    for (const auto& object : objects) {
        // The wait still open at the end: with 100 frames and a last send at 97 it is 3, and for
        // an object never sent it is 100.
        const int32_t tail = trial.frames - object->sentFrame;
        result.longestWait = std::max({result.longestWait, object->longestWait, tail});
    }

    // Destroyed here, the objects go while the network still runs and the session is attached;
    // left to the end of the scope they would outlast both.
    objects.clear();
    scheduler.SetClock(nullptr);
    machine.GetNetwork().Stop();
    machine.GetDispatcher().DetachSession();
    return result;
}
