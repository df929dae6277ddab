/*
 * Changes a widget's font family on a copy of its font, so size, weight and slant stay.
 */
#include "ui/AppFont.h"

#include <QFont>
#include <QWidget>

#include "rtl/Text.h"
#include "utils/Version.h"

void SetFontName(QWidget* W, const std::string& Name)
{
    QFont f = W->font();
    f.setFamily(rtl::ToQString(Name));
    W->setFont(f);
}

void TakeAppFont(QWidget* W)
{
    if (!AppFontName.empty())
        SetFontName(W, AppFontName);
}
