// The lines typed in one chat window, oldest first, in a small window of
// its own that stays on top and goes with the chat window.
#pragma once

#include <QPointer>
#include <QWidget>

class TFtmIRC;
class TGConsole;

class TFrmCommandLineHistory : public QWidget {
    Q_OBJECT
public:
    explicit TFrmCommandLineHistory(QWidget* Owner);
    ~TFrmCommandLineHistory() override;

    TGConsole* mCmdLine = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// The open history window, or null.
extern QPointer<TFrmCommandLineHistory> FrmCommandLineHistory;
// A new history window of Chat's typed lines, shown.
TFrmCommandLineHistory* ShowCommandLineHistory(TFtmIRC* Chat);
