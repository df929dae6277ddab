// The Scripts and Plugins page inside the running client: marks act on the
// main window's plug-ins before OK, and OK loads a changed script.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <fstream>

#include "PluginWindowFixture.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/OpScriptsSource.h"
#include "utils/Global.h"

namespace {

using plugtest::InstallPlugin;
using plugtest::PluginMainWindow;
using plugtest::SampleSettings;
using plugtest::Settle;

// Starts the client with one loaded plug-in, opens the options dialog and drives the page inside
// it. The unticked row has to take effect at the mouse release, while the dialog is still open;
// the new script path has to wait for the OK button. Settle runs between the steps so that queued
// work is done before the checks.
TEST_F(PluginMainWindow, ScriptsPageUnloadsBeforeOkAndOkLoadsTheChangedScript)
{
    SampleSettings sample;
    // The plug-in must be in place before Start, which is what loads it.
    InstallPlugin(root.path(), "sample");
    Start();
    TPluginRec* rec = Record("sample.so");
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(rec->Loaded);
    const std::string script = root.path().toStdString() + "/Scripts/fresh.ops";
    std::ofstream(script) << "program fresh;\nbegin\nend.\n";

    frm->ShowOptions(6);
    Settle();
    TFrmOptionsHolder* dialog = OpenOptionsDialog();
    ASSERT_NE(dialog, nullptr);
    auto* page = dialog->findChild<TOpScripts*>();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->PlugList->topLevelItemCount(), 1);
    page->PlugList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QWidget* view = page->PlugList->viewport();
    // The release lands near the viewport's bottom edge, below the single row, so it does not
    // toggle the mark again.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, view->height() - 2),
                        view->mapToGlobal(QPointF(2, view->height() - 2)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    Settle();
    EXPECT_FALSE(Record("sample.so")->Loaded); // before OK
    EXPECT_EQ(sample.LogWith("Unload").size(), 1u);

    page->RzButtonEdit1->setText(QString::fromStdString(script));
    // With no editor named, OK registers none on the desktop.
    page->RzButtonEdit2->clear();
    dialog->Button1->click();
    Settle();
    EXPECT_EQ(frm->ScriptFile(), script);
    EXPECT_EQ(OpenOptionsDialog(), nullptr);
}

} // namespace
