// The audio kit: an event system over OpenAL Soft, reading event projects
// ("NAME.sprj") and wave banks ("NAME.sbnk") through the caller's file
// callbacks and decoding samples with libsndfile. No handle of either library
// leaves this layer.
//
// Objects: pltAUDIO_EVENT_SYSTEM (projects, categories, reverb, update) owns
// one pltAUDIO_SYSTEM (device, listeners, file callbacks, the
// stream thread, rendering). A project holds groups, groups hold sub-groups
// and events. An event fetched information-only is the project's template;
// one fetched playable is an instance with its own voice, released by the
// system when it finishes or is stolen (its callback hears types 3 and 4).
//
// Threads: everything runs on the thread that called Init, except the file
// callbacks, which the stream thread also calls for streamed banks, and the
// memory callbacks, which any of the two may call.
// Outputs: the default device; the loopback device (48 kHz stereo float
// rendered on request by Render: the system's clock is then the rendered
// frame count), for tests and captures; or the silent output, OpenAL
// Soft's loopback device mixed by the stream thread in step with the clock
// and dropped, for a machine without a sound device. The libraries' own
// messages (OpenAL Soft's log, ALSA's errors) never reach stderr: the first
// ALSA error of a failed device open is kept as the reason (OutputError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

// Where a system's sound goes.
enum pltAUDIO_OUTPUT : int {
    pltAUDIO_OUTPUT_DEVICE = 0,     // the default device
    pltAUDIO_OUTPUT_LOOPBACK = 1,   // rendered by Render
    pltAUDIO_OUTPUT_SILENT = 2,     // mixed in step with the clock, heard by nobody
};

// Result codes of every kit call.
enum pltAUDIO_RESULT : int {
    pltAUDIO_OK = 0,
    pltAUDIO_ERR_INVALID_HANDLE = 11,   // the voice was stolen or released
    pltAUDIO_ERR_FILE_EOF = 22,         // fewer bytes than asked were read
    pltAUDIO_ERR_FILE_NOT_FOUND = 23,   // the file callback refused the open
    pltAUDIO_ERR_INTERNAL = 33,         // the output refused a call
    pltAUDIO_ERR_INVALID_PARAM = 37,    // bad argument or wrong thread
    pltAUDIO_ERR_BAD_DATA = 40,         // a project or bank that does not parse
    pltAUDIO_ERR_MEMORY = 43,           // the memory callbacks refused a block
    pltAUDIO_ERR_NOT_READY = 56,        // data still in use, try again
    pltAUDIO_ERR_OUTPUT_CREATE = 58,    // no output device could be opened
    pltAUDIO_ERR_EVENT_FAILED = 84,     // no playback left for the event
    pltAUDIO_ERR_NOT_FOUND = 85,        // no such name or index
};

const char* pltAudioResultText(pltAUDIO_RESULT result);

// File callbacks: every file the kit reads goes through them. Open answers
// the size and a handle; Read answers the bytes read and pltAUDIO_ERR_FILE_EOF
// when fewer than asked were delivered. blockAlign is the unit (bytes) the kit
// reads streamed data in; 0 reads what it needs.
struct pltAUDIO_FILE_CALLBACKS {
    pltAUDIO_RESULT (*open)(const char* name, unsigned* size, void** handle, void** userData) = nullptr;
    pltAUDIO_RESULT (*close)(void* handle, void* userData) = nullptr;
    pltAUDIO_RESULT (*read)(void* handle, void* buffer, unsigned count, unsigned* bytesRead, void* userData) = nullptr;
    pltAUDIO_RESULT (*seek)(void* handle, unsigned position, void* userData) = nullptr;
    int blockAlign = 0;
};

// Memory types: the bits of the type a block is asked for with.
enum : unsigned {
    pltAUDIO_MEMORY_SAMPLE = 0x1,         // decoded samples held in memory
    pltAUDIO_MEMORY_STREAM = 0x2,         // a stream's read and decode blocks
    pltAUDIO_MEMORY_FILE = 0x4,           // a bank read whole while it is decoded
    pltAUDIO_MEMORY_DISCARD = 0x100000,   // contents need not survive a reallocation
    pltAUDIO_MEMORY_ALL = 0xffffffffu,
};

// Memory callbacks: the kit's sample, stream and file blocks come from them.
// A reallocation of a block whose type has pltAUDIO_MEMORY_DISCARD may free it
// and hand out a fresh one without copying (the kit rewrites it whole).
struct pltAUDIO_MEMORY_CALLBACKS {
    void* (*alloc)(unsigned size, unsigned type) = nullptr;
    void* (*realloc)(void* block, unsigned size, unsigned type) = nullptr;
    void (*free)(void* block, unsigned type) = nullptr;
};

// Where the kit's memory comes from, for the whole process: blocks of the
// types in typeMask through the callbacks, the others from the C heap; null
// callbacks restore the C heap for all. The kit keeps no pool of its own: a
// pool (non-null or a length) is refused with INVALID_PARAM, as are callbacks
// missing a member. While blocks taken under the current setting live, a
// different setting answers NOT_READY (a block goes back where it came from);
// the same setting again answers OK.
pltAUDIO_RESULT pltAudioMemoryInitialize(void* pool, unsigned poolLength, const pltAUDIO_MEMORY_CALLBACKS* callbacks,
                                         unsigned typeMask);
// The kit's blocks now live and their bytes.
void pltAudioMemoryGetStats(unsigned* blocks, size_t* bytes);

// Blocks under the setting above: null when refused (or beyond 4 GB). A
// reallocation keeps the contents unless the type discards them; size 0 frees.
void* pltAudioMemAlloc(size_t size, unsigned type);
void* pltAudioMemRealloc(void* block, size_t oldSize, size_t size, unsigned type);
void pltAudioMemFree(void* block, size_t size, unsigned type);

// A growable array of plain values in one block of the kit's memory.
template <typename T>
class pltAUDIO_ARRAY {
    static_assert(std::is_trivially_copyable_v<T>, "the block is moved as bytes");

public:
    explicit pltAUDIO_ARRAY(unsigned type = pltAUDIO_MEMORY_SAMPLE) : m_type(type) {}
    ~pltAUDIO_ARRAY() { clear(); }
    pltAUDIO_ARRAY(const pltAUDIO_ARRAY&) = delete;
    pltAUDIO_ARRAY& operator=(const pltAUDIO_ARRAY&) = delete;
    pltAUDIO_ARRAY(pltAUDIO_ARRAY&& other) noexcept { Take(other); }
    pltAUDIO_ARRAY& operator=(pltAUDIO_ARRAY&& other) noexcept
    {
        if (this != &other) {
            clear();
            Take(other);
        }
        return *this;
    }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    unsigned Type() const { return m_type; }
    // New elements are zero. False when the memory is refused (then the
    // array is as it was).
    bool resize(size_t count) { return Resize(count, true); }
    // The same with new elements left as they are, for a caller that writes
    // them all (or cuts the array back to what it wrote) before reading.
    bool resize_for_overwrite(size_t count) { return Resize(count, false); }
    void clear()
    {
        if (m_data)
            pltAudioMemFree(m_data, m_capacity * sizeof(T), m_type);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

private:
    bool Resize(size_t count, bool zero)
    {
        if (count > m_capacity) {
            size_t grown = m_capacity + m_capacity / 2;
            size_t want = count > grown ? count : grown;
            void* block = pltAudioMemRealloc(m_data, m_capacity * sizeof(T), want * sizeof(T), m_type);
            if (!block && want > count) {
                want = count;
                block = pltAudioMemRealloc(m_data, m_capacity * sizeof(T), want * sizeof(T), m_type);
            }
            if (!block)
                return false;
            m_data = static_cast<T*>(block);
            m_capacity = want;
        }
        if (zero && count > m_size)
            std::memset(static_cast<void*>(m_data + m_size), 0, (count - m_size) * sizeof(T));
        m_size = count;
        return true;
    }
    void Take(pltAUDIO_ARRAY& other)
    {
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        m_type = other.m_type;
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }
    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    unsigned m_type = pltAUDIO_MEMORY_SAMPLE;
};

// Callbacks reading files below a folder on disk (the default).
pltAUDIO_FILE_CALLBACKS pltAudioDiskFileCallbacks();
// The folder the disk callbacks read from ("" the working folder).
void pltAudioSetDiskFolder(const std::string& folder);

struct pltVEC3 {
    float x = 0, y = 0, z = 0;
};

// A listener in left-handed coordinates: its right is up x forward (with
// forward +z and up +y, right is +x), as the game's cameras and their
// listeners are given.
struct pltAUDIO_LISTENER {
    pltVEC3 position;
    pltVEC3 velocity;
    pltVEC3 forward{0, 0, 1};
    pltVEC3 up{0, 1, 0};
};

// Reverb properties: 31 words in this order (instance, environment,
// environment size and diffusion, room, room HF, room LF in mB, decay time and
// HF/LF ratios, reflections (mB), delay and pan[3], reverb (mB), delay and
// pan[3], echo time and depth, modulation time and depth, air absorption HF,
// HF and LF reference, room rolloff factor, diffusion, density, flags).
struct pltAUDIO_REVERB {
    int instance = 0;
    int environment = -1;
    float envSize = 7.5f;
    float envDiffusion = 1.0f;
    int room = -10000;
    int roomHF = -10000;
    int roomLF = 0;
    float decayTime = 1.0f;
    float decayHFRatio = 1.0f;
    float decayLFRatio = 1.0f;
    int reflections = -2602;
    float reflectionsDelay = 0.007f;
    float reflectionsPan[3] = {0, 0, 0};
    int reverb = 200;
    float reverbDelay = 0.011f;
    float reverbPan[3] = {0, 0, 0};
    float echoTime = 0.25f;
    float echoDepth = 0.0f;
    float modulationTime = 0.25f;
    float modulationDepth = 0.0f;
    float airAbsorptionHF = -5.0f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float roomRolloffFactor = 0.0f;
    float diffusion = 0.0f;
    float density = 0.0f;
    unsigned flags = 0x33f;
};
static_assert(sizeof(pltAUDIO_REVERB) == 31 * 4, "the reverb record is 31 words");

// The named reverb presets ("Off", "Generic", "Cave", ...); false when unknown.
bool pltAudioReverbPreset(const char* name, pltAUDIO_REVERB* out);

// One entry of a wave bank's sample table.
struct pltAUDIO_SAMPLE_INFO {
    std::string name;
    int codec = 0;   // pltAUDIO_CODEC
    unsigned offset = 0;
    unsigned size = 0;
    unsigned frames = 0;
    unsigned channels = 0;
    unsigned rate = 0;
};

enum pltAUDIO_CODEC : int { pltAUDIO_CODEC_WAV = 0, pltAUDIO_CODEC_FLAC = 1, pltAUDIO_CODEC_VORBIS = 2 };
const char* pltAudioCodecName(int codec);

// A wave bank read through the file callbacks: its table, and for a bank held
// in memory its decoded samples (interleaved float).
struct pltAUDIO_SAMPLE_BUFFER;
struct pltAUDIO_BANK {
    std::string fileName;
    bool streamed = false;
    std::vector<pltAUDIO_SAMPLE_INFO> samples;
    std::vector<pltAUDIO_ARRAY<float>> pcm;   // per sample, empty for a streamed bank
    // The output's copy of a sample held in memory, made when a voice first
    // plays it and shared by every voice that plays it: [2 * index + the
    // output channels - 1]. Each voice holds its own reference, so the bank
    // may drop these while voices play.
    mutable std::vector<std::shared_ptr<pltAUDIO_SAMPLE_BUFFER>> buffers;
    int Find(const std::string& name) const;
};

// Reads the bank FILENAME through the callbacks. A bank held in memory is read
// whole and every entry decoded; a streamed one only has its table read.
// Refused input answers pltAUDIO_ERR_BAD_DATA (or the callbacks' code) with one
// line naming the file and the problem in *error; nothing is kept.
pltAUDIO_RESULT pltAudioLoadBank(const pltAUDIO_FILE_CALLBACKS& files, const std::string& fileName, bool streamed,
                                 pltAUDIO_BANK* out, std::string* error);

// Writes a bank holding the given encoded files (WAV, FLAC or Ogg Vorbis) into
// *out; each entry is named as given. False with *error for a file libsndfile
// refuses or a name longer than 39 bytes.
bool pltAudioPackBank(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files, std::vector<uint8_t>* out,
                      std::string* error);

// Encodes interleaved float frames as a 16-bit WAV, FLAC or Ogg Vorbis file.
bool pltAudioEncode(const float* frames, unsigned count, unsigned channels, unsigned rate, int codec,
                    std::vector<uint8_t>* out);

// DSP units by the kit's type numbers. Parameters by index:
// compressor: threshold (dB, -60..0), attack (ms, 10..200), release (ms,
//   20..1000), make-up gain (dB, 0..30);
// low-pass and high-pass: cut-off (Hz, 10..22000), resonance (1..10);
// simple low-pass: cut-off (Hz);
// normaliser: fade time (ms, 0..20000), threshold (0..1), largest gain
//   (1..10000);
// parametric equaliser: centre (Hz, 20..22000), bandwidth (octaves,
//   0.2..5), gain (linear, 0.05..3).
enum pltAUDIO_DSP_TYPE : int {
    pltAUDIO_DSP_LOWPASS = 3,
    pltAUDIO_DSP_HIGHPASS = 5,
    pltAUDIO_DSP_NORMALIZE = 9,
    pltAUDIO_DSP_PARAMEQ = 10,
    pltAUDIO_DSP_COMPRESSOR = 17,
    pltAUDIO_DSP_LOWPASS_SIMPLE = 19,
};

// A DSP unit in a category's chain: every voice of the category (and of the
// categories below it) runs through it, innermost category first. Values are
// held to their ranges; bypass and parameters may change from any thread and
// reach the playing voices from their next block. The system owns the unit.
class pltAUDIO_DSP {
public:
    static constexpr int MAX_PARAMETERS = 4;
    explicit pltAUDIO_DSP(int type);
    int Type() const { return m_type; }
    pltAUDIO_RESULT SetBypass(bool bypass);
    pltAUDIO_RESULT GetBypass(bool* bypass) const;
    pltAUDIO_RESULT SetParameter(int index, float value);
    pltAUDIO_RESULT GetParameter(int index, float* value) const;
    int NumParameters() const;
    // A copy of the settings (the voices read one per block).
    struct SETTINGS {
        bool bypass = true;
        float values[MAX_PARAMETERS] = {};
    };
    SETTINGS Settings() const;

private:
    int m_type;
    mutable std::mutex m_lock;
    SETTINGS m_settings;
};

// Whether the kit knows the DSP type number.
bool pltAudioDspTypeKnown(int type);

class pltAUDIO_EVENT;
class pltAUDIO_EVENT_GROUP;
class pltAUDIO_EVENT_PROJECT;
class pltAUDIO_EVENT_CATEGORY;
class pltAUDIO_EVENT_SYSTEM;
struct pltAUDIO_VOICE;
struct pltAUDIO_STREAM;

// Event callback types.
enum pltAUDIO_CALLBACK_TYPE : int {
    pltAUDIO_CALLBACK_STOLEN = 3,           // the voice went to a newer playback
    pltAUDIO_CALLBACK_FINISHED = 4,         // the event stopped or ended
    pltAUDIO_CALLBACK_SOUNDDEF_START = 8,   // a sample starts: param1 its name, param2 a pltAUDIO_SOUNDDEF_INFO
};
struct pltAUDIO_SOUNDDEF_INFO {
    const char* name = "";
    int lengthMs = 0;
    bool looping = false;
};
using pltAUDIO_EVENT_CALLBACK = pltAUDIO_RESULT (*)(pltAUDIO_EVENT* event, int type, void* param1, void* param2,
                                                    void* userData);

// Event fetch modes.
enum pltAUDIO_EVENT_MODE : unsigned {
    pltAUDIO_EVENT_DEFAULT = 0,       // playable, blocking until its data is read
    pltAUDIO_EVENT_NONBLOCKING = 1,   // playable, its data read in the background
    pltAUDIO_EVENT_INFOONLY = 4,      // the template: properties only, no voice
};

// Event properties by number.
enum pltAUDIO_EVENT_PROPERTY : int {
    pltAUDIO_PROPERTY_MAX_PLAYBACKS_BEHAVIOR = 13,   // int: 0 steal oldest, 1 just fail
    pltAUDIO_PROPERTY_MODE = 14,                     // int: 2 for 2D, 3 for 3D
    pltAUDIO_PROPERTY_3D_MIN_DISTANCE = 17,          // float
    pltAUDIO_PROPERTY_3D_MAX_DISTANCE = 18,          // float
    pltAUDIO_PROPERTY_3D_POSITION = 19,              // int: 0 world relative, 1 head relative
    pltAUDIO_PROPERTY_3D_PAN_LEVEL = 25,             // float 0..1
    pltAUDIO_PROPERTY_TIME_OFFSET = 39,              // float, seconds
    pltAUDIO_PROPERTY_MAX_PLAYBACKS = 47,            // int
};

// Event states (bits).
enum : unsigned {
    pltAUDIO_STATE_READY = 0x1,
    pltAUDIO_STATE_LOADING = 0x2,
    pltAUDIO_STATE_ERROR = 0x4,
    pltAUDIO_STATE_PLAYING = 0x8,
    pltAUDIO_STATE_CHANNELSACTIVE = 0x10,
    pltAUDIO_STATE_INFOONLY = 0x20,
    pltAUDIO_STATE_STARVING = 0x40,
};

// A named parameter of an event: value within [min, max]; with a velocity the
// value moves by velocity units a second as the clock advances (up to max).
class pltAUDIO_EVENT_PARAMETER {
public:
    pltAUDIO_RESULT SetValue(float value);
    pltAUDIO_RESULT GetValue(float* value) const;
    pltAUDIO_RESULT SetVelocity(float velocity);
    pltAUDIO_RESULT GetVelocity(float* velocity) const;
    pltAUDIO_RESULT GetRange(float* min, float* max) const;
    // Leaves the sustain point the parameter holds (the event's sustain loop).
    pltAUDIO_RESULT KeyOff();
    const std::string& Name() const { return m_name; }

private:
    friend class pltAUDIO_EVENT;
    friend class pltAUDIO_EVENT_SYSTEM;
    pltAUDIO_EVENT* m_event = nullptr;
    std::string m_name;
    float m_min = 0, m_max = 1, m_value = 0, m_velocity = 0;
};

// The static description of an event, read from its project.
struct pltAUDIO_EVENT_DEF {
    std::string name;
    std::string bank;
    std::string sample;
    std::string category = "master";
    bool is3D = false;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    bool loop = false;
    bool sustain = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    int maxPlaybacks = 1;
    int behaviour = 0;   // 0 steal oldest, 1 just fail
    bool headRelative = false;
    float panLevel = 1.0f;
    std::vector<std::pair<std::string, int>> userProperties;
    std::vector<std::string> parameters;
};

class pltAUDIO_EVENT {
public:
    pltAUDIO_RESULT Start();
    pltAUDIO_RESULT Stop(bool immediate = true);
    pltAUDIO_RESULT SetPaused(bool paused);
    pltAUDIO_RESULT GetPaused(bool* paused) const;
    pltAUDIO_RESULT GetState(unsigned* state) const;
    pltAUDIO_RESULT SetVolume(float volume);
    pltAUDIO_RESULT GetVolume(float* volume) const;
    pltAUDIO_RESULT SetPitch(float pitch);
    pltAUDIO_RESULT GetPitch(float* pitch) const;
    pltAUDIO_RESULT Set3DAttributes(const pltVEC3* position, const pltVEC3* velocity);
    pltAUDIO_RESULT Get3DAttributes(pltVEC3* position, pltVEC3* velocity) const;
    // Occlusion 0 (none) to 1 (silent) of the dry path and of the reverb send.
    pltAUDIO_RESULT Set3DOcclusion(float direct, float reverb);
    pltAUDIO_RESULT Get3DOcclusion(float* direct, float* reverb) const;
    // Properties by number: ints and floats as the property gives.
    pltAUDIO_RESULT GetPropertyByIndex(int index, void* value) const;
    pltAUDIO_RESULT SetPropertyByIndex(int index, const void* value);
    // User properties of the project (integers); not found when absent.
    pltAUDIO_RESULT GetUserProperty(const char* name, int* value) const;
    pltAUDIO_RESULT GetParameter(const char* name, pltAUDIO_EVENT_PARAMETER** parameter);
    pltAUDIO_RESULT SetCallback(pltAUDIO_EVENT_CALLBACK callback, void* userData);
    pltAUDIO_RESULT GetCategory(pltAUDIO_EVENT_CATEGORY** category) const;
    // Length in ms (-1 for an endless loop), 3D or not, name inside its group.
    pltAUDIO_RESULT GetInfo(int* lengthMs, bool* is3D, std::string* name) const;
    // The playing position in ms within the sample (a loop goes round at its
    // length; an ended sample answers its length; 0 before it starts).
    // Invalid handle once stopped, stolen or ended and released.
    pltAUDIO_RESULT GetPosition(int* ms) const;
    pltAUDIO_RESULT GetWaveBankNames(std::vector<std::string>* names) const;
    // Key-off on the event: leaves its sustain loop.
    pltAUDIO_RESULT KeyOff();
    const pltAUDIO_EVENT_DEF& Def() const { return *m_def; }
    bool IsInfoOnly() const { return m_template == nullptr; }

private:
    friend class pltAUDIO_EVENT_SYSTEM;
    friend class pltAUDIO_EVENT_GROUP;
    friend class pltAUDIO_EVENT_PARAMETER;
    void ApplyGain();
    void ApplyPosition();
    void ApplyOcclusion();
    void Release(int callbackType);
    void Reset();
    pltAUDIO_EVENT_SYSTEM* m_system = nullptr;
    pltAUDIO_EVENT_GROUP* m_group = nullptr;
    const pltAUDIO_EVENT_DEF* m_def = nullptr;
    pltAUDIO_EVENT* m_template = nullptr;   // null for the template itself
    pltAUDIO_EVENT_CATEGORY* m_category = nullptr;
    pltAUDIO_VOICE* m_voice = nullptr;
    std::vector<std::unique_ptr<pltAUDIO_EVENT_PARAMETER>> m_parameters;
    std::vector<std::unique_ptr<pltAUDIO_EVENT>> m_instances;   // of a template: its playbacks
    pltAUDIO_EVENT_CALLBACK m_callback = nullptr;
    void* m_callbackData = nullptr;
    pltVEC3 m_position, m_velocity;
    float m_volume = 1.0f, m_pitch = 1.0f, m_direct = 0.0f, m_reverb = 0.0f;
    float m_minDistance = 1.0f, m_maxDistance = 10000.0f, m_panLevel = 1.0f, m_timeOffset = 0.0f;
    int m_behaviour = 0, m_maxPlaybacks = 1, m_headRelative = 0;
    bool m_paused = false, m_started = false, m_keyedOff = false, m_reserved = false, m_startPending = false;
    uint64_t m_serial = 0;
};

class pltAUDIO_EVENT_GROUP {
public:
    pltAUDIO_RESULT GetNumGroups(int* count) const;
    // cacheEvents true also reads the events' sample data now.
    pltAUDIO_RESULT GetGroupByIndex(int index, bool cacheEvents, pltAUDIO_EVENT_GROUP** group);
    pltAUDIO_RESULT GetNumEvents(int* count) const;
    pltAUDIO_RESULT GetEventByIndex(int index, unsigned mode, pltAUDIO_EVENT** event);
    pltAUDIO_RESULT GetEvent(const char* name, unsigned mode, pltAUDIO_EVENT** event);
    // Frees the sample data of one event (all when null); NOT_READY while a
    // playback of it still plays and wait is false (wait stops them).
    pltAUDIO_RESULT FreeEventData(pltAUDIO_EVENT* event, bool wait);
    pltAUDIO_RESULT GetState(unsigned* state) const;
    const std::string& Name() const { return m_name; }

private:
    friend class pltAUDIO_EVENT_SYSTEM;
    friend class pltAUDIO_EVENT_PROJECT;
    friend class pltAUDIO_EVENT;
    pltAUDIO_EVENT_PROJECT* m_project = nullptr;
    std::string m_name;
    std::vector<pltAUDIO_EVENT_GROUP*> m_groups;
    std::vector<std::unique_ptr<pltAUDIO_EVENT>> m_events;   // templates
};

class pltAUDIO_EVENT_PROJECT {
public:
    pltAUDIO_RESULT GetNumGroups(int* count) const;
    pltAUDIO_RESULT GetGroupByIndex(int index, bool cacheEvents, pltAUDIO_EVENT_GROUP** group);
    pltAUDIO_RESULT GetNumEvents(int* count) const;
    const std::string& Name() const { return m_name; }

private:
    friend class pltAUDIO_EVENT_SYSTEM;
    friend class pltAUDIO_EVENT_GROUP;
    friend class pltAUDIO_EVENT;
    pltAUDIO_EVENT_SYSTEM* m_system = nullptr;
    std::string m_name;
    std::vector<std::string> m_banks;
    std::vector<bool> m_bankStreamed;
    std::vector<pltAUDIO_EVENT_GROUP*> m_topGroups;
    std::vector<std::unique_ptr<pltAUDIO_EVENT_GROUP>> m_allGroups;
    std::vector<std::unique_ptr<pltAUDIO_EVENT_DEF>> m_defs;
};

// The channel group of a category: the chain of DSP units every voice of the
// category (and of the categories below it) runs through, this group's units
// in the order added, then its parent's.
class pltAUDIO_CHANNEL_GROUP {
public:
    // Appends a unit made by pltAUDIO_SYSTEM::CreateDSPByType; voices started
    // afterwards run through it.
    pltAUDIO_RESULT AddDSP(pltAUDIO_DSP* dsp);
    pltAUDIO_RESULT GetNumDSPs(int* count) const;
    pltAUDIO_RESULT GetDSP(int index, pltAUDIO_DSP** dsp) const;
    // The group of the parent category; null for master's.
    pltAUDIO_RESULT GetParentGroup(pltAUDIO_CHANNEL_GROUP** group) const;

private:
    friend class pltAUDIO_EVENT_CATEGORY;
    friend class pltAUDIO_EVENT_SYSTEM;
    pltAUDIO_CHANNEL_GROUP* m_parent = nullptr;
    std::vector<pltAUDIO_DSP*> m_dsps;
};

// A category under "master": volume, pitch and mute apply to every event in it
// and below it; user data is the caller's.
class pltAUDIO_EVENT_CATEGORY {
public:
    pltAUDIO_RESULT GetNumCategories(int* count) const;
    pltAUDIO_RESULT GetCategoryByIndex(int index, pltAUDIO_EVENT_CATEGORY** category);
    pltAUDIO_RESULT SetVolume(float volume);
    pltAUDIO_RESULT GetVolume(float* volume) const;
    pltAUDIO_RESULT SetPitch(float pitch);
    pltAUDIO_RESULT GetPitch(float* pitch) const;
    pltAUDIO_RESULT SetMute(bool mute);
    pltAUDIO_RESULT GetMute(bool* mute) const;
    pltAUDIO_RESULT SetUserData(void* data);
    pltAUDIO_RESULT GetUserData(void** data) const;
    pltAUDIO_RESULT StopAllEvents();
    pltAUDIO_RESULT GetChannelGroup(pltAUDIO_CHANNEL_GROUP** group);
    // The chain from this category's group up to master's, innermost first.
    void CollectDSPs(std::vector<pltAUDIO_DSP*>* out) const;
    const std::string& Name() const { return m_name; }
    // The product of the volumes (0 when muted) and the sum of the pitches (in
    // octaves) from this category up to master.
    float EffectiveVolume() const;
    float EffectivePitch() const;

private:
    friend class pltAUDIO_EVENT_SYSTEM;
    pltAUDIO_EVENT_SYSTEM* m_system = nullptr;
    pltAUDIO_EVENT_CATEGORY* m_parent = nullptr;
    std::string m_name;
    std::vector<std::unique_ptr<pltAUDIO_EVENT_CATEGORY>> m_children;
    float m_volume = 1.0f, m_pitch = 0.0f;
    bool m_mute = false;
    void* m_userData = nullptr;
    pltAUDIO_CHANNEL_GROUP m_group;
};

// The low-level system: the output device, its listeners and clock, the file
// callbacks and the stream thread.
class pltAUDIO_SYSTEM {
public:
    pltAUDIO_SYSTEM();
    ~pltAUDIO_SYSTEM();
    pltAUDIO_SYSTEM(const pltAUDIO_SYSTEM&) = delete;
    pltAUDIO_SYSTEM& operator=(const pltAUDIO_SYSTEM&) = delete;

    // Before Init: where files come from.
    pltAUDIO_RESULT SetFileSystem(const pltAUDIO_FILE_CALLBACKS& files);
    const pltAUDIO_FILE_CALLBACKS& Files() const { return m_files; }

    // Opens the output; maxVoices bounds the sources. The default device is
    // tried once: OUTPUT_CREATE when it does not open (OutputError says why).
    pltAUDIO_RESULT Init(int maxVoices, pltAUDIO_OUTPUT output);
    void Close();
    pltAUDIO_OUTPUT Output() const { return m_output; }
    bool IsLoopback() const { return m_device && m_output == pltAUDIO_OUTPUT_LOOPBACK; }
    // Why the last Init of the default device failed: the sound library's
    // first message ("ALSA: cannot find card '0'"), else that no device
    // opened; empty after a successful Init.
    const std::string& OutputError() const { return m_outputError; }
    int Rate() const { return 48000; }

    pltAUDIO_RESULT SetNumListeners(int count);
    pltAUDIO_RESULT GetNumListeners(int* count) const;
    pltAUDIO_RESULT Set3DListenerAttributes(int index, const pltAUDIO_LISTENER& listener);
    pltAUDIO_RESULT Get3DListenerAttributes(int index, pltAUDIO_LISTENER* listener) const;
    // The listener nearest to a point.
    int NearestListener(const pltVEC3& point) const;
    // Changes each time a listener moves or their count changes.
    uint64_t ListenerSerial() const { return m_listenerSerial; }
    const pltAUDIO_LISTENER& Listener(int index) const { return m_listeners[index]; }

    // Renders frames of 48 kHz stereo float into out (2 floats a frame) on the
    // loopback device; the streams are topped up first.
    pltAUDIO_RESULT Render(float* out, int frames);
    // Frames rendered (loopback) or elapsed at 48 kHz (device, silent).
    uint64_t Clock() const;

    // The output's reverb (one auxiliary slot every voice sends to).
    pltAUDIO_RESULT SetReverbProperties(const pltAUDIO_REVERB& reverb);
    pltAUDIO_RESULT GetReverbProperties(pltAUDIO_REVERB* reverb) const;

    // A DSP unit of a known type (its parameters at their defaults,
    // bypassed); the system owns it until Close.
    pltAUDIO_RESULT CreateDSPByType(int type, pltAUDIO_DSP** dsp);

    // For the layer: voices, streams and the stream thread.
    pltAUDIO_VOICE* AcquireVoice();
    void ReleaseVoice(pltAUDIO_VOICE* voice);
    void StartStream(pltAUDIO_VOICE* voice, std::unique_ptr<pltAUDIO_STREAM> stream);
    void TopUpStreams();
    bool HasEfx() const { return m_efx; }
    unsigned ReverbSlot() const { return m_slot; }

private:
    void StreamThread();
    // The silent output: mixes from `mixed` up to the clock into `block`
    // (dropped); the frames mixed. On the stream thread, its lock held.
    uint64_t MixSilently(uint64_t mixed, std::vector<float>& block);
    struct THREAD;
    pltAUDIO_FILE_CALLBACKS m_files;
    void* m_device = nullptr;
    void* m_context = nullptr;
    pltAUDIO_OUTPUT m_output = pltAUDIO_OUTPUT_DEVICE;
    std::string m_outputError;
    bool m_efx = false;
    unsigned m_slot = 0, m_effect = 0;
    uint64_t m_rendered = 0;
    uint64_t m_startTicks = 0;
    uint64_t m_listenerSerial = 0;
    pltAUDIO_REVERB m_reverb;
    std::vector<pltAUDIO_LISTENER> m_listeners;
    std::vector<std::unique_ptr<pltAUDIO_VOICE>> m_voices;
    std::vector<std::unique_ptr<pltAUDIO_DSP>> m_dsps;
    std::unique_ptr<THREAD> m_thread;
};

class pltAUDIO_EVENT_SYSTEM {
public:
    pltAUDIO_EVENT_SYSTEM();
    ~pltAUDIO_EVENT_SYSTEM();
    pltAUDIO_EVENT_SYSTEM(const pltAUDIO_EVENT_SYSTEM&) = delete;
    pltAUDIO_EVENT_SYSTEM& operator=(const pltAUDIO_EVENT_SYSTEM&) = delete;

    pltAUDIO_SYSTEM* GetSystemObject() { return &m_system; }
    pltAUDIO_RESULT Init(int maxVoices, pltAUDIO_OUTPUT output);
    void Release();
    // Fires the callbacks of ended voices, moves parameters and sources.
    pltAUDIO_RESULT Update();

    // Loads "NAME.sprj"; refused input answers BAD_DATA with the reason in
    // LastError(). The system owns the project.
    pltAUDIO_RESULT Load(const char* name, pltAUDIO_EVENT_PROJECT** project);
    pltAUDIO_RESULT GetNumProjects(int* count) const;
    pltAUDIO_RESULT GetProjectByIndex(int index, pltAUDIO_EVENT_PROJECT** project);
    pltAUDIO_RESULT UnloadProject(pltAUDIO_EVENT_PROJECT* project);
    // "master" or a path below it ("sfx", "sfx/guns").
    pltAUDIO_RESULT GetCategory(const char* name, pltAUDIO_EVENT_CATEGORY** category);
    pltAUDIO_RESULT SetReverbProperties(const pltAUDIO_REVERB& reverb) { return m_system.SetReverbProperties(reverb); }
    pltAUDIO_RESULT GetReverbProperties(pltAUDIO_REVERB* reverb) const { return m_system.GetReverbProperties(reverb); }
    // One line about the last refused project or bank.
    const std::string& LastError() const { return m_lastError; }

    // For the layer.
    // The bank's table (decoded: its samples too), read on first need.
    pltAUDIO_RESULT NeedBank(const std::string& bank, bool streamed, bool decoded, const pltAUDIO_BANK** out);
    // Drops the decoded samples of a bank no playing event uses.
    void FreeBank(const std::string& bank);
    pltAUDIO_RESULT GetInstance(pltAUDIO_EVENT* templ, unsigned mode, pltAUDIO_EVENT** out);
    void CategoryChanged();
    void StopCategory(const pltAUDIO_EVENT_CATEGORY* category);
    bool OnThread() const;
    uint64_t NextSerial() { return ++m_serial; }
    bool BankStreamed(const pltAUDIO_EVENT_PROJECT& project, const std::string& bank) const;

private:
    pltAUDIO_SYSTEM m_system;
    std::vector<std::unique_ptr<pltAUDIO_EVENT_PROJECT>> m_projects;
    std::unique_ptr<pltAUDIO_EVENT_CATEGORY> m_master;
    struct BANK_ENTRY {
        std::string name;
        bool streamed = false;
        bool decoded = false;
        pltAUDIO_BANK bank;
    };
    BANK_ENTRY* FindBank(const std::string& name);
    std::vector<std::unique_ptr<BANK_ENTRY>> m_banks;
    std::string m_lastError;
    uint64_t m_lastUpdateClock = 0;
    uint64_t m_listenerSerial = 0;
    uint64_t m_serial = 0;
    uint64_t m_threadId = 0;
    bool m_initialised = false;
};

// --- voice-chat devices ------------------------------------------------------

// At most this many devices of each kind are listed.
inline constexpr int pltAUDIO_MAX_DEVICES = 20;
// The names of the capture (true) or playback (false) devices the audio
// library enumerates, in its order, at most pltAUDIO_MAX_DEVICES; empty
// when it enumerates none (no sound server, no devices).
std::vector<std::string> pltAudioDeviceNames(bool capture);
