// Loading parameter scripts: psLOADER and the include preprocessor.
//
// psLOADER is the one global loader. It reads a script from a file found
// through the search directories, from a package record, from a string stored
// in an open file, or from text in memory; expands "#include" lines; parses
// the result with the defined symbols; names the root section; and keeps the
// text of the last failure. It holds the macro sets that "#set.path" value
// references resolve against, writes sections back as text files, and reads
// and writes the binary form of sections that other formats embed.
//
// INCLUDE_PREPROCESSOR reads named files and expands "#include" lines into
// one text with a line map (which stretch of lines came from which file), so
// that a fault is reported against the file and line it came from. The
// global psINCLUDE_PREPROCESSOR searches its directories through the file
// system in order.
//
// The loader and the preprocessor belong to the main thread.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

class apCONFIG;
class fioFILE;

// One stretch of consecutive lines of an expanded text that came from one
// file; lines count from 0. fileLine is the line within that file of the
// stretch's first line. A stretch may be empty (lastLine < firstLine).
struct psLINE_MAP_ENTRY {
    int firstLine;
    int lastLine;
    dsSTRING fileName;
    int fileLine;
};
using psLINE_MAP = dsVECTOR<psLINE_MAP_ENTRY>;

// Includes nested deeper than this fail, as does a file that includes itself
// directly or through others.
inline constexpr int psINCLUDE_MAX_DEPTH = 32;
// An expansion whose text would grow beyond this many bytes fails (a file
// included many times over at every level grows exponentially).
inline constexpr int psINCLUDE_MAX_TEXT = 1 << 28;
// Nor may one expansion include more files than this in all, or read more
// bytes of included files than psINCLUDE_MAX_BYTES: a chain of files that
// each include the next one twice doubles the work at every level, whether
// or not the text grows.
inline constexpr int psINCLUDE_MAX_FILES = 10000;
inline constexpr int psINCLUDE_MAX_BYTES = 1 << 26;
// Every this many includes, an expansion asks whether the program is
// shutting down (apLoadStopRequested, os/ap_keep_alive.h), and fails if so.
inline constexpr int psINCLUDE_STOP_CHECK = 256;

class INCLUDE_PREPROCESSOR {
public:
    virtual ~INCLUDE_PREPROCESSOR();
    // Reads the named file whole into text; false with the error text set.
    virtual bool ReadFile(const char* name, dsSTRING& text) = 0;

    // Which file a name reads: two names with equal keys read the same file,
    // so one being expanded inside the other is a cycle. The default is the
    // name with backslashes as '/', in lower case.
    virtual dsSTRING GetFileKey(const char* name) const;

    // Expands every active "#include" of text (read through ReadFile)
    // into out and fills the line map; out and the map are replaced. An
    // "#include" is inactive inside a comment ("//" to the end of the line,
    // "/*" to "*/"); its line is dropped all the same, up to a "*/" that
    // closes the comment on that line. False with the error text set when a
    // file cannot be read, a file is already being expanded, the nesting
    // passes psINCLUDE_MAX_DEPTH, the text psINCLUDE_MAX_TEXT, the includes
    // psINCLUDE_MAX_FILES or their bytes psINCLUDE_MAX_BYTES, or when the
    // program is shutting down.
    bool Process(const dsSTRING& text, dsSTRING& out, psLINE_MAP& lineMap, const char* fileName);

    const dsSTRING& GetError() const { return m_error; }

protected:
    dsSTRING m_error;

private:
    struct EXPANSION;
    bool Expand(EXPANSION& run, const dsSTRING& text, const char* fileName, int depth);
    bool Include(EXPANSION& run, const dsSTRING& name, dsSTRING& text);
};

class psINCLUDE_PREPROCESSOR : public INCLUDE_PREPROCESSOR {
public:
    // Opens base name + extension ("ps" when the name has none) in each
    // search directory in turn through the file system.
    bool ReadFile(const char* name, dsSTRING& text) override;
    // The base name and extension ReadFile opens, in lower case: the
    // directory part of a name does not take part in the search.
    dsSTRING GetFileKey(const char* name) const override;
    // The disk path of the file ReadFile would read for the name: the first
    // search directory where it opens decides; empty when nothing opens or
    // what opens there is a package entry or a memory record (ahead of the
    // disk unless the file system loads from disk).
    dsSTRING FindDiskPath(const char* name) const;

    // False (nothing changes) when the directory is already listed.
    bool AddSearchDirectory(const char* directory, bool atEnd);
    void RemoveSearchDirectory(const char* directory);
    const dsVECTOR<dsSTRING>& GetSearchDirectories() const { return m_directories; }

private:
    dsVECTOR<dsSTRING> m_directories;
};

class psLOADER {
public:
    psLOADER();
    ~psLOADER();
    psLOADER(const psLOADER&) = delete;
    psLOADER& operator=(const psLOADER&) = delete;

    // The global loader; null before psLoaderCreate and after psLoaderDestroy.
    static psLOADER* Get();

    // Each load answers a null section on failure, with the report in the
    // error text. A parse fault is reported as "file (line) : message" and
    // an excerpt, against the included file and its line when the fault lies
    // in one; the file name is empty for the file being loaded.
    psSECTION LoadFile(const char* fileName, const char* sectionName, const char* hint);
    // With `lines`, LoadPakRecord and ParseText also hand out the expansion's
    // line map (which names every file it read); a record that cannot be
    // read leaves the map empty (the error names the record, or gives the
    // reason the preprocessor reported).
    psSECTION LoadPakRecord(const char* recordName, const char* sectionName, const char* hint,
                            psLINE_MAP* lines = nullptr);
    psSECTION LoadFromPak(fioFILE* file, const char* sectionName, const char* hint);
    psSECTION ParseText(const dsSTRING& text, const char* sectionName, const char* hint, const char* fileName,
                        psLINE_MAP* lines = nullptr);
    // Writes the section's text to a disk file; false when the file does not
    // open or a write fails.
    bool SaveFile(const psSECTION& section, const char* fileName);

    // "#set.path" references (without the "#"): the value at path in the
    // macro set; empty with the error text set when it does not resolve.
    dsDATA GetMacro(const char* name);
    // A psMACRO_RESOLVER (ps/ps_text_reader.h) over GetMacro, for parsers
    // that read text outside the loader; `context` is the loader. The error
    // is the loader's "undefined macro reference '#NAME'".
    static dsDATA ResolveMacro(const char* name, dsSTRING& error, void* context);
    // Inserts the set unless one of that name exists (then unchanged).
    void AddMacroSet(dsSTRID name, const psSECTION& section);
    // mode 0 replaces an existing set's section, 1 keeps it, 3 adds a second
    // entry, any other mode fails (-1) when the name exists. 0 on success.
    int AddMacroSet(dsSTRID name, const psSECTION& section, int mode);
    void RemoveMacroSet(dsSTRID name);

    void AddSymbol(const char* text);
    void RemoveSymbol(const char* text);
    bool HasSymbol(const char* text) const;

    INCLUDE_PREPROCESSOR* GetIncludePreprocessor() const;
    // Null selects the global preprocessor. Answers the previous one.
    INCLUDE_PREPROCESSOR* SetIncludePreprocessor(INCLUDE_PREPROCESSOR* preprocessor);
    // Forwarded to the global preprocessor while it is the one in use.
    void AddSearchDirectory(const char* directory, bool atEnd);
    void RemoveSearchDirectory(const char* directory);

    // The binary form of sections and values. A value that is not an int,
    // float, psBOOL, string, psOLD, array or section is written as kind -1
    // alone; reading it gives an empty value (a key holding it is left out,
    // an array keeps an empty element). The reads check every count against
    // the bytes left in the file and bound the nesting (psPARSE_MAX_DEPTH):
    // bad or truncated data gives an empty result with the error text set.
    void WriteSection(fioFILE* file, const psSECTION& section);
    psSECTION ReadSection(fioFILE* file);
    void WriteValue(fioFILE* file, const dsDATA& value);
    dsDATA ReadValue(fioFILE* file);

    const dsSTRING& GetError() const { return m_error; }

private:
    struct MACRO_SET {
        dsSTRID name;
        psSECTION section;
    };

    int FindMacroSet(dsSTRID name) const;
    void WriteSectionBody(fioFILE* file, const psSECTION& section, int depth);
    void WriteValueAt(fioFILE* file, const dsDATA& value, int depth);
    bool ReadSectionBody(fioFILE* file, psSECTION& out, int depth);
    bool ReadValueAt(fioFILE* file, dsDATA& out, int depth);

    dsSTRING m_error;
    dsVECTOR<dsSTRING> m_symbols;
    dsVECTOR<MACRO_SET> m_macroSets;
    INCLUDE_PREPROCESSOR* m_preprocessor = nullptr;
};

// The global include preprocessor.
psINCLUDE_PREPROCESSOR& psGetIncludePreprocessor();

// Creates the global loader with the symbols "TEST", "_PC" and "_RETAIL".
void psLoaderCreate();
void psLoaderDestroy();
// Start-up once the configuration exists: "Level.pathPS" and then
// "Level.pathCommonPS" ("." when missing or not text) become directory-cache
// roots and are appended to the search directories; "_LOW_VIOLENCE" and
// "_LR_PARTICLES" are added to the global loader's symbols when
// "CONFIG.isLowViolence" and "CONFIG.isLowResParticles" read as non-zero
// integers. The forms without an argument read the global configuration
// (apConfigGetGlobal); a null configuration reads as all keys missing.
void psLoaderSetSearchDirectoriesFromConfig();
void psLoaderAddConfigSymbols();
void psLoaderSetSearchDirectoriesFromConfig(const apCONFIG* config);
void psLoaderAddConfigSymbols(const apCONFIG* config);

// The first line of a loader's error (GetError) said for the file it was
// asked for: "FILE(LINE): MESSAGE" for a fault in the file itself (which the
// loader gives as " (LINE) : MESSAGE"), else "FILE: TEXT"; empty when there
// is no error.
dsSTRING psLoadErrorLine(const char* fileName, const dsSTRING& error);
