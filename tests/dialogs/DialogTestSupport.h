// Helpers of the dialog tests: acting on a modal dialog from inside the
// loop that shows it.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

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

} // namespace dialogtest
