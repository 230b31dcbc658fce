// A machine of a multiplayer session as this process holds it: its network
// manager (`mpENTITY_MAP`) and its message dispatcher (`mpDISPATCHER`).
//
// A game runs one machine, the default one, and never switches. Tests and
// tools may build further machines and make one current at a time
// (`mpMACHINE_SCOPE`), so that a host world and a client world run side by
// side in one process and exchange their messages through an in-process
// session (mp/mp_loopback.h). `mpENTITY_MAP::Get` and
// `mpDISPATCHER::Instance` answer the current machine's.
//
// Main thread only.
#pragma once

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"

class mpSTR_SYNC;

class mpMACHINE {
public:
    mpMACHINE() = default;
    mpMACHINE(const mpMACHINE&) = delete;
    mpMACHINE& operator=(const mpMACHINE&) = delete;

    mpENTITY_MAP& GetNetwork() { return m_network; }
    mpDISPATCHER& GetDispatcher() { return m_dispatcher; }
    const mpENTITY_MAP& GetNetwork() const { return m_network; }
    // The machine's string dictionary (mp_str_sync.h); null when none is built.
    mpSTR_SYNC* GetStrSync() const { return m_strSync; }
    void SetStrSync(mpSTR_SYNC* sync) { m_strSync = sync; }

    // The process's own machine.
    static mpMACHINE& GetDefault();
    // The machine current now (the default one unless a scope switched).
    static mpMACHINE& GetCurrent();

private:
    friend class mpMACHINE_SCOPE;
    mpENTITY_MAP m_network;
    mpDISPATCHER m_dispatcher;
    mpSTR_SYNC* m_strSync = nullptr;
};

// Makes a machine current for its lifetime; the previous one comes back
// when it ends. Scopes nest.
class mpMACHINE_SCOPE {
public:
    explicit mpMACHINE_SCOPE(mpMACHINE& machine);
    ~mpMACHINE_SCOPE();
    mpMACHINE_SCOPE(const mpMACHINE_SCOPE&) = delete;
    mpMACHINE_SCOPE& operator=(const mpMACHINE_SCOPE&) = delete;

private:
    mpMACHINE* m_previous;
};
