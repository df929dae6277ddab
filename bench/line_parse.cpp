// Received server lines through the connection's cutting and parsing: a
// generated stream of busy-channel traffic (PRIVMSG, JOIN, PART, QUIT, MODE,
// NICK, numerics, long UTF-8 lines) fed in socket-sized reads. Prints lines
// and bytes per second, and the ratio to a baseline in the same process
// that only finds the line ends of the same stream.
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/IRCSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Counts what the connection hands on.
class CountingConnection : public TIRCSocket {
public:
    long Numerics = 0;
    long Commands = 0;
    size_t FieldBytes = 0;

    void NumericReceived(int, const std::string& params, const std::string&, const std::string&) override
    {
        ++Numerics;
        FieldBytes += params.size();
    }
    void CommandReceived(int, const std::string& params, const std::string&, const std::string&,
                         const std::string&) override
    {
        ++Commands;
        FieldBytes += params.size() + LineFields[2].size();
    }
};

struct Stream {
    std::string Bytes;
    long Lines = 0;
};

// Deterministic traffic: mostly channel messages, some joins, parts,
// quits, mode and nick changes, numerics of a WHO and a NAMES reply, and
// now and then a line at the length limit.
Stream MakeStream(size_t targetBytes)
{
    static const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy",
                                        "dog", "kelvarn", "server", "channel", "hello", "again",
                                        "\xC3\xA9t\xC3\xA9", "na\xC3\xAFve", "\xE2\x82\xAC\x35"};
    constexpr int wordCount = sizeof(words) / sizeof(words[0]);
    Stream s;
    s.Bytes.reserve(targetBytes + 1024);
    uint32_t seed = 20240601;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto nick = [&](uint32_t i) { return "user" + std::to_string(i % 5000); };
    auto prefix = [&](uint32_t i) {
        return ":" + nick(i) + "!~ident" + std::to_string(i % 97) + "@host-" + std::to_string(i % 251) +
               ".dsl.example.net";
    };
    auto text = [&](int words_) {
        std::string t;
        for (int w = 0; w < words_; ++w) {
            if (w)
                t += ' ';
            t += words[next(wordCount)];
        }
        return t;
    };
    while (s.Bytes.size() < targetBytes) {
        const uint32_t who = next(100000);
        const uint32_t kind = next(100);
        std::string line;
        if (kind < 60)
            line = prefix(who) + " PRIVMSG #kelvarn :" + text(4 + int(next(14)));
        else if (kind < 66)
            line = prefix(who) + " JOIN :#kelvarn";
        else if (kind < 70)
            line = prefix(who) + " PART #kelvarn :" + text(3);
        else if (kind < 73)
            line = prefix(who) + " QUIT :Quit: " + text(2);
        else if (kind < 77)
            line = prefix(who) + " MODE #kelvarn +ov " + nick(who + 1) + " " + nick(who + 2);
        else if (kind < 79)
            line = prefix(who) + " NICK :" + nick(who + 7);
        else if (kind < 82)
            line = prefix(who) + " NOTICE #kelvarn :" + text(6);
        else if (kind < 90)
            line = ":irc.example.net 352 me #kelvarn ~ident host.example.net irc.example.net " + nick(who) +
                   " H :0 Real Name " + std::to_string(who);
        else if (kind < 96) {
            line = ":irc.example.net 353 me = #kelvarn :";
            for (int n = 0; n < 30; ++n)
                line += (n ? " " : "") + std::string(n % 7 == 0 ? "@" : "") + nick(who + uint32_t(n));
        } else if (kind < 98)
            line = "PING :irc.example.net";
        else {
            // A long line: a message longer than the 512-byte limit.
            line = prefix(who) + " PRIVMSG #kelvarn :";
            while (line.size() < 700)
                line += text(8) + " ";
        }
        s.Bytes += line;
        s.Bytes += "\r\n";
        ++s.Lines;
    }
    return s;
}

// Feeds the stream in reads of ChunkSize bytes; returns the seconds taken.
double FeedConnection(const Stream& s, size_t chunkSize, CountingConnection& c)
{
    const auto t0 = Clock::now();
    for (size_t at = 0; at < s.Bytes.size(); at += chunkSize)
        c.ReceiveText(std::string_view(s.Bytes).substr(at, chunkSize));
    return Seconds(Clock::now() - t0);
}

// The least any cutter does: find each line end and copy the line out.
double FeedBaseline(const Stream& s, size_t chunkSize, long& lines)
{
    const auto t0 = Clock::now();
    std::string pending;
    std::string line;
    for (size_t at = 0; at < s.Bytes.size(); at += chunkSize) {
        pending.append(std::string_view(s.Bytes).substr(at, chunkSize));
        size_t start = 0;
        for (;;) {
            const void* lf = std::memchr(pending.data() + start, '\n', pending.size() - start);
            if (!lf)
                break;
            const size_t end = size_t(static_cast<const char*>(lf) - pending.data());
            line.assign(pending, start, end - start);
            lines += !line.empty();
            start = end + 1;
        }
        pending.erase(0, start);
    }
    return Seconds(Clock::now() - t0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // numerics pump the event loop once each
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const Stream s = MakeStream(megabytes << 20);
    const double mb = double(s.Bytes.size()) / (1 << 20);
    std::printf("stream: %ld lines, %.1f MiB\n", s.Lines, mb);

    for (size_t chunk : {size_t(1460), size_t(16384)}) {
        long baseLines = 0;
        const double base = FeedBaseline(s, chunk, baseLines);
        CountingConnection c;
        const double t = FeedConnection(s, chunk, c);
        const long handed = c.Numerics + c.Commands;
        if (handed != s.Lines || baseLines != s.Lines) {
            std::fprintf(stderr, "lines lost: %ld handed on, %ld found by the baseline, %ld sent\n", handed,
                         baseLines, s.Lines);
            return 1;
        }
        std::printf("reads of %5zu bytes: %10.0f lines/s %8.1f MiB/s  (baseline %10.0f lines/s, "
                    "%.1fx its time)\n",
                    chunk, double(s.Lines) / t, mb / t, double(s.Lines) / base, t / base);
    }
    return 0;
}
