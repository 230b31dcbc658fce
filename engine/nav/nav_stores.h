// The stores the navigation loader (nav_data_io.h) reads and writes through.
//
// The manager's stores carry the level's navigation: waypoints by name in
// the manager's table (ids 0 and 1, removed waypoints and those attached to
// objects are never saved), nav systems in its table of 64 (edges made by
// autolinking, state 0x80, are never saved). The object stores carry an
// object's own navigation: its waypoints become the manager's under
// "INSTANCE|NAME", bound to the object and queued for autolinking; its nav
// systems are ignored.
#pragma once

#include "engine/nav/nav_data_io.h"

class entENTITY;
class navMANAGER;

class navMANAGER_WP_STORE : public navWP_STORE {
public:
    explicit navMANAGER_WP_STORE(navMANAGER* manager) : m_manager(manager) {}
    // Flag 0x4000, a fixed shape, out of every nav system.
    void RemoveNames(const dsVECTOR<dsSTRING>& names) override;
    int32_t ApplyDesc(const navWP_DESC& desc, const dsSTRING& name) override;
    int32_t Count() override;
    bool IsValid(int32_t index) override;
    bool GetDesc(int32_t index, navWP_DESC& out) override;

    // The present fields applied to the waypoint of the name (made at the
    // origin when missing); its id, -1 when the table is full.
    static int32_t Apply(navMANAGER& manager, const navWP_DESC& desc, const dsSTRING& name);

protected:
    navMANAGER* m_manager;
};

class navMANAGER_NS_STORE : public navNS_STORE {
public:
    explicit navMANAGER_NS_STORE(navMANAGER* manager) : m_manager(manager) {}
    // Each named system is deleted (its record stays, "[DELETED]").
    void RemoveNames(const dsVECTOR<dsSTRING>& names) override;
    // Reuses the system of the name or appends one (false with the reason
    // when 64 exist); false, and the system deleted, when no edge lands.
    bool AddNavSystem(const navNS_DESC& desc, const dsVECTOR<navEDGE_DESC>& edges, dsSTRING* error = nullptr) override;
    int32_t Count() override;
    bool IsValid(int32_t index) override;
    void Touch(int32_t index) override;
    dsSTRING GetName(int32_t index) override;
    bool IsStatic(int32_t index) override;
    bool IsUnblockable(int32_t index) override;
    int32_t EdgeListCount(int32_t index) override;
    int32_t GetEdgeList(int32_t index, int32_t list, dsVECTOR<navEDGE_DESC>& out) override;

private:
    navMANAGER* m_manager;
};

class navOBJECT_WP_STORE : public navWP_STORE {
public:
    navOBJECT_WP_STORE(navMANAGER* manager, entENTITY* owner, bool autolink)
        : m_manager(manager), m_owner(owner), m_autolink(autolink ? 1 : 0)
    {
    }
    void RemoveNames(const dsVECTOR<dsSTRING>& names) override { (void)names; }
    // "INSTANCE|NAME", applied, bound and attached to the owner; a matrix is
    // taken relative to the object.
    int32_t ApplyDesc(const navWP_DESC& desc, const dsSTRING& name) override;
    int32_t Count() override { return 0; }
    bool IsValid(int32_t index) override
    {
        (void)index;
        return false;
    }
    bool GetDesc(int32_t index, navWP_DESC& out) override
    {
        (void)index;
        out.Reset();
        return false;
    }

    // The owner's instance name (its entity name without an instance).
    static dsSTRING OwnerName(entENTITY* owner);

private:
    navMANAGER* m_manager;
    entENTITY* m_owner;
    uint8_t m_autolink;
};

class navOBJECT_NS_STORE : public navNS_STORE {
public:
    void RemoveNames(const dsVECTOR<dsSTRING>& names) override { (void)names; }
    bool AddNavSystem(const navNS_DESC& desc, const dsVECTOR<navEDGE_DESC>& edges, dsSTRING* error = nullptr) override
    {
        (void)desc;
        (void)edges;
        if (error)
            *error = "an object's nav systems are not loaded";
        return false;
    }
    int32_t Count() override { return 0; }
    bool IsValid(int32_t index) override
    {
        (void)index;
        return false;
    }
    void Touch(int32_t index) override { (void)index; }
    dsSTRING GetName(int32_t index) override
    {
        (void)index;
        return dsSTRING();
    }
    bool IsStatic(int32_t index) override
    {
        (void)index;
        return false;
    }
    bool IsUnblockable(int32_t index) override
    {
        (void)index;
        return false;
    }
    int32_t EdgeListCount(int32_t index) override
    {
        (void)index;
        return 0;
    }
    int32_t GetEdgeList(int32_t index, int32_t list, dsVECTOR<navEDGE_DESC>& out) override
    {
        (void)index;
        (void)list;
        out.Clear();
        return 0;
    }
};
