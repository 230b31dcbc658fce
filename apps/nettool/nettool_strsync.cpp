// nettool strsync [--peers N] [--strings K] [--writes W] [--loss P] [--seed S]
// runs N machines of one in-process session writing W random strings of a
// pool of K to each other (a fifth of the pool is the static dictionary),
// losing P per cent of the announcements and confirmations, and prints
// "strsync: W writes, S static, D dynamic, I inline, X wrong" and
// "strsync: B bits, A bits all inline". The same seed prints the same lines;
// a wrong read fails the run.
#include "apps/nettool/nettool_strsync.h"

#include <cstdio>
#include <iterator>

#include "apps/nettool/nettool_options.h"
#include "engine/mp/mp_str_sync_trial.h"

int NettoolStrSync(int argc, char** argv)
{
    mpSTR_SYNC_TRIAL_SETTINGS settings;
    const NETTOOL_NUMBER_OPTION options[] = {
        {"--peers", 2, 32, [&](long v) { settings.peers = int(v); }},
        {"--strings", 1, 100000, [&](long v) { settings.strings = int(v); }},
        {"--writes", 0, 10000000, [&](long v) { settings.writes = int(v); }},
        {"--loss", 0, 100, [&](long v) { settings.lossPercent = int(v); }},
        {"--seed", 0, 0x7FFFFFFF, [&](long v) { settings.seed = uint32_t(v); }},
    };
    if (!NettoolReadNumberOptions(argc, argv, 2, options, std::size(options)))
        return 2;
    const mpSTR_SYNC_TRIAL_RESULT result = mpRunStrSyncTrial(settings);
    if (!result.joined) {
        std::fprintf(stderr, "nettool: the machines did not join the session\n");
        return 1;
    }
    std::printf("strsync: %lld writes, %lld static, %lld dynamic, %lld inline, %lld wrong\n",
                static_cast<long long>(result.writes), static_cast<long long>(result.staticForms),
                static_cast<long long>(result.dynamicForms), static_cast<long long>(result.inlineForms),
                static_cast<long long>(result.wrong));
    std::printf("strsync: %llu bits, %llu bits all inline\n", static_cast<unsigned long long>(result.bits),
                static_cast<unsigned long long>(result.inlineBits));
    return result.wrong == 0 ? 0 : 1;
}
