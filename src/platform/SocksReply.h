// The replies of a SOCKS 4 or 5 server, read without a socket: given the
// step of the negotiation and the bytes received so far, says whether more
// are needed, which step follows, how the negotiation failed, or that the
// way is open (and how many bytes the reply took; the rest is the peer's).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The reply awaited.
enum class TSocksStage {
    None,     // no negotiation
    V4Reply,  // the reply to a SOCKS 4 or 4a CONNECT
    V5Method, // the method a SOCKS 5 server chose
    V5Auth,   // the answer to the user code and password
    V5Reply,  // the reply to a SOCKS 5 CONNECT
};

struct TSocksStep {
    enum TKind { NeedMore, Next, Failed, Connected };
    TKind Kind = NeedMore;
    // Bytes the reply took from the start of the input (0 for NeedMore).
    size_t Consumed = 0;
    // V5Method: the method chosen, 0 (none) or 2 (user code and password).
    int Method = 0;
    // Failed: one of the SOCKS error numbers and its text.
    int Error = 0;
    std::string Text;
};

// The longest reply of any stage (a SOCKS 5 reply with a 255-byte name).
constexpr size_t MaxSocksReply = 4 + 1 + 255 + 2;

// Reads the reply of Stage at the start of Bytes. AuthOffered: the greeting
// offered user code and password (method 2 is then acceptable).
TSocksStep ReadSocksReply(TSocksStage Stage, std::string_view Bytes, bool AuthOffered);

} // namespace platform
