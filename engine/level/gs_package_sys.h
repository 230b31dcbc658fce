// The package system.
//
// One instance when the platform offers content packs, reached through
// gsGetPackageSys (null otherwise). Once a frame the frame asks whether it
// has pending work and, when it has, lets it load the textures of newly
// mounted packages.
//
// The least the frame needs: the object, its global, the pending-work test
// (none) and the per-frame texture update (nothing to load). The level
// subsystem builds the package system in place.
//
// Main thread only.
#pragma once

class gsPACKAGE_SYS {
public:
    gsPACKAGE_SYS() = default;
    gsPACKAGE_SYS(const gsPACKAGE_SYS&) = delete;
    gsPACKAGE_SYS& operator=(const gsPACKAGE_SYS&) = delete;
    virtual ~gsPACKAGE_SYS() = default;

    // Whether packages wait for their textures.
    virtual bool HasPendingWork() const;
    // Loads the textures of newly mounted packages.
    virtual void FrameTextureUpdate();
};

gsPACKAGE_SYS* gsGetPackageSys();
void gsSetPackageSys(gsPACKAGE_SYS* system);
