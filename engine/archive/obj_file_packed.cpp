/*
 * Serves reads and seeks from the unpacker's delivered buffer: ReadRaw drains it and calls Fetch
 * once it is empty, and SeekRaw moves within it, reads on, or restarts the unpacker. The position
 * lives in the buffer itself, as base plus index. fioFLAG_READ_ERROR stops ReadRaw until a seek
 * clears it.
 */
#include "engine/archive/obj_file_packed.h"

#include <cstring>

#include "engine/archive/fio_unpacker.h"

fioFILE_PACKED::~fioFILE_PACKED() { DestroyUnpacker(); }

void fioFILE_PACKED::DestroyUnpacker()
{
    delete m_unpacker;
    m_unpacker = nullptr;
}

bool fioFILE_PACKED::Open(const char* path, uint32_t mode)
{
    DestroyUnpacker();
    Reset(mode, 0);
    if (!(mode & fioFLAG_READ))
        return false;
    if (mode & fioFLAG_PACKED_WHOLE_FILE)
        m_unpacker = new fioSYNC_UNPACKER(mode, this);
    else
        m_unpacker = new fioASYNC_UNPACKER(mode, this);
    m_position = 0;
    m_size = fioPACKED_FILE_SIZE;
    // If Start answers false the unpacker object remains until Close, the next Open or the
    // destructor.
    return m_unpacker->Start(path);
}

bool fioFILE_PACKED::Close()
{
    fioFILE::Close();
    DestroyUnpacker();
    return true;
}

int32_t fioFILE_PACKED::ReadRaw(void* destination, int32_t bytes)
{
    if (bytes <= 0)
        return 0;
    if (!m_unpacker) {
        m_flags |= fioFLAG_READ_ERROR;
        return 0;
    }
    unsigned char* out = static_cast<unsigned char*>(destination);
    int32_t done = 0;
    while (done < bytes && !(m_flags & fioFLAG_READ_ERROR)) {
        // Looked up again on each pass, because Fetch makes the other buffer the delivered one.
        fioUNPACK_OUTPUT& delivered = m_unpacker->GetDelivered();
        if (delivered.count <= 0) {
            if (!m_unpacker->Fetch())
                m_flags |= fioFLAG_READ_ERROR;
            continue;
        }
        int32_t n = delivered.count < bytes - done ? delivered.count : bytes - done;
        if (out)
            memcpy(out + done, delivered.data + delivered.index, static_cast<size_t>(n));
        delivered.index += n;
        delivered.count -= n;
        done += n;
    }
    return done;
}

void fioFILE_PACKED::SeekRaw(int32_t target)
{
    // Cleared first, since the skips below go through ReadRaw, which gives nothing while the flag
    // is set.
    m_flags &= ~fioFLAG_READ_ERROR;
    if (!m_unpacker) {
        m_flags |= fioFLAG_READ_ERROR;
        return;
    }
    fioUNPACK_OUTPUT& delivered = m_unpacker->GetDelivered();
    int64_t distance = int64_t(target) - (int64_t(delivered.base) + delivered.index);
    // Back into the history kept before the delivered data (a buffer just
    // restarted has none).
    if (distance < 0 && distance >= -fioUNPACK_HISTORY && delivered.index + distance >= 0) {
        // With base 262,112 and index 40, target 262,140 is distance -12: index becomes 28 and
        // count grows by 12.
        delivered.index += static_cast<int32_t>(distance);
        delivered.count -= static_cast<int32_t>(distance);
        return;
    }
    if (distance >= 0 && distance < fioPACKED_SKIP_LIMIT) {
        ReadRaw(nullptr, static_cast<int32_t>(distance));
        return;
    }
    m_unpacker->Restart(target);
    // Restart lands on a block start, so the remainder is dropped: target 300,000 lies in block 9
    // (from 294,912), leaving 5,088 bytes to skip.
    ReadRaw(nullptr, target - target / fioPACKED_BLOCK_SIZE * fioPACKED_BLOCK_SIZE);
}

uint32_t fioFILE_PACKED::GetPackedBytesRead() const
{
    if (!m_unpacker)
        return 0xFFFFFFFFu;
    int64_t read = m_unpacker->GetNextReadOffset();
    int64_t size = m_unpacker->GetPackedSize();
    return static_cast<uint32_t>(read < size ? read : size);
}

int32_t fioFILE_PACKED::GetPackedSize() const
{
    return m_unpacker ? static_cast<int32_t>(m_unpacker->GetPackedSize()) : -1;
}
