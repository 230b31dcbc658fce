// The lip-sync phoneme player over spline files the tests write: the
// CLOSE-only mouth, expressions against voice lines, the fades, the
// duration, damaged streams and a file that does not open.
#include "engine/anim/anm_lipsync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_mem.h"

namespace lipsync_test {

constexpr float kTol = 1e-4f;

struct CHANNEL {
    int32_t channel;
    std::vector<std::pair<float, float>> keys;   // (x, weight)
};

// A ".spl" stream: the channels (480), a skipped chunk (481), the rate
// (482, left out when 0), an extra chunk id when given, the end marker.
std::vector<uint8_t> Spl(const std::vector<CHANNEL>& channels, int32_t rate = 44100, uint16_t extra = 0)
{
    fioFILE_MEM f;
    EXPECT_TRUE(f.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    fioCHUNK c;
    for (const CHANNEL& ch : channels) {
        f.BeginChunk(480, &c);
        f.WriteU8(ch.channel);
        m3dSPL* spline = m3dSplCreate(0, int(ch.keys.size()));
        for (size_t i = 0; i < ch.keys.size(); ++i) {
            const float key[2] = {ch.keys[i].first, ch.keys[i].second};
            spline->SetKeyRaw(int(i), key);
        }
        f.WriteSpline(spline);
        delete spline;
        f.EndChunk(&c);
    }
    f.BeginChunk(481, &c);
    const int32_t ignored = 7;
    f.Write(&ignored, 4);
    f.EndChunk(&c);
    if (rate != 0) {
        f.BeginChunk(482, &c);
        f.Write(&rate, 4);
        f.EndChunk(&c);
    }
    if (extra != 0) {
        f.BeginChunk(extra, &c);
        f.EndChunk(&c);
    }
    f.WriteEndChunk();
    EXPECT_TRUE(f.Close());
    return std::vector<uint8_t>(f.GetBuffer(), f.GetBuffer() + f.GetSize());
}

void Load(animLIPSYNC_PLAYER& player, std::vector<uint8_t> bytes, bool expression = false)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    player.LoadFrom(&file, expression);
}

TEST(LipSync, CloseAloneDrivesTheMouthBetweenCloseAndA)
{
    animLIPSYNC_PLAYER player;
    Load(player, Spl({{4, {{0.0f, 0.0f}, {431.0f, 1.0f}}}}));
    EXPECT_TRUE(player.IsCloseOnly());
    // x = 44100 x t / 1024: half way at 215.5 blocks.
    const float half = 215.5f * 1024.0f / 44100.0f;
    player.Update(half);
    EXPECT_NEAR(player.GetEntry(animPHONEME_CLOSE).weight, 0.5f, 1e-3f);
    EXPECT_NEAR(player.GetEntry(animPHONEME_A).weight, 0.5f, 1e-3f);
    EXPECT_NEAR(player.GetDuration(), 431.0f * 1024.0f / 44100.0f - 0.05f, kTol);

    // With a second channel the weights are the curves as they are.
    Load(player, Spl({{4, {{0.0f, 0.2f}, {100.0f, 0.2f}}}, {1, {{0.0f, 3.0f}, {100.0f, 3.0f}}}}));
    EXPECT_FALSE(player.IsCloseOnly());
    player.Update(0.1f);
    EXPECT_NEAR(player.GetEntry(animPHONEME_U).weight, 3.0f, kTol);
    EXPECT_NEAR(player.GetEntry(animPHONEME_A).weight, 0.0f, kTol);
}

TEST(LipSync, AnExpressionNeverInterruptsAVoiceLine)
{
    animLIPSYNC_PLAYER player;
    const auto line = Spl({{4, {{0.0f, 0.0f}, {4000.0f, 1.0f}}}});
    Load(player, line);
    for (int i = 0; i < 5; ++i)
        player.Update(0.1f);
    ASSERT_EQ(player.GetState(), animLIPSYNC_PLAYER::PLAYING);
    const float time = player.GetTime();
    Load(player, line, true);
    EXPECT_FALSE(player.IsExpression());
    EXPECT_NEAR(player.GetTime(), time, kTol);
    // An expression is replaced by a voice line.
    animLIPSYNC_PLAYER face;
    Load(face, line, true);
    for (int i = 0; i < 5; ++i)
        face.Update(0.1f);
    ASSERT_EQ(face.GetState(), animLIPSYNC_PLAYER::PLAYING);
    Load(face, line, false);
    EXPECT_FALSE(face.IsExpression());
    EXPECT_EQ(face.GetTime(), 0.0f);
}

TEST(LipSync, FadesInOverThreeFramesAndOutOneFrameAfterZero)
{
    animLIPSYNC_PLAYER player;
    // 0.6 s long: 0.65 x 44100 / 1024 blocks.
    Load(player, Spl({{4, {{0.0f, 0.0f}, {0.65f * 44100.0f / 1024.0f, 1.0f}}}}));
    const float fades[] = {0.15f, 0.3f, 0.4f};
    for (const float fade : fades) {
        player.Update(0.15f);
        EXPECT_NEAR(player.GetFade(), fade, kTol);
    }
    EXPECT_EQ(player.GetState(), animLIPSYNC_PLAYER::PLAYING);
    player.Update(0.15f);   // time 0.6: the end
    EXPECT_EQ(player.GetState(), animLIPSYNC_PLAYER::FADING_OUT);
    int frames = 0;
    while (player.GetState() != animLIPSYNC_PLAYER::IDLE && frames < 10) {
        player.Update(0.15f);
        ++frames;
    }
    // 0.25, 0.1, 0 and one frame more.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(player.GetEntry(animPHONEME_CLOSE).spline, nullptr);
}

TEST(LipSync, DurationAndDamagedStreams)
{
    animLIPSYNC_FILE file;
    struct CASE {
        std::vector<uint8_t> bytes;
        int32_t channels;   // bit per channel read
        int32_t rate;
        float duration;
        bool complete;
    } cases[] = {
        {Spl({{4, {{0.0f, 0.0f}, {431.0f, 1.0f}}}}), 0x10, 44100, 431.0f * 1024.0f / 44100.0f - 0.05f, true},
        // A rate of 0 is refused: 44100 kept.
        {Spl({{4, {{431.0f, 1.0f}}}}, -5), 0x10, 44100, 431.0f * 1024.0f / 44100.0f - 0.05f, true},
        {Spl({{4, {{100.0f, 1.0f}}}}, 22050), 0x10, 22050, 100.0f * 1024.0f / 22050.0f - 0.05f, true},
        // Without CLOSE: the longest channel.
        {Spl({{0, {{100.0f, 1.0f}}}, {2, {{300.0f, 1.0f}}}}), 0x5, 44100, 300.0f * 1024.0f / 44100.0f - 0.05f, true},
        {Spl({}), 0, 44100, 0.0f, true},
        // Channel 5 ends reading, the channels before it stay.
        {Spl({{1, {{10.0f, 1.0f}}}, {5, {{10.0f, 1.0f}}}, {4, {{10.0f, 1.0f}}}}), 0x2, 44100, 0.0f, false},
        // An unknown chunk ends reading.
        {Spl({{3, {{10.0f, 1.0f}}}}, 44100, 700), 0x8, 44100, 0.0f, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        CASE& c = cases[i];
        fioFILE_MEM mem;
        mem.OpenBuffer(c.bytes.data(), int32_t(c.bytes.size()), fioFLAG_READ);
        animLIPSYNC_FILE read;
        read.Read(mem);
        int32_t got = 0;
        for (int32_t ch = 0; ch < animPHONEME_COUNT; ++ch)
            got |= read.splines[ch] ? 1 << ch : 0;
        EXPECT_EQ(got, c.channels) << i;
        EXPECT_EQ(read.sampleRate, c.rate) << i;
        EXPECT_EQ(read.complete, c.complete) << i;
        if (c.complete) {
            EXPECT_NEAR(read.Duration(), c.duration, kTol) << i;
        }
    }
    // Truncated in a spline: ends reading without a crash.
    std::vector<uint8_t> cut = Spl({{4, {{0.0f, 0.0f}, {431.0f, 1.0f}}}});
    cut.resize(cut.size() / 2);
    fioFILE_MEM mem;
    mem.OpenBuffer(cut.data(), int32_t(cut.size()), fioFLAG_READ);
    file.Read(mem);
    EXPECT_FALSE(file.complete);
}

TEST(LipSync, AFileThatDoesNotOpenLeavesThePlayerClearedAndFadesOut)
{
    animLIPSYNC_PLAYER player;
    Load(player, Spl({{4, {{0.0f, 1.0f}, {431.0f, 1.0f}}}}));
    player.Update(0.1f);
    player.LoadFrom(nullptr, false);
    for (int32_t ch = 0; ch < animPHONEME_COUNT; ++ch) {
        EXPECT_EQ(player.GetEntry(ch).spline, nullptr);
        EXPECT_EQ(player.GetEntry(ch).weight, 0.0f);
    }
    EXPECT_EQ(player.GetState(), animLIPSYNC_PLAYER::FADING_IN);
    float weights[animPHONEME_COUNT];
    player.BlendWeights(weights);
    for (const float w : weights)
        EXPECT_EQ(w, 0.0f);   // the face stays in its CLOSE pose
    player.Update(0.1f);
    EXPECT_EQ(player.GetState(), animLIPSYNC_PLAYER::FADING_OUT);
    player.Load("no_such_line", false);
    EXPECT_EQ(player.GetState(), animLIPSYNC_PLAYER::FADING_IN);
}

TEST(LipSync, BlendWeightsAreNormalisedTimesTheFade)
{
    animLIPSYNC_PLAYER player;
    Load(player, Spl({{0, {{0.0f, 1.0f}, {4000.0f, 1.0f}}}, {4, {{0.0f, 3.0f}, {4000.0f, 3.0f}}}}));
    player.Update(0.2f);   // fade 0.2: half
    float weights[animPHONEME_COUNT];
    player.BlendWeights(weights);
    EXPECT_NEAR(weights[animPHONEME_A], 0.125f, kTol);
    EXPECT_NEAR(weights[animPHONEME_CLOSE], 0.375f, kTol);
}

}   // namespace lipsync_test
