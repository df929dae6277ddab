/*
 * Drives the registry classes against a real text store: keys are opened or created, values are
 * written and read back by type, and the file's text, mode and number of replacements are checked.
 * Tests that use the store named by KELVARN_REGISTRY keep to subkeys of their own under
 * Software\KvTest, while the default-path test unsets that variable for its scope. Wrongly typed
 * reads and refused writes surface as ERegistryException, whose wording is compared; opening,
 * deleting and existence checks answer with a Boolean instead.
 */
#include "support/TestFiles.h"
#include "rtl/Registry.h"

#include "rtl/IniFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/TestEnvironment.h"

using namespace rtl;

namespace {

using kvtest::ModeOf;
using kvtest::ReadBytes;

using Lines = std::vector<std::string>;

// Runs the callable and gives back the message of the ERegistryException it throws, so a test can
// compare the exact wording.
template <class F>
std::string RegistryError(F&& f)
{
    return kvtest::MessageOf<ERegistryException>(std::forward<F>(f));
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied into a string first, because setenv and unsetenv may invalidate
        // the pointer from getenv. had_ tells a variable that was unset from one set to empty
        // text.
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Objects for the same variable may nest: locals are destroyed in reverse order, so the inner
    // one puts back the outer one's value before the outer one restores the original.
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept and the destructor reads it again, so the name must outlive the
    // object; the tests pass literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

} // namespace

TEST(TRegistry, UsesTheStoreKelvarnRegistryNames)
{
    // A null must stop the test here, since the comparison and the file read below need a real
    // path.
    const char* named = std::getenv("KELVARN_REGISTRY");
    ASSERT_NE(named, nullptr);
    TRegistry reg;
    EXPECT_EQ(reg.StoreFileName(), named);
    ASSERT_TRUE(reg.OpenKey("\\Software\\KvTest\\Store", true));
    reg.WriteString("Probe", "here");
    // Read while reg is still alive: the write must have reached the file by now and not wait for
    // the destructor.
    const std::string text = ReadBytes(named);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\KvTest\\Store]\nProbe=sz:here\n"), std::string::npos)
        << text;
    EXPECT_EQ(ModeOf(named), 0600);
}

TEST(TRegistry, WritesAreSeenAtOnceByAnotherObject)
{
    // Both objects live to the end of the test, so the reader must see the later change to Nick
    // without reopening its key.
    TRegistry writer, reader;
    ASSERT_TRUE(writer.OpenKey("\\Software\\KvTest\\Shared", true));
    writer.WriteString("Nick", "Bob");
    writer.WriteInteger("Port", 6667);
    writer.WriteBool("Invisible", true);
    writer.WriteExpandString("Path", "%HOME%/logs");

    ASSERT_TRUE(reader.OpenKey("software/KVTEST/shared", false)); // case and "/" do not matter
    // The path keeps the caller's letter case, although the key was created as
    // Software\KvTest\Shared; just the slashes are turned.
    EXPECT_EQ(reader.CurrentPath(), "software\\KVTEST\\shared");
    EXPECT_EQ(reader.ReadString("nick"), "Bob");
    EXPECT_EQ(reader.ReadInteger("PORT"), 6667);
    EXPECT_TRUE(reader.ReadBool("Invisible"));
    // The reference to HOME stays as text: reading does not expand it.
    EXPECT_EQ(reader.ReadString("Path"), "%HOME%/logs");
    EXPECT_EQ(reader.GetDataType("Path"), rdExpandString);
    EXPECT_EQ(reader.GetDataType("Port"), rdInteger);
    // A string's size counts its closing zero, so "Bob" gives 3 + 1 = 4. The integer takes 4 bytes
    // whatever its value, and -1 means there is no such value.
    EXPECT_EQ(reader.GetDataSize("Nick"), 4);
    EXPECT_EQ(reader.GetDataSize("Port"), 4);
    EXPECT_EQ(reader.GetDataSize("Missing"), -1);

    writer.WriteString("Nick", "Carol");
    EXPECT_EQ(reader.ReadString("Nick"), "Carol");
}

TEST(TRegistry, MissingValuesAndWrongTypes)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\KvTest\\Types", true));
    reg.WriteString("Text", "12");
    reg.WriteInteger("Number", -1);

    // A missing string reads as empty without an error, so ValueExists is needed to tell it from a
    // stored empty one. A missing integer has no such neutral result and throws.
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_FALSE(reg.ValueExists("Missing"));
    EXPECT_EQ(RegistryError([&] { reg.ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
    // The stored type decides, not the content: the text "12" is not converted to a number, nor
    // the number to text or to a float.
    EXPECT_EQ(RegistryError([&] { reg.ReadInteger("Text"); }), "Invalid data type for 'Text'");
    EXPECT_EQ(RegistryError([&] { reg.ReadString("Number"); }), "Invalid data type for 'Number'");
    EXPECT_EQ(RegistryError([&] { reg.ReadFloat("Number"); }), "Invalid data type for 'Number'");
    EXPECT_EQ(reg.ReadInteger("Number"), -1);

    TRegistry closed;
    EXPECT_EQ(closed.ReadString("Text"), ""); // no key open
    EXPECT_EQ(RegistryError([&] { closed.WriteString("Text", "x"); }), "Failed to set data for 'Text'");
}

TEST(TRegistry, NamesAndValuesOfAnyBytesRoundTripThroughTheFile)
{
    // Each text serves as a value name and as part of the data. They hold what a line-based file
    // could misread: an empty name, "=", a leading "[" or ";", line breaks, outer spaces and a
    // byte that is not valid UTF-8. "50%25" must come back as it is and not as "50%".
    const Lines texts = {"",          "@",           "a=b",           " spaced ", "[x",  ";c", "100%",
                         "50%25",     "line\r\nbreak", "tab\there",   "\"q\"",    "a\\b", "\xC3\xA9\xFF",
                         "trailing "};
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\KvTest\\Bytes", true));
        for (const std::string& t : texts)
            reg.WriteString(t, "value of " + t);
        // A relative path, so this key is created under Bytes, with brackets, equals sign and
        // trailing space in its name.
        ASSERT_TRUE(reg.OpenKey("Sub [x] = y ", true));
    }
    // No TRegistry is alive: the next one reads the store from disk.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\KvTest\\Bytes", false));
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(reg.ReadString(t), "value of " + t);
    }
    TStringList names;
    reg.GetValueNames(names);
    // An equal count shows that no two names were merged; the empty name and "@" in particular
    // stay two values.
    ASSERT_EQ(names.Count(), int(texts.size()));
    EXPECT_EQ(names[0], "");
    EXPECT_EQ(names[1], "@");
    EXPECT_EQ(names[8], "line\r\nbreak");
    // The same list is passed again, and its value names must be replaced, not added to.
    reg.GetKeyNames(names);
    EXPECT_EQ(kvtest::Entries(names), (Lines{"Sub [x] = y "}));
    EXPECT_TRUE(reg.KeyExists("sub [X] = Y "));
}

TEST(TRegistry, KeysOpenCreateAndNest)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software\\KvTest\\Tree\\Missing", false));
    // A handle of 0 means that no key is open; a failed OpenKey on a new object leaves it so.
    EXPECT_EQ(reg.CurrentKey(), 0u);
    ASSERT_TRUE(reg.CreateKey("\\Software\\KvTest\\Tree\\A\\B\\C")); // parents too
    EXPECT_EQ(reg.CurrentKey(), 0u);                                  // CreateKey opens nothing
    ASSERT_TRUE(reg.OpenKey("\\Software\\KvTest\\Tree", false));
    EXPECT_NE(reg.CurrentKey(), 0u);
    EXPECT_TRUE(reg.KeyExists("A"));
    EXPECT_TRUE(reg.KeyExists("a\\b"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\KvTest\\Tree\\A\\B\\C"));
    // B lies under A, and a lookup relative to Tree does not search deeper levels.
    EXPECT_FALSE(reg.KeyExists("B"));
    ASSERT_TRUE(reg.OpenKey("a", false)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\KvTest\\Tree\\a");
    // The open key is Tree\a by now, so Z is created beside B, which is why both are listed
    // further down.
    ASSERT_TRUE(reg.OpenKey("Z/Y", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\KvTest\\Tree\\a\\Z\\Y");
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");

    ASSERT_TRUE(reg.OpenKey("\\Software\\KvTest\\Tree\\A", false));
    EXPECT_TRUE(reg.HasSubKeys());
    TStringList keys;
    reg.GetKeyNames(keys);
    EXPECT_EQ(kvtest::Entries(keys), (Lines{"B", "Z"}));

    // The same path under another root is another key.
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.CurrentKey(), 0u); // changing the root closes the key
    // The path is absolute, so the answer depends on the root alone and not on the key that was
    // just closed.
    EXPECT_FALSE(reg.KeyExists("\\Software\\KvTest\\Tree\\A"));
}

TEST(TRegistry, DeleteKeyRemovesTheWholeSubtreeOnly)
{
    TRegistry reg;
    // A2 shares its first letter with A but is a sibling. Deleting by text prefix instead of by
    // whole path parts would take it along with A.
    for (const char* key : {"\\Software\\KvTest\\Del\\A\\B\\C", "\\Software\\KvTest\\Del\\A\\B2",
                            "\\Software\\KvTest\\Del\\A2"}) {
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString("v", key);
    }
    ASSERT_TRUE(reg.OpenKey("\\Software\\KvTest\\Del", false));
    EXPECT_TRUE(reg.DeleteKey("a"));
    EXPECT_FALSE(reg.DeleteKey("A"));
    EXPECT_FALSE(reg.KeyExists("A"));
    EXPECT_FALSE(reg.KeyExists("A\\B\\C"));
    EXPECT_TRUE(reg.KeyExists("A2"));
    TStringList keys;
    reg.GetKeyNames(keys);
    EXPECT_EQ(kvtest::Entries(keys), (Lines{"A2"}));
    // The backslash after A keeps A2 from matching, so this finds just remains of the deleted
    // subtree in the file.
    EXPECT_EQ(ReadBytes(reg.StoreFileName()).find("Del\\A\\"), std::string::npos);
    EXPECT_FALSE(reg.DeleteKey("\\")); // never the root

    // A key deleted by another object takes no more writes.
    TRegistry other;
    ASSERT_TRUE(other.OpenKey("\\Software\\KvTest\\Del\\A2", false));
    ASSERT_TRUE(reg.DeleteKey("A2"));
    // The other object still has A2 open, yet its write must fail and must not bring the key back,
    // as the next check confirms.
    EXPECT_EQ(RegistryError([&] { other.WriteString("v", "x"); }), "Failed to set data for 'v'");
    EXPECT_FALSE(reg.KeyExists("A2"));
}

TEST(TRegistry, ValuesDeleteReadOnlyAndBinary)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\KvTest\\Values", true));
    reg.WriteString("", "default");
    reg.WriteString("b", "2");
    reg.WriteString("a", "1");
    TStringList names;
    reg.GetValueNames(names);
    // Names come in the order of writing, not sorted: b stays before a.
    EXPECT_EQ(kvtest::Entries(names), (Lines{"", "b", "a"}));
    EXPECT_EQ(reg.ReadString(""), "default");
    EXPECT_TRUE(reg.DeleteValue("B"));
    EXPECT_FALSE(reg.DeleteValue("B"));
    EXPECT_FALSE(reg.ValueExists("b"));

    // The zero byte means the length must come from the size argument, and the newline must not
    // split the stored line.
    const unsigned char blob[] = {0, 1, 0xFE, 0xFF, '%', '\n'};
    reg.WriteBinaryData("Blob", blob, sizeof blob);
    unsigned char back[16] = {};
    EXPECT_EQ(reg.ReadBinaryData("Blob", back, sizeof back), int(sizeof blob));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), sizeof blob),
              std::string(reinterpret_cast<const char*>(blob), sizeof blob));
    // Six bytes do not fit into two: the read fails with the type error instead of cutting the
    // data short. A missing value gives 0 bytes and no error.
    EXPECT_EQ(RegistryError([&] { reg.ReadBinaryData("Blob", back, 2); }), "Invalid data type for 'Blob'");
    EXPECT_EQ(reg.ReadBinaryData("Nothing", back, 2), 0);
    reg.WriteFloat("Float", 2.75);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Float"), 2.75);
    reg.WriteDateTime("When", 45000.5);
    EXPECT_DOUBLE_EQ(reg.ReadDateTime("When"), 45000.5);
    EXPECT_EQ(reg.GetDataType("When"), rdBinary);

    TRegistry ro;
    ASSERT_TRUE(ro.OpenKeyReadOnly("\\Software\\KvTest\\Values"));
    EXPECT_EQ(ro.ReadString("a"), "1");
    // A read-only key reports a refused write by an exception but a refused delete by false.
    EXPECT_EQ(RegistryError([&] { ro.WriteString("a", "x"); }), "Failed to set data for 'a'");
    EXPECT_FALSE(ro.DeleteValue("a"));
    EXPECT_FALSE(ro.OpenKeyReadOnly("\\Software\\KvTest\\NoSuchKey"));
}

TEST(TRegistry, DefaultStoreIsUnderXdgConfigAndIsCreatedPrivate)
{
    QTemporaryDir dir(kvtest::TestHome() + "/reg-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const std::string config = dir.path().toStdString() + "/config";
    {
        ScopedEnv noName("KELVARN_REGISTRY", nullptr);
        ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
        EXPECT_EQ(TRegistry::DefaultStoreFileName(), config + "/Kelvarn/registry.ini");
        ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(TRegistry::DefaultStoreFileName(), std::string(std::getenv("HOME")) + "/.config/Kelvarn/registry.ini");
    }
    // The block above has put the outer values back on leaving, so both variables are set again
    // for the rest of the test.
    ScopedEnv noName("KELVARN_REGISTRY", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software\\Kelvarn", false));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(config))); // reading makes nothing
    ASSERT_TRUE(reg.OpenKey("\\Software\\Kelvarn", true));
    reg.WriteInteger("Runs", 1);
    EXPECT_EQ(ModeOf(config), 0700);
    EXPECT_EQ(ModeOf(config + "/Kelvarn"), 0700);
    EXPECT_EQ(ModeOf(config + "/Kelvarn/registry.ini"), 0600);
    // This is the whole file: the parent Software gets a header of its own though it has no
    // values, and 1 is written as eight hex digits.
    EXPECT_EQ(ReadBytes(config + "/Kelvarn/registry.ini"),
              "[HKEY_CURRENT_USER\\Software]\n[HKEY_CURRENT_USER\\Software\\Kelvarn]\nRuns=dword:00000001\n");
}

namespace {
// Keeps its value between tests, so it is set to 0 before counting.
int StoreReplaces = 0;
void CountStoreReplaces(const std::string&, const std::string&) { ++StoreReplaces; }
} // namespace

TEST(TRegistry, CreatingADeepKeyWritesTheStoreOnce)
{
    TRegistry reg;
    // The hook is in place for the one call and removed before ASSERT_TRUE, which leaves the test
    // on failure and would otherwise keep it counting in later tests.
    detail::IniBeforeRename = CountStoreReplaces;
    StoreReplaces = 0;
    const bool created = reg.CreateKey("\\Software\\KvTest\\Deep\\A\\B\\C\\D");
    detail::IniBeforeRename = nullptr;
    ASSERT_TRUE(created);
    // The path runs through Deep, A, B, C and D, yet the file is replaced once and not once for
    // each level.
    EXPECT_EQ(StoreReplaces, 1);
    EXPECT_TRUE(reg.KeyExists("\\Software\\KvTest\\Deep\\A\\B\\C\\D"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\KvTest\\Deep\\A"));
}
