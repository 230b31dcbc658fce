// Script instances: running scripts owned by native objects.
//
// A script instance owns one script object of a class of the "gscls"
// registry (scripts/ssl_gscls.h). sslBASE_INSTANCE is the native owner of
// instances of "ssl_base" (and of any class whose entry makes them);
// sslOBJ_INSTANCE, of "ssl_obj" and below, adds the user id and the script
// id that scripts read with "GetUserId" and "GetScriptId".
//
// Making one: sslCreateInstance (or sslCreateInstanceByType) parses the
// class's description when needed and makes the native object through the
// entry's factory; Init then creates the script object and calls its
// "OnInit" with the parameters. The script-system actor starts and stops
// instances by name and id (scripts/ssl_sys_actor.h); other subsystems may
// make instances directly and delete them themselves.
//
// Deleting an instance removes its script object from the run time.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ssl/ssl_obj_ref.h"

class psSECTION;
class sslBASE_DESC;
class sslGSCLS_ENTRY;

class sslBASE_INSTANCE {
public:
    sslBASE_INSTANCE();
    sslBASE_INSTANCE(const sslBASE_INSTANCE&) = delete;
    sslBASE_INSTANCE& operator=(const sslBASE_INSTANCE&) = delete;
    // Removes the script object from the run time (when there is one) and
    // releases it and the description.
    virtual ~sslBASE_INSTANCE();

    // Creates the script object and calls its "OnInit" with `params` (an
    // empty list when absent). With a non-empty "ssl" in `section` the
    // object gets a class of its own, derived from the description's class
    // and compiled from that text, and the section's "sslName" and
    // "isCritical" apply; otherwise the description's class, name and
    // critical flag do. The object is named by that name, else by `name`;
    // it accepts delayed calls, and its class's critical flag is set or
    // cleared by the critical value. A text that does not compile makes no
    // object and calls nothing: the compiler's status and first message stay
    // (GetCompileStatus, GetCompileMessage), its report goes to the log.
    virtual void Init(const psSECTION& section, const dsSTRING& name, const dsVECTOR_PARAM_LIST* params);

    // The status of compiling the section's "ssl" text in Init: code 0 when
    // it compiled or there was none, else the error's code and line (within
    // the text).
    sslRESULT GetCompileStatus() const { return m_compileStatus; }
    const dsSTRING& GetCompileMessage() const { return m_compileMessage; }

    sslBASE_DESC* GetDesc() const { return m_desc.Get(); }
    // Counted: the new description gains a reference, the old one loses one.
    void SetDesc(sslBASE_DESC* desc);

    // A copy of the script object reference (null before Init).
    sslOBJ_REF GetScriptObject() const { return m_object; }

private:
    dsREF_PTR<sslBASE_DESC> m_desc;
    sslOBJ_REF m_object;
    sslRESULT m_compileStatus;
    dsSTRING m_compileMessage;
};

class sslOBJ_INSTANCE : public sslBASE_INSTANCE {
public:
    sslOBJ_INSTANCE() = default;
    ~sslOBJ_INSTANCE() override;

    // Sets the user id to 0, then the base Init.
    void Init(const psSECTION& section, const dsSTRING& name, const dsVECTOR_PARAM_LIST* params) override;

    int32_t GetUserId() const { return m_userId; }
    void SetUserId(int32_t id) { m_userId = id; }
    // The id of the slot that holds the running script; -1 for an instance
    // made outside the script-system actor.
    int32_t GetScriptId() const { return m_scriptId; }
    void SetScriptId(int32_t id) { m_scriptId = id; }

private:
    int32_t m_userId = 0;
    int32_t m_scriptId = -1;
};

// The factories the script start-up stores in the entries of the roots.
sslBASE_INSTANCE* sslNewBaseInstance();
sslBASE_INSTANCE* sslNewObjInstance();

// A new instance of the entry's class, not yet initialised: the class's
// description is parsed first (parents first, once). Null for a null entry,
// an entry without instance factory, or a factory that makes nothing.
sslBASE_INSTANCE* sslCreateInstance(sslGSCLS_ENTRY* entry);
// The same for the class of that name in the "gscls" registry; null when
// there is no registry or no such class.
sslBASE_INSTANCE* sslCreateInstanceByType(dsSTRID className);
