// The content-package service: additional content packs that the platform
// installs beside the game, each a folder the service enumerates and mounts.
// Linux has no such service, so this layer holds the interface alone, with
// no backend: the service stays absent (null) unless a test installs one.
//
// The service works asynchronously: its user polls GetState and reacts to
// the codes below. Main thread only.
#pragma once

#include <string>

// State codes of the service that its user reacts to.
inline constexpr int pltCONTENT_ENUMERATED = 3;     // an enumeration finished
inline constexpr int pltCONTENT_MOUNT_READY = 5;    // the mount asked for is ready
inline constexpr int pltCONTENT_MOUNT_DONE = 6;     // a mount finished (released)
inline constexpr int pltCONTENT_MOUNT_FAILED = 8;   // a mount failed
inline constexpr int pltCONTENT_MOUNT_ENDED = 9;    // a mount ended otherwise
inline constexpr int pltCONTENT_CHANGED = 10;       // the installed packs changed

// Mount purposes: for reading a pack's description or textures, or for
// looking a map up.
inline constexpr int pltCONTENT_MOUNT_FOR_MAP = 0;
inline constexpr int pltCONTENT_MOUNT_FOR_READING = 1;

class pltCONTENT_PACKS {
public:
    virtual ~pltCONTENT_PACKS() = default;
    // The service's current state code.
    virtual int GetState() = 0;
    // Starts an enumeration of the packs of a user; false when refused.
    virtual bool StartEnumeration(int userIndex) = 0;
    // The packs the last enumeration found.
    virtual int GetPackCount() = 0;
    // Mounts pack i for the purpose and answers its folder, empty when it
    // cannot be mounted.
    virtual std::string MountPack(int index, int purpose) = 0;
    // Releases a mount by its name: a folder's text before its first ':'.
    virtual void ReleaseMount(const std::string& mountName, int purpose) = 0;
};

// The installed service; null on this platform.
pltCONTENT_PACKS* pltGetContentPacks();
// Installs a service (tests: a fake); null removes it. Not owned.
void pltSetContentPacks(pltCONTENT_PACKS* service);
