// Test support of the video tests: the driver of a null device's first
// adapter, made and checked by the adapter detection with the demo data's
// shader platform table on the loader's search path.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_string.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/source_path.h"

namespace tvxtest {

// The accepted driver with its mode list built (not started), or null with
// `reason` saying why: made, refused by the capability check (deleted) or
// without a mode (deleted).
inline d3dDRIVER* DetectNullAdapter(d3d9NULL_SYSTEM* system, dsSTRING& reason)
{
    if (!psLOADER::Get())
        psLoaderCreate();
    const std::string demo = SourcePath("data/demo").string();
    psLOADER::Get()->AddSearchDirectory(demo.c_str(), false);
    d3dDRIVER* driver = d3dCreateAdapterDriver(system, 0, D3DDEVTYPE_HAL);
    bool accepted = driver && d3dCheckAdapterCaps(*driver, reason);
    psLOADER::Get()->RemoveSearchDirectory(demo.c_str());
    if (!driver)
        reason = "no driver made";
    else if (accepted && d3dBuildModeList(*driver) <= 0) {
        reason = "no mode";
        accepted = false;
    }
    if (!accepted) {
        delete driver;
        return nullptr;
    }
    return driver;
}

// The data runtime started (once per process), then the accepted driver of
// the system's first adapter, started. A test failure when there is none;
// callers wrap the call in ASSERT_NO_FATAL_FAILURE.
inline void StartNullAdapterDriver(d3d9NULL_SYSTEM* system, d3dDRIVER*& driver)
{
    static const bool started = [] {
        dsDataRuntimeInit();
        return true;
    }();
    ASSERT_TRUE(started);
    dsSTRING reason;
    driver = DetectNullAdapter(system, reason);
    ASSERT_NE(driver, nullptr) << reason.CStr();
    ASSERT_TRUE(driver->StartDriver());
}

}   // namespace tvxtest
