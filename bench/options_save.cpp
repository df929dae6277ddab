// OK in the Options dialog with the General, Connections, Firewall,
// Miscellaneous, Time and Mouse pages open and changed, on a profile file of
// about 2,000 lines (offscreen). Prints the time of the click and the file
// replaces it made; five runs, best and median. Goal: at most one replace
// per page (the dialog makes one for all) and under 20 ms in all.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/FrmKelvarnSource.h"
#include "core/StartupProfile.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/OPGeneralSource.h"
#include "dialogs/OpAutoSource.h"
#include "dialogs/OpConnectSource.h"
#include "dialogs/OpFirewallSource.h"
#include "dialogs/OpMouseSource.h"
#include "dialogs/OpTimeSource.h"
#include "rtl/IniFiles.h"
#include "utils/Global.h"

namespace {

using Clock = std::chrono::steady_clock;

int g_replaces = 0;
void CountReplace(const std::string&, const std::string&) { ++g_replaces; }

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "options_save: %s\n", what);
        std::exit(1);
    }
}

void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void WriteProfile(const std::string& path)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << "[IRC]\r\nnick=bench\r\nIdentPort=113\r\n[EXTRAS]\r\nOptionsPg=0\r\n";
    for (int s = 0; s < 40; ++s) {
        f << "[Window" << s << "]\r\n";
        for (int k = 0; k < 48; ++k)
            f << "Key" << k << "=value " << s << "." << k << "\r\n";
    }
    f << "[Tasks]\r\n0=/join #bench\r\n";
}

// One run: the six pages opened and changed, then OK; the click's time.
double Run(int run, int& replaces)
{
    TFrmOptionsHolder d;
    d.SetStartPage(0);
    d.show();
    Settle();
    for (int row : {1, 3, 4, 5, 22})
        d.ListBox1->setCurrentRow(row);
    const QString mark = QString::number(run);
    qobject_cast<TOpGeneral*>(d.Frame(0))->Edit1->setText("Bench " + mark);
    qobject_cast<TOpFirewall*>(d.Frame(3))->Edit1->setText("socks" + mark);
    qobject_cast<TOpAuto*>(d.Frame(4))->Edit1->setText("quit " + mark);
    qobject_cast<TOpTime*>(d.Frame(5))->Edit12->setText("dd/mm/yy" + mark);
    qobject_cast<TOpMouse*>(d.Frame(22))->Edit1->setText("/lusers " + mark);
    g_replaces = 0;
    const auto t0 = Clock::now();
    d.Button1->click();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    replaces = g_replaces;
    Check(d.result() == QDialog::Accepted, "OK did not close the dialog");
    Settle();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTemporaryDir root;
    Check(root.isValid(), "no temporary folder");
    InitDataFolders({"-r", root.path().toStdString()});
    RegisterProfileDefaultProviders();
    WriteProfile(ProfilesFolder + "Default.dat");
    rtl::detail::IniBeforeRename = &CountReplace;

    std::vector<double> times;
    int worst = 0;
    for (int run = 0; run < 5; ++run) {
        int replaces = 0;
        times.push_back(Run(run, replaces));
        worst = std::max(worst, replaces);
    }
    rtl::detail::IniBeforeRename = nullptr;
    std::sort(times.begin(), times.end());
    std::printf("OK with 6 pages on a 2,000-line profile: best %.2f ms, median %.2f ms, "
                "%d file replaces at most (goal: under 20 ms, at most 6)\n",
                times.front(), times[times.size() / 2], worst);
    FreeCurrentProfile();
    return times[times.size() / 2] < 20 && worst <= 6 ? 0 : 1;
}
