/*
 * Walks the numbered folders of /proc and compares the program name of this user's other processes
 * with the wanted one, stopping at the first match. A process table that cannot be opened counts
 * as no match.
 */
#include "platform/RunningPrograms.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <memory>

namespace platform {

namespace {

// The file name of the program process Pid runs; its short name when the
// program file cannot be read.
std::string ProgramName(const std::string& pid)
{
    const std::string proc = "/proc/" + pid;
    char target[4096];
    // The link's target comes without a closing zero, so the length N bounds the text.
    const ssize_t n = ::readlink((proc + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, size_t(n));
        // A program replaced or deleted while it runs.
        const std::string deleted = " (deleted)";
        // "/usr/bin/foo (deleted)" is cut to "/usr/bin/foo" and so still matches "foo".
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return path.substr(path.rfind('/') + 1);
    }
    // The kernel cuts this name to 15 characters, so a longer one cannot match here.
    std::ifstream comm(proc + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

bool IsProgramRunning(const std::string& name)
{
    if (name.empty())
        return false;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
    if (!dir)
        return false;
    const std::string self = std::to_string(::getpid());
    const uid_t user = ::getuid();
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string pid = entry->d_name;
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])) || pid == self)
            continue;
        // The owner of the process's folder is its user; a process that has ended meanwhile fails
        // the stat and is skipped.
        struct stat info {};
        if (::stat(("/proc/" + pid).c_str(), &info) != 0 || info.st_uid != user)
            continue;
        if (ProgramName(pid) == name)
            return true;
    }
    return false;
}

} // namespace platform
