// What the command tests share: one typed line run through ExecuteCommand
// with the lines it sends and shows taken at once (before any reply can
// arrive), and a row of an expected result.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "core/ServerList.h"

namespace kvtest {

// One shown line: the routine that printed it, its line type and text.
struct ShownLine {
    std::string Routine;
    TLineType Kind;
    std::string Text;
    bool operator==(const ShownLine&) const = default;
};

inline void PrintTo(const ShownLine& l, std::ostream* os)
{
    *os << l.Routine << "(" << int(l.Kind) << ") \"" << l.Text << "\"";
}

inline ShownLine Active(TLineType kind, std::string text) { return {"EchoActive", kind, std::move(text)}; }
inline ShownLine Status(TLineType kind, std::string text) { return {"EchoStatus", kind, std::move(text)}; }
inline ShownLine Target(TLineType kind, std::string text) { return {"EchoTarget", kind, std::move(text)}; }
inline ShownLine InWindow(TLineType kind, std::string text) { return {"EchoWindow", kind, std::move(text)}; }
inline ShownLine NotConnected() { return Active(ltInfo, "* Not connected to server"); }
inline ShownLine NotOnChannel() { return Active(ltInfo, "* This command must be typed on a channel"); }

struct Typed {
    std::vector<std::string> Sent;
    std::vector<ShownLine> Shown;
};

// Runs Line as typed on Server; what it sent and showed before returning.
inline Typed RunTyped(RecordingServer* server, WindowOutput& output, const std::string& line)
{
    server->Sent.clear();
    output.Lines.clear();
    ExecuteCommand(server, line);
    Typed r{server->SentLines(), {}};
    for (const RecordingOutput::Line& l : output.Lines)
        r.Shown.push_back({l.Routine, l.Kind, l.Text});
    return r;
}

// Expected equals Actual, where "{n}" in Expected stands for a decimal
// number (a time stamp).
inline bool SameLine(const std::string& expected, const std::string& actual)
{
    const size_t at = expected.find("{n}");
    if (at == std::string::npos)
        return expected == actual;
    auto quote = [](const std::string& s) { return std::regex_replace(s, std::regex(R"([\^$.|?*+()\[\]{}\\])"), R"(\$&)"); };
    const std::regex pattern(quote(expected.substr(0, at)) + "[0-9]+([.,][0-9]+)?" + quote(expected.substr(at + 3)));
    return std::regex_match(actual, pattern);
}

inline bool SameLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    if (expected.size() != actual.size())
        return false;
    for (size_t i = 0; i < expected.size(); ++i)
        if (!SameLine(expected[i], actual[i]))
            return false;
    return true;
}

} // namespace kvtest
