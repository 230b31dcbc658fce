// The hideout geometry: the cover system's singleton that holds the level's
// cover geometry, and the entry points the sound zones' cache file uses.
//
// The singleton is null until the cover system creates it (hoSetHideoutGeometry).
// The cover system supplies the geometry itself; this header fixes what
// others call of it.
//
// The sound-zone cache file holds the cover geometry after a block of its
// own: the sound-zone code calls hoSaveHideoutGeometry after writing that
// block, and hoLoadHideoutGeometry after reading it and finding its marker.
// Afterwards the geometry is usable, read from the file or built anew.
//
// Main thread only.
#pragma once

class fioFILE;

class hoHIDEOUT_GEOMETRY {
public:
    hoHIDEOUT_GEOMETRY() = default;
    hoHIDEOUT_GEOMETRY(const hoHIDEOUT_GEOMETRY&) = delete;
    hoHIDEOUT_GEOMETRY& operator=(const hoHIDEOUT_GEOMETRY&) = delete;
    virtual ~hoHIDEOUT_GEOMETRY() = default;

    // Computes the geometry and sets the built flag.
    virtual void Build() = 0;
    // Walks the level's objects and adds those not yet present.
    virtual void CollectObjects() = 0;
    virtual void Write(fioFILE& file) = 0;
    // Clears the loaded flag, then sets it when the read succeeds.
    virtual bool Read(fioFILE& file) = 0;
    virtual bool IsLoaded() const = 0;
    virtual bool IsBuilt() const = 0;
};

// The singleton; null while there is none. Setting does not take ownership.
hoHIDEOUT_GEOMETRY* hoGetHideoutGeometry();
void hoSetHideoutGeometry(hoHIDEOUT_GEOMETRY* geometry);

// Writes the cover geometry into the cache file, building it first (and
// collecting the level's objects) when it is neither loaded nor built.
// Nothing without a singleton or without a file.
void hoSaveHideoutGeometry(fioFILE* file);
// Reads the cover geometry from the cache file (null: none), and builds it
// when it is not loaded afterwards. Always true.
bool hoLoadHideoutGeometry(fioFILE* file);
