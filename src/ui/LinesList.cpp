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

void TLines::Assign(const std::string& Text)
{
    runs_.clear();
    text_ = Text;
    ReadEncoding();
    Parse(text_);
}

void TLines::ReadEncoding()
{
    const size_t ascii = rtl::AsciiPrefixLength(text_);
    ascii_ = ascii == text_.size();
    utf8_ = ascii_ || rtl::IsValidUtf8(std::string_view(text_).substr(ascii));
}

void TLines::Parse(const std::string& Text)
{
    if (&Text != &text_) {
        text_ = Text;
        ReadEncoding();
    }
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
    runs.front().SetFlag(TLine::fMessageStart, true);
    WrapRuns(runs);
}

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

int TLines::WrapRuns(std::vector<TLine>& runs)
{
    TConsoleCore& con = *console_;
    TConsoleMetrics& metrics = con.Metrics();
    stampWidth_ = 0;
    if (con.ShowTimeStamp() && stamped_)
        stampWidth_ = con.StampWidth(time_);
    const float limit = float(con.TextRight());
    std::vector<TCharMetric>& chars = con.CharScratch;
    int rows = 0;
    if (!runs.empty())
        runs.front().X = float(con.LeftIndent());
    for (size_t k = 0; k < runs.size(); ++k) {
        const float textX = k == 0 ? runs[k].X + stampWidth_ : runs[k].X;
        const std::string_view text = std::string_view(text_).substr(runs[k].TextStart, runs[k].TextLen);
        // The same advances summed in the same order as over Characters.
        const float width = RunWidth(metrics, text, runs[k].Style);
        if (runs[k].MessageStart())
            ++rows;
        uint32_t kept = runs[k].TextLen;
        const bool wraps = textX + width > limit;
        if (wraps) {
            chars.clear();
            metrics.Characters(text, utf8_, runs[k].Style, chars);
            // Character i (from 1) is the first that passes the limit.
            size_t i = 0;
            float w = 0;
            while (i < chars.size()) {
                w += chars[i].Width;
                ++i;
                if (textX + w > limit)
                    break;
            }
            // Byte offset of character Pos (from 1).
            auto byteOffset = [&](size_t pos) {
                // Plain text: one byte a character.
                if (ascii_)
                    return uint32_t(pos == 0 ? 0 : std::min(pos - 1, chars.size()));
                uint32_t off = 0;
                for (size_t c = 0; c + 1 < pos && c < chars.size(); ++c)
                    off += chars[c].Bytes;
                return off;
            };
            // Back from position i to the nearest space; one further back
            // than MaxWordBack would be dropped anyway.
            size_t a = 0;
            {
                uint32_t off = byteOffset(i);
                for (size_t p = i; p >= 1 && i - p <= MaxWordBack; --p) {
                    if (text[off] == ' ') {
                        a = i - p;
                        break;
                    }
                    if (p > 1)
                        off -= chars[p - 2].Bytes;
                }
            }
            if (a > MaxWordBack)
                a = 0;
            size_t keepChars = i - a - 1;
            // A continuation row always keeps something, so every wrap
            // makes progress however narrow the console is.
            if (keepChars == 0 && runs[k].RowStart()) {
                a = 0;
                keepChars = std::max<size_t>(i - 1, 1);
            }
            const uint32_t restAt = byteOffset(keepChars + 1);
            if (restAt < runs[k].TextLen) {
                TLine w2;
                w2.TextStart = runs[k].TextStart + restAt;
                w2.TextLen = runs[k].TextLen - restAt;
                w2.CodeStart = runs[k].CodeStart;
                w2.CodeLen = runs[k].CodeLen;
                w2.Style = runs[k].Style;
                w2.ForeColor = runs[k].ForeColor;
                w2.BackColor = runs[k].BackColor;
                w2.Flags = uint8_t(TLine::fWrapPart | TLine::fRowStart | (runs[k].Flags & TLine::fReverse));
                w2.SetFlag(TLine::fSplitWord, text_[w2.TextStart] != ' ');
                w2.X = float(con.WrapIndent());
                kept = restAt;
                runs.insert(runs.begin() + std::ptrdiff_t(k) + 1, w2);
                ++rows;
            }
        } else if (!runs[k].WrapPart()) {
            runs[k].SetFlag(TLine::fRowStart, false);
        }
        TLine& r = runs[k];
        uint32_t lead = 0;
        if (r.RowStart())
            while (lead < kept && text_[r.TextStart + lead] == ' ')
                ++lead;
        // The displayed width: the kept characters, less the leading spaces
        // on a continuation row.
        float shown = 0;
        if (!wraps) {
            // All of the run is kept; its leading spaces are one byte each.
            shown = lead == 0 ? width : RunWidth(metrics, text.substr(lead), r.Style);
        } else {
            uint32_t off = 0;
            for (const TCharMetric& c : chars) {
                if (off >= kept)
                    break;
                if (off >= lead)
                    shown += c.Width;
                off += c.Bytes;
            }
        }
        r.DisplayWidth = shown;
        if (k + 1 < runs.size() && !runs[k + 1].WrapPart())
            runs[k + 1].X = textX + shown;
    }
    // Stored at their exact size, as few allocations as may be.
    if (runs_.capacity() == runs.size())
        runs_.assign(runs.begin(), runs.end());
    else
        std::vector<TLine>(runs.begin(), runs.end()).swap(runs_);
    rowCount_ = rows;
    return rows;
}

void TLines::SetKind(TLineType Value)
{
    kind_ = Value;
    console_->Invalidate();
}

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

void TLines::Clear()
{
    runs_.clear();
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
    if (blank && !(con.KeepBlankLines && !Text.empty()))
        return nullptr;
    // The URL handler may print in turn: it runs before this message is in
    // the list, so a nested AddLine (and its trimming) finds a whole list.
    const rtl::TDateTime arrived = rtl::Now();
    ++con.rangeHeld_;
    struct Release {
        TConsoleCore& Con;
        ~Release() { Con.ReleaseRange(); }
    } release{con};
    if (Kind == ltNormal && con.OnURLSeen)
        con.CatchURLs(Text);
    if (con.LogOpen())
        con.WriteLog(con.LogLine(Text));
    lines_.emplace_back(con);
    TLines* msg = &lines_.back();
    const uint32_t serial = msg->serial_ = ++serial_;
    msg->time_ = arrived;
    msg->stamped_ = Stamped;
    msg->kind_ = Kind;
    if (con.StripControlCodes)
        msg->Assign(StripCodes(Text));
    else
        msg->Assign(Text);
    // Once there are lines, the invalidation below covers the same area.
    if (!con.HasLines)
        con.Invalidate();

    int rows = msg->RowCount();
    if (!con.HasLines && rows > 1) {
        con.HasLines = true;
        rows -= 1;
    }
    if (con.HasLines) {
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
    const int rows = lines_[size_t(Index)].RowCount();
    lines_.erase(lines_.begin() + Index);
    RowsDeleted(rows);
    console_.Invalidate();
}

void TLinesList::DeleteOldest(int n)
{
    n = std::min(n, Count());
    if (n <= 0)
        return;
    for (int k = n - 1; k >= 0; --k)
        RowsDeleted(lines_[size_t(k)].RowCount());
    for (int k = 0; k < n; ++k)
        lines_.pop_front();
    if (lines_.empty())
        std::deque<TLines>().swap(lines_);
    console_.Invalidate();
}

void TLinesList::Trim()
{
    TConsoleCore& con = console_;
    if (!con.AtBottom())
        return;
    const int maxLines = std::max(0, con.MaxLines());
    if (Count() > maxLines)
        DeleteOldest(Count() - maxLines);
}

int TLinesList::TotalRows() const
{
    int total = 0;
    for (const TLines& m : lines_)
        total += m.RowCount();
    return total;
}
