// The install steps of the wizard: folders, the payload with its progress,
// the script backup, the system's libraries, the menu group, the desktop
// icon and the uninstall record.
#include "setup/FrmMainSource.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QProgressBar>
#include <QResource>

#include <cerrno>
#include <cstring>

#include "rtl/Application.h"
#include "rtl/Classes.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "setup/Payload.h"
#include "setup/fileload.h"
#include "utils/ExtFuncs.h"
#include "utils/Version.h"

namespace {

constexpr const char* UninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvarn";
constexpr const char* DownloadPage = "https://www.kelvarn.org/download/";
constexpr const char* Publisher = "The Kelvarn Project";
constexpr const char* ClientFile = "kelvarn";
constexpr const char* ReadmeFile = "readme.txt";
constexpr const char* ChangesFile = "changes.txt";
constexpr const char* HelpFileName = "kelvarn.html";
constexpr const char* IconFile = "kelvarn.png";
constexpr const char* DesktopShortcut = "Kelvarn IRC Client.desktop";
constexpr const char* QuickLaunchShortcut = "Launch Kelvarn IRC Client.desktop";

[[noreturn]] void RaiseFileError(const char* what, const std::string& path, int error)
{
    throw rtl::EInOutError(std::string(what) + " \"" + path + "\". " + std::strerror(error), error);
}

void MakeFolder(const std::string& path)
{
    errno = 0;
    if (!rtl::DirectoryExists(path) && !rtl::ForceDirectories(path))
        RaiseFileError("Cannot create folder", path, errno ? errno : EACCES);
}

// The last Count bytes of S or a few more, never starting inside a UTF-8
// sequence.
std::string Tail(const std::string& s, size_t count)
{
    size_t from = s.size() - count;
    while (from > 0 && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80)
        --from;
    return s.substr(from);
}

// "Copying File: " and the name shortened to about 45 bytes: the start of
// its folder, "...", and the file's name (or the end of a long one).
std::string CopyingText(const std::string& fileName)
{
    constexpr size_t limit = 45;
    std::string shown = fileName;
    if (shown.size() > limit) {
        const std::string name = rtl::ExtractFileName(shown);
        shown = name.size() + 4 >= limit ? "..." + Tail(shown, limit - 3)
                                         : shown.substr(0, rtl::Utf8SafeCut(shown, limit - 4 - name.size())) + ".../" + name;
    }
    return "Copying File: " + shown;
}

// A copy of a script unit into the backup folder, replacing an older one.
void BackUp(const std::string& file, const std::string& folder)
{
    const std::string copy = folder + rtl::ExtractFileName(file);
    QFile::remove(rtl::ToQString(copy));
    QFile source(rtl::ToQString(file));
    if (!source.copy(rtl::ToQString(copy)))
        throw rtl::EInOutError("Cannot back up file \"" + file + "\". " + rtl::FromQString(source.errorString()));
}

// The client needs Qt's libraries from the system; they are never written.
void CheckSystemLibraries()
{
    for (const char* name : ClientSystemLibraries()) {
        QLibrary library(QString::fromLatin1(name), QT_VERSION_MAJOR);
        if (!library.load())
            throw rtl::EInOutError("The system library " + std::string(name) + " does not load. "
                                   + rtl::FromQString(library.errorString())
                                   + ". Install Qt 6 from the system's packages.");
    }
}

} // namespace

void TFrmMain::ShowProgressText(const std::string& text)
{
    ProgressLabel->setText(rtl::ToQString(text));
    rtl::Application.ProcessMessages();
}

void TFrmMain::StreamProgress(ProgressStream& stream)
{
    CurrentFilePos = stream.Position();
    ProgressBar->setValue(int(std::min<int64_t>(Total + CurrentFilePos, ProgressBar->maximum())));
    rtl::Application.ProcessMessages();
}

void TFrmMain::ComputeInstallSize()
{
    int64_t size = 0;
    for (const TPayloadFile& file : PayloadFiles()) {
        const bool selected = file.Box == TPayloadBox::Always
                              || (file.Box == TPayloadBox::Script && ScriptBox->isChecked())
                              || (file.Box == TPayloadBox::PlayerRemote && PlayerRemoteBox->isChecked())
                              || (file.Box == TPayloadBox::UserManual && UserManualBox->isChecked())
                              || (file.Box == TPayloadBox::Correct && CorrectBox->isChecked())
                              || (file.Box == TPayloadBox::Update && UpdateBox->isChecked());
        if (selected)
            size += ResourceSize(file.Id);
    }
    ProgressBar->setRange(0, int(std::min<int64_t>(size, INT32_MAX)));
}

void TFrmMain::ExtractResource(int id, const std::string& fileName, unsigned mode)
{
    ShowProgressText(CopyingText(fileName));
    const QResource resource(rtl::ToQString(ResourceName(id)));
    if (!resource.isValid())
        throw rtl::EInOutError("The setup program carries no file for \"" + fileName + "\".");
    const QByteArray data = resource.uncompressedData();
    // Written beside the file and renamed over it at the end: whatever
    // stands at the name (a link among them) is replaced, never written
    // through, and the mode is the one asked for, whatever the umask.
    TFileReplacement file(fileName, mode);
    {
        ProgressStream stream(file.TempName(), rtl::fmOpenWrite);
        if (!file.Holds(stream.Handle()))
            RaiseFileError("Cannot write file", fileName, EEXIST);
        stream.OnProgress = [this](ProgressStream& s) { StreamProgress(s); };
        CurrentFilePos = 0;
        errno = 0;
        if (stream.Write(data.constData(), data.size()) != data.size())
            RaiseFileError("Cannot write file", fileName, errno ? errno : EIO);
    }
    file.Commit();
    Total += data.size();
}

void TFrmMain::InstallFiles()
{
    struct Finally {
        TFrmMain* form;
        ~Finally()
        {
            form->ProgressBar->hide();
            form->ProgressLabel->clear();
            rtl::SetLiteralPathRoot("");
        }
    } finally{this};

    Total = 0;
    ProgressBar->setValue(0);
    ProgressBar->show();
    ShowProgressText("Creating Folders");
    // The folder as the user named it: a "\" in it is part of a name.
    std::string dir = InstallDir;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    rtl::SetLiteralPathRoot(dir);
    ClientPath = dir + "/" + ClientFile;
    ReadmePath = dir + "/" + ReadmeFile;
    for (const char* sub : {"", "/Plugins", "/Scripts", "/Profiles"})
        MakeFolder(dir + sub);

    // A file of the install in another letter case is the one replaced, so
    // no second copy of a script unit appears beside it.
    const auto write = [&](TPayloadBox box) {
        for (const TPayloadFile& file : PayloadFiles())
            if (file.Box == box)
                ExtractResource(file.Id, rtl::FindPathNoCase(dir + "/" + file.Target), file.Mode);
    };
    write(TPayloadBox::Always);
    ShowProgressText("Checking System Libraries");
    CheckSystemLibraries();

    if (ScriptBox->isChecked()) {
        if (CheckBox2->isChecked()) {
            const std::string backup = dir + "/Scripts/Backup/";
            MakeFolder(backup);
            for (const char* name : BackedUpScripts()) {
                const std::string found = rtl::FindPathNoCase(dir + "/Scripts/" + name);
                if (rtl::FileExists(found))
                    BackUp(found, backup);
            }
        }
        write(TPayloadBox::Script);
    }
    if (PlayerRemoteBox->isChecked())
        write(TPayloadBox::PlayerRemote);
    if (UserManualBox->isChecked()) {
        write(TPayloadBox::UserManual);
        rtl::DeleteFile(dir + "/Plugins/bookhelp.so"); // its old name
    }
    if (UpdateBox->isChecked())
        write(TPayloadBox::Update);
    if (CorrectBox->isChecked())
        write(TPayloadBox::Correct);
    ProgressBar->setValue(0);

    InstallShortcuts(dir);
    WriteUninstallRecord(dir);
    ShowProgressText("");
}

void TFrmMain::InstallShortcuts(const std::string& dir)
{
    const std::string client = dir + "/" + ClientFile;
    const auto shortcut = [&](const std::string& link, const std::string& target, const std::string& description,
                              const std::string& arguments = {}) {
        TShortcutRec rec;
        rec.LinkFile = link;
        rec.Target = target;
        rec.WorkDir = dir;
        rec.Arguments = arguments;
        rec.Description = description;
        rec.IconPath = dir + "/" + IconFile;
        rec.ShowCmd = 5;
        CreateShortcut(rec);
    };

    if (ShortcutBox->isChecked()) {
        ShowProgressText("Creating Start Menu Icons");
        const std::string group = places_.MenuGroup.Folder + "/";
        rtl::DeleteFile(group + "Kelvarn.desktop");
        struct Entry {
            const char* Link;
            const char* Description;
            std::string Target;
            const char* Arguments;
        };
        const Entry entries[] = {
            {"Kelvarn Help.desktop", "Kelvarn Online Help", dir + "/" + HelpFileName, ""},
            {"Kelvarn IRC Client.desktop", "Launch Kelvarn IRC Client", client, ""},
            {"Readme Information.desktop", "Readme Information about Kelvarn", dir + "/" + ReadmeFile, ""},
            {"Uninstall Kelvarn.desktop", "Remove Kelvarn IRC Client", client, "-uninstall"},
            {"Version Changes.desktop", "What's New in Kelvarn v1.40", dir + "/" + ChangesFile, ""},
        };
        std::vector<std::string> written;
        for (const Entry& e : entries) {
            // No entry for a file this release does not carry (the help).
            if (!rtl::FileExists(e.Target)) {
                rtl::DeleteFile(group + e.Link);
                continue;
            }
            shortcut(group + e.Link, e.Target, e.Description, e.Arguments);
            written.push_back(e.Link);
        }
        WriteMenuGroupFiles(places_.MenuGroup, written, dir + "/" + IconFile);
    }
    if (!places_.QuickLaunchFolder.empty() && QuickLaunchBox->isChecked()) {
        ShowProgressText("Creating Start Menu Icons");
        const std::string link = places_.QuickLaunchFolder + "/" + QuickLaunchShortcut;
        rtl::DeleteFile(link);
        shortcut(link, client, "");
    }
    // Only on a desktop that is there: no folder is made for the launcher.
    if (DesktopBox->isChecked() && !places_.DesktopFolder.empty() && rtl::DirectoryExists(places_.DesktopFolder)) {
        ShowProgressText("Creating Start Menu Icons");
        const std::string link = places_.DesktopFolder + "/" + DesktopShortcut;
        rtl::DeleteFile(link);
        shortcut(link, client, "Lets you chat with thousands of people on the internet");
    }
}

void TFrmMain::WriteUninstallRecord(const std::string& dir)
{
    const std::string client = dir + "/" + ClientFile;
    // Quoted when it must be, so the command stays one program.
    const std::string command = client.find(' ') == std::string::npos ? client : "\"" + client + "\"";
    const std::pair<const char*, std::string> values[] = {
        {"DisplayIcon", client},
        {"DisplayName", "Kelvarn IRC Client (remove only)"},
        {"DisplayVersion", "1.40"},
        {"HelpLink", KelvarnWebAddress},
        {"Publisher", Publisher},
        {"UninstallString", command + " -uninstall"},
        {"URLInfoAbout", KelvarnWebAddress},
        {"URLUpdateInfo", DownloadPage},
    };
    for (const auto& [name, value] : values)
        if (!RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, UninstallKey, name, value))
            throw rtl::EInOutError("Cannot write the uninstall record to the registry store \""
                                   + rtl::TRegistry().StoreFileName() + "\".");
}
