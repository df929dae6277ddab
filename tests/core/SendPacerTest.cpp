// The pacing of the lines a session sends of its own accord: a burst goes
// at once, the rest wait and go in order as the window allows, nothing is
// lost, and a cleared pacer drops what waits. Real time on the real clock;
// no verdict depends on how fast the calls run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RateLimit.h"
#include "core/SendPacer.h"
#include "support/TestEnvironment.h"

namespace {

TEST(SendPacer, LinesPastTheBurstWaitAndGoInOrder)
{
    std::vector<std::string> sent;
    TSendPacer pacer([&](const std::string& Line) { sent.push_back(Line); });
    std::vector<std::string> lines;
    for (int i = 0; i < TSendPacer::Burst + 3; ++i)
        lines.push_back("WHO n" + std::to_string(i));
    const int64_t start = SteadyNowMs();
    for (const std::string& l : lines)
        pacer.Send(l);
    const int64_t took = SteadyNowMs() - start;
    EXPECT_GE(sent.size(), size_t(TSendPacer::Burst));
    EXPECT_LE(sent.size(), size_t(TSendPacer::Burst * (took / TSendPacer::WindowMs + 1)));
    EXPECT_EQ(sent.size() + pacer.Waiting(), lines.size());
    ASSERT_TRUE(kvtest::WaitFor([&] { return sent.size() == lines.size(); }, 120000)) << sent.size();
    EXPECT_EQ(sent, lines);
    EXPECT_EQ(pacer.Waiting(), 0u);

    for (const std::string& l : lines)
        pacer.Send(l);
    pacer.Clear();
    EXPECT_EQ(pacer.Waiting(), 0u);
}

} // namespace
