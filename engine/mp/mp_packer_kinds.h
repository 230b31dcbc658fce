// The packer kinds of the sync core, their factories, registrators and the
// value types' creation rules.
//
// Each value type records carry has a default kind, a plain fixed wire
// form, and a null kind that writes and reads nothing (a null packer under
// a field's key drops the field; reading gives the type's empty value):
//   byte 8 bits; short, word 16 bits; int, dword, float 32 bits (the
//   16- and 32-bit forms byte-swapped with the stream's flag); bool 1 bit;
//   string and str_id the string form of mp_strid_dictionaries.h;
//   RECIPIENT_LIST 64 raw bits; net::MESSAGE_ID 32 bits, none for the
//   end-of-messages id (a read with 31 or fewer bits left in the buffer
//   yields it and reads nothing); mpDATA_TYPE_ID_EXTERNAL the 32-bit type
//   index; mpPACKED_STRUCTURE nothing.
// Two more kinds: the first-bits recipient list (64 raw bits, rating
// 65535) and the relative-change word (the word's form).
//
// The registrators of the 28 kinds, linked at static start-up in the order
// of kSyncCoreFactoryIds, run from the registry's Init: each adds its
// factory; a default kind's also installs its type's default packer, named
// "DefaultPacker_" and the type's name, active and under no key, with the
// type's creator: bool and float keys always use the default packer; a
// RECIPIENT_LIST key gets a first-bits packer of its own (or the named
// kind's); every other type follows CreatePackerForKey.
#pragma once

#include "engine/mp/mp_packer.h"

namespace mp {

class PACKER_REGISTRY;

// The factory ids of the sync core's kinds, in registration order.
inline constexpr int kSyncCoreFactoryCount = 28;
extern const char* const kSyncCoreFactoryIds[kSyncCoreFactoryCount];

// Builds T's default packer and creator and installs them in the registry.
template <class T>
void InstallDefaultPacker(PACKER_REGISTRY& registry);

// The creation rule for a key of type T: with a null (or empty) factory id
// the type's default packer, nothing registered; otherwise a new packer of
// the named kind, named after the key, activated and registered under it.
// A factory id that no factory of type T has is reported on stderr and
// gives the default packer, unregistered. Instances for byte, short, word,
// int, dword, string, str_id, RECIPIENT_LIST, net::MESSAGE_ID,
// mpDATA_TYPE_ID_EXTERNAL and mpPACKED_STRUCTURE.
template <class T>
PACKER* CreatePackerForKey(dsSTRID key, dsSTRID factoryId, PACKER_REGISTRY& registry);

// Whether the packer is of T's default kind, so that it writes and reads
// DEFAULT_FORM<T> (mp_packer_forms.h) and keeps no state. Instances as for
// CreatePackerForKey, and bool and float.
template <class T>
bool IsDefaultKind(const PACKER* packer);

// Pulls the kinds' registrators into a program that links the registry.
void LinkSyncCorePackerKinds();

}   // namespace mp
