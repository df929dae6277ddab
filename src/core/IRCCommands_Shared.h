// What the command files share: the words of a command's arguments, the
// chat window that was active last, and the common refusals.
#pragma once

#include <array>
#include <string>

#include "core/SessionWindows.h"

class TChannel;
class TServer;

namespace commands {

// The words of Args as the tokenizer reads them: W(1) to W(5), and Rest(n),
// the text after the n-th word without its leading blanks (Rest(0) is Args
// without them).
class TWords {
public:
    explicit TWords(const std::string& Args);
    const std::string& W(int n) const;
    const std::string& Rest(int n) const;

private:
    static constexpr int kWords = 5;
    std::array<std::string, kWords + 1> words_;
    std::array<std::string, kWords + 1> rests_;
};

// The chat window that was active last (none without a window side).
TLastChat LastChat();
// The last chat window is a channel window: its channel name; otherwise
// prints "* This command must be typed on a channel" and gives "".
std::string ChannelOrRefuse();
void MustBeOnChannel();
// The channel record of Server named Name; null when none.
TChannel* FindChannel(TServer* Server, const std::string& Name);
// Starts with "#" or "&".
bool IsChannel(const std::string& Name);

} // namespace commands
