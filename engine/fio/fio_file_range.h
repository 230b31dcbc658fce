// Range files: a byte range of another file object, read as a file of its
// own.
//
// The package loader hands each entry of a package to its loader as a range
// over the entry's bytes in the package's stream. The range borrows its
// parent (it never closes or owns it) and is valid while the parent is open.
// Reads go to the parent at the parent's current position, so the caller
// positions the parent at the range's start before the first read; seeks on
// the range seek the parent. Read-only: writes do nothing.
#pragma once

#include <cstdint>

#include "engine/fio/fio_file.h"

class fioFILE_RANGE : public fioFILE {
public:
    // The bytes [start, end) of parent, both absolute positions in it. Open
    // for reading at once (mode 9), position 0, size end - start (0 when end
    // lies before start).
    fioFILE_RANGE(fioFILE* parent, int32_t start, int32_t end);

    // True once the parent's position has reached the range's end, else the
    // parent's own answer.
    bool IsEof() override;
    void SetReadAhead(int32_t) override {}
    // Seeks the parent to start + position, never past the range's end.
    void SeekRaw(int32_t position) override;
    // Reads at the parent's position, cut at the range's end; a cut read
    // sets fioFLAG_READ_ERROR, and with the parent at or past the end
    // nothing is read. Answers the bytes read.
    int32_t ReadRaw(void* destination, int32_t bytes) override;
    void WriteRaw(const void*, int32_t) override {}
    void Flush() override {}

    fioFILE* GetParent() const { return m_parent; }
    int32_t GetStart() const { return m_start; }
    int32_t GetEnd() const { return m_end; }

private:
    fioFILE* m_parent;
    int32_t m_start;
    int32_t m_end;
};
