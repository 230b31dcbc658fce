// sndtool: wave banks and the sound configuration as the game reads them.
//   sndtool pack OUT.sbnk FILE...      packs WAV, FLAC or Ogg Vorbis files into a bank
//   sndtool bank FILE                  lists the bank's entries (every one decoded)
//   sndtool render BANK ENTRY OUT.wav  plays the entry through the kit into a file
//   sndtool mix BANK ENTRY -pos X Y Z [-min M] [-max M] [-seconds S] [OUT.wav]
//                                      plays the entry as a 3D source before a
//                                      listener at the origin facing -z
//   sndtool config FILE                reads a sound configuration
//   sndtool info FOLDER/sound_config.ps SOUND
//                                      starts the sound system on the folder (its
//                                      configuration, projects and banks) and
//                                      describes the sound: "SOUND: 3D, LENGTH ms,
//                                      volume V, banks NAMES"
//   sndtool play FOLDER/sound_config.ps SOUND -pos X Y Z [-preset NAME] [-seconds S] [OUT.wav]
//                                      plays the sound through the sound system
//                                      before a listener at the origin facing -z,
//                                      under the reverb preset, for its length and
//                                      one second more (an endless sound is
//                                      stopped half-way); the tail is what
//                                      follows the sound's end
// Every output is rendered on the audio kit's loopback device.
// Exit codes: 0 done, 1 refused or unreadable input, 2 a wrong command line
// (with its reason on stderr).
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/filelist/fnm_sound_paths.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_config.h"
#include "engine/sound/snd_system_kit.h"
#include "platform/audio/plt_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The files the kit reads while the tool runs, served from memory.
std::map<std::string, std::vector<uint8_t>> gFiles;

// One open handle: a view of an entry in gFiles and a read position. It doesn't own the bytes, so
// the entry must stay in the map while the handle is open. Adding other entries is harmless, since
// std::map doesn't move its elements.
struct OPEN_FILE {
    const std::vector<uint8_t>* bytes;
    unsigned pos;
};

// Looks the name up exactly as LoadBank or PlayEntry stored it. Nothing is fetched from disk here,
// so a file the kit is to read must be put in gFiles first.
pltAUDIO_RESULT MemOpen(const char* name, unsigned* size, void** handle, void**)
{
    auto it = gFiles.find(name);
    if (it == gFiles.end())
        return pltAUDIO_ERR_FILE_NOT_FOUND;
    *size = unsigned(it->second.size());
    *handle = new OPEN_FILE{&it->second, 0};
    return pltAUDIO_OK;
}

pltAUDIO_RESULT MemClose(void* handle, void*)
{
    // Ends only the handle made by MemOpen; the bytes stay in gFiles for the next open.
    delete static_cast<OPEN_FILE*>(handle);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT MemRead(void* handle, void* buffer, unsigned count, unsigned* got, void*)
{
    auto* f = static_cast<OPEN_FILE*>(handle);
    // The subtraction is unsigned and relies on pos never passing the size, which MemRead and
    // MemSeek both keep.
    unsigned n = std::min<unsigned>(count, unsigned(f->bytes->size()) - f->pos);
    if (n > 0)
        std::memcpy(buffer, f->bytes->data() + f->pos, n);
    f->pos += n;
    *got = n;
    // A short read still delivers its bytes along with the end-of-file result. With 100 bytes,
    // position 90 and a count of 16, it copies 10, leaves the position at 100 and returns EOF; a
    // read of exactly 10 returns OK.
    return n < count ? pltAUDIO_ERR_FILE_EOF : pltAUDIO_OK;
}

pltAUDIO_RESULT MemSeek(void* handle, unsigned position, void*)
{
    auto* f = static_cast<OPEN_FILE*>(handle);
    // Seeking to the size itself is allowed and makes the next read return nothing; a position
    // beyond it is refused and the old one kept.
    if (position > f->bytes->size())
        return pltAUDIO_ERR_FILE_EOF;
    f->pos = position;
    return pltAUDIO_OK;
}

// The callbacks carry no state of their own: every set made here serves the same gFiles, so a bank
// loaded by LoadBank and the kit in PlayEntry see the same files.
pltAUDIO_FILE_CALLBACKS MemoryFiles()
{
    pltAUDIO_FILE_CALLBACKS files;
    files.open = MemOpen;
    files.close = MemClose;
    files.read = MemRead;
    files.seek = MemSeek;
    files.blockAlign = 2048;
    return files;
}

// A regular file's bytes (a FIFO or device is never read); false with the
// reason printed.
bool ReadInput(const char* path, std::vector<uint8_t>* bytes)
{
    int32_t size = 0;
    int error = 0;
    char* data = osReadWholeFileBytes(path, &size, &error);
    if (!data) {
        std::fprintf(stderr, "sndtool: %s: cannot read: %s\n", path, osErrorText(error));
        return false;
    }
    bytes->assign(data, data + size);
    // The buffer comes from the engine's heap and is owned by the caller, so it goes back through
    // dsFree once copied.
    dsFree(data);
    return true;
}

bool WriteOutput(const char* path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition so that it runs even after a short write. Its result
    // counts too, because buffered bytes may reach the disk, and fail, only then.
    if (f)
        ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "sndtool: %s: cannot write\n", path);
    return ok;
}

// The bank at path, read and decoded whole through the kit; false with
// "sndtool: PATH: PROBLEM" printed.
bool LoadBank(const char* path, pltAUDIO_BANK* bank)
{
    std::vector<uint8_t> bytes;
    if (!ReadInput(path, &bytes))
        return false;
    // Stored under the path itself, because the kit is given that path as the name to open. The
    // entry stays after the call, and PlayEntry copies it from there.
    gFiles[path] = std::move(bytes);
    std::string error;
    if (pltAudioLoadBank(MemoryFiles(), path, false, bank, &error) != pltAUDIO_OK) {
        // The kit's message may begin with "bank PATH: ". That part is cut so that the path isn't
        // printed twice.
        std::string prefix = std::string("bank ") + path + ": ";
        if (error.compare(0, prefix.size(), prefix) == 0)
            error = error.substr(prefix.size());
        std::fprintf(stderr, "sndtool: %s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

bool ParseNumber(const char* text, float* out)
{
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // Refuses empty text, trailing characters ("12m"), infinities, NaN and magnitudes above ten
    // million. The target is written only on success, so a caller's default survives a refusal.
    if (!*text || *end || !std::isfinite(v) || std::fabs(v) > 1e7)
        return false;
    *out = float(v);
    return true;
}

double Rms(const std::vector<float>& stereo, int channel)
{
    double sum = 0;
    size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; ++i)
        sum += double(stereo[i * 2 + size_t(channel)]) * stereo[i * 2 + size_t(channel)];
    return frames ? std::sqrt(sum / double(frames)) : 0.0;
}

int Pack(int argc, const char* const* argv)
{
    if (argc < 4) {
        std::fputs("sndtool: pack needs OUT.sbnk and at least one file\n", stderr);
        return 2;
    }
    // Inputs are all read and packed in memory before the output is opened, so an unreadable input
    // leaves an existing bank untouched.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (int i = 3; i < argc; ++i) {
        std::vector<uint8_t> bytes;
        if (!ReadInput(argv[i], &bytes))
            return 1;
        std::string name = argv[i];
        size_t slash = name.find_last_of('/');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        size_t dot = name.find_last_of('.');
        // An entry is named after its file without folder and last extension: "steps/wood.01.wav"
        // becomes "wood.01". A dot in first place isn't an extension, so ".wav" keeps its name
        // rather than becoming empty.
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
        files.emplace_back(name, std::move(bytes));
    }
    std::vector<uint8_t> bank;
    std::string error;
    if (!pltAudioPackBank(files, &bank, &error)) {
        std::fprintf(stderr, "sndtool: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!WriteOutput(argv[2], bank))
        return 1;
    std::printf("sndtool: %s: %zu samples\n", argv[2], files.size());
    return 0;
}

int Bank(int argc, const char* const* argv)
{
    if (argc != 3) {
        std::fputs("sndtool: bank needs one file\n", stderr);
        return 2;
    }
    pltAUDIO_BANK bank;
    if (!LoadBank(argv[2], &bank))
        return 1;
    std::printf("sndtool: %s: %zu samples\n", argv[2], bank.samples.size());
    // The length is computed in 64 bits, since frames times 1000 leaves 32 bits beyond 4,294,967
    // frames, about 89 seconds at 48 kHz. The division drops the fraction of a millisecond.
    for (const pltAUDIO_SAMPLE_INFO& s : bank.samples)
        std::printf("%s: %s, %u channels, %u Hz, %u frames (%llu ms)\n", s.name.c_str(), pltAudioCodecName(s.codec),
                    s.channels, s.rate, s.frames, (unsigned long long)(uint64_t(s.frames) * 1000 / s.rate));
    return 0;
}

// Plays the entry of the bank at path through the kit: 2D, or 3D at pos
// with the distances; frames of 48 kHz stereo into *out.
bool PlayEntry(const char* path, const char* entry, const float* pos, float minDistance, float maxDistance,
               double seconds, std::vector<float>* out)
{
    pltAUDIO_BANK bank;
    if (!LoadBank(path, &bank))
        return false;
    int index = bank.Find(entry);
    if (index < 0) {
        std::fprintf(stderr, "sndtool: %s: no entry \"%s\"\n", path, entry);
        return false;
    }
    const pltAUDIO_SAMPLE_INFO& s = bank.samples[size_t(index)];
    // The name goes unquoted into the project line built below, where fields are split by spaces
    // and written as key=value. A name with one of these characters would change the line's
    // meaning, so it is refused.
    if (s.name.find_first_of(" \t#=") != std::string::npos) {
        std::fprintf(stderr, "sndtool: %s: the entry name \"%s\" cannot be played by name\n", path, entry);
        return false;
    }
    // The bank gets a second name to match "bank tool" in the project text. Both files must be in
    // the map before kit.Load asks for them.
    gFiles["tool.sbnk"] = gFiles[path];
    // Builds a project with one bank, one group and one event, which is why index 0 is enough for
    // both lookups below. At the default distances a 3D source adds " mode=3d min=1.000000
    // max=10000.000000" to the event's line.
    std::string project = "sprj 1\nbank tool\ngroup tool\nevent tool play bank=tool sample=" + s.name;
    if (pos)
        project += " mode=3d min=" + std::to_string(minDistance) + " max=" + std::to_string(maxDistance);
    project += "\n";
    gFiles["tool.sprj"].assign(project.begin(), project.end());
    pltAUDIO_EVENT_SYSTEM kit;
    // The file callbacks are set before Init and Load, so that the project and bank are read from
    // memory and not from disk.
    kit.GetSystemObject()->SetFileSystem(MemoryFiles());
    pltAUDIO_EVENT_PROJECT* p = nullptr;
    pltAUDIO_EVENT_GROUP* group = nullptr;
    pltAUDIO_EVENT* event = nullptr;
    // From here each step runs only while r is OK. The first failure therefore skips the rest, and
    // its result is the one reported.
    pltAUDIO_RESULT r = kit.Init(4, pltAUDIO_OUTPUT_LOOPBACK);
    if (r == pltAUDIO_OK)
        r = kit.Load("tool", &p);
    if (r == pltAUDIO_OK)
        r = p->GetGroupByIndex(0, false, &group);
    if (r == pltAUDIO_OK)
        r = group->GetEventByIndex(0, pltAUDIO_EVENT_DEFAULT, &event);
    if (r == pltAUDIO_OK && pos) {
        pltVEC3 at{pos[0], pos[1], pos[2]};
        r = event->Set3DAttributes(&at, nullptr);
    }
    if (r == pltAUDIO_OK)
        r = event->Start();
    if (r != pltAUDIO_OK) {
        // The kit's own message is preferred because it can name the cause; the plain result text
        // is used when there is none.
        std::string why = kit.LastError().empty() ? pltAudioResultText(r) : kit.LastError();
        std::fprintf(stderr, "sndtool: %s: %s\n", path, why.c_str());
        return false;
    }
    // Zero asks for the entry's own length, taken at its own rate and not at the output's 48 kHz.
    if (seconds <= 0)
        seconds = double(s.frames) / double(s.rate);
    // Rounded up so the end of the sound isn't cut: 22051 frames at 44100 Hz need 24001.09 output
    // frames, and 24002 are rendered.
    uint64_t frames = uint64_t(std::ceil(seconds * 48000.0));
    out->assign(size_t(frames) * 2, 0.0f);
    // Render counts frames, while the buffer holds two floats for each. Mix allows at most 600
    // seconds, or 28.8 million frames, which fits an int.
    kit.GetSystemObject()->Render(out->data(), int(frames));
    return true;
}

int Render(int argc, const char* const* argv)
{
    if (argc != 5) {
        std::fputs("sndtool: render needs BANK ENTRY OUT.wav\n", stderr);
        return 2;
    }
    std::vector<float> mix;
    // The null position selects 2D playback, which ignores both distances, and zero seconds means
    // the whole entry.
    if (!PlayEntry(argv[2], argv[3], nullptr, 1, 1, 0, &mix))
        return 1;
    std::vector<uint8_t> wav;
    if (!pltAudioEncode(mix.data(), unsigned(mix.size() / 2), 2, 48000, pltAUDIO_CODEC_WAV, &wav) ||
        !WriteOutput(argv[4], wav))
        return 1;
    std::printf("sndtool: %s: %zu frames, 48000 Hz, 2 channels -> %s\n", argv[3], mix.size() / 2, argv[4]);
    return 0;
}

int Mix(int argc, const char* const* argv)
{
    if (argc < 8 || std::strcmp(argv[4], "-pos") != 0) {
        std::fputs("sndtool: mix needs BANK ENTRY -pos X Y Z [-min M] [-max M] [-seconds S] [OUT.wav]\n", stderr);
        return 2;
    }
    float pos[3];
    for (int i = 0; i < 3; ++i)
        if (!ParseNumber(argv[5 + i], &pos[i])) {
            std::fprintf(stderr, "sndtool: mix: \"%s\" is not a number\n", argv[5 + i]);
            return 2;
        }
    // Zero seconds is the mark for "not given". The option loop refuses values of zero or less, so
    // the mark can't come from the command line.
    float minDistance = 1, maxDistance = 10000, seconds = 0;
    const char* output = nullptr;
    for (int i = 8; i < argc; ++i) {
        // Maps an option to the variable it fills, so the three share one check. Null means the
        // argument is no known option, leaving only the output file or an error.
        float* target = std::strcmp(argv[i], "-min") == 0       ? &minDistance
                        : std::strcmp(argv[i], "-max") == 0     ? &maxDistance
                        : std::strcmp(argv[i], "-seconds") == 0 ? &seconds
                                                                : nullptr;
        // An output name is accepted only as the last argument and only without a leading '-', so
        // a mistyped option at the end is reported and not taken for a file.
        if (!target && i == argc - 1 && argv[i][0] != '-') {
            output = argv[i];
            continue;
        }
        // The order matters: the argument after the option is looked at only when it exists, and
        // its range is checked only once ParseNumber has filled the target.
        if (!target || i + 1 >= argc || !ParseNumber(argv[i + 1], target) || *target <= 0 ||
            (target == &seconds && *target > 600)) {
            std::fprintf(stderr, "sndtool: mix: bad option \"%s\"\n", argv[i]);
            return 2;
        }
        ++i;
    }
    // Checked after the loop because the options come in either order. "-min 20000" alone is
    // refused too, as the maximum is then still 10000.
    if (maxDistance < minDistance) {
        std::fputs("sndtool: mix: the maximum distance is below the minimum\n", stderr);
        return 1;
    }
    std::vector<float> mix;
    if (!PlayEntry(argv[2], argv[3], pos, minDistance, maxDistance, seconds, &mix))
        return 1;
    // The file is optional; the levels are printed either way, but not after a failed encode or
    // write.
    if (output) {
        std::vector<uint8_t> wav;
        if (!pltAudioEncode(mix.data(), unsigned(mix.size() / 2), 2, 48000, pltAUDIO_CODEC_WAV, &wav) ||
            !WriteOutput(output, wav))
            return 1;
    }
    std::printf("sndtool: %s at %g %g %g: left rms %.4f, right rms %.4f\n", argv[3], double(pos[0]), double(pos[1]),
                double(pos[2]), Rms(mix, 0), Rms(mix, 1));
    return 0;
}

int Config(int argc, const char* const* argv)
{
    if (argc != 3) {
        std::fputs("sndtool: config needs one file\n", stderr);
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!ReadInput(argv[2], &bytes))
        return 1;
    psLoaderCreate();
    std::string text(bytes.begin(), bytes.end());
    // The parser takes a C string and would stop at the first zero byte, silently reading only
    // part of the file. Such a file yields an empty section instead, which is left to
    // ReadSoundConfigSection to judge.
    psSECTION root = text.find('\0') == std::string::npos
                         ? psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "", "", argv[2])
                         : psSECTION();
    snd::CONFIG config;
    bool ok = snd::ReadSoundConfigSection(config, root);
    // The section is let go before either path destroys the loader it came from; config is emptied
    // for the same reason before each psLoaderDestroy, so the error text must be printed first.
    root = psSECTION();
    if (!ok) {
        std::fprintf(stderr, "sndtool: %s: %s\n", argv[2], config.lastError.CStr());
        config = snd::CONFIG();
        psLoaderDestroy();
        return 1;
    }
    std::printf("platforms:");
    for (const dsSTRING& p : config.platforms)
        std::printf(" %s", p.CStr());
    std::printf("\nlocalizations:");
    for (const dsSTRING& l : config.localizations)
        std::printf(" %s", l.CStr());
    std::printf(" (default %s)\nprojects:", config.defaultLocalization.CStr());
    for (const snd::CONFIG::PROJECT& p : config.projects)
        std::printf(" %s%s", p.name.CStr(), p.localized ? " (localized)" : "");
    std::printf("\n");
    for (const snd::CONFIG::CATEGORY& c : config.categories) {
        std::printf("category %s%s:", c.path.CStr(), c.name.CStr());
        for (const dsSTRING& item : c.items)
            std::printf(" %s", item.CStr());
        // A category may have no volume of its own. The lookup then gives null and the line ends
        // without one.
        float* volume = config.categoryVolumes.FindValue(c.name);
        if (volume)
            std::printf(" (volume %.3f)", double(*volume));
        std::printf("\n");
    }
    config = snd::CONFIG();
    psLoaderDestroy();
    return 0;
}

// The log lines of the sound system's start, shown when it fails.
std::vector<std::string> gLogLines;
// Installed as the log hook by Info and Play before the system starts, so the lines are there for
// StartSystem to pick from. A null text is kept as an empty line.
void KeepLogLine(const char* text) { gLogLines.emplace_back(text ? text : ""); }

// The sound folder of a configuration's path; false (with the line
// written) unless it names a readable "sound_config.ps".
bool SoundFolder(const char* path, std::string* folder)
{
    const std::string text = path;
    const size_t slash = text.find_last_of('/');
    *folder = slash == std::string::npos ? "." : text.substr(0, slash);
    const std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
    // The system is given only the folder and finds the file by its fixed name, so another name
    // would be ignored without notice if it weren't refused here.
    if (file != "sound_config.ps") {
        std::fprintf(stderr, "sndtool: %s: the sound system reads a folder's \"sound_config.ps\"\n", path);
        return false;
    }
    // The bytes are dropped. Reading them once gives a plain reason for an unreadable file before
    // any of the sound system is started.
    std::vector<uint8_t> bytes;
    return ReadInput(path, &bytes);
}

// Starts the system on the folder; false with its reasons written.
bool StartSystem(snd::SYSTEM_KIT& system, const char* path)
{
    // On failure, kept lines beginning with "sound: " are printed with those 7 characters replaced
    // by "sndtool: ", and a newline is added where the line lacks one. Callers must have installed
    // KeepLogLine first.
    if (system.Init(snd::INIT_SETTINGS{0, 2}))
        return true;
    // The system's own reasons ("sound: ..."), not its progress.
    for (const std::string& line : gLogLines)
        if (line.compare(0, 7, "sound: ") == 0)
            std::fprintf(stderr, "sndtool: %s%s", line.c_str() + 7, line.back() != '\n' ? "\n" : "");
    std::fprintf(stderr, "sndtool: %s: the sound system did not start\n", path);
    return false;
}

int Info(int argc, const char* const* argv)
{
    if (argc != 4) {
        std::fputs("sndtool: info needs the configuration and a sound\n", stderr);
        return 2;
    }
    std::string folder;
    if (!SoundFolder(argv[2], &folder))
        return 1;
    // Set before the system exists, since its start looks for the configuration, projects and
    // banks below this folder.
    sndSoundPathText = dsSTRING(folder.c_str());
    psLoaderCreate();
    // The previous hook is kept so it can be put back once the system is gone.
    const osOUTPUT_HOOK shown = osSetLogOutputHook(KeepLogLine);
    int code = 0;
    {
        // The inner block ends the system, and the info and bank names taken from it, before the
        // loader is destroyed and the folder text cleared. Returning from inside the block would
        // skip that clean-up, so failures only set code.
        snd::SYSTEM_KIT system(snd::SYSTEM_KIT::OUTPUT::LOOPBACK);
        snd::SOUND_INFO info;
        dsVECTOR<dsSTRING> banks;
        if (!StartSystem(system, argv[2])) {
            code = 1;
        } else if (!system.GetInfo(dsSTRID(argv[3]), &info, &banks)) {
            std::fprintf(stderr, "sndtool: %s: unknown sound\n", argv[3]);
            code = 1;
        } else {
            std::string names;
            for (const dsSTRING& bank : banks)
                names += (names.empty() ? "" : ", ") + std::string(bank.CStr());
            // A negative length marks an endless sound, which has no milliseconds to print.
            if (info.length < 0)
                std::printf("%s: %s, endless, volume %.2f, banks %s\n", argv[3], info.is3D ? "3D" : "2D",
                            double(info.volume), names.c_str());
            else
                std::printf("%s: %s, %d ms, volume %.2f, banks %s\n", argv[3], info.is3D ? "3D" : "2D", info.length,
                            double(info.volume), names.c_str());
        }
        // Reached on every path through the block, also after a failed start.
        system.Term();
    }
    osSetLogOutputHook(shown);
    psLoaderDestroy();
    sndSoundPathText = dsSTRING();
    return code;
}

// The sound system's clock while the tool renders: the frames rendered.
uint64_t gRendered = 0;
// 48 frames make a millisecond at 48 kHz. Dividing the running total, not each block, keeps
// rounding from adding up: blocks of 1024 frames give 21, 42 and then 64 ms.
uint64_t RenderedMs() { return gRendered / 48; }

// Renders frames into out from the offset, updating the system every block
// as the game's frames would.
void RenderSystem(snd::SYSTEM_KIT& system, std::vector<float>* out, size_t from, size_t frames)
{
    // 2500 frames are rendered as 1024, 1024 and 452, so the system is updated about every 21 ms.
    // The caller must have sized out for from + frames stereo frames; zero frames do nothing.
    const size_t block = 1024;
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(block, frames - done);
        system.GetKitSystem()->Render(out->data() + 2 * (from + done), int(n));
        done += n;
        // The clock moves before Update, so an update that reads it sees the time at the end of
        // the block just rendered, in step with the duration it is passed.
        gRendered += n;
        system.Update(float(n) / 48000.0f);
    }
}

// Level of both channels together from a frame onwards, hence the division by twice the frame
// count. It is 0 when nothing follows that frame.
double RmsFrom(const std::vector<float>& stereo, size_t from)
{
    double sum = 0.0;
    const size_t frames = stereo.size() / 2;
    for (size_t i = from; i < frames; ++i)
        sum += double(stereo[2 * i]) * stereo[2 * i] + double(stereo[2 * i + 1]) * stereo[2 * i + 1];
    return frames > from ? std::sqrt(sum / double(2 * (frames - from))) : 0.0;
}

int Play(int argc, const char* const* argv)
{
    if (argc < 8 || std::strcmp(argv[4], "-pos") != 0) {
        std::fputs("sndtool: play needs FOLDER/sound_config.ps SOUND -pos X Y Z [-preset NAME] [-seconds S] "
                   "[OUT.wav]\n",
                   stderr);
        return 2;
    }
    float pos[3];
    for (int i = 0; i < 3; ++i)
        if (!ParseNumber(argv[5 + i], &pos[i])) {
            std::fprintf(stderr, "sndtool: play: \"%s\" is not a number\n", argv[5 + i]);
            return 2;
        }
    const char* preset = nullptr;
    const char* output = nullptr;
    float seconds = 0;
    for (int i = 8; i < argc; ++i) {
        // An option without a value, or with one out of range, falls through to the error branch:
        // its leading '-' keeps it from being taken as the output file. The preset name is checked
        // later, once the system can look it up.
        if (std::strcmp(argv[i], "-preset") == 0 && i + 1 < argc) {
            preset = argv[++i];
        } else if (std::strcmp(argv[i], "-seconds") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], &seconds) &&
                   seconds > 0 && seconds <= 600) {
            ++i;
        } else if (i == argc - 1 && argv[i][0] != '-') {
            output = argv[i];
        } else {
            std::fprintf(stderr, "sndtool: play: bad option \"%s\"\n", argv[i]);
            return 2;
        }
    }
    std::string folder;
    if (!SoundFolder(argv[2], &folder))
        return 1;
    sndSoundPathText = dsSTRING(folder.c_str());
    psLoaderCreate();
    const osOUTPUT_HOOK shown = osSetLogOutputHook(KeepLogLine);
    // Starts as failure and becomes 0 only after the sound has been rendered, so the branches that
    // merely print a reason need not set it.
    int code = 1;
    {
        snd::SYSTEM_KIT system(snd::SYSTEM_KIT::OUTPUT::LOOPBACK);
        // Rendering runs faster than real time, so the system must take its time from the frames
        // rendered and not from the wall clock. The clock is set before the start so that it holds
        // from the beginning.
        system.SetClock(RenderedMs);
        snd::SOUND_INFO info;
        snd::BUFFER* sound = nullptr;
        // Nothing to do here: StartSystem has already printed its reasons, and sound stays null.
        if (!StartSystem(system, argv[2])) {
        } else if (!system.GetInfo(dsSTRID(argv[3]), &info, nullptr)) {
            std::fprintf(stderr, "sndtool: %s: unknown sound\n", argv[3]);
        } else if (preset && !system.FindPreset(preset)) {
            std::fprintf(stderr, "sndtool: %s: unknown preset\n", preset);
        } else {
            snd::LISTENER listener;   // at the origin, looking along +z
            system.SetListener(listener);
            if (preset)
                system.SetPreset(preset);
            // One update of zero length with the listener and preset in place, before the sound is
            // requested; the clock still stands at 0.
            system.Update(0.0f);
            snd::PLAY_PARAMS params;
            for (int i = 0; i < 3; ++i)
                params.position[i] = pos[i];
            params.blocking = 1;
            sound = system.GetBuffer(dsSTRID(argv[3]), &params);
            if (!sound)
                std::fprintf(stderr, "sndtool: %s: the sound system refused the sound\n", argv[3]);
        }
        if (sound) {
            sound->Play();
            const double own = info.length >= 0 ? info.length / 1000.0 : 0.0;
            // The time asked for wins; otherwise it is the sound's length plus a second, or 2
            // seconds for an endless one. A 1500 ms sound gives 2.5 s, or 120000 frames, with its
            // end at frame 72000 and 48000 frames of tail.
            const double total = seconds > 0 ? seconds : info.length >= 0 ? own + 1.0 : 2.0;
            const size_t frames = size_t(std::ceil(total * 48000.0));
            // An endless sound is stopped half-way: what follows is its tail.
            const size_t end = std::min(frames, size_t(std::llround((info.length >= 0 ? own : total / 2) * 48000.0)));
            // Sized for the whole run at once, since both RenderSystem calls write into it, the
            // second from frame end. With "-seconds 1" on a 1500 ms sound, end is held to 48000
            // frames, the tail is empty and its level prints as 0.
            std::vector<float> mix(frames * 2, 0.0f);
            RenderSystem(system, &mix, 0, end);
            // Only an endless sound needs stopping here; one with a length is left to finish by
            // itself.
            if (info.length < 0)
                sound->Stop(false);
            RenderSystem(system, &mix, end, frames - end);
            // The buffer is stopped and handed back while the system still runs, ahead of Term.
            // The pointer must not be used after DropBuffer.
            sound->Stop(true);
            system.DropBuffer(sound);
            // Success for now; a failed encode or write below turns it back to 1 and leaves out
            // the line of levels.
            code = 0;
            std::vector<uint8_t> wav;
            if (output && (!pltAudioEncode(mix.data(), unsigned(frames), 2, 48000, pltAUDIO_CODEC_WAV, &wav) ||
                           !WriteOutput(output, wav)))
                code = 1;
            else
                std::printf("sndtool: %s at %g %g %g: left rms %.4f, right rms %.4f, tail rms %.4f\n", argv[3],
                            double(pos[0]), double(pos[1]), double(pos[2]), Rms(mix, 0), Rms(mix, 1),
                            RmsFrom(mix, end));
        }
        system.Term();
    }
    osSetLogOutputHook(shown);
    psLoaderDestroy();
    sndSoundPathText = dsSTRING();
    return code;
}

// The verbs; --help prints the usage on stdout, a wrong verb on stderr.
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    // With no arguments the verb is empty, matches nothing and ends at the usage text with code 2.
    // Each verb gets the arguments unshifted, so its own start at argv[2], and checks their count
    // itself.
    const char* verb = argc > 1 ? argv[1] : "";
    if (std::strcmp(verb, "pack") == 0)
        return Pack(argc, argv);
    if (std::strcmp(verb, "bank") == 0)
        return Bank(argc, argv);
    if (std::strcmp(verb, "render") == 0)
        return Render(argc, argv);
    if (std::strcmp(verb, "mix") == 0)
        return Mix(argc, argv);
    if (std::strcmp(verb, "config") == 0)
        return Config(argc, argv);
    if (std::strcmp(verb, "info") == 0)
        return Info(argc, argv);
    if (std::strcmp(verb, "play") == 0)
        return Play(argc, argv);
    // Help counts only as the sole argument; "--help" followed by anything else is a wrong command
    // line.
    const bool help = argc == 2 && (std::strcmp(verb, "--help") == 0 || std::strcmp(verb, "-h") == 0);
    std::fputs("usage: sndtool pack OUT.sbnk FILE... | bank FILE | render BANK ENTRY OUT.wav |\n"
               "       mix BANK ENTRY -pos X Y Z [-min M] [-max M] [-seconds S] [OUT.wav] | config FILE |\n"
               "       info FOLDER/sound_config.ps SOUND |\n"
               "       play FOLDER/sound_config.ps SOUND -pos X Y Z [-preset NAME] [-seconds S] [OUT.wav]\n",
               help ? out : err);
    return help ? 0 : 2;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
