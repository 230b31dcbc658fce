// Fuzz target for the script state a save holds: any bytes read, in either
// byte order, as the delayed-call list with the stored values of script
// objects. Nothing may touch memory outside the input, hang or leak; what
// loads saves, and that save, loaded again, saves the same bytes.
//
// Input layout:
//   byte 0     bit 0: the file is byte-swapped
//   the rest   the saved list
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/ssl/ssl_delayed.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_system.h"
#include "fuzz/fuzz_data_system.h"
#include "tests/support/ssl_name_handler.h"

namespace {

// Stored variables of several types, and functions a delayed call can name
// (the seeds in fuzz/ssl_saves_seeds were saved from objects of this class,
// with calls that "plan" delays).
const char* const kScript = "var count : int\n"
                            "var speed : float\n"
                            "var label : string\n"
                            "var peer : object\n"
                            "func hit(a : int, b : float, c : string)\n"
                            "  count := count + a\n"
                            "end\n"
                            "func ping\n"
                            "  count := count + 1\n"
                            "end\n"
                            "func plan(d : float)\n"
                            "  hit(3, 1.5, \"x\") : d\n"
                            "  ping() : d + 1, (\"g\")\n"
                            "end\n";
const char* const kObjectNames[] = {"a", "b", "c"};

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "ssl_saves_fuzz: %s\n", what);
        std::abort();
    }
}

// Object references in the save: the object's name, found again by name.
using NAME_HANDLER = tvxtest::SSL_NAME_HANDLER;

sslSystem* gSystem = nullptr;
std::vector<sslOBJ_REF>* gObjects = nullptr;

// Back to the start: no delayed calls, every stored value its default.
void ResetState()
{
    gSystem->ClearDelayed(true);
    for (const sslOBJ_REF& object : *gObjects)
        object->ResetValues();
}

std::vector<uint8_t> Save(NAME_HANDLER& handler, uint32_t swap)
{
    fioFILE_MEM file;
    Check(file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | swap), "a memory file does not open");
    Check(gSystem->SaveDelayed(&file, handler).IsOk(), "saving failed");
    Check(file.Close(), "a memory file does not close");
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

void Load(NAME_HANDLER& handler, std::vector<uint8_t>& bytes, uint32_t swap)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | swap);
    gSystem->LoadDelayed(&file, handler);
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvxfuzz::StartDataSystem();
    gSystem = new sslSystem();
    gSystem->Init();
    sslCLASS_REF cls = gSystem->CreateClass(sslCLASS_REF());
    Check(cls.ParseScript(kScript, nullptr).code == 0, "the script does not compile");
    gObjects = new std::vector<sslOBJ_REF>();
    for (const char* name : kObjectNames) {
        gObjects->push_back(gSystem->CreateObject(cls, name, nullptr));
        gObjects->back().SetAcceptsDelayed(true);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t swap = (data[0] & 1) ? fioFLAG_SWAP : 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    NAME_HANDLER handler(*gSystem);

    ResetState();
    Load(handler, bytes, swap);
    std::vector<uint8_t> first = Save(handler, swap);
    ResetState();
    Load(handler, first, swap);
    const std::vector<uint8_t> second = Save(handler, swap);
    Check(second == first, "a loaded save saves other bytes");
    ResetState();
    return 0;
}
