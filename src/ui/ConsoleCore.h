// The console without its window: settings, the line store, the scroll
// range, time stamps, the log file, the URL catch, and the geometry of rows
// that painting, hit tests, word look-up and selection copying share.
// TGConsole is this plus a widget; tests drive it without painting.
#pragma once

#include <QFont>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"
#include "ui/ConsoleMetrics.h"
#include "ui/LinesList.h"
#include "ui/StyleColours.h"

using TOnTextCopy = std::function<void(rtl::TObject* Sender, const std::string& Text)>;
using TOnURLSeen = std::function<void(rtl::TObject* Sender, const std::string& URL,
                                      const std::string& From, rtl::TDateTime DateAndTime)>;

// A run of the console: message index and run index.
struct TRunPos {
    int Message = -1;
    int Run = -1;
    bool Valid() const { return Message >= 0 && Run >= 0; }
    bool operator==(const TRunPos&) const = default;
};

// A stretch of one run's displayed text that a selection covers: bytes
// [Start, Start + Len) of GetDisplayText, drawn from X.
struct TSelectionPiece {
    TRunPos Pos;
    uint32_t Start = 0;
    uint32_t Len = 0;
    bool Whole = false;
    float X = 0;
    float Width = 0;
};

class TConsoleCore : public rtl::TObject {
    RTL_CLASS(TConsoleCore, rtl::TObject)
public:
    TConsoleCore();
    TConsoleCore(const TConsoleCore&) = delete;
    TConsoleCore& operator=(const TConsoleCore&) = delete;
    // Closes the log (its closing line is written).
    ~TConsoleCore() override;

    TLinesList Lines;

    // ---- settings -----------------------------------------------------------
    // The colour of each line type; assigning copies the colours.
    TColors& Colors() { return *colors_; }
    const TColors& Colors() const { return *colors_; }
    void SetColors(const TColors& Value);

    // Messages kept (not rows); takes effect at the next added message.
    int MaxLines() const { return maxLines_; }
    void SetMaxLines(int Value);
    // X of every continuation row.
    int WrapIndent() const { return wrapIndent_; }
    void SetWrapIndent(int Value);
    // X of a message's first row; values below 1 become 1.
    int LeftIndent() const { return leftIndent_; }
    void SetLeftIndent(int Value);
    // Stored only: rows are always RowHeight apart.
    int VerticalSpacing = 0;
    bool ShowTimeStamp() const { return showTimeStamp_; }
    void SetShowTimeStamp(bool Value);
    // The date-time picture of time stamps.
    const std::string& TimeStampString() const { return timeStampString_; }
    void SetTimeStampString(const std::string& Value);
    // Time stamps in Colors().TimeStamp rather than in the line's colour.
    bool UseTimeStampColor = true;
    // Remove codes from added text before parsing.
    bool StripControlCodes = false;
    // Blank text is kept as a blank line rather than refused.
    bool KeepBlankLines = false;
    // Time-stamp zone: local, UTC, or internet time with BeatDecimals
    // decimals; at most one of the two flags is set. Setting re-wraps.
    bool UTCTimeStamps() const { return utcTimeStamps_; }
    bool BeatTimeStamps() const { return beatTimeStamps_; }
    int BeatDecimals() const { return beatDecimals_; }
    void SetUTCTimeStamps(bool Value);
    void SetBeatTimeStamps(bool Value);
    void SetBeatDecimals(int Value);

    // The font of all text; re-measures and re-wraps.
    void SetConsoleFont(const QFont& Font);
    TConsoleMetrics& Metrics() { return metrics_; }

    // ---- log file -------------------------------------------------------------
    const std::string& LogFileName() const { return logFileName_; }
    // Closes an open log (closing line), then opens Name at its end (its
    // folder and the file are created when missing) and writes the opening
    // line. An empty name only closes. Raises when the file cannot be opened
    // or created. The log holds no descriptor of its own: its lines go
    // through the shared pool of open log files (LogFilePool.h).
    void SetLogFileName(const std::string& Name);
    bool LogOpen() const { return !logPath_.empty(); }
    bool LogFileStripping = false;
    bool TimeStampLog = false;
    bool mIRCLogCompatability = false;

    // The working list of the URL catch.
    rtl::TStringList URLList;

    // ---- state ----------------------------------------------------------------
    // Line type of the last AddLine call, refused texts included.
    TLineType LastLineType = ltNormal;
    // Set by the first message, cleared when the last is deleted.
    bool HasLines = false;
    int RowHeight() const { return metrics_.RowHeight(); }

    // The scroll range: rows 1 to Max (the total of all messages, at least
    // 1); Position is the row drawn at the bottom of the view.
    int Max() const { return max_; }
    int Position() const { return position_; }
    int PageStep() const { return pageStep_; }
    bool AtBottom() const { return position_ == max_; }
    // Kept within 1 to Max; repaints.
    void SetPosition(int Value);

    // A selection drag is in progress: added messages do not move the view.
    bool Selecting = false;

    // The client area and the scroll bar's width; resizing re-wraps.
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    int ScrollBarWidth() const { return scrollBarWidth_; }
    void SetClientSize(int Width, int Height);
    void SetScrollBarWidth(int Width);
    // Right limit of the text: the width less the scroll bar and 2 pixels.
    int TextRight() const { return clientWidth_ - scrollBarWidth_ - 2; }
    int MinWidth() const { return minWidth_; }

    // ---- events ---------------------------------------------------------------
    rtl::TNotifyEvent OnChange;
    rtl::TNotifyEvent OnTextInBuffer;
    TOnURLSeen OnURLSeen;
    TOnTextCopy OnTextCopy;

    // ---- operations -----------------------------------------------------------
    // Every message wrapped again; the total of their rows.
    int RewrapAll();
    // The console's resize: row height, page step, minimum width, re-wrap
    // and scroll range (the view stays at the bottom when it was there).
    void ConsoleResize();
    void UpdateMinWidth();

    // The run's explicit foreground when it is not 0, else the colour of its
    // message's line type.
    TColor LineColor(const TLines& Lines, int Run) const;
    TColor LineColor(TRunPos Pos) const;
    // The time stamp of a message that arrived at Time, as drawn: local
    // time, UTC or internet time in TimeStampString.
    std::string StampText(rtl::TDateTime Time) const;
    // "[@000", "." and Decimals zeros when Decimals is not 0, "] ".
    static std::string BeatTemplate(int Decimals);
    // The width wrapping keeps for the stamp of a message that arrived at
    // Time: StampText's, or BeatTemplate's under internet time.
    float StampWidth(rtl::TDateTime Time);

    static std::string StripCodes(std::string_view Text) { return ::StripCodes(Text); }
    static TColor RGBTextToColor(std::string_view Text) { return ::RGBTextToColor(Text); }
    static std::string ColorToCodeText(TColor Color) { return ::ColorToCodeText(Color); }

    // The codes written around a run's text when copying.
    std::string OpeningCodes(TRunPos Pos, bool Stripped) const;
    std::string ClosingCodes(TRunPos Pos) const;
    // The codes that close what a run opened (its colour and styles that
    // the next run does not continue).
    std::string RunClosers(TRunPos Pos) const;

    // ---- geometry ---------------------------------------------------------------
    // The band of Y, counted from the newest row (1 the bottom band when the
    // view is at the bottom).
    int BandAt(int Y) const;
    // The run that begins row Band (counted as BandAt does); invalid when the
    // band lies above the oldest row or the console is empty.
    TRunPos RowStartAt(int Band) const;
    // The run under a point: along the row while X lies past a run's text;
    // the first run of the oldest message when no row is there; invalid when
    // the console is empty.
    TRunPos LineAt(int X, int Y) const;
    // The space-delimited word under a point (empty over spaces or beside
    // the text).
    void WordAt(int X, int Y, std::string& Word) const;
    // The left edge of the character of Pos's displayed text under X, or X
    // itself when X lies outside that text.
    int CharLeftAt(TRunPos Pos, int X) const;
    // The next run in display order (wrap runs included, across messages).
    TRunPos NextRun(TRunPos Pos) const;
    // The previous run as parsed (see TLines::Prev), in the same message.
    TRunPos PrevRun(TRunPos Pos) const;
    const TLines* MessageAt(TRunPos Pos) const;
    // The newest message with a row at or above Below rows from the bottom,
    // and in Rows the rows of the messages after it; -1 when none is. The
    // place found is kept, so the next call costs what the view moved, not
    // the rows below it.
    int MessageAboveRows(int Below, int& Rows) const;

    // ---- scrolling --------------------------------------------------------------
    void ScrollUp(int Rows);
    void ScrollDown(int Rows);
    void PageUp();
    void PageDown();
    void ScrollToTop();
    void ScrollToBottom();

    // ---- selection ----------------------------------------------------------------
    // The pieces a drag from (StartX, StartY) to (EndX, EndY) covers; empty
    // for a drag upwards, or leftwards within one row.
    std::vector<TSelectionPiece> SelectionPieces(int StartX, int StartY, int EndX, int EndY) const;
    // The clipboard text of that selection: codes rebuilt around each piece,
    // CR LF before each message, leading and trailing CR LF removed, without
    // codes when Stripped. Text of messages that are not UTF-8 is converted
    // from Windows-1252 to UTF-8.
    std::string SelectionText(int StartX, int StartY, int EndX, int EndY, bool Stripped) const;
    // Puts the selection's text on the clipboard and fires OnTextCopy;
    // nothing for an empty text. True when something was copied.
    bool CopySelection(int StartX, int StartY, int EndX, int EndY, bool Stripped);

    // ---- URL catch and log ----------------------------------------------------------
    // Text (lower-cased, "..." read as ".") contains one of the 12 URL
    // patterns.
    static bool IsURLText(std::string_view Text);
    // Fills URLList with Text's pieces and fires OnURLSeen for each URL.
    void CatchURLs(const std::string& Text);
    // The log line of an added text, CR LF included.
    std::string LogLine(const std::string& Text) const;

protected:
    friend class TLinesList;
    friend class TLines;

    // Repaint the text area.
    virtual void Invalidate() {}
    // Max, Position or the page step changed; the window shows them.
    virtual void ScrollRangeChanged() {}
    virtual void MinWidthChanged() {}

    void WriteLog(const std::string& Bytes);
    // Re-wraps every message and brings the scroll range up to date,
    // keeping the view at the bottom when it was there.
    void Relayout();
    void SetRange(int NewMax, int NewPosition);

private:
    int RewrapAll(bool WidthOnly);
    std::string PieceBytes(TRunPos Pos, uint32_t Start, uint32_t Len) const;

    std::unique_ptr<TColors> colors_;
    TConsoleMetrics metrics_;
    int maxLines_ = 200;
    int wrapIndent_ = 10;
    int leftIndent_ = 2;
    bool showTimeStamp_ = false;
    std::string timeStampString_ = "[hh:nn] ";
    mutable rtl::TSecondFormatter stampFormatter_;
    bool utcTimeStamps_ = false;
    bool beatTimeStamps_ = false;
    int beatDecimals_ = 0;

    std::string logFileName_;
    std::string logPath_; // the file written, empty when no log is open

    int max_ = 1;
    int position_ = 1;
    // While a message is appended the window is shown the range once, at
    // the end, not at each step (adding it, then dropping the oldest).
    int rangeHeld_ = 0;
    bool rangeHeldChanged_ = false;
    void RangeChanged();
    void ReleaseRange();
    int pageStep_ = 1;
    int clientWidth_ = 200;
    int clientHeight_ = 100;
    int scrollBarWidth_ = 0;
    int minWidth_ = 0;
    int layoutWidth_ = -1;  // the TextRight the messages are wrapped to
    // StampText's text without internet time, held until the next call.
    const std::string& ClockStampText(rtl::TDateTime Time) const;
    // The width of a stamp's text, measured again when it or the font changed.
    float StampTextWidth(const std::string& Text);
    // The last stamp measured, and the font it was measured in.
    std::string stampText_;
    float stampWidth_ = 0;
    uint32_t stampFont_ = 0;

    // What moves rows: the rows of every message as added, and a serial
    // that changes with any other change of a message's rows.
    uint64_t addedRows_ = 0;
    uint32_t rowsSerial_ = 0;
    bool adding_ = false; // a message being added is wrapped
    // Where MessageAboveRows last stopped.
    struct TRowAnchor {
        bool Valid = false;
        uint32_t Serial = 0; // the message
        int After = 0;       // the rows after it
        uint64_t Added = 0;
        uint32_t RowsSerial = 0;
    };
    mutable TRowAnchor anchor_;

public:
    // Scratch space of parsing and wrapping (one console works on one
    // thread).
    std::vector<TCharMetric> CharScratch;
    std::vector<uint32_t> OffsetScratch;
    std::vector<TStyledRun> ParseScratch;
    std::vector<TLine> RunScratch;
};
