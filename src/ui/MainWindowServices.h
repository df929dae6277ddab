// What the main window hands out to the windows, the extension API and the
// dialogs: its title, icon, font and place, the chat windows it shows and
// the arranging of its MDI area. The program installs it while its main
// window lives; without one (in tests, before start-up) there is none.
#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QWidget;
class TFtmIRC;

class TMainWindowServices {
public:
    virtual ~TMainWindowServices() = default;

    // The main window itself: the parent of dialogs, what a modal step
    // disables.
    virtual QWidget* Window() const = 0;
    // Its place without and with the frame, to centre windows on.
    virtual QRect Geometry() const = 0;
    virtual QRect FrameGeometry() const = 0;
    virtual QString Title() const = 0;
    virtual void SetTitle(const QString& Title) = 0;
    virtual void SetIcon(const QIcon& Icon) = 0;
    virtual QFont Font() const = 0;

    // The chat window that was active last, or null.
    virtual TFtmIRC* LastChatWindow() const = 0;
    // The active chat window, a DCC-file window, or null.
    virtual QWidget* ActiveChild() const = 0;
    // Arranges the MDI area's windows (nothing without an area).
    virtual void TileWindows() = 0;
    virtual void CascadeWindows() = 0;

    // The tick count when the program started.
    virtual uint64_t StartTick() const = 0;
    // The command line's arguments.
    virtual const std::vector<std::string>& Params() const = 0;
};

// The installed services; null while there is no main window.
TMainWindowServices* MainWindowServices();
// Installs Services (nullptr removes them); returns the ones it replaces.
TMainWindowServices* SetMainWindowServices(TMainWindowServices* Services);
