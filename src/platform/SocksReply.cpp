/*
 * Decodes one server reply per call from a buffer the caller keeps. Nothing is remembered between
 * calls: a reply that is still incomplete gives a default step (NeedMore), and the same bytes are
 * read again from the start once more have come. ReadSocksReply checks the length before it
 * touches a byte, then answers through Took for an accepted reply and through Fail or V5Refusal
 * for a refused one. TWSocket::Impl::ProcessSocks removes the Consumed bytes and sends the next
 * request, or keeps what follows them as the peer's first data.
 */
#include "platform/SocksReply.h"

#include "platform/WSocket.h"

namespace platform {

namespace {

TSocksStep Fail(int error, const char* text)
{
    TSocksStep s;
    s.Kind = TSocksStep::Failed;
    s.Error = error;
    s.Text = text;
    return s;
}

TSocksStep Took(TSocksStep::TKind kind, size_t consumed, int method = 0)
{
    TSocksStep s;
    s.Kind = kind;
    s.Consumed = consumed;
    s.Method = method;
    return s;
}

TSocksStep V5Refusal(int rep)
{
    switch (rep) {
    case 1: return Fail(socksGeneralFailure, "General SOCKS server failure");
    case 2: return Fail(socksConnectionNotAllowed, "Connection not allowed by ruleset");
    case 3: return Fail(socksNetworkUnreachable, "Network unreachable");
    case 4: return Fail(socksHostUnreachable, "Host unreachable");
    case 5: return Fail(socksConnectionRefused, "Connection refused");
    case 6: return Fail(socksTtlExpired, "TTL expired");
    case 7: return Fail(socksUnknownCommand, "Command not supported");
    case 8: return Fail(socksUnknownAddressType, "Address type not supported");
    default: return Fail(socksProtocolError, "Unknown SOCKS reply");
    }
}

} // namespace

TSocksStep ReadSocksReply(TSocksStage Stage, std::string_view Bytes, bool AuthOffered)
{
    // Does no bounds check, so each use must follow a size test. The cast keeps 0xFF at 255 where
    // a signed char would give -1.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(Bytes[i]); };
    switch (Stage) {
    case TSocksStage::None:
        return {};
    case TSocksStage::V4Reply: {
        if (Bytes.size() < 8)
            return {};
        const int vn = byte(0), cd = byte(1);
        if (vn != 0 && vn != 4)
            return Fail(socksVersionError, "Unexpected SOCKS reply version");
        switch (cd) {
        case 90: return Took(TSocksStep::Connected, 8);
        case 91: return Fail(socksRejectedOrFailed, "Request rejected or failed");
        case 92:
            return Fail(socksIdentdUnreachable,
                        "Request rejected because the SOCKS server cannot reach the client's identd");
        case 93:
            return Fail(socksIdentdMismatch, "Request rejected because identd reports a different user id");
        default: return Fail(socksProtocolError, "Unknown SOCKS reply");
        }
    }
    case TSocksStage::V5Method: {
        if (Bytes.size() < 2)
            return {};
        if (byte(0) != 5)
            return Fail(socksVersionError, "Unexpected SOCKS reply version");
        const int method = byte(1);
        // Method 2 counts only if the greeting offered it; any other value, 255 included, fails.
        if (method == 0 || (method == 2 && AuthOffered))
            return Took(TSocksStep::Next, 2, method);
        return Fail(socksAuthMethodError, "No acceptable SOCKS authentication method");
    }
    case TSocksStage::V5Auth:
        if (Bytes.size() < 2)
            return {};
        if (byte(1) != 0)
            return Fail(socksAuthenticationFailed, "SOCKS authentication failed");
        return Took(TSocksStep::Next, 2);
    case TSocksStage::V5Reply: {
        if (Bytes.size() < 2)
            return {};
        if (byte(0) != 5)
            return Fail(socksVersionError, "Unexpected SOCKS reply version");
        // A refusal is settled on two bytes, so a server that sends no more still gets its own
        // error reported.
        if (byte(1) != 0)
            return V5Refusal(byte(1));
        // Byte 4 is the length of a type 3 name, so five bytes must be there before the size can
        // be worked out.
        if (Bytes.size() < 5)
            return {};
        size_t need = 0;
        switch (byte(3)) {
        case 1: need = 4 + 4 + 2; break;
        case 4: need = 4 + 16 + 2; break;
        // A 9-byte name needs 4 + 1 + 9 + 2 = 16 bytes; if 20 have come, Consumed is 16 and the
        // last 4 belong to the peer.
        case 3: need = 4 + 1 + size_t(byte(4)) + 2; break;
        default: return Fail(socksProtocolError, "Unknown address type in the SOCKS reply");
        }
        if (Bytes.size() < need)
            return {};
        return Took(TSocksStep::Connected, need);
    }
    }
    return {};
}

} // namespace platform
