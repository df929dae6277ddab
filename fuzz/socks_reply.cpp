// The replies of a SOCKS server, read step by step as the socket reads
// them: the first byte picks SOCKS 4 or 5 and whether a password was
// offered, the second the size of the pieces the rest arrives in. Every
// step takes no more than it was given, a reply never needs more than the
// longest reply, and a failure carries a SOCKS error number and a text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/SocksReply.h"
#include "platform/WSocket.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::TSocksStage;
    using platform::TSocksStep;
    if (size < 2)
        return 0;
    const bool v5 = data[0] & 1;
    const bool auth = data[0] & 2;
    const size_t piece = data[1] % 16 + 1;
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    TSocksStage stage = v5 ? TSocksStage::V5Method : TSocksStage::V4Reply;
    std::string in;
    while (!rest.empty()) {
        const size_t n = std::min(piece, rest.size());
        in.append(rest.substr(0, n));
        rest.remove_prefix(n);
        for (;;) {
            const TSocksStep step = platform::ReadSocksReply(stage, in, auth);
            Check(step.Consumed <= in.size());
            if (step.Kind == TSocksStep::NeedMore) {
                Check(step.Consumed == 0 && in.size() < platform::MaxSocksReply);
                break;
            }
            if (step.Kind == TSocksStep::Failed) {
                Check(step.Error >= platform::socksProtocolError && step.Error <= 20017);
                Check(!step.Text.empty());
                return 0;
            }
            if (step.Kind == TSocksStep::Connected) {
                if (stage == TSocksStage::V4Reply)
                    Check(step.Consumed == 8);
                else
                    Check(stage == TSocksStage::V5Reply && step.Consumed >= 7 &&
                          step.Consumed <= platform::MaxSocksReply);
                return 0; // the rest belongs to the peer
            }
            // Next: only SOCKS 5 has steps before its reply.
            Check(stage == TSocksStage::V5Method || stage == TSocksStage::V5Auth);
            Check(step.Consumed == 2);
            if (stage == TSocksStage::V5Method) {
                Check(step.Method == 0 || (step.Method == 2 && auth));
                stage = step.Method == 2 ? TSocksStage::V5Auth : TSocksStage::V5Reply;
            } else {
                stage = TSocksStage::V5Reply;
            }
            in.erase(0, step.Consumed);
        }
    }
    return 0;
}
