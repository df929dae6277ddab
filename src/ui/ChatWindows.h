// The chat windows the registry and the sessions make: the status window of
// a session, channel, query and DCC-chat windows. Each adds to the base chat
// window its fonts, its log file, its menus, its double clicks and Tab
// completion, and what it does when it closes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/FtmIRCSource.h"
#include "ui/NickStore.h"

class QSplitter;
class TKNickList;
struct TFontInfo;

// A font of the profile as a Qt font.
QFont FontOfInfo(const TFontInfo& Info);

class TFrmStatus : public TFtmIRC {
    Q_OBJECT
    RTL_CLASS(TFrmStatus, TFtmIRC)
public:
    explicit TFrmStatus(QWidget* parent = nullptr);
    ~TFrmStatus() override;

    void ApplySettings() override;
    void UpdateLogFile() override;
    void EdtCommandKeyPress(char32_t& Key) override;

protected:
    void FormShow() override;
    const char* DimensionKey() const override { return "StatDim"; }
    // Ends the session once this close has returned.
    void FormClose() override;
};

// The width a new channel window's nick list gets.
constexpr int DefaultNickListWidth = 106;

class TFrmChannel : public TFtmIRC {
    Q_OBJECT
    RTL_CLASS(TFrmChannel, TFtmIRC)
public:
    explicit TFrmChannel(QWidget* parent = nullptr);

    // The channel's nicks; the list showing them is made when the window
    // first shows or when something reaches it.
    TNickStore Nicks;
    TOnDemand<TKNickList, TFrmChannel> NickList{this, &TFrmChannel::MakeNickList};
    QSplitter* Splitter1 = nullptr;

    // Nick completion, one state for all channel windows: the index to
    // search from next (-1: none in progress), the typed beginning and the
    // position of the blank before it (0 at the line's start).
    static int CompletionIndex;
    static std::string CompletionWord;
    static int CompletionStart;

    void ApplySettings() override;
    void UpdateLogFile() override;
    void EdtCommandKeyDown(uint16_t& Key, TShiftState Shift) override;
    void EdtCommandKeyPress(char32_t& Key) override;
    void ViewerMouseMove(int X, int Y) override;
    void ViewerDblClick(int X, int Y) override;
    void ViewerClick(int X, int Y) override;
    void ViewerContextPopup(int X, int Y) override;
    void NickListDblClick();
    // Offers every file dropped on a nick to that nick by DCC.
    void NickListDropFiles(QPoint Position, const rtl::TStringList& Files);
    // The nick list and the splitter in Colour (the splitter stays the
    // frame's colour while the list is on the left).
    void ColourNickList(platform::TColor Colour);
    // Stores the nick list's width for this channel and as the default.
    void Splitter1PosChanged();
    bool NickListRight() const { return nickListRight_; }

protected:
    void FormShow() override;
    void MakeParts() override;
    const char* DimensionKey() const override { return "ChanDim"; }
    const char* DefaultSection() const override { return "DEF_CHAN"; }
    // Parts the channel; the channel record then frees the entry.
    void FormClose() override;
    // A right-button press on the nick list brings the window up.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The listed nick a console word stands for; empty when none.
    std::string ListedNick(const std::string& Word) const;
    TKNickList* MakeNickList();
    // Places List (when made) on that side with that width.
    void PlaceNickList(bool Right, int Width, TKNickList* List);
    bool nickListRight_ = true;
    // The place and font the settings gave before the list was made.
    int nickListWidth_ = -1;
    std::optional<QFont> nickListFont_;
};

// Query and DCC-chat windows: a partner, completion of its nick, the
// double-click command of the profile.
class TPartnerWindow : public TFtmIRC {
    Q_OBJECT
    RTL_CLASS(TPartnerWindow, TFtmIRC)
public:
    explicit TPartnerWindow(QWidget* parent = nullptr);

    void ApplySettings() override;
    void UpdateLogFile() override;
    void EdtCommandKeyDown(uint16_t& Key, TShiftState Shift) override;
    void EdtCommandKeyPress(char32_t& Key) override;
    void ViewerDblClick(int X, int Y) override;
    // Offers every file dropped on the console to the partner by DCC.
    void ViewerDropFiles(const rtl::TStringList& Files);

protected:
    void FormShow() override;
    // The completion state of the window's class.
    virtual int& CompletionIndex() const = 0;
    virtual std::string& CompletionWord() const = 0;
    virtual int& CompletionStart() const = 0;
    // The log file's name variable.
    virtual std::string LogVariable() const = 0;
};

class TFrmQuery : public TPartnerWindow {
    Q_OBJECT
    RTL_CLASS(TFrmQuery, TPartnerWindow)
public:
    explicit TFrmQuery(QWidget* parent = nullptr);

    // Opened without activation: its switch-bar button starts released.
    bool Background() const { return background_; }
    void SetBackground(bool Value) { background_ = Value; }

    void ApplySettings() override;
    void ViewerContextPopup(int X, int Y) override;

protected:
    const char* DimensionKey() const override { return "QueryDim"; }
    const char* DefaultSection() const override { return "DEF_QUERY"; }
    int& CompletionIndex() const override;
    std::string& CompletionWord() const override;
    int& CompletionStart() const override;
    std::string LogVariable() const override;
    // Frees the registry entry.
    void FormClose() override;

private:
    bool background_ = false;
};

// The connection of a DCC chat, as its window uses it.
class IDccChatLink {
public:
    virtual ~IDccChatLink() = default;
    virtual bool IsConnected() const = 0;
    // One line to the partner (cut at its first line break).
    virtual void SendChatLine(const std::string& Line) = 0;
};

class TFrmDCCChat : public TPartnerWindow {
    Q_OBJECT
    RTL_CLASS(TFrmDCCChat, TPartnerWindow)
public:
    explicit TFrmDCCChat(QWidget* parent = nullptr);
    ~TFrmDCCChat() override;

    // The connection, owned; none until it is made.
    std::unique_ptr<IDccChatLink> Socket;

    // Shows the own line, then sends it over the connection.
    void SendText(const std::string& Text) override;
    void ViewerContextPopup(int X, int Y) override;

protected:
    bool ReadyToSend() override;
    const char* DimensionKey() const override { return "DCCChatDim"; }
    const char* DefaultSection() const override { return "DEF_CHAT"; }
    int& CompletionIndex() const override;
    std::string& CompletionWord() const override;
    int& CompletionStart() const override;
    std::string LogVariable() const override;
    // Drops the connection and frees the registry entry.
    void FormClose() override;
};
