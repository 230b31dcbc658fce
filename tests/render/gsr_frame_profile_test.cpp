// The frame profile over the null device, whose timestamps step by a fixed
// count at each issued query: which marks get a line, with what time and
// share, when the device worked between them or did not.
#include "engine/render/gsr_frame_profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/gsr_services.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_driver.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/render/gsr_test_support.h"

namespace {

// A line of the report: "  NAME  MEDIAN ms  SHARE %".
struct LINE {
    std::string name;
    double ms = 0.0;
    double share = 0.0;
};

// What a scripted frame does: a mark of the name, or (name null) a command
// that sets the device working.
enum WORK { NONE, CLEAR, COPY, READ_BACK };
struct ITEM {
    const char* mark;
    WORK work;
};

class GsrFrameProfile : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_gsr_frame_profile", 1280, 720);
        m_device = d3dGetDeviceDriver()->GetDevice();
        ASSERT_EQ(m_device->CreateRenderTarget(1280, 720, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &m_target),
                  D3D_OK);
        ASSERT_EQ(m_device->CreateOffscreenPlainSurface(1280, 720, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &m_memory),
                  D3D_OK);
        ASSERT_EQ(m_device->GetRenderTarget(0, &m_back), D3D_OK);
    }
    void TearDown() override
    {
        if (FILE* sink = std::tmpfile()) {
            gsrReportFrameProfile(sink);   // stops a profile a failed test left running
            std::fclose(sink);
        }
        for (d3d9SURFACE* surface : {m_target, m_memory, m_back})
            if (surface)
                surface->Release();
        StopVideo();
    }

    // Runs the items as the render thread would, under the video lock.
    void Run(const std::vector<ITEM>& items)
    {
        vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
        for (const ITEM& item : items) {
            if (item.mark) {
                gsrTraceStep(item.mark, -1);
                continue;
            }
            if (item.work == CLEAR) {
                EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
            } else if (item.work == COPY) {
                EXPECT_EQ(m_device->StretchRect(m_back, nullptr, m_target, nullptr, D3DTEXF_NONE), D3D_OK);
            } else if (item.work == READ_BACK) {
                EXPECT_EQ(m_device->GetRenderTargetData(m_target, m_memory), D3D_OK);
            }
        }
    }

    // Profiles one frame of the items (a closing "frame" reads it back) and
    // returns the report's header and lines.
    std::vector<LINE> Profile(const std::vector<ITEM>& items, std::string* header = nullptr)
    {
        return Profile(std::vector<std::vector<ITEM>>{items}, header);
    }
    // The same over frames in turn, each one's items opening with "frame".
    std::vector<LINE> Profile(const std::vector<std::vector<ITEM>>& frames, std::string* header = nullptr)
    {
        EXPECT_TRUE(gsrStartFrameProfile(int32_t(frames.size())));
        for (const std::vector<ITEM>& items : frames)
            Run(items);
        Run({{"frame", NONE}});
        EXPECT_TRUE(gsrFrameProfileDone());
        FILE* out = std::tmpfile();
        EXPECT_NE(out, nullptr);
        if (!out)
            return {};
        EXPECT_TRUE(gsrReportFrameProfile(out));
        std::rewind(out);
        std::vector<LINE> lines;
        char text[256];
        while (std::fgets(text, sizeof text, out)) {
            char name[128];
            LINE line;
            if (std::sscanf(text, "  %127s %lf ms %lf %%", name, &line.ms, &line.share) == 3) {
                line.name = name;
                lines.push_back(line);
            } else if (header)
                *header += text;
        }
        std::fclose(out);
        return lines;
    }

    d3d9DEVICE* m_device = nullptr;
    d3d9SURFACE* m_target = nullptr;
    d3d9SURFACE* m_memory = nullptr;
    d3d9SURFACE* m_back = nullptr;
};

std::vector<std::string> Names(const std::vector<LINE>& lines)
{
    std::vector<std::string> names;
    for (const LINE& line : lines)
        names.push_back(line.name);
    return names;
}

TEST_F(GsrFrameProfile, OnlyMarksAfterWorkGetALineTimedFromTheLastMarkThatDid)
{
    // The null device's clock moves one step (1 µs) at each issued query: a
    // step's time is the steps between its query and the last issued one.
    const std::vector<LINE> lines = Profile({{"frame", NONE},
                                             {"empty_first", NONE},
                                             {nullptr, CLEAR},
                                             {"cleared", NONE},
                                             {"acquired", NONE},
                                             {"entered", NONE},
                                             {nullptr, CLEAR},
                                             {"after_idle", NONE},
                                             {"idle_last", NONE}});
    ASSERT_EQ(Names(lines), (std::vector<std::string>{"cleared", "after_idle"}));
    for (const LINE& line : lines) {
        EXPECT_NEAR(line.ms, 0.001, 0.0005) << line.name;
        EXPECT_NEAR(line.share, 50.0, 0.05) << line.name;
    }
}

TEST_F(GsrFrameProfile, EachKindOfWorkGivesTheNextMarkItsLine)
{
    const struct {
        WORK work;
        const char* what;
    } kinds[] = {{CLEAR, "a clear"}, {COPY, "a copy"}, {READ_BACK, "a read-back"}};
    for (const auto& kind : kinds) {
        const std::vector<LINE> lines =
            Profile({{"frame", NONE}, {"idle", NONE}, {nullptr, kind.work}, {"worked", NONE}});
        EXPECT_EQ(Names(lines), std::vector<std::string>{"worked"}) << kind.what;
    }
}

TEST_F(GsrFrameProfile, AStepFirstSeenInALaterFrameIsListedInTheFramesOrder)
{
    // The later frames draw a step the first did not between two it did,
    // and one before all of them (a step in most frames gets a line).
    const std::vector<ITEM> later = {{"frame", NONE},  {nullptr, CLEAR}, {"first", NONE},
                                     {nullptr, CLEAR}, {"a", NONE},      {nullptr, CLEAR},
                                     {"b", NONE},      {nullptr, CLEAR}, {"c", NONE}};
    const std::vector<LINE> lines =
        Profile({{{"frame", NONE}, {nullptr, CLEAR}, {"a", NONE}, {nullptr, CLEAR}, {"c", NONE}}, later, later});
    EXPECT_EQ(Names(lines), (std::vector<std::string>{"first", "a", "b", "c"}));
}

TEST_F(GsrFrameProfile, AFrameWithoutWorkIsMeasuredWithNoLines)
{
    std::string header;
    const std::vector<LINE> lines = Profile({{"frame", NONE}, {"a", NONE}, {"b", NONE}}, &header);
    EXPECT_EQ(header, "frame profile: 1 frames\n");
    EXPECT_TRUE(lines.empty());
}

TEST_F(GsrFrameProfile, ADeviceWithoutATimestampFrequencyMeasuresNothing)
{
    dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D())->QueryAnswers().timestampFrequency = 0;
    ASSERT_TRUE(gsrStartFrameProfile(1));
    Run({{"frame", NONE}, {nullptr, CLEAR}, {"cleared", NONE}, {"frame", NONE}});
    EXPECT_FALSE(gsrFrameProfileDone());
    EXPECT_EQ(gsrFrameProfileFrames(), 0);
}

}   // namespace
