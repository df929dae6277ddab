// Components in the binary form format: round trips of every kind of value
// (string lists, collections, nested persistents, references by name),
// descendants against their ancestors, streams cut or corrupted at every
// byte, classes that are never made, and the bounds on what one stream makes.
#include "rtl/ComponentStreaming.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StreamStandIns.h"
#include "support/TestFiles.h"

using namespace rtl;

namespace {

using kvtest::MessageOf;

using namespace streamtest;

// Made through the registry's factory, never by name (see UnknownClasses).
int UnlistedMade = 0;
// Derives from TComponent and gets a factory below, but is left out of the RegisterClasses call. A
// stream that names it must therefore fail at the lookup by name, and the constructor's count
// proves that no instance was built on the way.
class TUnlisted : public TComponent {
    RTL_CLASS(TUnlisted, TComponent)
public:
    TUnlisted() { ++UnlistedMade; }
};
int NotComponentMade = 0;
// The opposite case: registered by name and with a factory, so the lookup can succeed. Only the
// check that the class descends from TComponent can refuse it.
class TNotComponent : public TPersistent {
    RTL_CLASS(TNotComponent, TPersistent)
public:
    TNotComponent() { ++NotComponentMade; }
};

void RegisterTestClasses()
{
    // Only classes in this list can be found by a name in a stream. TColumn and TUnlisted get just
    // a factory. That is enough for TColumn, because a collection item carries no class name in
    // the stream.
    RegisterClasses({TGadget::StaticClass(), TComponent::StaticClass(), TNotComponent::StaticClass()});
    RegisterClassFactory(TGadget::StaticClass(), [] { return static_cast<TPersistent*>(new TGadget); });
    RegisterClassFactory(TComponent::StaticClass(), [] { return static_cast<TPersistent*>(new TComponent); });
    RegisterClassFactory(TColumn::StaticClass(), [] { return static_cast<TPersistent*>(new TColumn); });
    RegisterClassFactory(TUnlisted::StaticClass(), [] { return static_cast<TPersistent*>(new TUnlisted); });
    RegisterClassFactory(TNotComponent::StaticClass(), [] { return static_cast<TPersistent*>(new TNotComponent); });
}

// With a null ancestor the component is written in full; with one, only what differs from it.
std::string Written(TComponent& c, TComponent* ancestor = nullptr)
{
    TStringStream s;
    WriteDescendent(s, c, ancestor);
    return s.DataString();
}

// Ownership depends on `into`. A component made by the reader is handed to the caller, while one
// passed in stays with its owner, so the result is then null and the caller must look at `into`
// itself. Returning `into` here would delete it twice.
std::unique_ptr<TComponent> Read(const std::string& bytes, TComponent* into = nullptr)
{
    TStringStream s(bytes);
    TComponent* got = ReadComponent(s, into);
    return std::unique_ptr<TComponent>(into ? nullptr : got);
}

// Root "Root" with every kind of value, a child that owns a grandchild, and
// references forward (to a later sibling), to the root, into a child's own
// and from a collection item.
std::unique_ptr<TGadget> Sample()
{
    auto root = std::make_unique<TGadget>();
    root->SetName("Root");
    // 308 characters, more than a one-byte length can count, so the short string form is not
    // enough.
    root->Caption = "caption " + std::string(300, 'x');
    root->Ratio = 2.5;
    root->Letter = 'q';
    root->Flag = true;
    root->Lines.SetText("one\ntwo\n\nfour");
    root->Style.Name = "Sans";
    root->Style.Size = 12;
    root->Style.Bold = true;
    // The raw pointers are not leaked: each child is handed its owner in the constructor and goes
    // when that owner does.
    auto* first = new TGadget(root.get());
    first->SetName("First");
    first->Caption = "first";
    auto* grand = new TGadget(first);
    grand->SetName("Grand");
    // Outside the 16-bit range, so the tag needs a wider integer form than the small numbers do.
    grand->SetTag(-70000);
    auto* second = new TGadget(root.get());
    second->SetName("Second");
    // References are held as handles from RegisterObject, not as pointers; the tests turn them
    // back with Held.
    second->Buddy = RegisterObject(root.get());
    root->Buddy = RegisterObject(second);
    first->Buddy = RegisterObject(grand);
    auto* a = static_cast<TColumn*>(root->Columns.Add());
    a->Caption = "A";
    a->Width = 10;
    a->Target = RegisterObject(second);
    // 300 does not fit in one byte, unlike the 10 above. Caption and Target stay at their defaults
    // in this item.
    static_cast<TColumn*>(root->Columns.Add())->Width = 300;
    return root;
}

// Streams built by hand.
std::string Short(const std::string& s) { return std::string(1, char(s.size())) + s; }
// Opens a component: class name, then component name, each behind a length byte. Header("TGadget",
// "R") gives \x07TGadget\x01R, and an empty name is a single zero byte.
std::string Header(const std::string& cls, const std::string& name = "") { return Short(cls) + Short(name); }
// One zero byte closes a property list, a child list, a collection or an item. It is built by
// count because the literal "\0" would convert to an empty string.
const std::string End(1, '\0');

struct Once {
    Once() { RegisterTestClasses(); }
};

class ComponentStreaming : public ::testing::Test {
protected:
    // The function-local static registers the classes once per process, even if the suite is set
    // up again in a repeated run.
    static void SetUpTestSuite() { static Once once; }
};

TEST_F(ComponentStreaming, EveryKindOfValueReadsBackEqual)
{
    const std::unique_ptr<TGadget> sample = Sample();
    const std::string bytes = Written(*sample);
    const std::unique_ptr<TComponent> read = Read(bytes);
    auto* root = dynamic_cast<TGadget*>(read.get());
    ASSERT_NE(root, nullptr);
    // Writing what was read gives the same bytes: every published value is equal.
    EXPECT_EQ(Written(*root), bytes);

    EXPECT_EQ(root->Name(), "Root");
    EXPECT_EQ(root->Caption, sample->Caption);
    EXPECT_EQ(root->Ratio, 2.5);
    EXPECT_EQ(root->Letter, 'q');
    EXPECT_TRUE(root->Flag);
    // The text went in with bare \n and comes out with \r\n after each line, the last included.
    // The empty third line has to survive.
    EXPECT_EQ(root->Lines.Text(), "one\r\ntwo\r\n\r\nfour\r\n");
    EXPECT_EQ(root->Style.Name, "Sans");
    EXPECT_EQ(root->Style.Size, 12);
    EXPECT_TRUE(root->Style.Bold);
    ASSERT_EQ(root->Columns.Count(), 2);
    auto* second = dynamic_cast<TGadget*>(root->FindComponent("Second"));
    auto* first = dynamic_cast<TGadget*>(root->FindComponent("First"));
    ASSERT_TRUE(second && first);
    ASSERT_EQ(first->ComponentCount(), 1);
    EXPECT_EQ(first->Components(0)->Tag(), -70000);
    // The references land on what was read, not on the sample's.
    EXPECT_EQ(Held(root->Buddy), second);
    EXPECT_EQ(Held(second->Buddy), root);
    EXPECT_EQ(Held(first->Buddy), first->Components(0));
    EXPECT_EQ(Held(static_cast<TColumn*>(root->Columns.Items(0))->Target), second);
    EXPECT_EQ(static_cast<TColumn*>(root->Columns.Items(1))->Width, 300);
    // The format's own spellings.
    EXPECT_NE(bytes.find("\x0dLines.Strings\x01"), std::string::npos);
    // The byte before each name is its length: 10 for Style.Name, 11 for First.Grand below. Some
    // literals are split because a hex escape swallows following hex digits: "\x05Buddy" would
    // take the B as part of the number.
    EXPECT_NE(bytes.find("\x0aStyle.Name"), std::string::npos);
    EXPECT_EQ(bytes.find("Style.Points"), std::string::npos);
    EXPECT_NE(bytes.find("\x05" "Buddy\x07\x06Second"), std::string::npos);
    // A reference to the root is spelled Owner, not by the root's own name.
    EXPECT_NE(bytes.find("\x05" "Buddy\x07\x05Owner"), std::string::npos);
    EXPECT_NE(bytes.find("\x0b" "First.Grand"), std::string::npos);
    // \x0e marks a collection and \x01 opens its first item.
    EXPECT_NE(bytes.find("\x07" "Columns\x0e\x01"), std::string::npos);

    // Behind a resource header too.
    TMemoryStream res;
    WriteComponentRes(res, "form1", *sample);
    // Writing leaves the position at the end, so reading must start from a rewound stream.
    res.SetPosition(0);
    const std::unique_ptr<TComponent> again(ReadComponentRes(res, nullptr));
    EXPECT_EQ(Written(*again), bytes);
}

TEST_F(ComponentStreaming, ADescendantWritesOnlyWhatDiffersAndReadsBackOverItsAncestor)
{
    const std::unique_ptr<TGadget> ancestor = Sample();
    // The Buddy handles of the two samples refer to different objects, so an empty delta also
    // requires that references to matching components count as equal.
    const std::unique_ptr<TGadget> same = Sample();
    // Only the names are left: no value, no list, no collection differs.
    // Each component found in the ancestor is marked inherited.
    const std::string inherited = "\xf1";
    // After each header, the first End closes the property list and the next one closes the child
    // list. Grand sits between First's two Ends, and the very last End closes the root's children.
    EXPECT_EQ(Written(*same, ancestor.get()),
              "TPF0" + inherited + Header("TGadget", "Root") + End + inherited + Header("TGadget", "First") + End +
                  inherited + Header("TGadget", "Grand") + End + End + End + inherited + Header("TGadget", "Second") +
                  End + End + End);

    const std::unique_ptr<TGadget> changed = Sample();
    changed->Style.Size = 14;
    changed->Lines.Add("five");
    static_cast<TColumn*>(changed->Columns.Items(1))->Caption = "B";
    const std::string delta = Written(*changed, ancestor.get());
    EXPECT_NE(delta.find("Style.Size"), std::string::npos);
    EXPECT_EQ(delta.find("Style.Name"), std::string::npos);
    EXPECT_NE(delta.find("Lines.Strings"), std::string::npos);
    EXPECT_NE(delta.find("Columns"), std::string::npos);
    EXPECT_EQ(delta.find("Caption\x06\x07" "caption"), std::string::npos);

    // Read over a copy of the ancestor, the delta gives the changed one.
    const std::unique_ptr<TComponent> base = Read(Written(*ancestor));
    // The result is null here and is dropped on purpose; the delta is applied to `base` in place.
    Read(delta, base.get());
    EXPECT_EQ(Written(*base), Written(*changed));
}

// Whether E is one of the errors a bad stream may raise.
bool FilerFault(const Exception& e)
{
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, so any other
    // exception class simply counts as a failure.
    return dynamic_cast<const EReadError*>(&e) || dynamic_cast<const EFilerError*>(&e);
}

TEST_F(ComponentStreaming, AStreamCutOrCorruptedAtAnyByteRaisesTheFilerErrorsAndLeaksNothing)
{
    const std::unique_ptr<TGadget> sample = Sample();
    const std::string bytes = Written(*sample);
    // Cut at every byte: nothing reads, into a new component or an old one.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // A fresh target for each cut, so that what one failed read left behind cannot affect the
        // next cut. The cuts run from the empty stream to one byte short of the whole.
        TGadget into;
        for (TComponent* target : {static_cast<TComponent*>(nullptr), static_cast<TComponent*>(&into)}) {
            try {
                Read(bytes.substr(0, cut), target);
                ADD_FAILURE() << "read a stream cut at " << cut;
            } catch (const Exception& e) {
                EXPECT_TRUE(FilerFault(e)) << "cut at " << cut << ": " << e.ClassName() << " " << e.Message;
            }
        }
    }
    // Each byte replaced by a few values: it reads, or raises a filer error.
    int refused = 0;
    // Four tries per byte: zero, 0xFF, the lowest bit flipped, and seven added with wrap-around.
    // 'T' (0x54), for example, becomes 0x55 and 0x5B in the last two. A zero byte replaced by zero
    // leaves the stream intact, so a successful read is allowed.
    for (size_t at = 0; at < bytes.size(); ++at)
        for (const uint8_t by : {uint8_t(0), uint8_t(0xFF), uint8_t(bytes[at] ^ 1), uint8_t(bytes[at] + 7)}) {
            std::string bad = bytes;
            bad[at] = char(by);
            try {
                Read(bad);
            } catch (const Exception& e) {
                ++refused;
                EXPECT_TRUE(FilerFault(e)) << "byte " << at << " as " << int(by) << ": " << e.ClassName() << " "
                                           << e.Message;
            }
        }
    // With four tries per byte, more than a quarter must be refused. Without this the loop would
    // also pass if the reader accepted everything.
    EXPECT_GT(refused, int(bytes.size()));
}

TEST_F(ComponentStreaming, AClassTheRegistryDoesNotHoldOrThatIsNoComponentIsNeverMade)
{
    struct Case {
        const char* ClassName;
        int* Made;
        const char* Message;
    };
    const Case cases[] = {
        {"TUnlisted", &UnlistedMade, "Class TUnlisted not found"},
        {"TNotComponent", &NotComponentMade, "Class TNotComponent is no component"},
    };
    for (const Case& c : cases) {
        const std::string name(c.ClassName);
        const std::string header = std::string(1, char(name.size())) + name + '\0';
        const std::string asRoot = "TPF0" + header + '\0' + '\0';
        // The explicit length of 15 keeps the zero byte that ends X's property list: 4 for TPF0, 8
        // for the class, 2 for the name and 1 for that zero. Without a length the string would
        // stop before it.
        const std::string asChild = std::string("TPF0\x07TGadget\x01X\0", 15) + header + '\0' + '\0' + '\0' + '\0';
        for (const std::string& stream : {asRoot, asChild})
            EXPECT_EQ(MessageOf<EClassNotFound>([&] { Read(stream); }), c.Message) << name;
        TGadget into;
        EXPECT_EQ(MessageOf<EClassNotFound>([&] { Read(asChild, &into); }), c.Message) << name;
        // The refused child must not stay behind in a component the caller owns.
        EXPECT_EQ(into.ComponentCount(), 0);
        // Building the object and destroying it on the error would still raise the count, so zero
        // means the refusal comes before the constructor.
        EXPECT_EQ(*c.Made, 0) << name;
    }
}

TEST_F(ComponentStreaming, WhatOneStreamMakesAndHowDeepItNestsAreBounded)
{
    struct Case {
        const char* What;
        std::string Stream;
        std::string Message;  // "" reads
    };
    std::string deep = "TPF0";
    // The loop runs to MaxDepth inclusive, which makes one level more than the bound. No child
    // list is closed, so each header nests inside the one before.
    for (int i = 0; i <= TReader::MaxDepth; ++i)
        deep += Header("TComponent") + End;
    std::string tooDeep = deep + std::string(2 * (TReader::MaxDepth + 1), '\0');
    // Nothing closes these levels. A reader that recursed for each one without a bound could
    // exhaust the stack instead of raising.
    std::string unending = "TPF0";
    for (int i = 0; i < 20000; ++i)
        unending += Header("TComponent") + End;
    // Here the children are siblings, each closed by its own two Ends, so the nesting stays
    // shallow and only the count goes over, by one.
    std::string many = "TPF0" + Header("TComponent") + End;
    for (int i = 0; i <= TReader::MaxComponents; ++i)
        many += Header("TComponent") + End + End;
    many += End;
    const std::string columns = "\x07" "Columns\x0e";
    std::string items = "TPF0" + Header("TGadget") + columns;
    for (int i = 0; i <= TReader::MaxItems; ++i)
        items += "\x01" + End;
    // Closes the collection, the property list and the child list, leaving the number of items as
    // the only fault.
    items += End + End + End;
    // An item whose Target names Second, which comes later in the stream, so the reference has to
    // wait until that component is read.
    const std::string item = "\x01" "\x06" "Target\x07\x06" "Second" + End;
    // In the case that reads Columns twice, two items wait for Second and are then replaced by a
    // single empty one; a reference still pending for them would point into items that are gone.
    // The last case has children A and a, which collide because component names ignore case.
    // Property errors give the path from the root, such as R.Lines.Strings.
    const Case cases[] = {
        {"components nested deeper than the bound", tooDeep, "Invalid stream format"},
        {"components nested without end", unending, "Invalid stream format"},
        {"more components than the bound", many, "Too many components in the stream"},
        {"more collection items than the bound", items, "Too many collection items in the stream"},
        {"a collection read twice drops the references of the items it replaced",
         "TPF0" + Header("TGadget", "Root") + columns + item + item + End + columns + "\x01" + End + End + End +
             Header("TGadget", "Second") + End + End + End,
         ""},
        {"a name nothing read holds leaves the reference", "TPF0" + Header("TGadget") + "\x05" "Buddy\x07\x04Nope" + End + End, ""},
        {"a dotted name through a property that holds no persistent",
         "TPF0" + Header("TGadget", "R") + "\x0a" "Caption.Of\x06\x01x" + End + End,
         "Error reading R.Caption.Of: Property Caption does not exist"},
        {"a number for a string list", "TPF0" + Header("TGadget", "R") + "\x05Lines\x02\x01" + End + End,
         "Error reading R.Lines: Invalid property value"},
        {"a list of numbers for a string list", "TPF0" + Header("TGadget", "R") + "\x0dLines.Strings\x01\x02\x01" + End + End,
         "Error reading R.Lines.Strings: Invalid property value"},
        {"a collection for a nested persistent", "TPF0" + Header("TGadget", "R") + "\x05Style\x0e" + End + End + End,
         "Error reading R.Style: Invalid property value"},
        {"a name the root already has", "TPF0" + Header("TGadget", "R") + End + Header("TGadget", "A") + End + End +
                                              Header("TGadget", "a") + End + End + End,
         "Error reading R.a: A component named a already exists"},
    };
    for (const Case& c : cases) {
        if (c.Message.empty()) {
            const std::unique_ptr<TComponent> read = Read(c.Stream);
            auto* root = dynamic_cast<TGadget*>(read.get());
            ASSERT_NE(root, nullptr) << c.What;
            // True only for the collection that was read twice: its one remaining item never named
            // a target, so it must hold none. The unresolved-name case has no columns and skips
            // this.
            if (root->Columns.Count() == 1) {
                EXPECT_EQ(Held(static_cast<TColumn*>(root->Columns.Items(0))->Target), nullptr) << c.What;
            }
            // Zero is the empty handle: a name that finds nothing leaves the property unset and
            // raises no error.
            EXPECT_EQ(root->Buddy, 0) << c.What;
            continue;
        }
        try {
            Read(c.Stream);
            ADD_FAILURE() << c.What << ": read";
        } catch (const Exception& e) {
            EXPECT_TRUE(FilerFault(e)) << c.What;
            EXPECT_EQ(e.Message, c.Message) << c.What;
        }
    }
}

} // namespace
