#include "platform/Colors.h"

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace platform {

namespace {

constexpr int SysColorCount = 31;

// What each system colour is taken from in the application palette.
struct PaletteSource {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
    bool Known;
};

constexpr PaletteSource Source(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active)
{
    return {group, role, true};
}

constexpr std::array<PaletteSource, SysColorCount> PaletteSources = {{
    Source(QPalette::Button),                              // scroll bar
    Source(QPalette::Dark),                                // desktop
    Source(QPalette::Highlight),                           // active caption
    Source(QPalette::Mid),                                 // inactive caption
    Source(QPalette::Window),                              // menu
    Source(QPalette::Base),                                // window
    Source(QPalette::Shadow),                              // window frame
    Source(QPalette::WindowText),                          // menu text
    Source(QPalette::Text),                                // window text
    Source(QPalette::HighlightedText),                     // caption text
    Source(QPalette::Button),                              // active border
    Source(QPalette::Button),                              // inactive border
    Source(QPalette::Dark),                                // application work space
    Source(QPalette::Highlight),                           // highlight
    Source(QPalette::HighlightedText),                     // highlight text
    Source(QPalette::Button),                              // button face
    Source(QPalette::Dark),                                // button shadow
    Source(QPalette::Text, QPalette::Disabled),            // grey text
    Source(QPalette::ButtonText),                          // button text
    Source(QPalette::WindowText, QPalette::Inactive),      // inactive caption text
    Source(QPalette::Light),                               // button highlight
    Source(QPalette::Shadow),                              // 3D dark shadow
    Source(QPalette::Midlight),                            // 3D light
    Source(QPalette::ToolTipText),                         // tool tip text
    Source(QPalette::ToolTipBase),                         // tool tip background
    {QPalette::Active, QPalette::NoRole, false},           // (unused)
    Source(QPalette::Link),                                // hot light
    Source(QPalette::Highlight),                           // gradient active caption
    Source(QPalette::Mid),                                 // gradient inactive caption
    Source(QPalette::Highlight),                           // menu highlight
    Source(QPalette::Window),                              // menu bar
}};

// Used when no GUI application exists (red, green, blue).
constexpr std::array<uint32_t, SysColorCount> DefaultRgb = {{
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
}};

} // namespace

TColor GetSysColor(int index)
{
    if (index < 0 || index >= SysColorCount || !PaletteSources[size_t(index)].Known)
        return clBlack;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const PaletteSource& src = PaletteSources[size_t(index)];
        const QColor c = QGuiApplication::palette().color(src.Group, src.Role);
        return RGB(c.red(), c.green(), c.blue());
    }
    const uint32_t rgb = DefaultRgb[size_t(index)];
    return RGB(int(rgb >> 16), int(rgb >> 8), int(rgb));
}

TColor ColorToRGB(TColor color)
{
    if (color < 0)
        return GetSysColor(color & 0xFF);
    return color;
}

QColor ColorToQColor(TColor color, TColor defaultColor)
{
    if (color == clNone)
        return QColor(Qt::transparent);
    if (color == -1 || color == clDefault)
        color = (defaultColor == -1 || defaultColor == clDefault) ? clBlack : defaultColor;
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

} // namespace platform
