// The binding units Classes and inifiles: what they declare, in order and by
// kind, script tables for lists, string lists, collections, streams and
// components, INI files written by scripts, the event bridge, and what a
// program frees of the objects its script made.
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BindingTables.h"
#include "RecordingAdapter.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/Methods.h"
#include "script/RAI2Bind.h"
#include "script/RAI2BindClasses.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Program.h"

namespace {

using scripttest::FixtureLines;

// Each unit's register routine runs on a recorder that takes the place of a real adapter, and what
// it declared is compared with a list kept in a fixture. When a declaration is added or dropped,
// the fixture, Count and Tally have to change together.
TEST(ClassesBindings, EveryDeclarationInItsOrderAndByKind)
{
    // Tally splits Count by kind. For Classes 11 + 23 + 3 + 3 + 2 + 115 + 7 + 4 + 18 = 186, and
    // for inifiles 1 + 10 = 11.
    const struct {
        const char* Unit;
        void (*Register)(TRAI2Adapter&);
        const char* Fixture;
        size_t Count;
        std::map<std::string, int> Tally;
    } units[] = {
        {"Classes", RegisterClassesBindings, "classes-order.txt", 186,
         {{"class", 11}, {"constant", 23}, {"default-getter", 3}, {"default-setter", 3}, {"event", 2},
          {"getter", 115}, {"indexed-getter", 7}, {"indexed-setter", 4}, {"setter", 18}}},
        {"inifiles", RegisterIniFilesBindings, "inifiles-order.txt", 11, {{"class", 1}, {"getter", 10}}},
    };
    for (const auto& u : units) {
        const std::vector<std::string> expected = FixtureLines(u.Fixture);
        // A missing fixture or one of another length ends the whole test here, before the long
        // comparison below.
        ASSERT_EQ(expected.size(), u.Count) << "missing order fixture " << u.Fixture;
        // A fresh recorder for each unit keeps the tally and the order of one unit out of the
        // next.
        scripttest::TRecordingAdapter recorder;
        u.Register(recorder);
        EXPECT_EQ(recorder.Tally, u.Tally) << u.Unit;
        std::vector<std::string> seen;
        // The fixture lines start with the unit's name, which the recorder does not write, so it
        // is put in front before the two lists are compared.
        for (const std::string& s : recorder.Seen)
            seen.push_back(std::string(u.Unit) + " " + s);
        EXPECT_EQ(seen, expected) << u.Unit;
    }
}

// Each table is a test of its own, so a failure in one names its area and the others still run.
TEST(ClassesBindings, ListsTable) { scripttest::RunBindingTable("bind-lists.txt"); }
TEST(ClassesBindings, StringListsTable) { scripttest::RunBindingTable("bind-stringlists.txt"); }
TEST(ClassesBindings, CollectionsTable) { scripttest::RunBindingTable("bind-collections.txt"); }
TEST(ClassesBindings, StreamsTable) { scripttest::RunBindingTable("bind-streams.txt"); }
TEST(ClassesBindings, ComponentsTable) { scripttest::RunBindingTable("bind-components.txt"); }
TEST(ClassesBindings, IniFilesTable) { scripttest::RunBindingTable("bind-inifiles.txt"); }


// ---- the binding helpers ------------------------------------------------------------

TEST(BindingHelpers, ObjectClassAndReferenceArgumentsTakeOnlyWhatTheyName)
{
    // The value for the freed list must be made while that list is alive. After the reset
    // goneValue still holds the reference, but the object behind it is gone.
    rtl::TStringList list;
    auto gone = std::make_unique<rtl::TStringList>();
    Variant listValue, goneValue;
    ObjectToVariant(&list, listValue);
    ObjectToVariant(gone.get(), goneValue);
    gone.reset();
    Variant listClass;
    ClassToVariant(rtl::TStringList::StaticClass(), listClass);
    // Four ways to say "nothing" give a null result: Empty, nil, object 0 and the integer 0. Null
    // is not one of them, nor is a number such as 5. The freed list gives EInvalidPointer even
    // where a TComponent is asked for, while the live list gives EInvalidCast there, so a dead
    // reference is reported ahead of a wrong class.
    const struct {
        const char* What;
        Variant Value;
        const char* AsStrings;    // ObjectArg<TStrings>: "none", "list" or the error's class
        const char* AsComponent;  // ObjectArg<TComponent>
        const char* AsReference;  // ReferenceArg: "0", "id" or the error's class
    } cases[] = {
        {"Empty", Variant(), "none", "none", "0"},
        {"nil", Variant::Pointer(0), "none", "none", "0"},
        {"no object", Variant::Object(0), "none", "none", "0"},
        {"the integer 0", Variant(0), "none", "none", "0"},
        {"a list", listValue, "list", "EInvalidCast", "id"},
        {"a freed list", goneValue, "EInvalidPointer", "EInvalidPointer", "EInvalidPointer"},
        {"a number", Variant(5), "EInvalidCast", "EInvalidCast", "EInvalidCast"},
        {"a text", Variant("x"), "EInvalidCast", "EInvalidCast", "EInvalidCast"},
        {"Null", Variant::Null(), "EInvalidCast", "EInvalidCast", "EInvalidCast"},
        {"a class", listClass, "EInvalidCast", "EInvalidCast", "EInvalidCast"},
    };
    // Turns a returned text or a raised error into one string, so that a row can expect either. An
    // exception outside rtl::Exception is not caught and fails the test.
    const auto outcome = [](auto f) -> std::string {
        try {
            return f();
        } catch (const rtl::Exception& e) {
            return e.ClassName();
        }
    };
    for (const auto& c : cases) {
        TArgs a;
        a.Count = 1;
        a.Values[0] = c.Value;
        // The address is compared with the list itself, so a wrong object shows as "other" instead
        // of passing as merely not null.
        EXPECT_EQ(outcome([&] {
                      rtl::TStrings* s = bind::ObjectArg<rtl::TStrings>(a, 0);
                      return std::string(!s ? "none" : s == &list ? "list" : "other");
                  }),
                  c.AsStrings)
            << c.What;
        EXPECT_EQ(outcome([&] { return std::string(bind::ObjectArg<rtl::TComponent>(a, 0) ? "some" : "none"); }),
                  c.AsComponent)
            << c.What;
        // ReferenceArg gives the payload of the value and asks for no class, which is why the live
        // list passes here though it fails as a component. Its text "id" means that the payload
        // came back unchanged.
        EXPECT_EQ(outcome([&] {
                      const uint64_t r = bind::ReferenceArg(a, 0);
                      return std::string(r == 0 ? "0" : r == uint64_t(listValue.Payload()) ? "id" : "other");
                  }),
                  c.AsReference)
            << c.What;
    }

    // Class arguments: a class value of the base or a descendant only.
    TArgs a;
    a.Values[0] = listClass;
    // The answer is the class that was passed, TStringList, and not the base it was checked
    // against.
    EXPECT_EQ(bind::ClassArg(a, 0, rtl::TStrings::StaticClass()), rtl::TStringList::StaticClass());
    EXPECT_THROW(bind::ClassArg(a, 0, rtl::TComponent::StaticClass()), rtl::EInvalidCast);
    // An object is not taken for its class. Zero is refused too, as an integer and as a class
    // value, although zero counts as "nothing" for an object argument.
    for (const Variant& v : {listValue, Variant(0), Variant::Class(0)}) {
        a.Values[0] = v;
        EXPECT_THROW(bind::ClassArg(a, 0, rtl::TObject::StaticClass()), rtl::EInvalidCast);
    }
    // Self: the instance as its class, a freed one an invalid pointer.
    a.Obj = listValue;
    // Self gives a reference to the registered object and not to a copy, hence the comparison of
    // addresses.
    EXPECT_EQ(&bind::Self<rtl::TStrings>(a), &list);
    EXPECT_THROW(bind::Self<rtl::TComponent>(a), rtl::EInvalidCast);
    a.Obj = goneValue;
    EXPECT_THROW(bind::Self<rtl::TStrings>(a), rtl::EInvalidPointer);
}

TEST(BindingHelpers, NarrowAndWideNumbersAndRecords)
{
    // 255 and 65535 are the last values that fit. One step past the range, 256 for a byte and -1
    // for a word, raises an error and does not wrap round.
    EXPECT_EQ(bind::ByteResult(255).Kind(), varByte);
    EXPECT_EQ(bind::WordResult(65535).Kind(), varWord);
    EXPECT_THROW(bind::ByteResult(256), rtl::ERangeError);
    EXPECT_THROW(bind::WordResult(-1), rtl::ERangeError);
    TArgs a;
    // A Double is accepted as a 64-bit number when it is whole. 3000000000 is past the 32-bit
    // Integer range, and 9007199254740992 is 2 to the power 53, up to which a Double holds whole
    // numbers without gaps.
    const std::pair<Variant, int64_t> wide[] = {{Variant(-5), -5}, {Variant(3000000000.0), 3000000000},
                                                {Variant(9007199254740992.0), 9007199254740992}};
    for (const auto& [v, n] : wide) {
        a.Values[0] = v;
        EXPECT_EQ(bind::ArgInt64(a, 0), n);
    }
    // 1.5 has a fraction and 1e300 is far beyond 64 bits. Both are range errors, so nothing is
    // rounded or cut off.
    for (const Variant& v : {Variant(1.5), Variant(1e300)}) {
        a.Values[0] = v;
        EXPECT_THROW(bind::ArgInt64(a, 0), rtl::ERangeError);
    }
    // A forwarded routine's whole number: an Integer up to the 32-bit edges,
    // a Double past them while it is exact, the range error beyond.
    const struct {
        int64_t Number;
        TVarKind Kind;
    } results[] = {{2147483647, varInteger}, {-2147483648LL, varInteger}, {2147483648LL, varDouble},
                   {-2147483649LL, varDouble}, {9007199254740992LL, varDouble}};
    // The kind and the number are checked apart, because a result could have the right kind and
    // still have lost digits.
    for (const auto& r : results) {
        const Variant v = bind::Make(r.Number);
        EXPECT_EQ(v.Kind(), r.Kind) << r.Number;
        EXPECT_EQ(VarToDouble(v), double(r.Number)) << r.Number;
    }
    // The size of the value decides the kind, not the width of the C++ type: 4294967295 is above
    // 2147483647 and becomes a Double, while a 16-bit -7 is widened to an Integer.
    EXPECT_EQ(bind::Make(uint32_t(4294967295u)).Kind(), varDouble);
    EXPECT_EQ(bind::Make(int16_t(-7)).Kind(), varInteger);
    // 2 to the power 53 plus 1 is the first whole number a Double cannot hold. It would turn into
    // 9007199254740992 unnoticed, so it has to be an error.
    EXPECT_THROW(bind::Make(int64_t(9007199254740993LL)), rtl::ERangeError);
    // Points and rectangles travel as record values that own a copy.
    TRAI2Adapter& host = scripttest::BindingHost();
    // Both records are resolved through the binding host before they are read back as arguments.
    // The checks read the last field, Y of {3, -4} and Bottom of {1, 2, 3, 4}, so a copy that is
    // cut short shows up.
    Variant p;
    bind::PointResult({3, -4}, p);
    ASSERT_TRUE(host.ResolveRecordType(p));
    a.Values[0] = p;
    EXPECT_EQ(bind::PointArg(a, 0).Y, -4);
    Variant r;
    bind::RectResult({1, 2, 3, 4}, r);
    ASSERT_TRUE(host.ResolveRecordType(r));
    a.Values[1] = r;
    EXPECT_EQ(bind::RectArg(a, 1).Bottom, 4);
    EXPECT_THROW(bind::RectArg(a, 0), ERAI2Error);  // a point is no rectangle
    a.Values[0] = Variant(7);
    EXPECT_THROW(bind::PointArg(a, 0), ERAI2Error);
}

// ---- INI files written by scripts ---------------------------------------------------

std::string ReadAll(const QString& path)
{
    // Binary mode keeps line ends as they are on disk, so the comparison is byte for byte. A file
    // that cannot be opened reads as an empty text.
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one script in a program of its own and gives its output and its error, in that order. The
// program is gone when this returns, so what it frees at its end is already freed when the caller
// checks. The statement budget stops a script that would otherwise run forever.
std::pair<std::string, std::string> RunIn(TRAI2Adapter& host, const std::string& source)
{
    scripttest::TCorpusProgram f(nullptr, &host);
    scripttest::SetStatementBudget(f, 100000);
    return scripttest::RunCase(f, source);
}

TEST(ClassesBindings, AnIniFileWrittenByAScriptEqualsItsFixture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("written.ini");
    // The order of the steps matters. Nick is written again through names in another case, Scratch
    // is filled before it is erased, and Old is deleted through lower-case names. The fixture thus
    // fixes how names are matched and what a removal leaves behind, and the spaces round the Quit
    // text check how such a value is stored.
    const std::string source = "var F: TIniFile; S: TStringList;\nbegin\n"
                               "  F := TIniFile.Create('" + file.toStdString() + "');\n"
                               "  F.WriteString('Profile', 'Nick', 'kelv');\n"
                               "  F.WriteString('Profile', 'Quit', '  bye, all  ');\n"
                               "  F.WriteString('Servers', 'Count', IntToStr(2));\n"
                               "  F.WriteString('Servers', '0', 'irc.example.net|6667');\n"
                               "  F.WriteString('Servers', '1', 'irc.example.org|6697');\n"
                               "  F.WriteString('Scratch', 'Gone', 'x');\n"
                               "  F.WriteString('profile', 'nick', 'Kelv');\n"
                               "  F.EraseSection('Scratch');\n"
                               "  F.WriteString('Servers', 'Old', 'y');\n"
                               "  F.DeleteKey('servers', 'old');\n"
                               "  F.UpdateFile;\n"
                               "  F.Free;\nend;";
    const auto [output, error] = RunIn(scripttest::BindingHost(), source);
    EXPECT_EQ(error, "");
    std::ifstream fixture(KV_FIXTURES_DIR "/script/written.ini", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(fixture)), {});
    // Without this check a missing fixture and an unwritten file would both read as empty texts
    // and compare equal.
    ASSERT_FALSE(expected.empty()) << "missing fixture written.ini";
    EXPECT_EQ(ReadAll(file), expected);
}

// ---- what a program frees -----------------------------------------------------------

// An INI file of the client's, handed to scripts.
rtl::TIniFile* ClientIni = nullptr;
// The pointer is read at each call, so a test sets it before it runs a script and clears it before
// the object leaves scope. HostObjectResult hands the object out without giving it to the program,
// in contrast to NewObjectResult further down.
void HostIni(Variant& r, TArgs&) { bind::HostObjectResult(ClientIni, r); }
// A component of the client's, which scripts may give components to.
rtl::TComponent* ClientOwner = nullptr;
void HostOwner(Variant& r, TArgs&) { bind::HostObjectResult(ClientOwner, r); }

TRAI2Adapter& LedgerHost()
{
    // The host is filled on the first call and then shared by the tests that use it, with an empty
    // function list as the sign that it is new. It takes over the bindings of the common host and
    // adds its two functions to itself, so the common host does not change.
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        host.Assign(scripttest::BindingHost());
        host.DeclareFunction("", "HostIni", HostIni, 0, {}, varEmpty);
        host.DeclareFunction("", "HostOwner", HostOwner, 0, {}, varEmpty);
    }
    return host;
}

TEST(ClassesBindings, AnIniObjectTheScriptDidNotMakeIsNotTheScriptsToFree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    rtl::TIniFile ini(dir.filePath("client.ini").toStdString());
    ClientIni = &ini;
    const rtl::TObjectId id = rtl::RegisterObject(&ini);
    // Names are matched without regard to case, so the refusal has to hold for each spelling. The
    // message says 'Free' in all three.
    for (const char* free : {"HostIni.Free", "HostIni.free", "HostIni.FREE"}) {
        const auto [output, error] = RunIn(LedgerHost(), std::string("begin ") + free + "; end;");
        EXPECT_EQ(error, "ERAI2Error: Error in unit 'Corpus' on line 1 : Access denied to 'Free'\n") << free;
    }
    // The registered member refuses the same way when it is reached directly.
    TArgs args;
    // Builds by hand the arguments for a member call on the object, with its id as the value and
    // varObject as its kind, so that the bound function runs without a script around it.
    args.Obj = Variant::Object(id);
    args.ObjTyp = varObject;
    const auto* free = static_cast<const TRAI2Method*>(
        LedgerHost().FindMethod(LedgerHost().GetList, "free", args.Obj, varObject));
    ASSERT_NE(free, nullptr);
    Variant r;
    EXPECT_THROW(free->Func(r, args), ERAI2Error);
    // The id still leads to the same object, so neither the scripts nor the direct call destroyed
    // it.
    EXPECT_EQ(rtl::FindObject(id), &ini);
    // The refusal concerns Free alone. Another member works as usual, and the value is read back
    // through the C++ object to show that the script wrote to that same instance.
    const auto [output, error] = RunIn(LedgerHost(), "begin HostIni.WriteString('S', 'k', 'v'); end;");
    EXPECT_EQ(error, "");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
    ClientIni = nullptr;
}

TEST(ClassesBindings, AProgramFreesWhatItsScriptLeftAndNothingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    rtl::TIniFile ini(dir.filePath("client.ini").toStdString());
    ClientIni = &ini;
    rtl::RegisterObject(&ini);
    rtl::TComponent clientOwner;
    ClientOwner = &clientOwner;
    const rtl::TObjectId clientId = rtl::RegisterObject(&clientOwner);
    // Taken after the INI file and the owner are registered, so both are part of the base count
    // and the numbers below count what the script made.
    const size_t before = rtl::LiveObjectCount();
    // The script leaves ten objects: O and the three components below it, the list L, the
    // collection C with two items, the item without a collection, and the component Given. The
    // list freed at once and the client's INI file add nothing. O owns the other three directly or
    // through a chain, so they go when O goes and must not be freed a second time.
    const std::string leaves =
        "var O: TComponent; L: TStringList; C: TCollection; I: TIniFile; K: TComponent;\nbegin\n"
        "  O := TComponent.Create(nil); TComponent.Create(O); TComponent.Create(TComponent.Create(O));\n"
        "  L := TStringList.Create; L.AddObject('o', O);\n"
        "  C := TCollection.Create(TCollectionItem); C.Add; TCollectionItem.Create(C); TCollectionItem.Create(nil);\n"
        "  I := HostIni; I.WriteString('S', 'k', 'v');\n"
        "  TStringList.Create.Free;\n"
        "  TComponent.Create(HostOwner).Name := 'Given';\n"
        "end;";
    {
        scripttest::TCorpusProgram f(nullptr, &LedgerHost());
        const auto [output, error] = scripttest::RunCase(f, leaves);
        EXPECT_EQ(error, "");
        // Counted while the program still lives. The end of this block destroys it, and the next
        // count shows what that freed.
        EXPECT_EQ(rtl::LiveObjectCount(), before + 10);
    }
    // What the client's component owns goes with it, never with the program.
    EXPECT_EQ(rtl::LiveObjectCount(), before + 1);
    EXPECT_EQ(rtl::FindObject(clientId), &clientOwner);
    // Given is the one object of the ten that is left, because its owner is the client's
    // component. DestroyComponents then brings the count back to the start.
    ASSERT_NE(clientOwner.FindComponent("Given"), nullptr);
    clientOwner.DestroyComponents();
    EXPECT_EQ(rtl::LiveObjectCount(), before);

    // A new source frees what the old one left.
    {
        scripttest::TCorpusProgram f(nullptr, &LedgerHost());
        f.OwnAdapter();
        // Neither list is stored in a variable, yet the program knows of both.
        const auto [output, error] = scripttest::RunCase(f, "begin TStringList.Create; TStringList.Create; end;");
        EXPECT_EQ(error, "");
        EXPECT_EQ(rtl::LiveObjectCount(), before + 2);
        // The count is checked inside the block, so it is SetSource that freed the lists and not
        // the end of the program.
        f.SetSource("begin end;");
        EXPECT_EQ(rtl::LiveObjectCount(), before);
    }
    ClientIni = nullptr;
    ClientOwner = nullptr;
}

// A script that makes and frees objects in a loop keeps the program's list small.
TEST(ClassesBindings, ObjectsMadeAndFreedInALoopDoNotPileUp)
{
    scripttest::TCorpusProgram f(nullptr, &scripttest::BindingHost());
    // 20000 passes need a larger budget than the 100000 statements that RunIn allows for short
    // scripts.
    scripttest::SetStatementBudget(f, 1000000);
    const auto [output, error] =
        scripttest::RunCase(f, "var I: Integer; begin for I := 1 to 20000 do TStringList.Create.Free; end;");
    EXPECT_EQ(error, "");
    // The bound leaves room for some entries of freed objects, but it is one hundredth of the
    // objects made, so a list that grows with each pass fails.
    EXPECT_LT(f.AdoptedCount(), 200u);
}

// ---- the event bridge ---------------------------------------------------------------

// A host component with an event of each of the unit's types and one of a
// type no unit registers.
class TSignal : public rtl::TComponent {
    RTL_CLASS_PUBLISHED(TSignal, rtl::TComponent)
public:
    static rtl::TPropertyTable PublishedProperties();
    // Handlers are held as object ids and looked up at each use, with 0 for no handler.
    rtl::TObjectId OnChange = 0, OnHelp = 0, OnDraw = 0;
};

// The member is a template argument, so the two accessors need no captures and one body serves all
// three events. Reading turns the id into an object, and writing registers the handler and keeps
// its id, or 0 when the handler is null.
template <rtl::TObjectId TSignal::*Field>
rtl::TPropInfo EventProperty(const char* name, const char* type)
{
    return {name, rtl::TTypeKind::tkMethod, type,
            [](const rtl::TObject* self, rtl::TPropValue& v) {
                v.Object = rtl::FindObject(static_cast<const TSignal*>(self)->*Field);
            },
            [](rtl::TObject* self, const rtl::TPropValue& v) {
                static_cast<TSignal*>(self)->*Field = v.Object ? rtl::RegisterObject(v.Object) : 0;
            }};
}

rtl::TPropertyTable TSignal::PublishedProperties()
{
    // The table is static, so its rows are built once and outlive the call.
    static const rtl::TPropInfo props[] = {
        EventProperty<&TSignal::OnChange>("OnChange", "TNotifyEvent"),
        EventProperty<&TSignal::OnHelp>("OnHelp", "THelpEvent"),
        EventProperty<&TSignal::OnDraw>("OnDraw", "TDrawItemEvent"),
    };
    return props;
}

// The new object is handed over as a unique pointer together with the arguments of the call, and
// the program that runs the script frees it at its end.
void SignalCreate(Variant& r, TArgs& a) { bind::NewObjectResult(std::make_unique<TSignal>(), a, r); }
void SignalChange(Variant&, TArgs& a)
{
    // Without a handler, or with one of another type, the cast gives null and nothing is called.
    if (auto* m = dynamic_cast<rtl::TNotifyMethod*>(rtl::FindObject(bind::Self<TSignal>(a).OnChange)))
        m->Notify(&bind::Self<TSignal>(a));
}
// Fires the help event and tells its result and the flag.
void SignalAskHelp(Variant& r, TArgs& a)
{
    auto* m = dynamic_cast<rtl::THelpMethod*>(rtl::FindObject(bind::Self<TSignal>(a).OnHelp));
    bool callHelp = bind::ArgBool(a, 2);
    // With no handler the call is skipped, done is false and callHelp keeps the value the script
    // passed in. A handler gets the flag by reference and may change it.
    const bool done = m && m->Help(uint16_t(bind::ArgInt(a, 0)), bind::ArgInt(a, 1), callHelp);
    r = Variant(std::string(done ? "done" : "not done") + (callHelp ? ", call help" : ", no help"));
}

TRAI2Adapter& EventHost()
{
    // Filled once, like LedgerHost, and kept apart so that TSignal is not known to the other
    // tests. The number in a row is its parameter count: three for AskHelp, the command, the data
    // and the flag.
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        host.Assign(scripttest::BindingHost());
        const TRAI2MethodRow members[] = {
            {TRAI2MethodKind::Getter, "Create", SignalCreate, nullptr, 0, {}, varEmpty},
            {TRAI2MethodKind::Getter, "Change", SignalChange, nullptr, 0, {}, varEmpty},
            {TRAI2MethodKind::Getter, "AskHelp", SignalAskHelp, nullptr, 3, {}, varEmpty},
        };
        host.DeclareClass("", TSignal::StaticClass(), "TSignal");
        host.DeclareMethods(TSignal::StaticClass(), members);
    }
    return host;
}

TEST(ClassesBindings, EventHandlersOfBothTypesAreCalledThroughTheBridge)
{
    const std::string handlers =
        "procedure Changed(Sender: TObject);\nbegin\n  Print('changed ' + TComponent(Sender).Name);\nend;\n"
        "function Helped(Command, Data: Variant; var CallHelp: Boolean): Boolean;\nbegin\n"
        "  Print(IntToStr(VarType(Command)) + ' ' + IntToStr(Command) + ' ' + IntToStr(Data));\n"
        "  CallHelp := False;\n  Result := True;\nend;\n"
        "function Declined(Command, Data: Variant; var CallHelp: Boolean): Boolean;\nbegin\n"
        "  Result := False;\nend;\n";
    // In the second case the handler prints VarType(Command) before the values, which fixes the
    // kind in which the 16-bit command arrives and shows that 65535 is not turned into -1. The
    // last case fails at the assignment, before an event is fired.
    const struct {
        const char* Main;
        const char* Output;
        const char* Error;
    } cases[] = {
        {"var S: TSignal;\nbegin S := TSignal.Create; S.Name := 'sig'; S.OnChange := Changed; S.Change; S.Change; end.",
         "changed sig\nchanged sig\n", ""},
        {"var S: TSignal;\nbegin S := TSignal.Create; S.OnHelp := Helped; Print(S.AskHelp(65535, -3, True)); end.",
         "18 65535 -3\ndone, no help\n", ""},
        // A handler that leaves its flag alone passes back what it was given.
        {"var S: TSignal;\nbegin S := TSignal.Create; S.OnHelp := Declined; Print(S.AskHelp(1, 2, True));"
         " Print(S.AskHelp(1, 2, False)); end.",
         "not done, call help\nnot done, no help\n", ""},
        {"var S: TSignal;\nbegin S := TSignal.Create; S.OnDraw := Changed; end.", "",
         "ERAI2Error: Error in unit 'P' on line 17 : Event 'TDrawItemEvent' not registered\n"},
    };
    const size_t before = rtl::LiveObjectCount();
    for (const auto& c : cases) {
        // A program, whose routines are read before its main block runs.
        TRAI2Program p(nullptr, &EventHost());
        scripttest::SetStatementBudget(p, 100000);
        p.SetSource("program P;\n" + handlers + c.Main);
        // The printed text is shared by all programs, so the output of the case before has to go
        // first.
        scripttest::Printed().clear();
        std::string error;
        try {
            p.Execute();
        } catch (const rtl::Exception& e) {
            // Gives the same form that RunCase gives in the tests above, the class, the message
            // and a line end.
            error = e.ClassName() + ": " + e.Message + "\n";
        }
        const std::string output = scripttest::Printed();
        EXPECT_EQ(output, c.Output) << c.Main;
        EXPECT_EQ(error, c.Error) << c.Main;
    }
    // Each program ended with its pass through the loop, so the signals and the handler objects
    // made for them must be gone as well.
    EXPECT_EQ(rtl::LiveObjectCount(), before);
}

} // namespace
