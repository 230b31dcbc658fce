// The particle update of 100,000 particles in 500 emitter records through
// the table walk, beside the same integration (position, velocity, drag,
// gravity, age) as a plain loop over glm::vec3 arrays; the same update
// run by the job manager on one and on four workers; and one frame of a
// full table (1,800 emitters of 64 particles) through "part_update" on four
// job threads beside the same simulation step of each emitter in a plain
// serial loop. The job rows also count the processor time of the job's
// runs summed over the threads ("thread_cpu_us" a frame): unlike the wall
// time, a loaded machine's preemption leaves it alone, while the time the
// threads lose to fetching particles from each other's caches shows.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <atomic>
#include <ctime>
#include <vector>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_system.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/jbm/jbm_job.h"
#include "engine/jbm/jbm_manager.h"

namespace {

constexpr int kRecords = 500;
constexpr int kPerRecord = 200;
constexpr int kParticles = kRecords * kPerRecord;
constexpr int kFullRecords = 1800;
constexpr int kFullPerRecord = 64;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kDrag = 0.5f;

// `records` records holding `perRecord` live particles each, none
// emitting; the particles live far longer than the run.
class RECORDS {
public:
    explicit RECORDS(int records = kRecords, int perRecord = kPerRecord)
    {
        sfxReleaseAllEmitters();
        m_desc = dsREF_PTR<DParticles>(new DParticles());
        m_desc->gravity = m3dV{0.0f, -9.8f, 0.0f};
        m_desc->flags &= ~partDESC_UPDATE_PART_DIR;
        m_desc->Finish();
        for (int r = 0; r < records; ++r) {
            partEMITTER* record = new partEMITTER();
            record->desc = m_desc.Get();
            record->drag = kDrag;
            for (int i = 0; i < perRecord; ++i) {
                partPARTICLE* p = record->particles.Push();
                p->position = m3dV{float(i), 0.0f, float(r)};
                p->velocity = m3dV{1.0f, 5.0f, 0.0f};
                p->inverseLife = 1e-9f;
            }
            m_records.push_back(record);
        }
    }
    ~RECORDS()
    {
        for (partEMITTER* record : m_records)
            record->Release();
        sfxReleaseAllEmitters();
    }
    const std::vector<partEMITTER*>& Get() const { return m_records; }

private:
    dsREF_PTR<DParticles> m_desc;
    std::vector<partEMITTER*> m_records;
};

void BM_PartUpdate(benchmark::State& state)
{
    RECORDS records;
    const partCAMERA_SET none;
    for (auto _ : state) {
        partPrepareUpdate(none, kDt);
        partRunUpdate(0);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PartUpdate);

void BM_PlainGlmIntegration(benchmark::State& state)
{
    std::vector<glm::vec3> position(kParticles, glm::vec3(0.0f));
    std::vector<glm::vec3> velocity(kParticles, glm::vec3(1.0f, 5.0f, 0.0f));
    std::vector<float> age(kParticles, 0.0f);
    std::vector<float> inverseLife(kParticles, 1e-9f);
    const glm::vec3 gravity(0.0f, -9.8f, 0.0f);
    for (auto _ : state) {
        for (int i = 0; i < kParticles; ++i) {
            age[size_t(i)] += inverseLife[size_t(i)] * kDt;
            velocity[size_t(i)] += (gravity - kDrag * velocity[size_t(i)]) * kDt;
            position[size_t(i)] += velocity[size_t(i)] * kDt;
        }
        benchmark::DoNotOptimize(position.data());
        benchmark::DoNotOptimize(age.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainGlmIntegration);

// The calling thread's processor time in nanoseconds.
int64_t ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// "part_update", adding up the processor time of its runs.
class UPDATE_JOB final : public jbmJOB {
public:
    UPDATE_JOB() : jbmJOB("part_update") {}
    void Run(int threadIndex) override
    {
        const int64_t start = ThreadCpuNs();
        partRunUpdate(threadIndex);
        m_cpuNs.fetch_add(ThreadCpuNs() - start, std::memory_order_relaxed);
    }
    // The runs' processor time a frame over `frames` frames, in µs.
    double CpuUsPerFrame(int64_t frames) const
    {
        return frames > 0 ? double(m_cpuNs.load(std::memory_order_relaxed)) / 1e3 / double(frames) : 0.0;
    }

private:
    std::atomic<int64_t> m_cpuNs{0};
};

// The update queued on every one of `workers` job workers.
void BM_PartUpdateJobs(benchmark::State& state)
{
    const int workers = int(state.range(0));
    jbmMANAGER& manager = jbmMANAGER::Get();
    manager.Shutdown();
    manager.InitWithCount(workers, 0x20000);
    const uint32_t mask = (1u << workers) - 1u;
    RECORDS records;
    UPDATE_JOB job;
    const partCAMERA_SET none;
    for (auto _ : state) {
        partPrepareUpdate(none, kDt);
        manager.AddJob(mask, &job);
        manager.WaitJobs(mask);
    }
    manager.Shutdown();
    state.counters["thread_cpu_us"] = job.CpuUsPerFrame(int64_t(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PartUpdateJobs)->Arg(1)->Arg(4)->UseRealTime();

// One frame of the full table: the preparation, then "part_update" on the
// job manager's four job threads (the main thread among them).
void BM_FullTableFrameJobs(benchmark::State& state)
{
    jbmMANAGER& manager = jbmMANAGER::Get();
    manager.Shutdown();
    manager.InitWithCount(4, 0x20000);
    RECORDS records(kFullRecords, kFullPerRecord);
    UPDATE_JOB job;
    const partCAMERA_SET none;
    for (auto _ : state) {
        partPrepareUpdate(none, kDt);
        manager.AddJob(0xF, &job);
        manager.WaitJobs(0xF);
    }
    manager.Shutdown();
    state.counters["thread_cpu_us"] = job.CpuUsPerFrame(int64_t(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kFullRecords * kFullPerRecord);
}
BENCHMARK(BM_FullTableFrameJobs)->UseRealTime();

// The same emitters' simulation step, one after another on one thread.
void BM_FullTableSerialStep(benchmark::State& state)
{
    RECORDS records(kFullRecords, kFullPerRecord);
    const partCAMERA_SET none;
    for (auto _ : state)
        for (partEMITTER* record : records.Get())
            record->Update(none, kDt);
    state.SetItemsProcessed(state.iterations() * kFullRecords * kFullPerRecord);
}
BENCHMARK(BM_FullTableSerialStep)->UseRealTime();

}   // namespace
