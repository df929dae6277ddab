// Console log files, byte for byte, and the time stamps of logs and rows.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "rtl/SysUtils.h"
#include "support/TestFiles.h"
#include "ui/ConsoleTestSupport.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"

using consoletest::TPlainConsole;
using kvtest::ReadBytes;

namespace {

// Drives a console's log through real files and compares the bytes. A test names the log file,
// adds lines, then clears the name or frees the console, which writes the closing line; only after
// that is the file complete enough to read. Body checks the dated first and last lines by pattern,
// as their text changes from run to run, and returns what lies between for an exact comparison.
// Time stamps are compared with the clock read before and after the line is added.
const std::regex StartLine(R"("Session Start: "[A-Z][a-z]{2} [A-Z][a-z]{2} +\d{1,2} \d\d:\d\d:\d\d \d{4}\r\n)");
// The double quotes are part of the logged text. One or more spaces may stand before the day, so
// both "Jan  5" and "Jan 15" match.
const std::regex CloseLine(R"("Session Close: "[A-Z][a-z]{2} [A-Z][a-z]{2} +\d{1,2} \d\d:\d\d:\d\d \d{4}\r\n)");

// The lines of a log between its opening and closing lines; fails the test
// when those are not in place.
std::string Body(const std::string& log)
{
    // The opening line ends at the first CR LF, while the closing line is searched from the end,
    // so text between them that looks like a session line is kept in the result.
    const size_t first = log.find("\r\n");
    const size_t last = log.rfind("\"Session Close: ");
    // Also keeps the length computed at the end from wrapping round: size_t is unsigned, and a
    // closing line before the first line end would give a huge count.
    if (first == std::string::npos || last == std::string::npos || last < first) {
        // ADD_FAILURE records the failure without leaving the function, so a value still has to be
        // returned.
        ADD_FAILURE() << "no session lines in " << log;
        return {};
    }
    // regex_match must cover the whole string, so the two bytes of the line end are included.
    EXPECT_TRUE(std::regex_match(log.substr(0, first + 2), StartLine)) << log;
    // Runs to the end of the file, so anything written after the closing line fails the match.
    EXPECT_TRUE(std::regex_match(log.substr(last), CloseLine)) << log;
    return log.substr(first + 2, last - first - 2);
}

class ConsoleLog : public ::testing::Test {
protected:
    std::string Path(const std::string& name) { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
    QTemporaryDir dir_;
};

// Either stamp: the minute may turn while the line is written.
bool StartsWithStampOf(const std::string& line, const std::string& before, const std::string& after)
{
    return line.starts_with(before) || line.starts_with(after);
}

// Adds nothing to its base. The class name is the suite name in gtest, so the time stamp tests
// form a suite that a filter can select alone.
class ZonedConsoleLog : public ConsoleLog {};

} // namespace

TEST_F(ConsoleLog, LinesAreWrittenAsTheyCameIn)
{
    const std::string path = Path("Logs/sub/#chan.log"); // the folders do not exist yet
    TPlainConsole con;
    con.StripControlCodes = true; // display only
    con.SetLogFileName(path);
    EXPECT_TRUE(con.LogOpen());
    con.Lines.AddLine("plain", ltNormal, false);
    // The codes 3, 15 and 22 must reach the file unchanged, since StripControlCodes does not touch
    // the log; LogFileStripping is the switch for that.
    con.Lines.AddLine("\0034red\017 text\026", ltInfo, true);
    // The byte E9 alone is not valid UTF-8. It is logged as it is, next to a line that is valid,
    // so one file can hold lines in different encodings.
    con.Lines.AddLine("caf\xE9 \x80 not UTF-8", ltNormal, false);
    con.Lines.AddLine("caf\xC3\xA9 UTF-8", ltNormal, false);
    con.Lines.AddLine(" \002 ", ltNormal, false); // refused: not logged
    con.Lines.AddLine("* action", ltAction, false);
    // Closing has to come before the read, as Body expects the closing line.
    con.SetLogFileName("");
    EXPECT_FALSE(con.LogOpen());
    EXPECT_EQ(Body(ReadBytes(path)), "plain\r\n\0034red\017 text\026\r\ncaf\xE9 \x80 not UTF-8\r\n"
                                     "caf\xC3\xA9 UTF-8\r\n* action\r\n");
}

TEST_F(ConsoleLog, StrippingAndTheOtherClientsForm)
{
    struct Case {
        const char* Name;
        bool Stripping;
        bool Compatible;
        std::string Text;
        std::string Logged;
    };
    // Stripping leaves the reverse code \026 in the log, as the first row shows. The added
    // asterisks depend on the text after stripping: "\0034* coloured" starts with a code, becomes
    // "* coloured" and only then gains two, giving "*** coloured".
    const std::vector<Case> cases = {
        {"stripped", true, false, "\0034,12red\002 bold\026", "red bold\026\r\n"},
        {"one asterisk gets two more", false, true, "* joins", "*** joins\r\n"},
        {"two asterisks get two more", false, true, "** x", "**** x\r\n"},
        {"without the form nothing is added", false, false, "* joins", "* joins\r\n"},
        {"no asterisk, nothing added", false, true, "<nick> hi", "<nick> hi\r\n"},
        {"stripped before the asterisk check", true, true, "\0034* coloured", "*** coloured\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case needs its own file because an existing log is appended to. The name of the
        // case becomes the file name, so it must not contain a slash.
        const std::string path = Path(std::string(c.Name) + ".log");
        TPlainConsole con;
        con.LogFileStripping = c.Stripping;
        con.mIRCLogCompatability = c.Compatible;
        con.SetLogFileName(path);
        con.Lines.AddLine(c.Text, ltNormal, false);
        con.SetLogFileName("");
        EXPECT_EQ(Body(ReadBytes(path)), c.Logged);
    }
}

TEST_F(ConsoleLog, RenamingClosesTheFirstAndAppendsToExistingFiles)
{
    const std::string first = Path("first.log");
    const std::string second = Path("second.log");
    const std::string existing = Path("Second.LOG"); // found without regard to case
    kvtest::WriteBytes(existing, "earlier\r\n");
    {
        TGConsole con;
        con.SetLogFileName(first);
        con.Lines.AddLine("one", ltNormal, false);
        // Changing the name ends the first session before the second begins, so "two" must not
        // appear in the first file.
        con.SetLogFileName(second);
        con.Lines.AddLine("two", ltNormal, false);
        // The property keeps the name that was asked for, although the lines go to the file found
        // under another spelling.
        EXPECT_EQ(con.LogFileName(), second);
    } // freeing the console closes its log
    EXPECT_EQ(Body(ReadBytes(first)), "one\r\n");
    EXPECT_FALSE(rtl::FileExists(second));
    const std::string log = ReadBytes(existing);
    ASSERT_TRUE(log.starts_with("earlier\r\n"));
    // Skips the 9 bytes of "earlier\r\n", which were there before the session, so that Body starts
    // at the opening line.
    EXPECT_EQ(Body(log.substr(9)), "two\r\n");
}

TEST_F(ConsoleLog, FilesMadeMeanwhileAreFoundWithoutRegardToCase)
{
    const std::string made = Path("made.log");
    const std::string later = Path("Later.LOG");
    {
        TGConsole con;
        con.SetLogFileName(made); // a new file: the folder has been read
        // The next file appears when the console has already looked at the folder, so a listing
        // kept from that moment would not contain it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kvtest::WriteBytes(later, "elsewhere\r\n"); // made by another program
        con.SetLogFileName(Path("later.log"));
        con.Lines.AddLine("one", ltNormal, false);
        // Differs only in case from the file this console created at the start, so it must be
        // continued and no second file made.
        con.SetLogFileName(Path("MADE.log")); // made here
        con.Lines.AddLine("two", ltNormal, false);
    }
    EXPECT_FALSE(rtl::FileExists(Path("later.log")));
    EXPECT_FALSE(rtl::FileExists(Path("MADE.log")));
    const std::string log = ReadBytes(later);
    ASSERT_TRUE(log.starts_with("elsewhere\r\n"));
    // 11 is the length of "elsewhere\r\n", the text the other program left there.
    EXPECT_EQ(Body(log.substr(11)), "one\r\n");
    // This file holds two sessions, one from each time it was opened. Body would return the
    // session lines in the middle too, so the text is only searched for.
    EXPECT_NE(ReadBytes(made).find("two\r\n"), std::string::npos);
}

TEST_F(ConsoleLog, TwoConsolesOnOneFileBothAppend)
{
    const std::string path = Path("shared.log");
    // Both logs are open at the same time, so neither console may lock the other out or write over
    // its lines.
    TPlainConsole a, b;
    a.SetLogFileName(path);
    b.SetLogFileName(path);
    a.Lines.AddLine("a1", ltNormal, false);
    b.Lines.AddLine("b1", ltNormal, false);
    a.Lines.AddLine("a2", ltNormal, false);
    b.SetLogFileName("");
    a.SetLogFileName("");
    const std::string log = ReadBytes(path);
    const size_t a1 = log.find("a1\r\n"), b1 = log.find("b1\r\n"), a2 = log.find("a2\r\n");
    // These must stop the test: npos is the largest size_t, and the comparisons of order below
    // would mean nothing with it.
    ASSERT_NE(a1, std::string::npos);
    ASSERT_NE(b1, std::string::npos);
    ASSERT_NE(a2, std::string::npos);
    // The order is that of the AddLine calls. If each console held its lines back until closing,
    // b1 would come first, because b is closed before a.
    EXPECT_LT(a1, b1);
    EXPECT_LT(b1, a2);
}

TEST_F(ConsoleLog, AFileThatCannotBeCreatedRaises)
{
    // A plain file stands where a folder is needed, so creating the path fails whatever rights the
    // user has.
    kvtest::WriteBytes(Path("plain-file"), "x");
    TPlainConsole con;
    EXPECT_THROW(con.SetLogFileName(Path("plain-file/sub/chan.log")), rtl::EStreamError);
    // After the exception the console has no open log but goes on working: the next line is added
    // and simply not logged.
    EXPECT_FALSE(con.LogOpen());
    EXPECT_NE(con.Lines.AddLine("still shown", ltNormal, false), nullptr);
}

TEST_F(ZonedConsoleLog, TimeStampsOfLogLines)
{
    struct Case {
        const char* Name;
        bool UTC;
        bool Beat;
        bool Compatible;
    };
    const std::vector<Case> cases = {
        {"local", false, false, false},
        {"UTC", true, false, false},
        {"internet time", false, true, false},
        {"the other client's form: local even when the console shows UTC", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Path(std::string(c.Name) + ".log");
        TPlainConsole con;
        con.TimeStampLog = true;
        con.mIRCLogCompatability = c.Compatible;
        con.SetUTCTimeStamps(c.UTC);
        // Called after the UTC setting, so in the UTC case switching internet time off must leave
        // UTC on.
        con.SetBeatTimeStamps(c.Beat);
        con.SetLogFileName(path);
        // Captures by reference and reads the clock on each call, so the two calls below can give
        // different stamps.
        auto expected = [&] {
            if (c.Beat)
                return "[" + FormatInternetTime(0, GetUTCNow()) + "] ";
            // The condition groups as (UTC and not Compatible). In these format strings nn stands
            // for minutes.
            return rtl::FormatDateTime("[hh:nn] ", c.UTC && !c.Compatible ? GetUTCNow() : rtl::Now());
        };
        // If the clock shows 10:59 here and 11:00 after the line is added, either stamp is
        // accepted.
        const std::string before = expected();
        con.Lines.AddLine("* text", ltNormal, false);
        const std::string after = expected();
        con.SetLogFileName("");
        const std::string body = Body(ReadBytes(path));
        EXPECT_TRUE(StartsWithStampOf(body, before, after)) << body << " / " << before;
        // Checks the end of the line apart from the stamp: the compatible form turns "* text" into
        // "*** text" behind it.
        EXPECT_TRUE(body.ends_with(c.Compatible ? "] *** text\r\n" : "] * text\r\n")) << body;
    }
}

// Rows show the time stamp in the console's zone.
TEST(ZonedConsoleTime, StampsInTheConsolesZone)
{
    TPlainConsole con;
    con.SetShowTimeStamp(true);
    con.SetTimeStampString("hh:nn");
    const std::string localBefore = rtl::FormatDateTime("hh:nn", rtl::Now());
    const std::string utcBefore = rtl::FormatDateTime("hh:nn", GetUTCNow());
    // The clock is read in both zones on each side of this call, as the stamps checked below
    // belong to the moment the message was added, not to the moment its text is built.
    TLines* msg = con.Lines.AddLine("stamped", ltNormal, true);
    const std::string localAfter = rtl::FormatDateTime("hh:nn", rtl::Now());
    const std::string utcAfter = rtl::FormatDateTime("hh:nn", GetUTCNow());
    const std::string local = con.StampText(msg->Time());
    EXPECT_TRUE(local == localBefore || local == localAfter) << local;
    // The message keeps one time and StampText converts it when asked, so changing the zone also
    // changes the stamps of lines already in the buffer.
    con.SetUTCTimeStamps(true);
    const std::string utc = con.StampText(msg->Time());
    EXPECT_TRUE(utc == utcBefore || utc == utcAfter) << utc;
    con.SetBeatTimeStamps(true);
    // The two settings exclude each other: switching internet time on switches UTC off.
    EXPECT_FALSE(con.UTCTimeStamps());
    con.SetBeatDecimals(2);
    // Two decimals give a stamp of the form "[@123.45] ", with the brackets and the space
    // included. The "hh:nn" format plays no part here.
    EXPECT_TRUE(std::regex_match(con.StampText(msg->Time()), std::regex(R"(\[@\d{3}\.\d{2}\] )")));
    // The width of internet-time stamps comes from the template.
    EXPECT_FLOAT_EQ(msg->TextX(0),
                    float(con.LeftIndent()) + con.Metrics().TextWidth(TConsoleCore::BeatTemplate(2), true, 0));
}
