/*
 * Checks how version texts are split into parts, that the build reports the project's own version,
 * and that message texts take their inserts. ProjectFileVersion reads the expected version from
 * the top-level CMakeLists.txt, so the build test follows a version change without an edit here.
 * The other tests work on literal texts and need no file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/System.h"
#include "utils/ExtFuncs.h"
#include "utils/Version.h"

namespace {

// The VERSION of the top-level project() call, padded to four parts with 0.
std::string ProjectFileVersion()
{
    std::ifstream f(std::string(KV_FIXTURES_DIR) + "/../../CMakeLists.txt");
    std::stringstream text;
    text << f.rdbuf();
    std::smatch m;
    const std::string s = text.str();
    // A file that could not be opened leaves s empty, so the search fails here as well, and the
    // empty result stops BuildCarriesTheProjectVersion at its first assertion.
    if (!std::regex_search(s, m, std::regex(R"(project\s*\(\s*Kelvarn\s+VERSION\s+([0-9.]+))")))
        return {};
    std::string version = m[1];
    int parts = 1 + int(std::count(version.begin(), version.end(), '.'));
    for (; parts < 4; ++parts)
        version += ".0";
    return version;
}

} // namespace

TEST(Version, NoVersionGivesOneDotZero)
{
    EXPECT_EQ(FileVersionOf(""), "1.0.0.0");
    EXPECT_EQ(FileVersionOf("2.3.4.5"), "2.3.4.5");
    const std::string none = FileVersionOf("");
    EXPECT_EQ(VersionPart(none, 0), "1");
    EXPECT_EQ(VersionPart(none, 1), "0");
    EXPECT_EQ(VersionPart(none, 2), "0");
    EXPECT_EQ(VersionPart(none, 3), "0");
}

TEST(Version, PartsOfAVersionText)
{
    struct Case {
        const char* Text;
        std::vector<std::string> Parts;
    };
    const std::vector<Case> cases = {
        {"1.40.0.1013", {"1", "40", "0", "1013"}},
        {"0.1.0.0", {"0", "1", "0", "0"}},
        // Parts are texts as they stand.
        {"1..x.", {"1", "", "x", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(VersionPart(c.Text, i), c.Parts[size_t(i)]) << i;
        // Four parts have the indices 0 to 3, so 4 is the first one past the end. "1..x." also has
        // four, since its three dots separate 1, an empty text, x and another empty text.
        EXPECT_THROW(VersionPart(c.Text, 4), rtl::EStringListError);
    }
}

TEST(Version, MissingPartRaisesTheListIndexError)
{
    // A version resource without the string gives the empty text: one empty part.
    EXPECT_EQ(VersionPart("", 0), "");
    EXPECT_THROW(VersionPart("", 1), rtl::EStringListError);
    EXPECT_EQ(VersionPart("1.2", 1), "2");
    // Caught by hand because the message is checked too: it has to carry the index that was asked
    // for.
    try {
        VersionPart("1.2", 2);
        FAIL() << "no exception";
    } catch (const rtl::EStringListError& e) {
        EXPECT_EQ(e.Message, "List index out of bounds (2)");
    }
    EXPECT_THROW(VersionPart("1.2.3.4", -1), rtl::EStringListError);
}

TEST(Version, BuildCarriesTheProjectVersion)
{
    const std::string expected = ProjectFileVersion();
    ASSERT_FALSE(expected.empty()) << "no project version in the top-level CMakeLists.txt";
    EXPECT_EQ(GetFileVersion(), expected);
    std::vector<std::string> parts;
    std::stringstream ss(expected);
    for (std::string p; std::getline(ss, p, '.');)
        parts.push_back(p);
    // The parts are read by index below, so a wrong count has to end the test before that.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(GetVersionMajor(), parts[0]);
    EXPECT_EQ(GetVersionMinor(), parts[1]);
    EXPECT_EQ(GetVersionRelease(), parts[2]);
    EXPECT_EQ(GetVersionBuild(), parts[3]);
}

TEST(Version, MessageTextsAndTheirInserts)
{
    struct Case {
        const std::string& Text;
        std::vector<std::string> Args;
        const char* Shown;
    };
    // Args fill the inserts in order: for SConnectingTo the server comes first and the port
    // second, which gives "irc.example.net (6667)".
    const std::vector<Case> cases = {
        {SStatusCaption, {}, "Status"},
        {SStatusLoggedOn, {"Kel [+i]", "irc.example.net"}, "Status: Kel [+i] on irc.example.net"},
        {SConnectingTo, {"irc.example.net", "6667"}, "* Connecting to irc.example.net (6667)"},
        {SWhoisIs, {"Kel", "kel@host.de * Real Name"}, "Kel is kel@host.de * Real Name"},
        {SWhowasWas, {"Kel", "kel@host.de * Real Name"}, "Kel was kel@host.de * Real Name"},
        {SWhoisOn, {"Kel", "@#a +#b"}, "Kel is on @#a +#b"},
        {SWhoisUsing, {"Kel", "irc.example.net"}, "Kel using irc.example.net"},
        {SNowTalkingIn, {"#kelvarn"}, "* Now talking in #kelvarn"},
        {SRejoined, {"#kelvarn"}, "* Rejoined #kelvarn"},
        {SAttemptingRejoin, {}, "* Attempting to rejoin..."},
        // An insert holding "%2" is not expanded again.
        {SConnectingTo, {"%2", "6667"}, "* Connecting to %2 (6667)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        EXPECT_EQ(FormatMessageText(c.Text, c.Args), c.Shown);
    }
}
