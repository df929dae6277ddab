// TFtmIRC beyond the input road: words under the pointer and the URL menu,
// coming up, docking and floating, positions in [Windows], the profile's
// display settings, activity colours, the system menu and roll-up.
#include "ui/FtmIRCSource.h"

#include <QApplication>
#include <QFrame>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "core/ProfileKeys.h"
#include "core/mscript.h"
#include "rtl/Application.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/URLList.h"
#include "core/userprofile.h"
#include "platform/Launcher.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/ChatWindows.h"
#include "ui/Echoes.h"
#include "ui/HighResImages.h"
#include "ui/IRCEdit.h"
#include "ui/IRCWindows.h"
#include "ui/KNickList.h"
#include "ui/KelvSwitchbar.h"
#include "ui/MainWindowLink.h"
#include "ui/ScriptContext.h"
#include "ui/SessionWidgets.h"
#include "ui/StyleColours.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

namespace {

// Set by every new chat window; the first registry window that applies
// its settings after that resets its button's colour.
bool g_buttonResetPending = false;

bool OneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// A window coming up takes the keyboard to its input line, unless a click
// in the window put it elsewhere there (the nick list, say).
void TakeKeyboard(TFtmIRC* form)
{
    // With no focus widget at all isAncestorOf gives false, so the input line takes the keyboard
    // then too. The arrow on EdtCommand builds the input line if it has not been made yet.
    if (!form->isAncestorOf(QApplication::focusWidget()))
        form->EdtCommand->setFocus(Qt::ActiveWindowFocusReason);
}

// Set on a frame while its default place waits for its area's size; a
// place restored from the profile clears it.
const char* const kUnplaced = "kvUnplaced";

// The default places of an area's new frames, as the desktop places a new
// document: one title bar below the one before, staggered, and as large
// as the area allows beside them. Frames made while the area is hidden
// are placed once it has its size.
class TFramePlacer : public QObject {
public:
    // One placer serves an area for the area's whole life: it is made on first use, is the area's
    // child and dies with it. The name looked up here must match the one the constructor sets, or
    // each call would make a new placer with its count back at 0.
    static TFramePlacer& Of(QMdiArea* area)
    {
        // Found by its name: the class has no meta-object of its own.
        QObject* placer = area->findChild<QObject*>(QStringLiteral("kvFramePlacer"), Qt::FindDirectChildrenOnly);
        return placer ? *static_cast<TFramePlacer*>(placer) : *new TFramePlacer(area);
    }

    // Places the frame at once when the area is visible, else marks it and queues it for
    // eventFilter. A viewport 900 by 600 with a title bar of 30 gives step 30 and stagger 600 / 90
    // = 6: the corners run 0, 30 ... 180 and start again at 0, and the size is 720 by 420, so the
    // seventh frame just reaches the far corner.
    void Place(QMdiSubWindow* sub)
    {
        if (!area_->isVisible()) {
            sub->setProperty(kUnplaced, true);
            // The queue holds QPointers because a frame may be destroyed before its area gets a
            // size; such an entry reads as null later.
            waiting_.emplace_back(sub);
            return;
        }
        sub->setProperty(kUnplaced, false);
        const QSize room = area_->viewport()->size();
        // At least 1, because the next line divides by it.
        const int step = std::max(1, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
        // An area lower than three title bars gives 0: the frames then share the corner 0, 0 and
        // fill the area.
        const int stagger = std::max(0, room.height() / (3 * step));
        // The count goes up with each placement and does not come down when a frame closes, so the
        // places go round in turn rather than filling gaps.
        const int at = step * (placed_++ % (stagger + 1));
        // The minimum size hint wins over the computed size, so in a small area a frame can reach
        // past the edge.
        const QSize size =
            QSize(room.width() - step * stagger, room.height() - step * stagger).expandedTo(sub->minimumSizeHint());
        sub->setGeometry(QRect(QPoint(at, at), size));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the area's viewport, whose size is what Place measures. A resize
        // while the area is still hidden leaves the queue as it is.
        if (event->type() == QEvent::Resize && !waiting_.empty() && area_->isVisible()) {
            std::vector<QPointer<QMdiSubWindow>> waiting;
            // The queue is emptied before the loop because Place may append to it again; walking
            // waiting_ itself would then break the iteration. Frames that RestorePosition has
            // placed meanwhile have the mark off and are passed over.
            waiting.swap(waiting_);
            for (const QPointer<QMdiSubWindow>& sub : waiting)
                if (sub && sub->property(kUnplaced).toBool())
                    Place(sub);
        }
        // The resize event goes on to the viewport; the filter just listens.
        return QObject::eventFilter(watched, event);
    }

private:
    explicit TFramePlacer(QMdiArea* area) : QObject(area), area_(area)
    {
        setObjectName(QStringLiteral("kvFramePlacer"));
        area->viewport()->installEventFilter(this);
    }

    QMdiArea* area_;
    std::vector<QPointer<QMdiSubWindow>> waiting_;
    int placed_ = 0;
};

// Takes off at most one character at each end, the leading one first. With the mode characters
// "@#chat." becomes "#chat", but "@@#chat" keeps one "@". A lone "@" is gone after the first step,
// so emptiness is tested again before back().
std::string StripEnds(std::string_view s, std::string_view leading, std::string_view trailing)
{
    std::string r(s);
    if (!r.empty() && OneOf(r.front(), leading))
        r.erase(0, 1);
    if (!r.empty() && OneOf(r.back(), trailing))
        r.pop_back();
    return r;
}

// The current profile's value of a key of the table (its default without one).
bool CurrentBool(const TKey<bool>& key)
{
    TUserProfile* p = CurrentProfile();
    return p ? p->ReadKey(key) : ProfileDefault(key);
}

platform::TColor CurrentColour(const TKey<platform::TColor>& key)
{
    TUserProfile* p = CurrentProfile();
    return p ? p->ReadKey(key) : ProfileDefault(key);
}

} // namespace

// Gives a snapshot of plain pointers, valid while no window in it is freed. A form turns up once:
// it sits in a frame, directly in the area, or is a top-level widget, and these three exclude each
// other.
std::vector<TFtmIRC*> AllChatWindows()
{
    std::vector<TFtmIRC*> forms;
    if (QMdiArea* area = MainWindowLink()->MdiArea()) {
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
            if (auto* form = qobject_cast<TFtmIRC*>(sub->widget()))
                forms.push_back(form);
        // Channel windows that have not come up yet have no frame.
        for (QObject* child : area->children())
            if (auto* form = qobject_cast<TFtmIRC*>(child); form && form->AwaitingFrame())
                forms.push_back(form);
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TFtmIRC*>(w))
            forms.push_back(form);
    return forms;
}

namespace {

void SetBackgroundColour(QWidget* w, platform::TColor colour)
{
    // Both roles are set because text widgets paint their background with Base and plain widgets
    // with Window.
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, platform::ColorToQColor(colour, platform::clWindow));
    pal.setColor(QPalette::Window, platform::ColorToQColor(colour, platform::clWindow));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void SetTextColour(QWidget* w, platform::TColor colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, platform::ColorToQColor(colour));
    pal.setColor(QPalette::WindowText, platform::ColorToQColor(colour));
    w->setPalette(pal);
}

// The longest file name the file systems here take, in bytes.
constexpr size_t kMaxFileName = 255;

// Name cut to the longest file name, its extension kept and no UTF-8
// sequence split.
std::string FitFileName(std::string name)
{
    // Sizes are in bytes, not characters. A name of 300 bytes that ends in ".log" keeps 251 bytes
    // and the 4 of the extension, 255 together. A last dot more than 16 bytes from the end does
    // not count as an extension, and the name is then cut at 255.
    if (name.size() <= kMaxFileName)
        return name;
    const size_t dot = name.rfind('.');
    std::string ext = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
    size_t keep = kMaxFileName - ext.size();
    // A byte of the form 10xxxxxx continues a UTF-8 character. If the first byte to be dropped is
    // one, the cut moves back to that character's lead byte, which is dropped as well.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return name.substr(0, keep) + ext;
}

} // namespace

// ---- words ----------------------------------------------------------------------

std::string StripModeChars(std::string_view Word) { return StripEnds(Word, "%+.@", "%+.@"); }

// Looks at the first character behind one mode character and nothing else, so a bare "#" passes
// here. ChannelOfWord is the stricter test to use before a name is sent.
bool LooksLikeChannel(std::string_view Word)
{
    const std::string w = StripModeChars(Word);
    return !w.empty() && (w[0] == '#' || w[0] == '&');
}

std::string ChannelOfWord(std::string_view Word)
{
    if (!LooksLikeChannel(Word))
        return {};
    // "@#chat,#other" gives "#chat", and a bare "#" gives an empty string. The length 7 counts the
    // literal's closing NUL in, so a NUL in the word ends the name as well. CR and LF are in the
    // set because the name goes into a raw JOIN line, which they would end.
    std::string w = StripModeChars(Word);
    // One channel: a "," would join a list, "0" after it would part them all.
    const size_t end = w.find_first_of(std::string_view(",: \x07\r\n", 7));
    if (end != std::string::npos)
        w.erase(end);
    return w.size() > 1 ? w : std::string();
}

std::string StripURLDelimiters(std::string_view Word) { return StripEnds(Word, "'(", "')"); }

std::string StripURLQuotes(std::string_view Word) { return StripEnds(Word, "\"'(", "'\")"); }

std::string StripQuoteChars(std::string_view Word) { return StripEnds(Word, "'\"", "'\""); }

std::string LogFilePath(const std::string& Name)
{
    // The name comes from a template and outside names: it stays one file
    // of the logs folder.
    std::string safe = Name;
    // Separators go first, so "../x.log" becomes ".._x.log" before MakeSafeFileName sees it. The
    // length is cut after that, on the name as it will be used, and the test for an empty name or
    // a dot folder comes last because the earlier steps can produce one.
    for (char& c : safe)
        if (c == '/' || c == '\\')
            c = '_';
    safe = FitFileName(MakeSafeFileName(safe));
    if (safe.empty() || safe == "." || safe == "..")
        safe = "_.log";
    return LogsFolder + safe;
}

// ---- profile ----------------------------------------------------------------------

TUserProfile* TFtmIRC::Profile() const
{
    // Null once the session has ended. Callers then fall back on ProfileDefault or
    // DefaultsProfile, or do nothing when they would have to write.
    TServer* s = Server();
    return s ? s->GetProfile() : nullptr;
}

// ---- pointer and double click -------------------------------------------------------

std::string TFtmIRC::WordAt(int X, int Y) const
{
    std::string word;
    Viewer->WordAt(X, Y, word);
    return word;
}

void TFtmIRC::SetPaneOrHint(const std::string& Text)
{
    // With the status bar showing, the text goes to its pane, and just when it differs, since this
    // runs on each mouse move. Without the bar the console's tooltip carries it.
    TMainWindowLink* link = MainWindowLink();
    if (link->StatusBarVisible()) {
        if (link->StatusPaneText() != Text)
            link->SetStatusPaneText(Text);
    } else {
        Viewer->setToolTip(rtl::ToQString(Text));
    }
}

void TFtmIRC::ViewerMouseMove(int X, int Y)
{
    // A word that passes for a URL is not tested as a channel. The hint shows a channel word as it
    // stands; ViewerDblClick joins the name ChannelOfWord takes from it.
    const std::string word = WordAt(X, Y);
    std::string text;
    if (LooksLikeURL(word))
        text = "Double click to open " + StripURLDelimiters(word);
    else if (LooksLikeChannel(word))
        text = "Double click to join " + word;
    if (text.empty()) {
        // Cleared here as well because SetPaneOrHint leaves the tooltip alone while the status bar
        // shows; a hint set while the bar was hidden would otherwise stay.
        Viewer->setToolTip(QString());
        SetPaneOrHint("");
        Viewer->unsetCursor();
        return;
    }
    SetPaneOrHint(text);
    Viewer->setCursor(Qt::PointingHandCursor);
}

void TFtmIRC::ViewerDblClick(int X, int Y)
{
    const std::string word = WordAt(X, Y);
    // Quotes and parentheses come off before the URL test, so a quoted URL opens without them. The
    // channel test works on the untouched word, whose mode characters ChannelOfWord removes
    // itself.
    const std::string url = StripURLQuotes(word);
    if (LooksLikeURL(url)) {
        OpenURLInBrowser(url);
        return;
    }
    if (!LooksLikeChannel(word))
        return;
    const std::string channel = ChannelOfWord(word);
    // Nothing is sent when the session has ended or the word leaves no usable name.
    if (TServer* s = Server(); s && !channel.empty())
        s->SendLine("JOIN " + channel);
}

void TFtmIRC::ViewerClick(int, int)
{
    BringUp();
    // BringUp leaves the focus where it is if it already lies inside this window, for example in
    // the nick list. A click on the console is meant to move it to the input line in any case, so
    // it is set again here.
    EdtCommand->setFocus();
}

void TFtmIRC::ViewerContextPopup(int X, int Y)
{
    // CursorText is shared by the windows and read later by the URL menu's handlers and the Send
    // To entries, so it has to be set before the menu opens.
    CursorText = StripQuoteChars(WordAt(X, Y));
    ConsolePopup = LooksLikeURL(CursorText) ? TConsolePopup::URL : TConsolePopup::Status;
}

void TFtmIRC::ViewerURLSeen(const std::string& URL, const std::string& From, rtl::TDateTime When)
{
    // A session without a profile has no list to add to, so the URL is dropped then instead of
    // falling back on the default of the setting.
    TUserProfile* p = Profile();
    if (p && p->ReadKey(kURLC))
        p->URLList().AddURL(URL, "", From, When);
}

void TFtmIRC::ViewerTextInBuffer()
{
    TUserProfile* p = Profile();
    if (p ? p->ReadKey(kBeepBuffer) : ProfileDefault(kBeepBuffer))
        QApplication::beep();
}

void TFtmIRC::RunContextCommand(const std::string& Command)
{
    std::string expanded;
    ExpandContextIdentifiers(Command, expanded);
    ExecuteCommand(Server(), expanded);
}

// ---- URL menu ------------------------------------------------------------------------

QMenu* TFtmIRC::MakeURLPopup()
{
    // Builds the URL menu and, inside it, the Send To submenu. Handlers read CursorText when they
    // run, not when the menu is built, so one menu serves whatever word was clicked last.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("URLPopup"));
    vcl::TCustomImageList* images = MainWindowLink()->MenuImageList();
    SetMenuImages(menu, images);
    auto item = [this, menu](const char* name, const char* caption, auto handler, int image = -1) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        SetMenuItemImage(a, menu, image);
        connect(a, &QAction::triggered, this, [handler] { rtl::Application.Guard(handler); });
        return a;
    };
    item("blah1", "Open in &New Browser...", [this] {
        const std::string url = CursorText;
        std::string full = url.find("//") != std::string::npos ? url : "http://" + url;
        const std::string checked = CheckedURL(full);
        if (checked.empty())
            return;
        // Our browsers open a URL argument in a new window of their own.
        if (!platform::Launcher().RunProgram(GetBrowser(), {checked}))
            OpenURL(checked);
    }, ImgOpenURL);
    item("OpeninCurrentBrowser1", "Open in Current &Browser...", [] { OpenURL(CursorText); });
    menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    // Kept in sendTo_ so that MakeSendTo can hand it out; the URL menu owns it.
    sendTo_ = menu->addMenu(QStringLiteral("&Send To"));
    sendTo_->setObjectName(QStringLiteral("SendTo"));
    SetMenuImages(sendTo_, images);
    menu->addSeparator()->setObjectName(QStringLiteral("N3"));
    item("CopytoClipboard1", "&Copy to Clipboard", [] {
        SetClipboardText(CursorText);
        ::SetStatusText("URL copied to clipboard.  Use control-v to paste");
    }, ImgCopy);
    item("AppendToClipboard1", "&Append To Clipboard", [] {
        AppendClipboardText(CursorText);
        ::SetStatusText("URL appended to clipboard.  Use control-v to paste");
    });
    menu->addSeparator()->setObjectName(QStringLiteral("N2"));
    item("AddtoFavourites1", "Add to &Favourites", [this] { AddToFavourites(false); }, ImgAddFavourite);
    item("AddToFavourites2", "&Description to Favourites...", [this] { AddToFavourites(true); },
         ImgDescribeFavourite);
    // The targets are collected anew each time the menu opens, since windows come and go between
    // two openings.
    connect(menu, &QMenu::aboutToShow, this, [this] { rtl::Application.Guard([&] { URLPopupPopup(); }); });
    return menu;
}

QMenu* TFtmIRC::MakeSendTo()
{
    // Send To exists as a part of the URL menu, so asking for it first builds that menu, which
    // sets sendTo_. Returning sendTo_ without this call would give null in a window whose URL menu
    // was not used yet.
    URLPopup.Get();
    return sendTo_;
}

void TFtmIRC::URLPopupPopup()
{
    // Clearing first keeps targets of the last opening from staying. The list below comes from the
    // active session, which need not be this window's own.
    SendTo->clear();
    TServer* active = FindActiveServer();
    if (!active || !active->Windows) {
        SendTo->setEnabled(false);
        return;
    }
    SendTo->setEnabled(true);
    TWindowlist* list = active->Windows;
    // The entries keep the session's number, the name and the kind, not pointers: a session or
    // window may be gone by the time an entry is chosen.
    const int32_t id = active->Handle();
    auto add = [&](TWindow* w, int image) {
        // A channel goes by its Name, other windows by their Nick, or by Name when Nick is empty.
        // This text is both the caption and the key for the later lookup.
        const std::string name = w->Kind == wkChannel ? w->Name : w->Nick.empty() ? w->Name : w->Nick;
        QAction* a = SendTo->addAction(rtl::ToQString(name));
        a->setData(image);
        SetMenuItemImage(a, SendTo, image);
        const TWindowKind kind = w->Kind;
        connect(a, &QAction::triggered, this, [id, name, kind] {
            rtl::Application.Guard([&] {
                // The session and its window are looked up again.
                TServer* s = AllServers ? AllServers->FindServer(id) : nullptr;
                if (!s || !s->Windows)
                    return;
                // A DCC chat is sent to through its own form, and nothing happens if the chat or
                // its form is gone. Other targets are addressed by name through the session.
                if (kind == wkDCCChat) {
                    TWindow* chat = s->Windows->FindDCCChat(name);
                    if (chat && chat->Form)
                        chat->Form->SendText(CursorText);
                    return;
                }
                s->SendWindowText(name, CursorText);
            });
        });
    };
    // Channels come first, then the separator, then queries and DCC chats, so the list is walked
    // once for each group.
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetWindow(i)->Kind == wkChannel)
            add(list->GetWindow(i), ImgChannel);
    SendTo->addSeparator();
    bool any = false;
    for (int i = 0; i < list->Count(); ++i) {
        TWindow* w = list->GetWindow(i);
        if (w->Kind == wkQuery || w->Kind == wkDCCChat) {
            add(w, w->Kind == wkQuery ? ImgQuery : ImgDCCChat);
            any = true;
        }
    }
    bool channels = false;
    for (int i = 0; i < list->Count(); ++i)
        channels = channels || list->GetWindow(i)->Kind == wkChannel;
    if (!any && !channels)
        SendTo->addAction(QStringLiteral("[Empty]"))->setEnabled(false);
}

std::string TFtmIRC::GetBrowser()
{
    // Without a profile the result is empty, which OpenURLInBrowser takes as no browser set.
    TUserProfile* p = Profile();
    return p ? p->ReadKey(kUrlsBrowser) : std::string();
}

void TFtmIRC::OpenURLInBrowser(const std::string& URL)
{
    // Decides between the configured browser and OpenURL. The browser is considered just when the
    // new-window setting is on and a browser is set; otherwise the text goes to OpenURL as it was
    // given, after the check.
    TUserProfile* p = Profile();
    const bool newWindow = p ? p->ReadKey(kURLNewWindow) : ProfileDefault(kURLNewWindow);
    const std::string browser = GetBrowser();
    std::string url = URL;
    bool toBrowser = false;
    if (newWindow && !browser.empty()) {
        if (url.find("//") == std::string::npos && url.find(':') == std::string::npos &&
            url.find('@') == std::string::npos) {
            url = (url.find("ftp.") != std::string::npos ? "ftp://" : "http://") + url;
            toBrowser = true;
        } else {
            // For text with a scheme or "@" the words are looked for anywhere in it, in lower
            // case. "mailto:me@host" has none of them, so it goes to OpenURL.
            toBrowser = url.find("ftp") != std::string::npos || url.find("http") != std::string::npos ||
                        url.find("www") != std::string::npos || url.find("gopher") != std::string::npos;
        }
    }
    // Text from other people: only a URL the checks pass is handed on, to
    // the browser as one argument, never through a shell.
    const std::string checked = CheckedURL(url);
    if (checked.empty())
        return;
    // A browser that does not start is no dead end: the call falls through to OpenURL.
    if (toBrowser && platform::Launcher().RunProgram(browser, {checked}))
        return;
    OpenURL(checked);
}

void TFtmIRC::AddToFavourites(bool Described)
{
    // Copied before the dialog opens, because the dialog runs its own event loop and CursorText is
    // shared: another click could change it meanwhile.
    const std::string url = CursorText;
    std::string folder;
    GetSpecialFolderPath(CSIDL_FAVORITES, folder);
    if (folder.empty())
        return;
    std::string name = url;
    if (Described) {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, QStringLiteral("Add to Favourites"),
                                                     QStringLiteral("Enter URL Description"), QLineEdit::Normal,
                                                     rtl::ToQString(url), &ok);
        if (!ok)
            return;
        // An empty description keeps the URL as the name, while Cancel adds nothing.
        if (!answer.isEmpty())
            name = rtl::FromQString(answer);
    }
    AddFavouriteFile(folder, url, name, Described);
}

bool AddFavouriteFile(std::string Folder, const std::string& URL, std::string Name, bool Described)
{
    try {
        // With the folder "fav" and the name "a/b" the shortcut ends up as "fav/From
        // Kelvarn/a-b.url". A folder that ends in "/" is used as it is.
        if (Folder.empty() || Folder.back() != '/')
            Folder += "/From Kelvarn/";
        // Failures in here are thrown, so that one handler below reports them and returns false,
        // along with those the file classes raise.
        if (!rtl::DirectoryExists(Folder) && !rtl::ForceDirectories(Folder))
            throw rtl::EInOutError("no folder");
        for (char& c : Name)
            if (c == '\\' || c == '/')
                c = '-';
        Name = MakeSafeFileName(Name);
        if (Name.empty())
            throw rtl::EInOutError("no name");
        // The ending is added before the cut, so a long name loses bytes in front of ".url" and
        // the file keeps its type.
        const std::string file = FitFileName(Name + ".url");
        rtl::TIniFile ini(Folder + file);
        ini.WriteString("InternetShortcut", "URL", URL);
        ::SetStatusText("Added '" + (Described ? Name : URL) + "' to favourites");
        return true;
    } catch (const std::exception&) {
        ::SetStatusText("URL addition failed");
        return false;
    }
}

// ---- coming up, docking ------------------------------------------------------------

bool TFtmIRC::IsDocked() const { return qobject_cast<QMdiSubWindow*>(parentWidget()) != nullptr; }

// True for a form that sits directly in the area. A floating form has no parent, a docked one has
// the frame as its parent.
bool TFtmIRC::AwaitingFrame() const { return parentWidget() && !IsDocked(); }

QWidget* TFtmIRC::Frame()
{
    // Geometry, visibility and window state belong to the frame when docked and to the form when
    // floating. Going through here lets the position and roll-up code serve both cases.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    return sub ? static_cast<QWidget*>(sub) : this;
}

void TFtmIRC::BringUp()
{
    TMainWindowLink* link = MainWindowLink();
    const bool first = FirstShow;
    if (first) {
        // Cleared before the work starts, so a BringUp that comes from inside this one does not
        // repeat the first-time part.
        FirstShow = false;
        if (!IsDocked())
            link->AdoptForm(this);
        // Comes after AdoptForm because SystemMenu() answers with the frame's menu once the form
        // is docked; the items added earlier would land in the form's own menu. The parent is
        // looked at again below since adoption may leave the form floating.
        AddSystemMenuItems();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            if (QMdiArea* area = sub->mdiArea())
                TFramePlacer::Of(area).Place(sub); // a saved place wins when the form shows
    }
    // Before show(), so that the activation which showing brings already reaches FormActivate.
    WatchFrame();
    // Read before anything is shown: it decides below whether the windows are arranged again.
    const bool wasVisible = Frame()->isVisible();
    show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // The form and its frame are both shown because minimising a docked window hides both.
        sub->show();
        if (sub->isMinimized())
            sub->showNormal();
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    } else {
        raise();
        activateWindow();
    }
    link->FormBroughtUp(this);
    // A switch between windows already in view leaves the layout alone; tiling just happens when
    // one joins or comes back.
    if (first || !wasVisible)
        AutoArrange();
    NodeColor = platform::clWindowText;
    ShowNodeColor();
    TakeKeyboard(this);
}

void TFtmIRC::AutoArrange()
{
    QMdiArea* area = MainWindowLink()->MdiArea();
    if (!area)
        return;
    // Tiling wins when both settings are on.
    if (CurrentBool(kAutoTile))
        area->tileSubWindows();
    else if (CurrentBool(kAutoCascade))
        area->cascadeSubWindows();
}

// Moves the form between the area and the desktop; a call that asks for the present state does
// nothing. The frame's rectangle and the form's visibility are read first, since both are lost in
// the move.
void TFtmIRC::SetDocked(bool Docked)
{
    if (Docked == IsDocked())
        return;
    const QRect place = Frame()->geometry();
    const bool visible = isVisible();
    if (Docked) {
        MainWindowLink()->AdoptForm(this);
        if (!IsDocked())
            return; // no area to dock into
    } else {
        auto* old = qobject_cast<QMdiSubWindow*>(parentWidget());
        hide();
        // The form leaves the frame before the frame goes, because a widget is destroyed along
        // with its parent. After this the form is a top-level window and hidden.
        setParent(nullptr, Qt::Window);
        if (QMdiArea* area = old->mdiArea())
            area->removeSubWindow(old);
        // Deleted from the event loop rather than here, as the call may come from an event of that
        // very frame.
        old->deleteLater();
        // Just the size carries over: the old position was counted from the area's corner, not the
        // screen's.
        resize(place.size());
    }
    // The form now has a different system menu and perhaps a new frame, so the items and the watch
    // are set up again.
    AddSystemMenuItems();
    WatchFrame();
    if (visible)
        BringUp();
}

void TFtmIRC::WatchFrame()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // A frame is connected once, however often BringUp runs; a second connection would activate
    // twice. watchedFrame_ turns null when the frame is destroyed, so a new frame at the same
    // address is still watched.
    if (!sub || watchedFrame_ == sub)
        return;
    watchedFrame_ = sub;
    sub->installEventFilter(this);
    sub->setMinimumHeight(0);
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                rtl::Application.Guard([&] {
                    // The work is put off to the event loop so that the frame's own state change
                    // finishes first. The frame is set back to normal before it is hidden, and
                    // thus is not minimised when it comes up again. The timer is tied to the form
                    // and is dropped if the form goes.
                    if ((newState & Qt::WindowMinimized) && !(oldState & Qt::WindowMinimized)) {
                        // A docked window is hidden rather than minimised.
                        QTimer::singleShot(0, this, [this] {
                            rtl::Application.Guard([&] {
                                if (auto* s = qobject_cast<QMdiSubWindow*>(parentWidget()))
                                    s->showNormal();
                                Kill(cmdMinimize);
                            });
                        });
                        return;
                    }
                    // The old and new states are compared so that just a change of the active bit
                    // counts; a frame that is maximised while active does not activate again.
                    if ((newState & Qt::WindowActive) && !(oldState & Qt::WindowActive))
                        FormActivate();
                    else if (!(newState & Qt::WindowActive) && (oldState & Qt::WindowActive))
                        FormDeactivate();
                });
            });
}

// ---- system menu ---------------------------------------------------------------------

QMenu* TFtmIRC::SystemMenu()
{
    // The answer changes with docking, so a menu kept from before SetDocked is stale. The form's
    // own menu is made once, on first need, and is reused each time it floats.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        if (QMenu* menu = sub->systemMenu())
            return menu;
    if (!ownSystemMenu_) {
        ownSystemMenu_ = new QMenu(this);
        ownSystemMenu_->setObjectName(QStringLiteral("SystemMenu"));
    }
    return ownSystemMenu_;
}

void TFtmIRC::AddSystemMenuItems()
{
    QMenu* menu = SystemMenu();
    // May be called again on the same menu: items added before carry the "kvItem" mark and are
    // taken out first, while those of the frame stay. For a submenu the menu itself is deleted,
    // which takes its action along, so that action must not be deleted too.
    for (QAction* a : menu->actions())
        if (a->property("kvItem").toBool()) {
            menu->removeAction(a);
            if (QMenu* sub = a->menu())
                sub->deleteLater();
            else
                a->deleteLater();
        }
    auto text = [](int id, const char* def) {
        std::string t;
        LangStr(id, def, t);
        return rtl::ToQString(t);
    };
    auto command = [this](QMenu* m, const QString& caption, int id) {
        QAction* a = m->addAction(caption);
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { rtl::Application.Guard([&] { Kill(id); }); });
    };
    auto* position = new QMenu(text(900, "&Position"), menu);
    command(position, text(902, "&Save"), cmdSavePosition);
    command(position, text(903, "&Forget"), cmdForgetPosition);
    command(position, text(904, "&Restore"), cmdRestorePosition);
    position->addSeparator();
    command(position, text(902, "S&ave All"), cmdSaveAllPositions);
    command(position, text(903, "F&orget All"), cmdForgetAllPositions);
    command(position, text(904, "R&estore All"), cmdRestoreAllPositions);
    auto* buffer = new QMenu(text(901, "&Buffer"), menu);
    command(buffer, text(873, "&Clear"), cmdClearBuffer);
    command(buffer, QStringLiteral("Clear &All"), cmdClearAllBuffers);
    buffer->addSeparator();
    command(buffer, text(902, "&Save As") + QStringLiteral("..."), cmdSaveBuffer);

    auto* options = new QAction(text(8, "&Options..."), menu);
    options->setData(cmdOptions);
    connect(options, &QAction::triggered, this, [this] { rtl::Application.Guard([&] { Kill(cmdOptions); }); });
    std::vector<QAction*> items;
    items.push_back(position->menuAction());
    items.push_back(buffer->menuAction());
    auto* sep1 = new QAction(menu);
    sep1->setSeparator(true);
    items.push_back(sep1);
    items.push_back(options);
    auto* sep2 = new QAction(menu);
    sep2->setSeparator(true);
    items.push_back(sep2);
    // Taken after the old items are out, so it is the first entry not ours. Inserting each item
    // before it keeps their order; in an empty menu it is null and they are appended.
    QAction* before = menu->actions().value(0, nullptr);
    for (QAction* a : items) {
        a->setProperty("kvItem", true);
        menu->insertAction(before, a);
    }
}

bool TFtmIRC::Kill(int CommandId)
{
    switch (CommandId) {
    case cmdOptions: ShowOptions(); return true;
    case cmdSaveBuffer: return true; // no action
    case cmdClearBuffer: Viewer->Lines.Clear(); return true;
    case cmdSavePosition: SavePosition(); return true;
    case cmdForgetPosition: ForgetPosition(); return true;
    case cmdRestorePosition: RestorePosition(); return true;
    case cmdClearAllBuffers: ClearAllBuffers(); return true;
    case cmdSaveAllPositions: SaveAllPositions(); return true;
    case cmdForgetAllPositions: ForgetAllPositions(); return true;
    case cmdRestoreAllPositions: RestoreAllPositions(); return true;
    // A floating window is minimised by the desktop. A docked one is hidden with its frame, its
    // button is released and the next window takes over; BringUp shows both parts again.
    case cmdMinimize: {
        auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
        if (!sub) {
            showMinimized();
            return true;
        }
        hide();
        sub->hide();
        if (TKelvSwitchbar* bar = MainWindowLink()->Switchbar())
            bar->UnselectButton(ButtonKey());
        if (QMdiArea* area = sub->mdiArea())
            area->activateNextSubWindow();
        AutoArrange();
        return true;
    }
    default: return false;
    }
}

void TFtmIRC::ShowOptions() { MainWindowLink()->ShowWindowOptions(this); }

// A form 400 high in a frame of 430 leaves a frame of 30 when rolled up, and the second call adds
// the 400 back. The height taken off is kept in RolledUpHeight, so changes of the frame's width in
// between survive.
void TFtmIRC::RollUp()
{
    QWidget* frame = Frame();
    if (frame->isMinimized())
        return;
    if (rolledUp_) {
        rolledUp_ = false;
        // The limit of 0 must go before the frame grows, or the form could not take up the
        // regained height.
        setMaximumHeight(QWIDGETSIZE_MAX);
        frame->resize(frame->width(), frame->height() + RolledUpHeight);
        frame->raise();
        return;
    }
    // A form without height has nothing to roll up, and storing that height would leave nothing to
    // bring back.
    if (height() <= 1)
        return;
    RolledUpHeight = height();
    rolledUp_ = true;
    setMaximumHeight(0);
    frame->resize(frame->width(), frame->height() - RolledUpHeight);
}

// ---- positions -------------------------------------------------------------------------

std::string TFtmIRC::PositionKey() const { return IsStatusWindow() ? "status" : Name; }

void TFtmIRC::SavePosition()
{
    TUserProfile* p = Profile();
    if (!p)
        return;
    QWidget* frame = Frame();
    // The state key holds no window name, so the windows of one profile share it.
    if (frame->isMaximized())
        p->WriteKey(kWindowsWindowState, 1);
    else if (!frame->isMinimized())
        p->WriteKey(kWindowsWindowState, 0);
    // The rectangle of a maximised frame is not written, which leaves the last normal place in the
    // profile for when the window is restored.
    if (frame->isMaximized())
        return;
    const QRect g = frame->geometry();
    // The order is left, top, height, width: "10,20,300,400" is a window 400 wide and 300 high.
    // RestorePosition swaps the last two for setGeometry, so the order must change in both or in
    // neither.
    p->WriteString("Windows", PositionKey(),
                   rtl::IntToStr(g.left()) + "," + rtl::IntToStr(g.top()) + "," + rtl::IntToStr(g.height()) + "," +
                       rtl::IntToStr(g.width()));
    // The class's size is updated as well; it serves windows that have no place of their own yet.
    if (const char* dim = DimensionKey())
        p->WriteString("DISPLAY", dim, rtl::IntToStr(g.height()) + "," + rtl::IntToStr(g.width()));
}

void TFtmIRC::RestorePosition()
{
    TUserProfile* p = Profile();
    if (!p)
        return;
    QWidget* frame = Frame();
    // The window's own place comes first, the size of its class second. A stored place with fewer
    // than four parts is ignored and does not lead on to the class's size.
    const std::string place = p->ReadString("Windows", PositionKey(), "");
    rtl::TStringList parts;
    if (!place.empty()) {
        SplitText(place, ",", parts);
        if (parts.Count() >= 4) {
            frame->setGeometry(rtl::StrToInt(parts[0]), rtl::StrToInt(parts[1]), rtl::StrToInt(parts[3]),
                               rtl::StrToInt(parts[2]));
            // Tells TFramePlacer to pass over this frame if it is still queued; otherwise the next
            // resize of the area would put the default place over the restored one.
            frame->setProperty(kUnplaced, false);
        }
    } else if (const char* dim = DimensionKey()) {
        const std::string size = p->ReadString("DISPLAY", dim, "");
        if (!size.empty()) {
            SplitText(size, ",", parts);
            if (parts.Count() >= 2) {
                frame->resize(rtl::StrToInt(parts[1]), rtl::StrToInt(parts[0]));
                frame->setProperty(kUnplaced, false);
            }
        }
    }
    // Maximised last, so the frame has its normal place to return to.
    if (p->ReadKey(kWindowsWindowState) == 1)
        frame->showMaximized();
}

void TFtmIRC::ForgetPosition()
{
    if (TUserProfile* p = Profile())
        p->WriteString("Windows", PositionKey(), "");
}

void TFtmIRC::SaveAllPositions()
{
    // A window without a frame is left out: Frame() would give the form itself, whose rectangle is
    // not a place chosen for the window. ForgetAllPositions needs no such test as it touches the
    // profile and no geometry.
    for (TFtmIRC* f : AllChatWindows())
        if (!f->AwaitingFrame())
            f->SavePosition();
}

void TFtmIRC::RestoreAllPositions()
{
    for (TFtmIRC* f : AllChatWindows())
        if (!f->AwaitingFrame())
            f->RestorePosition();
}

void TFtmIRC::ForgetAllPositions()
{
    for (TFtmIRC* f : AllChatWindows())
        f->ForgetPosition();
}

void TFtmIRC::ClearAllBuffers()
{
    for (TFtmIRC* f : AllChatWindows())
        f->Viewer->Lines.Clear();
}

// ---- activation and activity -------------------------------------------------------------

const void* TFtmIRC::ButtonKey() const
{
    // The button is found by this pointer, so it must be the same object from the button's making
    // to its end. For a status window it turns null once the session has ended.
    if (Window)
        return Window;
    return Server();
}

QTreeWidgetItem* TFtmIRC::TreeNode() const
{
    if (Window)
        return Window->Node;
    TServer* s = Server();
    return IsStatusWindow() ? TreeNodeOf(s) : nullptr;
}

void TFtmIRC::ShowNodeColor()
{
    QTreeWidgetItem* node = TreeNode();
    const QBrush brush(platform::ColorToQColor(NodeColor));
    // Every line of a busy window marks it: the tree repaints only when
    // the node's colour changes.
    if (!node || node->foreground(0) == brush)
        return;
    node->setForeground(0, brush);
    if (QTreeWidget* tree = MainWindowLink()->ServerTree())
        tree->viewport()->update();
}

void TFtmIRC::FormActivate()
{
    MainWindowLink()->ChildActivated(this);
    TUserProfile* p = Profile();
    TColorSet set = ColorSetKeyDefaults;
    if (p)
        LoadColorSet(*p, set);
    // The colours are loaded again instead of using ActiveColor, since the console, the input line
    // and the nick list each have their own, and FormDeactivate may have painted one colour over
    // the three.
    Viewer->SetBGColor(set.AViewer);
    SetInputBackground(set.Commandline);
    if (auto* channel = qobject_cast<TFrmChannel*>(this))
        channel->ColourNickList(set.Nicklist);
    // With the level back at None even a plain event can mark the window again; ViewerChange
    // relies on this.
    Activity = TActivity::None;
    NodeColor = platform::clWindowText;
    ShowNodeColor();
    if (TKelvSwitchbar* bar = MainWindowLink()->Switchbar()) {
        bar->SetButtonState(ButtonKey(), -1);
        bar->SelectButton(ButtonKey());
    }
    TakeKeyboard(this);
}

void TFtmIRC::FormDeactivate()
{
    // Equal colours mean there is no separate look for inactive windows, which is also what
    // ApplySettings sets when the profile names none. Each part then keeps its own colour;
    // otherwise one colour covers them together.
    if (InactiveColor == ActiveColor) {
        TColorSet set = ColorSetKeyDefaults;
        if (TUserProfile* p = Profile())
            LoadColorSet(*p, set);
        Viewer->SetBGColor(set.AViewer);
        SetInputBackground(set.Commandline);
        if (auto* channel = qobject_cast<TFrmChannel*>(this))
            channel->ColourNickList(set.Nicklist);
        return;
    }
    Viewer->SetBGColor(InactiveColor);
    SetInputBackground(InactiveColor);
    if (auto* channel = qobject_cast<TFrmChannel*>(this))
        channel->ColourNickList(InactiveColor);
}

void TFtmIRC::MarkActivity(TActivity Level, platform::TColor Color)
{
    NodeColor = Color;
    ShowNodeColor();
    if (TKelvSwitchbar* bar = MainWindowLink()->Switchbar())
        bar->SetButtonState(ButtonKey(), Color);
    Activity = Level;
}

void TFtmIRC::ViewerChange()
{
    // A hidden window is marked in any case, a visible one just when the setting is on and another
    // window is active.
    if (isVisible()) {
        TUserProfile* p = Profile();
        const bool always = p ? p->ReadKey(kAlwaysHighlight)
                              : ProfileDefault(kAlwaysHighlight);
        if (MainWindowLink()->ActiveChild() == this || !always)
            return;
    }
    // The level rises and does not fall until FormActivate resets it: an event, then a message,
    // gives Message; a further event changes nothing; a highlight stays even when more messages
    // follow.
    switch (Viewer->LastLineType) {
    case ltHighlight: MarkActivity(TActivity::Highlight, CurrentColour(kHighColor)); return;
    case ltAction:
    case ltNormal:
    case ltOwn:
        if (Activity != TActivity::Highlight)
            MarkActivity(TActivity::Message, CurrentColour(kMsgColor));
        return;
    default:
        if (Activity == TActivity::None)
            MarkActivity(TActivity::Event, CurrentColour(kEventColor));
        return;
    }
}

void NoteNewChatWindow() { g_buttonResetPending = true; }

// ---- display settings -----------------------------------------------------------------------

void TFtmIRC::ApplySettings()
{
    TUserProfile* p = Profile();
    TServer* server = Server();
    // With the defaults standing in for a missing profile, the reads below need no null tests. The
    // values that depend on a real session test p and server further down.
    const TUserProfile& profile = p ? *p : DefaultsProfile();
    std::string section, defaults;
    if (Window) {
        // The flag is used up by the first window with a registry entry; a status window passes it
        // by.
        if (g_buttonResetPending) {
            if (TKelvSwitchbar* bar = MainWindowLink()->Switchbar())
                bar->SetButtonState(ButtonKey(), platform::clBtnText);
            g_buttonResetPending = false;
        }
        defaults = DefaultSection() ? DefaultSection() : "DEF_QUERY";
        section = WindowSectionName(Name);
        Viewer->UseTimeStampColor = profile.ReadKey(kTimeStampCol);
    } else {
        section = "STATUS";
    }
    // A value is looked up in the window's own section, then in the section for its class, then in
    // def. If the window has no "UseBackground" but its class section says "1", the background is
    // on. A status window has no class section and goes from "STATUS" straight to def.
    auto own = [&](const char* key, const std::string& def) {
        const std::string d = defaults.empty() ? def : profile.ReadString(defaults, key, def);
        return section.empty() ? d : profile.ReadString(section, key, d);
    };
    const bool useBackground = own("UseBackground", "0") != "0";
    const std::string picture = own("Background", "");
    // Switched off, the picture is removed; switched on without a file name, the console keeps
    // what it has.
    if (!useBackground) {
        Viewer->SetImageFilename("");
    } else if (!picture.empty()) {
        try {
            Viewer->SetImageFilename(picture);
            static constexpr TImageStyle styles[] = {isNormal, isCenter, isStretch, isTile};
            // "2" picks isStretch; "7" or text that is no number ends up as isNormal, so the index
            // stays inside the table.
            const int type = rtl::StrToIntDef(own("BGType", "0"), 0);
            Viewer->SetImageStyle(styles[type >= 0 && type < 4 ? type : 0]);
        } catch (const std::exception&) {
            // A picture that does not load changes nothing.
        }
    }

    TColorSet set = ColorSetKeyDefaults;
    LoadColorSet(profile, set);
    // Starts from the console's present colours, so entries the colour set does not cover keep
    // their value.
    TColors colours = Viewer->Colors();
    ColorSetToColors(set, colours);
    Viewer->SetColors(colours);
    SetInputBackground(set.Commandline);
    SetInputText(set.CommandlineText);
    if (auto* channel = qobject_cast<TFrmChannel*>(this)) {
        channel->Nicks.SetDefaultBackgroundColor(set.Nicklist);
        channel->Nicks.SetColor(set.Nicklist);
        channel->Nicks.SetDefaultTextColour(set.NicklistText);
        channel->ColourNickList(set.Nicklist);
    }
    Panel1->setFrameShadow(CurrentBool(kFlat) ? QFrame::Plain : QFrame::Sunken);
    if (p && server) {
        ActiveColor = set.AViewer;
        // Falls back on the console's own background, which makes the two colours equal;
        // FormDeactivate reads that as no separate look.
        InactiveColor = profile.ReadInteger("ColorSet", "InactiveWindows", set.AViewer);
    } else {
        ActiveColor = InactiveColor = platform::clWindow;
    }
    Viewer->SetBGColor(set.AViewer);
    Viewer->mIRCLogCompatability = profile.ReadKey(kLoggingMircMode);
    Viewer->TimeStampLog = profile.ReadKey(kLoggingTimeStampLogs);
    ApplyTimeStamps();
    Viewer->SetMaxLines(profile.ReadKey(kWindowBuffer));
    Viewer->update();
}

void TFtmIRC::ApplyTimeStamps()
{
    TUserProfile* p = Profile();
    const TUserProfile& profile = p ? *p : DefaultsProfile();
    Viewer->SetTimeStampString(profile.TimeStampText());
    const int zone = profile.ReadKey(kUseUTC);
    // 1 means UTC and 2 means beats; with another value both are off. Both setters run each time,
    // so moving from one mode to the other clears the first.
    Viewer->SetUTCTimeStamps(zone == 1);
    Viewer->SetBeatTimeStamps(zone == 2);
    Viewer->SetBeatDecimals(profile.ReadKey(kSwatchDec));
}

void TFtmIRC::SizeInputLine(bool TwoRows)
{
    // The wish is stored first and applied at once just when the input line exists; Built() does
    // not make it. LookInputLine gives the stored look to a line made later, and the three setters
    // below work the same way.
    inputLook_.Sized = true;
    inputLook_.TwoRows = TwoRows;
    if (TIRCMemo* memo = EdtCommand.Built())
        LookInputLine(memo);
}

void TFtmIRC::SetInputFont(const QFont& Font)
{
    inputLook_.HasFont = true;
    inputLook_.Font = Font;
    if (TIRCMemo* memo = EdtCommand.Built())
        LookInputLine(memo);
}

void TFtmIRC::SetInputBackground(platform::TColor Colour)
{
    inputLook_.Back = Colour;
    if (TIRCMemo* memo = EdtCommand.Built())
        SetBackgroundColour(memo, Colour);
}

void TFtmIRC::SetInputText(platform::TColor Colour)
{
    inputLook_.Text = Colour;
    if (TIRCMemo* memo = EdtCommand.Built())
        SetTextColour(memo, Colour);
}

void TFtmIRC::LookInputLine(TIRCMemo* Memo)
{
    // The font goes first because the height below is measured with it.
    if (inputLook_.HasFont)
        Memo->setFont(inputLook_.Font);
    if (inputLook_.Back)
        SetBackgroundColour(Memo, *inputLook_.Back);
    if (inputLook_.Text)
        SetTextColour(Memo, *inputLook_.Text);
    const bool twoRows = inputLook_.TwoRows;
    const int text = Memo->fontMetrics().height();
    // With a text height of 16 and a frame of 1, one row is 16 + 6 + 2 = 24 high and two rows are
    // 40. Until SizeInputLine has been called the line gets the height of one row and keeps its
    // wrapping and scroll bars.
    Memo->setFixedHeight((twoRows ? 2 * text : text) + 6 + 2 * Memo->frameWidth());
    if (!inputLook_.Sized)
        return;
    Memo->setLineWrapMode(twoRows ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // One row has no room for a scroll bar: the text scrolls with the caret.
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setVerticalScrollBarPolicy(twoRows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TFtmIRC::SetLogFile(bool Logging, const std::string& LogVariable, bool Strip, bool CloseWhenOff)
{
    if (!Logging) {
        // With logging off an open log is closed just when the caller asks for it; otherwise it
        // goes on.
        if (CloseWhenOff && !Viewer->LogFileName().empty())
            Viewer->SetLogFileName("");
        return;
    }
    TServer* s = Server();
    TUserProfile* p = Profile();
    if (!s || !s->Identifiers)
        return;
    // Set before the template is expanded, because the template may refer to it.
    s->Identifiers->SetVariable("logfile", LogVariable);
    std::string name;
    s->Identifiers->Expand(p ? p->ReadKey(kLoggingFilename) : ProfileDefault(kLoggingFilename),
                           name);
    const std::string path = LogFilePath(name);
    // Settings are applied again and again; the same path leaves the open log alone instead of
    // opening it anew.
    if (path == Viewer->LogFileName())
        return;
    Viewer->LogFileStripping = Strip;
    try {
        Viewer->SetLogFileName(path);
    } catch (const std::exception& e) {
        // A log that cannot be opened is reported in the console and the window goes on; the
        // exception does not reach the caller, so the rest of its work still runs.
        Viewer->Lines.AddLine("* Cannot open the log file " + path + ": " + e.what(), ltError, true);
    }
}

void TFtmIRC::FormShow()
{
    ApplySettings();
    // Comes last so that the saved place goes over both the settings and the default place BringUp
    // gave the frame.
    RestorePosition();
}

const TUserProfile& DefaultsProfile()
{
    // Made on the first call and shared from then on; the defaults are loaded before a caller can
    // see it.
    static TUserProfile* defaults = [] {
        auto* p = new TUserProfile; // lives to the end
        p->LoadDefaults();
        return p;
    }();
    return *defaults;
}
