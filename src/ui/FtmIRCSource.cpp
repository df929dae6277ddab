/*
 * Runs a chat window: a console above an input line, with what the user types or pastes carried to
 * the window's session. A key goes from EdtCommandKeyDown through EnterRoad, where the OnInput
 * script may take or change the text, and then to ExecuteCommand for a slash command or SendText
 * for talk. The input line is made late, by MakeParts before the form shows. Several steps pump
 * the event loop, and closing deletes the form, so they hold a QPointer to it and test that before
 * touching a member again. The session is reached through Server(), which gives null once it has
 * ended.
 */
#include "ui/FtmIRCSource.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/ExtensionServices.h"
#include "core/ProfileKeys.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "platform/Clipboard.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "ui/ChatWindows.h"
#include "ui/IRCEdit.h"
#include "ui/IRCWindows.h"
#include "ui/KColorSelector.h"
#include "ui/KelvSwitchbar.h"
#include "ui/MColorSelector.h"
#include "ui/MainWindowLink.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"
#include "utils/Output.h"
#include "vcl/Forms.h"

// Carries the typed line into the OnInput script and the script's replacement back out. It is one
// string for all windows, so nested input relies on TInputScope to put the outer text back.
std::string ScriptText;

namespace {

// Bytes of typed text beyond which EdtCommandKeyPress warns. SendText does not use it: the size of
// its pieces comes from MessagePieceLimit for the given server and target.
constexpr size_t kPieceLimit = 440;
// The wait follows each piece, the last one too, so a text split in three takes about 1.5 seconds
// to send.
constexpr int kPieceWaitMs = 500;
// The 16-colour picker opens this far right of the input line's left edge
// and above its top edge, as the 24-bit picker keeps its own gap.
constexpr int kColorPickerGap = 2;

// The last text the reply shortcut filled in, and the switch-bar button
// switched to last: one of each for all chat windows.
std::string g_lastReply;
// Holds a button's Data pointer just for comparison; it is not dereferenced.
const void* g_lastSwitched = nullptr;


bool SmartPaste(TServer* server)
{
    TUserProfile* profile = server ? server->GetProfile() : nullptr;
    // Without a session or a profile the key's default decides, so paste and key handlers may ask
    // at any time.
    return profile ? profile->ReadKey(kSmartPaste)
                   : ProfileDefault(kSmartPaste);
}

// Lines of a pasted text: CR LF, LF or CR end a line; a break at the end
// makes no empty last line.
std::vector<std::string> PastedLines(const std::string& text)
{
    // Empty lines inside the text are kept: "a", CR LF, CR LF, "b", LF gives "a", "" and "b".
    // Callers that don't want them have to skip them.
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        // CR LF counts as one break, so the LF is stepped over; otherwise each such pair would add
        // an empty line.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.push_back(std::move(line));
        // A moved-from string has no specified content, so it is cleared before the next line is
        // gathered.
        line.clear();
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// A picker's double click types the colour into the input line.
TOnDblClickColor InsertPickedColour(TIRCMemo* input)
{
    // The picker keeps this handler after the call and can outlive the input line, so the line is
    // held weakly and a pick after its end does nothing.
    return [edit = QPointer<TIRCMemo>(input)](QObject*, const std::string& colour) {
        if (!edit)
            return;
        edit->InsertText(colour);
        edit->setFocus();
    };
}

void RunSysCommand(QWidget* form, TSysCommand command)
{
    // A chat window has its own meaning of minimise (hide or undock), so it gets the command
    // itself; other forms take the plain Qt calls.
    if (auto* chat = qobject_cast<TFtmIRC*>(form)) {
        chat->SysCommand(command);
        return;
    }
    switch (command) {
    case TSysCommand::Minimize: form->showMinimized(); break;
    case TSysCommand::Maximize: form->showMaximized(); break;
    case TSysCommand::Restore: form->showNormal(); break;
    }
}

} // namespace

void PostSysCommand(QWidget* Form, TSysCommand Command)
{
    if (!Form)
        return;
    // A zero timer fires once control is back in the event loop, so a key handler of the same form
    // can finish before the form is hidden. If the form is destroyed first, nothing runs.
    QTimer::singleShot(0, Form, [form = QPointer<QWidget>(Form), Command] {
        if (form)
            rtl::Application.Guard([&] { RunSysCommand(form, Command); });
    });
}

void PostClose(QWidget* Form)
{
    if (!Form)
        return;
    // Deferred for the same reason as in PostSysCommand: closing may delete the form, and its
    // caller may still be running inside one of its handlers.
    QTimer::singleShot(0, Form, [form = QPointer<QWidget>(Form)] {
        if (form)
            rtl::Application.Guard([&] { form->close(); });
    });
}

// ---- TFtmIRC ----------------------------------------------------------------

TFtmIRC::TFtmIRC(QWidget* parent) : QWidget(parent)
{
    // A closed form is destroyed, not kept hidden. Code that lets events run must therefore expect
    // "this" to be gone afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("IRCForm"));
    vcl::NoteClientWindow(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    outer->addWidget(Panel1);
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    ViewerRow = new QHBoxLayout;
    ViewerRow->setSpacing(0);
    inner->addLayout(ViewerRow, 1);

    Viewer = new TGConsole(Panel1);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->SetMaxLines(500);
    Viewer->SetWrapIndent(10);
    Viewer->SetLeftIndent(2);
    Viewer->SetTimeStampString("[hh:nn] ");
    Viewer->SetShowTimeStamp(false);
    Viewer->UseTimeStampColor = true;
    ViewerRow->addWidget(Viewer, 1);

    RolledUpHeight = height();

    Viewer->setMouseTracking(true);
    Viewer->OnMouseMove = [this](rtl::TObject*, Qt::KeyboardModifiers, int x, int y) { ViewerMouseMove(x, y); };
    Viewer->OnDblClick = [this](rtl::TObject*, int x, int y, Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            ViewerDblClick(x, y);
    };
    Viewer->OnClick = [this](rtl::TObject*, int x, int y, Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            ViewerClick(x, y);
    };
    Viewer->OnURLSeen = [this](rtl::TObject*, const std::string& url, const std::string& from, rtl::TDateTime when) {
        ViewerURLSeen(url, from, when);
    };
    Viewer->OnTextInBuffer = [this](rtl::TObject*) { ViewerTextInBuffer(); };
    Viewer->OnChange = [this](rtl::TObject*) { ViewerChange(); };
    Viewer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Viewer, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // ViewerContextPopup runs before ConsolePopup is read, so a choice it makes for the
        // clicked point takes effect. The URL menu belongs to this form, the others are looked up
        // in the main window, and a null menu shows nothing.
        rtl::Application.Guard([&] {
            ViewerContextPopup(at.x(), at.y());
            QMenu* menu = ConsolePopup == TConsolePopup::URL ? URLPopup.Get()
                                                             : MainWindowLink()->ConsoleMenu(int(ConsolePopup));
            if (menu)
                menu->popup(Viewer->mapToGlobal(at));
        });
    });
    NoteNewChatWindow();
}

TIRCMemo* TFtmIRC::MakeInputLine()
{
    auto* memo = new TIRCMemo(Panel1);
    memo->setObjectName(QStringLiteral("EdtCommand"));
    memo->SetWantReturns(false);
    // Tab has to reach the input line instead of moving the focus, because ReplyShortcut works on
    // it.
    memo->SetWantTabs(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    static_cast<QVBoxLayout*>(Panel1->layout())->addWidget(memo);
    QWidget::setTabOrder(Viewer, memo);
    memo->OnKeyDown = [this](TIRCMemo*, uint16_t& key, TShiftState shift) { EdtCommandKeyDown(key, shift); };
    memo->OnKeyPress = [this](TIRCMemo*, char32_t& key) { EdtCommandKeyPress(key); };
    memo->OnKeyUp = [this](TIRCMemo*, uint16_t& key, TShiftState shift) { EdtCommandKeyUp(key, shift); };
    memo->OnPaste = [this](TIRCMemo*) { EdtCommandPaste(); };
    memo->OnTrplClick = [](TIRCMemo* m) { m->selectAll(); };
    memo->OnMouseWheelUp = [this](TIRCMemo*, Qt::KeyboardModifiers, QPoint, bool&) { Viewer->ScrollUp(3); };
    memo->OnMouseWheelDown = [this](TIRCMemo*, Qt::KeyboardModifiers, QPoint, bool&) { Viewer->ScrollDown(3); };
    // Both the memo and its viewport are watched: in a Qt scroll area the mouse events go to the
    // viewport, so a filter on the memo alone would miss the clicks.
    memo->installEventFilter(this);
    memo->viewport()->installEventFilter(this);
    memo->setMouseTracking(true);
    // The input line's menu is the main window's (it acts on the window
    // that was active last); without one the line's own menu shows.
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo, &QWidget::customContextMenuRequested, this, [this, memo](const QPoint& at) {
        rtl::Application.Guard([&] {
            // Comes before the menu is fetched, so that the window active last, on which the menu
            // acts, is this one.
            BringUp();
            const QPoint global = memo->mapToGlobal(at);
            if (QMenu* menu = MainWindowLink()->EdtMenu()) {
                menu->popup(global);
                return;
            }
            // The caller owns a standard context menu, and popup returns at once, so the menu is
            // set to delete itself on closing.
            QMenu* own = memo->createStandardContextMenu();
            own->setAttribute(Qt::WA_DeleteOnClose);
            own->popup(global);
        });
    });
    LookInputLine(memo);
    // A child added to a shown form shows only when told.
    if (Panel1->isVisible())
        memo->show();
    return memo;
}

void TFtmIRC::MakeParts()
{
    // Called for its effect, the result being dropped: the input line must exist before the form
    // is seen.
    EdtCommand.Get();
}

void TFtmIRC::setVisible(bool visible)
{
    // Made before the base call, so the first layout on screen already has the input line. Hiding
    // makes nothing.
    if (visible)
        MakeParts();
    QWidget::setVisible(visible);
}

TFtmIRC::~TFtmIRC()
{
    // The link is cut only while it still points here; if the window has been given another form,
    // that one stays.
    if (Window && Window->Form == this)
        Window->Form = nullptr;
}

// server_ is a plain pointer that can outlive its session, so use this method and not the field.
// With no server set the token is empty, which also counts as expired.
TServer* TFtmIRC::Server() const { return serverAlive_.expired() ? nullptr : server_; }

void TFtmIRC::SetServer(TServer* Server)
{
    server_ = Server;
    serverAlive_ = Server ? Server->AliveToken() : std::weak_ptr<bool>();
}

bool TFtmIRC::IsStatusWindow() const { return rtl::LowerCase(ClassName()) == "tfrmstatus"; }

void TFtmIRC::AddToHistory(const std::string& Text)
{
    // The newest line sits at index 0, and the reset index makes the next Up show it.
    History.Insert(0, Text);
    HistoryIndex = 0;
}

void TFtmIRC::ForgetLastLine()
{
    if (History.Count() > 0)
        History.Delete(0);
}

void TFtmIRC::SysCommand(TSysCommand Command)
{
    // A form still waiting for its frame is adopted first, so that the command is applied after
    // the adoption.
    if (AwaitingFrame())
        MainWindowLink()->AdoptForm(this);
    switch (Command) {
    case TSysCommand::Minimize:
        // A minimised chat window leaves the screen (a docked one hides
        // and gives its button up).
        if (IsDocked())
            Kill(cmdMinimize);
        else
            hide();
        break;
    case TSysCommand::Maximize: showMaximized(); break;
    case TSysCommand::Restore: showNormal(); break;
    }
}

bool TFtmIRC::ReadyToSend()
{
    TServer* server = Server();
    return server && CheckLoggedOn(server);
}

void TFtmIRC::SendText(const std::string& Text)
{
    if (IsStatusWindow()) {
        EchoActive("* Cannot talk in a status window", ltInfo);
        return;
    }
    TServer* server = Server();
    if (!server)
        return;
    // A copy, so that all pieces go to the same target even if Name changes during the waits.
    const std::string target = Name;
    const size_t limit = MessagePieceLimit(*server, target);
    // Without smart paste the text is handed over in one call, however long it is.
    if (!SmartPaste(server) || Text.size() <= limit) {
        server->SendWindowText(target, Text);
        return;
    }
    const QPointer<TFtmIRC> self(this);
    for (const std::string& piece : SplitLongLine(Text, limit)) {
        server->SendWindowText(target, piece);
        SleepWithMessages(kPieceWaitMs);
        // The window or its session may have gone during the wait.
        if (!self || Server() != server || !server)
            return;
    }
}

// ---- keys -------------------------------------------------------------------

void TFtmIRC::EdtCommandKeyDown(uint16_t& Key, TShiftState Shift)
{
    const int32_t id = rtl::RegisterObject(this);
    if (OfferKeyDown(Key, id, 0, LastShift))
        return;
    // Kept for EdtCommandKeyPress, which gets no shift state of its own.
    LastShift = Shift;
    // A Tab that ReplyShortcut took comes back as 0 and leaves here, before RecentIndex is reset.
    // That is how repeated Tabs can move on through the recent nicks, while other keys start the
    // walk afresh.
    if (Key == VK_TAB) {
        ReplyShortcut(Key, Shift);
        if (Key == 0)
            return;
    }
    if (TServer* server = Server())
        server->RecentIndex = -1;

    if (Key == VK_RETURN) {
        if (EdtCommand->Text().empty())
            return;
        // Cleared before EnterRoad, after which the form may no longer exist; hence also the
        // immediate return.
        Key = 0;
        EnterRoad(Shift);
        return;
    }
    if (Key >= '1' && Key <= '9') {
        // Right Alt is left out because on many keyboard layouts it is AltGr and types characters.
        // A digit without Alt just returns and is typed as usual.
        if (Shift == ssAlt && !EdtCommand->CurrentKey().RightAlt) {
            const int n = Key - '0';
            Key = 0;
            SwitchToBarButton(n);
        }
        return;
    }
    if (Key >= VK_F1 && Key <= VK_F12) {
        FunctionKey(Key, Shift);
        return;
    }
    // Exactly Ctrl: with Shift or Alt held as well, the Ctrl shortcuts below do not apply.
    const bool ctrl = Shift == ssCtrl;
    switch (Key) {
    case VK_NEXT: Viewer->PageDown(); return;
    case VK_PRIOR: Viewer->PageUp(); return;
    case VK_END:
        if (ctrl)
            Viewer->ScrollToBottom();
        return;
    case VK_HOME:
        if (ctrl)
            Viewer->ScrollToTop();
        return;
    case VK_UP:
        // HistoryIndex stands between entries: Up shows and then steps, Down steps and then shows.
        // With "b" and "a" stored, Up gives "b", "a" and then an empty line; Down from there gives
        // "a", "b" and then an empty line.
        if (HistoryIndex >= History.Count()) {
            EdtCommand->SetText("");
            return;
        }
        ShowHistory(HistoryIndex++);
        Key = 0;
        return;
    case VK_DOWN:
        if (HistoryIndex <= 0) {
            EdtCommand->SetText("");
            return;
        }
        ShowHistory(--HistoryIndex);
        Key = 0;
        return;
    default: break;
    }
    if (!ctrl)
        return;
    switch (Key) {
    case 'B': InsertFormatCode('\x02', false); break;
    case 'M':
        InsertFormatCode('\x04', false);
        ShowMColorSelector();
        break;
    case 'R': InsertFormatCode('\x16', false); break;
    case 'U': InsertFormatCode('\x1F', false); break;
    case 'K':
        // The code goes in before the picker opens, so that the colour picked there lands behind
        // it.
        InsertFormatCode('\x03', true);
        ShowKColorSelector();
        break;
    case 'N': InsertFormatCode('\x1D', false); break;
    case 'O': InsertFormatCode('\x0F', false); break;
    default: break;
    }
}

void TFtmIRC::FunctionKey(uint16_t Key, TShiftState Shift)
{
    // The function keys have consecutive codes, so F5 gives 4 + 1 and the event "f5". A script
    // procedure of that name also takes F1 away from the help.
    const std::string event = "f" + std::to_string(Key - VK_F1 + 1);
    if (HasScriptProcedure(event))
        FireScriptEvent(event, {ShiftLetters(Shift)});
    else if (Key == VK_F1)
        MainWindowLink()->ShowHelpContents();
}

void TFtmIRC::ReplyShortcut(uint16_t& Key, TShiftState Shift)
{
    // Acts with the cursor at the very start, or when the text is still the one filled in last,
    // whose cursor stands at the end. Tab in other text is left alone, with Key unchanged.
    if (EdtCommand->textCursor().position() != 0 && EdtCommand->Text() != g_lastReply)
        return;
    Key = 0;
    // Ctrl+Tab is swallowed without filling anything in.
    if (Shift == ssCtrl)
        return;
    std::string nick;
    if (TServer* server = Server())
        server->NextRecentNick(nick);
    // With no session or no recent nick, both the line and the remembered text are emptied.
    if (nick.empty()) {
        EdtCommand->SetText("");
        g_lastReply.clear();
        return;
    }
    // For nick "bob" this gives "/msg bob ", or "/notice bob " with Shift. It is remembered so
    // that the next Tab recognises its own text and may replace it.
    g_lastReply = (Shift == ssShift ? "/notice " : "/msg ") + nick + " ";
    EdtCommand->SetText(g_lastReply);
    EdtCommand->moveCursor(QTextCursor::End);
}

void TFtmIRC::ShowHistory(int Index)
{
    // Index must lie within the history; the Up and Down branches check that before calling.
    EdtCommand->SetText(History[Index]);
    EdtCommand->moveCursor(QTextCursor::End);
}

namespace {

// A line typed while an outer OnInput runs (its script pumps) hands that
// event its own text back when it is done.
class TInputScope {
public:
    // nested_ is settled before the count goes up. The outermost scope finds depth 0 and restores
    // nothing; one opened during its script finds 1 and restores the saved text.
    TInputScope() : outer_(ScriptText), nested_(depth_ > 0) { ++depth_; }
    ~TInputScope()
    {
        --depth_;
        if (nested_)
            ScriptText = outer_;
    }
    // A copy would lower depth_ a second time on destruction and spoil the nesting test.
    TInputScope(const TInputScope&) = delete;
    TInputScope& operator=(const TInputScope&) = delete;

private:
    std::string outer_;
    bool nested_;
    static inline int depth_ = 0;
};

} // namespace

void TFtmIRC::EnterRoad(TShiftState Shift)
{
    const std::string typed = EdtCommand->Text();
    AddToHistory(typed);
    // The text is saved and the line emptied before messages are processed, so an Enter handled
    // during the pumping does not find the same text again.
    EdtCommand->SetText("");
    const QPointer<TFtmIRC> self(this);
    rtl::Application.ProcessMessages();
    if (!self)
        return;

    std::string line = typed;
    {
        const TInputScope scope;
        // The script reads the typed text here and may overwrite it. A non-zero result means that
        // it dealt with the line, and nothing is sent; an emptied ScriptText leaves the typed line
        // in force.
        ScriptText = typed;
        TServer* server = Server();
        const uint8_t handled =
            FireScriptEvent("OnInput", {server ? server->Handle() : 0, Name, TScriptSet{Shift}});
        if (!self || handled)
            return;
        if (!ScriptText.empty()) {
            line = ScriptText;
            ScriptText.clear();
        }
    }

    // Ctrl+Enter sends a line beginning with "/" as talk. Otherwise "/" alone is dropped, "//beep"
    // runs "beep" as a short script, and the rest goes to ExecuteCommand if there is a session. By
    // now the scope has ended and ScriptText is back to the outer event's text.
    if (!line.empty() && line[0] == '/' && !(Shift & ssCtrl)) {
        if (line.size() == 1)
            return;
        if (line[1] == '/') {
            MainWindowLink()->RunShortScript(line.substr(2));
            return;
        }
        if (TServer* server = Server())
            ExecuteCommand(server, line);
        return;
    }
    // Only talk needs a logged-on session; commands have branched off before this test.
    if (ReadyToSend())
        SendText(line);
}

void TFtmIRC::EdtCommandKeyPress(char32_t& Key)
{
    if (OfferKeyPress(Key, rtl::RegisterObject(this), 0, LastShift))
        return;
    auto oneOf = [&](std::u32string_view set) { return set.find(Key) != std::u32string_view::npos; };
    // Digits and the comma keep the pickers open, so a colour such as "4,12" can be typed by hand.
    // The control characters are there because Ctrl+K itself arrives here as \x0B just after its
    // picker opened.
    if (!oneOf(U"\x02\x06\x0B\x0D\x0E\x0F\x12\x13\x15,0123456789"))
        HideColorSelectors();
    // These presses belong to Ctrl combinations and Enter, which the key-down handler sees first.
    // Ctrl+K has already put in \x03 there, so its \x0B is not let through as well.
    if (oneOf(U"\x02\x06\x0A\x0B\x0D\x0E\x0F\x12\x13\x15")) {
        Key = 0;
        return;
    }
    // Just a warning, since Key is left as it is. With 440 bytes in the line, one more makes 441
    // and sets it off; smart paste splits long text and needs no warning.
    if (!SmartPaste(Server()) && EdtCommand->Text().size() + 1 > kPieceLimit) {
        QApplication::beep();
        ::SetStatusText("Sentence is too long and will be truncated");
    }
}

void TFtmIRC::EdtCommandKeyUp(uint16_t& Key, TShiftState)
{
    // Enter shares \x0D with Ctrl+M, for which the key-press handler leaves the pickers open, so
    // Enter closes them on release.
    if (Key == VK_RETURN)
        HideColorSelectors();
}

void TFtmIRC::InsertFormatCode(char Code, bool Bracket)
{
    const std::string code(1, Code);
    QTextCursor cursor = EdtCommand->textCursor();
    if (!cursor.hasSelection()) {
        EdtCommand->InsertText(code);
        return;
    }
    // Read before the insertion, which moves the cursor.
    const int start = cursor.selectionStart();
    EdtCommand->InsertText(code + EdtCommand->SelText() + code);
    if (Bracket) {
        cursor = EdtCommand->textCursor();
        // With "def" selected in "abc def", start is 4 and the cursor goes to 5, between the
        // opening code and "d", where a picked colour belongs.
        cursor.setPosition(start + 1);
        EdtCommand->setTextCursor(cursor);
    }
}

void TFtmIRC::ShowKColorSelector()
{
    TKColorSelector* picker = MainWindowLink()->KColorSelector();
    const QPoint origin = EdtCommand->mapToGlobal(QPoint(0, 0));
    picker->MoveBoundsTo(origin.x() + kColorPickerGap, origin.y() - kColorPickerGap);
    // Set anew at each opening, so that picks go to the input line that opened the picker last.
    picker->SetOnDblClickColor(InsertPickedColour(EdtCommand));
    picker->SetOwnerWindow(window());
    picker->SetVisible(true);
    // The focus returns to the input line, so typing can go on while the picker is open.
    EdtCommand->setFocus();
}

void TFtmIRC::ShowMColorSelector()
{
    TMColorSelector* picker = MainWindowLink()->MColorSelector();
    const QPoint origin = EdtCommand->mapToGlobal(QPoint(0, 0));
    picker->SetAnchor(origin.x(), origin.y(), origin.y() + EdtCommand->height());
    picker->SetOnDblClickColor(InsertPickedColour(EdtCommand));
    picker->SetVisible(true);
    EdtCommand->setFocus();
}

void TFtmIRC::HideColorSelectors()
{
    TMainWindowLink* link = MainWindowLink();
    link->KColorSelector()->SetVisible(false);
    link->MColorSelector()->SetVisible(false);
}

// ---- paste ------------------------------------------------------------------

void TFtmIRC::EdtCommandPaste()
{
    std::string clip;
    if (!platform::GetClipboardText(clip) || clip.empty())
        return;
    // A status window accepts a single line, even with breaks around it, hence the trim before the
    // search.
    if (IsStatusWindow() && rtl::Trim(clip).find_first_of("\r\n") != std::string::npos) {
        EchoActive("* Cannot paste text in a status window", ltInfo);
        return;
    }
    std::vector<std::string> lines = PastedLines(clip);
    if (lines.size() <= 1) {
        // A single line is not sent but put in for editing, without its trailing break: "hi" with
        // CR LF inserts "hi".
        EdtCommand->InsertText(rtl::TrimRight(clip));
        return;
    }
    // What already stands in the input line is sent first, as a line of its own. With "hello"
    // there, pasting "a", an empty line and "b" sends "hello", "a" and "b". SendText looks for no
    // commands, so a pasted line starting with "/" goes out as talk.
    lines.insert(lines.begin(), EdtCommand->Text());
    EdtCommand->SetText("");
    const QPointer<TFtmIRC> self(this);
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        SendText(line);
        // SendText may have waited and let the form go, so this comes before the next member call.
        if (!self)
            return;
        if (SmartPaste(Server())) {
            SleepWithMessages(kPieceWaitMs);
            if (!self)
                return;
        }
    }
}

// ---- switching by number ----------------------------------------------------

void TFtmIRC::SwitchToBarButton(int N)
{
    TKelvSwitchbar* bar = MainWindowLink()->Switchbar();
    // N counts from 1, the list from 0; a number without a button is ignored.
    if (!bar || N < 1 || N > bar->List().Count())
        return;
    PSwitchButton button = bar->List()[N - 1];
    // Compared before the new value is stored. The same number twice in a row minimises the window
    // if it is visible, and otherwise shows it.
    const bool again = button->Data == g_lastSwitched;
    g_lastSwitched = button->Data;
    // Kind tells what Data points to: a server for "0", a TWindow for the rest. The casts below
    // depend on it.
    if (button->Kind == "0") {
        auto* server = static_cast<TServer*>(const_cast<void*>(button->Data));
        TFtmIRC* status = StatusWindowOf(server);
        if (!status)
            return;
        if (again && status->isVisible())
            PostSysCommand(status, TSysCommand::Minimize);
        else
            status->BringUp();
        return;
    }
    auto* window = static_cast<TWindow*>(const_cast<void*>(button->Data));
    // A file form takes precedence over the chat form; with neither, Show() is called.
    QWidget* form = window->FileForm ? window->FileForm.data() : window->Form.data();
    if (again && form && form->isVisible())
        PostSysCommand(form, TSysCommand::Minimize);
    else
        window->Show();
}

// ---- events -----------------------------------------------------------------

void TFtmIRC::closeEvent(QCloseEvent* event)
{
    rtl::Application.Guard([&] { FormClose(); });
    // The close is not refused, whatever FormClose does, and the main window is told after it.
    event->accept();
    MainWindowLink()->ChildClosed();
}

void TFtmIRC::changeEvent(QEvent* event)
{
    // A docked window follows its frame's activation (WatchFrame).
    if (event->type() == QEvent::ActivationChange && isWindow()) {
        rtl::Application.Guard([&] {
            // The same event reports gaining and losing activation, so the current state decides
            // between them.
            if (isActiveWindow())
                FormActivate();
            else
                FormDeactivate();
        });
    }
    QWidget::changeEvent(event);
}

void TFtmIRC::showEvent(QShowEvent* event)
{
    // Qt can show a child along with its parent without calling the child's setVisible, so the
    // parts are made here too.
    MakeParts();
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for instance on restoring a minimised window,
    // and do not count as a new show.
    if (!event->spontaneous())
        rtl::Application.Guard([&] { FormShow(); });
}

void TFtmIRC::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::AltModifier && !IsDocked()) {
        SystemMenu()->popup(mapToGlobal(QPoint(0, 0)));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Posted, so that this key event ends before the form hides or gives up its place.
        PostSysCommand(this, TSysCommand::Minimize);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TFtmIRC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedFrame_ && watchedFrame_) {
        // A right click on the frame's caption rolls the window up.
        const bool press = event->type() == QEvent::MouseButtonPress &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        const bool menu = event->type() == QEvent::ContextMenu;
        if (press || menu) {
            const int y = press ? static_cast<QMouseEvent*>(event)->position().toPoint().y()
                                : static_cast<QContextMenuEvent*>(event)->pos().y();
            // The strip above the form's top edge counts as the caption: with the form at 24, a
            // click at y 10 is in it.
            if (y >= 0 && y < geometry().top()) {
                // One right click can bring both a press and a context-menu event. The press rolls
                // the window up; the menu event is just swallowed, so it neither rolls again nor
                // opens a menu.
                if (press)
                    rtl::Application.Guard([&] { RollUp(); });
                return true;
            }
        }
    }
    // Built() can give null, and events may arrive while there is no input line yet.
    if (TIRCMemo* memo = EdtCommand.Built(); memo && (watched == memo || watched == memo->viewport())) {
        if (event->type() == QEvent::MouseButtonPress)
            rtl::Application.Guard([&] { BringUp(); });
        else if (event->type() == QEvent::MouseMove)
            MainWindowLink()->SetStatusPaneText("");
    }
    // Clicks and moves on the input line are passed on, so it still places its cursor and selects
    // as usual.
    return QWidget::eventFilter(watched, event);
}
