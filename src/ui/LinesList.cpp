/*
 * Stores the messages of a console, cuts each into styled runs and wraps these to the console's
 * width. AddLine takes a message through Assign, TakeText, Parse and WrapRuns, then grows the
 * scroll range by its rows; deleting shrinks the range again. Runs are offsets into the message's
 * text, so text and runs have to change together. Parsing and wrapping share scratch vectors in
 * the console, so one message has to be finished before the next begins. Row changes are also
 * counted in the console, in rowsSerial_ or, for new messages, addedRows_.
 */
#include "ui/LinesList.h"

#include <algorithm>

#include "rtl/Text.h"
#include "ui/ConsoleCore.h"

namespace {

[[noreturn]] void IndexError(int index)
{
    throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(index) + ")");
}

// A word longer than this is cut hard at the row end.
constexpr size_t MaxWordBack = 9;

} // namespace

// ---- TLines ---------------------------------------------------------------------

void TLines::SetText(const std::string& Text)
{
    Assign(Text);
    console_->Invalidate();
}

// The old runs go first, since their offsets belong to the text being replaced. Handing text_
// itself to Parse tells it, by address, that the text has been taken already.
void TLines::Assign(const std::string& Text)
{
    runs_.clear();
    TakeText(Text);
    Parse(text_);
}

void TLines::TakeText(const std::string& Text)
{
    if (Text.size() <= MaxShownBytes) {
        text_ = Text;
    } else {
        // Cut at a character's start, the mark in plain text after it.
        size_t cut = MaxShownBytes;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If the cut falls on the second
        // byte of a two-byte character, it moves back one and the whole character is left out.
        // CutMark comes on top of the limit.
        while (cut > 0 && (static_cast<unsigned char>(Text[cut]) & 0xC0) == 0x80)
            --cut;
        text_.assign(Text, 0, cut);
        text_ += CutMark;
    }
    ReadEncoding();
}

void TLines::ReadEncoding()
{
    // An ASCII prefix ends at a character's start, so the rest can be validated alone. Pure ASCII,
    // and so empty text, counts as valid UTF-8 too.
    const size_t ascii = rtl::AsciiPrefixLength(text_);
    ascii_ = ascii == text_.size();
    utf8_ = ascii_ || rtl::IsValidUtf8(std::string_view(text_).substr(ascii));
}

void TLines::Parse(const std::string& Text)
{
    if (&Text != &text_)
        TakeText(Text);
    std::vector<TStyledRun>& parsed = console_->ParseScratch;
    ParseControlCodes(text_, parsed);
    std::vector<TLine>& runs = console_->RunScratch;
    runs.resize(parsed.size());
    for (size_t k = 0; k < parsed.size(); ++k) {
        const TStyledRun& p = parsed[k];
        TLine& r = runs[k];
        r.TextStart = p.TextStart;
        r.TextLen = p.TextLen;
        r.CodeStart = p.CodeStart;
        r.CodeLen = p.CodeLen;
        r.Style = p.Style;
        r.Flags = p.Reverse ? TLine::fReverse : 0;
        r.ForeColor = p.ForeColor;
        r.BackColor = p.BackColor;
        r.X = 0;
        r.DisplayWidth = 0;
    }
    // Needs at least one run from ParseControlCodes, even for empty text. The flag makes WrapRuns
    // count the message's first row, and Wrap keeps it by copying the run.
    runs.front().SetFlag(TLine::fMessageStart, true);
    WrapRuns(runs);
}

// Wraps again without parsing: the first piece of a wrapped run keeps the TextLen of the whole
// run, so leaving out the continuation pieces gives back the parsed runs. They are copied because
// WrapRuns empties runs_ before it reads its argument.
int TLines::Wrap()
{
    std::vector<TLine>& runs = console_->RunScratch;
    runs.clear();
    for (const TLine& r : runs_)
        if (!r.WrapPart())
            runs.push_back(r);
    return WrapRuns(runs);
}

inline float TLines::RunWidth(TConsoleMetrics& Metrics, std::string_view Text, TFontStyles Style) const
{
    return ascii_ ? Metrics.AsciiTextWidth(Text, Style) : Metrics.TextWidth(Text, utf8_, Style);
}

// Rebuilds runs_ from unwrapped runs and returns the row count: one for the message start plus one
// for each continuation piece. The pen position passes from run to run in nextX. A piece that is
// cut keeps its full TextLen; where its row ends follows from the TextStart of the next piece, as
// KeptLen works out.
int TLines::WrapRuns(std::vector<TLine>& runs)
{
    TConsoleCore& con = *console_;
    TConsoleMetrics& metrics = con.Metrics();
    stampWidth_ = 0;
    if (con.ShowTimeStamp() && stamped_)
        stampWidth_ = con.StampWidth(time_);
    const float limit = float(con.TextRight());
    std::vector<TCharMetric>& chars = con.CharScratch;
    std::vector<uint32_t>& offsets = con.OffsetScratch;
    int rows = 0;
    runs_.clear();
    runs_.reserve(runs.size()); // a run that does not wrap stays one run
    float nextX = float(con.LeftIndent());
    for (size_t k = 0; k < runs.size(); ++k) {
        TLine piece = runs[k];
        piece.X = nextX;
        // The stamp shifts the drawing position but stays out of the stored X; TextX adds it again
        // for run 0.
        float pieceX = k == 0 ? piece.X + stampWidth_ : piece.X;
        const std::string_view whole = std::string_view(text_).substr(piece.TextStart, piece.TextLen);
        // The same advances summed in the same order as over Characters.
        const float width = RunWidth(metrics, whole, piece.Style);
        if (piece.MessageStart())
            ++rows;
        if (pieceX + width <= limit) {
            piece.SetFlag(TLine::fRowStart, false);
            piece.DisplayWidth = width;
            runs_.push_back(piece);
            nextX = pieceX + width;
            continue;
        }
        // The run wraps. Text whose characters measure alone is measured
        // once, each row a slice of it; other text is laid out again for
        // each row, as the painter draws each row on its own.
        const bool alone = ascii_ || metrics.MeasuresAlone(whole, utf8_);
        size_t base = 0; // the row's first character in chars (alone)
        for (bool first = true;; first = false) {
            const std::string_view text = std::string_view(text_).substr(piece.TextStart, piece.TextLen);
            // For text measured alone, chars keeps the whole run and base moves along it.
            // Otherwise the remaining text is measured afresh for this row and base returns to 0.
            // Offsets holds the bytes before each character: widths of 2 and 1 bytes give 0, 2, 3.
            if (first || !alone) {
                chars.clear();
                metrics.Characters(text, utf8_, piece.Style, chars);
                base = 0;
                offsets.assign(1, 0);
                if (!ascii_)
                    for (const TCharMetric& c : chars)
                        offsets.push_back(offsets.back() + c.Bytes);
            }
            const TCharMetric* pc = chars.data() + base;
            const size_t np = chars.size() - base;
            // Bytes of the row's first N characters.
            auto bytesOf = [&](size_t n) {
                // The clamp matters for an empty run that starts past the limit: i is 0 there, so
                // keepChars wraps round to the largest size_t. Clamped to np = 0, it keeps nothing
                // and leaves no rest.
                n = std::min(n, np);
                return ascii_ ? uint32_t(n) : offsets[base + n] - offsets[base];
            };
            // Character i (from 1) is the first that passes the limit.
            size_t i = 0;
            float w = 0;
            while (i < np) {
                w += pc[i].Width;
                ++i;
                if (pieceX + w > limit)
                    break;
            }
            if (!first && pieceX + w <= limit) {
                // The rest fits: the last row of the run (a continuation row).
                uint32_t lead = 0;
                while (lead < piece.TextLen && text_[piece.TextStart + lead] == ' ')
                    ++lead;
                // Leading spaces are not shown on a continuation row, so the width leaves them out
                // and the next run starts right after the visible text.
                piece.DisplayWidth = lead == 0 ? w : RunWidth(metrics, text.substr(lead), piece.Style);
                runs_.push_back(piece);
                nextX = pieceX + piece.DisplayWidth;
                break;
            }
            // Back from position i to the nearest space; one further back
            // than MaxWordBack would be dropped anyway.
            size_t a = 0;
            for (size_t p = i; p >= 1 && i - p <= MaxWordBack; --p) {
                if (text[bytesOf(p - 1)] == ' ') {
                    a = i - p;
                    break;
                }
            }
            // The space itself goes to the next row. In "hello world" with character 9 passing the
            // limit, the space is character 6, so a = 3 and 9 - 3 - 1 = 5 characters stay; the
            // rest is " world". Without a space in reach a is 0 and the cut falls just before
            // character i. On the run's first piece the result may be 0, which moves the whole run
            // down.
            size_t keepChars = i - a - 1;
            // A continuation row always keeps something, so every wrap
            // makes progress however narrow the console is.
            if (keepChars == 0 && piece.RowStart())
                keepChars = std::max<size_t>(i - 1, 1);
            const uint32_t restAt = bytesOf(keepChars);
            uint32_t kept = piece.TextLen;
            TLine rest;
            const bool more = restAt < piece.TextLen;
            // The rest takes over style, colours, code range and reverse flag, but not
            // fMessageStart. fSplitWord records that the cut fell inside a word, which WordTail
            // reads later.
            if (more) {
                rest.TextStart = piece.TextStart + restAt;
                rest.TextLen = piece.TextLen - restAt;
                rest.CodeStart = piece.CodeStart;
                rest.CodeLen = piece.CodeLen;
                rest.Style = piece.Style;
                rest.ForeColor = piece.ForeColor;
                rest.BackColor = piece.BackColor;
                rest.Flags = uint8_t(TLine::fWrapPart | TLine::fRowStart | (piece.Flags & TLine::fReverse));
                rest.SetFlag(TLine::fSplitWord, text_[rest.TextStart] != ' ');
                rest.X = float(con.WrapIndent());
                kept = restAt;
                ++rows;
            }
            uint32_t lead = 0;
            if (piece.RowStart())
                while (lead < kept && text_[piece.TextStart + lead] == ' ')
                    ++lead;
            // The displayed width: the kept characters, less the leading
            // spaces on a continuation row.
            float shown = 0;
            uint32_t off = 0;
            // Here off counts bytes while c counts characters, since lead and kept are byte
            // lengths.
            for (size_t c = 0; c < np && off < kept; ++c) {
                if (off >= lead)
                    shown += pc[c].Width;
                off += pc[c].Bytes;
            }
            piece.DisplayWidth = shown;
            runs_.push_back(piece);
            if (!more) {
                nextX = pieceX + shown;
                break;
            }
            base += std::min(keepChars, np);
            piece = rest;
            pieceX = piece.X;
        }
    }
    // Stored at their exact size.
    if (runs_.capacity() != runs_.size())
        runs_.shrink_to_fit();
    // While AddLine is at work the serial stays as it is, because the new rows are reported
    // through addedRows_.
    if (rows != rowCount_ && !con.adding_)
        ++con.rowsSerial_;
    rowCount_ = rows;
    return rows;
}

void TLines::SetKind(TLineType Value)
{
    kind_ = Value;
    console_->Invalidate();
}

// The stamp takes room in the first row, so turning it on or off can move every later break.
void TLines::SetTimeStamp(bool Value)
{
    stamped_ = Value;
    Wrap();
    console_->Invalidate();
}

void TLines::SetTime(rtl::TDateTime Value)
{
    time_ = Value;
    Wrap();
    console_->Invalidate();
}

// Drops the runs but leaves the text. A later Wrap finds nothing to copy and also gives 0 rows;
// Assign is needed to fill the message again.
void TLines::Clear()
{
    runs_.clear();
    if (rowCount_ != 0)
        ++console_->rowsSerial_;
    rowCount_ = 0;
}

const TLine& TLines::GetRun(int Index) const
{
    if (Index < 0 || Index >= int(runs_.size()))
        IndexError(Index);
    return runs_[size_t(Index)];
}

TLine& TLines::GetRun(int Index)
{
    if (Index < 0 || Index >= int(runs_.size()))
        IndexError(Index);
    return runs_[size_t(Index)];
}

// Takes the run as given: its offsets must lie within text_, and neither positions nor the row
// count are updated.
void TLines::AddRun(const TLine& Line)
{
    runs_.push_back(Line);
}

void TLines::DeleteRun(int Index)
{
    if (Index < 0 || Index >= int(runs_.size()))
        IndexError(Index);
    runs_.erase(runs_.begin() + Index);
}

// Reaches to the end of the run, including text shown on later rows. For a run of 30 bytes cut
// after 12, the first piece gives all 30 here, while KeptLen gives 12.
std::string_view TLines::RunText(int Index) const
{
    const TLine& r = GetRun(Index);
    return std::string_view(text_).substr(r.TextStart, r.TextLen);
}

uint32_t TLines::KeptLen(int Index) const
{
    const TLine& r = GetRun(Index);
    const int wrap = WrapNext(Index);
    return wrap >= 0 ? runs_[size_t(wrap)].TextStart - r.TextStart : r.TextLen;
}

uint32_t TLines::LeadLen(int Index) const
{
    const TLine& r = GetRun(Index);
    const uint32_t kept = KeptLen(Index);
    uint32_t lead = 0;
    while (lead < kept && text_[r.TextStart + lead] == ' ')
        ++lead;
    return lead;
}

// Drops leading spaces on any run, whereas GetDisplayText drops them just on continuation rows: an
// unwrapped " hi" gives "hi" here and " hi" there. Both views point into text_ and end with it.
std::string_view TLines::DisplayText(int Index) const
{
    const TLine& r = GetRun(Index);
    const uint32_t lead = LeadLen(Index);
    return std::string_view(text_).substr(r.TextStart + lead, KeptLen(Index) - lead);
}

std::string_view TLines::LeadingSpaces(int Index) const
{
    return std::string_view(text_).substr(GetRun(Index).TextStart, LeadLen(Index));
}

std::string_view TLines::GetDisplayText(int Index) const
{
    const TLine& r = GetRun(Index);
    if (r.RowStart())
        return DisplayText(Index);
    return std::string_view(text_).substr(r.TextStart, KeptLen(Index));
}

// A continuation piece carries the code range of its run, so it gives the same codes as the first
// piece.
std::string TLines::CodeText(int Index) const
{
    const TLine& r = GetRun(Index);
    TStyledRun s;
    s.CodeStart = r.CodeStart;
    s.CodeLen = r.CodeLen;
    return CodeTextOf(text_, s);
}

bool TLines::CodeHasComma(int Index) const
{
    const TLine& r = GetRun(Index);
    TStyledRun s;
    s.CodeStart = r.CodeStart;
    s.CodeLen = r.CodeLen;
    return CodeTextHasComma(text_, s);
}

float TLines::TextX(int Index) const
{
    const TLine& r = runs_[size_t(Index)];
    return Index == 0 ? r.X + stampWidth_ : r.X;
}

// From a continuation piece this steps to the piece before it; from a parsed run it skips
// continuation pieces back to the start of the previous run. With run A in three pieces followed
// by B, Prev(2) is 1 but Prev(3) is 0.
int TLines::Prev(int Index) const
{
    if (Index <= 0 || Index >= int(runs_.size()))
        return -1;
    if (runs_[size_t(Index)].WrapPart())
        return Index - 1;
    for (int k = Index - 1; k >= 0; --k)
        if (!runs_[size_t(k)].WrapPart())
            return k;
    return -1;
}

int TLines::Next(int Index) const
{
    for (int k = Index + 1; k < int(runs_.size()); ++k)
        if (!runs_[size_t(k)].WrapPart())
            return k;
    return -1;
}

// Continuation pieces directly follow the piece they continue, so looking one ahead is enough.
int TLines::WrapNext(int Index) const
{
    return Index + 1 < int(runs_.size()) && runs_[size_t(Index) + 1].WrapPart() ? Index + 1 : -1;
}

int TLines::WordTail(int Index) const
{
    const int w = WrapNext(Index);
    return w >= 0 && runs_[size_t(w)].SplitWord() ? w : -1;
}

size_t TLines::MemoryUsed() const
{
    size_t n = sizeof(TLines) + runs_.capacity() * sizeof(TLine);
    // A capacity up to 15 is taken as text held inside the string object, which sizeof has
    // counted; beyond that the heap block and its terminator are added.
    if (text_.capacity() > 15)
        n += text_.capacity() + 1;
    return n;
}

// ---- TLinesList -------------------------------------------------------------------

TLines* TLinesList::AddLine(const std::string& Text, TLineType Kind, bool Stamped)
{
    TConsoleCore& con = console_;
    con.LastLineType = Kind;
    // Blank: nothing but characters up to and including the space.
    const bool blank =
        std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    // KeepBlankLines lets spaces through, but an empty text is dropped either way.
    if (blank && !(con.KeepBlankLines && !Text.empty()))
        return nullptr;
    // The URL handler may print in turn: it runs before this message is in
    // the list, so a nested AddLine (and its trimming) finds a whole list.
    const rtl::TDateTime arrived = rtl::Now();
    // The destructor below ends the hold on every way out, including a handler that throws. It is
    // a count because a nested AddLine takes its own hold.
    ++con.rangeHeld_;
    struct Release {
        TConsoleCore& Con;
        ~Release() { Con.ReleaseRange(); }
    } release{con};
    if (Kind == ltNormal && con.OnURLSeen)
        con.CatchURLs(Text);
    // The log gets the text as passed in, before codes are stripped or a long text is cut.
    if (con.LogOpen())
        con.WriteLog(con.LogLine(Text));
    lines_.emplace_back(con);
    TLines* msg = &lines_.back();
    // Kept in a local because handlers may delete the message, after which msg must not be read.
    const uint32_t serial = msg->serial_ = ++serial_;
    msg->time_ = arrived;
    msg->stamped_ = Stamped;
    msg->kind_ = Kind;
    con.adding_ = true;
    if (con.StripControlCodes)
        msg->Assign(StripCodes(Text));
    else
        msg->Assign(Text);
    con.adding_ = false;
    con.addedRows_ += uint64_t(msg->RowCount());
    // Once there are lines, the invalidation below covers the same area.
    if (!con.HasLines)
        con.Invalidate();

    // An empty list already has a range of 1, as RowsDeleted leaves it, so the first message adds
    // one row less: 3 rows take the range from 1 to 3. A first message of one row leaves the range
    // alone.
    int rows = msg->RowCount();
    if (!con.HasLines && rows > 1) {
        con.HasLines = true;
        rows -= 1;
    }
    if (con.HasLines) {
        // Read before the range grows, as the answer depends on the old range. At the bottom with
        // max 40, 3 new rows move both max and position to 43; when scrolled up or selecting, the
        // position stays.
        const bool wasAtBottom = con.AtBottom();
        if (!wasAtBottom && con.OnTextInBuffer)
            con.OnTextInBuffer(&con);
        const int newMax = con.max_ + rows;
        con.SetRange(newMax, wasAtBottom && !con.Selecting ? newMax : con.position_);
        con.Invalidate();
    } else {
        con.HasLines = true;
        con.Invalidate();
    }
    if (con.OnChange)
        con.OnChange(&con);
    Trim();
    // Handlers may have added or deleted messages, trimming may have taken
    // this one (MaxLines 0): look it up again.
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (it->serial_ == serial)
            return &*it;
    return nullptr;
}

TLines& TLinesList::GetLines(int Index)
{
    if (Index < 0 || Index >= Count())
        IndexError(Index);
    return lines_[size_t(Index)];
}

const TLines& TLinesList::GetLines(int Index) const
{
    if (Index < 0 || Index >= Count())
        IndexError(Index);
    return lines_[size_t(Index)];
}

void TLinesList::Clear()
{
    DeleteOldest(Count());
}

// Moves range and position down together, from 50 and 50 to 47 and 47 for 3 rows. Once no rows
// remain, HasLines is reset so that the next AddLine counts as the first again.
void TLinesList::RowsDeleted(int rows)
{
    TConsoleCore& con = console_;
    if (rows < con.max_) {
        con.SetRange(con.max_ - rows, con.position_ - rows);
    } else {
        con.HasLines = false;
        con.SetRange(1, 1);
    }
}

void TLinesList::DeleteLines(int Index)
{
    if (Index < 0 || Index >= Count())
        IndexError(Index);
    // Read before the erase, which destroys the message. References from GetLines may be invalid
    // afterwards.
    const int rows = lines_[size_t(Index)].RowCount();
    lines_.erase(lines_.begin() + Index);
    ++console_.rowsSerial_;
    RowsDeleted(rows);
    console_.Invalidate();
}

void TLinesList::DeleteOldest(int n)
{
    n = std::min(n, Count());
    if (n <= 0)
        return;
    // The range is adjusted while the messages still exist, since their row counts are needed.
    for (int k = n - 1; k >= 0; --k)
        RowsDeleted(lines_[size_t(k)].RowCount());
    for (int k = 0; k < n; ++k)
        lines_.pop_front();
    // Swapping with a fresh deque gives the storage back, which popping need not do.
    if (lines_.empty())
        std::deque<TLines>().swap(lines_);
    console_.Invalidate();
}

void TLinesList::Trim()
{
    TConsoleCore& con = console_;
    // A reader who has scrolled up keeps the old messages, so the list may exceed MaxLines until a
    // later call finds the view at the bottom. A limit of 0 or less removes everything.
    if (!con.AtBottom())
        return;
    const int maxLines = std::max(0, con.MaxLines());
    if (Count() > maxLines)
        DeleteOldest(Count() - maxLines);
}

int TLinesList::IndexOfSerial(uint32_t Serial) const
{
    // Serials grow from the oldest message to the newest.
    const auto it = std::lower_bound(lines_.begin(), lines_.end(), Serial,
                                     [](const TLines& m, uint32_t s) { return m.serial_ < s; });
    // Deletions leave gaps in the serials, so the found message may be a newer one; the comparison
    // then gives -1.
    return it != lines_.end() && it->serial_ == Serial ? int(it - lines_.begin()) : -1;
}

// Counts afresh on each call. An empty list gives 0, although its scroll range stands at 1.
int TLinesList::TotalRows() const
{
    int total = 0;
    for (const TLines& m : lines_)
        total += m.RowCount();
    return total;
}
