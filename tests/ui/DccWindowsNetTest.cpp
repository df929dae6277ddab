// DCC chat and transfer windows of two sessions on a real ngircd: lines
// typed in one chat window arrive in the other, a closed window ends the
// chat, and the transfer window shows progress while a file moves and
// offers Open when it is done. Also the window's rate and percent rules on
// their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <set>
#include <string>

#include "ui/FrmDCCReqSource.h"
#include "WindowTestSupport.h"
#include "core/DCC.h"
#include "core/SessionTestSupport.h"
#include "support/NgircdServer.h"
#include "support/RecordingLauncher.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "ui/DccWindows.h"
#include "ui/FrmDCCFileSource.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"

namespace {

constexpr int kTimeout = 60000;

// The values of every receiving window's bar, from when the window shows.
class ProgressWatcher : public QObject {
public:
    ProgressWatcher() { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }
    std::set<int> Values;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* form = qobject_cast<TFrmDCCFile*>(watched);
            form && !form->Sending() && event->type() == QEvent::Show)
            QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, this,
                             [this](int v) { Values.insert(v); });
        return false;
    }
};

class DccWindowsNet : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString();
        saved_ = DownloadsFolder;
        DownloadsFolder = dir_.path().toStdString() + "/dl/";
    }
    void TearDown() override
    {
        List.reset();
        DownloadsFolder = saved_;
        // A finished transfer's window stays until its user closes it.
        for (TFrmDCCFile* form : AllDccFileWindows())
            delete form;
    }
    TServer* Session(const std::string& nick)
    {
        profiles_.push_back(std::make_unique<kvtest::TempProfile>(
            "[IRC]\r\nnick=" + nick + "\r\nUseIdent=0\r\nserver=127.0.0.1\r\nport=" +
            std::to_string(ngircd_.Port()) + "\r\nemail=u\r\nrealname=R\r\n[General]\r\nServerIP=2\r\n"
            "IPSpecify=127.0.0.1\r\n[DCC]\r\nFileReq=2\r\nChatReq=2\r\nGetClose=0\r\nStartPort=20000\r\n"
            "EndPort=40000\r\n"));
        auto* s = new kvtest::RecordingServer(List.get());
        s->SetProfile(&profiles_.back()->Profile);
        s->Port = ngircd_.Port();
        s->Connect();
        EXPECT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kTimeout));
        return s;
    }
    // a offers File to b; W is b's transfer window of it.
    void Receive(TServer* a, TServer* b, const std::string& file, TWindow*& w)
    {
        ASSERT_TRUE(a->OfferDccSend("bobby", file));
        // The sender's record goes with its window once the file is sent.
        const std::string key = "alice|" + std::to_string(a->Dcc->Items().at(0)->Port);
        ASSERT_TRUE(kvtest::WaitFor([&] { return (w = b->Windows->FindDCCFile(key)) != nullptr; }, kTimeout));
        ASSERT_NE(qobject_cast<TFrmDCCFile*>(w->FileForm.data()), nullptr);
    }
    static bool Has(TFtmIRC* form, const std::string& text)
    {
        const TLinesList& lines = form->Viewer->Lines;
        for (int i = 0; i < lines.Count(); ++i)
            if (lines.GetLines(i).Text() == text)
                return true;
        return false;
    }

    kvtest::NgircdServer ngircd_;
    QTemporaryDir dir_;
    std::string saved_;
    std::vector<std::unique_ptr<kvtest::TempProfile>> profiles_;
};

TEST_F(DccWindowsNet, ChatWindowsTalkBothWaysAndCloseTheChat)
{
    TServer* a = Session("alice");
    TServer* b = Session("bobby");
    ASSERT_TRUE(a->OfferDccChat("bobby"));
    TWindow* mine = a->Windows->FindDCCChat("bobby");
    ASSERT_NE(mine, nullptr);
    TWindow* theirs = nullptr;
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            theirs = b->Windows->FindDCCChat("alice");
            return theirs && Has(theirs->Form, "DCC Chat connection established") &&
                   Has(mine->Form, "DCC Chat connection established");
        },
        kTimeout));
    mine->Form->SendText("hello from alice");
    theirs->Form->SendText("hello from bobby");
    EXPECT_TRUE(kvtest::WaitFor([&] { return Has(theirs->Form, "<alice> hello from alice"); }, kTimeout));
    EXPECT_TRUE(kvtest::WaitFor([&] { return Has(mine->Form, "<bobby> hello from bobby"); }, kTimeout));

    theirs->Form->close();
    EXPECT_TRUE(kvtest::WaitFor([&] { return Has(mine->Form, "* Connection Closed"); }, kTimeout));
}

TEST_F(DccWindowsNet, TransferWindowShowsProgressWhileItRuns)
{
    TServer* a = Session("alice");
    TServer* b = Session("bobby");
    const std::string file = dir_.path().toStdString() + "/x.bin";
    kvtest::WriteBytes(file, std::string(10 * 1024 * 1024, 'k'));
    // The bar is watched from the moment the window shows (the transfer
    // starts after it, and is over within a few progress reports).
    ProgressWatcher watcher;
    TWindow* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(Receive(a, b, file, w));
    auto* form = qobject_cast<TFrmDCCFile*>(w->FileForm.data());
    const std::set<int>& values = watcher.Values;
    ASSERT_TRUE(kvtest::WaitFor([&] { return form->BtnCancel->text() == "Close"; }, kTimeout));
    const int max = form->ProgressBar1->maximum();
    EXPECT_EQ(form->ProgressBar1->value(), max);
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [&](int v) { return v > 0 && v < max; }));
    EXPECT_EQ(form->windowTitle().toStdString(), "100% Receiving x.bin From alice");
    EXPECT_EQ(form->ButtonText(), "Get alice (100% of x.bin)");
    EXPECT_TRUE(form->BtnOpen->isEnabled());
    EXPECT_EQ(kvtest::ReadBytes(DownloadsFolder + "x.bin").size(), 10u * 1024 * 1024);
    // Open hands the received file to the desktop as a local file (never
    // as a URL) and closes the window, which frees the transfer and the
    // registry entry.
    kvtest::RecordingLauncher launcher;
    kvtest::LauncherInstall install(launcher);
    const std::string name = w->Name;
    form->BtnOpen->click();
    wintest::Settle();
    ASSERT_EQ(launcher.Files.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(launcher.Files[0])).canonicalFilePath(),
              QFileInfo(QString::fromStdString(DownloadsFolder + "x.bin")).canonicalFilePath());
    EXPECT_TRUE(launcher.URLs.empty());
    EXPECT_EQ(b->Windows->FindDCCFile(name), nullptr);
}

// In the main window's area the finished window shows every text whole,
// its rate too (the transfer took less than the rate timer's second).
TEST_F(DccWindowsNet, TransferWindowShowsItsTextsWhole)
{
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    Link.SetMdiArea(&area);
    TServer* a = Session("alice");
    TServer* b = Session("bobby");
    const std::string file = dir_.path().toStdString() + "/five.bin";
    kvtest::WriteBytes(file, std::string(5 * 1024 * 1024, 'f'));
    TWindow* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(Receive(a, b, file, w));
    auto* form = qobject_cast<TFrmDCCFile*>(w->FileForm.data());
    ASSERT_TRUE(kvtest::WaitFor([&] { return form->BtnCancel->text() == "Close"; }, kTimeout));
    wintest::Settle();
    const QString shot = QStringLiteral(KV_BUILD_DIR "/dcc-file-window.png");
    EXPECT_TRUE(area.grab().save(shot)) << shot.toStdString();
    EXPECT_TRUE(form->LblRate->text().endsWith("/sec")) << form->LblRate->text().toStdString();
    EXPECT_GT(form->LastRate(), 0);
    EXPECT_TRUE(form->LblTime->text().endsWith(" (5.00 MB of 5.00 MB copied)")) << form->LblTime->text().toStdString();
    for (QLabel* l : {form->LblTransfer, form->LblRate, form->LblTime, form->LblStatus}) {
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString() << ": "
                                                      << l->text().toStdString();
        EXPECT_TRUE(l->isVisible());
    }
    // Open Folder hands over the downloads folder.
    kvtest::RecordingLauncher launcher;
    kvtest::LauncherInstall install(launcher);
    form->BtnOpenFolder->click();
    wintest::Settle();
    ASSERT_EQ(launcher.Files.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(launcher.Files[0])).canonicalFilePath(),
              QFileInfo(QString::fromStdString(DownloadsFolder)).canonicalFilePath());
    Link.SetMdiArea(nullptr);
}

// An accepted offer whose peer never answers leaves no window, no record
// and no file behind.
TEST_F(DccWindowsNet, FailedReceiveClosesItsWindow)
{
    TServer* a = Session("alice");
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string port = std::to_string(closed.serverPort());
    closed.close();
    a->ReceiveText(":bob!u@h PRIVMSG alice :\x01" "DCC SEND gone.bin 2130706433 " + port + " 100\x01\r\n");
    ASSERT_NE(a->Windows->FindDCCFile("bob|" + port), nullptr);
    EXPECT_TRUE(kvtest::WaitFor([&] { wintest::Settle(); return a->Windows->FindDCCFile("bob|" + port) == nullptr; },
                                kTimeout));
    EXPECT_TRUE(a->Dcc->Items().empty());
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<TFrmDCCFile*>(w), nullptr);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(DownloadsFolder + "gone.bin")));
}

// An offer that asks: the request dialog opens without holding up the
// session's lines, and its Accept starts the transfer it was asked about.
TEST_F(DccWindowsNet, RequestDialogDoesNotBlockTheSession)
{
    TServer* a = Session("alice");
    a->GetProfile()->WriteInteger("DCC", "FileReq", 0);
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        QTcpSocket* c = peer.nextPendingConnection();
        c->write("12345");
    });
    a->ReceiveText(":bob!u@h PRIVMSG alice :\x01" "DCC SEND f.bin 2130706433 " + std::to_string(peer.serverPort()) +
                   " 5\x01\r\n:bob!u@h PRIVMSG alice :\x01" "VERSION\x01\r\n");
    TFrmDCCReq* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TFrmDCCReq*>(w); d && d->isVisible())
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    // The line after the offer was handled while the dialog waits.
    EXPECT_NE(static_cast<kvtest::RecordingServer*>(a)->Sent.find("NOTICE bob :\x01" "VERSION "), std::string::npos);
    EXPECT_EQ(dialog->RzButtonEdit1->text().toStdString(), DownloadsFolder + "f.bin");
    QTest::mouseClick(dialog->BtnAccept, Qt::LeftButton);
    EXPECT_TRUE(kvtest::WaitFor([&] { return kvtest::ReadBytes(DownloadsFolder + "f.bin") == "12345"; }, kTimeout));
}

// The window's own rules, on a transfer that is not connected.
TEST(DccFileWindow, PercentRateAndTimeLeft)
{
    TDccSocket zero(nullptr, dkGet, "bob");
    zero.FileName = "empty";
    TFrmDCCFile empty(nullptr, &zero, nullptr);
    empty.UpdateProgress();
    EXPECT_EQ(empty.windowTitle().toStdString(), "100% Receiving empty From bob");

    TDccSocket d(nullptr, dkGet, "bob");
    d.FileName = "f";
    d.Expected = 29000;
    TFrmDCCFile f(nullptr, &d, nullptr);
    EXPECT_EQ(f.CopiedText(), " (0 bytes of " + FormatByteSize(29000) + " copied)");
    EXPECT_EQ(f.LblStatus->text().toStdString(), "Connecting...");
    d.BytesDone = 2900; // the first second: the rate is that over 29
    f.RateTick();
    EXPECT_EQ(f.LastRate(), 100);
    EXPECT_EQ(f.LblRate->text().toStdString(), FormatByteSize(100) + "/sec");
    // No progress for the whole window of samples: the rate text stays,
    // and no time is left.
    for (int i = 0; i < TFrmDCCFile::MaxSamples; ++i)
        f.RateTick();
    EXPECT_EQ(f.LblRate->text().toStdString(), FormatByteSize(100) + "/sec");
    EXPECT_EQ(f.TimeLeftText(), "0 secs");

    // Files over 2 GB still fill their bar.
    TDccSocket big(nullptr, dkSend, "bob");
    big.FileSize = 6LL * 1024 * 1024 * 1024;
    big.BytesDone = 3LL * 1024 * 1024 * 1024;
    TFrmDCCFile b(nullptr, &big, nullptr);
    b.UpdateProgress();
    EXPECT_EQ(b.ProgressBar1->value() * 2, b.ProgressBar1->maximum());
    EXPECT_EQ(b.windowTitle().toStdString(), "50% Sending  To bob");
    EXPECT_FALSE(b.BtnOpen->isVisibleTo(&b));
}

// A new window before any progress: each direction's texts, then the caption
// of the first progress.
TEST(DccFileWindow, FirstTextsOfAReceiveAndASend)
{
    struct Row {
        TDccKind kind;
        std::string text, caption, time, copied, status, pathCaption;
        bool openButtons;
    };
    const std::string size = FormatByteSize(29000);
    const Row rows[] = {
        {dkGet, "Receiving f.txt From bob", "Receiving f.txt From bob", "0 secs (0 bytes of " + size + " copied)",
         " (0 bytes of " + size + " copied)", "Connecting...", "Save To:", true},
        {dkSend, "Sending f.txt To bob", "Sending f.txt To  bob", "0 secs (0.00kb of " + size + " copied)",
         " (0 bytes of " + size + " sent)", "Waiting for connection...", "Send File:", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TDccSocket d(nullptr, r.kind, "bob");
        d.FileName = "f.txt";
        (r.kind == dkSend ? d.FileSize : d.Expected) = 29000;
        TFrmDCCFile f(nullptr, &d, nullptr);
        EXPECT_EQ(f.LblTransfer->text().toStdString(), r.text);
        EXPECT_EQ(f.windowTitle().toStdString(), r.caption);
        EXPECT_EQ(f.LblTime->text().toStdString(), r.time);
        EXPECT_EQ(f.CopiedText(), r.copied);
        EXPECT_EQ(f.LblStatus->text().toStdString(), r.status);
        EXPECT_EQ(f.LblPathCaption->text().toStdString(), r.pathCaption);
        EXPECT_EQ(f.BtnOpen->isVisibleTo(&f), r.openButtons);
        EXPECT_EQ(f.BtnOpenFolder->isVisibleTo(&f), r.openButtons);
        // The first progress puts the percentage in front of the title text.
        d.BytesDone = 14500;
        f.UpdateProgress();
        EXPECT_EQ(f.windowTitle().toStdString(), "50% " + r.text);
    }
}

// Sizes up to the largest 64-bit one: the bar's scale, the percent and the
// time left stay in range.
TEST(DccFileWindow, SizesNearTheLimitKeepTheirArithmetic)
{
    for (const int64_t size : {INT64_MAX, INT64_MAX - 1, int64_t(1) << 62, (int64_t(1) << 40) + 7}) {
        SCOPED_TRACE(size);
        TDccSocket d(nullptr, dkGet, "bob");
        d.FileName = "f";
        d.Expected = size;
        TFrmDCCFile f(nullptr, &d, nullptr);
        EXPECT_GT(f.ProgressBar1->maximum(), 0);
        // A slow start on a huge file: weeks left, not a wrapped number.
        d.BytesDone = 1000;
        f.RateTick();
        EXPECT_NE(f.TimeLeftText().find("wk"), std::string::npos) << f.TimeLeftText();
        d.BytesDone = size - size / 4;
        f.UpdateProgress();
        EXPECT_EQ(f.windowTitle().toStdString(), "75% Receiving f From bob");
        EXPECT_NEAR(double(f.ProgressBar1->value()) / f.ProgressBar1->maximum(), 0.75, 0.01);
        d.BytesDone = size;
        f.UpdateProgress();
        EXPECT_EQ(f.windowTitle().toStdString(), "100% Receiving f From bob");
        EXPECT_EQ(f.ProgressBar1->value(), f.ProgressBar1->maximum());
    }
}

TEST(DccFileWindow, EndWithoutTheCloseBoxOffersOpen)
{
    TDccSocket d(nullptr, dkGet, "bob");
    d.FileName = "f";
    d.Expected = 10;
    TFrmDCCFile f(nullptr, &d, nullptr);
    f.CheckBox1->setChecked(false);
    f.Started();
    EXPECT_TRUE(f.RateTimer->isActive());
    f.Ended(false);
    EXPECT_FALSE(f.RateTimer->isActive());
    EXPECT_EQ(f.BtnCancel->text().toStdString(), "Close");
    EXPECT_TRUE(f.BtnOpen->isEnabled());
    EXPECT_TRUE(f.BtnOpenFolder->isEnabled());
}

} // namespace
