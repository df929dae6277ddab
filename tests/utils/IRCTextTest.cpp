#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "support/RecordingOutput.h"
#include "platform/Colors.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "utils/IRCText.h"

using platform::RGB;

namespace {

using kvtest::Entries;

const std::string C3(1, '\x03');
const std::string C4(1, '\x04');

// Replaces the application palette for one test and puts the old one back.
class PaletteOverride {
public:
    explicit PaletteOverride(const QPalette& palette) : saved_(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~PaletteOverride() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

} // namespace

TEST(IRCText, PaletteValuesAndTheirCodes)
{
    struct Case {
        int R, G, B;
    };
    const Case palette[16] = {
        {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x80}, {0x00, 0x80, 0x00},
        {0xFF, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x80, 0x00, 0x80}, {0xFF, 0x80, 0x00},
        {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x80, 0x80}, {0x00, 0xFF, 0xFF},
        {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x80, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    };
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const TColor color = RGB(palette[i].R, palette[i].G, palette[i].B);
        EXPECT_EQ(IRCPalette[i], color);
        EXPECT_EQ(PaletteIndexOf(color), i);
        EXPECT_EQ(ColorSpecToColor(std::to_string(i)), color);
        std::string code;
        ColorToCode(color, code);
        EXPECT_EQ(code, C3 + std::to_string(i));
        char c = 0;
        ColorCodeCharFor(color, c);
        EXPECT_EQ(c, '\x03');
    }
    // Red sits in the lowest byte.
    EXPECT_EQ(IRCPalette[4], platform::clRed);
    EXPECT_EQ(IRCPalette[12], platform::clBlue);
}

TEST(IRCText, HexToInt)
{
    struct Case {
        const char* S;
        int Value;
    };
    const std::vector<Case> good = {
        {"", 0},          {"0", 0},           {"F", 15},
        {"10", 16},       {"FF", 255},        {"00FF00", 0x00FF00},
        {"ABCDEF", 0xABCDEF}, {"7FFFFFFF", 0x7FFFFFFF},
    };
    for (const Case& c : good) {
        SCOPED_TRACE(c.S);
        EXPECT_EQ(HexToInt(c.S), c.Value);
    }
    for (const char* bad : {"ff", "aB", "G", "0x10", "$10", " 1", "1 ", "-1", "#FF"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(HexToInt(bad), rtl::EConvertError);
    }
}

TEST(IRCText, ColorSpecToColor)
{
    struct Case {
        const char* Spec;
        TColor Color;
    };
    const std::vector<Case> cases = {
        {"4", RGB(0xFF, 0x00, 0x00)},
        {"0", RGB(0xFF, 0xFF, 0xFF)},
        {"15", RGB(0xC0, 0xC0, 0xC0)},
        {"#FF8000", RGB(0xFF, 0x80, 0x00)},
        {"FF8000", RGB(0xFF, 0x80, 0x00)},
        {"#ff8000", RGB(0xFF, 0x80, 0x00)},
        {"fF80a0", RGB(0xFF, 0x80, 0xA0)},
        // Only 0..15 is a palette number: a larger integer is read as RRGGBB.
        {"123456", RGB(0x12, 0x34, 0x56)},
        {"000016", RGB(0x00, 0x00, 0x16)},
        // An integer from 0 to 15 is a palette number whatever its digits.
        {"000012", RGB(0x00, 0x00, 0xFF)},
        // Only the first six characters count.
        {"#1234567", RGB(0x12, 0x34, 0x56)},
        {"ABCDEF,000000", RGB(0xAB, 0xCD, 0xEF)},
        // The empty spec and specs that name no colour give the window text colour.
        {"", platform::clWindowText},
        {"16", platform::clWindowText},
        {"#", platform::clWindowText},
        {"#4", platform::clWindowText},
        {"12345", platform::clWindowText},
        {"#FF80", platform::clWindowText},
        {"12345G", platform::clWindowText},
        {"red", platform::clWindowText},
        {" 4", IRCPalette[4]}, // the integer conversion skips leading blanks,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Spec);
        EXPECT_EQ(ColorSpecToColor(c.Spec), c.Color);
    }
}

TEST(IRCText, MakeColorCodeAndItsCharacter)
{
    struct Case {
        const char* Spec;
        std::string Code;
    };
    const std::vector<Case> cases = {
        {"12", C3 + "12"},          {"0", C3 + "0"},           {"15", C3 + "15"},
        {"00FF00", C4 + "00FF00"},  {"#00ff00", C4 + "#00ff00"}, {"16", C4 + "16"},
        {"", C4},                   {"-1", C4 + "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Spec);
        std::string code = "old";
        MakeColorCode(c.Spec, code);
        EXPECT_EQ(code, c.Code);
        char ch = 0;
        ColorCodeCharForSpec(c.Spec, ch);
        EXPECT_EQ(ch, c.Code[0]);
    }
}

TEST(IRCText, ColorToCodeOutsideThePalette)
{
    struct Case {
        TColor Color;
        std::string Code;
    };
    const std::vector<Case> cases = {
        {RGB(0xFF, 0x80, 0x00), C3 + "7"},
        {RGB(1, 2, 3), C4 + "010203"},
        // Upper-case digits, red first.
        {RGB(0xAB, 0xCD, 0xEF), C4 + "ABCDEF"},
        {RGB(0xFF, 0xFF, 0xFE), C4 + "FFFFFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        std::string code;
        ColorToCode(c.Color, code);
        EXPECT_EQ(code, c.Code);
        char ch = 0;
        ColorCodeCharFor(c.Color, ch);
        EXPECT_EQ(ch, c.Code[0]);
    }
}

TEST(IRCText, ColorToCodeResolvesASystemColour)
{
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Active, QPalette::Text, QColor(0x12, 0x34, 0x56));
    palette.setColor(QPalette::Active, QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
    PaletteOverride override(palette);

    std::string code;
    ColorToCode(platform::clWindowText, code);
    EXPECT_EQ(code, C4 + "123456");
    // A system colour is never a palette entry, even when it resolves to one.
    ColorToCode(platform::clWindow, code);
    EXPECT_EQ(code, C4 + "FFFFFF");
    char ch = 0;
    ColorCodeCharFor(platform::clWindow, ch);
    EXPECT_EQ(ch, '\x04');
}

TEST(IRCText, TrimNonPrintable)
{
    struct Case {
        std::string S;
        std::string Result;
    };
    const std::vector<Case> cases = {
        {"\x01VERSION\x01", "VERSION"},
        {"   ", ""},
        {"", ""},
        {"\t\r\n\x01", ""},
        {"\x02" "bold ", "\x02" "bold"},
        {"  \x03" "4red\x0f  ", "\x03" "4red"},
        // Attribute codes at the end go with the blanks...
        {"text\x02\x1f\x0f", "text"},
        // ...but never the first character kept.
        {" \x1f ", "\x1f"},
        {"\x01\x02\x01", "\x02"},
        // Other control characters are not kept at the start.
        {"\x05\x16x", "x"},
        {" a b ", "a b"},
        // Bytes from 128 up are text.
        {"\xc3\xa9t\xc3\xa9 ", "\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.S));
        std::string result = "old";
        TrimNonPrintable(c.S, result);
        EXPECT_EQ(result, c.Result);
    }
}

TEST(IRCText, SplitQuoted)
{
    struct Case {
        std::string S;
        char Sep;
        std::vector<std::string> Fields;
    };
    const std::vector<Case> cases = {
        {"DCC SEND \"my file.txt\" 3232235777 1024", ' ',
         {"DCC", "SEND", "my file.txt", "3232235777", "1024"}},
        {"\"a b c\" d", ' ', {"a b c", "d"}},
        {"\"one\" two", ' ', {"one", "two"}},
        {"\"\" x", ' ', {"", "x"}},
        // Empty fields are kept, also a trailing one.
        {"a,,b", ',', {"a", "", "b"}},
        {"a b ", ' ', {"a", "b", ""}},
        {"", ' ', {""}},
        // A run joins its fields with single blanks, whatever the separator.
        {"\"a,b\",c", ',', {"a b", "c"}},
        {"\"a  b\"", ' ', {"a  b"}},
        // A lone quote opens a run: the name starts with a blank.
        {"\" lead.txt\" 5", ' ', {" lead.txt", "5"}},
        // A quote inside a field is text.
        {"it\"s ok", ' ', {"it\"s", "ok"}},
        // A run that never closes is dropped with everything after its start.
        {"a \"b c d", ' ', {"a"}},
        {"\"b", ' ', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.S));
        rtl::TStringList list;
        SplitQuoted(c.S, c.Sep, list);
        EXPECT_EQ(Entries(list), c.Fields);
    }

    // Fields are appended to what the list holds.
    rtl::TStringList list;
    list.Add("kept");
    SplitQuoted("x y", ' ', list);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"kept", "x", "y"}));
}

TEST(IRCText, ContainsNoCase)
{
    struct Case {
        const char* S;
        const char* Sub;
        bool Result;
    };
    const std::vector<Case> cases = {
        {"Hello World", "WORLD", true},
        {"Hello World", "o w", true},
        {"HELLO", "hello", true},
        {"Hello", "Hello!", false},
        {"", "a", false},
        // An empty word is found nowhere.
        {"abc", "", false},
        {"", "", false},
        // ASCII folding only: "Ä" and "ä" differ.
        {"\xc3\x84rger", "\xc3\xa4rger", false},
        {"\xc3\x84RGER", "\xc3\x84rger", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.S) + " / " + c.Sub);
        EXPECT_EQ(ContainsNoCase(c.S, c.Sub), c.Result);
    }
}

TEST(IRCText, StripNickPrefix)
{
    struct Case {
        const char* S;
        const char* Result;
    };
    const std::vector<Case> cases = {
        {"@op", "op"}, {"@+nick", "+nick"}, {"", ""},        {"+voice", "voice"},
        {"%half", "half"}, {".owner", "owner"}, {"@", ""}, {"nick", "nick"},
        {"~nick", "~nick"}, {"&nick", "&nick"}, {"n@ck", "n@ck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S);
        std::string result = "old";
        StripNickPrefix(c.S, result);
        EXPECT_EQ(result, c.Result);
    }
}

TEST(IRCText, SocketErrorText)
{
    struct Case {
        int Code;
        const char* Text;
    };
    const std::vector<Case> cases = {
        {0, "This is not an error"},
        {10048, "Address or port already in use"},
        {10053, "Software caused connection abort"},
        {10058, "Can't send after socket shutdown"},
        {10061, "Connection refused"},
        {10093, "Winsock not initialized"},
        {11001, "Unable to resolve IRC server"},
        {11004, "No Data"},
        {12345, "Undocumented error"},
        {10001, "Undocumented error"},
        {10072, "Undocumented error"},
        {-1, "Undocumented error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        std::string text = "old";
        SocketErrorText(c.Code, text);
        EXPECT_EQ(text, c.Text);
    }
}

TEST(IRCText, LangStrGivesTheDefault)
{
    std::string text = "old";
    LangStr(38, "Status", text);
    EXPECT_EQ(text, "Status");
    LangStr(902, "S&ave All", text);
    EXPECT_EQ(text, "S&ave All");
    LangStr(12345, "", text);
    EXPECT_EQ(text, "");
}

TEST(IRCText, EchoCommandUsagePrintsInTheActiveWindow)
{
    kvtest::RecordingOutput out;
    EchoCommandUsage("join", "<#channel>");
    // Inserts are not expanded again.
    EchoCommandUsage("say", "%1 <text>");
    ASSERT_EQ(out.Lines.size(), 2u);
    EXPECT_EQ(out.Lines[0].Routine, "EchoActive");
    EXPECT_EQ(out.Lines[0].Text, "* /join <#channel>");
    EXPECT_EQ(out.Lines[0].Kind, ltInfo);
    EXPECT_EQ(out.Lines[1].Text, "* /say %1 <text>");
    EXPECT_EQ(out.Lines[1].Kind, ltInfo);
}

class IRCTextFiles : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString() + "/";
        Write("a.txt", 5);
        Write("B.DAT", 3);
        Write("x[1]y.log", 7);
        Write("empty.bin", 0);
        ASSERT_TRUE(rtl::ForceDirectories(root_ + "only.dir"));
        ASSERT_TRUE(rtl::ForceDirectories(root_ + "sub"));
        Write("sub/c.txt", 11);
    }

    void Write(const std::string& name, size_t size)
    {
        std::ofstream f(root_ + name, std::ios::binary);
        f << std::string(size, 'x');
        ASSERT_TRUE(f.good()) << name;
    }

    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(IRCTextFiles, GetFileSizeByName)
{
    struct Case {
        std::string Name;
        int64_t Size;
    };
    const std::vector<Case> cases = {
        {"a.txt", 5},
        {"empty.bin", 0},
        {"sub/c.txt", 11},
        {"sub\\c.txt", 11},
        // Found without regard to case, by name or by mask.
        {"A.TXT", 5},
        {"*.dat", 3},
        {"b.d?t", 3},
        {"sub/*.*", 11},
        // "[" is no wildcard.
        {"x[1]*", 7},
        {"x[1]y.log", 7},
        // No match, or only a folder: 0.
        {"missing.txt", 0},
        {"*.none", 0},
        {"only*", 0},
        {"only.dir", 0},
        {"missing/*.*", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(GetFileSizeByName(root_ + c.Name), c.Size);
    }
    EXPECT_EQ(GetFileSizeByName(""), 0);
}
