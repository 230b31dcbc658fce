// The registry of device classes, the order of the input system's context
// list and the focus-device setting.
//
// The registry "inp_devices" is a class-description registry (BRAND) whose
// description files are ".ps" parameter scripts; its root class
// "inp_device_base" has no parent, and the device file "inp_devices.ps"
// lists the classes derived from it, one file per class. Every class makes
// gsiDEVICE_DESC descriptions and gsiDEVICE_BINDING instances. The input
// system owns the one registry and publishes it through gsiGetDeviceClasses.
//
// The context list is kept in ascending priority: InsertContext bisects
// and puts a context before the equal-priority context the search meets.
//
// "Input.FocusDevice" of the application configuration keeps the kind of
// the device the player used last between runs.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_device_desc.h"

inline constexpr const char* gsiDEVICE_CLASSES_NAME = "inp_devices";
inline constexpr const char* gsiDEVICE_ROOT_CLASS = "inp_device_base";
inline constexpr const char* gsiDEVICE_FILE = "inp_devices.ps";
inline constexpr const char* gsiFOCUS_DEVICE_KEY = "Input.FocusDevice";

// Makes an empty binding; the caller holds the first reference.
using gsiBINDING_FACTORY = gsiDEVICE_BINDING* (*)();

// A device class: the description functions of every class plus the
// instance factory, which classes derived from data take from their parent.
class gsiDEVICE_CLASSES;

class gsiDEVICE_CLASS_ENTRY : public BRAND_ENTRY {
public:
    void CopyFrom(const BRAND_ENTRY& other) override;

    gsiBINDING_FACTORY instanceFactory = nullptr;
    // The registry that made the entry (its descriptions find their class
    // file's text there).
    gsiDEVICE_CLASSES* registry = nullptr;
};

class gsiDEVICE_CLASSES : public BRAND {
public:
    // Named gsiDEVICE_CLASSES_NAME, no replacing.
    gsiDEVICE_CLASSES();

    dsSTRING GetExtension() const override;
    BRAND_ENTRY* CreateEntry() override;
    // The base's load, keeping the file's text for the reports that name
    // a line of it (a refused chord text).
    bool LoadDescFile(const char* name, psSECTION& out) override;
    // The text of the class's own file as it was loaded; null for a class
    // without one (the root, a class registered in code).
    const dsSTRING* FindClassText(const char* className) const;

    // Registers the root class with its three factories; the entry, or null.
    gsiDEVICE_CLASS_ENTRY* RegisterRootClass();
    // Registers the classes of the class-list file's "classList" (each from
    // its own file, derived from the class its "parentDesc" names). False
    // when the file does not load: a missing file is noted on the log
    // output, a fault in it reported with the file's name and line through
    // the engine's error output.
    bool LoadClassList(const char* fileName);
    // The class's description and a new binding for it; null when the
    // class is unknown (the name ignores letter case) or makes no binding.
    gsiBINDING_REF CreateDeviceBinding(const char* className);
    // The parsed description of the entry at `index` (registry order), or
    // null.
    gsiDEVICE_DESC* GetParsedDesc(int index);
    // Reports every layout command of the classes' context records that no
    // part of the game reads (gsiIsDeclaredCommand, gsi_declared_commands.h)
    // through the engine's error output, "FILE(LINE): context C, layout L:
    // no part of the game reads the command "NAME"": the file that wrote
    // the record (a parent's file for the records a class took from its
    // parent), the file alone when the line is unknown; in order of file
    // and line. Each place (file, line, context, layout, command) is
    // reported once over the registry's life, however often this runs and
    // however many classes share it. The command stays bound (the contexts
    // may be built already, and a command nothing reads does nothing);
    // every other command works as before. The number of places this call
    // reported.
    int32_t ReportUnreadCommands();

private:
    struct CLASS_TEXT {
        dsSTRING className;
        dsSTRING text;
    };
    // A layout command reported as unread.
    struct UNREAD_PLACE {
        dsSTRID fileName;
        int32_t line;
        dsSTRID context;
        dsSTRID layout;
        dsSTRID command;

        bool operator==(const UNREAD_PLACE&) const = default;
    };
    dsVECTOR<CLASS_TEXT> m_texts;
    dsVECTOR<UNREAD_PLACE> m_unreadReported;
};

// The registry of the running input system, or null.
gsiDEVICE_CLASSES* gsiGetDeviceClasses();
void gsiSetDeviceClasses(gsiDEVICE_CLASSES* classes);

// CreateDeviceBinding of the published registry; null without one.
gsiBINDING_REF gsiCreateDeviceBinding(dsSTRID className);

using gsiCONTEXT_LIST = dsVECTOR<gsiCONTEXT::REF>;
// Inserts the handle by its context's priority; the index it took.
int32_t gsiInsertContext(gsiCONTEXT_LIST& list, const gsiCONTEXT::REF& context);
// The index of the first handle of the same context, or -1.
int32_t gsiFindContext(const gsiCONTEXT_LIST& list, const gsiCONTEXT* context);

// Stores the kind under gsiFOCUS_DEVICE_KEY of the application
// configuration; the configuration's answer (false without one).
bool gsiSetFocusDeviceSetting(dsSTRID kind, bool existingOnly);
// Reads gsiFOCUS_DEVICE_KEY as a string id; false (out untouched) when it
// is missing, empty or not convertible.
bool gsiGetFocusDeviceSetting(dsSTRID& out);
