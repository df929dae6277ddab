// Hands URLs and local files to the desktop. Everything that opens a URL or a
// file goes through Launcher(), so tests can install a recording one.
#pragma once

#include <string>
#include <vector>

namespace platform {

class ILauncher {
public:
    virtual ~ILauncher();
    // Hands Url to the desktop's URL opener; true when the opener started.
    // The caller has checked the URL: the launcher runs no shell and passes
    // it as one argument.
    virtual bool OpenURL(const std::string& url) = 0;
    // Opens the local file or folder Path with the desktop's default
    // application; true when the opener started.
    virtual bool OpenFile(const std::string& path) = 0;
    // Starts Program detached with Args, each one argument (no shell);
    // true when it started.
    virtual bool RunProgram(const std::string& program, const std::vector<std::string>& args);
};

// Runs "xdg-open" with the URL or the absolute path as its one argument (no
// shell). An argument beginning with "-" is never passed. An opener that
// does not start or ends with a failure is reported to the failure handler.
class TDesktopLauncher : public ILauncher {
public:
    bool OpenURL(const std::string& url) override;
    bool OpenFile(const std::string& path) override;
};

// Hears what the desktop's opener could not open (Target) and why.
using TOpenFailureHandler = void (*)(const std::string& Target, const std::string& Reason);
void SetOpenFailureHandler(TOpenFailureHandler Handler);

// The launcher in use: the desktop launcher unless another is installed.
ILauncher& Launcher();
// Installs Replacement (not owned; nullptr restores the desktop launcher)
// and returns the launcher installed before (nullptr for the desktop one).
ILauncher* SetLauncher(ILauncher* replacement);

} // namespace platform
