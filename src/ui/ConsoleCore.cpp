/*
 * Keeps the text side of a chat console: scroll range, row layout, hit tests, selection, copying
 * with format codes, URL detection and the log file. Rows are counted from the newest one upward,
 * and a pixel position goes through BandAt, RowStartAt and LineAt to a message and a run in it.
 * Settings that change the layout rewrap the messages and pass the new row total to SetRange,
 * which keeps a view at the bottom there. Copying builds on the same hit tests: SelectionPieces
 * cuts the runs and SelectionText joins their bytes with opening and closing codes. Log lines go
 * by path through a shared file pool, after a lookup that ignores case.
 */
#include "ui/ConsoleCore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "platform/Clipboard.h"
#include "rtl/FoldedHash.h"
#include "ui/LogFilePool.h"
#include "rtl/Text.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"

namespace {

// Matched against lower-cased text, so the patterns must be lower case. MayHoldURL filters by how
// they begin: a pattern with another kind of beginning needs a test there too, or it is never
// tried.
constexpr std::array<std::string_view, 12> URLPatterns = {{
    "http://*.*", "ftp://*.*", "www.*.*", "mailto:*@*.*", "telnet:*.*", "gopher://*.*",
    "res://*.*", "ftp.*.*", "https://*.*", "news://*.*", "news.*.*", "irc://*.*",
}};

const std::string CRLF = "\r\n";

// The files of each folder logs go to, by name without case: read on the
// first miss, then kept by the files made here; read again when the folder
// has changed otherwise (its modification time is not the one last seen).
class TFolderNames {
public:
    // Path's file as its folder spells it, else Path.
    std::string Find(const std::string& path)
    {
        // An exact hit needs no folder listing, so the cache is touched only on a miss.
        if (::access(path.c_str(), F_OK) == 0)
            return path;
        const size_t slash = path.rfind('/');
        struct stat st {};
        // A bare name, a file directly under the root or a folder that cannot be read by stat goes
        // to the uncached search.
        if (slash == std::string::npos || slash == 0 || ::stat(path.substr(0, slash).c_str(), &st) != 0)
            return rtl::FindPathNoCase(path);
        const std::string dir = path.substr(0, slash);
        TFolder& f = folders_[dir];
        // The modification time was taken before the listing. A file added while the folder is
        // being read therefore gives a later time, and the next miss reads the folder again.
        if (!f.Read || !SameTime(f.Changed, st.st_mtim)) {
            f.Names.clear();
            std::error_code ec;
            for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                // Names are keyed without case and emplace keeps the first, so of two files that
                // differ only in case the one listed first is found.
                f.Names.emplace(name, name);
            }
            f.Read = true;
            f.Changed = st.st_mtim;
        }
        // With "#chan.log" in the folder, "/logs/#Chan.log" comes back as "/logs/#chan.log". A
        // name not listed returns the path unchanged, and the caller tests whether it exists.
        const auto it = f.Names.find(std::string_view(path).substr(slash + 1));
        return it == f.Names.end() ? path : dir + "/" + it->second;
    }
    // Path was just made here.
    void Made(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return;
        const auto at = folders_.find(path.substr(0, slash));
        struct stat st {};
        // A folder not read yet needs no entry: its first miss lists the new file anyway.
        if (at == folders_.end() || !at->second.Read || ::stat(at->first.c_str(), &st) != 0)
            return;
        const std::string name = path.substr(slash + 1);
        at->second.Names.emplace(name, name);
        // Making the file changed the folder's time. Taking over the new time keeps the next miss
        // from reading the whole folder again.
        at->second.Changed = st.st_mtim;
    }

private:
    static bool SameTime(const timespec& a, const timespec& b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
    // Changed and Names mean something only once Read is set.
    struct TFolder {
        bool Read = false;
        timespec Changed{};
        std::unordered_map<std::string, std::string, rtl::FoldedHash, rtl::FoldedEqual> Names;
    };
    std::unordered_map<std::string, TFolder> folders_;
};

TFolderNames& LogFolders()
{
    // One cache for all consoles, made at the first call.
    static TFolderNames folders;
    return folders;
}

// Every pattern begins with "://" after its scheme or with "www.", "ftp.",
// "news.", "mailto:" or "telnet:" (none of which "..." can make): text
// without one of them matches none, and most chat lines are such text.
bool MayHoldURL(std::string_view t)
{
    // Each ':' and '.' in order, found by two searches that run ahead.
    size_t colon = t.find(':');
    size_t dot = t.find('.');
    while (colon != std::string_view::npos || dot != std::string_view::npos) {
        // npos is the largest value, so min picks the mark still left once the other search has
        // run out.
        const size_t i = std::min(colon, dot);
        const auto after = [&](std::string_view w) { return rtl::EndsText(w, t.substr(0, i)); };
        if (i == colon ? t.substr(i + 1, 2) == "//" || after("mailto") || after("telnet")
                       : after("www") || after("ftp") || after("news"))
            return true;
        // Only the search whose mark was used moves on, so each of them crosses the text once.
        if (i == colon)
            colon = t.find(':', i + 1);
        else
            dot = t.find('.', i + 1);
    }
    return false;
}

} // namespace

TConsoleCore::TConsoleCore() : Lines(*this), colors_(std::make_unique<TColors>())
{
    UpdateMinWidth();
}

TConsoleCore::~TConsoleCore()
{
    // An empty name writes the closing line and closes the log. An exception leaving a destructor
    // would end the program, hence the catch.
    try {
        SetLogFileName("");
    } catch (...) {
        // A log that cannot be closed cleanly loses only its closing line.
    }
}

// ---- settings -------------------------------------------------------------------

void TConsoleCore::SetColors(const TColors& Value)
{
    // The values are copied into the console's own set. Colours do not move text, so no rewrap is
    // needed.
    colors_->Assign(Value);
    Invalidate();
}

void TConsoleCore::SetMaxLines(int Value)
{
    maxLines_ = Value;
    Invalidate();
}

void TConsoleCore::SetWrapIndent(int Value)
{
    // The indent counts both in the minimum width and in where rows break, so both are worked out
    // again.
    wrapIndent_ = Value;
    UpdateMinWidth();
    Relayout();
}

void TConsoleCore::SetLeftIndent(int Value)
{
    leftIndent_ = std::max(1, Value);
    Relayout();
}

void TConsoleCore::SetShowTimeStamp(bool Value)
{
    showTimeStamp_ = Value;
    Relayout();
}

void TConsoleCore::SetTimeStampString(const std::string& Value)
{
    timeStampString_ = Value;
    Relayout();
}

void TConsoleCore::SetUTCTimeStamps(bool Value)
{
    utcTimeStamps_ = Value;
    // UTC and beat stamps exclude each other: turning one on turns the other off, while turning
    // one off leaves the other as it is.
    if (Value)
        beatTimeStamps_ = false;
    Relayout();
}

void TConsoleCore::SetBeatTimeStamps(bool Value)
{
    beatTimeStamps_ = Value;
    if (Value)
        utcTimeStamps_ = false;
    Relayout();
}

void TConsoleCore::SetBeatDecimals(int Value)
{
    beatDecimals_ = std::clamp(Value, 0, 9);
    Relayout();
}

void TConsoleCore::SetConsoleFont(const QFont& Font)
{
    metrics_.SetFont(Font);
    // A page is one row less than fits, so a row stays in sight when paging: height 200 with rows
    // of 16 gives 12 - 1 = 11. The floor of 1 keeps paging alive in a window lower than two rows.
    pageStep_ = std::max(1, clientHeight_ / RowHeight() - 1);
    UpdateMinWidth();
    Relayout();
}

// ---- scroll range and size ----------------------------------------------------------

void TConsoleCore::SetRange(int NewMax, int NewPosition)
{
    // The range is at least 1 even without lines, which also keeps the clamp's bounds in order.
    // The position is the row at the bottom of the view, so position equal to max_ shows the
    // newest row.
    max_ = std::max(1, NewMax);
    position_ = std::clamp(NewPosition, 1, max_);
    RangeChanged();
}

void TConsoleCore::RangeChanged()
{
    // While the range is held, changes are only noted. ReleaseRange then reports them once, when
    // the last hold ends.
    if (rangeHeld_ > 0)
        rangeHeldChanged_ = true;
    else
        ScrollRangeChanged();
}

void TConsoleCore::ReleaseRange()
{
    // Needs one earlier hold for each call; an unmatched call would take the count below zero and
    // no longer meet the test for 0.
    if (--rangeHeld_ == 0 && rangeHeldChanged_) {
        rangeHeldChanged_ = false;
        ScrollRangeChanged();
    }
}

void TConsoleCore::SetPosition(int Value)
{
    const int v = std::clamp(Value, 1, max_);
    // The range is reported only for a real move, but the repaint is asked for in either case.
    if (v != position_) {
        position_ = v;
        RangeChanged();
    }
    Invalidate();
}

void TConsoleCore::SetClientSize(int Width, int Height)
{
    clientWidth_ = Width;
    clientHeight_ = Height;
    ConsoleResize();
}

void TConsoleCore::SetScrollBarWidth(int Width)
{
    scrollBarWidth_ = Width;
    UpdateMinWidth();
}

void TConsoleCore::ConsoleResize()
{
    pageStep_ = std::max(1, clientHeight_ / RowHeight() - 1);
    UpdateMinWidth();
    // Asked before SetRange replaces the range: a view at the bottom follows the new total,
    // another keeps its position number, clamped to the new range.
    const bool wasAtBottom = AtBottom();
    const int total = RewrapAll(true);
    SetRange(total, wasAtBottom ? total : position_);
}

void TConsoleCore::Relayout()
{
    const bool wasAtBottom = AtBottom();
    const int total = RewrapAll(false);
    SetRange(total, wasAtBottom ? total : position_);
    Invalidate();
}

int TConsoleCore::RewrapAll()
{
    return RewrapAll(false);
}

int TConsoleCore::RewrapAll(bool WidthOnly)
{
    // Returns the total number of rows, which the callers pass to SetRange. The width used is
    // remembered so that a later resize can tell whether it changed.
    const int right = TextRight();
    // Only the width changed: a message that was not wrapped and still
    // fits keeps its layout.
    const bool sameWidth = WidthOnly && right == layoutWidth_;
    layoutWidth_ = right;
    int total = 0;
    for (int m = 0; m < Lines.Count(); ++m) {
        TLines& msg = Lines.GetLines(m);
        // Only the height changed: no row break can move, so the stored row counts are added up.
        if (sameWidth) {
            total += msg.RowCount();
            continue;
        }
        // The right edge of the last run decides for a message of one row: text from 40 with a
        // width of 200 still fits a right limit of 240. A message of several rows is wrapped
        // again, since a wider window may join its rows.
        if (WidthOnly && msg.RowCount() == 1 && msg.RunCount() > 0) {
            const int last = msg.RunCount() - 1;
            const TLine& r = msg.GetRun(last);
            if (!r.WrapPart() && msg.TextX(last) + r.DisplayWidth <= float(right)) {
                total += 1;
                continue;
            }
        }
        total += msg.Wrap();
    }
    return total;
}

void TConsoleCore::UpdateMinWidth()
{
    // Room for eleven of the widest characters beside the scroll bar and the wrap indent: with a
    // width of 9.5, a bar of 16 and an indent of 20 it is 105 + 16 + 20 + 10 = 151.
    minWidth_ = int(std::ceil(11 * metrics_.WidestByteCharWidth())) + scrollBarWidth_ + wrapIndent_ + 10;
    MinWidthChanged();
}

// ---- colours and stamps ----------------------------------------------------------------

TColor TConsoleCore::LineColor(const TLines& Lines, int Run) const
{
    const TLine& r = Lines.GetRun(Run);
    // 0 stands for no colour of the run's own; the colour of the message's kind then applies.
    if (r.ForeColor != 0)
        return r.ForeColor;
    return colors_->LineTypeColor(Lines.Kind());
}

TColor TConsoleCore::LineColor(TRunPos Pos) const
{
    return LineColor(Lines.GetLines(Pos.Message), Pos.Run);
}

std::string TConsoleCore::StampText(rtl::TDateTime Time) const
{
    // Message times are local and converted here when shown as beats. LogLine chooses in the same
    // order, beats before UTC.
    if (beatTimeStamps_)
        return "[" + FormatInternetTime(beatDecimals_, LocalToUTC(Time)) + "] ";
    return ClockStampText(Time);
}

const std::string& TConsoleCore::ClockStampText(rtl::TDateTime Time) const
{
    return stampFormatter_.Format(timeStampString_, utcTimeStamps_ ? LocalToUTC(Time) : Time);
}

std::string TConsoleCore::BeatTemplate(int Decimals)
{
    // Gives "[@000] " for 0 decimals and "[@000.00] " for 2. StampWidth measures this text instead
    // of the real stamp, so beat stamps of any time take the same width.
    std::string t = "[@000";
    if (Decimals != 0)
        t += "." + std::string(size_t(std::max(0, Decimals)), '0');
    return t + "] ";
}

float TConsoleCore::StampWidth(rtl::TDateTime Time)
{
    if (beatTimeStamps_)
        return StampTextWidth(BeatTemplate(beatDecimals_));
    return StampTextWidth(ClockStampText(Time)); // not copied
}

float TConsoleCore::StampTextWidth(const std::string& Text)
{
    // Remembers the last text measured. The font's serial is part of the key, because the same
    // text has another width in another font.
    if (stampFont_ != metrics_.FontSerial() || Text != stampText_) {
        stampWidth_ = metrics_.TextWidth(Text, true, 0);
        stampText_ = Text;
        stampFont_ = metrics_.FontSerial();
    }
    return stampWidth_;
}

// ---- copy codes ------------------------------------------------------------------------

std::string TConsoleCore::OpeningCodes(TRunPos Pos, bool Stripped) const
{
    const TLines& msg = Lines.GetLines(Pos.Message);
    const TLine& r = msg.GetRun(Pos.Run);
    // A wrapped piece goes on with a run opened on an earlier row; codes here would switch the
    // toggling styles off again.
    if (r.WrapPart())
        return {};
    std::string s;
    // The line break stands before a message, not after it, so joined messages are separated and
    // SelectionText has to trim the one in front.
    if (r.MessageStart()) {
        s += CRLF;
        // The stamp is left out of a stripped copy here, because stripping codes later would leave
        // its text. The first character of the colour code, written alone, ends the stamp's
        // colour.
        if (showTimeStamp_ && msg.RunStamped(Pos.Run) && !Stripped) {
            const std::string code = ColorToCodeText(colors_->TimeStamp);
            s += code + StampText(msg.Time()) + code[0];
        }
    }
    if (msg.Kind() == ltNormal || msg.Kind() == ltOwn) {
        const std::string code = msg.CodeText(Pos.Run);
        if (code.size() > 1)
            s += code;
    } else {
        // Other kinds take their colour from the settings, so it is written out for the copy to
        // keep it.
        s += ColorToCodeText(LineColor(msg, Pos.Run));
    }
    const int prev = msg.Prev(Pos.Run);
    const TLine* p = prev >= 0 ? &msg.GetRun(prev) : nullptr;
    // Style codes toggle, so one is written only where the style begins: after a bold run, a bold
    // and underlined run adds just the underline code.
    if ((r.Style & fsBold) && !(p && (p->Style & fsBold)))
        s += kBoldCode;
    if ((r.Style & fsUnderline) && !(p && (p->Style & fsUnderline)))
        s += kUnderlineCode;
    if ((r.Style & fsItalic) && !(p && (p->Style & fsItalic)))
        s += kItalicCode;
    if (r.Reverse() && !(p && p->Reverse()))
        s += kReverseCode;
    return s;
}

std::string TConsoleCore::ClosingCodes(TRunPos Pos) const
{
    const TLines& msg = Lines.GetLines(Pos.Message);
    // The spaces lost at the row break come back (after every break of a
    // run that takes several rows).
    const int wrap = msg.WrapNext(Pos.Run);
    // A following wrapped piece belongs to the same run, so nothing closes yet; the break's spaces
    // return, and "hello" and "world" join as "hello world".
    if (wrap >= 0)
        return std::string(msg.LeadingSpaces(wrap));
    // The last piece of a wrapped run closes what the run opened.
    return RunClosers(Pos);
}

std::string TConsoleCore::RunClosers(TRunPos Pos) const
{
    const TLines& msg = Lines.GetLines(Pos.Message);
    const TLine& r = msg.GetRun(Pos.Run);
    std::string s;
    const std::string code = msg.CodeText(Pos.Run);
    if (code.size() > 1)
        s += code[0];
    // Mirrors OpeningCodes: a style is closed only when the next run of the message lacks it, so a
    // style shared by both runs is toggled neither here nor there.
    const int next = msg.Next(Pos.Run);
    const TLine* n = next >= 0 ? &msg.GetRun(next) : nullptr;
    if ((r.Style & fsBold) && !(n && (n->Style & fsBold)))
        s += kBoldCode;
    if ((r.Style & fsUnderline) && !(n && (n->Style & fsUnderline)))
        s += kUnderlineCode;
    if ((r.Style & fsItalic) && !(n && (n->Style & fsItalic)))
        s += kItalicCode;
    if (r.Reverse() && !(n && n->Reverse()))
        s += kReverseCode;
    return s;
}

// ---- geometry -----------------------------------------------------------------------------

const TLines* TConsoleCore::MessageAt(TRunPos Pos) const
{
    // Only the message index is checked; the run index must already be valid for that message.
    if (Pos.Message < 0 || Pos.Message >= Lines.Count())
        return nullptr;
    return &Lines.GetLines(Pos.Message);
}

int TConsoleCore::MessageAboveRows(int Below, int& Rows) const
{
    // Finds the message that holds the row with Below rows under it, and sets Rows to the number
    // of rows newer than that message. With messages of 2, 3 and 1 rows, newest last, and Below 2,
    // it passes the last one and stops at the middle one with Rows 1.
    const int count = Lines.Count();
    int m = -1;
    int after = 0;
    // Starts from the last answer, so small scroll steps stay cheap. Rows added since then push
    // the anchor up by their number; another rows serial or a vanished message makes the search
    // start at the newest.
    if (anchor_.Valid && anchor_.RowsSerial == rowsSerial_) {
        m = Lines.IndexOfSerial(anchor_.Serial);
        after = anchor_.After + int(addedRows_ - anchor_.Added);
    }
    if (m < 0) {
        m = count - 1;
        after = 0;
    }
    // Older while the message lies wholly below; newer while the rows
    // after it reach up to the view.
    while (m >= 0 && after + Lines.GetLines(m).RowCount() <= Below)
        after += Lines.GetLines(m--).RowCount();
    while (m + 1 < count && after > Below)
        after -= Lines.GetLines(++m).RowCount();
    Rows = after;
    // m is -1 when there is no message or Below reaches past the oldest; Rows is then the total
    // and no anchor is kept.
    anchor_.Valid = m >= 0;
    if (m >= 0)
        anchor_ = {true, Lines.GetLines(m).Serial(), after, addedRows_, rowsSerial_};
    return m;
}

int TConsoleCore::BandAt(int Y) const
{
    const int rh = RowHeight();
    // Row 1 is the newest. With height 160, rows of 16 and the view at the bottom, Y 150 gives 10
    // / 16 + 1 = 1; scrolled up by 3 rows it gives 58 / 16 + 1 = 4. The wide type keeps the
    // product from overflowing.
    const long long n = (long long)clientHeight_ + (long long)(max_ - position_) * rh - Y;
    return n >= 0 ? int(std::min<long long>(n / rh + 1, INT32_MAX)) : 1;
}

TRunPos TConsoleCore::RowStartAt(int Band) const
{
    for (int m = Lines.Count() - 1; m >= 0; --m) {
        const TLines& msg = Lines.GetLines(m);
        // Whole messages are skipped from the newest up: band 4 over a last message of 2 rows
        // becomes band 2 of the one before, its second row from the end.
        if (Band > msg.RowCount()) {
            Band -= msg.RowCount();
            continue;
        }
        int seen = 0;
        for (int r = msg.RunCount() - 1; r >= 0; --r)
            if (msg.GetRun(r).BeginsRow() && ++seen == Band)
                return {m, r};
        return {m, 0};
    }
    return {};
}

TRunPos TConsoleCore::LineAt(int X, int Y) const
{
    if (Lines.Count() == 0)
        return {};
    TRunPos pos = RowStartAt(BandAt(Y));
    // Above the oldest row the very first run is taken; only an empty console gives an invalid
    // position.
    if (!pos.Valid())
        return {0, 0};
    const TLines& msg = Lines.GetLines(pos.Message);
    // Moves right within the row while X lies past the run, so a point beyond the text gives the
    // row's last run and one left of it the first.
    while (pos.Run + 1 < msg.RunCount() && !msg.GetRun(pos.Run + 1).BeginsRow() &&
           float(X) >= msg.TextX(pos.Run) + msg.GetRun(pos.Run).DisplayWidth)
        ++pos.Run;
    return pos;
}

TRunPos TConsoleCore::NextRun(TRunPos Pos) const
{
    const TLines* msg = MessageAt(Pos);
    if (!msg)
        return {};
    if (Pos.Run + 1 < msg->RunCount())
        return {Pos.Message, Pos.Run + 1};
    // Crosses into the next message, unlike PrevRun, which ends at the start of its own message;
    // SelectionText relies on that to collect codes from one message only.
    if (Pos.Message + 1 < Lines.Count())
        return {Pos.Message + 1, 0};
    return {};
}

TRunPos TConsoleCore::PrevRun(TRunPos Pos) const
{
    const TLines* msg = MessageAt(Pos);
    if (!msg)
        return {};
    const int p = msg->Prev(Pos.Run);
    return p >= 0 ? TRunPos{Pos.Message, p} : TRunPos{};
}

int TConsoleCore::CharLeftAt(TRunPos Pos, int X) const
{
    const TLines* msg = MessageAt(Pos);
    if (!msg)
        return X;
    std::vector<TCharMetric> chars;
    // Measuring is not const although nothing of the console's text changes, hence the cast. X
    // comes back as it is when no character covers it.
    const_cast<TConsoleMetrics&>(metrics_).Characters(msg->GetDisplayText(Pos.Run), msg->Utf8(),
                                                      msg->GetRun(Pos.Run).Style, chars);
    float left = msg->TextX(Pos.Run);
    for (const TCharMetric& c : chars) {
        if (float(X) >= left && float(X) < left + c.Width)
            return int(std::floor(left));
        left += c.Width;
    }
    return X;
}

void TConsoleCore::WordAt(int X, int Y, std::string& Word) const
{
    Word.clear();
    const TRunPos pos = LineAt(X, Y);
    const TLines* msg = MessageAt(pos);
    if (!msg)
        return;
    TConsoleMetrics& metrics = const_cast<TConsoleMetrics&>(metrics_);
    const TLine& run = msg->GetRun(pos.Run);
    const float textX = msg->TextX(pos.Run);
    if (float(X) < textX || float(X) > textX + run.DisplayWidth)
        return;
    std::string text(msg->GetDisplayText(pos.Run));
    // The rest of a word cut by the row break is appended, so pointing at its first half yields
    // the whole word.
    const int tail = msg->WordTail(pos.Run);
    if (tail >= 0)
        text += msg->GetDisplayText(tail);
    // Character boundaries of the text (the tail measured in its own run's
    // style: it is the same style).
    std::vector<TCharMetric> chars;
    metrics.Characters(text, msg->Utf8(), run.Style, chars);
    std::vector<float> lefts;
    std::vector<uint32_t> offsets;
    float x = textX;
    uint32_t off = 0;
    for (const TCharMetric& c : chars) {
        lefts.push_back(x);
        offsets.push_back(off);
        x += c.Width;
        off += c.Bytes;
    }
    auto charAt = [&](size_t byte) {
        // Finds the character that holds a byte: with offsets 0, 1 and 3, byte 2 belongs to
        // character 1. The first offset is 0, so the subtraction cannot go below zero.
        const auto it = std::upper_bound(offsets.begin(), offsets.end(), uint32_t(byte));
        return size_t(it - offsets.begin()) - 1;
    };
    auto leftOf = [&](size_t byte) { return lefts[charAt(byte)]; };
    auto rightOf = [&](size_t byte) {
        const size_t c = charAt(byte);
        return lefts[c] + chars[c].Width;
    };
    // Over leading or trailing spaces: no word.
    size_t firstNonSpace = text.find_first_not_of(' ');
    if (firstNonSpace == std::string::npos)
        return;
    if (firstNonSpace > 0 && float(X) < leftOf(firstNonSpace))
        return;
    const size_t lastNonSpace = text.find_last_not_of(' ');
    if (lastNonSpace + 1 < text.size() && float(X) >= rightOf(lastNonSpace))
        return;
    // Drop the text from each space right of X, going back from the end.
    std::string word = text;
    // In "see the dog" with X over "the", the space at 7 lies right of X and cuts the text to "see
    // the"; the one at 3 lies left and ends the loop. Dropping everything up to it leaves "the".
    for (;;) {
        const size_t sp = word.rfind(' ');
        if (sp == std::string::npos || leftOf(sp) <= float(X))
            break;
        word.erase(sp);
    }
    const size_t sp = word.rfind(' ');
    if (sp != std::string::npos) {
        if (float(X) < rightOf(sp))
            return; // over that space
        word.erase(0, sp + 1);
        Word = word;
        return;
    }
    // The word begins at the start of the run's text: a run that begins
    // inside a word cut by the wrap takes the end of the previous rows.
    if (word.size() > 1 && run.SplitWord()) {
        // Goes back row by row until a space or a run that does not begin inside a word: "ple"
        // after a row ending in "an exam" becomes "example".
        int prev = msg->Prev(pos.Run);
        while (prev >= 0) {
            const std::string_view before = msg->GetDisplayText(prev);
            const size_t last = before.rfind(' ');
            if (last != std::string_view::npos) {
                word.insert(0, before.substr(last + 1));
                break;
            }
            word.insert(0, before);
            if (!msg->GetRun(prev).SplitWord())
                break;
            prev = msg->Prev(prev);
        }
    }
    Word = word;
}

// ---- scrolling ------------------------------------------------------------------------------

void TConsoleCore::ScrollUp(int Rows)
{
    // SetPosition clamps the result, so scrolling past either end stops there.
    SetPosition(position_ - Rows);
}

void TConsoleCore::ScrollDown(int Rows)
{
    SetPosition(position_ + Rows);
}

void TConsoleCore::PageUp()
{
    ScrollUp(pageStep_);
}

void TConsoleCore::PageDown()
{
    ScrollDown(pageStep_);
}

void TConsoleCore::ScrollToTop()
{
    SetPosition(1);
}

void TConsoleCore::ScrollToBottom()
{
    SetPosition(max_);
}

// ---- selection ------------------------------------------------------------------------------

std::vector<TSelectionPiece> TConsoleCore::SelectionPieces(int StartX, int StartY, int EndX, int EndY) const
{
    std::vector<TSelectionPiece> pieces;
    EndY = std::min(EndY, clientHeight_);
    const int startBand = BandAt(StartY);
    const int endBand = BandAt(EndY);
    // Bands grow upward, so a larger end band means the end lies above the start. Such a selection
    // is empty; the corners are not swapped.
    if (endBand > startBand || (endBand == startBand && EndX < StartX))
        return pieces;
    const TRunPos s = LineAt(StartX, StartY);
    const TRunPos e = LineAt(EndX, EndY);
    if (!s.Valid() || !e.Valid())
        return pieces;
    TConsoleMetrics& metrics = const_cast<TConsoleMetrics&>(metrics_);
    std::vector<TCharMetric> chars;
    auto charsOf = [&](TRunPos p) {
        const TLines& msg = Lines.GetLines(p.Message);
        chars.clear();
        metrics.Characters(msg.GetDisplayText(p.Run), msg.Utf8(), msg.GetRun(p.Run).Style, chars);
    };
    // Bytes and x of the first N characters.
    auto prefix = [&](size_t n, uint32_t& bytes, float& width) {
        bytes = 0;
        width = 0;
        for (size_t c = 0; c < n && c < chars.size(); ++c) {
            bytes += chars[c].Bytes;
            width += chars[c].Width;
        }
    };
    auto piece = [&](TRunPos p, size_t from, size_t to) {
        // Characters from + 1 to To of the run's displayed text.
        if (to <= from)
            return;
        const TLines& msg = Lines.GetLines(p.Message);
        uint32_t b0, b1;
        float w0, w1;
        prefix(from, b0, w0);
        prefix(to, b1, w1);
        // The offsets count bytes of the displayed text as stored, before any conversion. The flag
        // is set when the piece covers the run completely.
        pieces.push_back({p, b0, b1 - b0, from == 0 && to >= chars.size(), msg.TextX(p.Run) + w0, w1 - w0});
    };
    // A run without characters still brings its codes (a message's first
    // run brings the line break).
    auto empty = [&](TRunPos p) {
        if (chars.empty())
            pieces.push_back({p, 0, 0, true, Lines.GetLines(p.Message).TextX(p.Run), 0});
    };
    // i: characters before the first whose right edge passes StartX.
    charsOf(s);
    size_t i = 0;
    {
        float right = Lines.GetLines(s.Message).TextX(s.Run);
        bool found = false;
        for (size_t c = 0; c < chars.size(); ++c) {
            // A character counts once its right edge passes the point. With text from 10 and
            // widths of 8, StartX 20 gives i = 1 and EndX 30 gives j = 3: the second and third
            // characters.
            right += chars[c].Width;
            if (right > float(StartX)) {
                i = c;
                found = true;
                break;
            }
        }
        if (!found)
            i = 0;
    }
    // The buffer of characters is shared and about to be filled for the end run, so the start
    // run's count is saved first.
    const size_t sCount = chars.size();
    charsOf(e);
    size_t j = chars.size();
    {
        float right = Lines.GetLines(e.Message).TextX(e.Run);
        for (size_t c = 0; c < chars.size(); ++c) {
            right += chars[c].Width;
            if (right > float(EndX)) {
                j = c + 1;
                break;
            }
        }
    }
    if (s == e) {
        charsOf(s);
        piece(s, i, j);
        return pieces;
    }
    // piece and empty read the shared buffer, so it must be filled for the same run before they
    // are called.
    charsOf(s);
    piece(s, i, sCount);
    empty(s);
    TRunPos r = NextRun(s);
    while (r.Valid() && !(r == e)) {
        charsOf(r);
        piece(r, 0, chars.size());
        empty(r);
        r = NextRun(r);
    }
    if (r == e) {
        charsOf(e);
        piece(e, 0, j);
        empty(e);
    }
    return pieces;
}

std::string TConsoleCore::PieceBytes(TRunPos Pos, uint32_t Start, uint32_t Len) const
{
    const TLines& msg = Lines.GetLines(Pos.Message);
    const std::string_view bytes = msg.GetDisplayText(Pos.Run).substr(Start, Len);
    // Converted only after cutting, since Start and Len count the stored bytes; the result is
    // UTF-8 either way.
    return msg.Utf8() ? std::string(bytes) : rtl::Cp1252ToUtf8(bytes);
}

std::string TConsoleCore::SelectionText(int StartX, int StartY, int EndX, int EndY, bool Stripped) const
{
    const std::vector<TSelectionPiece> pieces = SelectionPieces(StartX, StartY, EndX, EndY);
    if (pieces.empty())
        return {};
    std::string copy;
    for (const TSelectionPiece& p : pieces)
        copy += OpeningCodes(p.Pos, Stripped) + PieceBytes(p.Pos, p.Start, p.Len) + ClosingCodes(p.Pos);
    if (copy.empty())
        return {};
    const TRunPos s = pieces.front().Pos;
    auto isWrapPart = [&](TRunPos p) { return Lines.GetLines(p.Message).GetRun(p.Run).WrapPart(); };
    // Codes opened before the selection's first run.
    {
        // Runs write only the styles that begin in them, so a selection starting at an underlined
        // run inside bold text would lose the bold. The codes of the runs before are put in front
        // until one has none or the message begins.
        TRunPos r = s;
        std::string t;
        for (;;) {
            const TRunPos prev = PrevRun(r);
            if (!prev.Valid() || !(!OpeningCodes(r, Stripped).empty() || isWrapPart(r)))
                break;
            // A run wrapped over several rows: back to the row that opened it.
            if (isWrapPart(prev)) {
                r = prev;
                continue;
            }
            const std::string codes = OpeningCodes(prev, Stripped);
            if (codes.empty())
                break;
            t = codes + t;
            r = prev;
        }
        copy = t + copy;
    }
    // A selection that ends before the end of a wrapped run: instead of the
    // spaces of the row break, the codes that close the run.
    const TRunPos e = pieces.back().Pos;
    const TLines& emsg = Lines.GetLines(e.Message);
    const int wrap = emsg.WrapNext(e.Run);
    if (wrap >= 0) {
        const std::string_view spaces = emsg.LeadingSpaces(wrap);
        // ClosingCodes has just added these spaces for the last piece; they are taken off so that
        // the closing codes follow the selected text directly.
        if (std::string_view(copy).ends_with(spaces))
            copy.erase(copy.size() - spaces.size());
        copy += RunClosers(e);
    }
    // Each message brings its line break in front; those at the outer ends are removed, two bytes
    // at a time.
    while (copy.starts_with(CRLF))
        copy.erase(0, 2);
    while (copy.ends_with(CRLF))
        copy.erase(copy.size() - 2);
    if (Stripped)
        copy = StripCodes(copy);
    return copy;
}

bool TConsoleCore::CopySelection(int StartX, int StartY, int EndX, int EndY, bool Stripped)
{
    const std::string text = SelectionText(StartX, StartY, EndX, EndY, Stripped);
    // Nothing selected leaves the clipboard as it was. Otherwise the handler runs after the
    // clipboard has been set.
    if (text.empty())
        return false;
    platform::SetClipboardText(text);
    if (OnTextCopy)
        OnTextCopy(this, text);
    return true;
}

// ---- URL catch ------------------------------------------------------------------------------

bool TConsoleCore::IsURLText(std::string_view Text)
{
    if (!MayHoldURL(Text))
        return false;
    // Dots of omission must not count as parts of an address: "news..." becomes "news." and lacks
    // the second dot that "news.*.*" asks for.
    const std::string t = rtl::StringReplace(rtl::LowerCase(Text), "...", ".", rtl::rfReplaceAll | rtl::rfIgnoreCase);
    for (std::string_view pattern : URLPatterns) {
        int start = -1;
        if (WildcardSearch(t, pattern, start) > 0)
            return true;
    }
    return false;
}

void TConsoleCore::CatchURLs(const std::string& Text)
{
    if (!IsURLText(Text))
        return;
    URLList.Clear();
    SplitText(Text, " ", URLList);
    // A handler may add lines (and so catch URLs) in turn: work on a copy.
    std::vector<std::string> pieces;
    for (int k = 0; k < URLList.Count(); ++k)
        pieces.push_back(URLList[k]);
    std::string from;
    // A line beginning with "<nick>" names its sender, which goes to the handler with its prefix
    // and codes removed; for other lines the sender stays empty.
    if (!pieces.empty() && pieces[0].starts_with("<")) {
        std::string f = pieces[0].substr(1);
        if (f.ends_with(">"))
            f.pop_back();
        StripNickPrefix(StripCodes(f), from);
    }
    for (const std::string& piece : pieces) {
        if (piece.empty() || !IsURLText(piece) || piece.starts_with("(") || piece.ends_with(")"))
            continue;
        if (OnURLSeen)
            OnURLSeen(this, rtl::Trim(StripCodes(piece)), from, rtl::Now());
    }
}

// ---- log file ---------------------------------------------------------------------------------

std::string TConsoleCore::LogLine(const std::string& Text) const
{
    std::string line;
    if (TimeStampLog) {
        // In this mode the stamp is local clock time, whatever the UTC and beat settings say.
        if (mIRCLogCompatability)
            line = rtl::FormatDateTime(timeStampString_, rtl::Now());
        else if (beatTimeStamps_)
            line = "[" + FormatInternetTime(beatDecimals_, GetUTCNow()) + "] ";
        else if (utcTimeStamps_)
            line = rtl::FormatDateTime(timeStampString_, GetUTCNow());
        else
            line = rtl::FormatDateTime(timeStampString_, rtl::Now());
    }
    std::string text = LogFileStripping ? StripCodes(Text) : Text;
    // Turns "* Joe" into "*** Joe". It comes after stripping, so a format code in front does not
    // hide the asterisk when codes are removed.
    if (mIRCLogCompatability && text.starts_with("*"))
        text = "**" + text;
    return line + text + CRLF;
}

void TConsoleCore::WriteLog(const std::string& Bytes)
{
    if (!logPath_.empty())
        TLogFilePool::Shared().Append(logPath_, Bytes);
}

void TConsoleCore::SetLogFileName(const std::string& Name)
{
    logFileName_ = Name;
    if (!logPath_.empty()) {
        // Written while the old path is still set, since WriteLog does nothing without one. This
        // also happens when the same name is set again.
        WriteLog("\"Session Close: \"" + FormatAscTime(rtl::Now()) + CRLF);
        TLogFilePool::Shared().Close(logPath_);
        logPath_.clear();
    }
    if (Name.empty())
        return;
    // An existing file is found without regard to case; a new one gets the
    // name as given.
    std::string path = LogFolders().Find(rtl::NormalizePath(Name));
    if (!rtl::FileExists(path)) {
        path = rtl::NormalizePath(Name);
        const std::string dir = rtl::ExtractFileDir(path);
        if (!dir.empty())
            rtl::ForceDirectories(dir);
        // The temporary stream makes the file and is gone at the end of the statement, before the
        // pool opens the path. Made comes after it, so that the folder time it records includes
        // this file.
        rtl::TFileStream(path, rtl::fmCreate);
        LogFolders().Made(path);
    }
    std::string error;
    // The opening line doubles as the test that the file can be written. The path is stored only
    // after it succeeds, so after the exception the console has no log and later writes do
    // nothing.
    if (!TLogFilePool::Shared().Append(path, "\"Session Start: \"" + FormatAscTime(rtl::Now()) + CRLF, &error))
        throw rtl::EFOpenError("Cannot open file \"" + rtl::ExpandFileName(path) + "\". " + error);
    logPath_ = path;
}
