// What the console benchmarks share: the offscreen platform and a console
// of the size and font they all measure in.
#pragma once

#include <QFont>

#include <cstdlib>

#include "ui/gconsole.h"

namespace bench {

// Before the application is made: widgets draw offscreen unless told otherwise.
inline void UseOffscreenPlatform()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Con shown at 1000 x 700 in DejaVu Sans of 13 pixels.
inline void ShowConsole(TGConsole& con)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    con.setFont(font);
    con.resize(1000, 700);
    con.show();
}

} // namespace bench
