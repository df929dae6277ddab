/*
 * Centres a form on the main window's frame by subtracting half the form's size from the frame's
 * centre.
 */
#include "ui/WindowPlacement.h"

#include <QWidget>

#include "ui/MainWindowServices.h"

void PlaceOverMainWindow(QWidget* Form)
{
    TMainWindowServices* services = MainWindowServices();
    if (!Form || !services)
        return;
    const QRect main = services->FrameGeometry();
    Form->move(main.center() - QPoint(Form->width() / 2, Form->height() / 2));
}
