/*
 * Runs the Qt event loop on request for code that waits, and routes exceptions from event code to
 * one place. A hold count shared by the whole program decides whether pumping is allowed: while it
 * is above zero, ProcessMessages returns at once and SleepWithMessages blocks without handling
 * events. Each pumped wait registers its local loop in waits_, which is how Terminate reaches it.
 */
#include "rtl/Application.h"

#include "rtl/MessageHold.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace rtl {

TApplication Application;

namespace {
int Holds = 0;
int Pumps = 0;
} // namespace

void HoldMessages() { ++Holds; }
void ReleaseMessages() { --Holds; }
bool MessagesHeld() { return Holds > 0; }
int PumpDepth() { return Pumps; }

TMessageEvent::TMessageEvent(int msg, int64_t wParam, std::string lParam)
    : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(std::move(lParam))
{
}

QEvent::Type TMessageEvent::EventType()
{
    // The static makes registration happen once, so every message carries the same type number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void TApplication::ProcessMessages()
{
    if (MessagesHeld())
        return;
    // A destructor lowers the count, so PumpDepth stays right even if pumping is left by an
    // exception.
    struct Pumping {
        Pumping() { ++Pumps; }
        ~Pumping() { --Pumps; }
    } pumping;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::SleepWithMessages(int ms)
{
    if (MessagesHeld()) {
        if (ms > 0 && !terminated_)
            QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    // With nothing to wait for, or no Qt application to run a loop in, this still makes one pass
    // of pending events.
    if (terminated_ || ms <= 0 || !QCoreApplication::instance()) {
        ProcessMessages();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // Registered while it runs, so Terminate can end it (and every wait it nests in).
    struct Registration {
        std::vector<QEventLoop*>& Waits;
        QEventLoop* Loop;
        ~Registration() { Waits.erase(std::remove(Waits.begin(), Waits.end(), Loop), Waits.end()); }
    } registration{waits_, &loop};
    waits_.push_back(&loop);
    loop.exec();
}

void TApplication::Terminate()
{
    terminated_ = true;
    for (QEventLoop* loop : waits_)
        loop->quit();
}

void TApplication::PostMessage(QObject* target, int msg, int64_t wParam, std::string lParam)
{
    // Qt's queue owns the posted event and deletes it after delivery. A null target drops the
    // message.
    if (target)
        QCoreApplication::postEvent(target, new TMessageEvent(msg, wParam, std::move(lParam)));
}

void TApplication::HandleException(std::exception_ptr e)
{
    if (!e)
        return;
    if (event_ && !inEvent_) {
        // The local copy keeps the callable alive if the event replaces itself. While inEvent_ is
        // set, a nested exception skips the event and goes straight to the handler, which prevents
        // endless recursion.
        const TExceptionEvent event = event_;
        inEvent_ = true;
        bool taken = false;
        try {
            taken = event(e);
        } catch (...) {
            // The event's own failure is reported in place of what it was given.
            e = std::current_exception();
        }
        inEvent_ = false;
        if (taken)
            return;
    }
    if (handler_) {
        // A copy: the handler may replace itself while it runs.
        const TExceptionHandler handler = handler_;
        try {
            handler(e);
            return;
        } catch (...) {
            // A failing handler falls back to stderr below.
        }
    }
    std::fprintf(stderr, "* %s\n", ExceptionMessage(e).c_str());
}

std::string ExceptionMessage(std::exception_ptr e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const Exception& ex) {
        return ex.Message;
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "Unknown exception";
    }
    return {};
}

} // namespace rtl
