/*
 * Holds the current machine's pointer; each scope restores the one it found, so scopes must end in
 * reverse order of their creation.
 */
#include "engine/mp/mp_machine.h"

namespace {

mpMACHINE* gCurrentMachine = nullptr;

}   // namespace

mpMACHINE& mpMACHINE::GetDefault()
{
    static mpMACHINE machine;
    return machine;
}

mpMACHINE& mpMACHINE::GetCurrent() { return gCurrentMachine ? *gCurrentMachine : GetDefault(); }

mpMACHINE_SCOPE::mpMACHINE_SCOPE(mpMACHINE& machine) : m_previous(gCurrentMachine) { gCurrentMachine = &machine; }

mpMACHINE_SCOPE::~mpMACHINE_SCOPE() { gCurrentMachine = m_previous; }
