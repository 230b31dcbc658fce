// The wait for the frame's render-submission job: it returns at once
// without a job or for a job that never ran, and otherwise only after the
// job's run has ended.
#include "engine/draw/rnd_submit_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/jbm/jbm_job.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/os/os_event.h"
#include "engine/os/os_thread.h"

namespace {

// Runs until released, then marks itself finished.
class HELD_SUBMIT_JOB : public jbmSYNC_JOB {
public:
    HELD_SUBMIT_JOB() : jbmSYNC_JOB("push_inst"), m_release(osCreateEvent(true, false)) {}
    ~HELD_SUBMIT_JOB() override { osCloseHandle(m_release); }

    void Run(int) override
    {
        osWaitForObject(m_release, osINFINITE);
        finished.store(true);
    }
    void Release() { osSetEvent(m_release); }

    std::atomic<bool> finished{false};

private:
    osHANDLE m_release;
};

TEST(RenderSubmitJob, TheWaitReturnsOnlyAfterTheJobsRun)
{
    rndSetSubmitJob(nullptr);
    rndWaitSubmitJob();   // no job: at once

    HELD_SUBMIT_JOB job;
    rndSetSubmitJob(&job);
    EXPECT_EQ(rndGetSubmitJob(), &job);
    rndWaitSubmitJob();   // never queued: at once

    const int savedIndex = osGetThreadIndex();
    jbmMANAGER manager;
    manager.InitWithCount(2, 0x20000);
    manager.AddJob(0x2u, &job);
    std::atomic<bool> finishedWhenWaited{false};
    std::thread waiter([&] {
        rndWaitSubmitJob();
        finishedWhenWaited.store(job.finished.load());
    });
    job.Release();
    waiter.join();
    EXPECT_TRUE(finishedWhenWaited.load());
    manager.Shutdown();
    osSetThreadIndex(savedIndex);
    rndSetSubmitJob(nullptr);
}

}   // namespace
