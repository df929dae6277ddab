// Library names as scripts write them, the built-in Windows modules and
// the folders a library may come from.
#include "platform/DynamicLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/WindowsRoutines.h"

namespace {

// The order of the names counts in the comparison. "Tools.DLL" loses its ending whatever its case,
// gives the name with "lib" before the bare one, then both again in lower case. "x.dll" is lower
// case already, so it gives two names, and ".dll" has nothing before the ending and stays as it
// is.
TEST(DynamicLibrary, WindowsNamesStandForSharedObjects)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Files;
    };
    const Case cases[] = {
        {"x.dll", {"libx.so", "x.so"}},
        {"Tools.DLL", {"libTools.so", "Tools.so", "libtools.so", "tools.so"}},
        {"libc.so.6", {"libc.so.6"}},
        {"plain", {"plain"}},
        {".dll", {".dll"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::LibraryFileNames(c.Name), c.Files) << c.Name;
}

TEST(DynamicLibrary, BuiltInModulesLoadNoLibrary)
{
    const char* const names[] = {"user32.dll", "USER32.DLL", "user32", "Kernel32.dll"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string reason;
        const auto module = platform::LoadModule(name, {}, reason);
        ASSERT_TRUE(module) << reason;
        EXPECT_TRUE(module->IsBuiltin());
        // The first pointer is still held here, so equal addresses mean one shared module and not
        // a new one in the same place.
        EXPECT_EQ(module.get(), platform::LoadModule(name, {}, reason).get());
    }
    std::string reason;
    const auto user32 = platform::LoadModule("user32.dll", {}, reason);
    // Module names ignore case but routine names do not, and a module answers only for its own
    // routines: GetLastError is not found in user32.
    EXPECT_NE(user32->Symbol("MessageBoxA"), nullptr);
    EXPECT_EQ(user32->Symbol("messageboxa"), nullptr);
    EXPECT_EQ(user32->Symbol("GetLastError"), nullptr);
    EXPECT_EQ(platform::FindBuiltinModule("gdi32.dll"), nullptr);
    // A path is never a built-in module.
    EXPECT_EQ(platform::LoadModule("/tmp/user32.dll", {}, reason), nullptr);
}

TEST(DynamicLibrary, LinksAreFollowedBeforeTheFolderCheck)
{
    QTemporaryDir own, outside;
    ASSERT_TRUE(own.isValid() && outside.isValid());
    QFile file(outside.filePath("libaway.so"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The link lies in the own folder but leads out of it, while the copy below is a real file
    // inside.
    ASSERT_TRUE(QFile::link(outside.filePath("libaway.so"), own.filePath("liblinked.so")));
    ASSERT_TRUE(QFile::copy(outside.filePath("libaway.so"), own.filePath("libhere.so")));
    const std::vector<std::string> folders = {own.path().toStdString()};
    EXPECT_TRUE(platform::PathInFolders(own.filePath("libhere.so").toStdString(), folders));
    EXPECT_FALSE(platform::PathInFolders(own.filePath("liblinked.so").toStdString(), folders));
    // A path that does not exist is in no folder, even when its text begins with one.
    EXPECT_FALSE(platform::PathInFolders(own.filePath("missing.so").toStdString(), folders));
    // A folder whose name only begins like the own one is another folder.
    ASSERT_TRUE(QDir(outside.path()).mkdir("lib") && QDir(outside.path()).mkdir("lib2"));
    ASSERT_TRUE(QFile::copy(outside.filePath("libaway.so"), outside.filePath("lib2/libx.so")));
    const std::vector<std::string> lib = {outside.filePath("lib").toStdString()};
    // Comparing the bare texts would pass this, since "lib2/libx.so" begins with "lib".
    EXPECT_FALSE(platform::PathInFolders(outside.filePath("lib2/libx.so").toStdString(), lib));
    const std::vector<std::string> lib2 = {outside.filePath("lib2").toStdString()};
    // The ".." is resolved before the comparison, so the way through lib still ends in lib2.
    EXPECT_TRUE(platform::PathInFolders(outside.filePath("lib/../lib2/libx.so").toStdString(), lib2));

    // A file that is no library is refused by the loader, with its reason.
    std::string reason;
    // "here.dll" stands for libhere.so, which lies in the own folder and so passes the folder
    // check; being an empty file, it then fails to load.
    EXPECT_EQ(platform::LoadModule("here.dll", folders, reason), nullptr);
    EXPECT_FALSE(reason.empty());
}

TEST(DynamicLibrary, ModuleHandlesAreNeverReused)
{
    std::string reason;
    const auto module = platform::LoadModule("kernel32.dll", {}, reason);
    const int32_t a = platform::ModuleToHandle(module);
    // Released before the second request, so that a number given out again would show as b equal
    // to a.
    platform::ReleaseModuleHandle(a);
    const int32_t b = platform::ModuleToHandle(module);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
    // The old handle must lead nowhere, even though the same module is registered again under b.
    EXPECT_EQ(platform::HandleToModule(a), nullptr);
    EXPECT_EQ(platform::HandleToModule(b), module);
    // 0 stands for no module, which is why real handles have to be above it.
    EXPECT_EQ(platform::ModuleToHandle(nullptr), 0);
    platform::ReleaseModuleHandle(b);
}

} // namespace
