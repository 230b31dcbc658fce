// fuzz_seeds TARGET [INPUT...]: runs one fuzz target over inputs as the
// fuzzer runs it over its seeds, without the fuzzer: its
// LLVMFuzzerInitialize where it has one, then its LLVMFuzzerTestOneInput on
// the empty input and on each INPUT, a file or every file below a folder
// (in the order of their paths). ctest runs each target over its seed
// folder of fuzz/targets.txt; by hand it replays an input the fuzzer saved.
//
// Each input is handed over in a heap block of exactly its size, so that the
// address sanitizer sees a read past its end, and must come back unchanged.
// A sanitizer's report ends the program itself; every other failure is
// named with its input: exit 1, or 2 for a wrong command line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/seed_replay.h"

namespace {

namespace fs = std::filesystem;

int Usage()
{
    std::fprintf(stderr, "usage: fuzz_seeds TARGET [INPUT...] (an INPUT is a file or a folder of them)\ntargets:");
    for (size_t i = 0; i < tvxfuzz::kSeedTargetCount; ++i) {
        std::fprintf(stderr, " %s", tvxfuzz::kSeedTargets[i].name);
    }
    std::fprintf(stderr, "\n");
    return 2;
}

// The files an argument names: itself, or every regular file below the
// folder it is, sorted. False, with the reason in `error`, for a path that
// cannot be read and for a folder without a file.
bool ListInputs(const fs::path& path, std::vector<fs::path>& inputs, std::string& error)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    if (fs::is_regular_file(status)) {
        inputs.push_back(path);
        return true;
    }
    if (!fs::is_directory(status)) {
        error = "neither a file nor a folder";
        return false;
    }
    std::vector<fs::path> found;
    fs::recursive_directory_iterator it(path, fs::directory_options::follow_directory_symlink, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            found.push_back(it->path());
        } else if (typeError) {
            ec = typeError;
        }
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    if (found.empty()) {
        error = "the folder holds no file";
        return false;
    }
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

bool ReadInput(const fs::path& path, std::vector<char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// One call of the target on `bytes`; false, saying why, when it returns
// other than 0 or -1 or writes into its input.
bool RunOne(const tvxfuzz::SEED_TARGET& target, const std::vector<char>& bytes, const std::string& name)
{
    const size_t size = bytes.size();
    const std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    if (size != 0) {
        std::memcpy(block.get(), bytes.data(), size);
    }
    const int result = target.testOneInput(block.get(), size);
    if (result != 0 && result != -1) {
        std::fprintf(stderr, "fuzz_seeds: %s returned %d for %s (only 0 and -1 are allowed)\n", target.name, result,
                     name.c_str());
        return false;
    }
    if (size != 0 && std::memcmp(block.get(), bytes.data(), size) != 0) {
        std::fprintf(stderr, "fuzz_seeds: %s wrote into its input %s\n", target.name, name.c_str());
        return false;
    }
    return true;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    const std::string_view name = argv[1];
    const tvxfuzz::SEED_TARGET* target = nullptr;
    for (size_t i = 0; i < tvxfuzz::kSeedTargetCount; ++i) {
        if (name == tvxfuzz::kSeedTargets[i].name) {
            target = &tvxfuzz::kSeedTargets[i];
        }
    }
    if (target == nullptr) {
        std::fprintf(stderr, "fuzz_seeds: no fuzz target is named \"%s\"\n", argv[1]);
        return Usage();
    }
    // Every input is listed before the first runs: a seed folder that cannot
    // be read fails at once, whatever the others hold.
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        std::string error;
        if (!ListInputs(argv[i], inputs, error)) {
            std::fprintf(stderr, "fuzz_seeds: cannot read the inputs at %s: %s\n", argv[i], error.c_str());
            return 1;
        }
    }
    if (target->initialize != nullptr && target->initialize(&argc, &argv) != 0) {
        std::fprintf(stderr, "fuzz_seeds: %s's LLVMFuzzerInitialize failed\n", target->name);
        return 1;
    }
    // The fuzzer runs the empty input first, with seeds or without.
    if (!RunOne(*target, {}, "(the empty input)")) {
        return 1;
    }
    std::vector<char> bytes;
    for (const fs::path& input : inputs) {
        if (!ReadInput(input, bytes)) {
            std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", input.c_str());
            return 1;
        }
        std::printf("fuzz_seeds: %s: %s (%zu bytes)\n", target->name, input.c_str(), bytes.size());
        std::fflush(stdout);
        if (!RunOne(*target, bytes, input.string())) {
            return 1;
        }
    }
    std::printf("fuzz_seeds: %s ran the empty input and %zu more\n", target->name, inputs.size());
    return 0;
}
