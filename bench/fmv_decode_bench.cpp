// Movie playback of 1280 x 720 frames: one frame decoded by the movie
// system (fmv::BUFFER_DECODER over platform/movie) and uploaded into its Y,
// U and V plane textures, beside libavcodec decoding the same frame alone
// (demuxing, decoding, no copy). The movie is made here: 50 frames of
// MPEG-4 at 25 frames per second; both sides loop over it. The textures
// are software textures, so the upload is the copy into their memory.
// Figures in docs/benchmarks.md.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/level/fmv_system.h"
#include "engine/video/txm_texture_sw.h"
#include "tests/movie/movie_maker.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFrames = 50;
const char* const kFolder = "/tmp/tvx_fmv_bench";

const std::string& MoviePath()
{
    static const std::string path = [] {
        std::filesystem::create_directories(kFolder);
        const std::string file = std::string(kFolder) + "/movie.bik";
        if (!tvxtest::MakeTestMovie(file, kWidth, kHeight, kFrames))
            return std::string();
        return file;
    }();
    return path;
}

std::vector<std::unique_ptr<txmTEXTURE_SW>> gTextures;

txmTEXTURE* MakeTexture(const char* name, int32_t width, int32_t height)
{
    auto texture = std::make_unique<txmTEXTURE_SW>(name);
    if (!texture->Create(width, height, 1, fmv::PLANE_FORMAT, 1, 1))
        return nullptr;
    gTextures.push_back(std::move(texture));
    return gTextures.back().get();
}

void BM_fmvDecodeUpload(benchmark::State& state)
{
    if (MoviePath().empty()) {
        state.SkipWithError("the test movie could not be made");
        return;
    }
    fmv::SYSTEM_IMPL* system = fmv::SYSTEM_IMPL::Create(kFolder, &MakeTexture);
    fmv::OPEN_PARAMS params;
    params.movieName = dsSTRING("movie");
    fmv::BUFFER* buffer = system ? system->OpenBuffer(params) : nullptr;
    if (!buffer) {
        state.SkipWithError("the movie did not open");
        delete system;
        return;
    }
    buffer->Play(true);
    system->UpdateAll();
    system->UploadAll();
    for (auto _ : state) {
        system->Advance(1.0f / 25.0f);
        system->UpdateAll();
        system->UploadAll();
    }
    state.SetItemsProcessed(state.iterations());
    system->ReleaseBuffer(buffer);
    delete system;
    gTextures.clear();
}
BENCHMARK(BM_fmvDecodeUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// libavcodec alone: the next frame of the file, rewinding at its end.
void BM_avcodecDecode(benchmark::State& state)
{
    AVFormatContext* format = nullptr;
    if (MoviePath().empty() || avformat_open_input(&format, MoviePath().c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        state.SkipWithError("the movie did not open");
        return;
    }
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto next = [&]() {
        for (;;) {
            if (avcodec_receive_frame(codec, frame) == 0)
                return true;
            if (av_read_frame(format, packet) < 0) {
                av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(codec);
                continue;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    };
    for (auto _ : state) {
        next();
        benchmark::DoNotOptimize(frame->data[0]);
    }
    state.SetItemsProcessed(state.iterations());
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
}
BENCHMARK(BM_avcodecDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace
