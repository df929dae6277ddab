/*
 * Gives the status, channel, query and DCC chat windows what they add to the common window
 * TFtmIRC: fonts and logging from the profile, Tab completion, actions on the word under the
 * mouse, dropped files, and the clean-up on closing. Settings are read through ProfileOf and laid
 * over what the base class applied. A clicked word passes through WordAt and, in channels,
 * ListedNick, and the script variables are set before a profile command runs. Completion state is
 * shared by the windows of one kind, so showing a window resets it. Closing a window also ends
 * what hangs on it: the session, the channel record, the chat socket or just the registry entry.
 */
#include "ui/ChatWindows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QTextCursor>
#include <QTimer>

#include "core/ProfileKeys.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/IRCEdit.h"
#include "ui/IRCWindows.h"
#include "ui/KNickList.h"
#include "ui/KelvSwitchbar.h"
#include "ui/MainWindowLink.h"
#include "ui/ScriptContext.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"
#include "utils/SystemFonts.h"
#include "utils/Output.h"

namespace {

// The form leaves its registry entry and frees it.
void FreeEntry(TFtmIRC* form)
{
    TWindow* w = form->Window;
    if (!w)
        return;
    // Both links are cut before the delete, so neither object can reach the other through them
    // while the entry is being destroyed.
    form->Window = nullptr;
    w->Form = nullptr;
    delete w;
}

// Query, DCC-chat and status windows type no Tab character.
bool SwallowTab(char32_t& key)
{
    if (key != U'\t')
        return false;
    key = 0;
    return true;
}

// Offers each dropped file, in order, to Nick over the form's session; the
// form or its session may go while an offer opens its window.
void OfferDroppedFiles(TFtmIRC* form, const std::string& nick, const rtl::TStringList& files)
{
    const QPointer<TFtmIRC> alive(form);
    for (int i = 0; i < files.Count() && !nick.empty(); ++i) {
        TServer* s = alive ? alive->Server() : nullptr;
        if (!s)
            return;
        s->OfferDccSend(nick, files[i]);
    }
}

const TUserProfile& ProfileOf(const TFtmIRC* form)
{
    // A form without a profile reads the defaults, so callers get a valid reference and need no
    // null check.
    TUserProfile* p = form->Profile();
    return p ? *p : DefaultsProfile();
}

// A key of the window's own section, defaulting to the class's section.
bool OwnBool(const TUserProfile& p, const std::string& own, const char* defaults, const char* key, bool def)
{
    return p.ReadBool(own, key, p.ReadBool(defaults, key, def));
}

// The window's font on the form, its console and its input line; the
// switch-bar button takes the font's name when it is not the default's.
QFont ApplyFonts(TFtmIRC* form, const TFontInfo& own, const TFontInfo& def)
{
    const QFont font = FontOfInfo(own);
    form->setFont(font);
    form->Viewer->SetConsoleFont(font);
    form->SetInputFont(font);
    if (form->Window && form->Window->Button) {
        form->Window->Button->Charset = own.Charset;
        if (own.Name != def.Name)
            form->Window->Button->FontName = own.Name;
    }
    return font;
}

// The text before the caret from the last blank on: its start (just
// behind the blank, 0 at the line's start) and the trimmed text.
void WordBeforeCaret(const QString& text, int caret, int& start, QString& word)
{
    // At caret 0 the search is skipped, because lastIndexOf takes -1 as "from the last character"
    // and would find a blank behind the caret. For "hi joh" with the caret at 6 the blank is at 2,
    // so start is 3 and the word is "joh"; with the caret at 3 the word is empty.
    const int blank = caret > 0 ? text.lastIndexOf(QLatin1Char(' '), caret - 1) : -1;
    start = blank + 1;
    word = text.mid(start, caret - start).trimmed();
}

// Replaces [Start, caret) of the input line with Text; the caret goes behind it.
void ReplaceBeforeCaret(TIRCMemo* edit, int start, const std::string& text)
{
    QTextCursor cursor = edit->textCursor();
    const int caret = cursor.position();
    cursor.setPosition(start);
    // Keeping the anchor at start selects the typed word, and insertText then replaces the
    // selection. The cursor is only a copy, so the edit's caret moves when it is handed back by
    // setTextCursor.
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    cursor.insertText(rtl::ToQString(text));
    edit->setTextCursor(cursor);
}

// The nick a console word stands for: "-x-" loses its ends, then only the
// characters of nicks stay ("<nick>" and "nick:" give "nick").
std::string CleanNick(std::string word)
{
    if (word.size() > 2 && word[0] == '-')
        word = word.substr(1, word.size() - 2);
    std::string r;
    // The cast matters for bytes above 127: as a plain char they may be negative, which isalnum
    // does not accept.
    for (char c : word)
        if (std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-[]^_{|}\\`").find(c) != std::string_view::npos)
            r += c;
    return r;
}

} // namespace

QFont FontOfInfo(const TFontInfo& Info)
{
    // A Windows font that is missing here shows in its counterpart.
    QFont font(rtl::ToQString(LocalFontName(Info.Name)));
    // Qt accepts only point sizes above 0, so a missing or negative size becomes 8.
    font.setPointSize(Info.Size > 0 ? Info.Size : 8);
    font.setBold(Info.Bold());
    font.setItalic(Info.Italic());
    return font;
}

// ---- TFrmStatus ---------------------------------------------------------------

TFrmStatus::TFrmStatus(QWidget* parent) : TFtmIRC(parent)
{
    setWindowTitle(QStringLiteral("Status"));
}

TFrmStatus::~TFrmStatus()
{
    // The session may point to another status window by now, so its link is cleared only while it
    // still names this form. After FormClose there is no session left here and nothing happens.
    if (TServer* server = Server())
        if (StatusWindowOf(server) == this)
            server->StatusWindow = nullptr;
}

void TFrmStatus::ApplySettings()
{
    TFtmIRC::ApplySettings();
    const TUserProfile& p = ProfileOf(this);
    Viewer->SetShowTimeStamp(p.ReadKey(kTimeStamp));
    ApplyTimeStamps();
    TFontInfo font;
    p.ReadFontInfo("DefStat", "", font);
    // The same font is passed as own and as default, so the names are equal and the switch-bar
    // button's FontName is left alone.
    ApplyFonts(this, font, font);
    SizeInputLine(p.ReadKey(kMultiLineEdit));
    Viewer->UseTimeStampColor = p.ReadKey(kTimeStampCol);
    UpdateLogFile();
    Viewer->update();
}

void TFrmStatus::UpdateLogFile()
{
    if (!Server())
        return;
    const TUserProfile& p = ProfileOf(this);
    // The log is named after the server only when the profile itself holds one; otherwise the name
    // is built from an empty string, not from the key's default.
    SetLogFile(p.ReadKey(kStatusLogging), EncodeSafeFileName(p.Holds(kServer) ? p.ReadKey(kServer) : std::string()),
               p.ReadKey(kStatusStripCodes), false);
}

void TFrmStatus::FormShow()
{
    TFtmIRC::FormShow();
    ApplySettings();
}

void TFrmStatus::EdtCommandKeyPress(char32_t& Key)
{
    if (!SwallowTab(Key))
        TFtmIRC::EdtCommandKeyPress(Key);
}

void TFrmStatus::FormClose()
{
    TServer* server = Server();
    if (!server)
        return;
    // Form and session let go of each other first, so the session's later end does not come back
    // to a window that is closing. The local pointer is then the only way left to reach the
    // session here.
    server->StatusWindow = nullptr;
    SetServer(nullptr);
    // The session ends from the event loop, after this close has returned.
    if (server->ServerList) {
        server->ServerList->FreeServerLater(server);
        return;
    }
    // Something else may delete the session before the timer fires. The token tells whether it
    // still lives, without touching the pointer, so it is not deleted twice.
    QTimer::singleShot(0, [server, alive = server->AliveToken()] {
        if (!alive.expired())
            rtl::Application.Guard([&] { delete server; });
    });
}

// ---- TFrmChannel --------------------------------------------------------------

int TFrmChannel::CompletionIndex = -1;
// The word as the user typed it, kept over repeated Tabs, since the line itself then holds a whole
// nick and could not lead to the next match. Like the index and the start it is static and so
// common to all channel windows.
std::string TFrmChannel::CompletionWord;
int TFrmChannel::CompletionStart = 0;

TFrmChannel::TFrmChannel(QWidget* parent) : TFtmIRC(parent)
{
    Splitter1 = new QSplitter(Qt::Horizontal, Panel1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setOpaqueResize(true);
    // The console moves from the row into the splitter, and the splitter takes its place in the
    // row, so that the nick list can stand beside the text with a movable edge between them.
    ViewerRow->removeWidget(Viewer);
    Splitter1->addWidget(Viewer);
    Splitter1->setStretchFactor(0, 1);
    ViewerRow->addWidget(Splitter1, 1);
    connect(Splitter1, &QSplitter::splitterMoved, this,
            [this] { rtl::Application.Guard([&] { Splitter1PosChanged(); }); });
    Nicks.SetUseNickImages(false);
    Nicks.SetUseSymbols(true);
}

// Builds the view on Nicks, the data the form holds whether or not a view exists. A font or place
// that was set before the view existed waits in nickListFont_, nickListRight_ and nickListWidth_
// and is applied here.
TKNickList* TFrmChannel::MakeNickList()
{
    auto* list = new TKNickList(Nicks, Splitter1);
    list->setObjectName(QStringLiteral("NickList"));
    list->setFrameShape(QFrame::NoFrame);
    list->SetIndentTextLeft(2);
    list->SetIndentNoImages(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (nickListFont_)
        list->setFont(*nickListFont_);
    connect(list, &QAbstractItemView::doubleClicked, this,
            [this] { rtl::Application.Guard([&] { NickListDblClick(); }); });
    list->OnDropFiles = [this](TKNickList*, QPoint at, const rtl::TStringList& files) {
        NickListDropFiles(at, files);
    };
    // Both need the filter: Qt delivers mouse presses to the viewport of an item view but key
    // presses to the view itself.
    list->viewport()->installEventFilter(this);
    list->installEventFilter(this);
    // A nick's menu is the main window's, as for a nick in the text.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        rtl::Application.Guard([&] {
            QMenu* menu = MainWindowLink()->ConsoleMenu(int(TConsolePopup::Nick));
            // For a scroll area the requested point is in viewport coordinates, so it fits indexAt
            // as it is and is mapped to the screen from the viewport. A click below the last nick
            // opens no menu.
            if (menu && list->indexAt(at).isValid())
                menu->popup(list->viewport()->mapToGlobal(at));
        });
    });
    // A negative width means that no place was set yet, and the list then goes to the right at its
    // default width.
    if (nickListWidth_ >= 0) {
        PlaceNickList(nickListRight_, nickListWidth_, list);
    } else {
        Splitter1->addWidget(list);
        Splitter1->setStretchFactor(0, 1);
        Splitter1->setStretchFactor(1, 0);
        Splitter1->setSizes({400, DefaultNickListWidth});
    }
    return list;
}

void TFrmChannel::MakeParts()
{
    TFtmIRC::MakeParts();
    NickList.Get();
}

bool TFrmChannel::eventFilter(QObject* watched, QEvent* event)
{
    // Built is used here, not Get, as events can arrive before there is a list. The right press is
    // only watched and passed on, so the list still handles it; F1 to F12 are consumed, so F5
    // reaches FunctionKey as VK_F1 + 4 and the list does not see it.
    TKNickList* list = NickList.Built();
    if (list && watched == list->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        rtl::Application.Guard([&] { BringUp(); });
    if (list && watched == list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F12) {
            rtl::Application.Guard([&] {
                FunctionKey(uint16_t(VK_F1 + (key->key() - Qt::Key_F1)), ShiftStateOf(key->modifiers()));
            });
            return true;
        }
    }
    return TFtmIRC::eventFilter(watched, event);
}

void TFrmChannel::PlaceNickList(bool Right, int Width, TKNickList* list)
{
    // Side and width are stored even without a list, so that MakeNickList can place it later.
    nickListRight_ = Right;
    nickListWidth_ = Width;
    if (!list)
        return;
    // insertWidget moves a list that is already in the splitter, so this also serves to change
    // sides.
    Splitter1->insertWidget(Right ? 1 : 0, list);
    Splitter1->setStretchFactor(Right ? 0 : 1, 1);
    Splitter1->setStretchFactor(Right ? 1 : 0, 0);
    // The splitter may still be narrow or not laid out, so the total leaves the console at least
    // 50: with a splitter of 100 and a Width of 120 the sizes are 50 and 120, not a negative
    // share.
    const int total = std::max(Splitter1->width(), Width + 50);
    Splitter1->setSizes(Right ? QList<int>{total - Width, Width} : QList<int>{Width, total - Width});
}

void TFrmChannel::ColourNickList(platform::TColor Colour)
{
    Nicks.SetColor(Colour);
    QPalette pal = Splitter1->palette();
    pal.setColor(QPalette::Window, platform::ColorToQColor(nickListRight_ ? Colour : platform::clBtnFace));
    Splitter1->setPalette(pal);
    Splitter1->setAutoFillBackground(true);
}

void TFrmChannel::ApplySettings()
{
    TFtmIRC::ApplySettings();
    const TUserProfile& p = ProfileOf(this);
    Viewer->SetTimeStampString(p.TimeStampText());
    Viewer->SetShowTimeStamp(p.ReadKey(kTimeStamp));
    TFontInfo def, own;
    p.ReadFontInfo("DefChan", "DefChan", def);
    p.ReadFontInfo(Name, "DefChan", own);
    TKNickList* list = NickList.Built();
    // The font is stored first, so a list that is built later gets it too.
    nickListFont_ = ApplyFonts(this, own, def);
    if (list)
        list->setFont(*nickListFont_);
    SizeInputLine(p.ReadKey(kMultiLineEdit));
    const int present = list && list->width() > 0 ? list->width()
                        : nickListWidth_ > 0         ? nickListWidth_
                                                     : DefaultNickListWidth;
    // The width is taken from the first that exists: this window's key, the key in DEF_CHAN, the
    // list's present width, the remembered one, the default. The result is at least 10, so a
    // stored 0 cannot make the list vanish.
    const int width = p.ReadInteger(WindowSectionName(Name), "NLWidth", p.ReadInteger("DEF_CHAN", "NLWidth", present));
    PlaceNickList(p.ReadBool(WindowSectionName(Name), "NLRight", true), std::max(width, 10), list);
    UpdateLogFile();
    // This must follow PlaceNickList, because the splitter's background depends on the side stored
    // there.
    ColourNickList(Nicks.Color());
    Viewer->update();
}

void TFrmChannel::UpdateLogFile()
{
    if (!Server())
        return;
    const TUserProfile& p = ProfileOf(this);
    SetLogFile(OwnBool(p, WindowSectionName(Name), "DEF_CHAN", "Logging", false), EncodeSafeFileName(Name),
               p.ReadBool(WindowSectionName(Name), "StripCodes", true), true);
}

void TFrmChannel::FormShow()
{
    TFtmIRC::FormShow();
    ApplySettings();
    CompletionIndex = -1;
}

void TFrmChannel::Splitter1PosChanged()
{
    TUserProfile* p = Profile();
    if (!p)
        return;
    // The width is written twice: for this channel, and under a key that does not depend on the
    // channel's name.
    p->WriteInteger(WindowSectionName(Name), "NLWidth", NickList->width());
    p->WriteKey(kDefChanNLWidth, NickList->width());
}

void TFrmChannel::EdtCommandKeyDown(uint16_t& Key, TShiftState Shift)
{
    if (Key != VK_TAB) {
        CompletionIndex = -1;
        TFtmIRC::EdtCommandKeyDown(Key, Shift);
        return;
    }
    // The base sees the Tab before Key is cleared; with Key at 0 it would no longer know which key
    // was pressed.
    TFtmIRC::EdtCommandKeyDown(Key, Shift);
    Key = 0;
    QString text = rtl::ToQString(EdtCommand->Text());
    int caret = EdtCommand->textCursor().position();
    // Tab right behind a channel prefix writes this channel's name: in #kelvarn, "/topic #"
    // becomes "/topic #kelvarn". The name's own prefix is dropped as one is already typed, and
    // text and caret are read again because the insertion changed both.
    if (caret > 0 && (text[caret - 1] == QLatin1Char('#') || text[caret - 1] == QLatin1Char('&'))) {
        std::string rest = Name;
        if (!rest.empty() && (rest[0] == '#' || rest[0] == '&'))
            rest.erase(0, 1);
        EdtCommand->InsertText(rest);
        text = rtl::ToQString(EdtCommand->Text());
        caret = EdtCommand->textCursor().position();
    }
    // A line changed under the completion starts a new one.
    if (CompletionIndex == -1 || CompletionStart > caret) {
        QString word;
        WordBeforeCaret(text, caret, CompletionStart, word);
        CompletionWord = rtl::FromQString(word);
        CompletionIndex = -1;
    }
    if (CompletionWord.empty()) {
        CompletionIndex = -1;
        return;
    }
    // With "jo" typed and a match at row 2, the line gets that nick and the index becomes 3, so
    // the next Tab looks for "jo" from there on. When nothing is found the line stays, and the
    // next Tab starts afresh with the word then before the caret.
    const int found = Nicks.FindNickStarting(CompletionWord, CompletionIndex);
    if (found < 0) {
        CompletionIndex = -1;
        return;
    }
    ReplaceBeforeCaret(EdtCommand, CompletionStart, Nicks.Nick(found)->GetNick());
    CompletionIndex = found + 1;
}

void TFrmChannel::EdtCommandKeyPress(char32_t& Key)
{
    if (!SwallowTab(Key))
        TFtmIRC::EdtCommandKeyPress(Key);
}

// Returns the nick in the list's own spelling, or an empty string when the word names nobody in
// this channel. Callers use the empty result as the test for "not a nick".
std::string TFrmChannel::ListedNick(const std::string& Word) const
{
    const std::string nick = CleanNick(Word);
    if (nick.empty())
        return {};
    TNickInfo* info = Nicks.FindNick(nick);
    return info ? info->GetNick() : std::string();
}

void TFrmChannel::ViewerMouseMove(int X, int Y)
{
    const std::string word = WordAt(X, Y);
    const std::string nick = CleanNick(word);
    // Both places are emptied first, since the status bar may have been shown or hidden since the
    // last move and the old text would stay in the one not used now.
    MainWindowLink()->SetStatusPaneText("");
    Viewer->setToolTip(QString());
    std::string info;
    if (TServer* s = Server(); s && !nick.empty()) {
        // The details come from the session's users, who may be in other channels, while the hand
        // cursor further down asks this channel's list. A word can therefore show details without
        // getting the hand.
        if (const TUser* user = s->Users->FindUser(nick)) {
            if (!user->RealName.empty()) {
                info = user->Nick + " is " + user->RealName;
                if (!user->Host.empty())
                    info += " (" + user->Host + ")";
            } else {
                info = user->Host;
            }
        }
    }
    if (!info.empty()) {
        if (MainWindowLink()->StatusBarVisible())
            MainWindowLink()->SetStatusPaneText(info);
        else
            Viewer->setToolTip(rtl::ToQString(info));
    }
    if (!ListedNick(word).empty()) {
        Viewer->setCursor(Qt::PointingHandCursor);
        return;
    }
    TFtmIRC::ViewerMouseMove(X, Y);
}

void TFrmChannel::ViewerDblClick(int X, int Y)
{
    // The order decides: a channel word joins, then a listed nick runs the nick command, then a
    // URL goes to the base class, and anything else runs the channel command. A word that is both
    // a listed nick and URL-like counts as a nick.
    const std::string word = WordAt(X, Y);
    if (LooksLikeChannel(word)) {
        const std::string channel = ChannelOfWord(word);
        if (TServer* s = Server(); s && !channel.empty())
            s->SendLine("JOIN " + channel);
        return;
    }
    TUserProfile* p = Profile();
    auto perform = [&](const TKey<std::string>& key) { return p ? p->ReadKey(key) : ProfileDefault(key); };
    const std::string nick = ListedNick(word);
    if (!nick.empty()) {
        Nicks.SelectNick(nick);
        // The script variables are set before the command runs, so that it acts on this channel,
        // session and nick and not on those of an earlier command.
        ScriptChan = Name;
        SetScriptServer(Server());
        ScriptUser = nick;
        RunContextCommand(perform(kOnNickDblClick));
        return;
    }
    if (LooksLikeURL(StripURLQuotes(word))) {
        TFtmIRC::ViewerDblClick(X, Y);
        return;
    }
    ScriptChan = Name;
    SetScriptServer(Server());
    RunContextCommand(perform(kOnChanDblClick));
}

void TFrmChannel::NickListDblClick()
{
    // The list allows several selected nicks, but the command runs once, for the first selected
    // row.
    for (int i = 0; i < Nicks.Count(); ++i) {
        if (!Nicks.ItemSelected(i))
            continue;
        TUserProfile* p = Profile();
        ScriptChan = Name;
        SetScriptServer(Server());
        ScriptUser = Nicks.Nick(i)->GetNick();
        RunContextCommand(p ? p->ReadKey(kOnNickDblClick)
                            : ProfileDefault(kOnNickDblClick));
        return;
    }
}

void TFrmChannel::NickListDropFiles(QPoint Position, const rtl::TStringList& Files)
{
    TKNickList* list = NickList;
    // The drop point is relative to the list's frame, while indexAt expects viewport coordinates.
    // The row found is also the index into Nicks.
    const QModelIndex at = list->indexAt(list->viewport()->mapFrom(list, Position));
    const TNickInfo* entry = at.isValid() ? Nicks.Nick(at.row()) : nullptr;
    if (!entry) {
        EchoActive("* No nickname selected for dropped files", ltInfo);
        return;
    }
    OfferDroppedFiles(this, entry->GetNick(), Files);
}

void TFrmChannel::ViewerClick(int X, int Y)
{
    TFtmIRC::ViewerClick(X, Y);
    const std::string nick = ListedNick(WordAt(X, Y));
    if (!nick.empty())
        Nicks.SelectNick(nick);
}

void TFrmChannel::ViewerContextPopup(int X, int Y)
{
    // The base runs first, so the menu chosen here stands. A listed nick wins over a URL; a URL
    // that is no nick keeps the base's choice, and any other word gives the channel menu.
    TFtmIRC::ViewerContextPopup(X, Y);
    const std::string nick = ListedNick(WordAt(X, Y));
    if (!nick.empty()) {
        // The menu acts on the nick list's selection: this nick.
        Nicks.SelectNick(nick);
        ConsolePopup = TConsolePopup::Nick;
    }
    else if (!LooksLikeURL(CursorText))
        ConsolePopup = TConsolePopup::Chan;
}

void TFrmChannel::FormClose()
{
    TServer* server = Server();
    TWindow* w = Window;
    if (!w)
        return;
    // Without a session or a channel record there is nobody to send PART to, so only the registry
    // entry is freed.
    TChannel* channel = server ? server->Channels->FindChannel(Name) : nullptr;
    if (!channel) {
        FreeEntry(this);
        return;
    }
    // The record sends PART and frees the entry; this form frees itself.
    channel->PartOnDelete = true;
    server->Channels->DeleteChannel(Name);
}

// ---- query and DCC chat -----------------------------------------------------

void TPartnerWindow::ApplySettings()
{
    TFtmIRC::ApplySettings();
    const TUserProfile& p = ProfileOf(this);
    Viewer->SetShowTimeStamp(p.ReadKey(kTimeStamp));
    ApplyTimeStamps();
    TFontInfo def, own;
    p.ReadFontInfo("DefQuery", "DefQuery", def);
    p.ReadFontInfo(Name, "DefQuery", own);
    ApplyFonts(this, own, def);
    SizeInputLine(p.ReadKey(kMultiLineEdit));
    UpdateLogFile();
    Viewer->update();
}

void TPartnerWindow::UpdateLogFile()
{
    if (!Server())
        return;
    const TUserProfile& p = ProfileOf(this);
    // DefaultSection and LogVariable are supplied by the derived window, so queries and DCC chats
    // share this code but keep their own defaults and log names.
    SetLogFile(OwnBool(p, WindowSectionName(Name), DefaultSection(), "Logging", false), LogVariable(),
               p.ReadBool(WindowSectionName(Name), "StripCodes", true), false);
}

void TPartnerWindow::FormShow()
{
    TFtmIRC::FormShow();
    CompletionIndex() = -1;
}

void TPartnerWindow::EdtCommandKeyDown(uint16_t& Key, TShiftState Shift)
{
    if (Key != VK_TAB) {
        CompletionIndex() = -1;
        TFtmIRC::EdtCommandKeyDown(Key, Shift);
        return;
    }
    TFtmIRC::EdtCommandKeyDown(Key, Shift);
    Key = 0;
    const int caret = EdtCommand->textCursor().position();
    if (caret == 0)
        return;
    if (CompletionIndex() == -1) {
        QString word;
        WordBeforeCaret(rtl::ToQString(EdtCommand->Text()), caret, CompletionStart(), word);
        CompletionWord() = rtl::FromQString(word);
    }
    // The partner is the only nick offered here. "AN" in a window with "anna" matches without case
    // and becomes "anna"; the length test rules out a word longer than the name, and a word that
    // does not match leaves the line unchanged.
    const std::string& typed = CompletionWord();
    if (!typed.empty() && typed.size() <= Name.size() && CompletionStart() <= caret &&
        rtl::SameText(std::string_view(Name).substr(0, typed.size()), typed)) {
        ReplaceBeforeCaret(EdtCommand, CompletionStart(), Name);
        return;
    }
    CompletionIndex() = -1;
}

void TPartnerWindow::EdtCommandKeyPress(char32_t& Key)
{
    if (!SwallowTab(Key))
        TFtmIRC::EdtCommandKeyPress(Key);
}

TPartnerWindow::TPartnerWindow(QWidget* parent) : TFtmIRC(parent)
{
    Viewer->OnDropFiles = [this](rtl::TObject*, QPoint, rtl::TStringList& files) { ViewerDropFiles(files); };
}

void TPartnerWindow::ViewerDblClick(int X, int Y)
{
    const std::string word = WordAt(X, Y);
    // Channels and URLs are left to the base class; other words, whatever they say, run the query
    // command for this window's partner.
    if (LooksLikeChannel(word) || LooksLikeURL(StripURLQuotes(word))) {
        TFtmIRC::ViewerDblClick(X, Y);
        return;
    }
    // The command is about this window's partner and session.
    ScriptChan.clear();
    ScriptUser = Name;
    SetScriptServer(Server());
    TUserProfile* p = Profile();
    RunContextCommand(p ? p->ReadKey(kOnQueryDblClick)
                        : ProfileDefault(kOnQueryDblClick));
}

void TPartnerWindow::ViewerDropFiles(const rtl::TStringList& Files)
{
    OfferDroppedFiles(this, Name, Files);
}

// ---- TFrmQuery ----------------------------------------------------------------

namespace {
// Queries and DCC chats each have one set of completion values for all their windows, reached by
// TPartnerWindow through the virtual accessors. FormShow resets the index, so a word from one
// window is not continued in another.
int g_queryIndex = -1, g_queryStart = 0, g_chatIndex = -1, g_chatStart = 0;
std::string g_queryWord, g_chatWord;
} // namespace

TFrmQuery::TFrmQuery(QWidget* parent) : TPartnerWindow(parent)
{
    setWindowTitle(QStringLiteral("Query"));
}

void TFrmQuery::ApplySettings()
{
    // The base goes first, so that the colour changed below is not overwritten by it.
    TPartnerWindow::ApplySettings();
    // Info lines of a query read in the window's text colour.
    TColors colours = Viewer->Colors();
    colours.Info3 = platform::clWindowText;
    Viewer->SetColors(colours);
}

void TFrmQuery::ViewerContextPopup(int X, int Y)
{
    TFtmIRC::ViewerContextPopup(X, Y);
    if (!LooksLikeURL(CursorText))
        ConsolePopup = TConsolePopup::Query;
}

int& TFrmQuery::CompletionIndex() const { return g_queryIndex; }
std::string& TFrmQuery::CompletionWord() const { return g_queryWord; }
int& TFrmQuery::CompletionStart() const { return g_queryStart; }
std::string TFrmQuery::LogVariable() const { return EncodeSafeFileName(Name); }

void TFrmQuery::FormClose() { FreeEntry(this); }

// ---- TFrmDCCChat --------------------------------------------------------------

TFrmDCCChat::TFrmDCCChat(QWidget* parent) : TPartnerWindow(parent)
{
    setWindowTitle(QStringLiteral("FrmDCCChat"));
}

TFrmDCCChat::~TFrmDCCChat() = default;

int& TFrmDCCChat::CompletionIndex() const { return g_chatIndex; }
std::string& TFrmDCCChat::CompletionWord() const { return g_chatWord; }
int& TFrmDCCChat::CompletionStart() const { return g_chatStart; }
// The "=" gives a DCC chat another log name than a query with the same nick.
std::string TFrmDCCChat::LogVariable() const { return "=" + EncodeSafeFileName(Name); }

void TFrmDCCChat::ViewerContextPopup(int X, int Y)
{
    TFtmIRC::ViewerContextPopup(X, Y);
    if (!LooksLikeURL(CursorText))
        ConsolePopup = TConsolePopup::DCC;
}

bool TFrmDCCChat::ReadyToSend()
{
    if (!Socket) {
        Viewer->Lines.AddLine("* Not connected", ltInfo, true);
        QApplication::beep();
        return false;
    }
    if (!Socket->IsConnected()) {
        Viewer->Lines.AddLine("* DCC Chat is closed", ltInfo, true);
        return false;
    }
    // A session is required as well, because SendText takes the user's own nick from it.
    return Server() != nullptr;
}

void TFrmDCCChat::SendText(const std::string& Text)
{
    if (!Socket)
        return;
    if (!Socket->IsConnected()) {
        QApplication::beep();
        return;
    }
    std::string own;
    if (TServer* server = Server())
        server->FormatNick(server->Nick, own, true, "");
    Viewer->Lines.AddLine("<" + own + "> " + Text, ltOwn, true);
    // ProcessMessages may run a close that deletes this form. Socket is a member, so self has to
    // be tested before it is touched, and the socket is then tested again since it may have gone
    // or closed on its own.
    const QPointer<TFrmDCCChat> self(this);
    rtl::Application.ProcessMessages();
    // The connection may have closed meanwhile.
    if (self && Socket && Socket->IsConnected())
        Socket->SendChatLine(Text);
}

void TFrmDCCChat::FormClose()
{
    // The socket is let go while the form is still whole, before the registry entry is freed.
    Socket.reset();
    FreeEntry(this);
}
