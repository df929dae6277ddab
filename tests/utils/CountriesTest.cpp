/*
 * Checks the lookups that turn a domain suffix or a country code into a country name, and the
 * phrase built from a host name. The lookup tests walk tables of inputs and expected texts, with
 * the input put in a trace so that a failure names its row. Another test reads the country table
 * itself and pins its size, order and code format, so a change to the data has to be made here as
 * well.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "utils/Countries.h"

// Case is ignored, and a suffix without an entry gives "Unknown Country", not an empty text. The
// cut explains the odd rows: "comx" becomes "com" and is found, "info" becomes "inf" and is not,
// and "dex" fits whole but has no entry.
TEST(Countries, DomainToCountry)
{
    struct Case {
        std::string Suffix;
        const char* Name;
    };
    const std::vector<Case> cases = {
        {"de", "Germany"},
        {"DE", "Germany"},
        {"De", "Germany"},
        {"com", "Commercial Domain"},
        {"COM", "Commercial Domain"},
        {"edu", "US Educational Institute"},
        {"mo", "Macau"},
        {"uk", "The United Kingdom"},
        {"gb", "The United Kingdom"},
        {"yu", "Yugoslavia"},
        {"ci", "Cote D'ivoire"},
        // Only the first three characters are compared.
        {"info", "Unknown Country"},
        {"comx", "Commercial Domain"},
        {"net.", "Network Domain"},
        {"dex", "Unknown Country"},
        {"d", "Unknown Country"},
        {"", "Unknown Country"},
        {"xx", "Unknown Country"},
        {".de", "Unknown Country"},
        // The text ends at its first NUL.
        {std::string("de\0x", 4), "Germany"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Suffix));
        // The output starts out filled, so a lookup that left it alone would fail the comparison.
        std::string name = "old";
        DomainToCountry(c.Suffix, name);
        EXPECT_EQ(name, c.Name);
    }
}

// DomainToCountry has a name for "com", but this lookup gives an empty name both for the generic
// domains and for unknown codes. The output is overwritten then too: "old" must become "".
TEST(Countries, CountryCodeToNameSkipsTheGenericDomains)
{
    struct Case {
        const char* Code;
        const char* Name;
    };
    const std::vector<Case> cases = {
        {"com", ""}, {"net", ""}, {"edu", ""},  {"de", "Germany"}, {"FR", "France"},
        {"us", "The United States"}, {"zw", "Zimbabwe"}, {"af", "Afghanistan"},
        {"info", ""}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        std::string name = "old";
        CountryCodeToName(c.Code, name);
        EXPECT_EQ(name, c.Name);
    }
}

TEST(Countries, DescribeHostOrigin)
{
    struct Case {
        const char* Host;
        const char* Text;
    };
    const std::vector<Case> cases = {
        {"p5089.dip.t-online.de", "from Germany"},
        {"host.example.DE", "from Germany"},
        {"box.isp.co.uk", "from The United Kingdom"},
        {"user.example.com", "using example.com"},
        {"a.b.c.example.net", "using example.net"},
        {"example.org", "using example.org"},
        {"localhost", "using localhost"},
        // The generic domains are no country.
        {"com", "using com"},
        {"de", "from Germany"},
        {"10.0.0.1", "using 0.1"},
        {"server.example.info", "using example.info"},
        {"host.example.", "using example."},
        {"", "using "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host);
        std::string text = "old";
        DescribeHostOrigin(c.Host, text);
        EXPECT_EQ(text, c.Text);
    }
}

TEST(Countries, TableLayout)
{
    // The 247 entries are 6 generic domains and 241 country codes.
    ASSERT_EQ(CountryTable.size(), 247u);
    const std::vector<std::string> generic = {"com", "net", "org", "mil", "gov", "edu"};
    ASSERT_EQ(GenericDomainCount, generic.size());
    for (size_t i = 0; i < generic.size(); ++i)
        EXPECT_EQ(CountryTable[i].Code, generic[i]) << i;

    std::set<std::string_view> codes;
    std::map<std::string_view, std::vector<std::string_view>> codesByName;
    for (size_t i = 0; i < CountryTable.size(); ++i) {
        const TCountryEntry& e = CountryTable[i];
        SCOPED_TRACE(std::string(e.Code));
        // insert returns false in its second member if the code is already in the set.
        EXPECT_TRUE(codes.insert(e.Code).second) << "duplicate code";
        EXPECT_FALSE(e.Name.empty());
        codesByName[e.Name].push_back(e.Code);
        if (i >= GenericDomainCount) {
            // This has to stop the test on failure, as the next check reads both characters.
            ASSERT_EQ(e.Code.size(), 2u);
            EXPECT_TRUE(e.Code[0] >= 'a' && e.Code[0] <= 'z' && e.Code[1] >= 'a' && e.Code[1] <= 'z');
        }
    }
    // One name is given twice: "uk" beside "gb".
    for (const auto& [name, list] : codesByName) {
        SCOPED_TRACE(std::string(name));
        // Codes were collected in table order, so the expected list also pins "gb" before "uk".
        if (name == "The United Kingdom")
            EXPECT_EQ(list, (std::vector<std::string_view>{"gb", "uk"}));
        else
            EXPECT_EQ(list.size(), 1u);
    }
    EXPECT_EQ(CountryTable[GenericDomainCount].Code, "af");
    EXPECT_EQ(CountryTable.back().Code, "zw");
    for (const char* old : {"tp", "fx", "yu"})
        EXPECT_TRUE(codes.count(old)) << old;
}

// The expected names keep the table's odd spellings, such as "U.s." and "(keeling)", so tidying
// one in the table fails here.
TEST(Countries, NamesAsWritten)
{
    struct Case {
        const char* Code;
        const char* Name;
    };
    const std::vector<Case> cases = {
        {"ba", "Bosnia and Herzegowina"},
        {"io", "The British Indian Ocean Territory"},
        {"cc", "Cocos (keeling) Islands"},
        {"cd", "The Democratic Republic of the Congo"},
        {"fk", "Falkland"},
        {"gw", "Guinea-bissau"},
        {"hm", "Heard and Mc Donald Islands"},
        {"va", "The Holy See: Vatican City State"},
        {"kp", "Democratic People's Republic of Korea"},
        {"la", "Lao"},
        {"sh", "Saint Helena"},
        {"vi", "The Virgin Islands: U.s."},
        {"fx", "Metropolitan France"},
        {"tp", "East Timor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        std::string name;
        CountryCodeToName(c.Code, name);
        EXPECT_EQ(name, c.Name);
    }
}
