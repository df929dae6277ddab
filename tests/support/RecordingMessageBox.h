// A message box service that shows nothing: it records every box asked for
// and answers as a user would. Install it for the lifetime of a test; it
// restores the previous service.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace kvtest {

class RecordingMessageBox : public platform::IMessageBox {
public:
    struct Shown {
        int32_t Owner;
        std::string Text, Caption;
        uint32_t Flags;
    };

    RecordingMessageBox() : previous_(platform::SetMessageBox(this)) {}
    ~RecordingMessageBox() override { platform::SetMessageBox(previous_); }
    RecordingMessageBox(const RecordingMessageBox&) = delete;
    RecordingMessageBox& operator=(const RecordingMessageBox&) = delete;

    int32_t Show(int32_t owner, const std::string& text, const std::string& caption, uint32_t flags) override
    {
        Calls.push_back({owner, text, caption, flags});
        return Respond ? Respond(Calls.back()) : Answer;
    }

    std::vector<Shown> Calls;
    // The button pressed (IDYES) unless Respond answers, or raises.
    int32_t Answer = 6;
    std::function<int32_t(const Shown&)> Respond;

private:
    platform::IMessageBox* previous_;
};

} // namespace kvtest
