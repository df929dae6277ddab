// The handbook's command section against the command table: every built-in
// command has its entry, and the usage line a command prints when typed
// without its arguments is the one the handbook shows.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "ScriptedServer.h"
#include "SessionNetSupport.h"
#include "core/ServerList.h"

namespace {

// The usage line of each entry, by command name.
std::map<std::string, std::string> HandbookEntries(std::vector<std::string>& names)
{
    QFile file(KV_DATA_DIR "/help/kelvarn.html");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    std::map<std::string, std::string> r;
    static const QRegularExpression entry(QStringLiteral(R"re(<dt id="cmd-([a-z]+)"><code>([^<]*)</code></dt>)re"));
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString usage = m.captured(2);
        usage.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
        names.push_back(m.captured(1).toStdString());
        r[names.back()] = usage.toStdString();
    }
    return r;
}

TEST(Handbook, EveryBuiltInCommandHasOneEntryAndNoOtherIsListed)
{
    std::vector<std::string> listed;
    const std::map<std::string, std::string> entries = HandbookEntries(listed);
    std::set<std::string> table;
    for (const TBuiltInCommand& c : BuiltInCommands()) {
        table.insert(c.Name);
        EXPECT_EQ(entries.count(c.Name), 1u) << "no handbook entry for /" << c.Name;
    }
    EXPECT_EQ(listed.size(), entries.size()) << "a command listed twice";
    for (const auto& [name, usage] : entries) {
        EXPECT_TRUE(table.count(name)) << "the handbook lists /" << name << ", which is no command";
        EXPECT_EQ(usage.rfind("/", 0), 0u) << name << ": " << usage;
    }
}

bool IsBuiltIn(const std::string& name)
{
    for (const TBuiltInCommand& c : BuiltInCommands())
        if (c.Name == name)
            return true;
    return false;
}

class HandbookUsage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(irc_.Start()); }

    kvtest::WindowOutput output_;
    kvtest::RecordingWindows windows_;
    kvtest::ScriptedServer irc_;
    std::unique_ptr<kvtest::TempProfile> profile_;
    TServerList list_;
};

TEST_F(HandbookUsage, TheUsageLineOfEachCommandIsTheHandbooks)
{
    profile_ = std::make_unique<kvtest::TempProfile>(kvtest::ProfileText(irc_.Port(), ""));
    auto* s = new kvtest::RecordingServer(&list_);
    s->SetProfile(&profile_->Profile);
    s->Port = profile_->Profile.Port();
    s->Connect();
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kvtest::kNetTimeout));
    windows_.Active = s;
    windows_.LastChat = {TChatKind::Channel, "#kv", s};

    std::vector<std::string> listed;
    const std::map<std::string, std::string> entries = HandbookEntries(listed);
    // These end the session or the program when typed alone.
    const std::set<std::string> ending = {"quit", "exit", "disconnect", "abort"};
    int compared = 0;
    for (const TBuiltInCommand& c : BuiltInCommands()) {
        if (ending.count(c.Name) || !entries.count(c.Name))
            continue;
        SCOPED_TRACE(c.Name);
        const kvtest::Typed got = kvtest::RunTyped(s, output_, std::string("/") + c.Name);
        for (const kvtest::ShownLine& line : got.Shown) {
            if (line.Text.rfind("* /", 0) != 0)
                continue;
            // The arguments as printed; a command may print the name of the
            // one it stands for ("/wi" prints "/whois ...").
            const std::string printed = line.Text.substr(2), shown = entries.at(c.Name);
            EXPECT_EQ(printed.substr(printed.find(' ')), shown.substr(shown.find(' '))) << shown;
            const std::string word = printed.substr(1, printed.find(' ') - 1);
            EXPECT_TRUE(word == c.Name || word.find('|') != std::string::npos || IsBuiltIn(word))
                << printed;
            ++compared;
        }
    }
    // Most commands print their usage when typed alone.
    EXPECT_GE(compared, 40);
    EXPECT_TRUE(s->IsLoggedOn());
}

} // namespace
