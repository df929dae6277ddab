// The script dialogs, answered from a timer while they run: the entered
// text or the default, the chosen file or folder or nothing, and the filter
// in Qt's form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <functional>
#include <string>

#include "extension/kelvIRCScriptWindows.h"

namespace {

using namespace kelvscript;

// Answer gets the shown dialog of type D once it is up (every 10 ms), even
// when a window an earlier test left is the active modal one.
template <class D>
void WhenModal(std::function<void(D*)> answer)
{
    // The timer lives on the heap because this function returns before the dialog opens. Call it
    // before the blocking dialog function, whose event loop then fires the timer. Each call needs
    // a dialog of type D to follow, or the timer keeps polling and answers a later one.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<D*>(w);
            if (d && d->isVisible()) {
                // Stopped before answering so that the dialog is not answered twice. deleteLater
                // is needed because this code runs inside the timer's own signal, and deleting the
                // timer at once would destroy the running lambda.
                poll->stop();
                poll->deleteLater();
                answer(d);
                return;
            }
        }
    });
    poll->start(10);
}

TEST(ScriptDialogs, PromptGivesTheTextOrTheDefault)
{
    std::string caption, label, shown;
    WhenModal<QInputDialog>([&](QInputDialog* d) {
        caption = d->windowTitle().toStdString();
        label = d->labelText().toStdString();
        // Read before setTextValue replaces it, so this is the default the dialog opened with.
        shown = d->textValue().toStdString();
        d->grab().save("/tmp/kv-prompt.png");
        d->setTextValue("typed text");
        d->accept();
    });
    EXPECT_EQ(PromptEx("Your name?", "Asking", "fallback"), "typed text");
    EXPECT_EQ(caption, "Asking");
    EXPECT_EQ(label, "Your name?");
    EXPECT_EQ(shown, "fallback");

    // Cancelling gives the default back.
    WhenModal<QInputDialog>([](QInputDialog* d) { d->reject(); });
    EXPECT_EQ(PromptEx("Again?", "Asking", "fallback"), "fallback");

    // Accepted without typing: Prompt takes no default, so the answer is empty, and the caption is
    // its own.
    WhenModal<QInputDialog>([&](QInputDialog* d) {
        caption = d->windowTitle().toStdString();
        d->accept();
    });
    EXPECT_EQ(Prompt("Anything?"), "");
    EXPECT_EQ(caption, "Kelvarn Input");
}

TEST(ScriptDialogs, FileAndFolderDialogsGiveFullNamesOrNothing)
{
    QTemporaryDir dir;
    // The canonical path has symbolic links resolved, so the dialogs' answers can be compared with
    // it as text.
    const std::string root = QDir(dir.path()).canonicalPath().toStdString();
    std::ofstream(root + "/main.ops") << "x";
    QDir().mkpath(QString::fromStdString(root + "/sub"));

    std::string title;
    QStringList filters;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle().toStdString();
        filters = d->nameFilters();
        d->selectFile(QString::fromStdString(root + "/main.ops"));
        // The cast only gets past the access rule; accept is virtual, so QFileDialog's version
        // still runs.
        static_cast<QDialog*>(d)->accept(); // QFileDialog hides it
    });
    EXPECT_EQ(hFile("Open a script", root + "/", "Scripts|*.ops|All|*.*"), root + "/main.ops");
    EXPECT_EQ(title, "Open a script");
    EXPECT_EQ(filters, (QStringList{"Scripts (*.ops)", "All (*)"}));

    WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(Dir("Open", root + "/main.ops", "All|*.*"), "");

    WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->grab().save("/tmp/kv-sdir.png");
        // No entry is selected here; the folder the dialog stands in becomes the answer.
        d->setDirectory(QString::fromStdString(root + "/sub"));
        static_cast<QDialog*>(d)->accept(); // QFileDialog hides it
    });
    EXPECT_EQ(sDir("Pick a folder", root), root + "/sub");
    WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(sDir("Pick a folder", root), "");
}

TEST(ScriptDialogs, FiltersInQtForm)
{
    // Names and patterns alternate between the bars. Semicolons within a pattern become spaces,
    // "*.*" becomes "*", and a last name without a pattern, such as "Dangling", is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"Scripts|*.ops|All|*.*", "Scripts (*.ops);;All (*)"},
        {"Pictures|*.png;*.bmp", "Pictures (*.png *.bmp)"},
        {"Odd|*.txt|Dangling", "Odd (*.txt)"},
        {"", ""},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(QtFileFilter(from), to) << from;
}

} // namespace
