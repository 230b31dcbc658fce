#include "platform/movie/plt_movie.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/movie/plt_movie_library.h"

namespace {
// Movies larger than this on a side are refused (a texture cannot hold them).
constexpr int kMaxSide = 8192;
// Packets read without a frame before the decoder gives up on the file.
constexpr int kMaxEmptyPackets = 10000;
// The read buffer FFmpeg's reader takes from a movie held in memory.
constexpr int kMemoryReadBuffer = 32 << 10;
}   // namespace

struct pltMOVIE::IMPL {
    explicit IMPL(const pltMOVIE_LIBRARY& library) : av(library) {}

    // FFmpeg's functions, all calls going through them.
    const pltMOVIE_LIBRARY& av;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* converted = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    bool draining = false;
    // A movie held in memory: its bytes, the reader's position in them and
    // FFmpeg's reader over them.
    std::vector<uint8_t> bytes;
    size_t position = 0;
    AVIOContext* io = nullptr;

    ~IMPL()
    {
        av.sws_freeContext(scaler);
        av.av_frame_free(&converted);
        av.av_frame_free(&frame);
        av.av_packet_free(&packet);
        av.avcodec_free_context(&codec);
        av.avformat_close_input(&format);
        // The reader's buffer may have been replaced by FFmpeg; it is the
        // one the reader holds now.
        if (io)
            av.av_freep(&io->buffer);
        av.avio_context_free(&io);
    }

    static int ReadMemory(void* opaque, uint8_t* buffer, int size)
    {
        IMPL& impl = *static_cast<IMPL*>(opaque);
        const size_t left = impl.bytes.size() - impl.position;
        const size_t count = std::min(left, size_t(size > 0 ? size : 0));
        if (count == 0)
            return AVERROR_EOF;
        std::memcpy(buffer, impl.bytes.data() + impl.position, count);
        impl.position += count;
        return int(count);
    }

    // Offsets outside the bytes are refused and leave the position.
    static int64_t SeekMemory(void* opaque, int64_t offset, int whence)
    {
        IMPL& impl = *static_cast<IMPL*>(opaque);
        const int64_t size = int64_t(impl.bytes.size());
        int64_t target = offset;
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: break;
        case SEEK_CUR: target += int64_t(impl.position); break;
        case SEEK_END: target += size; break;
        default: return AVERROR(EINVAL);
        }
        if (target < 0 || target > size)
            return AVERROR(EINVAL);
        impl.position = size_t(target);
        return target;
    }

    // The next frame out of the decoder, fed from the file; false at the
    // end or on an error.
    bool Receive()
    {
        for (int empty = 0; empty < kMaxEmptyPackets; ++empty) {
            const int got = av.avcodec_receive_frame(codec, frame);
            if (got == 0)
                return true;
            if (got != AVERROR(EAGAIN) || draining)
                return false;
            const int read = av.av_read_frame(format, packet);
            if (read < 0) {
                // End of file: flush what the decoder still holds.
                draining = true;
                if (av.avcodec_send_packet(codec, nullptr) < 0)
                    return false;
                continue;
            }
            const bool ours = packet->stream_index == stream;
            const int sent = ours ? av.avcodec_send_packet(codec, packet) : 0;
            av.av_packet_unref(packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return false;
        }
        return false;
    }

    // The frame as 4:2:0 planes in out (converted unless it already is).
    bool Planes(pltMOVIE_FRAME& out, int width, int height)
    {
        if (frame->width != width || frame->height != height)
            return false;
        const AVFrame* source = frame;
        if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) {
            scaler = av.sws_getCachedContext(scaler, width, height, AVPixelFormat(frame->format), width, height,
                                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!scaler)
                return false;
            if (av.sws_scale(scaler, frame->data, frame->linesize, 0, height, converted->data, converted->linesize) !=
                height)
                return false;
            source = converted;
        }
        for (int i = 0; i < 3; ++i) {
            out.planes[i] = source->data[i];
            out.pitches[i] = source->linesize[i];
        }
        return true;
    }
};

pltMOVIE::pltMOVIE(IMPL* impl) : m_impl(impl) {}

pltMOVIE::~pltMOVIE() { delete m_impl; }

pltMOVIE* pltMOVIE::Open(const char* path)
{
    if (!path || !*path)
        return nullptr;
    // Without FFmpeg's libraries no file is a movie (the load said why).
    const pltMOVIE_LIBRARY* library = pltGetMovieLibrary();
    if (!library)
        return nullptr;
    return Start(new IMPL(*library), path);
}

pltMOVIE* pltMOVIE::OpenMemory(std::vector<uint8_t> bytes)
{
    if (bytes.empty())
        return nullptr;
    const pltMOVIE_LIBRARY* library = pltGetMovieLibrary();
    if (!library)
        return nullptr;
    const pltMOVIE_LIBRARY& av = *library;
    IMPL* impl = new IMPL(av);
    impl->bytes = std::move(bytes);
    auto* buffer = static_cast<uint8_t*>(av.av_malloc(kMemoryReadBuffer));
    impl->io = buffer ? av.avio_alloc_context(buffer, kMemoryReadBuffer, 0, impl, &IMPL::ReadMemory, nullptr,
                                              &IMPL::SeekMemory)
                      : nullptr;
    impl->format = impl->io ? av.avformat_alloc_context() : nullptr;
    if (!impl->format) {
        if (!impl->io)
            av.av_freep(&buffer);
        delete impl;
        return nullptr;
    }
    impl->format->pb = impl->io;
    impl->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return Start(impl, nullptr);
}

pltMOVIE* pltMOVIE::Start(IMPL* impl, const char* path)
{
    const pltMOVIE_LIBRARY& av = impl->av;
    // On a failure the format context is freed and emptied (not the
    // reader, which the impl frees).
    if (av.avformat_open_input(&impl->format, path, nullptr, nullptr) < 0 ||
        av.avformat_find_stream_info(impl->format, nullptr) < 0) {
        delete impl;
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    impl->stream = av.av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (impl->stream < 0 || !decoder) {
        delete impl;
        return nullptr;
    }
    const AVStream* stream = impl->format->streams[impl->stream];
    const int width = stream->codecpar->width;
    const int height = stream->codecpar->height;
    impl->codec = av.avcodec_alloc_context3(decoder);
    impl->packet = av.av_packet_alloc();
    impl->frame = av.av_frame_alloc();
    impl->converted = av.av_frame_alloc();
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || !impl->codec || !impl->packet ||
        !impl->frame || !impl->converted || av.avcodec_parameters_to_context(impl->codec, stream->codecpar) < 0 ||
        av.avcodec_open2(impl->codec, decoder, nullptr) < 0) {
        delete impl;
        return nullptr;
    }
    impl->converted->format = AV_PIX_FMT_YUV420P;
    impl->converted->width = width;
    impl->converted->height = height;
    if (av.av_frame_get_buffer(impl->converted, 0) < 0) {
        delete impl;
        return nullptr;
    }
    auto* movie = new pltMOVIE(impl);
    movie->m_width = width;
    movie->m_height = height;
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    movie->m_frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    // A file that yields no first frame is no movie; the decoder then
    // starts again from the beginning.
    pltMOVIE_FRAME first;
    if (!movie->DecodeNext(first) || !movie->Rewind()) {
        delete movie;
        return nullptr;
    }
    return movie;
}

bool pltMOVIE::DecodeNext(pltMOVIE_FRAME& out)
{
    if (!m_impl->Receive())
        return false;
    return m_impl->Planes(out, m_width, m_height);
}

bool pltMOVIE::Rewind()
{
    const pltMOVIE_LIBRARY& av = m_impl->av;
    if (av.av_seek_frame(m_impl->format, m_impl->stream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        av.avformat_seek_file(m_impl->format, m_impl->stream, INT64_MIN, 0, INT64_MAX, 0) < 0)
        return false;
    av.avcodec_flush_buffers(m_impl->codec);
    m_impl->draining = false;
    return true;
}
