// The application object: message pumping, private messages and the one
// exception handler that every event entry point hands to.
#pragma once

#include <QEvent>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "rtl/System.h"

class QObject;
class QEventLoop;

namespace rtl {

// A private window message. It carries ids and names, never raw pointers;
// the receiver looks its objects up again when it handles the message.
class TMessageEvent : public QEvent {
public:
    TMessageEvent(int msg, int64_t wParam, std::string lParam);
    static QEvent::Type EventType();

    int Msg;
    int64_t WParam;
    std::string LParam;
};

class TApplication : public TObject {
    RTL_CLASS(TApplication, TObject)
public:
    using TExceptionHandler = std::function<void(std::exception_ptr)>;

    // One pass of the event loop.
    void ProcessMessages();
    // Waits Ms milliseconds while handling events; ends early on Terminate.
    void SleepWithMessages(int ms);
    bool Terminated() const { return terminated_; }
    // Marks the application as ending and stops every pumped wait.
    void Terminate();
    // Clears Terminated again (for tests that end a wait with Terminate).
    void ResetTerminated() { terminated_ = false; }

    // Posts a private message to Target; handled in Target's event().
    void PostMessage(QObject* target, int msg, int64_t wParam = 0, std::string lParam = {});

    void SetExceptionHandler(TExceptionHandler handler) { handler_ = std::move(handler); }
    // Sees each exception before the handler; true when it took it. It
    // does not see the exceptions raised while it runs.
    using TExceptionEvent = std::function<bool(std::exception_ptr)>;
    void SetExceptionEvent(TExceptionEvent event) { event_ = std::move(event); }
    // Hands an exception to the handler; without one, writes it to stderr.
    void HandleException(std::exception_ptr e);

    // Runs F and hands any exception to the handler: no exception crosses
    // the event loop.
    template <class F>
    void Guard(F&& f) noexcept
    {
        try {
            f();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

    std::string Title;

private:
    bool terminated_ = false;
    TExceptionHandler handler_;
    TExceptionEvent event_;
    bool inEvent_ = false;
    std::vector<QEventLoop*> waits_;
};

extern TApplication Application;

// The message of any exception: Exception::Message, what(), or a fixed text.
std::string ExceptionMessage(std::exception_ptr e);

} // namespace rtl
