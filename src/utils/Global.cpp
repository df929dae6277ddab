/*
 * Works out where the program keeps its data and holds the resulting paths in globals.
 * InitDataFolders picks the root through DataRootFor, derives the other paths from it, creates the
 * folders and registers the ones DeleteFolder may work in. It has to run before ReadGlobalIni can
 * find stored settings and before WriteGlobalIni, since both use GlobalIniFile. Folder paths set
 * here end in "/", so a name can be appended directly.
 */
#include "utils/Global.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "utils/ExtFuncs.h"

std::string BaseFolder;
std::string ProfilesFolder;
std::string ScriptsFolder;
std::string LogsFolder;
std::string DownloadsFolder;
std::string PluginsFolder;
std::string GlobalIniFile;
std::string HelpFile;

namespace {

// Path and a trailing "/" (a "\" stays as it is).
std::string WithSlash(const std::string& path)
{
    // An empty path must stay empty, since adding "/" would turn it into the file system root.
    return path.empty() || path.back() == '/' ? path : path + "/";
}

std::string ExecutableFolder()
{
    // applicationDirPath needs the application object; the empty result sends DefaultDataRoot to
    // the user's data folder.
    if (!QCoreApplication::instance())
        return "";
    return WithSlash(rtl::FromQString(QCoreApplication::applicationDirPath()));
}

// The root without "-r": the executable's folder when the program may
// write there, else the user's data folder.
std::string DefaultDataRoot()
{
    const std::string exe = ExecutableFolder();
    if (!exe.empty() && QFileInfo(rtl::ToQString(exe)).isWritable())
        return exe;
    return WithSlash(rtl::FromQString(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
                     "/Kelvarn");
}

void MakeFolder(const std::string& folder)
{
    if (!folder.empty() && !rtl::DirectoryExists(folder))
        rtl::ForceDirectories(folder); // a folder that cannot be made is not reported
}

} // namespace

void ReadGlobalIni(const std::string& Section, const std::string& Key, const std::string& Default,
                   std::string& Value)
{
    Value = Default;
    if (GlobalIniFile.empty() || !rtl::FileExists(GlobalIniFile))
        return;
    rtl::TIniFile ini(GlobalIniFile);
    Value = ini.ReadString(Section, Key, Default);
}

void WriteGlobalIni(const std::string& Section, const std::string& Key, const std::string& Value)
{
    rtl::TIniFile ini(GlobalIniFile);
    ini.WriteString(Section, Key, Value);
}

std::string DataRootFor(const std::vector<std::string>& Params)
{
    std::string root;
    GetSwitchValue("r", root, Params);
    // A path of this system, taken as given: a "\" in it is part of a name.
    if (!root.empty()) {
        // Made absolute now, so a later change of the current folder has no effect: "-r ../kv"
        // started in /home/u/x gives "/home/u/kv/".
        root = WithSlash(rtl::FromQString(QDir::cleanPath(QDir::current().absoluteFilePath(rtl::ToQString(root)))));
        // A folder that already exists counts as success; when it cannot be made, the default root
        // is used instead.
        if (!QDir().mkpath(rtl::ToQString(root)))
            root.clear();
    }
    if (root.empty())
        root = DefaultDataRoot();
    rtl::SetLiteralPathRoot(root);
    return root;
}

void InitDataFolders(const std::vector<std::string>& Params, const TProfileFolders* Profile)
{
    BaseFolder = DataRootFor(Params);
    ProfilesFolder = BaseFolder + "Profiles/";
    ScriptsFolder = BaseFolder + "Scripts/";
    LogsFolder = BaseFolder + "Logs/";
    DownloadsFolder = BaseFolder + "Downloads/";
    if (Profile) {
        // An empty setting keeps the default folder.
        if (!Profile->LogsPath.empty())
            LogsFolder = WithSlash(rtl::NormalizePath(Profile->LogsPath));
        if (!Profile->DownloadsPath.empty())
            DownloadsFolder = WithSlash(rtl::NormalizePath(Profile->DownloadsPath));
    }
    PluginsFolder = BaseFolder + "Plugins/";
    GlobalIniFile = BaseFolder + "Kelvarn.ini";
    if (QCoreApplication::instance())
        HelpFile = rtl::ChangeFileExt(rtl::FromQString(QCoreApplication::applicationFilePath()), ".html");

    MakeFolder(ScriptsFolder);
    MakeFolder(DownloadsFolder);
    MakeFolder(PluginsFolder);
    // Without a Profile the default log folder is named but not created.
    if (Profile)
        MakeFolder(LogsFolder);
    MakeFolder(ProfilesFolder);

    std::vector<std::string> install{rtl::ExcludeTrailingPathDelimiter(BaseFolder)};
    const std::string exe = ExecutableFolder();
    // Both carry the trailing "/", so a program folder that also serves as the root is listed
    // once.
    if (!exe.empty() && exe != BaseFolder)
        install.push_back(rtl::ExcludeTrailingPathDelimiter(exe));
    // Log or download folders that a profile places outside these are not listed, so DeleteFolder
    // refuses them.
    SetInstallationFolders(install);
}

std::vector<std::string> OwnLibraryFolders()
{
    std::vector<std::string> folders;
    // Both are empty until InitDataFolders has run, and then nothing is returned.
    for (const std::string* f : {&PluginsFolder, &ScriptsFolder})
        if (!f->empty())
            folders.push_back(*f);
    return folders;
}
