#include "ui/ShellRegistration.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "rtl/IniFiles.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"

namespace {

constexpr const char* AboutUrlsKey = "Software\\Microsoft\\Internet Explorer\\AboutURLs";
constexpr const char* MimePackage = "packages/kelvarn.xml";
constexpr const char* ScriptMimePackage = "packages/kelvarn-ops.xml";
constexpr const char* DefaultsSection = "Default Applications";
constexpr const char* DesktopShortcut = "Kelvarn IRC Client.desktop";

std::string Folder(QStandardPaths::StandardLocation location)
{
    return rtl::FromQString(QStandardPaths::writableLocation(location));
}

std::string ReadAll(const std::string& file)
{
    QFile f(rtl::ToQString(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Writes Text to File (atomically) unless it already holds it; true when
// the file changed.
bool WriteWhenChanged(const std::string& file, const std::string& text)
{
    if (rtl::FileExists(file) && ReadAll(file) == text)
        return false;
    rtl::ForceDirectories(rtl::ExtractFilePath(file));
    QSaveFile f(rtl::ToQString(file));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.data(), qint64(text.size()));
    return f.commit();
}

// The Exec line: the program (with this start's data root) and Tail.
std::string ExecLine(const TShellPlaces& places, const std::string& tail)
{
    std::string line = DesktopExecArgument(places.Executable);
    if (!places.DataRoot.empty())
        line += " -r " + DesktopExecArgument(places.DataRoot);
    return line + " " + tail;
}

std::string UrlEntry(const TShellPlaces& places)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kelvarn IRC Client\n"
           "Comment=Chat on IRC\n"
           "Exec=" + ExecLine(places, "-url %u") + "\n"
           "Terminal=false\n"
           // The menu entry is the setup's; this one only handles irc: links.
           "NoDisplay=true\n"
           "Categories=Network;IRCClient;\n"
           "MimeType=x-scheme-handler/irc;\n";
}

std::string FileEntry(const TShellPlaces& places)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=IRC Connection\n"
           "Exec=" + ExecLine(places, "-ircfile %f") + "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=" + std::string(IrcFileMimeType) + ";\n";
}

std::string MimeInfo()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" + std::string(IrcFileMimeType) + "\">\n"
           "    <comment>IRC Connection</comment>\n"
           "    <glob pattern=\"*.irc\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

void UpdateMimeDatabase(const TShellPlaces& places)
{
    // Fixed arguments, no shell; a missing tool leaves the type unknown.
    QProcess::startDetached(QStringLiteral("update-mime-database"), {rtl::ToQString(places.MimeFolder)});
}

const std::vector<std::pair<std::string, std::string>>& DefaultApplications()
{
    static const std::vector<std::pair<std::string, std::string>> defaults{
        {"x-scheme-handler/irc", UrlDesktopEntry},
        {IrcFileMimeType, FileDesktopEntry},
    };
    return defaults;
}

void WriteDesktopFiles(const TShellPlaces& places)
{
    const std::string apps = rtl::IncludeTrailingPathDelimiter(places.ApplicationsFolder);
    WriteWhenChanged(apps + UrlDesktopEntry, UrlEntry(places));
    WriteWhenChanged(apps + FileDesktopEntry, FileEntry(places));
    if (WriteWhenChanged(rtl::IncludeTrailingPathDelimiter(places.MimeFolder) + MimePackage, MimeInfo()))
        UpdateMimeDatabase(places);

    rtl::ForceDirectories(rtl::ExtractFilePath(places.MimeAppsFile));
    rtl::TIniFile mimeApps(places.MimeAppsFile);
    bool current = true;
    for (const auto& [type, entry] : DefaultApplications())
        current = current && mimeApps.ReadString(DefaultsSection, type, "") == entry;
    if (current)
        return;
    rtl::TIniBatch batch(mimeApps);
    for (const auto& [type, entry] : DefaultApplications())
        mimeApps.WriteString(DefaultsSection, type, entry);
}

void RemoveDesktopFiles(const TShellPlaces& places)
{
    const std::string apps = rtl::IncludeTrailingPathDelimiter(places.ApplicationsFolder);
    rtl::DeleteFile(apps + UrlDesktopEntry);
    rtl::DeleteFile(apps + FileDesktopEntry);
    if (rtl::DeleteFile(rtl::IncludeTrailingPathDelimiter(places.MimeFolder) + MimePackage))
        UpdateMimeDatabase(places);
    if (!rtl::FileExists(places.MimeAppsFile))
        return;
    // Only the defaults that still name our entries go.
    rtl::TIniFile mimeApps(places.MimeAppsFile);
    rtl::TIniBatch batch(mimeApps);
    for (const auto& [type, entry] : DefaultApplications())
        if (mimeApps.ReadString(DefaultsSection, type, "") == entry)
            mimeApps.DeleteKey(DefaultsSection, type);
}

template <typename F>
void Quietly(F&& step)
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace

TShellPlaces DesktopShellPlaces(const std::vector<std::string>& Params)
{
    TShellPlaces p;
    if (QCoreApplication::instance())
        p.Executable = rtl::FromQString(QCoreApplication::applicationFilePath());
    std::string root;
    GetSwitchValue("r", root, Params);
    if (!root.empty())
        p.DataRoot = rtl::ExcludeTrailingPathDelimiter(DataRootFor(Params));
    const std::string data = Folder(QStandardPaths::GenericDataLocation);
    p.ApplicationsFolder = data + "/applications";
    p.MimeFolder = data + "/mime";
    p.MimeAppsFile = Folder(QStandardPaths::GenericConfigLocation) + "/mimeapps.list";
    p.DesktopFolder = Folder(QStandardPaths::DesktopLocation);
    p.MenuGroup = KelvarnMenuGroup();
    return p;
}

void RegisterAssociations(const std::vector<std::string>& Params, const TShellPlaces& Places)
{
    if (HasSwitch("noregister", Params))
        return;
    using rtl::HKEY_CLASSES_ROOT;
    using rtl::HKEY_LOCAL_MACHINE;
    Quietly([&] {
        for (const char* key : {".irc", "irc", "ircfile"})
            RegistryDeleteKey(HKEY_CLASSES_ROOT, key);
        const std::string exe = "\"" + Places.Executable + "\"";
        const uint8_t editFlags[4] = {0x00, 0x00, 0x01, 0x00};
        RegistryWriteString(HKEY_LOCAL_MACHINE, AboutUrlsKey, "kelvarn", KelvarnWebAddress);
        RegistryWriteString(HKEY_LOCAL_MACHINE, AboutUrlsKey, "irc", KelvarnWebAddress);
        RegistryWriteString(HKEY_CLASSES_ROOT, ".irc", "", "ircfile");
        RegistryWriteString(HKEY_CLASSES_ROOT, ".irc", "Content Type", IrcFileMimeType);
        RegistryWriteString(HKEY_CLASSES_ROOT, "ircfile", "", "IRC Connection");
        RegistryWriteBinary(HKEY_CLASSES_ROOT, "ircfile", "EditFlags", 4, editFlags);
        RegistryWriteString(HKEY_CLASSES_ROOT, "ircfile\\DefaultIcon", "", exe + ",0");
        RegistryWriteString(HKEY_CLASSES_ROOT, "ircfile\\Shell\\Open\\Command", "", exe + " -ircfile \"%1\"");
        RegistryWriteString(HKEY_CLASSES_ROOT, "irc", "", "URL:IRC Protocol");
        RegistryWriteString(HKEY_CLASSES_ROOT, "irc", "URL protocol", "");
        RegistryWriteString(HKEY_CLASSES_ROOT, "irc\\DefaultIcon", "", exe + ",0");
        RegistryWriteString(HKEY_CLASSES_ROOT, "irc\\Shell\\Open\\Command", "", exe + " -url \"%1\"");
        WriteDesktopFiles(Places);
    });
}

std::string ScriptEditorCommand(const std::string& Editor)
{
    const bool blank = Editor.find_first_of(" \t") != std::string::npos;
    return (blank ? "\"" + Editor + "\"" : Editor) + " \"%1\"";
}

bool RegisterScriptFileType(const std::string& Editor, const TShellPlaces& Places)
{
    if (Editor.empty())
        return false;
    TFileTypeRec rec;
    rec.Description = "Object Pascal Script";
    rec.Extension = "ops";
    rec.ProgramPath = Editor;
    rec.IconFile = Editor;
    rec.IconIndex = 1;
    rec.Verb = "Open";
    rec.Command = ScriptEditorCommand(Editor);
    bool ok = RegisterFileType(rec);
    try {
        const std::string entry = "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Object Pascal Script Editor\n"
                                  "Exec=" + DesktopExecArgument(Editor) + " %f\n"
                                  "Terminal=false\n"
                                  "NoDisplay=true\n"
                                  "MimeType=" + std::string(ScriptFileMimeType) + ";\n";
        const std::string mime = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                 "  <mime-type type=\"" + std::string(ScriptFileMimeType) + "\">\n"
                                 "    <comment>Object Pascal Script</comment>\n"
                                 "    <sub-class-of type=\"text/plain\"/>\n"
                                 "    <glob pattern=\"*.ops\"/>\n"
                                 "  </mime-type>\n"
                                 "</mime-info>\n";
        if (WriteWhenChanged(rtl::IncludeTrailingPathDelimiter(Places.MimeFolder) + ScriptMimePackage, mime))
            UpdateMimeDatabase(Places);
        const std::string entryFile = rtl::IncludeTrailingPathDelimiter(Places.ApplicationsFolder) + ScriptDesktopEntry;
        rtl::ForceDirectories(rtl::ExtractFilePath(Places.MimeAppsFile));
        rtl::TIniFile mimeApps(Places.MimeAppsFile);
        const bool ours = mimeApps.ReadString(DefaultsSection, ScriptFileMimeType, "") == ScriptDesktopEntry;
        if (QStandardPaths::findExecutable(rtl::ToQString(Editor)).isEmpty()) {
            // An editor that is not there (the stored default among them):
            // scripts open in the desktop's text editor.
            rtl::DeleteFile(entryFile);
            if (ours)
                mimeApps.DeleteKey(DefaultsSection, ScriptFileMimeType);
            return ok;
        }
        WriteWhenChanged(entryFile, entry);
        ok = ok && ReadAll(entryFile) == entry;
        if (!ours)
            mimeApps.WriteString(DefaultsSection, ScriptFileMimeType, ScriptDesktopEntry);
    } catch (...) {
        return false;
    }
    return ok;
}

void UninstallFiles(const TShellPlaces& Places)
{
    using rtl::HKEY_CLASSES_ROOT;
    using rtl::HKEY_CURRENT_USER;
    using rtl::HKEY_LOCAL_MACHINE;
    // The application menu's group the setup program made.
    Quietly([&] { RemoveMenuGroup(Places.MenuGroup); });
    // The menu entries and file types this program made.
    Quietly([&] { RemoveDesktopFiles(Places); });
    std::string quickLaunch;
    GetQuickLaunchFolder(quickLaunch);
    if (!quickLaunch.empty())
        Quietly([&] { rtl::DeleteFile(rtl::FindPathNoCase(quickLaunch + "/Launch Kelvarn IRC Client.lnk")); });
    Quietly([&] {
        RegistryDeleteValue(HKEY_LOCAL_MACHINE, AboutUrlsKey, "kelvarn");
        RegistryDeleteValue(HKEY_LOCAL_MACHINE, AboutUrlsKey, "irc");
    });
    if (!Places.DesktopFolder.empty())
        Quietly([&] { rtl::DeleteFile(rtl::FindPathNoCase(Places.DesktopFolder + "/" + DesktopShortcut)); });

    // Only the program's own folder is an installation folder here: a "-r"
    // data root elsewhere is never removed.
    const std::string exeFolder = rtl::ExtractFilePath(Places.Executable);
    if (!exeFolder.empty()) {
        SetInstallationFolders({rtl::ExcludeTrailingPathDelimiter(exeFolder)});
        for (const char* folder : {"logs", "downloads", "profiles", "scripts", "plugins"}) {
            const std::string path = rtl::FindPathNoCase(exeFolder + folder);
            if (rtl::DirectoryExists(path))
                Quietly([&] { DeleteFolder(path); });
        }
        for (const char* file : {"changes.txt", "readme.txt", "kelvarn.html", "kelvarn.hlp", "kelvarn.cnt", "servers.dat",
                                 "kelvarn.exe.manifest", "kelvarn.ini"})
            Quietly([&] { rtl::DeleteFile(rtl::FindPathNoCase(exeFolder + file)); });
    }

    // In order; the first failure skips the rest.
    const std::pair<rtl::HKEY, const char*> keys[] = {
        {HKEY_CLASSES_ROOT, ".irc"},
        {HKEY_CLASSES_ROOT, "irc"},
        {HKEY_CLASSES_ROOT, "ircfile"},
        {HKEY_CURRENT_USER, "Software\\Kelvarn"},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvarn"},
    };
    Quietly([&] {
        for (const auto& [root, key] : keys)
            if (!RegistryDeleteKey(root, key))
                break;
    });
}

bool RunUninstall(const TShellPlaces& Places, const std::function<bool()>& AskYes)
{
    if (!AskYes || !AskYes())
        return false;
    UninstallFiles(Places);
    return true;
}
