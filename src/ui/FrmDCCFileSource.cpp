// The DCC file transfer window.
#include "ui/FrmDCCFileSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <climits>

#include "core/DCC.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "ui/KelvSwitchbar.h"
#include "ui/MainWindowLink.h"
#include "utils/ExtFuncs.h"
#include "utils/Version.h"

// Shows one file transfer and steers its end. The constructor copies size, path, nick and name out
// of the socket, so the texts still work once the socket is gone. Byte counts then come in two
// ways: UpdateProgress moves the bar and the captions, and RateTick samples the count for the rate
// and the time left. Both rebuild the time label from the shared timeLeft_ and copied_. An average
// rate at the end needs Started before Ended. Closing the window releases the socket and deletes
// the registry entry.
TFrmDCCFile::TFrmDCCFile(TServer* Server, TDccSocket* Dcc, TWindow* Window, QWidget* parent)
    : QWidget(parent), dcc_(Dcc), window_(Window)
{
    setObjectName("FrmDCCFile");
    // Only the handle is kept, 0 without a session; TransferServer looks the session up again at
    // each use, so no pointer can outlive it.
    serverId_ = Server ? Server->Handle() : 0;
    sending_ = Dcc->Kind == dkSend;
    size_ = sending_ ? Dcc->FileSize : Dcc->Expected;
    path_ = Dcc->Path;
    nick_ = Dcc->Nick;
    fileName_ = Dcc->FileName;
    key_ = Dcc->TransferKey();
    // QProgressBar counts in int, so the unit doubles until the size fits. For 5368709120 bytes,
    // units of 1 and 2 still give too much; a unit of 4 gives a range of 1342177280.
    while (size_ / scale_ > INT_MAX)
        scale_ *= 2;

    LblTransfer = new QLabel(this);
    LblTransfer->setObjectName("LblTransfer");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, int(size_ / scale_));
    LblRate = new QLabel(this);
    LblRate->setObjectName("LblRate");
    LblTime = new QLabel(this);
    LblTime->setObjectName("LblTime");
    LblStatus = new QLabel(this);
    LblStatus->setObjectName("LblStatus");
    LblPathCaption = new QLabel(sending_ ? "Send File:" : "Save To:", this);
    LblPath = new QLabel(this);
    LblPath->setObjectName("LblPath");
    // An explicit minimum overrides the label's own hint, so a long path does not stop the window
    // from being made narrow.
    LblPath->setMinimumWidth(50);
    BtnOpen = new QPushButton("Open", this);
    BtnOpen->setObjectName("BtnOpen");
    BtnOpenFolder = new QPushButton("Open Folder", this);
    BtnOpenFolder->setObjectName("BtnOpenFolder");
    BtnCancel = new QPushButton("Cancel", this);
    BtnCancel->setObjectName("BtnCancel");
    CheckBox1 = new QCheckBox("&Close When Transfer Completed", this);
    CheckBox1->setObjectName("CheckBox1");
    RateTimer = new QTimer(this);
    RateTimer->setInterval(1000);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Transfer Rate:", this), 0, 0);
    grid->addWidget(LblRate, 0, 1);
    grid->addWidget(new QLabel("Time Remaining:", this), 1, 0);
    grid->addWidget(LblTime, 1, 1);
    grid->addWidget(LblPathCaption, 2, 0);
    grid->addWidget(LblPath, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    buttons->addWidget(BtnOpen);
    buttons->addWidget(BtnOpenFolder);
    buttons->addWidget(BtnCancel);
    auto* v = new QVBoxLayout(this);
    v->addWidget(LblTransfer);
    v->addWidget(ProgressBar1);
    v->addLayout(grid);
    v->addWidget(LblStatus);
    v->addLayout(buttons);

    transferText_ = (sending_ ? "Sending " + fileName_ + " To " : "Receiving " + fileName_ + " From ") + nick_;
    LblTransfer->setText(rtl::ToQString(transferText_));
    // Room for the longest texts of this size from the start, so the window
    // does not grow while the transfer runs.
    const QFontMetrics m(LblTime->font());
    LblTime->setMinimumWidth(m.horizontalAdvance(
        rtl::ToQString("59 mins 59 secs (" + FormatByteSize(size_) + " of " + FormatByteSize(size_) + " copied)")));
    LblRate->setMinimumWidth(m.horizontalAdvance(rtl::ToQString(FormatByteSize(1023 * 1024 * 1024 + 1000) + "/sec")));
    LblRate->setText(rtl::ToQString(FormatByteSize(0) + "/sec"));
    // Must be set before the label below, which joins it to timeLeft_ for a receive. A send shows
    // it from the first RateTick if no progress came before.
    copied_ = " (0 bytes of " + FormatByteSize(size_) + (sending_ ? " sent)" : " copied)");
    // A send that has not begun shows its speed text until the first progress.
    SetText(LblTime, sending_ ? "0 secs (0.00kb of " + FormatByteSize(size_) + " copied)" : timeLeft_ + copied_);
    // Without a session or profile the box starts ticked, so the window closes itself after a
    // successful transfer.
    TUserProfile* p = Server ? Server->GetProfile() : nullptr;
    CheckBox1->setChecked(p ? p->ReadKey(sending_ ? kDCCSendClose : kDCCGetClose) : true);
    SetStatus(sending_ ? "Waiting for connection..." : "Connecting...");
    BtnOpen->setVisible(!sending_);
    BtnOpenFolder->setVisible(!sending_);
    BtnOpen->setEnabled(false);
    BtnOpenFolder->setEnabled(false);
    // A sending window's first caption has two blanks before the nick.
    setWindowTitle(rtl::ToQString(sending_ ? "Sending " + fileName_ + " To  " + nick_ : transferText_));
    ElideLabel();

    connect(RateTimer, &QTimer::timeout, this, &TFrmDCCFile::RateTick);
    // Cancel only closes the window; closeEvent does the releasing, so the button and the frame's
    // own close take the same path.
    connect(BtnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(BtnOpen, &QPushButton::clicked, this, [this] {
        OpenLocalFile(path_);
        close();
    });
    connect(BtnOpenFolder, &QPushButton::clicked, this, [this] {
        // The slash stays on the folder: "/tmp/a.txt" opens "/tmp/", and a file right under the
        // root opens "/" and not an empty path. A bare name opens the current folder.
        const size_t slash = path_.rfind('/');
        OpenLocalFile(slash == std::string::npos ? std::string(".") : path_.substr(0, slash + 1));
        close();
    });
    // clicked comes from the user alone, so the setChecked above does not write the profile. After
    // the socket is gone a click is not stored.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        TServer* s = TransferServer();
        if (s && s->GetProfile() && dcc_)
            s->GetProfile()->WriteKey(sending_ ? kDCCSendClose : kDCCGetClose, on);
    });
    // The session went (and its transfers with it): so does the window.
    connect(Dcc, &QObject::destroyed, this, [this] {
        // With the entry forgotten, SetTransferText no longer writes to it and closeEvent does not
        // delete it.
        window_ = nullptr;
        RateTimer->stop();
    });
}

TFrmDCCFile::~TFrmDCCFile() = default;

TServer* TFrmDCCFile::TransferServer() const
{
    return AllServers ? AllServers->FindServer(serverId_) : nullptr;
}

// Once the socket is gone, the count last noted by RateTick or Ended stands in for it.
int64_t TFrmDCCFile::Done() const { return dcc_ ? dcc_->BytesDone : lastBytes_; }

void TFrmDCCFile::SetStatus(const std::string& Text) { SetText(LblStatus, Text); }

void TFrmDCCFile::SetText(QLabel* Label, const std::string& Text)
{
    Label->setText(rtl::ToQString(Text));
    // A frame in the main window's area does not grow with its form: it is
    // made wide enough for the new text here.
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    // A floating window has no such frame, and its size is left alone.
    if (!frame)
        return;
    // Each direction is clamped at 0, so the frame grows but does not shrink. A hint of 420 x 180
    // against a size of 400 x 200 gives (20, -20), clamped to (20, 0): 20 wider, same height.
    const QSize missing = (minimumSizeHint() - size()).expandedTo(QSize(0, 0));
    if (!missing.isNull())
        frame->resize(frame->size() + missing);
}

// The percentage rounds down: 2 of 3 bytes is 200 / 3 = 66, so 100 appears only when the count
// reaches the size. An empty file counts as 100.
void TFrmDCCFile::UpdateProgress()
{
    const int64_t done = Done();
    // scale_ was chosen for size_ alone, so a larger count is cut to size_ before the cast to int.
    ProgressBar1->setValue(int(std::min(done, size_) / scale_));
    // 128 bits: a hundred times a size near 2^63 still fits.
    const int64_t percent = size_ == 0 ? 100 : int64_t(__int128(done) * 100 / size_);
    // A full bar ends the sampling of a send; further ticks would add zero samples and pull the
    // shown rate down.
    if (sending_ && ProgressBar1->value() >= ProgressBar1->maximum())
        RateTimer->stop();
    copied_ = " (" + FormatByteSize(done) + " of " + FormatByteSize(size_) + " copied)";
    SetText(LblTime, timeLeft_ + copied_);
    setWindowTitle(rtl::ToQString(std::to_string(percent) + "% " + transferText_));
    SetTransferText(std::string(sending_ ? "Send " : "Get ") + nick_ + " (" + std::to_string(percent) + "% of " +
                    fileName_ + ")");
}

void TFrmDCCFile::RateTick()
{
    const int64_t done = Done();
    // The sample is the growth since the last tick, so it must be taken before lastBytes_ moves
    // on; the other way round each sample would be 0.
    samples_.push_back(done - lastBytes_);
    lastBytes_ = done;
    // The rate covers at most the last 30 ticks, so it follows a change of speed within about half
    // a minute.
    while (int(samples_.size()) > MaxSamples)
        samples_.pop_front();
    int64_t sum = 0;
    for (int64_t s : samples_)
        sum += s;
    const int64_t n = int64_t(samples_.size());
    // One sample is handled apart because the receive divisor n - 1 would then be zero.
    const int64_t rate = n == 1 ? sum / 29 : sending_ ? sum / n - 1 : sum / (n - 1);
    // A stalled transfer keeps the last positive rate in the label and in lastRate_, though the
    // time left is worked out from the present rate.
    if (rate > 0) {
        SetText(LblRate, FormatByteSize(rate) + "/sec");
        lastRate_ = rate;
    }
    // Whole seconds, as milliseconds in floating point (no overflow).
    const double left = rate > 0 ? double(std::max<int64_t>(0, size_ - done) / rate) * 1000.0 : 0.0;
    // The division before it drops the fraction: 1000000 bytes left at 300000 a second is 3,
    // passed as 3000.0. Without a positive rate it is 0.
    timeLeft_ = FormatDuration(false, left);
    if (timeLeft_.empty())
        timeLeft_ = "0 secs";
    SetText(LblTime, timeLeft_ + copied_);
}

void TFrmDCCFile::Started()
{
    RateTimer->start();
    startClock_.start();
    // Bytes already counted at the start stay out of the average: from 700 to 1000, only 300 count
    // as moved.
    startBytes_ = Done();
}

void TFrmDCCFile::ShowAverageRate()
{
    // A transfer shorter than the timer's second still shows its rate.
    if (!startClock_.isValid())
        return;
    // At least 1 ms, so the division below cannot be by zero. 500000 bytes in 250 ms give 2000000
    // a second.
    const int64_t ms = std::max<int64_t>(1, startClock_.elapsed());
    const int64_t moved = std::max<int64_t>(0, Done() - startBytes_);
    const int64_t rate = int64_t(__int128(moved) * 1000 / ms);
    if (rate <= 0)
        return;
    lastRate_ = rate;
    SetText(LblRate, FormatByteSize(rate) + "/sec");
}

void TFrmDCCFile::Ended(bool Failed)
{
    // Noted now so that Done still answers correctly after the socket is destroyed.
    lastBytes_ = Done();
    ShowAverageRate();
    if (CheckBox1->isChecked() && !Failed) {
        // The close waits for the event loop, because closeEvent releases the socket and the
        // caller of Ended should return first. The timer keeps running until then and is stopped
        // there.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    // A failed receive has no finished file to open, but its folder can still be shown. On a send
    // both buttons stay hidden.
    BtnOpen->setEnabled(!Failed);
    BtnOpenFolder->setEnabled(true);
    RateTimer->stop();
    BtnCancel->setText("Close");
}

void TFrmDCCFile::SetTransferText(const std::string& Text)
{
    // Stored before the test, so ButtonText answers even without a registry entry.
    buttonText_ = Text;
    if (!window_)
        return;
    if (window_->Node) {
        window_->Node->setText(0, rtl::ToQString(Text));
        PlaceNode(window_->Node);
    }
    if (window_->Button) {
        window_->Button->Caption = Text;
        if (TMainWindowLink* link = MainWindowLink())
            if (TKelvSwitchbar* bar = link->Switchbar())
                bar->update();
    }
}

void TFrmDCCFile::ElideLabel()
{
    const QFontMetrics m(LblPath->font());
    // The lower bound matches the label's minimum width, and covers the constructor's call, made
    // before any layout. resizeEvent cuts the text anew for each width.
    LblPath->setText(m.elidedText(rtl::ToQString(path_), Qt::ElideRight, std::max(50, LblPath->width())));
    LblPath->setToolTip(rtl::ToQString(path_));
}

void TFrmDCCFile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ElideLabel();
}

void TFrmDCCFile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    TakeAppFont(this);
    // Runs at each show, so LastRate reads 0 until the next positive rate.
    lastRate_ = 0;
}

void TFrmDCCFile::closeEvent(QCloseEvent* event)
{
    RateTimer->stop();
    if (dcc_) {
        // The socket is marked as closing and dcc_ is cleared before Release, so anything that
        // calls back into this window meanwhile finds no transfer.
        dcc_->Closing = true;
        TDccSocket* dcc = dcc_;
        dcc_ = nullptr;
        if (TServer* s = TransferServer(); s && s->Dcc)
            s->Dcc->Release(dcc);
    }
    if (window_) {
        TWindow* w = window_;
        window_ = nullptr;
        // The entry lets go of the form before it is deleted, so its destruction cannot reach back
        // into this window.
        w->FileForm = nullptr;
        delete w;
    }
    event->accept();
    deleteLater(); // its frame goes with it
}

void ApplyDCCFileFont(TFrmDCCFile* Form)
{
    TServer* s = Form ? Form->TransferServer() : nullptr;
    TUserProfile* p = s ? s->GetProfile() : nullptr;
    if (!p)
        return;
    const std::string name = p->Holds(kAppFont) ? p->ReadKey(kAppFont) : rtl::FromQString(Form->font().family());
    if (IsFontInstalled(name))
        SetFontName(Form, name);
}

std::vector<TFrmDCCFile*> AllDccFileWindows()
{
    std::vector<TFrmDCCFile*> forms;
    if (QMdiArea* area = MainWindowLink()->MdiArea())
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
            if (auto* form = qobject_cast<TFrmDCCFile*>(sub->widget()))
                forms.push_back(form);
    // A docked form is the child of its frame and so not a top-level widget; the two scans find
    // different windows and list none twice.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TFrmDCCFile*>(w))
            forms.push_back(form);
    return forms;
}
