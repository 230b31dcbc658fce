// Test support: runs a program as a child process, with no shell between,
// its standard output and error into one log file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tvxtest {

// Starts `program` with `arguments` (after its name) and the environment of
// this process with `environment` ("NAME=value" entries) put in place of
// the same names' values, its output into `log`. Answers its process, -1
// when it could not start. Everything the child needs is built before the
// fork, so the child only redirects and calls execve.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& log, const std::vector<std::string>& environment)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view name = std::string_view(*entry).substr(0, std::string_view(*entry).find('='));
        bool replaced = false;
        for (const std::string& given : environment)
            replaced = replaced || (given.size() > name.size() && given[name.size()] == '=' &&
                                    std::string_view(given).substr(0, name.size()) == name);
        if (!replaced)
            envp.push_back(*entry);
    }
    envp.push_back(nullptr);
    const std::string logPath = log.string();
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

// Runs `program` as StartProgram does and waits for it. Answers the exit
// status, -1 when it could not run or did not exit (a signal).
inline int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& log, const std::vector<std::string>& environment = {})
{
    const pid_t child = StartProgram(program, arguments, log, environment);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs `program` as RunProgram does, and once `done` holds for what its log
// holds so far (read every 0.2 s, asked again only when the log grew) asks
// it to end with SIGTERM, which the game takes as a quit request and
// answers with its usual shut-down: for a run whose frame count is only its
// upper bound, when what it checks has all been printed before. A program
// still running a minute after the request is killed (-1). Answers the exit
// status as RunProgram does.
inline int RunProgramUntil(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& log, const std::vector<std::string>& environment,
                           const std::function<bool(const std::string&)>& done)
{
    const pid_t child = StartProgram(program, arguments, log, environment);
    if (child < 0)
        return -1;
    constexpr int kPollsAfterRequest = 300;   // a minute at 0.2 s
    std::ifstream in;
    std::string text;
    int pollsAfterRequest = -1;   // -1 until asked
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (ended < 0)
            return -1;
        if (pollsAfterRequest < 0) {
            if (!in.is_open())
                in.open(log, std::ios::binary);
            // What was written since the last read (the stream is cleared
            // at its end so that it reads on as the file grows).
            const size_t before = text.size();
            char chunk[65536];
            while (in.is_open() && in.read(chunk, sizeof chunk).gcount() > 0)
                text.append(chunk, size_t(in.gcount()));
            in.clear();
            if (text.size() != before && done(text)) {
                kill(child, SIGTERM);
                pollsAfterRequest = 0;
            }
        } else if (++pollsAfterRequest > kPollsAfterRequest) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        usleep(200000);
    }
}

// The whole of a text file; empty when it cannot be read.
inline std::string ReadTextFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}   // namespace tvxtest
