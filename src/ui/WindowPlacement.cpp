#include "ui/WindowPlacement.h"

#include <QWidget>

#include "ui/FrmKelvarnSource.h"

void PlaceOverMainWindow(QWidget* Form)
{
    if (!Form || !FrmKelvarn)
        return;
    const QRect main = FrmKelvarn->frameGeometry();
    Form->move(main.center() - QPoint(Form->width() / 2, Form->height() / 2));
}
