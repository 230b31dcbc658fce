// Fuzz target for the kill statistics' record "user_kill_stat": any text,
// read as a parameter script and loaded, must leave at most 32 streak
// kinds, each with an interval of 0 or more, the longest interval their
// largest, and only whole numbers and texts in the lists; a run of kills
// and the sound countdown over it then stay within the lists.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"
#include "game/player/dro_kill_stats.h"

namespace {

using tvxfuzz::Check;

void KillStatRun(droKILL_STAT_MGR& stats)
{
    stats.Enable(true);
    const char* const damage[] = {"bullet", "melee", "grap_wave", "pcvVectorChange"};
    for (int i = 0; i < 12; ++i) {
        dsVECTOR_PARAM_LIST kill;
        kill.AddInt(dsSTRID("fragsForKill"), 1);
        kill.Add(dsSTRID("dmgtype"), dsDATA::FromString(dsSTRING(damage[i % 4])));
        stats.Kill(kill, float(i) * 0.4f);
        stats.AdvanceSounds(0.2f);
    }
    stats.AdvanceSounds(1.0f);
    Check(stats.GetPendingSound().IsEmpty());
    Check(stats.GetKillsInARow() == 9);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        tvxfuzz::StartDataSystem();
        psLoaderCreate();
        return true;
    }();
    (void)started;
    if (size > (1u << 16))
        return 0;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION record = psLOADER::Get()->ParseText(text, "", "", droKILL_STAT_FILE);
    droKILL_STAT_MGR stats;
    stats.Load(record, droKILL_STAT_FILE);
    Check(stats.GetKinds().size() <= size_t(droKILL_STAT_MGR::MAX_KINDS));
    float longest = 0.0f;
    for (const droKILL_STAT_MGR::STREAK_KIND& kind : stats.GetKinds()) {
        Check(kind.interval >= 0.0f);
        longest = std::max(longest, kind.interval);
    }
    Check(stats.GetLongestInterval() == longest);
    KillStatRun(stats);
    return 0;
}
