// nettool session [--members N] [--loss P] [--seed S] [--forge F]
// runs N stations of one session over the in-memory network (no socket),
// each connecting to every other member at once, and prints
// "session: M members joined, C connections, R refused". With --forge F a
// forger sends F JOINs with wrong session ids to member 0, which refuses
// them all. The same seed prints the same lines.
#include "apps/nettool/nettool_session.h"

#include <cstdio>
#include <iterator>

#include "apps/nettool/nettool_options.h"
#include "engine/net/net_session_trial.h"

int NettoolSession(int argc, char** argv)
{
    net::SESSION_TRIAL_SETTINGS settings;
    const NETTOOL_NUMBER_OPTION options[] = {
        {"--members", 2, 8, [&](long v) { settings.members = int(v); }},
        {"--loss", 0, 50, [&](long v) { settings.lossPercent = int(v); }},
        {"--seed", 0, 0x7FFFFFFF, [&](long v) { settings.seed = uint32_t(v); }},
        {"--forge", 0, 6, [&](long v) { settings.forged = int(v); }},
    };
    if (!NettoolReadNumberOptions(argc, argv, 2, options, std::size(options)))
        return 2;
    const net::SESSION_TRIAL_RESULT result = net::RunSessionTrial(settings);
    std::printf("session: %d members joined, %d connections, %d refused\n", result.membersJoined, result.connections,
                result.refused);
    std::printf("session: %u ms, %d join requests\n", result.elapsedMs, result.joinRequests);
    if (!result.finished) {
        std::fprintf(stderr, "nettool: the session did not settle in %u ms\n", result.elapsedMs);
        return 1;
    }
    return 0;
}
