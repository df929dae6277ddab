// The README's script reference as the registration tables make it.
#include <gtest/gtest.h>

#include <set>

#include "extension/RAI2IRCScript.h"
#include "extension/RAI2ScriptMenus.h"
#include "extension/RAI2ScriptServers.h"
#include "reference/ScriptReference.h"
#include "script/RAI2Adapter.h"

namespace {

// Counts matches that may overlap, by moving on one character instead of the length of the part.
// Rows are searched with a line break at both ends, and neighbouring rows share one: "\na\n"
// occurs twice in "\na\na\n", but skipping the whole match would find it once.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Fills the function field of the table rows below, whose tests look at the signature and do not
// run a script.
void Nothing(Variant&, TArgs&) {}

} // namespace

TEST(ScriptReference, ListsEveryClientFunctionOnceWithItsParametersAndResult)
{
    const std::string reference = reference::ScriptReference();
    for (const char* heading : {"#### The function library (unit `kelvIRCScript`, 170 functions)",
                                "#### Menu functions (unit `ScriptMenus`, 9 functions)",
                                "#### Server functions (unit `ScriptServers`, 6 functions)"})
        EXPECT_EQ(Occurrences(reference, std::string("\n") + heading + "\n"), 1u) << heading;

    // Every function the three sets declare has its one row.
    TRAI2Adapter sets;
    RegisterIRCScriptBindings(sets);
    RegisterScriptMenusBindings(sets);
    RegisterScriptServersBindings(sets);
    // The headings promise 170 + 9 + 6 functions, which is this 185, so a function added to a set
    // means changing the heading and this count together.
    ASSERT_EQ(sets.FunList.Count(), 185);
    for (int i = 0; i < sets.FunList.Count(); ++i) {
        // The closing backtick keeps a longer name from counting, so `GetServer` does not match
        // the row of `GetServers`.
        const std::string row = "\n| `" + sets.FunList[i]->Name + "` |";
        EXPECT_EQ(Occurrences(reference, row), 1u) << sets.FunList[i]->Name;
    }

    // Samples of each row form: functions have three columns, members a fourth for their access.
    // An empty cell leaves two spaces, and parameters passed by reference show "var".
    const char* const rows[] = {
        "| `GetUserInfo` | Server: Integer; Nick: string | TIRCUser |",
        "| `ScanW` | S: string; Pattern: string; var Start: Integer | Integer |",
        "| `GetWindowText` | Wnd: Integer; var Text: string; MaxLen: Integer |  |",
        "| `SetBinaryKeyValue` | Root: any; Key: string; Name: string; var Data: string; Size: Integer | Integer |",
        "| `SendCTCPReply` | Nick: string; CtcpType: string; Text: string; Server: Integer |  |",
        "| `AddMenuItem` | Menu: Integer; Caption: string; ProcName: string | Integer |",
        "| `GetServer` | ID: Integer | TIRCServer |",
        "| `Level` |  | Integer | read, write |",
        "| `Build` |  | Integer | read, write |",
        "| `ReadSection` | Section: string; Strings: TStrings |  | call |",
        "| `Create` |  | TStringList | class |",
        "| `Strings` | Index: Integer | string | indexed: read, write |",
        "| (default) | Index: Integer | string | default index: read, write |",
        "| `InheritsFrom` | AClass: TClass | Boolean | class |",
    };
    for (const char* row : rows)
        EXPECT_EQ(Occurrences(reference, std::string("\n") + row + "\n"), 1u) << row;
    // Members come under their class, inherited ones under the class that
    // declares them.
    const size_t list = reference.find("#### `TStringList`"), strings = reference.find("From `TStrings`:");
    ASSERT_NE(list, std::string::npos);
    EXPECT_LT(list, strings);
    EXPECT_LT(strings, reference.find("| `CommaText` |"));
    // A member a class registers again (TStringList's Add over TStrings')
    // is listed once, where a script finds it first.
    for (size_t at = reference.find("\n#### `"); at != std::string::npos;) {
        const size_t next = reference.find("\n#### ", at + 1);
        // A length of npos takes the rest of the text, which is what the last section needs as no
        // heading follows it.
        const std::string section = reference.substr(at, next == std::string::npos ? next : next - at);
        // A new set for each section, because different classes may well have members of the same
        // name.
        std::set<std::string> seen;
        for (size_t row = section.find("\n| `"); row != std::string::npos; row = section.find("\n| `", row + 1)) {
            const size_t end = section.find("` |", row);
            // The row's opening "\n| `" is four characters long, so for "\n| `Add` |" the name
            // starts at 4 and has 7 - 4 = 3 characters. The insert reports false for a name
            // already seen.
            EXPECT_TRUE(seen.insert(section.substr(row + 4, end - row - 4)).second)
                << section.substr(row + 4, end - row - 4) << " twice in" << section.substr(0, 40);
        }
        at = next;
    }
    EXPECT_EQ(reference, reference::ScriptReference()) << "the same tables give the same text";
}

TEST(ScriptReference, RefusesSignaturesThatDoNotFitTheirRegistration)
{
    // Each row gives name, function, parameter count, parameter kinds, result kind and signature.
    // A row without a signature is refused, while an empty one fits a function with neither
    // parameters nor result. varEmpty accepts whatever type the signature states; a registered
    // kind must agree with it, and fills in the type when the signature leaves it out, as in "var
    // X: Double".
    const struct {
        TRAI2FunctionRow Row;
        std::string Error;  // empty: the row fits, and Shown is its row
        std::string Shown = {};
    } cases[] = {
        {{"F", Nothing, 2, {varInteger, varString}, varEmpty, "Server"}, "F: 1 names for 2 parameters"},
        {{"F", Nothing, 1, {varInteger}, varEmpty, "A, B"}, "F: 2 names for 1 parameters"},
        {{"F", Nothing, 0, {}, varEmpty}, "F: no signature"},
        {{"F", Nothing, 1, {varInteger}, varEmpty, "Server: string"}, "F: parameter Server is registered as Integer"},
        {{"F", Nothing, 0, {}, varInteger, "-> string"}, "F: the result is registered as Integer"},
        {{"F", Nothing, 1, {varEmpty}, varEmpty, "X ->"}, "F: no result after \"->\""},
        {{"F", Nothing, 2, {varEmpty, varEmpty}, varEmpty, "X, "}, "F: a parameter without a name"},
        {{"F", Nothing, 1, {varEmpty}, varEmpty, "X:"}, "F: no type after \":\""},
        {{"F", Nothing, 1, {varEmpty}, varEmpty, "X: Integer -> string"}, "", "| `F` | X: Integer | string |"},
        {{"F", Nothing, 1, {varByRef | varDouble}, varBoolean, "X"}, "", "| `F` | var X: Double | Boolean |"},
        {{"F", Nothing, 0, {}, varEmpty, ""}, "", "| `F` |  |  |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Row.Signature ? c.Row.Signature : "(none)");
        TRAI2Adapter adapter;
        // The adapter is new for each case, so the single row is found at index 0.
        adapter.DeclareFunctions("U", std::span(&c.Row, 1));
        ASSERT_EQ(adapter.FunList.Count(), 1);
        const auto* f = static_cast<const TRAI2Method*>(adapter.FunList[0]);
        if (c.Error.empty()) {
            EXPECT_NE(reference::FunctionTable({f}).find("\n" + c.Shown + "\n"), std::string::npos);
            continue;
        }
        // A try block instead of EXPECT_THROW, because the message has to be checked as well. An
        // exception of another type is not caught here and fails the test.
        try {
            reference::FunctionTable({f});
            ADD_FAILURE() << "accepted";
        } catch (const reference::ESignatureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
        }
    }
}

TEST(ScriptReference, ReplacesOnlyTheMarkedSection)
{
    // The first marker shares its line with other text and must be passed over; only the one alone
    // on its line opens the section. The "\r\n" and the missing final line break check that text
    // outside the markers stays byte for byte.
    const std::string before = "# Title\r\nkept <!-- reference:begin --> inline\n<!-- reference:begin -->\n";
    const std::string after = "<!-- reference:end -->\ntail without newline";
    const std::string text = before + "old\nlines\n" + after;
    EXPECT_EQ(reference::MarkedSection(text), "old\nlines\n");
    EXPECT_EQ(reference::ReplaceMarkedSection(text, "new\n"), before + "new\n" + after);
    // With nothing between the markers the new text is simply inserted.
    EXPECT_EQ(reference::ReplaceMarkedSection(before + after, "x\n"), before + "x\n" + after);

    // No markers at all, the end before the beginning, and a beginning without an end.
    for (const std::string& bad : {std::string("no markers\n"), after + before, before + "old\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(reference::MarkedSection(bad), std::runtime_error);
    }
}
