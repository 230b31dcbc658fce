/*
 * Runs one update scheduler trial with numbers taken from the command line and prints its totals
 * on one line, returning 2 when the options are refused and 0 otherwise, whatever the trial
 * measured.
 */
#include "apps/nettool/nettool_schedule.h"

#include <cstdio>
#include <iterator>

#include "apps/nettool/nettool_options.h"
#include "engine/mp/mp_update_scheduler_trial.h"

int NettoolSchedule(int argc, char** argv)
{
    mpSCHEDULE_TRIAL trial;
    // The setters write into trial by reference, so it is declared first; each upper bound fits 32
    // bits, so the casts lose nothing in range.
    const NETTOOL_NUMBER_OPTION options[] = {
        {"--objects", 0, 100000, [&](long v) { trial.objects = int32_t(v); }},
        {"--frames", 1, 100000, [&](long v) { trial.frames = int32_t(v); }},
        {"--budget", 0, 1000000, [&](long v) { trial.budget = uint32_t(v); }},
        {"--seed", 0, 0x7FFFFFFF, [&](long v) { trial.seed = uint32_t(v); }},
    };
    // Reading starts at argv[2], after the program name and the verb.
    if (!NettoolReadNumberOptions(argc, argv, 2, options, std::size(options)))
        return 2;
    const mpSCHEDULE_TRIAL_RESULT result = mpRunScheduleTrial(trial);
    std::printf("schedule: %d objects, %d frames, %llu sent, longest wait %d frames\n", int(trial.objects),
                int(trial.frames), static_cast<unsigned long long>(result.sent), int(result.longestWait));
    return 0;
}
