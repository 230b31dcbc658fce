// The trophy system's saved progress (stat_trophy_sys.h).
#include <cstdint>

#include "engine/fio/fio_file.h"
#include "engine/user/stat_trophy.h"
#include "engine/user/stat_trophy_sys.h"

namespace {

constexpr int kHeaderBytes = 12;

bool WriteInt(fioFILE& file, int32_t value)
{
    uint8_t bytes[4];
    // Lowest byte first, whatever the machine's own order: 258 is written as 2, 1, 0, 0. ReadInt
    // puts the bytes together the same way, so the two have to change together.
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    file.Write(bytes, 4);
    return !file.HasWriteFailed();
}

int32_t ReadInt(fioFILE& file)
{
    uint8_t bytes[4] = {};
    file.Read(bytes, 4);
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

}   // namespace

bool statTROPHY_SYS::WriteData(fioFILE& file) const
{
    if (!file.CanAccess(kHeaderBytes))
        return false;
    if (!WriteInt(file, DATA_FORMAT) || !WriteInt(file, m_version) || !WriteInt(file, m_rewardPoints))
        return false;
    for (const auto& trophy : m_trophies)
        if (!trophy->WriteValue(file))
            return false;
    return true;
}

bool statTROPHY_SYS::ReadData(fioFILE& file)
{
    // The header is checked whole before anything changes.
    if (file.GetBytesLeft() <= kHeaderBytes)
        return false;
    const int32_t start = file.GetPosition();
    // The two reads run left to right, the format first, and each moves the file on by four bytes.
    // On a mismatch the position goes back to where the header began.
    if (ReadInt(file) != DATA_FORMAT || ReadInt(file) != m_version) {
        file.SetPosition(start);
        return false;
    }
    m_rewardPoints = ReadInt(file);
    bool whole = true;
    for (const auto& trophy : m_trophies)
        if (!trophy->ReadValue(file, true)) {
            // The trophies read before this one keep their values and the call still returns true,
            // but the AfterLoad pass and script event 0 are left out.
            whole = false;
            break;
        }
    if (whole) {
        for (auto it = m_trophies.rbegin(); it != m_trophies.rend(); ++it)
            (*it)->AfterLoad();
        RaiseScriptEvent(0);
    }
    ReportUnlockedTrophies();
    return true;
}

void statTROPHY_SYS::FinishLoad()
{
    // Set before the event, so code that the event runs already sees the system as loaded.
    m_loaded = true;
    RaiseScriptEvent(1);
}

void statTROPHY_SYS::ReportUnlockedTrophies() const
{
    for (const auto& trophy : m_trophies)
        if (trophy->IsUnlocked())
            Report(trophy->GetId());
}
