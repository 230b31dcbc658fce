// Packed streams: reading a 64 MB package through fioFILE_PACKED (streaming
// and whole file) beside a plain single-thread zlib inflate of the same
// blocks. Every variant hands its bytes to the same consumer (a CRC-32 of
// each 64 KB piece, standing for the loader's parsing), so that the figures
// show how far reading, inflating and consuming overlap.
//
// The package is generated at start in a temporary folder (removed at exit):
// 2,048 blocks of 32 KB of text-like data that packs to about a third. It is
// read once before timing, so every variant reads it from the page cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include <fcntl.h>

#include "engine/archive/fio_unpacker.h"
#include "engine/archive/obj_file_packed.h"
#include "engine/archive/obj_packed_writer.h"

namespace {

constexpr int kBlocks = 2048;
constexpr int64_t kUnpacked = int64_t(kBlocks) * fioPACKED_BLOCK_SIZE;
constexpr int32_t kPiece = 0x10000;   // what the consumer takes at a time

struct PACKAGE {
    std::filesystem::path dir;
    std::string path;
    uint32_t crc = 0;   // of the whole unpacked stream, piece by piece

    PACKAGE()
    {
        dir = std::filesystem::temp_directory_path() / ("tvx_packed_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "level.pak").string();
        // Words from a small vocabulary in a pseudo-random order, with
        // numbers: packs to about a third, as level data does.
        static const char* const kWords[] = {"vertex ",  "material ", "0.2500 ", "texture ", "node ",
                                             "-1.0000 ", "instance ", "light ",  "0 ",       "chunk\n"};
        std::string data;
        data.reserve(size_t(kUnpacked));
        uint32_t x = 12345;
        while (int64_t(data.size()) < kUnpacked) {
            x = x * 214013u + 2531011u;
            data += kWords[(x >> 16) % 10];
            if ((x >> 8) % 7 == 0)
                data += std::to_string(x % 100000);
        }
        data.resize(size_t(kUnpacked));
        fioWritePackedStream(path.c_str(), data.data(), kUnpacked, 6);
        for (int64_t at = 0; at < kUnpacked; at += kPiece)
            crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(data.data() + at), kPiece));
        Warm();
    }
    ~PACKAGE() { std::filesystem::remove_all(dir); }

    void Warm() const
    {
        std::vector<char> buffer(1 << 20);
        int fd = open(path.c_str(), O_RDONLY);
        while (read(fd, buffer.data(), buffer.size()) > 0) {
        }
        close(fd);
    }
};

// CPU time of every thread of the process, in milliseconds: the work a
// variant costs in all, which a loaded machine does not blur as it does the
// wall time.
double ProcessCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const PACKAGE& Package()
{
    static PACKAGE package;
    return package;
}

void ReadPacked(benchmark::State& state, uint32_t mode)
{
    const PACKAGE& package = Package();
    std::vector<unsigned char> piece(kPiece);
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        fioFILE_PACKED file;
        if (!file.Open(package.path.c_str(), mode)) {
            state.SkipWithError("open failed");
            return;
        }
        uint32_t crc = 0;
        for (int64_t at = 0; at < kUnpacked; at += kPiece) {
            file.Read(piece.data(), kPiece);
            crc = uint32_t(crc32(crc, piece.data(), kPiece));
        }
        if (crc != package.crc)
            state.SkipWithError("wrong data");
        state.counters["packed_MB"] = double(file.GetPackedSize()) / 1e6;
    }
    state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpu) / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * kUnpacked);
}

void BM_PackedFile_Streaming(benchmark::State& state) { ReadPacked(state, fioFLAG_READ | fioFLAG_PATCH_CHUNKS); }
void BM_PackedFile_WholeFile(benchmark::State& state)
{
    ReadPacked(state, fioFLAG_READ | fioFLAG_PATCH_CHUNKS | fioFLAG_PACKED_WHOLE_FILE);
}

// The same blocks on the calling thread alone: read the file in 128 KB
// pieces, inflate each block (raw, window bits -15) into a 64 KB piece for
// the consumer.
void BM_PlainInflate_SingleThread(benchmark::State& state)
{
    const PACKAGE& package = Package();
    std::vector<unsigned char> piece(kPiece);
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        int fd = open(package.path.c_str(), O_RDONLY);
        std::vector<unsigned char> header(fioPACKED_HEADER_SIZE);
        if (pread(fd, header.data(), header.size(), 0) != fioPACKED_HEADER_SIZE) {
            state.SkipWithError("read failed");
            close(fd);
            return;
        }
        const int64_t size = lseek(fd, 0, SEEK_END);
        auto offset = [&](int i) {
            const unsigned char* p = header.data() + 4 + 4 * i;
            return int64_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
        };
        std::vector<unsigned char> input(2 * 0x20000);
        int64_t inputStart = 0, inputEnd = 0;   // file offsets held in input
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        uint32_t crc = 0;
        int32_t filled = 0;
        for (int i = 0; i < kBlocks; i++) {
            const int64_t start = offset(i), end = i + 1 < kBlocks ? offset(i + 1) : size;
            if (end > inputEnd) {
                // Keep the unread tail of the input, read on after it.
                const int64_t keep = start < inputEnd ? inputEnd - start : 0;
                memmove(input.data(), input.data() + (inputEnd - keep - inputStart), size_t(keep));
                inputStart = start;
                inputEnd = start + keep;
                ssize_t got = pread(fd, input.data() + keep, 0x20000, inputEnd);
                inputEnd += got > 0 ? got : 0;
            }
            inflateReset(&z);
            z.next_in = input.data() + (start - inputStart) + 2;
            z.avail_in = uInt(end - start - 6);
            z.next_out = piece.data() + filled;
            z.avail_out = fioPACKED_BLOCK_SIZE;
            inflate(&z, Z_FINISH);
            filled += fioPACKED_BLOCK_SIZE;
            if (filled == kPiece) {
                crc = uint32_t(crc32(crc, piece.data(), kPiece));
                filled = 0;
            }
        }
        inflateEnd(&z);
        close(fd);
        if (crc != package.crc)
            state.SkipWithError("wrong data");
    }
    state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpu) / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * kUnpacked);
}

}   // namespace

BENCHMARK(BM_PlainInflate_SingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackedFile_Streaming)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackedFile_WholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
