// The console's line store: adding, refusing, wrapping, trimming and the
// scroll range, driven without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/System.h"
#include "rtl/Text.h"
#include "ui/ConsoleTestSupport.h"

using consoletest::RowsOf;
using consoletest::TPlainConsole;
using consoletest::WidthBreakingAt;

// A text of nothing but format codes, spaces and tabs counts as blank, the same as an empty
// string. AddLine() then returns null, stores no message and leaves HasLines and OnChange alone,
// yet LastLineType still takes the kind passed in. Callers therefore have to expect a null result.
TEST(LinesList, BlankTextIsRefusedButSetsTheLineType)
{
    TPlainConsole con;
    int changes = 0;
    con.OnChange = [&](rtl::TObject*) { ++changes; };
    // The mix of codes, spaces and a tab matters: the text is not empty as bytes, only once the
    // codes and the white space are discounted.
    EXPECT_EQ(con.Lines.AddLine("\002\003 \017\t ", ltError, true), nullptr);
    EXPECT_EQ(con.Lines.AddLine("", ltInfo, false), nullptr);
    EXPECT_EQ(con.Lines.Count(), 0);
    EXPECT_EQ(con.LastLineType, ltInfo);
    EXPECT_FALSE(con.HasLines);
    EXPECT_EQ(changes, 0);

    // One accepted message raises OnChange once, so the counter goes from 0 to 1 here and the two
    // refused calls added nothing to it.
    TLines* msg = con.Lines.AddLine("hello", ltNotice, true);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Text(), "hello");
    EXPECT_EQ(msg->Kind(), ltNotice);
    EXPECT_TRUE(msg->Stamped());
    EXPECT_TRUE(con.HasLines);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(con.LastLineType, ltNotice);
}

// With StripControlCodes on, the codes are removed before the text is stored, so Text() itself is
// shorter. Reverse (\026) is the exception here: it stays in the text and still starts a run of
// its own.
TEST(LinesList, StrippingKeepsTheStrippedText)
{
    TPlainConsole con;
    con.StripControlCodes = true;
    TLines* msg = con.Lines.AddLine("\0034,12red\002 bold\026rev", ltNormal, false);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Text(), "red bold\026rev");
    // The bold code would have made a third run. With colour and bold gone, only \026 divides the
    // text: "red bold" is run 0 and "rev" is run 1.
    ASSERT_EQ(msg->RunCount(), 2);
    EXPECT_TRUE(msg->GetRun(1).Reverse());
    // The colour code asked for 4 on 12. Zero shows that it was dropped before the runs were made,
    // not merely hidden from Text().
    EXPECT_EQ(msg->GetRun(0).ForeColor, 0);
}

// With one message only index 0 is valid. Both the index just past the end and a negative one
// raise EListError, and a refused DeleteLines() removes nothing, as the last check shows.
TEST(LinesList, GetLinesOutsideTheListRaises)
{
    TPlainConsole con;
    con.Lines.AddLine("one", ltNormal, false);
    EXPECT_THROW(con.Lines.GetLines(1), rtl::EListError);
    EXPECT_THROW(con.Lines.GetLines(-1), rtl::EListError);
    EXPECT_THROW(con.Lines.DeleteLines(5), rtl::EListError);
    EXPECT_EQ(con.Lines.GetLines(0).Text(), "one");
}

// A break looks back from the character the limit falls in. A space at most nine characters back
// ends the row there and is not shown; with none that near, the word is cut at the limit and the
// new run is marked SplitWord().
TEST(LinesList, WrapCutsLongWordsHardAndBreaksAtANearSpace)
{
    struct Case {
        const char* Name;
        std::string Text;
        size_t BreakChar;  // the character the right limit falls in
        // The expected rows in the form RowsOf() gives, with a bar between one row and the next.
        std::string Rows;
        bool SplitWord;
    };
    // In the first case the limit falls in character 13, the k, counting from 0. The space at 2 is
    // eleven back, too far, so 13 characters stay on the row. In the last case the limit is in
    // character 11 and the space at 2 is exactly nine back, which still counts.
    const std::vector<Case> cases = {
        {"a 12-character word is cut inside the word", "xx abcdefghijkl", 13, "xx abcdefghij|kl", true},
        {"a space within the last 9 characters makes the break", "abcdefgh ijkl", 10, "abcdefgh|ijkl", false},
        {"a space right at the edge", "abcdefgh ijkl", 8, "abcdefgh|ijkl", false},
        {"exactly nine characters back still breaks at the space", "ab cdefghijk", 11, "ab|cdefghijk", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlainConsole con;
        // Continuation rows as wide as the first, so the rest fits on one.
        con.SetWrapIndent(con.LeftIndent());
        con.SetClientSize(WidthBreakingAt(con, c.Text, c.BreakChar), 120);
        TLines* msg = con.Lines.AddLine(c.Text, ltNormal, false);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(RowsOf(*msg), c.Rows);
        EXPECT_EQ(msg->RowCount(), 2);
        ASSERT_EQ(msg->RunCount(), 2);
        const TLine& wrap = msg->GetRun(1);
        EXPECT_TRUE(wrap.WrapPart());
        EXPECT_EQ(wrap.SplitWord(), c.SplitWord);
        // The exact comparison is possible because the X of a continuation row is the whole-number
        // indent itself and not a sum of widths.
        EXPECT_EQ(wrap.X, float(con.WrapIndent()));
        // WrapNext() names the run that continues this one on the next row, whatever the reason
        // for the break. WordTail() does so only when a word was cut, and gives -1 after a break
        // at a space.
        EXPECT_EQ(msg->WrapNext(0), 1);
        EXPECT_EQ(msg->WordTail(0), c.SplitWord ? 1 : -1);
        // Every row fits.
        for (int r = 0; r < msg->RunCount(); ++r)
            EXPECT_LE(msg->TextX(r) + msg->GetRun(r).DisplayWidth, float(con.TextRight()));
    }
}

// A client width change re-wraps messages already stored, in place: the same pointer is used
// throughout. Going narrow and wide again has to restore the runs, so the pieces made by one wrap
// must not survive into the next.
TEST(LinesList, WrapSpansRowsAndRunsAndFollowsTheWidth)
{
    TPlainConsole con(2000, 120);
    // Three coloured runs in a long line.
    std::string text;
    // The format changes every two words: words 0, 4 and 8 turn colour 4 on, words 2, 6 and 10
    // reset it. Breaks can then fall inside a run as well as near the border of two.
    for (int k = 0; k < 12; ++k)
        text += (k % 4 == 0 ? "\0034" : k % 4 == 2 ? "\017" : "") + std::string("word") + std::to_string(k) + " ";
    TLines* msg = con.Lines.AddLine(text, ltNormal, false);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->RowCount(), 1);
    EXPECT_EQ(con.Max(), 1);
    // Counted while everything is on one row, so this is the number of runs made by the codes
    // alone, with no wrap parts among them.
    const int runs = msg->RunCount();

    con.SetClientSize(230, 120);
    EXPECT_GT(msg->RowCount(), 2);
    EXPECT_EQ(con.Max(), msg->RowCount());
    EXPECT_EQ(con.Position(), con.Max());
    // Spaces where a row begins are left out of the display text and are had from LeadingSpaces().
    // Both have to be joined to get the whole text back; display text alone would lose the spaces
    // at the breaks.
    std::string joined;
    for (int r = 0; r < msg->RunCount(); ++r) {
        if (msg->GetRun(r).RowStart())
            joined += std::string(msg->LeadingSpaces(r));
        joined += std::string(msg->GetDisplayText(r));
        EXPECT_LE(msg->TextX(r) + msg->GetRun(r).DisplayWidth, float(con.TextRight()));
    }
    // Nothing is lost or doubled by wrapping.
    EXPECT_EQ(joined, StripCodes(text));

    con.SetClientSize(2000, 120);
    EXPECT_EQ(msg->RowCount(), 1);
    // The wrap parts have been merged again. A higher count would mean that pieces of the narrow
    // layout were left behind.
    EXPECT_EQ(msg->RunCount(), runs);
    EXPECT_EQ(con.Max(), 1);
}

// Whether a message is read as UTF-8 is decided by its bytes. The second text has \xE9 followed by
// a space, which is not valid UTF-8, so its bytes are read one character each.
TEST(LinesList, WrapNeverSplitsACharacterAndReadsOldTextAsWindows1252)
{
    struct Case {
        const char* Name;
        std::string Text;
        bool Utf8;
    };
    const std::vector<Case> cases = {
        {"UTF-8",
         "\xC3\xA9\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC caf\xC3\xA9 \xC3\xA9t\xC3\xA9 na\xC3\xAFve "
         "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC \xF0\x9F\x98\x80\xF0\x9F\x98\x80",
         true},
        {"Windows-1252", "caf\xE9 \xE9t\xE9 na\xEFve \x80\x80\x80\x80\x80 \xE9\xE9\xE9\xE9\xE9\xE9\xE9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Twenty widths, 60 to 193 in steps of 7, move the limit through the text so that it lands
        // at different places in the two-, three- and four-byte characters.
        for (int width = 60; width < 200; width += 7) {
            TPlainConsole con(width, 120);
            TLines* msg = con.Lines.AddLine(c.Text, ltNormal, false);
            ASSERT_NE(msg, nullptr);
            EXPECT_EQ(msg->Utf8(), c.Utf8);
            // Only the UTF-8 text is checked run by run. With one byte to a character, no cut can
            // fall inside one.
            for (int r = 0; r < msg->RunCount() && c.Utf8; ++r)
                EXPECT_TRUE(rtl::IsValidUtf8(msg->GetDisplayText(r))) << width;
        }
    }
}

TEST(LinesList, NarrowConsoleStillMakesProgress)
{
    // Narrower than one character: the first row stays empty, then every
    // continuation row keeps one character.
    TPlainConsole con(4, 120);
    TLines* msg = con.Lines.AddLine("abc def", ltNormal, false);
    ASSERT_NE(msg, nullptr);
    // Eight rows: the empty first one, three for "abc", an empty one where the space was, and
    // three for "def". Without the rule of one character to a continuation row the wrap would
    // never reach the end of the text.
    EXPECT_EQ(msg->RowCount(), 8);
    EXPECT_EQ(RowsOf(*msg), "|a|b|c||d|e|f");
}

namespace {

// The widths of Text's characters, summed in order.
float CharacterSum(TConsoleMetrics& metrics, std::string_view text, bool utf8, TFontStyles style)
{
    std::vector<TCharMetric> chars;
    metrics.Characters(text, utf8, style, chars);
    // Float addition depends on its order. Adding from left to right in the same type gives a sum
    // that the tests can compare with EXPECT_EQ instead of a tolerance.
    float w = 0;
    for (const TCharMetric& c : chars)
        w += c.Width;
    return w;
}

} // namespace

// Checks the wrap against widths added up one character at a time, for texts with styles, rows of
// spaces, both encodings and control characters. Limits are placed around the run ends, where a
// wrong rounding or a wrong comparison would show first.
TEST(LinesList, WidthsAndWrapsAgreeWithTheCharacterWidths)
{
    struct Case {
        const char* Name;
        std::string Text;
    };
    const std::vector<Case> cases = {
        {"plain", "the quick brown fox jumps over the lazy dog and runs away"},
        {"bold, italic and colour runs", "\002bold\002 plain \035italic \0034,1red\003 \002\035both\017 end of it"},
        {"spaces where rows begin", "word    spaced      out        words    here          and there"},
        {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC\xE2\x82\xAC na\xC3\xAFve \xF0\x9F\x98\x80 \002gras\002 \xC3\xA9t\xC3\xA9 fin"},
        {"Windows-1252", "caf\xE9 \x80\x80 na\xEFve \x93quoted\x94 \002gras\002 \xE9t\xE9 fin"},
        {"control characters", "tab\there \001ctcp\001 and\x7F" "del and more"},
    };
    for (const Case& c : cases) {
        for (const bool stamped : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (stamped ? ", stamped" : ""));
            // Wide enough for one row, which the assertion below confirms, so that the run ends
            // measured next are those of the unwrapped text.
            TPlainConsole con(2000, 120);
            con.SetShowTimeStamp(true);
            TConsoleMetrics& m = con.Metrics();
            const TLines* one = con.Lines.AddLine(c.Text, ltNormal, stamped);
            ASSERT_NE(one, nullptr);
            ASSERT_EQ(one->RowCount(), 1);
            // Limits just left of, at and right of where each run ends on
            // one row, and a sweep of narrower consoles.
            std::vector<int> widths;
            for (int r = 0; r < one->RunCount(); ++r) {
                const float end =
                    one->TextX(r) + CharacterSum(m, one->RunText(r), one->Utf8(), one->GetRun(r).Style);
                // The scroll bar width and 2 are added to turn a limit for the text into a client
                // width. A run ending at 100.4 gives the limits 100, 101 and 102: one it passes
                // and two it fits.
                for (int d = -1; d <= 1; ++d)
                    widths.push_back(int(std::ceil(end)) + d + con.ScrollBarWidth() + 2);
            }
            for (int w = 45; w < 400; w += 13)
                widths.push_back(w);
            // Narrower, a continuation row keeps a character that does not
            // fit (see NarrowConsoleStillMakesProgress).
            std::erase_if(widths, [](int w) { return w < 45; });
            for (const int width : widths) {
                con.SetClientSize(width, 120);
                // The text is added anew at each width, so this also covers wrapping on arrival
                // and not just the re-wrap of stored messages.
                TLines* msg = con.Lines.AddLine(c.Text, ltNormal, stamped);
                ASSERT_NE(msg, nullptr);
                const float limit = float(con.TextRight());
                int wraps = 0;
                std::string joined;
                for (int r = 0; r < msg->RunCount(); ++r) {
                    SCOPED_TRACE("width " + std::to_string(width) + ", run " + std::to_string(r));
                    const TLine& run = msg->GetRun(r);
                    // Each wrap part begins a new row and nothing else does, hence the row count
                    // of one plus the wrap parts checked after the loop.
                    wraps += run.WrapPart() ? 1 : 0;
                    if (run.RowStart())
                        joined += std::string(msg->LeadingSpaces(r));
                    joined += std::string(msg->GetDisplayText(r));
                    EXPECT_EQ(run.DisplayWidth, CharacterSum(m, msg->GetDisplayText(r), msg->Utf8(), run.Style));
                    // RunText() goes on past a cut, while GetDisplayText() stops at it. The end
                    // worked out here is therefore where the run would reach if it were not
                    // wrapped, which is what decides whether it has to be.
                    const float end = msg->TextX(r) + CharacterSum(m, msg->RunText(r), msg->Utf8(), run.Style);
                    // A run without text has no width of its own and nothing to continue, so the
                    // rule is not applied to it.
                    if (!msg->RunText(r).empty()) {
                        EXPECT_EQ(msg->WrapNext(r) >= 0, end > limit);
                    }
                    // Runs on the same row touch: the next begins exactly where the shown text of
                    // this one ends. A wrap part is left out because it starts over at the left of
                    // a new row.
                    if (r + 1 < msg->RunCount() && !msg->GetRun(r + 1).WrapPart()) {
                        EXPECT_EQ(msg->GetRun(r + 1).X, msg->TextX(r) + run.DisplayWidth);
                    }
                }
                EXPECT_EQ(msg->RowCount(), 1 + wraps);
                EXPECT_EQ(joined, StripCodes(c.Text));
                // Wrapping again gives the same runs.
                std::vector<TLine> before;
                for (int r = 0; r < msg->RunCount(); ++r)
                    before.push_back(msg->GetRun(r));
                // Wrap() returns the row count and must be repeatable, since setters can call for
                // it again with nothing changed for this message. The runs were copied by value
                // beforehand because Wrap() works on the very runs GetRun() refers to.
                EXPECT_EQ(msg->Wrap(), 1 + wraps);
                ASSERT_EQ(msg->RunCount(), int(before.size()));
                for (int r = 0; r < msg->RunCount(); ++r) {
                    const TLine& run = msg->GetRun(r);
                    EXPECT_EQ(run.TextStart, before[size_t(r)].TextStart);
                    EXPECT_EQ(run.TextLen, before[size_t(r)].TextLen);
                    EXPECT_EQ(run.Flags, before[size_t(r)].Flags);
                    EXPECT_EQ(run.X, before[size_t(r)].X);
                    EXPECT_EQ(run.DisplayWidth, before[size_t(r)].DisplayWidth);
                }
            }
        }
    }
}

TEST(LinesList, PlainTextWrapsAsTheSameRunInAUtf8Message)
{
    // The same plain run first in a plain message and in one whose last run
    // holds a UTF-8 character: cut at the same places, to the same widths.
    const std::string head = "the quick brown fox jumps over the lazy dog and runs far away with     spaces\002";
    TPlainConsole con;
    for (int width = 45; width < 400; width += 7) {
        SCOPED_TRACE("width " + std::to_string(width));
        con.SetClientSize(width, 120);
        const TLines* plain = con.Lines.AddLine(head + "e", ltNormal, false);
        const TLines* utf8 = con.Lines.AddLine(head + "\xC3\xA9", ltNormal, false);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(utf8, nullptr);
        ASSERT_TRUE(utf8->Utf8());
        // The position of the bold code, the last byte of head. Runs that start before it belong
        // to the shared text; those after it hold the differing character and are not compared.
        const uint32_t codeAt = uint32_t(head.size() - 1);
        int compared = 0;
        for (int r = 0; r < plain->RunCount() && plain->GetRun(r).TextStart < codeAt; ++r, ++compared) {
            SCOPED_TRACE("run " + std::to_string(r));
            ASSERT_LT(r, utf8->RunCount());
            const TLine& a = plain->GetRun(r);
            const TLine& b = utf8->GetRun(r);
            EXPECT_EQ(a.TextStart, b.TextStart);
            EXPECT_EQ(a.TextLen, b.TextLen);
            EXPECT_EQ(a.Flags, b.Flags);
            EXPECT_EQ(a.X, b.X);
            EXPECT_EQ(a.DisplayWidth, b.DisplayWidth);
        }
        // Keeps the loop from passing without comparing anything. Below a width of 300 the shared
        // text has to have been wrapped into at least two runs.
        EXPECT_GT(compared, width < 300 ? 1 : 0);
    }
}

// The text of a stamped message starts after the stamp, so a stored stamp width goes stale when
// the font, the format or the beat settings change. Each setter is followed by a check on a
// message that was added before the call.
TEST(LinesList, StampWidthFollowsTheFontAndTheFormat)
{
    TPlainConsole con(2000, 120);
    con.SetShowTimeStamp(true);
    TLines* first = con.Lines.AddLine("first", ltNormal, true);
    ASSERT_NE(first, nullptr);
    // Measures the stamp afresh with the current metrics and compares it with where the first run
    // starts, past the left indent.
    const auto expectStamp = [&](const TLines* msg, const std::string& stamp) {
        EXPECT_EQ(msg->TextX(0), float(con.LeftIndent()) + con.Metrics().TextWidth(stamp, true, 0)) << stamp;
    };
    expectStamp(first, con.StampText(first->Time()));
    // The same stamp text in another font is measured again.
    QFont big = consoletest::TestFont();
    big.setPixelSize(20);
    con.SetConsoleFont(big);
    expectStamp(first, con.StampText(first->Time()));
    TLines* second = con.Lines.AddLine("second", ltNormal, true);
    expectStamp(second, con.StampText(second->Time()));
    con.SetTimeStampString("[hh:nn:ss] ");
    expectStamp(first, con.StampText(first->Time()));
    con.SetBeatTimeStamps(true);
    // Beat stamps are laid out by the width of a template and not of the message's own beat, so
    // the expected text is the same for both messages and changes only with the number of
    // decimals.
    expectStamp(first, TConsoleCore::BeatTemplate(0));
    con.SetBeatDecimals(2);
    expectStamp(second, TConsoleCore::BeatTemplate(2));
}

// A stamp takes room only if the message was added as stamped and the console shows stamps.
// Turning the setting off moves the text of a message already stored back to the left indent.
TEST(LinesList, TimeStampMovesTheFirstRunAndIsPartOfTheWidth)
{
    TPlainConsole con(2000, 120);
    con.SetShowTimeStamp(true);
    TLines* stamped = con.Lines.AddLine("stamped", ltNormal, true);
    TLines* plain = con.Lines.AddLine("plain", ltNormal, false);
    const float stamp = con.Metrics().TextWidth(con.StampText(stamped->Time()), true, 0);
    EXPECT_FLOAT_EQ(stamped->TextX(0), float(con.LeftIndent()) + stamp);
    EXPECT_FLOAT_EQ(plain->TextX(0), float(con.LeftIndent()));
    con.SetShowTimeStamp(false);
    EXPECT_FLOAT_EQ(stamped->TextX(0), float(con.LeftIndent()));
    EXPECT_EQ(TConsoleCore::BeatTemplate(0), "[@000] ");
    EXPECT_EQ(TConsoleCore::BeatTemplate(2), "[@000.00] ");
}

// Positions count rows from 1, and the view follows new messages only while it is at the bottom
// and no selection is being made. OnTextInBuffer reports a message that arrived while the view was
// scrolled back.
TEST(LinesList, ScrollRangeFollowsTheRowsAndStaysAtTheBottom)
{
    TPlainConsole con;
    int inBuffer = 0;
    con.OnTextInBuffer = [&](rtl::TObject*) { ++inBuffer; };
    con.Lines.AddLine("one", ltNormal, false);
    EXPECT_EQ(con.Max(), 1);
    EXPECT_EQ(con.Position(), 1);
    for (int k = 0; k < 5; ++k)
        con.Lines.AddLine("more", ltNormal, false);
    EXPECT_EQ(con.Max(), 6);
    EXPECT_EQ(con.Position(), 6);
    EXPECT_EQ(inBuffer, 0);

    // From 6 up by 2 gives 4. The next message raises Max() to 7 but leaves the position at 4, so
    // the text being read does not move.
    con.ScrollUp(2);
    EXPECT_EQ(con.Position(), 4);
    con.Lines.AddLine("while reading", ltNormal, false);
    EXPECT_EQ(con.Max(), 7);
    EXPECT_EQ(con.Position(), 4);
    EXPECT_EQ(inBuffer, 1);

    con.ScrollToBottom();
    // The view is at the bottom, row 7, yet Selecting holds it there when Max() goes to 8.
    // Otherwise the rows would slide away under the mouse during a drag.
    con.Selecting = true;
    con.Lines.AddLine("during a drag", ltNormal, false);
    EXPECT_EQ(con.Max(), 8);
    EXPECT_EQ(con.Position(), 7);
    con.Selecting = false;

    con.ScrollToTop();
    EXPECT_EQ(con.Position(), 1);
    // Scrolling past either end stops at it: 1 at the top, Max() at the bottom.
    con.ScrollUp(5);
    EXPECT_EQ(con.Position(), 1);
    con.ScrollDown(100);
    EXPECT_EQ(con.Position(), 8);
}

// An empty console already reports a Max() of 1. The first message has to replace that 1 and not
// add to it: three rows must give 3, not 4.
TEST(LinesList, FirstMessageOfSeveralRowsCountsThemAll)
{
    TPlainConsole con(120, 120);
    TLines* msg = con.Lines.AddLine("a rather long first message of several rows", ltNormal, false);
    ASSERT_GT(msg->RowCount(), 1);
    EXPECT_EQ(con.Max(), msg->RowCount());
    EXPECT_EQ(con.Position(), con.Max());
    EXPECT_EQ(con.Lines.TotalRows(), con.Max());
}

// Adding a message trims the oldest ones to MaxLines, but only while the view is at the bottom.
// Scrolled back, the store may grow past the limit, since deleting would pull the text away from
// the reader.
TEST(LinesList, TrimKeepsMaxLinesAtTheBottomOnly)
{
    struct Case {
        const char* Name;
        bool ScrolledUp;
    };
    for (const Case c : {Case{"at the bottom", false}, Case{"scrolled up", true}}) {
        SCOPED_TRACE(c.Name);
        TPlainConsole con;
        con.SetMaxLines(3);
        for (int k = 1; k <= 3; ++k)
            con.Lines.AddLine("line " + std::to_string(k), ltNormal, false);
        // From row 3 to row 2, so the console is no longer at the bottom when the fourth message
        // comes.
        if (c.ScrolledUp)
            con.ScrollUp(1);
        con.Lines.AddLine("line 4", ltNormal, false);
        if (!c.ScrolledUp) {
            ASSERT_EQ(con.Lines.Count(), 3);
            EXPECT_EQ(con.Lines.GetLines(0).Text(), "line 2");
            EXPECT_EQ(con.Max(), 3);
            EXPECT_EQ(con.Position(), 3);
            continue;
        }
        // Reading back: nothing is deleted, the view stays where it is.
        EXPECT_EQ(con.Lines.Count(), 4);
        EXPECT_EQ(con.Position(), 2);
        con.Lines.AddLine("line 5", ltNormal, false);
        EXPECT_EQ(con.Lines.Count(), 5);
        con.ScrollToBottom();
        EXPECT_EQ(con.Lines.Count(), 5);
        con.Lines.AddLine("line 6", ltNormal, false);
        ASSERT_EQ(con.Lines.Count(), 3);
        EXPECT_EQ(con.Lines.GetLines(0).Text(), "line 4");
        EXPECT_EQ(con.Max(), 3);
        EXPECT_EQ(con.Position(), 3);
    }
}

// After the limit drops to 10 and one message is added, 3991 of the 4001 have to go. The texts
// differ in length, so the range must be reduced by the rows of the deleted messages and not by
// their number.
TEST(LinesList, TrimToALowerMaxDeletesManyAtOnce)
{
    TPlainConsole con(150, 120);
    con.SetMaxLines(5000);
    for (int k = 0; k < 4000; ++k)
        con.Lines.AddLine(k % 7 == 0 ? "a message long enough to take two rows here" : "short", ltNormal, false);
    ASSERT_EQ(con.Max(), con.Lines.TotalRows());
    con.SetMaxLines(10);
    con.Lines.AddLine("last", ltNormal, false);
    ASSERT_EQ(con.Lines.Count(), 10);
    EXPECT_EQ(con.Lines.GetLines(9).Text(), "last");
    EXPECT_EQ(con.Max(), con.Lines.TotalRows());
    EXPECT_EQ(con.Position(), con.Max());
}

// The range never falls to zero: after Clear() both Max() and Position() are 1, the same as with a
// single row.
TEST(LinesList, DeletingAndClearingTakeRowsFromTheRange)
{
    TPlainConsole con;
    for (int k = 0; k < 4; ++k)
        con.Lines.AddLine("line", ltNormal, false);
    con.Lines.DeleteLines(0);
    EXPECT_EQ(con.Lines.Count(), 3);
    EXPECT_EQ(con.Max(), 3);
    EXPECT_EQ(con.Position(), 3);
    con.Lines.Clear();
    EXPECT_EQ(con.Lines.Count(), 0);
    EXPECT_FALSE(con.HasLines);
    EXPECT_EQ(con.Max(), 1);
    EXPECT_EQ(con.Position(), 1);
    // The store works again after being emptied.
    con.Lines.AddLine("again", ltNormal, false);
    // Two messages are needed to see the range grow, because an empty console and one with a
    // single row both report 1.
    con.Lines.AddLine("again", ltNormal, false);
    EXPECT_EQ(con.Max(), 2);
}

// Indents and font all change where rows break, so their setters have to wrap stored messages
// again and then bring Max() into line with the new row count.
TEST(LinesList, SettersRewrapAndKeepTheRangeUpToDate)
{
    TPlainConsole con(200, 120);
    TLines* msg = con.Lines.AddLine("some words to wrap around in a narrow console here, and some more words "
                                    "to make it take several rows",
                                    ltNormal, false);
    const int rows = msg->RowCount();
    // Only continuation rows use this indent. At 120 of a 200 wide console they hold far less
    // text, so the message needs more rows.
    con.SetWrapIndent(120);
    EXPECT_GT(msg->RowCount(), rows);
    EXPECT_EQ(con.Max(), msg->RowCount());
    // An indent below 1 is raised to 1, and the stored run moves with it.
    con.SetLeftIndent(-5);
    EXPECT_EQ(con.LeftIndent(), 1);
    EXPECT_FLOAT_EQ(msg->GetRun(0).X, 1.0f);
    QFont big = consoletest::TestFont();
    big.setPixelSize(24);
    const int rowHeight = con.RowHeight();
    con.SetConsoleFont(big);
    EXPECT_GT(con.RowHeight(), rowHeight);
    EXPECT_EQ(con.Max(), msg->RowCount());
    EXPECT_GT(con.MinWidth(), 0);
}

// Rows are counted from the bottom: row 1 is the newest message, row 2 the older one. A TRunPos
// holds the message index and then the run, and here the bold code and its end divide the newest
// text into runs 0, 1 and 2.
TEST(LinesList, LineAtAndWordAtFindTheTextUnderAPoint)
{
    TPlainConsole con(2000, 120);
    const std::string text = "<nick> hello \002bold\002 world";
    con.Lines.AddLine("older line", ltNormal, false);
    TLines* msg = con.Lines.AddLine(text, ltNormal, false);
    const int y = consoletest::RowY(con, 1);
    auto xOf = [&](const std::string& before) {
        // Middle of the character after Before (plain style is near enough
        // except for the bold word).
        return int(con.LeftIndent() + con.Metrics().TextWidth(before, true, 0) + 2);
    };
    std::string word;
    con.WordAt(xOf("<nick> he"), y, word);
    EXPECT_EQ(word, "hello");
    // Words end at spaces only, so the angle brackets belong to the nick.
    con.WordAt(xOf("<ni"), y, word);
    EXPECT_EQ(word, "<nick>");
    // Inside the bold run.
    const int boldX = int(msg->TextX(1) + 3);
    EXPECT_EQ(con.LineAt(boldX, y), (TRunPos{1, 1}));
    con.WordAt(boldX, y, word);
    EXPECT_EQ(word, "bold");
    // Over the space after "hello".
    con.WordAt(int(con.LeftIndent() + con.Metrics().TextWidth("<nick> hello", true, 0) + 1), y, word);
    EXPECT_EQ(word, "");
    // The row above.
    con.WordAt(xOf("ol"), consoletest::RowY(con, 2), word);
    EXPECT_EQ(word, "older");
    // Above every row: the oldest message's first run.
    EXPECT_EQ(con.LineAt(5, consoletest::RowY(con, 9)), (TRunPos{0, 0}));
    // Right of the text: the row's last run, and no word.
    EXPECT_EQ(con.LineAt(1900, y), (TRunPos{1, 2}));
    con.WordAt(1900, y, word);
    EXPECT_EQ(word, "");
}

TEST(LinesList, WordAtJoinsAWordCutByTheWrap)
{
    TPlainConsole con;
    const std::string text = "see averyverylongwordindeed";
    // The limit falls in character 15 and the space at 3 is twelve back, so the word is cut: "see
    // averyverylo" above, "ngwordindeed" below. Pointing at either part has to give the whole
    // word.
    con.SetClientSize(WidthBreakingAt(con, text, 15), 120);
    TLines* msg = con.Lines.AddLine(text, ltNormal, false);
    ASSERT_EQ(msg->RowCount(), 2);
    ASSERT_TRUE(msg->GetRun(1).SplitWord());
    std::string word;
    // On the first row, over the cut word: the row's part and its tail.
    con.WordAt(int(msg->TextX(0) + con.Metrics().TextWidth("see aver", true, 0)), consoletest::RowY(con, 2), word);
    EXPECT_EQ(word, "averyverylongwordindeed");
    // On the continuation row: the end of the previous row in front.
    con.WordAt(int(msg->TextX(1) + 2), consoletest::RowY(con, 1), word);
    EXPECT_EQ(word, "averyverylongwordindeed");
}

// Text beyond MaxShownBytes is dropped and CutMark put in its place, so a cut text is longer than
// the bound by the mark. A text of exactly the bound is left whole.
TEST(LinesList, ALineLongerThanTheConsoleShowsIsCutWithAMark)
{
    const size_t max = TLines::MaxShownBytes;
    std::string words;
    while (words.size() < 3 * max)
        words += "word" + std::to_string(words.size() % 89) + " ";
    // A two-byte character across the cut.
    const std::string across = std::string(max - 1, 'a') + "\xC3\xA9" + "tail";
    struct Case {
        const char* Name;
        std::string Text;
        std::string Kept; // Text() without the mark, or all of it when not cut
        bool Cut;
    };
    const std::vector<Case> cases = {
        {"words", words, words.substr(0, max), true},
        {"a character across the cut", across, std::string(max - 1, 'a'), true},
        {"exactly the bound", std::string(max, 'b'), std::string(max, 'b'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlainConsole con(500, 120);
        const TLines* msg = con.Lines.AddLine(c.Text, ltNormal, false);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->Text(), c.Cut ? c.Kept + TLines::CutMark : c.Kept);
        // Plain ASCII counts as UTF-8 too: the uncut text has nothing but the letter b and no
        // mark.
        EXPECT_TRUE(msg->Utf8());
        std::string joined;
        for (int r = 0; r < msg->RunCount(); ++r) {
            if (msg->GetRun(r).RowStart())
                joined += std::string(msg->LeadingSpaces(r));
            joined += std::string(msg->GetDisplayText(r));
        }
        EXPECT_EQ(joined, StripCodes(msg->Text()));
        EXPECT_GT(msg->RowCount(), 1);
    }
}

namespace {

// MessageAboveRows the long way: from the newest message back.
int WalkFromTheNewest(const TConsoleCore& con, int below, int& rows)
{
    // The result is the first message, going back, whose rows reach past below; rows is what lies
    // under it. With 1, 2 and 1 rows from the newest back and below at 2, the second is found with
    // rows at 1. If below covers all rows the result is -1 and rows holds the total.
    rows = 0;
    for (int m = con.Lines.Count() - 1; m >= 0; --m) {
        const int rc = con.Lines.GetLines(m).RowCount();
        if (rows + rc > below)
            return m;
        rows += rc;
    }
    return -1;
}

} // namespace

// The place a paint starts from is kept between paints: it stays right
// whatever happened to the messages since.
TEST(LinesList, TheMessageAboveARowStaysRightThroughEveryChange)
{
    TPlainConsole con(300, 120);
    // High enough that nothing is trimmed until the limit is lowered near the end.
    con.SetMaxLines(100000);
    const std::string wraps = "a line long enough to take a few rows of this narrow console, and then some more";
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i)
            con.Lines.AddLine(i % 7 == 0 ? wraps : "short " + std::to_string(i), ltNormal, false);
    };
    auto check = [&](const char* after) {
        SCOPED_TRACE(after);
        // The values jump up and down on purpose, so a place kept from the last call has to be
        // moved both ways. 100000 lies past every row and asks for the -1 result in between.
        for (int below : {0, 1, 5, 37, 200, 499, 720, 3, 100000, 150, 0}) {
            int rows = -1, expectedRows = -1;
            const int expected = WalkFromTheNewest(con, below, expectedRows);
            EXPECT_EQ(con.MessageAboveRows(below, rows), expected) << below;
            // Without a message found, only the -1 is compared; what rows holds then is not part
            // of the check.
            if (expected >= 0) {
                EXPECT_EQ(rows, expectedRows) << below;
            }
        }
    };
    add(500);
    check("adding");
    con.ScrollUp(100);
    add(60);
    check("adding while scrolled back");
    // One deletion near the oldest end and one near the newest, so that messages go from both ends
    // of the list.
    con.Lines.DeleteLines(10);
    con.Lines.DeleteLines(con.Lines.Count() - 3);
    check("deleting");
    con.SetClientSize(200, 120);
    check("re-wrapping");
    // The row count of a single message changes here without any message being added or removed.
    con.Lines.GetLines(con.Lines.Count() - 20).SetText(wraps + " " + wraps);
    con.Lines.GetLines(con.Lines.Count() - 2).SetTimeStamp(true);
    check("changing a message");
    // The view has to be at the bottom first, because no trimming happens while it is scrolled
    // back.
    con.ScrollToBottom();
    con.SetMaxLines(50);
    con.Lines.AddLine("one more", ltNormal, false);
    check("trimming");
    con.Lines.Clear();
    check("clearing");
}
