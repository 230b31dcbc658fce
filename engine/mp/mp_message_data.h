// The data value a multiplayer message carries (a domain message's payload,
// a parameter): its type index and then its value, as a field of the
// structure being written.
//
// The type index travels keyed as a type index (mp_pack_keyed.h), -1 for an
// empty value, which carries nothing more. A type with a default packer
// packs its value under the value key with the registry's rule; any other
// type (a multiplayer record) writes its own bit form. The reader answers
// false when the index names no registered type, when the value does not
// read back whole, or when the stream runs out; the value is then empty.
// Values nest (a record holding a data value): more than kMessageDataDepth
// levels are refused, by the writer (the inner value travels empty,
// reported on stderr) and by the reader, so a looping or deep input cannot
// exhaust the stack.
//
// mpStoreMessageData / mpLoadMessageData copy a value into a record's data
// slot and back.
#pragma once

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"

inline constexpr int kMessageDataDepth = 8;

// `typeKey` names the type index's packer when valid (a message's own key,
// such as the sync domain package's); otherwise the shared key is used.
void mpWriteMessageData(ds::BIT_STREAM& stream, const dsDATA& value, dsSTRID typeKey = dsSTRID());
bool mpReadMessageData(ds::BIT_STREAM& stream, dsDATA& value, dsSTRID typeKey = dsSTRID());

void mpStoreMessageData(dsDATA& slot, const dsDATA& source);
void mpLoadMessageData(dsDATA& destination, const dsDATA& stored);

// Whether two carried values are the same: both empty, or of one type and
// equal by the type's compare, or (a type that does not compare) alike in
// their written form.
bool mpMessageDataEqual(const dsDATA& a, const dsDATA& b);
