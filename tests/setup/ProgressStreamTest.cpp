// The progress stream on real files: pieces of at most 8192 bytes, a
// report after each, the sum of what moved.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vector>

#include "setup/fileload.h"

TEST(ProgressStream, MovesInPiecesAndReportsAfterEach)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("f").toStdString();
    struct Case {
        int64_t size;
        std::vector<int64_t> positions;
    };
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {8192, {8192}},
        {8193, {8192, 8193}},
        {20000, {8192, 16384, 20000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::vector<char> data(size_t(c.size), 'x');
        std::vector<int64_t> seen;
        {
            ProgressStream out(file, rtl::fmCreate);
            out.OnProgress = [&](ProgressStream& s) { seen.push_back(s.Position()); };
            EXPECT_EQ(out.Write(data.data(), c.size), c.size);
        }
        EXPECT_EQ(seen, c.positions);
        seen.clear();
        std::vector<char> back(size_t(c.size) + 100);
        ProgressStream in(file, rtl::fmOpenRead);
        in.OnProgress = [&](ProgressStream& s) { seen.push_back(s.Position()); };
        // Asked for more than there is: the sum of what the pieces read.
        EXPECT_EQ(in.Read(back.data(), int64_t(back.size())), c.size);
        EXPECT_EQ(seen.back(), c.size);
    }
}
