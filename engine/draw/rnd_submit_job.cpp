/*
 * Holds the registered job in one atomic pointer, so waiting threads see it whole.
 */
#include "engine/draw/rnd_submit_job.h"

#include <atomic>

#include "engine/jbm/jbm_job.h"

namespace {
std::atomic<jbmSYNC_JOB*> gSubmitJob{nullptr};
}   // namespace

void rndSetSubmitJob(jbmSYNC_JOB* job) { gSubmitJob.store(job, std::memory_order_release); }

jbmSYNC_JOB* rndGetSubmitJob() { return gSubmitJob.load(std::memory_order_acquire); }

void rndWaitSubmitJob()
{
    // Loaded once, so test and call use the same job.
    if (jbmSYNC_JOB* job = rndGetSubmitJob())
        job->Wait();
}
