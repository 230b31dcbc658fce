/*
 * Gives the root description its empty steps and builds script classes on top of them. Parse reads
 * the fields, which clears the built flag, then compiles scripts. A later BuildClass replaces the
 * class in the slot with one derived from it and sets the flag, which stops further unforced
 * builds.
 */
#include "engine/actor/dsc_desc.h"

#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"

// --- dscDESC -------------------------------------------------------------------

dscDESC::~dscDESC() = default;

void dscDESC::UnregisterClass() {}

void dscDESC::DeclareFields(const psSECTION& section, const char* context)
{
    (void)section;
    (void)context;
}

void dscDESC::ParseScripts(const psSECTION& section, const char* context)
{
    (void)section;
    (void)context;
}

void dscDESC::ListSources(const psSECTION& section, dsVECTOR<dsSTRING>& names) const
{
    (void)section;
    (void)names;
}

void dscDESC::Parse(const psSECTION& section, const char* context)
{
    DeclareFields(section, context);
    ParseScripts(section, context);
}

// --- sslDESC -------------------------------------------------------------------

sslDESC::~sslDESC() = default;

void sslDESC::DeclareFields(const psSECTION& section, const char* context)
{
    dscDESC::DeclareFields(section, context);
    m_built = 0;
}

sslCLASS_REF sslDESC::GetClass() const { return m_class; }

int sslDESC::RegisterNatives(const sslCLASS_REF& cls)
{
    (void)cls;
    return 1;
}

bool sslDESC::BeginOwnBinding(uint8_t& bound, bool force)
{
    // The result of BuildClass is not passed on. If an earlier level has already built the class
    // and force is false, a second level with its own clear flag still gets true and shares that
    // class.
    if (bound)
        return false;
    bound = 1;
    BuildClass(false, force);
    return true;
}

bool sslDESC::BuildClass(bool argument, bool force)
{
    if (!force && !NeedsBuild(argument))
        return false;
    const sslCLASS_REF base = GetClass();
    sslSystem* system = base.IsNull() ? nullptr : base.GetSystem();
    if (!system)
        system = sslGetSystem();
    // Assigning drops the slot's reference to the base; the new class holds
    // its own.
    m_class = system->CreateClass(base);
    m_built = 1;
    return true;
}

bool sslDESC::NeedsBuild(bool argument) const
{
    (void)argument;
    return m_built == 0;
}
