// Helpers of the dialog tests: acting on a modal dialog from inside the
// loop that shows it.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FrmKelvarnSource.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "ui/WindowTestSupport.h"

namespace dialogtest {

// Runs Fill on the modal dialog of type T once it is up.
template <class T>
void WhenModal(std::function<void(T*)> fill)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fill] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fill(dialog);
        }
    });
    timer->start(20);
}

// The main window of this process on a data root of the test's; the
// options dialog it opens and closes.
class MainWindowWithOptions {
protected:
    void StartMain(std::vector<std::string> params)
    {
        frm = std::make_unique<TFrmKelvarn>(std::move(params));
        ASSERT_FALSE(frm->EndRequested());
        frm->resize(1000, 680);
        frm->show();
        wintest::Settle();
    }
    void CloseAll()
    {
        if (TFrmOptionsHolder* d = OpenOptionsDialog())
            d->reject();
        wintest::Settle();
        if (frm)
            frm->close();
    }
    TFrmOptionsHolder* Open(int page)
    {
        frm->ShowOptions(page);
        wintest::Settle();
        return OpenOptionsDialog();
    }

    std::unique_ptr<TFrmKelvarn> frm;
};

} // namespace dialogtest
