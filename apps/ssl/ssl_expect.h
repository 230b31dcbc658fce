// Expectations a script states in its own comments, for `ssl test`: what it
// prints, where and how it fails, and the parts a file is made of. Reading
// them and comparing a run's outcome with them; the running is the tool's.
//
//   // expect: TEXT            the next output line: a print(), or the value
//                              "main" returns when it is not null (after
//                              what it printed)
//   // expect error: LINE MESSAGE
//                              compiling or running fails on LINE with
//                              MESSAGE, as `ssl run` prints it after "FILE:LINE: "
//   // expect status: N        the status code of the next failure
//   // expect time-out         the script is still running when the time
//                              limit passes (a runaway): what it printed
//                              until then is compared, and the case passes
//   // time limit: SECONDS     the processor time this file may take
//                              (default 10)
//   // --- TITLE               starts another script of the same file: each
//                              part compiles into a fresh run time, and
//                              line numbers stay those of the file
//
// A directive may follow code on its line. Any other "// expect" form is an
// error of the file, so that a misspelt expectation cannot pass unseen.
#pragma once

#include <string>
#include <vector>

// One expectation, the file line it was written on and the part it is in.
struct sslEXPECT_ITEM {
    int line = 0;
    std::string text;
    int part = 0;
};

// One thing a run produced, and the part that produced it.
struct sslEXPECT_RESULT {
    int part = 0;
    std::string text;
};

// One independently compiled script of a file: its text with as many line
// feeds ahead of it as the file has lines before it.
struct sslEXPECT_PART {
    int firstLine = 1;
    std::string text;
};

struct sslEXPECTATIONS {
    std::vector<sslEXPECT_ITEM> output;   // printed lines and main's results
    std::vector<sslEXPECT_ITEM> errors;   // "LINE MESSAGE"
    std::vector<sslEXPECT_ITEM> statuses;
    bool timeOut = false;
    int timeLimitSeconds = 10;
    std::vector<sslEXPECT_PART> parts;
    std::vector<std::string> problems;   // faults of the file itself
};

// What the parts did, in the order they ran.
struct sslEXPECT_OUTCOME {
    std::vector<sslEXPECT_RESULT> output;
    std::vector<sslEXPECT_RESULT> errors;   // "LINE MESSAGE"
    std::vector<sslEXPECT_RESULT> statuses;
    bool timedOut = false;
};

// Reads the expectations and splits `text` (the whole file, NUL bytes and
// all) into its parts. Lines end in LF, CR LF or a CR alone.
sslEXPECTATIONS sslReadExpectations(const std::string& text);

// The line (from 1) that byte `offset` of `text` is on.
int sslLineAt(const std::string& text, size_t offset);

// Empty when `outcome` meets `expected`, part by part; otherwise a report
// naming every difference with the line of its expectation, then what the
// run produced.
std::string sslCompareExpectations(const sslEXPECTATIONS& expected, const sslEXPECT_OUTCOME& outcome);
