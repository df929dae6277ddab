// An output routing that records every line, for tests without windows.
// Install it for the lifetime of a test; it restores the previous routing.
#pragma once

#include <string>
#include <vector>

#include "utils/Output.h"

namespace kvtest {

// Takes the place of the current output routing on construction and puts the earlier one back on
// destruction, so nested recorders must end in reverse order. The echo overrides pass through Add,
// which appends one Line naming the routine called, while status texts and connection panes go to
// lists of their own; the order between those lists is therefore not kept. Nothing is removed from
// them here, so a test that wants only new entries clears them itself.
class RecordingOutput : public IOutputRouting {
public:
    struct Line {
        std::string Routine; // "EchoActive", "EchoStatus", ...
        std::string Text;
        TLineType Kind;
        // A borrowed pointer, null for routines that pass no server on; compare it freely, but
        // follow it only while that server lives.
        TServer* Server = nullptr;
        std::string Target;
    };

    RecordingOutput() : previous_(SetOutputRouting(this)) {}
    ~RecordingOutput() override { SetOutputRouting(previous_); }
    RecordingOutput(const RecordingOutput&) = delete;
    RecordingOutput& operator=(const RecordingOutput&) = delete;

    std::vector<Line> Lines;
    std::vector<std::string> StatusTexts;
    struct Pane {
        std::string Text;
        TConnectionPicture Picture;
    };
    std::vector<Pane> Panes;

    // The texts of all recorded lines, in order.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> r;
        for (const Line& l : Lines)
            r.push_back(l.Text);
        return r;
    }

    void EchoActive(const std::string& text, TLineType kind) override { Add("EchoActive", text, kind); }
    void EchoActiveOnce(const std::string& text, TLineType kind) override
    {
        Add("EchoActiveOnce", text, kind);
    }
    void EchoStatus(TServer* s, const std::string& text, TLineType kind) override
    {
        Add("EchoStatus", text, kind, s);
    }
    void EchoStatusOnce(TServer* s, const std::string& text, TLineType kind) override
    {
        Add("EchoStatusOnce", text, kind, s);
    }
    void EchoChannels(TServer* s, const std::string& text, TLineType kind) override
    {
        Add("EchoChannels", text, kind, s);
    }
    void EchoChannelsOnce(TServer* s, const std::string& text, TLineType kind) override
    {
        Add("EchoChannelsOnce", text, kind, s);
    }
    // Answers false although the line was recorded, so a caller that acts on the result takes its
    // false branch.
    bool EchoTarget(const std::string& text, TLineType kind, const std::string& target,
                    TServer* s) override
    {
        Add("EchoTarget", text, kind, s, target);
        return false;
    }
    bool EchoNamedWindow(const std::string& text, TLineType kind, const std::string& target,
                         TServer* s) override
    {
        Add("EchoNamedWindow", text, kind, s, target);
        return false;
    }
    // The window is not recorded, so a test cannot tell from Lines which one was meant.
    void EchoWindow(TWindow*, const std::string& text, TLineType kind) override
    {
        Add("EchoWindow", text, kind);
    }
    void SetStatusText(const std::string& text) override { StatusTexts.push_back(text); }
    void SetConnectionPane(const std::string& text, TConnectionPicture picture) override
    {
        Panes.push_back(Pane{text, picture});
    }

private:
    void Add(const char* routine, const std::string& text, TLineType kind, TServer* s = nullptr,
             const std::string& target = {})
    {
        Lines.push_back(Line{routine, text, kind, s, target});
    }

    // Not owned; only handed back to SetOutputRouting.
    IOutputRouting* previous_;
};

} // namespace kvtest
