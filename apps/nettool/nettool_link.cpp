// nettool link [--datagrams N] [--loss P] [--reorder P] [--seed S]
//              [--max-rate R]
// runs two linked packet streams over the in-memory network (no socket) and
// prints "link: N sent, A delivered, L lost, 0 out of order" and the rate
// the sender settled on. The same seed prints the same lines.
#include "apps/nettool/nettool_link.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/net/net_link_trial.h"
#include "engine/net/net_physical_impl.h"

namespace {

bool NettoolLinkNumber(const char* name, const char* text, long min, long max, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (text[0] == '\0' || *end != '\0' || errno != 0 || value < min || value > max) {
        std::fprintf(stderr, "nettool: %s needs a number from %ld to %ld\n", name, min, max);
        return false;
    }
    out = value;
    return true;
}

}   // namespace

int NettoolLink(int argc, char** argv)
{
    net::LINK_TRIAL_SETTINGS settings;
    settings.maxRate = net::ReadPhysicalSettings().maxLinkRate;
    for (int i = 2; i < argc; ++i) {
        const char* name = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "nettool: %s needs a value\n", name);
            return 2;
        }
        const char* text = argv[++i];
        long value = 0;
        bool ok = false;
        if (std::strcmp(name, "--datagrams") == 0) {
            ok = NettoolLinkNumber(name, text, 1, 100000, value);
            settings.datagrams = int(value);
        } else if (std::strcmp(name, "--loss") == 0) {
            ok = NettoolLinkNumber(name, text, 0, 90, value);
            settings.lossPercent = int(value);
        } else if (std::strcmp(name, "--reorder") == 0) {
            ok = NettoolLinkNumber(name, text, 0, 100, value);
            settings.reorderPercent = int(value);
        } else if (std::strcmp(name, "--seed") == 0) {
            ok = NettoolLinkNumber(name, text, 0, 0x7FFFFFFF, value);
            settings.seed = uint32_t(value);
        } else if (std::strcmp(name, "--max-rate") == 0) {
            ok = NettoolLinkNumber(name, text, 2235, 100000000, value);
            settings.maxRate = int(value);
        } else {
            std::fprintf(stderr, "nettool: unknown option %s\n", name);
        }
        if (!ok) {
            return 2;
        }
    }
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
