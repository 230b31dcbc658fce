// File sources: collections of files the file system opens by name hash.
//
// A source is named after the directory whose files it holds; the file
// system (fio_system.h) asks the sources named after a request's directory
// for the file by the 32-bit hash of its name (HashName). The object
// library's packages are such sources (archive/obj_file_source.h).
#pragma once

#include <cstdint>

class fioFILE;

class fioSOURCE {
public:
    virtual ~fioSOURCE() = default;
    fioSOURCE(const fioSOURCE&) = delete;
    fioSOURCE& operator=(const fioSOURCE&) = delete;

    // The directory name the source answers for; null for none.
    virtual const char* GetName() const = 0;
    // The entry with that hash whose stored name equals name
    // (case-insensitive); with a null name the first entry with the hash.
    // -1 when none.
    virtual int32_t Find(uint32_t hash, const char* name) const = 0;
    // A new read-only file over the entry (the caller deletes it); null for
    // a bad index.
    virtual fioFILE* OpenEntry(int32_t index, uint32_t mode) const = 0;
    fioFILE* Open(uint32_t hash, const char* name, uint32_t mode) const { return OpenEntry(Find(hash, name), mode); }
    // The group mask that fioSYSTEM::RemoveByMask matches; 0 here.
    virtual uint32_t GetClassMask() const { return 0; }

    // The zlib CRC-32 of the name, lower-cased first (ASCII) unless
    // isLower says it already is; 0 for a null name.
    static uint32_t HashName(const char* name, bool isLower);

protected:
    fioSOURCE() = default;
};
