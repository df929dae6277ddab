// The main window built in this process with plug-ins in its Plugins folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app/FrmKelvarnSource.h"
#include "PluginTestSupport.h"
#include "extension/kelvPluginEngine.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "support/ClientProcess.h"
#include "support/TestEnvironment.h"

namespace plugtest {

// Runs the client's main window inside the test process on a temporary root folder. Plug-ins have
// to be copied into that root before Start, which writes a profile, then builds and shows the
// window. Record then finds the engine's entry for a file, and TearDown closes and frees the
// window.
inline void Settle()
{
    // With no event loop running, processEvents leaves deferred deletions pending, so they are
    // sent by hand; later rounds take up what earlier ones posted.
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Copies a built plug-in into Root/Plugins.
inline void InstallPlugin(const QString& root, const std::string& name, const std::string& as = {})
{
    const std::string target = root.toStdString() + "/Plugins/" + (as.empty() ? name + ".so" : as);
    QDir().mkpath(root + "/Plugins");
    QFile::copy(QString::fromStdString(plugtest::BuiltPlugin(name)), QString::fromStdString(target));
    ::chmod(target.c_str(), 0755);
}

class PluginMainWindow : public ::testing::Test {
protected:
    void Start(const std::string& profileExtra = {})
    {
        kvtest::MarkFirstRunDone(root.path());
        // The extra text lands after [Perform], so it must open with its own section header or its
        // lines join that section.
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=tester\r\nserver=127.0.0.1\r\nport=1\r\n"
                              "[Perform]\r\nAutoConnect=0\r\n" + profileExtra);
        frm = std::make_unique<TFrmKelvarn>(std::vector<std::string>{"-r", root.path().toStdString(), "-noregister"});
        ASSERT_FALSE(frm->EndRequested());
        frm->resize(800, 500);
        frm->show();
        Settle();
    }
    void TearDown() override
    {
        // A test may call this itself between rounds; the framework's later call then finds no
        // window.
        if (frm)
            frm->close();
        frm.reset();
        Settle();
    }
    TPluginRec* Record(const std::string& name)
    {
        TPluginRecList& list = frm->PluginEngine->Plugins();
        for (int i = 0; i < list.Count(); ++i)
            if (rtl::ExtractFileName(list.Items(i)->FileName) == name)
                return list.Items(i);
        return nullptr;
    }

    // Declared before the window, so the folder outlives it.
    QTemporaryDir root;
    std::unique_ptr<TFrmKelvarn> frm;
};

} // namespace plugtest
