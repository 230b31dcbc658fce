// The names of the commands some part of the game reads, against which the
// device classes' layouts are checked (gsiDEVICE_CLASSES::ReportUnreadCommands):
// any name binds a command, so a misspelt one would bind silently and its
// keys do nothing.
//
// A command is declared, and so known, when
// - code reads it by a fixed name: the source that reads it lists its
//   names in a gsiCOMMAND_TABLE at namespace scope, a static object that
//   enters itself before main runs, so the tables are complete at start-up
//   whatever has run;
// - a description names it: a reader that takes command names from a
//   description (an input action's "cmdNameList", a use action's or a
//   controller's "nameCmd", a pre-command's "namePreCmd") declares each
//   with gsiDeclareCommand as it reads it.
// Names are never forgotten: a name that one level's data read stays known
// after the level. Names a script passes at run time ("IsJustOn",
// "DisableCmd") are not declared: they are known only when code or a
// description reads them too.
//
// The check therefore runs once the descriptions are read: at each level
// start, after the start-up and the level's class databases were parsed.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

// A table of command names that the code of one source file reads, at
// namespace scope, under names of the file's own (a unity build joins
// sources), in a source the program links anyway:
//
//     constexpr const char* kZoomCommands[] = {"zoom_in", "zoom_out"};
//     const gsiCOMMAND_TABLE gZoomCommands(kZoomCommands);
//
// The names are not copied: they must live as long as the program
// (literals).
class gsiCOMMAND_TABLE {
public:
    template <int32_t N>
    explicit gsiCOMMAND_TABLE(const char* const (&names)[N]) noexcept : gsiCOMMAND_TABLE(names, N)
    {
    }
    // Enters the table into the list of tables.
    gsiCOMMAND_TABLE(const char* const* names, int32_t count) noexcept;
    gsiCOMMAND_TABLE(const gsiCOMMAND_TABLE&) = delete;
    gsiCOMMAND_TABLE& operator=(const gsiCOMMAND_TABLE&) = delete;

    const char* const* Names() const { return m_names; }
    int32_t Count() const { return m_count; }
    // The table entered before this one; null after the first.
    const gsiCOMMAND_TABLE* Next() const { return m_next; }

private:
    const char* const* m_names;
    int32_t m_count;
    const gsiCOMMAND_TABLE* m_next;
};

// Declares the name as read; the empty name is passed over.
void gsiDeclareCommand(dsSTRID name);
// Whether a table lists the name or it was declared.
bool gsiIsDeclaredCommand(dsSTRID name);
