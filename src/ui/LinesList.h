// The console's line store: one TLines per added message, each cut at its
// control codes into display runs (TLine) that are measured and wrapped to
// the console's width once, when the message is added or the width, font or
// indents change. Painting only reads the stored runs.
//
// Runs are compact records over their message's text (offsets, not copies);
// the links between runs (previous, next, wrap continuation, the next
// message) follow from their order and are computed, not stored.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/SysUtils.h"
#include "ui/ControlCodes.h"
#include "utils/LineTypes.h"

class TConsoleCore;
class TConsoleMetrics;
class TLines;

// One display run: the characters between two codes, or the part of them
// that a wrap moved to the next row (a wrap run).
struct TLine {
    // Text: the run's characters before wrapping, Text[TextStart, +TextLen)
    // of the message. The characters kept on the run's row (its leading
    // spaces, then DisplayText) are all of them, or those before its wrap
    // run's text.
    uint32_t TextStart = 0;
    uint32_t TextLen = 0;
    // The colour code that opened the run (see TStyledRun).
    uint32_t CodeStart = 0;
    uint8_t CodeLen = 0;
    TFontStyles Style = 0;
    uint8_t Flags = 0;
    // Explicit colours; 0 means none.
    TColor ForeColor = 0;
    TColor BackColor = 0;
    // Left edge of the run, and the width of its displayed text.
    float X = 0;
    float DisplayWidth = 0;

    static constexpr uint8_t fReverse = 1;
    static constexpr uint8_t fSplitWord = 2;     // a wrap run whose text begins inside a word
    static constexpr uint8_t fMessageStart = 4;  // the first run of a message
    static constexpr uint8_t fRowStart = 8;      // begins a continuation row
    static constexpr uint8_t fWrapPart = 16;     // made by wrapping, removed at the next wrap

    bool Reverse() const { return (Flags & fReverse) != 0; }
    bool SplitWord() const { return (Flags & fSplitWord) != 0; }
    bool MessageStart() const { return (Flags & fMessageStart) != 0; }
    bool RowStart() const { return (Flags & fRowStart) != 0; }
    bool WrapPart() const { return (Flags & fWrapPart) != 0; }
    bool BeginsRow() const { return (Flags & (fMessageStart | fRowStart)) != 0; }
    void SetFlag(uint8_t flag, bool on) { Flags = on ? uint8_t(Flags | flag) : uint8_t(Flags & ~flag); }
};
static_assert(sizeof(TLine) == 32, "runs stay compact");

// One added message.
class TLines {
public:
    explicit TLines(TConsoleCore& Console) : console_(&Console) {}

    // A text longer than this is shown cut, CutMark after it.
    static constexpr size_t MaxShownBytes = 64 * 1024;
    static constexpr const char* CutMark = "\x0f [...]";

    TConsoleCore& Console() const { return *console_; }
    // Tells this message from later ones: grows with each message added.
    uint32_t Serial() const { return serial_; }
    // The text as added (after the optional stripping of codes, cut at
    // MaxShownBytes).
    const std::string& Text() const { return text_; }
    TLineType Kind() const { return kind_; }
    bool Stamped() const { return stamped_; }
    // Rows the message takes after wrapping.
    int RowCount() const { return rowCount_; }
    // The moment the message arrived.
    rtl::TDateTime Time() const { return time_; }
    // The text is valid UTF-8 (else it is shown as Windows-1252).
    bool Utf8() const { return utf8_; }

    // Clears the runs, keeps Text, parses it and repaints.
    void SetText(const std::string& Text);
    // Cuts Text into runs, then wraps them.
    void Parse(const std::string& Text);
    // Re-measures and re-wraps the runs to the console's width; returns and
    // stores RowCount.
    int Wrap();
    // The message's line type, on every run.
    void SetKind(TLineType Value);
    // Whether the message carries a time stamp; re-wraps.
    void SetTimeStamp(bool Value);
    // The arrival time (the stamp drawn); re-wraps.
    void SetTime(rtl::TDateTime Value);
    void Clear();

    int RunCount() const { return int(runs_.size()); }
    // Raises rtl::EListError for an index outside the runs.
    const TLine& GetRun(int Index) const;
    TLine& GetRun(int Index);
    void AddRun(const TLine& Line);
    void DeleteRun(int Index);

    // ---- the text of a run ------------------------------------------------
    std::string_view RunText(int Index) const;
    std::string_view DisplayText(int Index) const;
    std::string_view LeadingSpaces(int Index) const;
    // DisplayText, with LeadingSpaces in front unless the run begins a
    // continuation row: what is drawn.
    std::string_view GetDisplayText(int Index) const;
    std::string CodeText(int Index) const;
    // Bytes of the run's text kept on its row, and its leading spaces.
    uint32_t KeptLen(int Index) const;
    uint32_t LeadLen(int Index) const;
    bool CodeHasComma(int Index) const;
    // Where the run's text is drawn: X, after the time stamp on a stamped
    // message's first run.
    float TextX(int Index) const;
    // The run is the first of a stamped message.
    bool RunStamped(int Index) const { return Index == 0 && stamped_; }

    // ---- links ------------------------------------------------------------
    // The previous run as parsed (a wrap run's previous run is the run it
    // was cut from); -1 for none.
    int Prev(int Index) const;
    // The next run as parsed (wrap runs are skipped); -1 for none.
    int Next(int Index) const;
    // The wrap run made from this run's overflow; -1 for none.
    int WrapNext(int Index) const;
    // WrapNext when it continues a word cut at this run's row end.
    int WordTail(int Index) const;

    // Stored bytes of the message (for the memory benchmark).
    size_t MemoryUsed() const;

private:
    friend class TLinesList;

    // SetText without the repaint.
    void Assign(const std::string& Text);
    // Text as kept: cut at MaxShownBytes, with CutMark.
    void TakeText(const std::string& Text);
    // Wraps Runs (the parsed runs, without wrap runs) and stores them.
    int WrapRuns(std::vector<TLine>& Runs);
    // Utf8 and Ascii from Text.
    void ReadEncoding();
    // The width of part of the text.
    float RunWidth(TConsoleMetrics& Metrics, std::string_view Text, TFontStyles Style) const;

    TConsoleCore* console_;
    std::string text_;
    std::vector<TLine> runs_;
    rtl::TDateTime time_ = 0;
    int32_t rowCount_ = 0;
    float stampWidth_ = 0;
    uint32_t serial_ = 0;  // tells this message from later ones
    TLineType kind_ = ltNormal;
    bool stamped_ = false;
    bool utf8_ = true;
    bool ascii_ = true;  // no byte above 0x7F
};

// The messages of one console, index 0 the oldest.
class TLinesList {
public:
    explicit TLinesList(TConsoleCore& Console) : console_(Console) {}
    TLinesList(const TLinesList&) = delete;
    TLinesList& operator=(const TLinesList&) = delete;

    TConsoleCore& Console() const { return console_; }

    // Adds one message (the console's one entry point of output): refused
    // (nullptr) when Text is blank, unless the console keeps blank lines
    // and Text is not empty; logs it, catches its URLs, strips,
    // parses and wraps it, moves the view to the bottom when it was there,
    // and trims the store to MaxLines.
    TLines* AddLine(const std::string& Text, TLineType Kind, bool Stamped);

    int Count() const { return int(lines_.size()); }
    // Raises rtl::EListError for an index outside the list.
    TLines& GetLines(int Index);
    const TLines& GetLines(int Index) const;
    TLines& operator[](int Index) { return GetLines(Index); }

    // Deletes every message.
    void Clear();
    // Deletes one message and takes its rows from the scroll range.
    void DeleteLines(int Index);
    // While the view is at the bottom, deletes the oldest messages beyond
    // MaxLines.
    void Trim();

    // The sum of RowCount over all messages.
    int TotalRows() const;
    // The index of the message of Serial, -1 when it is gone.
    int IndexOfSerial(uint32_t Serial) const;

private:
    // Deletes the Count oldest messages, the newest of them first, with the
    // scroll bookkeeping of DeleteLines.
    void DeleteOldest(int Count);
    void RowsDeleted(int rows);

    TConsoleCore& console_;
    std::deque<TLines> lines_;
    uint32_t serial_ = 0;
};
