// PNG files beside libpng and block-texel decoding beside libsquish, on a
// 2048 x 2048 picture: a smooth gradient with a little noise, which packs
// like a photograph more than like a flat image.
//
// PNG: BM_PngEncode writes an "ARGB8888" picture (unfiltered rows, zlib
// level 9) into a memory file; BM_LibpngEncode writes the same pixels as
// RGBA with libpng's simplified API (its default filters and level).
// BM_PngDecode and BM_LibpngDecode read one file, libpng's, into a picture
// and into an RGBA buffer. Blocks: BM_Bc1Decode and BM_Bc3Decode decode a
// level of random blocks with pctDecodeCompressedLevel (the path whole-level
// conversions take); BM_Bc1TexelDecode and BM_Bc3TexelDecode read every
// texel of it through pctReadCompressedTexel; BM_SquishBc1Decode and
// BM_SquishBc3Decode decode the same level with squish::DecompressImage.
// Debian's libsquish spreads its blocks over OpenMP threads: the program
// holds its OpenMP run time to one thread, so that it decodes on one core
// like ours however the program is run (pinned or not).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <png.h>
#include <squish.h>

#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/picture/pct_block_texel.h"
#include "engine/picture/png_file.h"

namespace {

constexpr int32_t kSide = 2048;

std::vector<uint8_t> Rgba()
{
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    uint32_t seed = 7;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = rgba.data() + (size_t(y) * kSide + size_t(x)) * 4;
            p[0] = uint8_t(x / 8 + (seed >> 30));
            p[1] = uint8_t(y / 8 + ((seed >> 28) & 3));
            p[2] = uint8_t((x + y) / 16);
            p[3] = 255;
        }
    return rgba;
}

pctPICTURE* PictureOf(const std::vector<uint8_t>& rgba)
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, kSide, kSide);
    for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
        uint8_t* to = picture->images[0] + 4 * i;
        const uint8_t* from = rgba.data() + 4 * i;
        to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
    }
    return picture;
}

std::vector<uint8_t> LibpngFile(const std::vector<uint8_t>& rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> file(size);
    png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr);
    file.resize(size);
    return file;
}

void BM_PngEncode(benchmark::State& state)
{
    pctPICTURE* picture = PictureOf(Rgba());
    for (auto _ : state) {
        fioFILE_MEM file;
        file.OpenWrite(1 << 20, fioFLAG_WRITE);
        benchmark::DoNotOptimize(pctWritePngToFile(&file, picture));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
    pctPICTURE::Delete(picture);
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);

void BM_LibpngEncode(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = Rgba();
    for (auto _ : state)
        benchmark::DoNotOptimize(LibpngFile(rgba));
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_LibpngEncode)->Unit(benchmark::kMillisecond);

void BM_PngDecode(benchmark::State& state)
{
    const std::vector<uint8_t> file = LibpngFile(Rgba());
    for (auto _ : state) {
        pctPICTURE* picture = pctReadPngBytes(file.data(), file.size());
        benchmark::DoNotOptimize(picture);
        pctPICTURE::Delete(picture);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

void BM_LibpngDecode(benchmark::State& state)
{
    const std::vector<uint8_t> file = LibpngFile(Rgba());
    std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);

pctPICTURE* RandomBlocks(int32_t format)
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(format, kSide, kSide);
    uint32_t seed = 99;
    for (int64_t i = 0; i < pctPICTURE::ImageSize(picture); ++i) {
        seed = seed * 1664525u + 1013904223u;
        picture->images[0][i] = uint8_t(seed >> 24);
    }
    return picture;
}

void BlockDecode(benchmark::State& state, int32_t format)
{
    pctPICTURE* picture = RandomBlocks(format);
    std::vector<pctCOLOR> out(size_t(kSide) * kSide);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pctDecodeCompressedLevel(picture, 0, out.data()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    pctPICTURE::Delete(picture);
}

void TexelDecode(benchmark::State& state, int32_t format)
{
    pctPICTURE* picture = RandomBlocks(format);
    std::vector<pctCOLOR> out(size_t(kSide) * kSide);
    for (auto _ : state) {
        pctCOLOR* to = out.data();
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                pctReadCompressedTexel(picture, x, y, 0, *to++);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    pctPICTURE::Delete(picture);
}

// Holds the OpenMP run time libsquish brings, when it brings one, to one
// thread (looked up at run time: the program does not link it itself).
void OneOpenMpThread()
{
    using SET_THREADS = void (*)(int);
    if (auto set = reinterpret_cast<SET_THREADS>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        set(1);
}

void SquishDecode(benchmark::State& state, int32_t format, int flags)
{
    OneOpenMpThread();
    pctPICTURE* picture = RandomBlocks(format);
    std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        squish::DecompressImage(out.data(), kSide, kSide, picture->images[0], flags);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    pctPICTURE::Delete(picture);
}

void BM_Bc1Decode(benchmark::State& state) { BlockDecode(state, 12); }
void BM_Bc1TexelDecode(benchmark::State& state) { TexelDecode(state, 12); }
void BM_SquishBc1Decode(benchmark::State& state) { SquishDecode(state, 12, squish::kDxt1); }
void BM_Bc3Decode(benchmark::State& state) { BlockDecode(state, 17); }
void BM_Bc3TexelDecode(benchmark::State& state) { TexelDecode(state, 17); }
void BM_SquishBc3Decode(benchmark::State& state) { SquishDecode(state, 17, squish::kDxt5); }
BENCHMARK(BM_Bc1Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bc1TexelDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishBc1Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bc3Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bc3TexelDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishBc3Decode)->Unit(benchmark::kMillisecond);

}   // namespace
