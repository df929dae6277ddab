// A launcher that records what would have been opened or started and
// starts nothing (no browser or desktop opener runs in the tests).
#pragma once

#include <string>
#include <vector>

#include "platform/Launcher.h"

namespace kvtest {

class RecordingLauncher : public platform::ILauncher {
public:
    bool OpenURL(const std::string& url) override
    {
        URLs.push_back(url);
        return true;
    }
    bool OpenFile(const std::string& path) override
    {
        Files.push_back(path);
        return true;
    }
    bool RunProgram(const std::string& program, const std::vector<std::string>& args) override
    {
        Programs.push_back(program);
        Args.push_back(args);
        return true;
    }
    std::vector<std::string> URLs, Files, Programs;
    std::vector<std::vector<std::string>> Args;
};

// Installs Launcher while it lives.
class LauncherInstall {
public:
    explicit LauncherInstall(platform::ILauncher& launcher) : previous_(platform::SetLauncher(&launcher)) {}
    ~LauncherInstall() { platform::SetLauncher(previous_); }
    LauncherInstall(const LauncherInstall&) = delete;
    LauncherInstall& operator=(const LauncherInstall&) = delete;

private:
    platform::ILauncher* previous_;
};

} // namespace kvtest
