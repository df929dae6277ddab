// The build folder as ./run.sh starts the client from it: beside the
// program lies what the setup program installs, and laying the files out
// again keeps what was changed there. A client started on that layout has
// the release scripts' menus and the servers list: the main window of this
// process on a copy of the folder (the program's folder is its data folder,
// as under ./run.sh), with the first run's wizard answered; and the program
// itself, copied with the laid-out files into a fresh folder and started
// there as run.sh starts it, on a display of its own where the test right
// clicks its channel and a query and picks the release scripts' entries.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <iterator>

#include "app/FrmKelvarnSource.h"
#include "DialogTestSupport.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/FrmProfileWizardSource.h"
#include "dialogs/OpServerSource.h"
#include "extension/RAI2All.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "core/mIRC.h"
#include "support/ClientProcess.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/FirstRunOnADisplay.h"
#include "utils/ExtFuncs.h"
#include "ui/FtmIRCSource.h"
#include "ui/gconsole.h"
#include "ui/WindowTestSupport.h"

namespace {

QString ClientFolder() { return QFileInfo(QStringLiteral(KV_KELVARN_EXE)).absolutePath(); }

// What the setup program installs besides the program and its handbook.
const std::vector<std::pair<QString, QString>>& ReleaseData()
{
    static const std::vector<std::pair<QString, QString>> files{
        {"servers.dat", KV_DATA_DIR "/servers.dat"},
        {"Scripts/kelvarn.ops", KV_DATA_DIR "/scripts/kelvarn.ops"},
        {"Scripts/events.ops", KV_DATA_DIR "/scripts/events.ops"},
        {"Scripts/extras.ops", KV_DATA_DIR "/scripts/extras.ops"},
        {"Scripts/menus.ops", KV_DATA_DIR "/scripts/menus.ops"},
    };
    return files;
}
constexpr const char* ReleasePlugins[] = {"Plugins/helpbook.so", "Plugins/wordfix.so", "Plugins/verwatch.so",
                                          "Plugins/tunedeck.so"};

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The build's own step, run on Dest with Rows (place|mode|source).
void LayOut(const QString& dest, const QStringList& rows)
{
    QTemporaryDir dir;
    Write(dir.filePath("rows.txt"), rows.join('\n').toUtf8() + "\n");
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral("cmake"), {"-DDEST=" + dest, "-DROWS_FILE=" + dir.filePath("rows.txt"), "-P",
                                          QStringLiteral(KV_DATA_DIR "/../scripts/LayOutData.cmake")});
    ASSERT_TRUE(cmake.waitForFinished(120000));
    ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAll().toStdString();
}

TEST(ReleaseLayout, TheBuildPutsWhatSetupInstallsBesideTheClient)
{
    for (const auto& [place, source] : ReleaseData()) {
        const QString laid = ClientFolder() + "/" + place;
        ASSERT_TRUE(QFile::exists(laid)) << laid.toStdString();
        EXPECT_EQ(Read(laid), Read(source)) << place.toStdString();
    }
    for (const char* plugin : ReleasePlugins) {
        const QFileInfo laid(ClientFolder() + "/" + plugin);
        EXPECT_TRUE(laid.isFile() && laid.isExecutable()) << plugin;
    }
}

TEST(ReleaseLayout, LayingOutAgainKeepsWhatWasChangedThere)
{
    QTemporaryDir source;
    QTemporaryDir dest;
    Write(source.filePath("list.dat"), "one\n");
    Write(source.filePath("tool.so"), "one\n");
    const QStringList rows{"list.dat|0644|" + source.filePath("list.dat"),
                           "Sub/tool.so|0755|" + source.filePath("tool.so")};
    ASSERT_NO_FATAL_FAILURE(LayOut(dest.path(), rows));
    EXPECT_EQ(Read(dest.filePath("list.dat")), "one\n");
    EXPECT_EQ(Read(dest.filePath("Sub/tool.so")), "one\n");
    EXPECT_TRUE(QFileInfo(dest.filePath("Sub/tool.so")).isExecutable());
    EXPECT_FALSE(QFileInfo(dest.filePath("list.dat")).isExecutable());

    // The user changes one file; the release changes both.
    Write(dest.filePath("list.dat"), "mine\n");
    Write(source.filePath("list.dat"), "two\n");
    Write(source.filePath("tool.so"), "two\n");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(LayOut(dest.path(), rows));
        EXPECT_EQ(Read(dest.filePath("list.dat")), "mine\n");
        EXPECT_EQ(Read(dest.filePath("Sub/tool.so")), "two\n");
    }
    // A file that is gone comes back.
    QFile::remove(dest.filePath("list.dat"));
    ASSERT_NO_FATAL_FAILURE(LayOut(dest.path(), rows));
    EXPECT_EQ(Read(dest.filePath("list.dat")), "two\n");
}

QStringList Captions(QMenu* menu)
{
    QStringList r;
    for (QAction* a : menu->actions())
        r << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return r;
}

class ReleaseLayoutClient : public ::testing::Test, public dialogtest::MainWindowWithOptions {
protected:
    void TearDown() override
    {
        CloseAll();
        frm.reset();
        TUserProfile::SetExecutableFolder("");
    }
    // What the windows printed, for a failure's message.
    std::string Lines() const
    {
        std::string r;
        for (TFtmIRC* form : AllChatWindows())
            for (int i = 0; i < form->Viewer->Lines.Count(); ++i)
                r += form->Viewer->Lines[i].Text() + "\n";
        return r;
    }
    QTemporaryDir root;
};

TEST_F(ReleaseLayoutClient, StartsWithTheReleaseScriptsMenusAndTheServersList)
{
    // A fresh build folder: the laid-out files and nothing of a user's.
    for (const auto& [place, source] : ReleaseData())
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root.filePath(place)).path()) &&
                    QFile::copy(ClientFolder() + "/" + place, root.filePath(place)))
            << place.toStdString();
    for (const char* plugin : ReleasePlugins)
        ASSERT_TRUE(QDir().mkpath(root.filePath("Plugins")) &&
                    QFile::copy(ClientFolder() + "/" + plugin, root.filePath(plugin)))
            << plugin;
    TUserProfile::SetExecutableFolder(root.path().toStdString());
    RegisterAllBindings(); // as the program does first

    dialogtest::WhenModal<TFrmProfileWizard>([](TFrmProfileWizard* w) {
        w->Edit9->setText(QStringLiteral("Default"));
        QTest::mouseClick(w->Next, Qt::LeftButton);
        w->Edit1->setText(QStringLiteral("layoutuser"));
        w->Edit2->setText(QStringLiteral("layoutalt"));
        w->Edit3->setText(QStringLiteral("Layout User"));
        w->Edit4->setText(QStringLiteral("layout@example.org"));
        w->Edit7->setCurrentText(QStringLiteral("127.0.0.1"));
        w->Edit8->setText(QStringLiteral("1"));
        QTest::mouseClick(w->Next, Qt::LeftButton);
        QTest::mouseClick(w->Next, Qt::LeftButton);
    });
    ASSERT_NO_FATAL_FAILURE(StartMain({"-r", root.path().toStdString(), "-noregister"}));
    ASSERT_TRUE(FirstRun);

    // The release scripts are the profile's script, and fill the pop-ups.
    ASSERT_NE(CurrentProfile(), nullptr);
    EXPECT_EQ(rtl::ExtractFileName(CurrentProfile()->ScriptFile()), "kelvarn.ops");
    EXPECT_EQ(Captions(frm->ChanPopup),
              (QStringList{"Channel &Properties...", "Channel &List...", "Add to &Favourites"}))
        << Lines();
    EXPECT_TRUE(Captions(frm->NickPopup).contains("&Whois")) << Captions(frm->NickPopup).join(',').toStdString();

    // The IRC Servers page lists the servers list's networks and servers.
    TFrmOptionsHolder* dialog = Open(2);
    ASSERT_NE(dialog, nullptr);
    auto* page = qobject_cast<TOpServer*>(dialog->Frame(2));
    ASSERT_NE(page, nullptr);
    rtl::TIniFile servers(root.filePath("servers.dat").toStdString());
    rtl::TStringList groups;
    servers.ReadSectionValues("AllGroups", groups);
    ASSERT_GT(groups.Count(), 0);
    EXPECT_EQ(page->ServCombo->count(), groups.Count());
    EXPECT_GE(page->ServCombo->currentIndex(), 0);
    EXPECT_GT(page->ServerListView->topLevelItemCount(), 0);
}

// Copies From to To with its permissions (folders made).
bool CopyWithMode(const QString& from, const QString& to)
{
    return QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::permissions(from));
}

// What a fresh clone's build folder holds for the client: the program, its
// handbook and the files the build laid out beside it, as its record names
// them.
bool CopyClientFolder(const QString& to)
{
    if (!CopyWithMode(QStringLiteral(KV_KELVARN_EXE), to + "/kelvarn") ||
        !CopyWithMode(ClientFolder() + "/kelvarn.html", to + "/kelvarn.html"))
        return false;
    const QStringList lines = QString::fromUtf8(Read(ClientFolder() + "/.layout-hashes")).split('\n', Qt::SkipEmptyParts);
    int copied = 0;
    for (const QString& line : lines) {
        const QString place = line.section(' ', 1);
        if (place.isEmpty() || !CopyWithMode(ClientFolder() + "/" + place, to + "/" + place))
            return false;
        ++copied;
    }
    return copied >= int(ReleaseData().size() + std::size(ReleasePlugins));
}

// The program as the last line of run.sh starts it (with the run's own
// arguments), from a fresh folder, with a home of its own, on an X display;
// its first run keeps its data in the program's folder.
TEST(ReleaseLayoutProgram, StartedAsRunShDoesItsChannelMenuHoldsTheReleaseScriptsEntries)
{
    QTemporaryDir fresh;
    const QString app = fresh.filePath("build/src/ui");
    ASSERT_TRUE(CopyClientFolder(app));
    const QString home = fresh.filePath("home");
    ASSERT_NO_FATAL_FAILURE(kvtest::RunFirstStartAndTheReleaseMenus(
        {app + "/kelvarn", app, home, MircUninstallKey, MircUninstallValue}));
    EXPECT_FALSE(QFileInfo::exists(home + "/.local/share/Kelvarn"));
    EXPECT_EQ(Read(app + "/servers.dat"), Read(ClientFolder() + "/servers.dat"));
}

} // namespace
