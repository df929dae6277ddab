// The DCC request dialogs and the chat-user dialog.
#include "ui/FrmDCCReqSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/DCC.h"
#include "core/ServerList.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "utils/ExtFuncs.h"
#include "utils/Version.h"

// ---- the count-down -----------------------------------------------------------------

TDccRequestForm::TDccRequestForm(QWidget* parent) : QDialog(parent)
{
    Heading = new QLabel(this);
    Heading->setObjectName("Heading");
    // A press on the heading goes to the label, so the filter is what lets it count as a touch.
    Heading->installEventFilter(this);
    QFont bold = Heading->font();
    bold.setBold(true);
    Heading->setFont(bold);
    Heading->setWordWrap(true);
    BtnAccept = new QPushButton("Accept", this);
    BtnAccept->setObjectName("BtnAccept");
    BtnAccept->setDefault(true);
    BtnRefuse = new QPushButton("Refuse", this);
    BtnRefuse->setObjectName("BtnRefuse");
    BtnIgnore = new QPushButton("Ignore User", this);
    BtnIgnore->setObjectName("BtnIgnore");
    // Accept is not connected here: the file dialog must settle its path before it ends with 1, so
    // each derived constructor connects its own.
    connect(BtnRefuse, &QPushButton::clicked, this, [this] { done(2); });
    connect(BtnIgnore, &QPushButton::clicked, this, [this] { done(5); });
    // Only set up here; the first show starts it, so time before the dialog appears does not
    // count.
    CountDownTimer = new QTimer(this);
    CountDownTimer->setInterval(1000);
    connect(CountDownTimer, &QTimer::timeout, this, &TDccRequestForm::Tick);
}

QHBoxLayout* TDccRequestForm::ButtonRow()
{
    // The row has no owner yet. The caller must add it to its own layout, which then takes it
    // over.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAccept);
    buttons->addWidget(BtnRefuse);
    buttons->addWidget(BtnIgnore);
    return buttons;
}

QLabel* TDccRequestForm::TouchLabel(const QString& Text)
{
    auto* l = new QLabel(Text, this);
    l->installEventFilter(this);
    return l;
}

void TDccRequestForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show starts the count; hiding and showing the dialog again neither resets nor
    // restarts it.
    if (started_)
        return;
    started_ = true;
    TakeAppFont(this);
    countDown_ = CountDownSeconds;
    // A dialog touched before it was shown does not start counting.
    if (!touched_)
        CountDownTimer->start();
}

void TDccRequestForm::Tick()
{
    if (touched_)
        return;
    // The number is shown before it is lowered: the first tick writes "Refuse = 360" and leaves
    // 359. The 360th writes "Refuse = 1", reaches 0 and refuses in the same tick, 360 seconds
    // after the show.
    if (countDown_ > 0) {
        BtnRefuse->setText("Refuse = " + QString::number(countDown_));
        --countDown_;
    }
    if (countDown_ == 0) {
        // Stopped before done, so no further tick can end the dialog a second time.
        CountDownTimer->stop();
        done(2);
    }
}

void TDccRequestForm::Touch()
{
    // The flag outlasts the timer: Tick and showEvent both test it, so neither a late tick nor a
    // later show revives the count. Touching again changes nothing.
    touched_ = true;
    CountDownTimer->stop();
    BtnRefuse->setText("Refuse");
}

void TDccRequestForm::mousePressEvent(QMouseEvent* event)
{
    // Catches presses on the dialog's bare surface; those on watched children come through
    // eventFilter.
    Touch();
    QDialog::mousePressEvent(event);
}

bool TDccRequestForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        Touch();
    // The press is noted but not swallowed, so a click in the path box still places the cursor.
    return QDialog::eventFilter(watched, event);
}

// ---- DCC Send Request ---------------------------------------------------------------

TFrmDCCReq::TFrmDCCReq(QWidget* parent) : TDccRequestForm(parent)
{
    setObjectName("FrmDCCReq");
    setWindowTitle("DCC Send Request");
    RzButtonEdit1 = new QLineEdit(this);
    RzButtonEdit1->setObjectName("RzButtonEdit1");
    // A click into the path stops the count even before anything is typed.
    RzButtonEdit1->installEventFilter(this);
    BtnBrowse = new QPushButton("Browse...", this);
    BtnBrowse->setObjectName("BtnBrowse");
    CheckBox2 = new QCheckBox("&Resume", this);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox1 = new QCheckBox("&Minimize Window", this);
    CheckBox1->setObjectName("CheckBox1");
    LblName = TouchLabel({});
    LblName->setObjectName("LblName");
    LblSize = TouchLabel({});
    LblSize->setObjectName("LblSize");
    Icon = TouchLabel({});

    auto* grid = new QGridLayout;
    grid->addWidget(TouchLabel("Name:"), 0, 0);
    auto* name = new QHBoxLayout;
    name->addWidget(Icon);
    name->addWidget(LblName, 1);
    grid->addLayout(name, 0, 1);
    grid->addWidget(TouchLabel("Size:"), 1, 0);
    grid->addWidget(LblSize, 1, 1);
    grid->addWidget(TouchLabel("Save To:"), 2, 0);
    auto* path = new QHBoxLayout;
    path->addWidget(RzButtonEdit1, 1);
    path->addWidget(BtnBrowse);
    grid->addLayout(path, 2, 1);
    QHBoxLayout* buttons = ButtonRow();
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading);
    v->addLayout(grid);
    v->addWidget(CheckBox2);
    v->addWidget(CheckBox1);
    v->addLayout(buttons);

    // textEdited fires for the user's typing but not for setText, so Fill does not stop the count,
    // and Browse has to call PathEdited itself.
    connect(RzButtonEdit1, &QLineEdit::textEdited, this, [this] { Touch(); PathEdited(); });
    connect(RzButtonEdit1, &QLineEdit::returnPressed, this, &TFrmDCCReq::AcceptClicked);
    connect(CheckBox2, &QCheckBox::clicked, this, &TFrmDCCReq::Touch);
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        Touch();
        // Calling an empty std::function throws, so an owner that sets no handler is allowed for
        // here.
        if (OnMinimizeClicked)
            OnMinimizeClicked(on);
    });
    // Touch comes first: the file picker runs its own event loop, in which the count-down could
    // otherwise refuse the offer while the user is still choosing.
    connect(BtnBrowse, &QPushButton::clicked, this, [this] { Touch(); Browse(); });
    connect(BtnAccept, &QPushButton::clicked, this, &TFrmDCCReq::AcceptClicked);
}

void TFrmDCCReq::Fill(const std::string& Nick, const std::string& UserHost, const std::string& FileName,
                      int64_t Size, const std::string& Path, int64_t ExistingSize, bool Minimize)
{
    Heading->setText(rtl::ToQString(Nick + " (" + UserHost + ") wants to send you a file:"));
    LblName->setText(rtl::ToQString(FileName));
    LblSize->setText(rtl::ToQString(FormatByteSize(Size)));
    RzButtonEdit1->setText(rtl::ToQString(Path));
    // setChecked does not emit clicked, so presetting the box neither calls OnMinimizeClicked nor
    // counts as a touch.
    CheckBox1->setChecked(Minimize);
    // A negative size means there is no file at the path. A file of 0 bytes does exist, so it
    // still offers the resume box.
    CheckBox2->setVisible(ExistingSize >= 0);
    CheckBox2->setEnabled(ExistingSize >= 0);
    if (ExistingSize >= 0)
        CheckBox2->setText(rtl::ToQString("&Resume From " + FormatByteSize(ExistingSize)));
    SetFileIcon(FileName);
}

void TFrmDCCReq::SetFileIcon(const std::string& FileName)
{
    const QIcon icon = QFileIconProvider().icon(QFileInfo(rtl::ToQString(FileName)));
    Icon->setPixmap(icon.pixmap(16, 16));
}

void TFrmDCCReq::PathEdited()
{
    // The same sign as in Fill: below 0 there is nothing to resume. The tick itself is left alone,
    // so it returns with the box when the path again names an existing file.
    const bool exists = ExistingFileSize(rtl::FromQString(RzButtonEdit1->text())) >= 0;
    CheckBox2->setVisible(exists);
    CheckBox2->setEnabled(exists);
}

bool TFrmDCCReq::ResumeChosen() const
{
    // isHidden tells whether the box itself was hidden, not whether it is on screen; isVisible
    // would be false once done has hidden the dialog, and the choice would be lost. A tick left on
    // a hidden box does not count.
    return !CheckBox2->isHidden() && CheckBox2->isEnabled() && CheckBox2->isChecked();
}

void TFrmDCCReq::Browse()
{
    const QString chosen = QFileDialog::getSaveFileName(this, "Save File As", RzButtonEdit1->text(),
                                                        "All Files (*.*)");
    // An empty answer means the picker was cancelled, and the path stays as it was.
    if (!chosen.isEmpty()) {
        RzButtonEdit1->setText(chosen);
        PathEdited();
    }
}

void TFrmDCCReq::AcceptClicked()
{
    Touch();
    const std::string path = rtl::FromQString(RzButtonEdit1->text());
    // Only the part after the last slash is cleaned, so the folder keeps its separators:
    // "/home/u/a.txt" splits into "/home/u/" and "a.txt". Without a slash the whole text is the
    // name.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = MakeSafeFileName(slash == std::string::npos ? path : path.substr(slash + 1));
    // With no usable name the dialog stays open for another try, its count-down already stopped.
    if (name.empty())
        return;
    if (!folder.empty())
        QDir().mkpath(rtl::ToQString(folder));
    // Set before done, because handlers of the dialog's result read AcceptedPath. After a refusal
    // it stays empty.
    accepted_ = folder + name;
    RzButtonEdit1->setText(rtl::ToQString(accepted_));
    done(1);
}

// ---- DCC Chat Request ---------------------------------------------------------------

TFrmChatReq::TFrmChatReq(QWidget* parent) : TDccRequestForm(parent)
{
    setObjectName("FrmChatReq");
    setWindowTitle("DCC Chat Request");
    CheckBox1 = new QCheckBox("&Minimize Window", this);
    CheckBox1->setObjectName("CheckBox1");
    QHBoxLayout* buttons = ButtonRow();
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading);
    v->addWidget(TouchLabel("Do you wish to accept?"));
    v->addWidget(CheckBox1);
    v->addLayout(buttons);
    // Nothing has to be checked first, so Accept ends the dialog directly.
    connect(BtnAccept, &QPushButton::clicked, this, [this] { done(1); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        Touch();
        if (OnMinimizeClicked)
            OnMinimizeClicked(on);
    });
}

void TFrmChatReq::Fill(const std::string& Nick, const std::string& UserHost, bool Minimize)
{
    Heading->setText(rtl::ToQString(Nick + " (" + UserHost + ") has sent you a DCC chat request."));
    // As in the file dialog, this does not reach OnMinimizeClicked, which answers to the user's
    // clicks alone.
    CheckBox1->setChecked(Minimize);
}

// ---- DCC Chat (which nick) --------------------------------------------------------------

TFrmDCCChatUser::TFrmDCCChatUser(QWidget* parent) : QDialog(parent)
{
    setObjectName("FrmDCCChatUser");
    setWindowTitle("DCC Chat");
    RzComboBox1 = new QComboBox(this);
    RzComboBox1->setObjectName("RzComboBox1");
    RzComboBox1->setEditable(true);
    BtnOK = new QPushButton("OK", this);
    BtnOK->setObjectName("BtnOK");
    BtnOK->setDefault(true);
    // The box starts empty; the handler below enables OK once there is text.
    BtnOK->setEnabled(false);
    auto* cancel = new QPushButton("Cancel", this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel("Chat With:", this));
    v->addWidget(RzComboBox1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    // Blanks alone do not count as a nick, and a text set while the box is disabled does not
    // enable OK.
    connect(RzComboBox1, &QComboBox::editTextChanged, this,
            [this](const QString& t) { BtnOK->setEnabled(!t.trimmed().isEmpty() && RzComboBox1->isEnabled()); });
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!AppFontName.empty() && IsFontInstalled(AppFontName))
        TakeAppFont(this);
}

void TFrmDCCChatUser::SetConnected(bool Connected)
{
    RzComboBox1->setEnabled(Connected);
    // Worked out again here, since enabling the box does not change its text and so would not run
    // the handler above.
    BtnOK->setEnabled(Connected && !RzComboBox1->currentText().trimmed().isEmpty());
}

std::string TFrmDCCChatUser::Nick() const { return rtl::FromQString(RzComboBox1->currentText().trimmed()); }

void ShowDccChatUserDialog(TServer* Server)
{
    auto* dialog = new TFrmDCCChatUser;
    // The dialog has no parent to delete it, so it deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetConnected(Server && Server->IsLoggedOn());
    // The dialog may outlast the session, so the handler keeps the id and not the pointer. If the
    // session has ended by the time OK is clicked, nothing is offered.
    const int32_t id = Server ? Server->Handle() : 0;
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, id] {
        TServer* s = AllServers ? AllServers->FindServer(id) : nullptr;
        if (s && !dialog->Nick().empty())
            s->OfferDccChat(dialog->Nick());
    });
    // open returns at once, which is why the handler holds copies of dialog and id and no
    // references to these locals.
    dialog->open();
}
