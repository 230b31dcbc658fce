// nettool relay [--members N] [--messages M] [--loss P] [--reorder P]
//               [--duplicate P] [--seed S] [--cut 1]
// runs N relays of one session over the in-memory network (no socket),
// each sending M numbered messages to all, and prints
// "relay: N members, D delivered exactly once in order, X duplicates, G gaps"
// and "relay: R dropped, T ms". With --cut 1 the link of the first and the
// last member is lost half-way and a line says whether the relays routed
// them through a neighbour. The same seed prints the same lines.
#include "apps/nettool/nettool_relay.h"

#include <cstdio>
#include <iterator>

#include "apps/nettool/nettool_options.h"
#include "engine/mp/net_relay_trial.h"

int NettoolRelay(int argc, char** argv)
{
    net::RELAY_TRIAL_SETTINGS settings;
    const NETTOOL_NUMBER_OPTION options[] = {
        {"--members", 2, 32, [&](long v) { settings.members = int(v); }},
        {"--messages", 0, 100000, [&](long v) { settings.messages = int(v); }},
        {"--loss", 0, 50, [&](long v) { settings.lossPercent = int(v); }},
        {"--reorder", 0, 50, [&](long v) { settings.reorderPercent = int(v); }},
        {"--duplicate", 0, 50, [&](long v) { settings.duplicatePercent = int(v); }},
        {"--seed", 0, 0x7FFFFFFF, [&](long v) { settings.seed = uint32_t(v); }},
        {"--cut", 0, 1, [&](long v) { settings.cutLink = v != 0; }},
    };
    if (!NettoolReadNumberOptions(argc, argv, 2, options, std::size(options)))
        return 2;
    const net::RELAY_TRIAL_RESULT result = net::RunRelayTrial(settings);
    std::printf("relay: %d members, %lld delivered exactly once in order, %lld duplicates, %lld gaps\n",
                settings.members, static_cast<long long>(result.delivered), static_cast<long long>(result.duplicates),
                static_cast<long long>(result.gaps));
    std::printf("relay: %llu dropped, %u ms\n", static_cast<unsigned long long>(result.dropped), result.elapsedMs);
    if (settings.cutLink)
        std::printf("relay: link of slots 0 and %d lost half-way, %s\n", settings.members - 1,
                    result.routed ? "routed through a neighbour" : "not routed");
    if (!result.finished) {
        std::fprintf(stderr, "nettool: the relays did not settle in %u ms\n", result.elapsedMs);
        return 1;
    }
    return 0;
}
