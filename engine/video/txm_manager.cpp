#include "video/txm_manager.h"

#include <cstdio>

#include "os/os_file.h"

namespace {
txmMANAGER* gManager = nullptr;
} // namespace

txmMANAGER* txmGetManager() { return gManager; }
void txmSetManager(txmMANAGER* manager) { gManager = manager; }

int txmMANAGER::AddTexture(const char* name)
{
    if (!name || !*name)
        return -1;
    int freeSlot = -1;
    for (int i = 0; i < GetSlotCount(); ++i) {
        if (m_names[i] == name)
            return i;
        if (freeSlot < 0 && m_names[i].empty())
            freeSlot = i;
    }
    if (freeSlot >= 0) {
        m_names[freeSlot] = name;
        return freeSlot;
    }
    m_names.emplace_back(name);
    return GetSlotCount() - 1;
}

bool txmMANAGER::RemoveTexture(const char* name)
{
    if (!name || !*name)
        return false;
    for (std::string& slot : m_names) {
        if (slot == name) {
            slot.clear();
            return true;
        }
    }
    return false;
}

const char* txmMANAGER::GetTextureName(int slot) const
{
    if (slot < 0 || slot >= GetSlotCount() || m_names[slot].empty())
        return nullptr;
    return m_names[slot].c_str();
}

bool txmMANAGER::ResolveFile(const char* name, char* out, int capacity) const
{
    if (!out || capacity <= 0)
        return false;
    out[0] = '\0';
    if (!name || !*name)
        return false;
    const char* separator = m_searchFolder.empty() ? "" : "\\";
    const int length = std::snprintf(out, static_cast<size_t>(capacity), "%s%s%s.pct", m_searchFolder.c_str(),
                                     separator, name);
    if (length < 0 || length >= capacity || !osFileExists(out)) {
        out[0] = '\0';
        return false;
    }
    return true;
}
