/*
 * Holds back a window's UpdateRequest events so that it paints at most once per interval. The
 * first request passes and starts a clock; those that arrive inside the interval are swallowed,
 * and a timer later sends one request for all of them.
 */
#include "ui/PaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

TPaintPacer::TPaintPacer(QWidget* Window, int Interval)
    : QObject(Window), window_(Window), interval_(Interval)
{
    Window->installEventFilter(this);
}

bool TPaintPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_ || event->type() != QEvent::UpdateRequest || releasing_)
        return false;
    if (sincePaint_.isValid() && sincePaint_.elapsed() < interval_) {
        // The window's dirty region stays marked; the timer paints it.
        if (!timer_.isActive())
            timer_.start(int(interval_ - sincePaint_.elapsed()), this);
        ++deferred_;
        return true;
    }
    sincePaint_.start();
    return false;
}

void TPaintPacer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId())
        return QObject::timerEvent(event);
    timer_.stop();
    sincePaint_.start();
    // Lets the request sent below through the filter, which would swallow it because the clock has
    // just been restarted.
    releasing_ = true;
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &update);
    releasing_ = false;
}
