/*
 * Wraps Qt's modal text prompt in a callable that can be kept and called later.
 */
#include "dialogs/InputQuery.h"

#include <QInputDialog>
#include <QPointer>

#include "rtl/Text.h"

TInputQuery DesktopInputQuery(QWidget* Parent)
{
    // The callable may outlive Parent; this pointer then reads null and the dialog opens without
    // an owner.
    QPointer<QWidget> parent(Parent);
    return [parent](const std::string& Title, const std::string& Prompt, std::string& Value) {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, rtl::ToQString(Title), rtl::ToQString(Prompt),
                                                   QLineEdit::Normal, rtl::ToQString(Value), &ok);
        if (ok)
            Value = rtl::FromQString(text);
        return ok;
    };
}
