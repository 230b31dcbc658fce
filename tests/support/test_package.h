// Test support: packages and packed records built in memory, in the layouts
// that archive/obj_file_source.h and fio/fio_system.h read.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/archive/obj_file_source.h"

namespace tvxtest {

struct PACKAGE_FILE {
    std::string name;
    std::string data;
    bool compress = false;
    bool forceHash = false;   // use `hash` instead of the name's hash
    uint32_t hash = 0;
    std::vector<std::string> earlier{};   // version 2: the parts ahead of data
};

inline void PutLe32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void SetLe32(std::vector<unsigned char>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline std::string Deflate(const std::string& data)
{
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
    out.resize(length);
    return out;
}

// The package block: header, table sorted by hash (stable), records; a
// version 2 record lists its parts (the earlier ones, then data).
inline std::vector<unsigned char> BuildPackage(std::vector<PACKAGE_FILE> files,
                                               uint32_t version = fioFILE_SOURCE_VERSION_ONE_PART)
{
    for (PACKAGE_FILE& f : files)
        if (!f.forceHash)
            f.hash = fioFILE_SOURCE::HashName(f.name.c_str(), false);
    std::stable_sort(files.begin(), files.end(),
                     [](const PACKAGE_FILE& a, const PACKAGE_FILE& b) { return a.hash < b.hash; });
    std::vector<unsigned char> out;
    PutLe32(out, fioFILE_SOURCE_MAGIC);
    PutLe32(out, version);
    PutLe32(out, static_cast<uint32_t>(files.size()));
    PutLe32(out, 0);
    size_t table = out.size();
    out.resize(table + 16 * files.size());
    for (size_t i = 0; i < files.size(); i++) {
        const PACKAGE_FILE& f = files[i];
        std::string whole;
        for (const std::string& part : f.earlier)
            whole += part;
        whole += f.data;
        std::string payload = f.compress ? Deflate(whole) : whole;
        size_t e = table + 16 * i;
        SetLe32(out, e, f.hash);
        SetLe32(out, e + 4, static_cast<uint32_t>(out.size()));
        SetLe32(out, e + 8, static_cast<uint32_t>(whole.size()));
        SetLe32(out, e + 12, f.compress ? static_cast<uint32_t>(payload.size()) : 0);
        out.push_back(static_cast<unsigned char>(f.name.size()));
        out.push_back(static_cast<unsigned char>(f.name.size() >> 8));
        out.insert(out.end(), f.name.begin(), f.name.end());
        if (version >= fioFILE_SOURCE_VERSION) {
            const size_t parts = f.earlier.size() + 1;
            out.push_back(static_cast<unsigned char>(parts));
            out.push_back(static_cast<unsigned char>(parts >> 8));
            for (const std::string& part : f.earlier)
                PutLe32(out, static_cast<uint32_t>(part.size()));
            PutLe32(out, static_cast<uint32_t>(f.data.size()));
        }
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

// A packed record's data: unpacked size, packed size, two reserved bytes,
// the zlib stream.
inline std::vector<unsigned char> BuildPackedRecord(const std::string& data)
{
    std::string packed = Deflate(data);
    std::vector<unsigned char> out;
    PutLe32(out, static_cast<uint32_t>(data.size()));
    PutLe32(out, static_cast<uint32_t>(packed.size()));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// Every byte of the file from its start.
inline std::string ReadAll(fioFILE* file)
{
    std::string out(static_cast<size_t>(file->GetSize()), '\0');
    file->SetPosition(0);
    if (!out.empty())
        out.resize(static_cast<size_t>(file->Read(out.data(), static_cast<int32_t>(out.size()))));
    return out;
}

}   // namespace tvxtest
