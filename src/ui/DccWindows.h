// The windows and dialogs of the DCC code: chat windows linked to their
// sockets, transfer windows, and the request dialogs shown without blocking.
#pragma once

#include <QPointer>

#include <map>

#include "core/DCC.h"

class TFrmDCCFile;

class TDccWindowSide : public IDccWindows {
public:
    void OpenChatWindow(TServer* Server, TDccSocket* Dcc, bool Activate) override;
    void ChatLine(TDccSocket* Dcc, const std::string& Text, TLineType Kind) override;
    void OpenFileWindow(TServer* Server, TDccSocket* Dcc, bool Activate) override;
    void TransferStatus(TDccSocket* Dcc, const std::string& Text) override;
    void TransferStarted(TDccSocket* Dcc) override;
    void TransferProgress(TDccSocket* Dcc) override;
    std::string ProgressText(TDccSocket* Dcc) override;
    int64_t AverageRate(TDccSocket* Dcc) override;
    void TransferEnded(TDccSocket* Dcc, bool Failed) override;
    void CloseFileWindow(TDccSocket* Dcc) override;
    void CloseChatWindow(TDccSocket* Dcc) override;
    void AskChat(const TDccChatRequest& Request, TDccAnswerProc Done) override;
    void AskFile(const TDccFileRequest& Request, TDccAnswerProc Done) override;

    // The transfer window of Dcc; null when none.
    TFrmDCCFile* FileForm(TDccSocket* Dcc) const;

private:
    std::map<TDccSocket*, QPointer<TFrmDCCFile>> files_;
};
