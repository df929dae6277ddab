// The pacing of the lines a session sends of its own accord (the queries
// after joins, the joins it restores at logon): at most Burst within any
// WindowMs milliseconds go out at once; the others wait, in order, and go
// as the window allows. A server that forces thousands of joins on the
// client cannot make it flood itself off the server.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QTimer;
class TServer;

class TSendPacer {
public:
    static constexpr int Burst = 5;
    static constexpr int64_t WindowMs = 10000;

    // Send writes one line to the connection.
    explicit TSendPacer(std::function<void(const std::string&)> Send);
    ~TSendPacer();
    TSendPacer(const TSendPacer&) = delete;
    TSendPacer& operator=(const TSendPacer&) = delete;

    // Line goes out now when the window allows and nothing waits, else
    // after the lines that wait.
    void Send(const std::string& Line);
    // Drops the waiting lines (the connection they were for has ended).
    void Clear();
    size_t Waiting() const { return waiting_.size(); }

private:
    void Drain();

    std::function<void(const std::string&)> send_;
    std::deque<int64_t> sentAt_; // the monotonic times of the lines of the window
    std::deque<std::string> waiting_;
    std::unique_ptr<QTimer> timer_;
};

// The pacer of the session's own lines, made at the first use and freed
// with the session (FreeOwnLines).
TSendPacer& OwnLinesOf(TServer& Server);
// The pacer of the session while it has one; else null.
TSendPacer* FindOwnLines(const TServer& Server);
void FreeOwnLines(const TServer& Server);
// Line through the session's pacer.
void SendOwnLine(TServer& Server, const std::string& Line);

// Name can be joined again by the client of its own accord: one channel
// (no blank, ",", BEL or line break in it) and not "0", which leaves
// every channel.
bool IsJoinableChannel(std::string_view Name);
