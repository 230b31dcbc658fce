/*
 * Keeps the pointer to the level's cover geometry and wraps saving and loading: a save first
 * builds and collects when nothing is loaded or built, and a load falls back to a build.
 */
#include "engine/cover/ho_geometry.h"

namespace {
hoHIDEOUT_GEOMETRY* gHideoutGeometry = nullptr;
}   // namespace

hoHIDEOUT_GEOMETRY* hoGetHideoutGeometry() { return gHideoutGeometry; }

void hoSetHideoutGeometry(hoHIDEOUT_GEOMETRY* geometry) { gHideoutGeometry = geometry; }

void hoSaveHideoutGeometry(fioFILE* file)
{
    hoHIDEOUT_GEOMETRY* geometry = gHideoutGeometry;
    if (geometry == nullptr || file == nullptr)
        return;
    if (!geometry->IsLoaded() && !geometry->IsBuilt()) {
        geometry->Build();
        geometry->CollectObjects();
    }
    geometry->Write(*file);
}

bool hoLoadHideoutGeometry(fioFILE* file)
{
    hoHIDEOUT_GEOMETRY* geometry = gHideoutGeometry;
    if (geometry == nullptr)
        return true;
    // A file that cannot be read leaves the geometry unloaded: built below.
    if (file != nullptr)
        (void)geometry->Read(*file);
    // The loaded flag decides, not Read's result, so with a null file geometry loaded earlier
    // stays.
    if (!geometry->IsLoaded())
        geometry->Build();
    return true;
}
