// Test movies made with libavcodec: frames of a known pattern, MPEG-4 in
// an AVI file, so that the decoder's tests need no shipped files.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tvxtest {

// Pixel values of frame i of a test movie: Y grows across the frame and
// with the frame number, U and V are flat.
inline uint8_t MovieY(int32_t x, int32_t y, int32_t frame) { return uint8_t(16 + ((x + y) / 4 + frame * 8) % 200); }
inline constexpr uint8_t kMovieU = 90;
inline constexpr uint8_t kMovieV = 160;

// Writes a movie of `frames` frames of width x height at 25 frames per
// second to path; false when the encoder or the file fails.
inline bool MakeTestMovie(const std::string& path, int32_t width, int32_t height, int32_t frames)
{
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()) < 0 || !format)
        return false;
    bool ok = false;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto drain = [&]() {
        while (avcodec_receive_packet(codec, packet) == 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
        return true;
    };
    if (codec && stream && frame && packet) {
        codec->width = width;
        codec->height = height;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, 25};
        codec->framerate = AVRational{25, 1};
        codec->gop_size = 5;
        codec->bit_rate = 4000000;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, codec) >= 0 && av_frame_get_buffer(frame, 0) >= 0 &&
             avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
        stream->time_base = codec->time_base;
        ok = ok && avformat_write_header(format, nullptr) >= 0;
        for (int32_t i = 0; ok && i < frames; ++i) {
            ok = av_frame_make_writable(frame) >= 0;
            for (int32_t y = 0; ok && y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    frame->data[0][y * frame->linesize[0] + x] = MovieY(x, y, i);
            for (int32_t y = 0; ok && y < height / 2; ++y)
                for (int32_t x = 0; x < width / 2; ++x) {
                    frame->data[1][y * frame->linesize[1] + x] = kMovieU;
                    frame->data[2][y * frame->linesize[2] + x] = kMovieV;
                }
            frame->pts = i;
            ok = ok && avcodec_send_frame(codec, frame) >= 0 && drain();
        }
        ok = ok && avcodec_send_frame(codec, nullptr) >= 0 && drain() && av_write_trailer(format) >= 0;
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

}   // namespace tvxtest
