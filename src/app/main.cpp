// The kelvarn program: the application object, the main window and the
// message loop.
#include <QApplication>

#include "app/FrmKelvarnSource.h"
#include "app/MessageBoxDialog.h"
#include "core/StartupProfile.h"
#include "extension/RAI2All.h"
#include "platform/TerminationSignal.h"
#include "rtl/Application.h"
#include "utils/ExtFuncs.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // An end asked for while the start writes its files comes after them.
    platform::CatchTerminationSignals();
    QApplication::setApplicationName(QStringLiteral("kelvarn"));
    rtl::Application.Title = "Kelvarn IRC Client";
    // The main window decides when it is shown, and closing it ends the
    // program even while floating chat windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    // What scripts reach: the names of the binding units, and their message
    // boxes as dialogs.
    RegisterAllBindings();
    TMessageBoxDialog messageBox;
    platform::SetMessageBox(&messageBox);

    auto* main = new TFrmKelvarn(CommandLineParams());
    if (main->EndRequested()) {
        const int code = main->ExitCode();
        delete main;
        platform::SetMessageBox(nullptr);
        FreeCurrentProfile();
        return code;
    }
    // A request to end closes the main window as the user would.
    platform::OnTerminationSignal(main, [main] { main->close(); });
    if (main->ShowMainForm())
        main->show();
    const int code = QApplication::exec();
    delete main;
    platform::SetMessageBox(nullptr);
    FreeCurrentProfile();
    return code;
}
