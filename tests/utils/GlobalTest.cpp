// The data root from the command line, the folders made below it, and the
// global INI file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"

namespace {

TEST(DataFolders, RootFromTheCommandLine)
{
    QTemporaryDir dir;
    const std::string a = dir.filePath("a").toStdString();
    const std::string b = dir.filePath("b/c").toStdString();
    const std::string exe = QCoreApplication::applicationDirPath().toStdString() + "/";
    struct Case {
        std::vector<std::string> Params;
        std::string Root;
    };
    for (const Case& c : std::vector<Case>{{{"-r", a}, a + "/"},
                                           {{"/R", a + "/"}, a + "/"},
                                           {{"--r", a, "-r", b}, b + "/"},
                                           {{"-r"}, exe},
                                           {{}, exe}}) {
        SCOPED_TRACE(c.Params.empty() ? std::string("(none)") : c.Params.back());
        EXPECT_EQ(DataRootFor(c.Params), c.Root);
    }
    EXPECT_TRUE(rtl::DirectoryExists(b)); // made with its parents
}

TEST(DataFolders, FirstPassMakesAllButLogsAndRegistersTheRoot)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    InitDataFolders({"-r", root});
    EXPECT_EQ(BaseFolder, root);
    EXPECT_EQ(GlobalIniFile, root + "Kelvarn.ini");
    for (const char* f : {"Profiles", "Scripts", "Downloads", "Plugins"})
        EXPECT_TRUE(QDir(dir.filePath(f)).exists()) << f;
    EXPECT_FALSE(QDir(dir.filePath("Logs")).exists());
    EXPECT_EQ(InstallationFolders().front(), dir.path().toStdString());

    // The second pass, with the profile's folders.
    const TProfileFolders folders{dir.filePath("mylogs").toStdString(), ""};
    InitDataFolders({"-r", root}, &folders);
    EXPECT_EQ(LogsFolder, dir.filePath("mylogs").toStdString() + "/");
    EXPECT_EQ(DownloadsFolder, root + "Downloads/");
    EXPECT_TRUE(QDir(dir.filePath("mylogs")).exists());
}

// A "\" in the folder given on the command line is part of its name; the
// folders and files below it land in it, not in nested folders.
TEST(DataFolders, ABackslashInTheRootIsPartOfItsName)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("my\\data");
    const std::string root = dir.filePath(name).toStdString();
    InitDataFolders({"-r", root});
    EXPECT_EQ(BaseFolder, root + "/");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{name});
    for (const char* f : {"Profiles", "Scripts", "Downloads", "Plugins"})
        EXPECT_TRUE(QDir(dir.filePath(name + "/" + f)).exists()) << f;
    WriteGlobalIni("Defaults", "Profile", "work");
    EXPECT_TRUE(QFile::exists(dir.filePath(name + "/Kelvarn.ini")));
    std::string value;
    ReadGlobalIni("Defaults", "Profile", "", value);
    EXPECT_EQ(value, "work");

    // A stored folder below it still reads "\" as "/".
    const TProfileFolders folders{root + "\\logs\\old", ""};
    InitDataFolders({"-r", root}, &folders);
    EXPECT_EQ(LogsFolder, root + "/logs/old/");
    EXPECT_TRUE(QDir(dir.filePath(name + "/logs/old")).exists());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{name});
    rtl::SetLiteralPathRoot("");
}

TEST(DataFolders, GlobalIniIsMadeOnlyByAWrite)
{
    QTemporaryDir dir;
    InitDataFolders({"-r", dir.path().toStdString()});
    std::string value = "x";
    ReadGlobalIni("startup", "firstrun", "1", value);
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(GlobalIniFile)));
    WriteGlobalIni("Defaults", "Profile", "work");
    ReadGlobalIni("defaults", "PROFILE", "", value);
    EXPECT_EQ(value, "work");
}

} // namespace
