/*
 * Passes plain text between the program and the desktop clipboard, converting at the QString
 * boundary and touching nothing when no GUI application is running.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include "rtl/Text.h"

namespace platform {

namespace {

QClipboard* SystemClipboard()
{
    // A console-only QCoreApplication fails this cast, as does a null instance, so
    // QGuiApplication::clipboard() is reached only with a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

} // namespace

bool GetClipboardText(std::string& text)
{
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard)
        return false;
    text = rtl::FromQString(clipboard->text(QClipboard::Clipboard));
    return true;
}

bool SetClipboardText(const std::string& text)
{
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard)
        return false;
    // "ab\0cd" puts "ab" on the clipboard.
    const size_t nul = text.find('\0');
    const std::string_view plain = nul == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, nul);
    clipboard->setText(rtl::ToQString(plain), QClipboard::Clipboard);
    return true;
}

} // namespace platform
