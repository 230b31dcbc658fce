/*
 * Encodes a short MPEG-4 clip into an AVI file through libavcodec and libavformat: a white square
 * moving right across a flat panel. One frame buffer is repainted for each picture and sent to the
 * encoder, and the packets that come out are written before the next picture is painted. A failed
 * step clears one flag that skips the later ones, so success and failure share the same cleanup.
 */
#include "apps/demogen/demo_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The panel in video range (BT.601): RGB 20 60 110; the square white.
constexpr uint8_t kPanelY = 62, kPanelU = 156, kPanelV = 107;
constexpr uint8_t kSquareY = 235, kChromaGrey = 128;

// Frame i's planes: the panel with the square at (2 i, 40).
void PaintFrame(AVFrame& frame, int32_t index)
{
    const int32_t left = 2 * index;
    for (int32_t y = 0; y < demoVIDEO_HEIGHT; ++y)
        for (int32_t x = 0; x < demoVIDEO_WIDTH; ++x) {
            // Half-open ranges: frame 3 covers columns from 6 up to, not including, 6 +
            // demoVIDEO_SQUARE.
            const bool square = x >= left && x < left + demoVIDEO_SQUARE && y >= demoVIDEO_SQUARE_TOP &&
                                y < demoVIDEO_SQUARE_TOP + demoVIDEO_SQUARE;
            frame.data[0][y * frame.linesize[0] + x] = square ? kSquareY : kPanelY;
        }
    for (int32_t y = 0; y < demoVIDEO_HEIGHT / 2; ++y)
        for (int32_t x = 0; x < demoVIDEO_WIDTH / 2; ++x) {
            // In 4:2:0 a chroma sample covers 2x2 pixels, so its coordinates are doubled before
            // the test. As left is always even, frame 3's square starts exactly at chroma column
            // 3.
            const bool square = 2 * x >= left && 2 * x < left + demoVIDEO_SQUARE && 2 * y >= demoVIDEO_SQUARE_TOP &&
                                2 * y < demoVIDEO_SQUARE_TOP + demoVIDEO_SQUARE;
            frame.data[1][y * frame.linesize[1] + x] = square ? kChromaGrey : kPanelU;
            frame.data[2][y * frame.linesize[2] + x] = square ? kChromaGrey : kPanelV;
        }
}

}   // namespace

bool WriteDemoVideo(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()) < 0 || !format)
        return false;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = codec && stream && frame && packet;
    // Every packet the encoder has ready, into the file.
    auto drain = [&]() {
        // A nonzero result ends the loop, as when the encoder wants another frame or has been
        // fully flushed.
        while (avcodec_receive_packet(codec, packet) == 0) {
            // Packets carry codec ticks, while the muxer may have picked another stream time base
            // when the header was written.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
        return true;
    };
    if (ok) {
        codec->width = demoVIDEO_WIDTH;
        codec->height = demoVIDEO_HEIGHT;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, demoVIDEO_RATE};
        codec->framerate = AVRational{demoVIDEO_RATE, 1};
        codec->gop_size = demoVIDEO_RATE;
        // A fixed fine quantiser: flat colours come back within a step or
        // two, and the file stays a few KB.
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        // The quality is in lambda units, hence the factor on quantiser 2.
        codec->global_quality = FF_QP2LAMBDA * 2;
        // Must be set before the encoder is opened, which is when it produces its global headers.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = demoVIDEO_WIDTH;
        frame->height = demoVIDEO_HEIGHT;
        ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, codec) >= 0 && av_frame_get_buffer(frame, 0) >= 0 &&
             avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
        stream->time_base = codec->time_base;
        ok = ok && avformat_write_header(format, nullptr) >= 0;
        for (int32_t i = 0; ok && i < demoVIDEO_FRAMES; ++i) {
            // The encoder may still hold the last picture's buffer; this gives the frame its own
            // copy before repainting.
            ok = av_frame_make_writable(frame) >= 0;
            if (ok)
                PaintFrame(*frame, i);
            // Counted in codec time base units, so frame i is shown at i / demoVIDEO_RATE seconds.
            frame->pts = i;
            ok = ok && avcodec_send_frame(codec, frame) >= 0 && drain();
        }
        // A null frame starts the flush; the delayed packets must be written before the trailer.
        ok = ok && avcodec_send_frame(codec, nullptr) >= 0 && drain() && av_write_trailer(format) >= 0;
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    // Freeing the format context does not close its file, so that comes first.
    if (format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}
