// nettool session [--members N] [--loss P] [--seed S] [--forge F]
// runs N stations of one session over the in-memory network (no socket),
// each connecting to every other member at once, and prints
// "session: M members joined, C connections, R refused". With --forge F a
// forger sends F JOINs with wrong session ids to member 0, which refuses
// them all. The same seed prints the same lines.
#include "apps/nettool/nettool_session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/net/net_session_trial.h"

namespace {

bool NettoolSessionNumber(const char* name, const char* text, long min, long max, long& out)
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

int NettoolSession(int argc, char** argv)
{
    net::SESSION_TRIAL_SETTINGS settings;
    for (int i = 2; i < argc; ++i) {
        const char* name = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "nettool: %s needs a value\n", name);
            return 2;
        }
        const char* text = argv[++i];
        long value = 0;
        bool ok = false;
        if (std::strcmp(name, "--members") == 0) {
            ok = NettoolSessionNumber(name, text, 2, 8, value);
            settings.members = int(value);
        } else if (std::strcmp(name, "--loss") == 0) {
            ok = NettoolSessionNumber(name, text, 0, 50, value);
            settings.lossPercent = int(value);
        } else if (std::strcmp(name, "--seed") == 0) {
            ok = NettoolSessionNumber(name, text, 0, 0x7FFFFFFF, value);
            settings.seed = uint32_t(value);
        } else if (std::strcmp(name, "--forge") == 0) {
            ok = NettoolSessionNumber(name, text, 0, 6, value);
            settings.forged = int(value);
        } else {
            std::fprintf(stderr, "nettool: unknown option %s\n", name);
        }
        if (!ok) {
            return 2;
        }
    }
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
