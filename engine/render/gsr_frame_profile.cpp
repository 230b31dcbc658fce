#include "engine/render/gsr_frame_profile.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/render/gsr_renderer.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

// Frames whose queries may be in flight at once, and marks a frame holds.
constexpr size_t kFramesInFlight = 4;
constexpr size_t kMarksPerFrame = 160;

struct MARK {
    std::string label;
    d3d9QUERY* query = nullptr;
};

// One frame's marks, its queries kept for the next frame that reuses it.
struct FRAME_SET {
    std::vector<MARK> marks;
    size_t used = 0;
    bool pending = false;
};

struct STEP {
    std::string label;
    std::vector<double> milliseconds;   // one a measured frame (0 when absent)
};

class PROFILE {
public:
    explicit PROFILE(int32_t frames) : m_wanted(frames) {}
    ~PROFILE()
    {
        for (FRAME_SET& set : m_sets)
            for (MARK& mark : set.marks)
                if (mark.query)
                    mark.query->Release();
        if (m_frequency)
            m_frequency->Release();
    }

    // Render thread, under the video lock.
    void Mark(const char* step, int32_t view)
    {
        d3dDRIVER* driver = d3dGetDeviceDriver();
        d3d9DEVICE* device = driver ? driver->GetDevice() : nullptr;
        if (!device || !step)
            return;
        const bool opens = std::string(step) == "frame";
        if (opens) {
            if (m_current)
                m_current->pending = true;
            m_current = nullptr;
            Collect();
            if (Done())
                return;
            m_current = FreeSet();
            if (!m_current)
                return;   // every set still in flight: this frame goes unmeasured
            m_current->used = 0;
            if (!m_frequency && device->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, &m_frequency) == D3D_OK)
                m_frequency->Issue(D3DISSUE_END);
        }
        if (!m_current || m_current->used >= kMarksPerFrame)
            return;
        // A step the device did nothing for since the last issued mark gets
        // no query: its time would be the query's own cost, and the next
        // step with work is measured from that same mark either way.
        const uint64_t work = device->SubmittedWork();
        if (!opens && work == m_issuedWork)
            return;
        if (m_current->used == m_current->marks.size())
            m_current->marks.emplace_back();
        MARK& mark = m_current->marks[m_current->used];
        if (!mark.query && device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &mark.query) != D3D_OK)
            return;
        mark.label = view >= 0 ? std::string(step) + " " + std::to_string(view) : std::string(step);
        mark.query->Issue(D3DISSUE_END);
        // Handed to the device at once: a rasteriser that takes a timestamp
        // when it reaches it (a software one works a target's draws as one
        // batch) would otherwise charge the draws up to the next hand-over
        // to the steps after them.
        mark.query->GetData(nullptr, 0, D3DGETDATA_FLUSH);
        ++m_current->used;
        m_issuedWork = work;
    }

    bool Done() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_measured >= m_wanted;
    }
    int32_t Measured() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_measured;
    }

    void Report(FILE* out) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::fprintf(out, "frame profile: %d frames\n", int(m_measured));
        std::vector<double> medians;
        double total = 0.0;
        for (const STEP& step : m_steps) {
            std::vector<double> times = step.milliseconds;
            times.resize(size_t(m_measured), 0.0);
            std::sort(times.begin(), times.end());
            const double median = times.empty() ? 0.0 : times[times.size() / 2];
            medians.push_back(median);
            total += median;
        }
        for (size_t i = 0; i < m_steps.size(); ++i)
            if (medians[i] >= 0.0005)
                std::fprintf(out, "  %-28s %9.3f ms %6.1f %%\n", m_steps[i].label.c_str(), medians[i],
                             total > 0.0 ? 100.0 * medians[i] / total : 0.0);
        std::fflush(out);
    }

private:
    FRAME_SET* FreeSet()
    {
        for (FRAME_SET& set : m_sets)
            if (!set.pending)
                return &set;
        return nullptr;
    }

    // Reads every pending frame whose queries have all answered, oldest
    // first is not needed: a frame's times stand on their own.
    void Collect()
    {
        if (m_frequency && m_ticksPerSecond == 0) {
            uint64_t frequency = 0;
            if (m_frequency->GetData(&frequency, sizeof frequency, 0) == D3D_OK && frequency != 0)
                m_ticksPerSecond = frequency;
        }
        if (m_ticksPerSecond == 0)
            return;
        for (FRAME_SET& set : m_sets) {
            if (!set.pending)
                continue;
            std::vector<uint64_t> stamps(set.used, 0);
            bool ready = set.used > 0;
            for (size_t i = 0; i < set.used && ready; ++i)
                ready = set.marks[i].query->GetData(&stamps[i], sizeof stamps[i], 0) == D3D_OK;
            if (!ready)
                continue;
            set.pending = false;
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_measured >= m_wanted)
                continue;
            const size_t frame = size_t(m_measured++);
            size_t after = 0;   // the step before the next one of this frame, plus one
            for (size_t i = 1; i < set.used; ++i) {
                const double ms = stamps[i] > stamps[i - 1]
                                      ? double(stamps[i] - stamps[i - 1]) * 1000.0 / double(m_ticksPerSecond)
                                      : 0.0;
                after = Step(set.marks[i].label, after);
                std::vector<double>& times = m_steps[after - 1].milliseconds;
                if (times.size() <= frame)
                    times.resize(frame + 1, 0.0);
                times[frame] += ms;
            }
        }
    }

    // The step of the label, plus one: a step first seen in a later frame
    // (a pass that starts drawing once the level is in) goes in after the
    // step before it in that frame (`after`, plus one; 0 for the first), so
    // the report lists the steps in the frame's order.
    size_t Step(const std::string& label, size_t after)
    {
        auto at = std::find_if(m_steps.begin(), m_steps.end(), [&](const STEP& s) { return s.label == label; });
        if (at == m_steps.end())
            at = m_steps.insert(m_steps.begin() + std::ptrdiff_t(std::min(after, m_steps.size())), STEP{label, {}});
        return size_t(at - m_steps.begin()) + 1;
    }

    const int32_t m_wanted;
    FRAME_SET m_sets[kFramesInFlight];
    FRAME_SET* m_current = nullptr;
    d3d9QUERY* m_frequency = nullptr;
    uint64_t m_ticksPerSecond = 0;
    uint64_t m_issuedWork = 0;   // the device's SubmittedWork at the last issued mark
    mutable std::mutex m_lock;   // the results, read on the main thread
    int32_t m_measured = 0;
    std::vector<STEP> m_steps;
};

std::unique_ptr<PROFILE> gProfile;

void MarkStep(const char* step, int32_t view, const txmTEXTURE*)
{
    if (gProfile)
        gProfile->Mark(step, view);
}

}   // namespace

bool gsrStartFrameProfile(int32_t frames)
{
    if (gProfile || frames < 1)
        return false;
    gProfile = std::make_unique<PROFILE>(frames);
    gsrSetStepTrace(MarkStep);
    return true;
}

bool gsrFrameProfileDone() { return gProfile && gProfile->Done(); }

int32_t gsrFrameProfileFrames() { return gProfile ? gProfile->Measured() : 0; }

bool gsrReportFrameProfile(FILE* out)
{
    if (!gProfile)
        return false;
    gsrSetStepTrace(nullptr);
    gProfile->Report(out);
    // The queries go with the device lock held: the render thread may be
    // between frames.
    if (vidDRIVER* driver = d3dGetDeviceDriver()) {
        vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
        gProfile.reset();
    } else {
        gProfile.reset();
    }
    return true;
}
