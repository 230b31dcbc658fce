// Fuzz target for the binary form of parameter-script sections and values
// that other file formats embed: any bytes read, in either byte order, as a
// section or as a single value touch no memory outside the input, and a
// read that succeeds ends within it; what reads writes back as bytes that
// read back to the same text, and writing that again gives the same bytes.
//
// Input layout:
//   byte 0     bit 0: the file is byte-swapped, bit 1: a single value
//   the rest   the binary data
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_writer.h"
#include "fuzz/fuzz_data_system.h"

namespace {

// Stops the run with both texts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what, const dsSTRING& first, const dsSTRING& second)
{
    std::fprintf(stderr, "ps_binary_fuzz: %s\n--- first:\n%s\n--- second:\n%s\n", what, first.CStr(), second.CStr());
    std::abort();
}

void Check(bool condition, const char* what)
{
    if (!condition)
        Fail(what, dsSTRING(), dsSTRING());
}

// The binary form of a section (asValue false) or of a value.
std::vector<uint8_t> Write(psLOADER& loader, const psSECTION& section, const dsDATA& value, bool asValue, uint32_t swap)
{
    fioFILE_MEM file;
    Check(file.OpenWrite(256, fioFLAG_WRITE | swap), "a memory file does not open for writing");
    if (asValue)
        loader.WriteValue(&file, value);
    else
        loader.WriteSection(&file, section);
    std::vector<uint8_t> bytes(file.GetBuffer(), file.GetBuffer() + file.GetSize());
    file.Close();
    return bytes;
}

// Reads bytes as a section or a value; its text in `text`. False when the
// read fails (the loader's error text set).
bool Read(psLOADER& loader, std::vector<uint8_t>& bytes, bool asValue, uint32_t swap, psSECTION& section, dsDATA& value,
          dsSTRING& text)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | swap);
    if (asValue) {
        value = loader.ReadValue(&file);
        text = psValueToText(0, value);
    } else {
        section = loader.ReadSection(&file);
        text = section.ToText();
    }
    // A short read moves the position past the end with the error set; a
    // read that succeeds ends within the data.
    const bool ok = loader.GetError().IsEmpty();
    Check(!ok || file.GetPosition() <= int32_t(bytes.size()), "a read ended past the data");
    return ok;
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvxfuzz::StartDataSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t swap = (data[0] & 1) ? fioFLAG_SWAP : 0;
    const bool asValue = (data[0] & 2) != 0;
    std::vector<uint8_t> bytes(data + 1, data + size);

    psLOADER loader;
    psSECTION section;
    dsDATA value;
    dsSTRING firstText;
    if (!Read(loader, bytes, asValue, swap, section, value, firstText)) {
        Check(!loader.GetError().IsEmpty(), "a failed read gave no reason");
        return 0;
    }
    std::vector<uint8_t> written = Write(loader, section, value, asValue, swap);
    psSECTION secondSection;
    dsDATA secondValue;
    dsSTRING secondText;
    if (!Read(loader, written, asValue, swap, secondSection, secondValue, secondText))
        Fail(loader.GetError().CStr(), firstText, dsSTRING());
    if (!(secondText == firstText))
        Fail("written bytes read back as another text", firstText, secondText);
    if (Write(loader, secondSection, secondValue, asValue, swap) != written)
        Fail("writing again gives other bytes", firstText, secondText);
    return 0;
}
