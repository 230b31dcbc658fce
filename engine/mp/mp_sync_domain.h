// The sync domain: the machine's one event domain (gs_mp_event_domain.h),
// whose protocol travels as the one message "DOMAIN_MESSAGE" of the static
// interface "SYNC_DOMAIN" (one variant, delivery kind 2), carrying the
// package MSG_PACKAGE {message id, data}. On arrival the package goes to
// the local network manager's domain, which then runs what it received.
//
// MSG_PACKAGE's wire form: the structure "MSG_PACKAGE", the id's text as
// the field "MSG_PACKAGE::id", the data's type index keyed
// "msgPackageTypeId" (-1 for empty data, which ends the package), then the
// value: a record writes its own bits, a basic value (an int, a string)
// travels with its type's default packer, so it arrives as sent. A
// package whose type index names no type, a type that cannot read it, or
// bits that do not read back is dropped and counted (the domain's and the
// world's drop counts), the domain unchanged.
//
// Only the low 32 bits of a mask are reached; a mask without them sends
// nothing. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/mp/gs_mp_event_domain.h"

class mpSYNC_INTERFACE;
class mpENTITY_MAP;

struct MSG_PACKAGE {
    static constexpr const char* kTypeName = "MSG_PACKAGE";
    dsSTRID id;
    dsDATA data;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// The package's local name: the id's text, then "-" and the inner id when
// the data is a DOMAIN_MSG or DOMAIN_EVENT record.
std::string mpSyncDomainPackageName(const MSG_PACKAGE& package);

// The "SYNC_DOMAIN" interface, built on first use.
mpSYNC_INTERFACE& mpSyncDomainInterface();
// The interface's position in the current dispatcher's list: added on the
// first call when the dispatcher does not hold it, the same answer after.
int32_t mpSyncDomainIndex();
// Sends the package to the clients of `mask`: 0 for mask 0 or a package too
// large for a record, 1 once handed to the dispatcher.
int mpSendDomainPackage(uint32_t mask, const MSG_PACKAGE& package);

class mpSYNC_DOMAIN final : public mpMANAGED_EVENT_DOMAIN {
public:
    // `world` supplies the local client index until a Reset names one.
    explicit mpSYNC_DOMAIN(const mpENTITY_MAP* world = nullptr) : m_world(world) {}

    // The low 32 bits of the mask; without a session only this machine is
    // reached, at once.
    void Send(const uint64_t* mask, dsSTRID id, const dsDATA* payload) override;
    int32_t GetLocalClient() const override;
    // Listeners not ready, none attached, the migration reset; then the
    // local client index.
    void Reset(int32_t localClient);
    // Packages handed to the dispatcher since construction.
    uint64_t GetSentCount() const { return m_sent; }

private:
    const mpENTITY_MAP* m_world;
    int32_t m_localClient = -1;
    uint64_t m_sent = 0;
};
