#include "rtl/Timer.h"

#include <QTimer>

#include "rtl/Application.h"

namespace rtl {

TTimer::TTimer() : timer_(std::make_unique<QTimer>())
{
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        if (OnTimer) {
            auto handler = OnTimer; // the handler may free or reassign the timer's handler
            Application.Guard(handler);
        }
    });
    Update();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int ms)
{
    interval_ = ms;
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Update();
}

void TTimer::Update()
{
    timer_->stop();
    if (enabled_ && interval_ > 0)
        timer_->start(interval_);
}

} // namespace rtl
