/*
 * Turns positions within a window into absolute ones in the parent and cuts reads at the window's
 * end. The limit is measured from the parent's own position, not m_position, so moving the parent
 * directly changes what is read next.
 */
#include "engine/fio/fio_file_range.h"

fioFILE_RANGE::fioFILE_RANGE(fioFILE* parent, int32_t start, int32_t end)
    : m_parent(parent), m_start(start), m_end(end < start ? start : end)
{
    m_flags = fioFLAG_READ | fioFLAG_PATCH_CHUNKS;
    m_position = 0;
    m_size = m_end - m_start;
}

bool fioFILE_RANGE::IsEof()
{
    if (!m_parent || m_parent->GetPosition() >= m_end)
        return true;
    return m_parent->IsEof();
}

void fioFILE_RANGE::SeekRaw(int32_t position)
{
    if (!m_parent)
        return;
    int64_t target = int64_t(m_start) + position;
    if (target > m_end)
        target = m_end;
    m_parent->Seek(static_cast<int32_t>(target), 1);
}

int32_t fioFILE_RANGE::ReadRaw(void* destination, int32_t bytes)
{
    if (!m_parent || bytes <= 0)
        return 0;
    // With the end at 100 and the parent at 96, a read of 10 becomes 4.
    int64_t left = int64_t(m_end) - m_parent->GetPosition();
    if (bytes > left) {
        m_flags |= fioFLAG_READ_ERROR;
        if (left <= 0)
            return 0;
        bytes = static_cast<int32_t>(left);
    }
    return m_parent->ReadLarge(destination, bytes, 1);
}
