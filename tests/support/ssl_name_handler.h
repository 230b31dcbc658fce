// Test support: object references in a saved script state written as the
// object's name and found again by name in a script run time.
#pragma once

#include "engine/fio/fio_file.h"
#include "engine/ssl/ssl_delayed.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace tvxtest {

class SSL_NAME_HANDLER : public sslSAVE_HANDLER {
public:
    explicit SSL_NAME_HANDLER(sslSystem& runTime) : m_system(runTime) {}
    bool WriteObject(fioFILE* file, const sslOBJ_REF& object) override
    {
        file->WriteCString(object.GetName().CStr());
        return true;
    }
    bool ReadObject(fioFILE* file, sslOBJ_REF& out) override
    {
        char name[64] = {};
        file->ReadCString(name, sizeof(name));
        out = m_system.FindObject(name);
        return !out.IsNull();
    }

private:
    sslSystem& m_system;
};

}   // namespace tvxtest
