// The texture manager: the textures the game has asked for, by name, and
// the folder their picture files are looked up in.
//
// The least the developer tools need: the table of texture names (a
// removed texture leaves an empty slot, which iteration skips), the texture
// search folder and ResolveFile. The video subsystem builds loading,
// streaming and the texture objects in place.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

class txmMANAGER {
public:
    txmMANAGER() = default;
    txmMANAGER(const txmMANAGER&) = delete;
    txmMANAGER& operator=(const txmMANAGER&) = delete;
    virtual ~txmMANAGER() = default;

    // Adds a texture by name and answers its slot; a name already present
    // answers its slot. -1 for a null or empty name.
    int AddTexture(const char* name);
    // Empties the slot of the texture; false when there is none.
    bool RemoveTexture(const char* name);
    // Slots, empty ones included; a slot's name is null when it is empty.
    int GetSlotCount() const { return static_cast<int>(m_names.size()); }
    const char* GetTextureName(int slot) const;

    void SetSearchFolder(const char* folder) { m_searchFolder = folder ? folder : ""; }
    const char* GetSearchFolder() const { return m_searchFolder.c_str(); }

    // Looks the picture file "<name>.pct" up in the search folder (the
    // working folder when none is set). True with its path in `out` (at
    // most capacity - 1 characters) when the file exists; false, `out`
    // empty, when it does not or the path does not fit.
    bool ResolveFile(const char* name, char* out, int capacity) const;

private:
    std::vector<std::string> m_names;   // "" marks an empty slot
    std::string m_searchFolder;
};

// The one texture manager; null when the video layer has made none.
txmMANAGER* txmGetManager();
void txmSetManager(txmMANAGER* manager);
