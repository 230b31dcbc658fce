// The frame's render-submission job: the job that hands the scene's
// instances to the renderer ("push_inst"). Code that changes instances
// while the frame's jobs may still run (the entity farm creating and
// destroying entities) waits for it first.
//
// The frame registers its job once; before that, and in programs without a
// frame, the wait returns at once.
//
// Register on the main thread; wait from any thread but the job's own.
#pragma once

class jbmSYNC_JOB;

// Makes `job` the render-submission job (null: none). The job is not owned.
void rndSetSubmitJob(jbmSYNC_JOB* job);
jbmSYNC_JOB* rndGetSubmitJob();
// Waits without time-out for the end of the job's last queued run (the job
// manager's wait); returns at once without a job or when it never ran.
void rndWaitSubmitJob();
