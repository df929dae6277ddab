/*
 * Runs one finger query at a time and shows the reply line by line. StartFinger clears the old
 * state and starts FingerCli1, whose callbacks then drive the rest: DataAvailable gathers bytes in
 * buffer_ and cuts them into lines, and QueryDone shows what is left and releases the controls.
 * SetBusy switches between typing and waiting. It and DataAvailable process pending messages, so
 * other handlers can run in the middle of them and the window may be gone afterwards, which is
 * what the QPointer checks are for.
 */
#include "dialogs/FrmFingerSource.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include "dialogs/KelvFinger.h"
#include "platform/MessageBox.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "ui/WindowPlacement.h"
#include "ui/gconsole.h"
#include "utils/IRCText.h"
#include "utils/Version.h"

QPointer<TFrmFinger> FrmFinger;

namespace {

constexpr uint32_t MbIconInformation = 0x40;

// Enter in the address box fingers; the key goes no further.
class TEnterKey : public QObject {
public:
    TEnterKey(QObject* parent, std::function<void()> Action) : QObject(parent), action_(std::move(Action)) {}

protected:
    // Returning true swallows the key; everything else passes on to the watched widget. Key_Return
    // is the main key, Key_Enter the one on the number pad.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        rtl::Application.Guard(action_);
        return true;
    }

private:
    std::function<void()> action_;
};

} // namespace

TFrmFinger::TFrmFinger(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TFrmFinger"));
    setWindowTitle(QStringLiteral("Finger"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 0);
    column->setSpacing(4);
    auto* bar = new QHBoxLayout;
    Address = new QComboBox(this);
    Address->setObjectName(QStringLiteral("Address"));
    Address->setEditable(true);
    // Enter would otherwise add the typed text to the drop-down list.
    Address->setInsertPolicy(QComboBox::NoInsert);
    Address->setEditText(QString::fromLatin1(SampleAddress));
    Address->setMinimumWidth(220);
    Address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    BtnFinger = new QToolButton(this);
    BtnFinger->setObjectName(QStringLiteral("BtnFinger"));
    BtnFinger->setText(QStringLiteral("Finger"));
    BtnFinger->setToolTip(QStringLiteral("Finger Host"));
    BtnCancel = new QToolButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setText(QStringLiteral("Cancel"));
    BtnCancel->setToolTip(QStringLiteral("Cancel Finger"));
    bar->addWidget(Address, 1);
    bar->addWidget(BtnFinger);
    bar->addWidget(BtnCancel);
    column->addLayout(bar);
    FingerWin = new TGConsole(this);
    FingerWin->setObjectName(QStringLiteral("FingerWin"));
    FingerWin->SetMaxLines(MaxLines);
    FingerWin->SetShowTimeStamp(false);
    FingerWin->KeepBlankLines = true; // a reply's empty lines stay
    column->addWidget(FingerWin, 1);
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->setMinimumWidth(1); // a long text is cut, the window keeps its size
    column->addWidget(StatusBar1);
    resize(480, 320);

    FingerCli1 = new TKelvFinger(this);
    FingerCli1->OnSessionConnected = [this](TKelvFinger*, int) {
        SetStatus("Attempting to finger " + query_ + "...");
    };
    FingerCli1->OnDataAvailable = [this](TKelvFinger*, int Error) { DataAvailable(Error); };
    FingerCli1->OnQueryDone = [this](TKelvFinger*, int Error) { QueryDone(Error); };

    // Enter reaches this without going through the button, so the button's state is checked here.
    // That keeps the sample address or a text without '@' from starting a query.
    const auto finger = [this] {
        if (BtnFinger->isEnabled())
            StartFinger(rtl::FromQString(Address->currentText()));
    };
    connect(BtnFinger, &QToolButton::clicked, this, [finger] { rtl::Application.Guard(finger); });
    connect(BtnCancel, &QToolButton::clicked, this, [this] {
        rtl::Application.Guard([this] {
            FingerCli1->Abort();
            SetStatus("Session Aborted");
            SetBusy(false);
        });
    });
    // The combo box hands its keys to its line edit directly: both are watched.
    auto* enter = new TEnterKey(this, finger);
    Address->installEventFilter(enter);
    Address->lineEdit()->installEventFilter(enter);
    // Covers typing as well as setEditText, so the button follows the text however it changes.
    connect(Address, &QComboBox::editTextChanged, this, [this] { UpdateFingerButton(); });
    SetBusy(false);
    Address->setFocus();
}

// Needs an idle window and a text that has an '@' and is not the sample. Just the typed text is
// lowered, so SampleAddress has to be lower case for the comparison to work.
void TFrmFinger::UpdateFingerButton()
{
    const std::string text = rtl::FromQString(Address->currentText());
    BtnFinger->setEnabled(!busy_ && !text.empty() && text.find('@') != std::string::npos &&
                          rtl::LowerCase(text) != SampleAddress);
}

void TFrmFinger::SetBusy(bool Busy)
{
    busy_ = Busy;
    Address->setEnabled(!Busy);
    BtnCancel->setEnabled(Busy);
    UpdateFingerButton();
    // Pending messages are handled so that the new state shows at once, but one of them may close
    // the window. No member may be touched after that before alive is checked.
    const QPointer<TFrmFinger> alive(this);
    rtl::Application.ProcessMessages();
    if (alive && !Busy && isVisible())
        Address->setFocus();
}

void TFrmFinger::SetStatus(const std::string& Text) { StatusBar1->setText(rtl::ToQString(Text)); }

void TFrmFinger::AddLine(const std::string& Text)
{
    FingerWin->Lines.AddLine(Text.empty() ? " " : Text, ltNormal, false);
}

void TFrmFinger::StartFinger(const std::string& Query)
{
    try {
        // Ends a query that may still be running. A failure here is ignored, since the new query
        // replaces it anyway.
        FingerCli1->Abort();
    } catch (...) {
    }
    const size_t at = Query.find('@');
    if (at == std::string::npos) {
        platform::MessageBox(0, "In order to finger a user, you must specify his or her E. Mail address", "",
                             MbIconInformation);
        Address->setEditText(QString());
        Address->setFocus();
        return;
    }
    FingerCli1->Query = Query;
    // Setting an equal text again would needlessly move the cursor in the box.
    if (rtl::FromQString(Address->currentText()) != Query)
        Address->setEditText(rtl::ToQString(Query));
    // Everything after the first '@' is the host: "user@host" has at = 4 and gives "host", and
    // "a@b@c" gives "b@c".
    host_ = Query.substr(at + 1);
    query_ = Query;
    buffer_.clear();
    FingerWin->Lines.Clear();
    FingerWin->Invalidate();
    SetBusy(true);
    SetStatus("Trying " + host_ + "...");
    try {
        FingerCli1->StartQuery();
    } catch (...) {
        // A start that fails must unlock the controls, or the address box would stay disabled. The
        // exception then goes on to the caller.
        SetBusy(false);
        throw;
    }
}

void TFrmFinger::DataAvailable(int Error)
{
    if (Error)
        return;
    char chunk[4096];
    // Remembers whether buffer_ holds a line feed, so each round scans the new chunk alone and not
    // the whole buffer. Lines may already be waiting here when this call comes from within the
    // loop below.
    bool lineFeed = buffer_.find('\n') != std::string::npos;
    for (int n; (n = FingerCli1->Receive(chunk, int(sizeof chunk))) > 0;) {
        const bool lf = std::memchr(chunk, '\n', size_t(n)) != nullptr;
        // The rest of a cut line is dropped as it comes, up to its line feed.
        if (skipping_ && !lineFeed && !lf)
            continue;
        buffer_.append(chunk, size_t(n));
        lineFeed = lineFeed || lf;
        // A line longer than the buffer is shown cut, the rest of it dropped.
        if (!lineFeed && buffer_.size() > MaxBuffer) {
            AddLine(buffer_.substr(0, MaxBuffer));
            buffer_.clear();
            skipping_ = true;
        }
    }
    const QPointer<TFrmFinger> alive(this);
    for (size_t lf; alive && (lf = buffer_.find('\n')) != std::string::npos;) {
        rtl::Application.ProcessMessages();
        if (!alive)
            return;
        // The messages just processed may have run this handler, QueryDone or a new query, each of
        // which changes buffer_. The position found before is stale, so it is searched again.
        lf = buffer_.find('\n');
        if (lf == std::string::npos)
            break;
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        // The text up to this line feed is the tail of a line already shown cut. It is dropped,
        // and normal lines start after it.
        if (skipping_) {
            skipping_ = false;
            continue;
        }
        // Lines may end in CR LF: "abc\r\n" leaves "abc\r" here and is shown as "abc".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        AddLine(line);
    }
}

void TFrmFinger::QueryDone(int Error)
{
    // Text after the last line feed is the last line.
    if (!buffer_.empty() && !skipping_) {
        std::string line = buffer_;
        if (line.back() == '\r')
            line.pop_back();
        AddLine(line);
    }
    // Nothing of this reply may run into the next one, neither text nor the state of a cut line.
    buffer_.clear();
    skipping_ = false;
    // Text that arrived before an error has been shown by now; the error itself appears in the
    // status bar alone.
    if (Error) {
        std::string text;
        SocketErrorText(Error, text);
        SetStatus(text);
    } else {
        AddLine(" ");
        SetStatus("Session Complete");
    }
    // Comes last because it processes messages, in which the window may go away.
    SetBusy(false);
}

void TFrmFinger::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    TakeAppFont(this);
    // Follows TakeAppFont, so that the console's own family is set on top of the application font.
    if (VerdanaInstalled) {
        QFont f = FingerWin->font();
        f.setFamily(QStringLiteral("Verdana"));
        FingerWin->SetFont(f);
    }
}

// Makes a new window on each call and points FrmFinger at it. The window has no parent and frees
// itself on closing, so the caller must not delete it.
TFrmFinger* ShowFingerWindow()
{
    auto* form = new TFrmFinger;
    FrmFinger = form;
    PlaceOverMainWindow(form);
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}
