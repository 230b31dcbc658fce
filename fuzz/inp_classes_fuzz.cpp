// Fuzz target for the input device classes and their chord text: the input
// is cut at its zero bytes into files, the first served as the class list
// "inp_devices.ps", the next four as "c1.ps" to "c4.ps" (a class list
// naming c1 to c4 reaches them). The classes are registered, parsed and
// bound; each part is also read as chord text on its own. Nothing may
// touch memory outside a buffer, leak or hang; every chord read holds one
// to three keys of 0-339, a text read is one the reader accepts again,
// chord for chord, once written back, and a refused text adds no chord.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/input/gsi_device_classes.h"
#include "engine/input/inp_device.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void Quiet(const char*) {}

// Serves the parts of the input by name.
class FUZZ_FILES final : public INCLUDE_PREPROCESSOR {
public:
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        const auto it = files.find(name ? name : "");
        if (it == files.end()) {
            m_error = dsSTRING("Can't open file ") + (name ? name : "");
            return false;
        }
        text = dsSTRING(it->second.c_str());
        return true;
    }
    std::map<std::string, std::string> files;
};

bool SameChords(const dsVECTOR<gsiKEY_CHORD>& a, const dsVECTOR<gsiKEY_CHORD>& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int32_t i = 0; i < a.Count(); ++i) {
        if (a[i].count != b[i].count)
            return false;
        for (int32_t k = 0; k < a[i].count; ++k)
            if (a[i].keys[k] != b[i].keys[k])
                return false;
    }
    return true;
}

// Every chord is well formed, and written back it reads the same.
void CheckChords(const dsVECTOR<gsiKEY_CHORD>& chords)
{
    dsSTRING text;
    for (const gsiKEY_CHORD& chord : chords) {
        tvxfuzz::Check(chord.count >= 1 && chord.count <= gsiCHORD_MAX_KEYS);
        for (int32_t k = 0; k < chord.count; ++k)
            tvxfuzz::Check(chord.keys[k] >= 0 && chord.keys[k] < inpKEY_COUNT);
        chord.Format(text);
    }
    dsVECTOR<gsiKEY_CHORD> again;
    tvxfuzz::Check(gsiKEY_CHORD::ParseText(text.CStr(), again));
    tvxfuzz::Check(SameChords(chords, again));
}

void CheckChordText(const std::string& text)
{
    dsVECTOR<gsiKEY_CHORD> chords;
    gsiKEY_CHORD marker;
    marker.count = 1;
    chords.Push(marker);
    dsSTRING error;
    if (!gsiKEY_CHORD::ParseText(text.c_str(), chords, &error)) {
        tvxfuzz::Check(chords.Count() == 1);
        tvxfuzz::Check(!error.IsEmpty());
        return;
    }
    chords.Erase(0);
    CheckChords(chords);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        tvxfuzz::StartDataSystem();
        osSetLogOutputHook(&Quiet);
        osSetErrorOutputHook(&Quiet);
        psLoaderCreate();
        return true;
    }();
    (void)started;

    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += char(data[i]);
    }
    FUZZ_FILES files;
    static const char* const kNames[] = {"inp_devices.ps", "c1.ps", "c2.ps", "c3.ps", "c4.ps"};
    for (size_t i = 0; i < parts.size() && i < 5; ++i)
        files.files[kNames[i]] = parts[i];
    for (const std::string& part : parts)
        CheckChordText(part);

    psLOADER::Get()->SetIncludePreprocessor(&files);
    {
        gsiDEVICE_CLASSES classes;
        classes.RegisterRootClass();
        if (classes.LoadClassList("inp_devices.ps"))
            classes.ParseAll();
        for (int i = 0; i < classes.GetEntryCount(); ++i) {
            const gsiDEVICE_DESC* desc = classes.GetParsedDesc(i);
            const BRAND_ENTRY* entry = classes.GetEntry(i);
            tvxfuzz::Check(entry != nullptr);
            if (!desc)
                continue;
            for (const gsiCONTEXT_DESC& record : desc->contexts)
                for (const gsiLAYOUT& layout : record.layouts) {
                    for (int32_t c = 1; c < layout.commands.Count(); ++c)
                        tvxfuzz::Check(gsiIdKey(layout.commands[c - 1].name) < gsiIdKey(layout.commands[c].name));
                    for (const gsiLAYOUT_CMD& command : layout.commands)
                        CheckChords(command.chords);
                }
            // A binding of every class shares its description.
            const gsiBINDING_REF binding = classes.CreateDeviceBinding(entry->name.CStr());
            tvxfuzz::Check(!binding || binding->description.Get() == desc);
        }
    }
    psLOADER::Get()->SetIncludePreprocessor(nullptr);
    return 0;
}
