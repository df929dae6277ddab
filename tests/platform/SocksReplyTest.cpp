// The SOCKS replies read without a socket, over a table of raw replies.
#include "platform/SocksReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WSocket.h"

namespace {

using platform::ReadSocksReply;
using platform::TSocksStage;
using platform::TSocksStep;

// Takes the length from the list, because a literal with zero bytes would end at the first of them
// when made into a string.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s += char(c);
    return s;
}

// Each row gives the bytes received so far at one stage and the step they must lead to.
TEST(SocksReply, RepliesOfEachStage)
{
    struct Case {
        const char* Name;
        TSocksStage Stage;
        std::string In;
        // Whether a login is offered: the same reply {5, 2} goes on with it and fails without it.
        bool Auth;
        TSocksStep::TKind Kind;
        // Counts the bytes of the reply alone, so data behind it is left for the caller: 8 of the
        // 12 bytes in the first row. It is 0 when more is needed or the step failed.
        size_t Consumed;
        // The expected error in rows that fail, the expected method in the others.
        int ErrorOrMethod;
    };
    // 4 bytes of header, 4 of address and 2 of port make 10; the port is 0x1A0B, or 6667.
    const std::string v5ok = Bytes({5, 0, 0, 1, 10, 0, 0, 1, 0x1A, 0x0B});
    // The 4 after the address type is the length of the name, so the reply takes 4 + 1 + 4 + 2 =
    // 11 bytes.
    const std::string v5name = Bytes({5, 0, 0, 3, 4}) + "host" + Bytes({0, 80});
    // The IPv6 row takes 4 + 16 + 2 = 22 bytes. A success cut to 8 bytes has to wait for its port,
    // but a refusal fails after two bytes, without waiting for an address.
    const std::vector<Case> cases = {
        {"4 granted, data behind it", TSocksStage::V4Reply, Bytes({0, 90, 0, 0, 0, 0, 0, 0}) + "PING",
         false, TSocksStep::Connected, 8, 0},
        {"4 granted with version 4", TSocksStage::V4Reply, Bytes({4, 90, 0, 0, 0, 0, 0, 0}), false,
         TSocksStep::Connected, 8, 0},
        {"4 half a reply", TSocksStage::V4Reply, Bytes({0, 90, 0}), false, TSocksStep::NeedMore, 0, 0},
        {"4 rejected", TSocksStage::V4Reply, Bytes({0, 91, 0, 0, 0, 0, 0, 0}), false, TSocksStep::Failed,
         0, platform::socksRejectedOrFailed},
        {"4 identd unreachable", TSocksStage::V4Reply, Bytes({0, 92, 0, 0, 0, 0, 0, 0}), false,
         TSocksStep::Failed, 0, platform::socksIdentdUnreachable},
        {"4 bad version", TSocksStage::V4Reply, Bytes({5, 90, 0, 0, 0, 0, 0, 0}), false,
         TSocksStep::Failed, 0, platform::socksVersionError},
        {"4 unknown code", TSocksStage::V4Reply, Bytes({0, 1, 0, 0, 0, 0, 0, 0}), false,
         TSocksStep::Failed, 0, platform::socksProtocolError},
        {"5 no authentication", TSocksStage::V5Method, Bytes({5, 0}), false, TSocksStep::Next, 2, 0},
        {"5 password asked and offered", TSocksStage::V5Method, Bytes({5, 2}), true, TSocksStep::Next, 2, 2},
        {"5 password asked, not offered", TSocksStage::V5Method, Bytes({5, 2}), false, TSocksStep::Failed,
         0, platform::socksAuthMethodError},
        {"5 no acceptable method", TSocksStage::V5Method, Bytes({5, 0xFF}), true, TSocksStep::Failed, 0,
         platform::socksAuthMethodError},
        {"5 method of another version", TSocksStage::V5Method, Bytes({4, 0}), false, TSocksStep::Failed, 0,
         platform::socksVersionError},
        {"5 one byte", TSocksStage::V5Method, Bytes({5}), false, TSocksStep::NeedMore, 0, 0},
        {"5 login accepted", TSocksStage::V5Auth, Bytes({1, 0}), true, TSocksStep::Next, 2, 0},
        {"5 login refused", TSocksStage::V5Auth, Bytes({1, 1}), true, TSocksStep::Failed, 0,
         platform::socksAuthenticationFailed},
        {"5 connected by address", TSocksStage::V5Reply, v5ok + "x", false, TSocksStep::Connected, 10, 0},
        {"5 connected by name", TSocksStage::V5Reply, v5name, false, TSocksStep::Connected, 11, 0},
        {"5 connected by IPv6", TSocksStage::V5Reply, Bytes({5, 0, 0, 4}) + std::string(18, '\0'), false,
         TSocksStep::Connected, 22, 0},
        {"5 reply without its port", TSocksStage::V5Reply, v5ok.substr(0, 8), false, TSocksStep::NeedMore, 0,
         0},
        {"5 refused before the address", TSocksStage::V5Reply, Bytes({5, 5}), false, TSocksStep::Failed, 0,
         platform::socksConnectionRefused},
        {"5 unknown refusal", TSocksStage::V5Reply, Bytes({5, 9}), false, TSocksStep::Failed, 0,
         platform::socksProtocolError},
        {"5 unknown address type", TSocksStage::V5Reply, Bytes({5, 0, 0, 7, 0}), false, TSocksStep::Failed,
         0, platform::socksProtocolError},
        {"no negotiation", TSocksStage::None, "abc", false, TSocksStep::NeedMore, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const TSocksStep step = ReadSocksReply(k.Stage, k.In, k.Auth);
        EXPECT_EQ(step.Kind, k.Kind);
        EXPECT_EQ(step.Consumed, k.Consumed);
        // A failure must also carry a text, whose wording is left open here.
        if (k.Kind == TSocksStep::Failed) {
            EXPECT_EQ(step.Error, k.ErrorOrMethod);
            EXPECT_FALSE(step.Text.empty());
        } else {
            // Only the row that chooses the password method expects 2; all other steps that did
            // not fail must leave 0.
            EXPECT_EQ(step.Method, k.ErrorOrMethod);
        }
    }
}

} // namespace
