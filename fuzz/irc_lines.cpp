// Received bytes, cut into lines and parsed: the input is fed in pieces of
// the sizes its first bytes give; every parsed field stays within its
// limits and the pending text stays bounded.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/IRCSocket.h"

using fuzz::Check;

namespace {

class ParsedLines : public TIRCSocket {
public:
    void NumericReceived(int Numeric, const std::string& Params, const std::string& Nick,
                         const std::string& UserHost) override
    {
        Check(Numeric >= 0);
        CheckFields(Params, Nick, UserHost);
    }
    void CommandReceived(int Index, const std::string& Params, const std::string& Nick,
                         const std::string& UserHost, const std::string& Command) override
    {
        Check(Index >= 0 && Index < IRCCommandCount && Command == IRCCommandNames[Index]);
        CheckFields(Params, Nick, UserHost);
    }

private:
    void CheckFields(const std::string& Params, const std::string& Nick, const std::string& UserHost)
    {
        Check(Params.size() <= MaxLineText);
        Check(LineFields.Count() == LineFieldCount);
        // A line never holds the line feed that ended it.
        for (const std::string& s : {Params, Nick, UserHost})
            Check(s.find('\n') == std::string::npos);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t pieces = data[0] % 8 + 1;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    {
        ParsedLines lines;
        for (size_t k = 0; k < pieces && !rest.empty(); ++k) {
            const size_t n = k + 1 == pieces ? rest.size() : std::min(rest.size(), size_t(rest[0] & 0x7F) + 1);
            lines.ReceiveText(rest.substr(0, n));
            rest.remove_prefix(n);
            Check(lines.Buffer().size() <= MaxPendingText);
        }
    }
    // The connection's socket is freed from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
