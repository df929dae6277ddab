// A recording stand-in for the DCC windows and request dialogs (they live
// above the core): what each DCC showed, and answers to the requests given
// from the event loop, as the real dialogs give them.
#pragma once

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/DCC.h"
#include "core/ServerList.h"

namespace kvtest {

// Some text of Texts holds Part.
inline bool AnyHolds(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

class RecordingDccWindows : public IDccWindows {
public:
    RecordingDccWindows() : previous_(SetDccWindows(this)) {}
    ~RecordingDccWindows() override { SetDccWindows(previous_); }
    RecordingDccWindows(const RecordingDccWindows&) = delete;
    RecordingDccWindows& operator=(const RecordingDccWindows&) = delete;

    struct Entry {
        std::vector<std::string> Lines;    // chat lines
        std::vector<std::string> Statuses; // transfer status texts
        int Progress = 0;
        int64_t ProgressBytes = -1; // BytesDone at the last progress report
        bool Started = false;
        bool Ended = false;
        bool Failed = false;
        bool Closed = false; // the window went by itself
    };
    std::map<TDccSocket*, Entry> Entries;
    std::vector<QPointer<TDccSocket>> Order; // freed ones read as null
    TDccAnswer ChatAnswer, FileAnswer;      // given to every request
    std::vector<TDccFileRequest> FileRequests;
    std::vector<TDccChatRequest> ChatRequests;
    bool Answer = true;                     // false: requests stay unanswered
    std::vector<TDccAnswerProc> Waiting;

    void OpenChatWindow(TServer*, TDccSocket* d, bool) override { Add(d); }
    void ChatLine(TDccSocket* d, const std::string& text, TLineType) override { Entries[d].Lines.push_back(text); }
    void OpenFileWindow(TServer*, TDccSocket* d, bool) override { Add(d); }
    void TransferStatus(TDccSocket* d, const std::string& text) override { Entries[d].Statuses.push_back(text); }
    void TransferStarted(TDccSocket* d) override { Entries[d].Started = true; }
    void TransferProgress(TDccSocket* d) override
    {
        ++Entries[d].Progress;
        Entries[d].ProgressBytes = d->BytesDone;
    }
    std::string ProgressText(TDccSocket* d) override { return std::to_string(d->BytesDone) + " bytes"; }
    void TransferEnded(TDccSocket* d, bool failed) override
    {
        Entries[d].Ended = true;
        Entries[d].Failed = failed;
    }
    void CloseFileWindow(TDccSocket* d) override
    {
        Entries[d].Ended = true;
        Entries[d].Failed = true;
        Entries[d].Closed = true;
        // As the real window does when it closes: the transfer is freed.
        QTimer::singleShot(0, [p = QPointer<TDccSocket>(d)] {
            if (p && p->Server && p->Server->Dcc)
                p->Server->Dcc->Release(p.data());
        });
    }
    void CloseChatWindow(TDccSocket*) override {}
    void AskChat(const TDccChatRequest& r, TDccAnswerProc done) override
    {
        ChatRequests.push_back(r);
        Later(ChatAnswer, std::move(done));
    }
    void AskFile(const TDccFileRequest& r, TDccAnswerProc done) override
    {
        FileRequests.push_back(r);
        Later(FileAnswer, std::move(done));
    }
    // The chat lines of Dcc include Text.
    bool LinesHave(TDccSocket* d, const std::string& text)
    {
        const auto& lines = Entries[d].Lines;
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    // The DCCs of one nick, in the order they came.
    std::vector<TDccSocket*> Of(const std::string& nick) const
    {
        std::vector<TDccSocket*> r;
        for (const QPointer<TDccSocket>& d : Order)
            if (d && d->Nick == nick)
                r.push_back(d.data());
        return r;
    }

private:
    void Add(TDccSocket* d)
    {
        Entries[d];
        Order.push_back(d);
    }
    void Later(const TDccAnswer& a, TDccAnswerProc done)
    {
        if (!Answer) {
            Waiting.push_back(std::move(done));
            return;
        }
        QTimer::singleShot(0, [a, done] { done(a); });
    }
    IDccWindows* previous_;
};

} // namespace kvtest
