/*
 * Finds a font family that can be shown on this system. LocalFontName compares a stored name,
 * ignoring case, with two fixed lists of Windows fonts; a listed font that is not installed is
 * replaced by the family Qt reports for the system's fixed or general font. Other names pass
 * through unchanged, installed or not.
 */
#include "utils/SystemFonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <algorithm>
#include <iterator>

#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "utils/ExtFuncs.h"

namespace {

std::string SystemFontName(QFontDatabase::SystemFont which, const char* alias)
{
    // Qt's font database needs a QGuiApplication, so a console run gets the alias.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return alias;
    // The family the system's font resolves to ("monospace" is an alias).
    const std::string family = rtl::FromQString(QFontInfo(QFontDatabase::systemFont(which)).family());
    return family.empty() ? alias : family;
}

// Windows fonts of fixed pitch and of the user interface that stored
// profiles and defaults name.
constexpr std::string_view WindowsFixedFonts[] = {"FixedSys", "Terminal", "Lucida Console", "Consolas"};
constexpr std::string_view WindowsUIFonts[] = {"Tahoma",       "MS Sans Serif", "Microsoft Sans Serif",
                                               "MS Shell Dlg", "MS Shell Dlg 2", "Segoe UI", "Verdana"};

} // namespace

std::string SystemFixedFontName() { return SystemFontName(QFontDatabase::FixedFont, "Monospace"); }

std::string SystemUIFontName() { return SystemFontName(QFontDatabase::GeneralFont, "Sans Serif"); }

std::string LocalFontName(std::string_view name)
{
    const auto among = [name](const auto& fonts) {
        return std::any_of(std::begin(fonts), std::end(fonts), [name](std::string_view f) {
            return rtl::SameText(f, name);
        });
    };
    // The installed test comes second and so runs just for listed names: "Arial" is returned
    // without a look-up.
    if (among(WindowsFixedFonts) && !IsFontInstalled(name))
        return SystemFixedFontName();
    if (among(WindowsUIFonts) && !IsFontInstalled(name))
        return SystemUIFontName();
    return std::string(name);
}
