// The kelvarn-setup program: the application object, the wizard and the
// message loop until the wizard closes.
#include <QApplication>

#include "rtl/Application.h"
#include "setup/FrmMainSource.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvarn-setup"));
    rtl::Application.Title = "Kelvarn Setup Wizard";
    TFrmMain form;
    form.show();
    return QApplication::exec();
}
