// The kelvarn-setup program: the application object, the wizard and the
// message loop until the wizard closes.
#include <QApplication>
#include <QScreen>

#include "rtl/Application.h"
#include "setup/FrmMainSource.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvarn-setup"));
    rtl::Application.Title = "Kelvarn Setup Wizard";
    TFrmMain form;
    if (const QScreen* screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return QApplication::exec();
}
