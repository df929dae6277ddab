// Shared helpers of the console tests.
#pragma once

#include <QFont>

#include <cmath>
#include <string>
#include <vector>

#include "ui/ConsoleCore.h"

namespace consoletest {

// The font every measuring test uses.
inline QFont TestFont()
{
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    return f;
}

// A console without a window that counts its repaints.
class TPlainConsole : public TConsoleCore {
public:
    explicit TPlainConsole(int width = 400, int height = 120)
    {
        SetConsoleFont(TestFont());
        SetClientSize(width, height);
    }
    int Repaints = 0;
    void Invalidate() override { ++Repaints; }
};

// The texts of a message's runs as shown on their rows, "|" before each
// continuation row.
inline std::string RowsOf(const TLines& msg)
{
    std::string s;
    for (int r = 0; r < msg.RunCount(); ++r) {
        if (msg.GetRun(r).RowStart())
            s += "|";
        s += std::string(msg.GetDisplayText(r));
    }
    return s;
}

// The client width whose text limit falls in the middle of character N
// (from 0) of Text, for a message's first run at the left indent.
inline int WidthBreakingAt(TConsoleCore& con, const std::string& text, size_t n)
{
    const float before = con.Metrics().TextWidth(text.substr(0, n), true, 0);
    const float ch = con.Metrics().TextWidth(text.substr(n, 1), true, 0);
    const int limit = int(std::floor(float(con.LeftIndent()) + before + ch / 2));
    return limit + con.ScrollBarWidth() + 2;
}

// Y inside row Band (1 the bottom row of the view).
inline int RowY(const TConsoleCore& con, int band)
{
    return con.ClientHeight() - band * con.RowHeight() + con.RowHeight() / 2;
}

} // namespace consoletest
