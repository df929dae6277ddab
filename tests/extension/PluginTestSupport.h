// The test plug-ins (built from tests/extension/plugins against the SDK
// header), a folder to copy them into, the sample's log and settings.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "rtl/Application.h"

namespace plugtest {

inline std::string BuiltPlugin(const std::string& name) { return std::string(KV_TEST_PLUGIN_DIR) + "/" + name + ".so"; }

// A folder of plug-in files, each owned by us and 0755.
class PluginFolder {
public:
    std::string Path() const { return dir_.path().toStdString() + "/"; }
    // Copies the built plug-in Name into the folder as As (default Name.so).
    std::string Copy(const std::string& name, std::string as = {})
    {
        if (as.empty())
            as = name + ".so";
        const std::string target = Path() + as;
        QFile::remove(QString::fromStdString(target));
        QFile::copy(QString::fromStdString(BuiltPlugin(name)), QString::fromStdString(target));
        ::chmod(target.c_str(), 0755);
        return target;
    }
    std::string Write(const std::string& as, const std::string& text, mode_t mode = 0644)
    {
        const std::string target = Path() + as;
        std::ofstream(target, std::ios::binary) << text;
        ::chmod(target.c_str(), mode);
        return target;
    }

private:
    QTemporaryDir dir_;
};

// The sample's settings for one test, and its log. The variables go when
// the object does.
class SampleSettings {
public:
    explicit SampleSettings(std::initializer_list<std::pair<std::string, std::string>> settings = {})
    {
        std::map<std::string, std::string> values(settings.begin(), settings.end());
        values["KELVSAMPLE_LOG"] = log_.path().toStdString() + "/sample.log";
        for (const char* name : {"KELVSAMPLE_LOG", "KELVSAMPLE_HOOKS", "KELVSAMPLE_NUMERIC", "KELVSAMPLE_COMMAND",
                                 "KELVSAMPLE_EAT_KEY", "KELVSAMPLE_TEXTS", "KELVSAMPLE_CALL_OUT"})
            ::unsetenv(name);
        for (const auto& [name, value] : values) {
            ::setenv(name.c_str(), value.c_str(), 1);
            names_.push_back(name);
        }
        logPath_ = values["KELVSAMPLE_LOG"];
    }
    ~SampleSettings()
    {
        for (const std::string& name : names_)
            ::unsetenv(name.c_str());
    }
    void Set(const std::string& name, const std::string& value)
    {
        ::setenv(name.c_str(), value.c_str(), 1);
        names_.push_back(name);
    }
    const std::string& LogPath() const { return logPath_; }
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::ifstream in(logPath_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The log lines that contain Part.
    std::vector<std::string> LogWith(const std::string& part) const
    {
        std::vector<std::string> r;
        for (const std::string& line : Log())
            if (line.find(part) != std::string::npos)
                r.push_back(line);
        return r;
    }

private:
    QTemporaryDir log_;
    std::string logPath_;
    std::vector<std::string> names_;
};

inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string r;
    for (const std::string& line : lines)
        r += line + "\n";
    return r;
}

// The file is mapped into this process (a library that is still open).
inline bool IsMapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

// Records what reaches the application's exception handler.
class ReportedErrors {
public:
    ReportedErrors()
    {
        rtl::Application.SetExceptionHandler(
            [this](std::exception_ptr e) { Messages.push_back(rtl::ExceptionMessage(e)); });
    }
    ~ReportedErrors() { rtl::Application.SetExceptionHandler({}); }
    std::vector<std::string> Messages;
};

} // namespace plugtest
