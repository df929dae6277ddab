/*
 * Shows a chat window's typed lines in a console inside a separate top-level window.
 * ShowCommandLineHistory creates the window, copies the lines in, places it and shows it. The
 * global pointer names the window opened last, while each window frees itself when closed.
 */
#include "dialogs/FrmCommandLineHistorySource.h"

#include <QFrame>
#include <QVBoxLayout>

#include "rtl/Text.h"
#include "ui/FtmIRCSource.h"
#include "ui/gconsole.h"
#include "ui/MainWindowServices.h"
#include "utils/Version.h"

QPointer<TFrmCommandLineHistory> FrmCommandLineHistory;

TFrmCommandLineHistory::TFrmCommandLineHistory(QWidget* Owner)
    : QWidget(Owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TFrmCommandLineHistory"));
    setWindowTitle(QStringLiteral("Command Line History"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(1, 1, 1, 1);
    mCmdLine = new TGConsole(panel);
    mCmdLine->setObjectName(QStringLiteral("mCmdLine"));
    mCmdLine->SetShowTimeStamp(false);
    inner->addWidget(mCmdLine);
    column->addWidget(panel);
    resize(420, 260);
}

TFrmCommandLineHistory::~TFrmCommandLineHistory()
{
    // A newer window may have taken over the pointer, and closing an older one must not clear it.
    if (FrmCommandLineHistory == this)
        FrmCommandLineHistory = nullptr;
}

void TFrmCommandLineHistory::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Without Verdana the console keeps the font it has.
    if (VerdanaInstalled) {
        QFont f = mCmdLine->font();
        f.setFamily(QStringLiteral("Verdana"));
        mCmdLine->SetFont(f);
    }
}

TFrmCommandLineHistory* ShowCommandLineHistory(TFtmIRC* Chat)
{
    auto* form = new TFrmCommandLineHistory(Chat);
    FrmCommandLineHistory = form;
    form->setWindowTitle(rtl::ToQString(Chat->Name + " Command Line History"));
    // The history keeps the newest line first.
    for (int i = Chat->History.Count() - 1; i >= 0; --i)
        form->mCmdLine->Lines.AddLine(Chat->History[i], ltNormal, false);
    // Centres the window by its top left corner: at 420 by 260 it starts 210 left of and 130 above
    // the main window's centre. Without a main window the position is left to the system.
    if (TMainWindowServices* main = MainWindowServices())
        form->move(main->Geometry().center() - QPoint(form->width() / 2, form->height() / 2));
    form->show();
    return form;
}
