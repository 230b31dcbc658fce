// nettool link [--datagrams N] [--loss P] [--reorder P] [--seed S]
//              [--max-rate R]
// runs two linked packet streams over the in-memory network (no socket) and
// prints "link: N sent, A delivered, L lost, 0 out of order" and the rate
// the sender settled on. The same seed prints the same lines.
#include "apps/nettool/nettool_link.h"

#include <cstdio>
#include <iterator>

#include "apps/nettool/nettool_options.h"
#include "engine/net/net_link_trial.h"
#include "engine/net/net_physical_impl.h"

int NettoolLink(int argc, char** argv)
{
    net::LINK_TRIAL_SETTINGS settings;
    settings.maxRate = net::ReadPhysicalSettings().maxLinkRate;
    const NETTOOL_NUMBER_OPTION options[] = {
        {"--datagrams", 1, 100000, [&](long v) { settings.datagrams = int(v); }},
        {"--loss", 0, 90, [&](long v) { settings.lossPercent = int(v); }},
        {"--reorder", 0, 100, [&](long v) { settings.reorderPercent = int(v); }},
        {"--seed", 0, 0x7FFFFFFF, [&](long v) { settings.seed = uint32_t(v); }},
        {"--max-rate", 2235, 100000000, [&](long v) { settings.maxRate = int(v); }},
    };
    if (!NettoolReadNumberOptions(argc, argv, 2, options, std::size(options)))
        return 2;
    const net::LINK_TRIAL_RESULT result = net::RunLinkTrial(settings);
    std::printf("link: %d sent, %d delivered, %d lost, %d out of order\n", result.sent, result.delivered, result.lost,
                result.outOfOrder);
    std::printf("link: rate %d B/s after %u ms, %d reports, %d voice frames\n", result.finalRate, result.elapsedMs,
                result.reports, result.voiceFrames);
    if (!result.finished || result.delivered + result.lost != result.sent) {
        std::fprintf(stderr, "nettool: the fates of %d datagrams stayed unknown\n",
                     result.sent - result.delivered - result.lost);
        return 1;
    }
    return 0;
}
