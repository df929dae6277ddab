/*
 * Ties the client to irc: links, ".irc" files and ".ops" scripts, and undoes this at uninstall.
 * Each registration is made twice: as registry keys and as freedesktop entries, MIME packages and
 * defaults in mimeapps.list. TShellPlaces carries the paths for both directions. Uninstalling runs
 * in a fixed order: a plan is made and checked without deleting, the user is asked, and only then
 * are files and keys removed. Most removal steps stand alone, so that one failure does not stop
 * the others.
 */
#include "ui/ShellRegistration.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>

#include "core/mIRC.h"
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
constexpr const char* UninstallRecordKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvarn";

std::string Folder(QStandardPaths::StandardLocation location)
{
    return rtl::FromQString(QStandardPaths::writableLocation(location));
}

// An unreadable file and an empty one both give an empty string.
std::string ReadAll(const std::string& file)
{
    QFile f(rtl::ToQString(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Writes Text to File (atomically) unless it already holds it; true when
// the file changed. A link at File is replaced, its target never written.
bool WriteWhenChanged(const std::string& file, const std::string& text)
{
    // The existence test is needed because ReadAll gives an empty string for a missing file, which
    // would pass for a file that already holds an empty text.
    if (rtl::FileExists(file) && ReadAll(file) == text)
        return false;
    rtl::ForceDirectories(rtl::ExtractFilePath(file));
    try {
        TFileReplacement f(file, 0644);
        f.Write(text);
        f.Commit();
    } catch (const rtl::Exception&) {
        // A failed write looks the same to the caller as an unchanged file. A caller that must
        // know whether the text is there reads it back, as RegisterScriptFileType does.
        return false;
    }
    return true;
}

// The Exec line: the program (with this start's data root) and Tail.
std::string ExecLine(const TShellPlaces& places, const std::string& tail)
{
    // The two paths are escaped as arguments, but the tail is added as it is, because its "%u" or
    // "%f" must stay a field code for the desktop to fill in.
    std::string line = DesktopExecArgument(places.Executable);
    if (!places.DataRoot.empty())
        line += " -r " + DesktopExecArgument(places.DataRoot);
    return line + " " + tail;
}

// The client's icon, installed beside the program.
std::string IconLine(const TShellPlaces& places)
{
    const size_t slash = places.Executable.rfind('/');
    // "/opt/kelvarn/kelvarn" gives "/opt/kelvarn/kelvarn.png". Without a slash in the path, or
    // without that file, the entry gets no Icon line at all.
    const std::string icon = places.Executable.substr(0, slash == std::string::npos ? 0 : slash + 1) + "kelvarn.png";
    return slash != std::string::npos && QFile::exists(rtl::ToQString(icon)) ? "Icon=" + DesktopValue(icon) + "\n"
                                                                             : std::string();
}

std::string UrlEntry(const TShellPlaces& places)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kelvarn IRC Client\n"
           "Comment=Chat on IRC\n"
           "Exec=" + ExecLine(places, "-url %u") + "\n"
           + IconLine(places) +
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
           + IconLine(places) +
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

// Pairs each MIME type with the desktop entry that opens it. Writing and removing both go through
// this list, so a pair added here is also taken back at uninstall. The script type is not in it,
// since its default depends on whether the editor is found.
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
    // The tool runs only after the package has changed, so a start that finds everything in place
    // launches no process.
    if (WriteWhenChanged(rtl::IncludeTrailingPathDelimiter(places.MimeFolder) + MimePackage, MimeInfo()))
        UpdateMimeDatabase(places);

    rtl::ForceDirectories(rtl::ExtractFilePath(places.MimeAppsFile));
    rtl::TIniFile mimeApps(places.MimeAppsFile);
    // Stays true only while every default already names our entry; the file is then not written.
    bool current = true;
    for (const auto& [type, entry] : DefaultApplications())
        current = current && mimeApps.ReadString(DefaultsSection, type, "") == entry;
    if (current)
        return;
    rtl::TIniBatch batch(mimeApps);
    for (const auto& [type, entry] : DefaultApplications())
        mimeApps.WriteString(DefaultsSection, type, entry);
}

// The entries and MIME types of ".irc" files, irc: links and ".ops" scripts.
void RemoveDesktopFiles(const TShellPlaces& places)
{
    const std::string apps = rtl::IncludeTrailingPathDelimiter(places.ApplicationsFolder);
    for (const char* entry : {UrlDesktopEntry, FileDesktopEntry, ScriptDesktopEntry})
        rtl::DeleteFile(apps + entry);
    bool mimeChanged = false;
    // The delete stands left of the "||" so that it runs for both packages; the other way round,
    // the first success would skip the second.
    for (const char* package : {MimePackage, ScriptMimePackage})
        mimeChanged = rtl::DeleteFile(rtl::IncludeTrailingPathDelimiter(places.MimeFolder) + package) || mimeChanged;
    if (mimeChanged)
        UpdateMimeDatabase(places);
    if (!rtl::FileExists(places.MimeAppsFile))
        return;
    // Only the defaults that still name our entries go.
    {
        // The inner block ends the batch and then the ini object before the file's text is read
        // again below.
        rtl::TIniFile mimeApps(places.MimeAppsFile);
        rtl::TIniBatch batch(mimeApps);
        // A copy, so that the script type's pair can join the list for the removal alone.
        auto defaults = DefaultApplications();
        defaults.emplace_back(ScriptFileMimeType, ScriptDesktopEntry);
        for (const auto& [type, entry] : defaults)
            if (mimeApps.ReadString(DefaultsSection, type, "") == entry)
                mimeApps.DeleteKey(DefaultsSection, type);
    }
    // A file left with nothing but section heads (no value, no comment)
    // holds nothing of anybody's: it goes, unless it is a link of the user's.
    if (QFileInfo(rtl::ToQString(places.MimeAppsFile)).isSymLink())
        return;
    // A file with only "[Default Applications]" and blank lines is deleted, as is an empty one. A
    // single "#" comment or a "key=value" line keeps it.
    const QStringList lines = rtl::ToQString(ReadAll(places.MimeAppsFile)).split('\n');
    if (std::all_of(lines.begin(), lines.end(), [](const QString& line) {
            const QString t = line.trimmed();
            return t.isEmpty() || (t.startsWith('[') && t.endsWith(']'));
        }))
        rtl::DeleteFile(places.MimeAppsFile);
}

// Deletes Key and then each key above it while it holds neither a value
// nor a sub-key; a key that holds something stays with everything above.
void RemoveEmptyKeys(rtl::HKEY root, std::string key)
{
    rtl::TRegistry reg;
    reg.SetRootKey(root);
    // For "A\B\C" this tries "A\B\C", then "A\B", then "A". A key that cannot be opened is passed
    // over and the climb goes on; one that holds something, or cannot be deleted, ends it.
    while (!key.empty()) {
        if (reg.OpenKeyReadOnly("\\" + key)) {
            rtl::TStringList values;
            reg.GetValueNames(values);
            const bool empty = values.Count() == 0 && !reg.HasSubKeys();
            // The key is closed before it is deleted by its path.
            reg.CloseKey();
            if (!empty || !reg.DeleteKey("\\" + key))
                return;
        }
        const size_t slash = key.rfind('\\');
        key = slash == std::string::npos ? std::string() : key.substr(0, slash);
    }
}

// The program the setup's uninstall record starts: its command without
// " -uninstall" and without the quotes around it; empty without a record.
std::string RecordedProgram()
{
    // Whatever goes wrong in here counts as no record, and PlanUninstall then refuses.
    try {
        rtl::TRegistry reg;
        reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(UninstallRecordKey) || reg.GetDataType("UninstallString") != rtl::rdString)
            return {};
        std::string command = reg.ReadString("UninstallString");
        const std::string tail = " -uninstall";
        if (!command.ends_with(tail))
            return {};
        // The tail goes first, since only then is the closing quote the last character:
        // "\"/opt/kelvarn/kelvarn\" -uninstall" ends as "/opt/kelvarn/kelvarn".
        command.resize(command.size() - tail.size());
        if (command.size() >= 2 && command.front() == '"' && command.back() == '"')
            command = command.substr(1, command.size() - 2);
        return command;
    } catch (...) {
        return {};
    }
}

// Folders under the installation that are deleted with everything in them. The plan's checks, the
// question and the removal all rest on this list, so a name added here puts users' data of that
// name up for deletion.
constexpr const char* DataFolderNames[] = {"logs", "downloads", "profiles", "scripts", "plugins"};
// Deleted one by one by name, so other files somebody keeps in the installation folder stay.
constexpr const char* InstalledFileNames[] = {"changes.txt", "readme.txt", "kelvarn.html", "kelvarn.png", "kelvarn.hlp",
                                              "kelvarn.cnt", "servers.dat", "kelvarn.exe.manifest", "kelvarn.ini"};

// Runs a step and swallows whatever it throws. An exception still skips the rest of that step, so
// work that must go on regardless needs a call of its own.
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
    // The path is known only once an application object exists. Without one Executable stays
    // empty, and PlanUninstall refuses an empty one.
    if (QCoreApplication::instance())
        p.Executable = rtl::FromQString(QCoreApplication::applicationFilePath());
    std::string root;
    GetSwitchValue("r", root, Params);
    // The switch's value only decides whether there is a data root to pass on; DataRootFor works
    // out the path. With no "-r", DataRoot stays empty and the Exec lines carry none.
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
    // One step for everything: the first exception ends it, so the desktop files are written only
    // when no registry call before them has thrown.
    Quietly([&] {
        // The old keys go first, so that no values or sub-keys of an earlier registration survive
        // beside the new ones.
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
        // The quotes around "%1" keep a path with blanks together as one argument.
        RegistryWriteString(HKEY_CLASSES_ROOT, "ircfile\\Shell\\Open\\Command", "", exe + " -ircfile \"%1\"");
        RegistryWriteString(HKEY_CLASSES_ROOT, "irc", "", "URL:IRC Protocol");
        // Windows knows a class as a URL scheme by the presence of this value, not by its content.
        RegistryWriteString(HKEY_CLASSES_ROOT, "irc", "URL protocol", "");
        RegistryWriteString(HKEY_CLASSES_ROOT, "irc\\DefaultIcon", "", exe + ",0");
        RegistryWriteString(HKEY_CLASSES_ROOT, "irc\\Shell\\Open\\Command", "", exe + " -url \"%1\"");
        WriteDesktopFiles(Places);
    });
}

// An editor path with blanks is quoted: "C:\My Apps\ed.exe" gives "\"C:\My Apps\ed.exe\" \"%1\"",
// while "ed.exe" gives "ed.exe \"%1\"". The script's path is quoted in both cases.
std::string ScriptEditorCommand(const std::string& Editor)
{
    const bool blank = Editor.find_first_of(" \t") != std::string::npos;
    return (blank ? "\"" + Editor + "\"" : Editor) + " \"%1\"";
}

// True when the registry half succeeded and, with an editor that is found, the desktop entry on
// disk holds the wanted text. An empty Editor changes nothing and gives false.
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
    // A failure here does not stop the desktop half; it only lowers the result.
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
        // Tells our default from one that names another program. When the editor is missing, only
        // our own is taken out.
        const bool ours = mimeApps.ReadString(DefaultsSection, ScriptFileMimeType, "") == ScriptDesktopEntry;
        // A bare name is searched for in PATH; a full path must be an executable file.
        if (QStandardPaths::findExecutable(rtl::ToQString(Editor)).isEmpty()) {
            // An editor that is not there (the stored default among them):
            // scripts open in the desktop's text editor.
            rtl::DeleteFile(entryFile);
            if (ours)
                mimeApps.DeleteKey(DefaultsSection, ScriptFileMimeType);
            // Falling back to the desktop's text editor is no failure, so the registry's result
            // stands alone.
            return ok;
        }
        WriteWhenChanged(entryFile, entry);
        // WriteWhenChanged gives false both for a failed write and for a file already current, so
        // the text is read back to tell them apart.
        ok = ok && ReadAll(entryFile) == entry;
        if (!ours)
            mimeApps.WriteString(DefaultsSection, ScriptFileMimeType, ScriptDesktopEntry);
    } catch (...) {
        return false;
    }
    return ok;
}

// Decides what an uninstall may remove and deletes nothing itself. The result either has a Refusal
// and no folders, or an InstallFolder with the data folders found in it. The recorded program must
// be the running one, so a copy started from elsewhere cannot remove the installation.
TUninstallPlan PlanUninstall(const TShellPlaces& Places)
{
    TUninstallPlan plan;
    const std::string program = RecordedProgram();
    // Only an absolute path of this system will do, since the folder to clear is cut from it.
    if (program.empty() || program.front() != '/') {
        plan.Refusal = "No installation of Kelvarn by its setup program is recorded, so this program has nothing it "
                       "may remove. Nothing was removed.";
        return plan;
    }
    std::error_code ec;
    // equivalent compares the files themselves, so a start through a link still matches. The
    // overload with ec reports a missing file as an error instead of throwing.
    if (Places.Executable.empty() || !std::filesystem::equivalent(Places.Executable, program, ec) || ec) {
        plan.Refusal = "This program (" + Places.Executable + ") is not the installed Kelvarn (" + program
                       + "). Start the uninstall of the installed program. Nothing was removed.";
        return plan;
    }
    // "/opt/kelvarn/kelvarn" gives "/opt/kelvarn". For a program directly under the root the last
    // slash is at 0, and the minimum of 1 keeps "/" instead of an empty path.
    const std::string folder = program.substr(0, std::max<size_t>(program.rfind('/'), 1));
    // The folder is a path of this system: a "\" in it is part of a name.
    rtl::SetLiteralPathRoot(folder);
    // The checks of the safe folder delete, as the removal will meet them.
    struct Restore {
        // Saved before the list is replaced below and put back on every way out, the refusals
        // included, so planning leaves the installation folders as they were.
        std::vector<std::string> Folders = InstallationFolders();
        ~Restore() { SetInstallationFolders(Folders); }
    } restore;
    SetInstallationFolders({folder});
    try {
        CheckDeletableFolder(folder);
        for (const char* name : DataFolderNames) {
            const std::string path = rtl::FindPathNoCase(folder + "/" + name);
            if (rtl::DirectoryExists(path)) {
                CheckDeletableFolder(path);
                // Keeps the name as spelled on disk, so the question shows the folder the user
                // knows.
                plan.DataFolders.push_back(path.substr(path.rfind('/') + 1));
            }
        }
    } catch (const rtl::Exception& e) {
        // Folders that passed before the failing check are dropped, so a refused plan lists
        // nothing to remove.
        plan.DataFolders.clear();
        plan.Refusal = e.Message + ". Nothing was removed.";
        return plan;
    }
    plan.InstallFolder = folder;
    return plan;
}

std::string UninstallQuestion(const TUninstallPlan& Plan)
{
    std::string folders;
    // Joins the names with commas, the first without one: "logs, scripts". With no data folder the
    // sentence about them is left out of the question.
    for (const std::string& name : Plan.DataFolders)
        folders += (folders.empty() ? "" : ", ") + name;
    return "This will completely remove Kelvarn from your computer. \n\r\n\r"
           "From the folder " + Plan.InstallFolder + " the program and its files are removed"
           + (folders.empty() ? std::string(".") : ", and these folders with everything in them: " + folders + ".")
           + "\n\r\n\rAre you sure you wish to continue?";
}

// Carries out a plan without looking at its Refusal, so the caller must have checked it, as
// RunUninstall does. An empty InstallFolder skips the program's files but not the menu entries,
// shortcuts and registry keys.
void UninstallFiles(const TShellPlaces& Places, const TUninstallPlan& Plan)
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
    // An empty folder is skipped; otherwise the path would start at the root.
    if (!quickLaunch.empty())
        Quietly([&] { rtl::DeleteFile(rtl::FindPathNoCase(quickLaunch + "/Launch Kelvarn IRC Client.lnk")); });
    Quietly([&] {
        RegistryDeleteValue(HKEY_LOCAL_MACHINE, AboutUrlsKey, "kelvarn");
        RegistryDeleteValue(HKEY_LOCAL_MACHINE, AboutUrlsKey, "irc");
    });
    if (!Places.DesktopFolder.empty())
        Quietly([&] { rtl::DeleteFile(rtl::FindPathNoCase(Places.DesktopFolder + "/" + DesktopShortcut)); });

    // Only the recorded installation's folder: a "-r" data root elsewhere
    // is never removed.
    const std::string folder = Plan.InstallFolder;
    if (!folder.empty()) {
        rtl::SetLiteralPathRoot(folder);
        // Set again because PlanUninstall put the previous list back when it returned. Here it
        // stays set.
        SetInstallationFolders({folder});
        for (const char* name : DataFolderNames) {
            const std::string path = rtl::FindPathNoCase(folder + "/" + name);
            if (rtl::DirectoryExists(path))
                Quietly([&] { DeleteFolder(path); });
        }
        for (const char* file : InstalledFileNames)
            Quietly([&] { rtl::DeleteFile(rtl::FindPathNoCase(folder + "/" + file)); });
    }

    // In order; the first failure skips the rest.
    const std::pair<rtl::HKEY, const char*> keys[] = {
        {HKEY_CLASSES_ROOT, ".irc"},
        {HKEY_CLASSES_ROOT, "irc"},
        {HKEY_CLASSES_ROOT, "ircfile"},
        {HKEY_CURRENT_USER, "Software\\Kelvarn"},
        {HKEY_LOCAL_MACHINE, UninstallRecordKey},
    };
    // The uninstall record comes last in the list, so a key that fails before it leaves the record
    // there, and PlanUninstall can still find the installation on another try.
    Quietly([&] {
        for (const auto& [root, key] : keys)
            if (!RegistryDeleteKey(root, key))
                break;
    });
    // The script type's class, and the keys reads at start-up made.
    Quietly([&] {
        // Read without creating the key, as the store's reads otherwise do.
        rtl::TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        // ".ops" goes only while it still points to "opsfile"; an extension another program has
        // taken over stays. The type is tested before the value is read as a string.
        const bool ours = reg.OpenKeyReadOnly("\\.ops") && reg.GetDataType("") == rtl::rdString
                          && reg.ReadString("") == "opsfile";
        reg.CloseKey();
        if (ours)
            RegistryDeleteKey(HKEY_CLASSES_ROOT, ".ops");
        RegistryDeleteKey(HKEY_CLASSES_ROOT, "opsfile");
        // Clears listed keys that are still there but empty, and then the parents this leaves
        // empty.
        for (const auto& [root, key] : keys)
            RemoveEmptyKeys(root, key);
        RemoveEmptyKeys(HKEY_LOCAL_MACHINE, MircUninstallKey);
        RemoveEmptyKeys(HKEY_LOCAL_MACHINE, AboutUrlsKey);
    });
}

// Plans, asks and removes, in that order. Plan is filled in either way: after false, a Refusal in
// it says why, and an empty one means that the user declined or that there was no AskYes to call.
// True means the removal ran, not that each step succeeded.
bool RunUninstall(const TShellPlaces& Places, const std::function<bool(const std::string& Question)>& AskYes,
                  TUninstallPlan& Plan)
{
    Plan = PlanUninstall(Places);
    if (!Plan.Refusal.empty() || !AskYes || !AskYes(UninstallQuestion(Plan)))
        return false;
    UninstallFiles(Places, Plan);
    return true;
}
