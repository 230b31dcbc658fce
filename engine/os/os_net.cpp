/*
 * Ignores SIGPIPE for the whole process while at least one holder exists and restores the saved
 * disposition when the last one leaves. Each osNetStartup needs one osNetShutdown. One mutex
 * guards the count, the saved action and the run counters together.
 */
#include "engine/os/os_net.h"

#include <csignal>
#include <mutex>

namespace {

std::mutex g_lock;
int g_holders = 0;
bool g_started = false;
bool g_haveOld = false;
struct sigaction g_oldPipe;
int g_startupRuns = 0;
int g_cleanupRuns = 0;

}   // namespace

void osNetStartup()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_holders == 0) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        g_haveOld = sigaction(SIGPIPE, &ignore, &g_oldPipe) == 0;
        g_started = g_haveOld;
        ++g_startupRuns;
    }
    ++g_holders;
}

void osNetShutdown()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_holders <= 0) {
        return;   // unbalanced: nothing was started
    }
    if (--g_holders == 0) {
        // Only a successful sigaction filled g_oldPipe, so only then is there something to put
        // back.
        if (g_haveOld) {
            sigaction(SIGPIPE, &g_oldPipe, nullptr);
            g_haveOld = false;
        }
        ++g_cleanupRuns;
    }
}

bool osNetIsStarted()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_started;
}

int osNetGetStartupRuns()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_startupRuns;
}

int osNetGetCleanupRuns()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_cleanupRuns;
}
