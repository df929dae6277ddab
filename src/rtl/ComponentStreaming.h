// Components written to and read from streams in the class library's binary
// form format ("TPF0", the class and component names, the published
// properties, the children), bare or behind a resource header.
//
// Properties go by their runtime type information: integers, characters,
// Booleans, other enumerations and sets (as their numbers: the type
// information here has no element names), floats and texts; and of class
// kind: a component is a reference by name, resolved once the whole stream
// is read (a name nothing read holds leaves the property as it was); a
// string list is the list value "Prop.Strings"; a collection is the
// collection value, each item with its own published properties; any other
// persistent object writes its own properties under dotted names
// ("Font.Name"). A value whose property is the ancestor's value (with no
// ancestor: 0, "", False, none or an empty list) is not written, nor is a
// property that is not Stored. A component the ancestor has is marked
// inherited; reading reads it into the component of that name already
// there (EReadError when there is none). Event properties do not travel:
// their handlers are live objects, no names.
//
// The children of a component are what its GetChildren gives: the owned
// components without a parent, and the child controls and menu items the
// root owns, each nested in its parent. Reading makes a child by its class
// name through the class registry (a name the registry does not hold, or a
// class that is no component, makes nothing); a child that has a parent is
// owned by the root and gets the component it is nested in as parent, any
// other is owned by the component it is nested in.
//
// Everything read is checked against the stream's end and bounded: nesting
// depth, the components and items one stream makes. A stream that is not in
// the format raises EFilerError (EClassNotFound for an unknown class), a
// property this class has not or a value it refuses EReadError; what a
// failed read made of a new component is freed.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rtl/Classes.h"

namespace rtl {

// Writes components to a stream.
class TWriter {
public:
    explicit TWriter(TStream& Stream) : stream_(Stream) {}

    // The signature, then Root and its children, each property only where it
    // differs from Ancestor's (none: from the defaults).
    void WriteDescendent(const TComponent& Root, const TComponent* Ancestor);
    void WriteRootComponent(const TComponent& Root) { WriteDescendent(Root, nullptr); }

private:
    void WriteComponent(const TComponent& Instance, const TComponent* Ancestor, int Depth);
    void WriteProperties(const TPersistent& Instance, const TPersistent* Ancestor, const std::string& Prefix,
                         int Depth);
    void WriteProperty(const TPersistent& Instance, const TPropInfo& Prop, const TPersistent* Ancestor,
                       const std::string& Prefix, int Depth);
    void WriteCollection(const TCollection& Value, int Depth);
    // How the reader finds Value again: its name, "Owner" for the root, or
    // its owner's name and its own.
    std::string ReferenceName(const TComponent& Value) const;

    void Byte(uint8_t b);
    void ShortString(const std::string& Text);
    void Integer(int64_t Value);
    void Text(const std::string& Value);
    void Float(double Value);

    TStream& stream_;
    const TComponent* root_ = nullptr;
    const TComponent* ancestorRoot_ = nullptr;
};

// Reads components from a stream.
class TReader {
public:
    // Components, and collection items, one stream may make.
    static constexpr int MaxComponents = 1 << 12;
    static constexpr int MaxItems = 1 << 16;
    // How deep components, collections and dotted names nest.
    static constexpr int MaxDepth = 64;
    // The longest text read.
    static constexpr int32_t MaxText = 1 << 24;

    explicit TReader(TStream& Stream);
    ~TReader();
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // Checks the signature and reads into Root, or into a new component of
    // the class the stream names (registered, with a factory) when Root is
    // none. Returns the component read; a new one is the caller's.
    TComponent* ReadRootComponent(TComponent* Root);

    struct Value;
    struct Fixup;

private:
    std::unique_ptr<TComponent> MakeComponent(const std::string& ClassName);
    // The flags of a component's prefix, 0 without one.
    uint8_t ReadPrefix();
    // The properties and then the children of Instance.
    void ReadBody(TComponent& Instance, int Depth);
    void ReadChild(TComponent& Parent, int Depth);
    // Reads the value of the property Path (dotted through persistent
    // objects) of Base, which Steps reach from Instance.
    void ReadProperty(TComponent& Instance, TPersistent& Base, std::vector<std::string> Steps,
                      const std::string& Path, int Depth);
    void ReadPlainValue(TComponent& Instance, TPersistent& Target, const TPropInfo& Prop, const std::string& Path);
    // A reference, none, or a collection.
    void ReadClassValue(TComponent& Instance, TPersistent& Target, const TPropInfo& Prop,
                        std::vector<std::string> Steps, int Depth);
    void ResolveFixups();
    // Counts one more of What against Limit.
    static void Made(int& Count, int Limit, const char* What);

    uint8_t Byte();
    uint8_t Peek();
    template <class T>
    T Raw();
    std::string Bytes(int64_t Count);
    std::string ShortString();
    Value ReadValue();

    TStream& stream_;
    TComponent* root_ = nullptr;
    std::vector<Fixup> fixups_;
    int components_ = 0;
    int items_ = 0;
    // The collection items this read made, by the serial each was made with.
    std::unordered_map<const TObject*, uint64_t> itemSerials_;
    uint64_t serial_ = 0;
};

// Writes Instance and its children.
void WriteComponent(TStream& Stream, TComponent& Instance);
// Writes only what differs from Ancestor (none: as WriteComponent).
void WriteDescendent(TStream& Stream, TComponent& Instance, TComponent* Ancestor);
// The same behind a resource header of type RCDATA named ResName.
void WriteComponentRes(TStream& Stream, const std::string& ResName, TComponent& Instance);
void WriteDescendentRes(TStream& Stream, const std::string& ResName, TComponent& Instance, TComponent* Ancestor);

// Reads into Instance, or into a new component of the class the stream
// names when Instance is none (see TReader). Returns the component read; a
// new one is the caller's.
TComponent* ReadComponent(TStream& Stream, TComponent* Instance);
// Reads and checks a resource header; raises EInvalidImage when there is none.
void ReadResHeader(TStream& Stream);
TComponent* ReadComponentRes(TStream& Stream, TComponent* Instance);

RTL_EXCEPTION(EInvalidImage, EFilerError)

// Registers the classes T in order (RegisterClass), each with a factory
// that makes a new unowned one, so that streams make them by name.
template <class... T>
void RegisterStreamableClasses()
{
    ((RegisterClass(T::StaticClass()),
      RegisterClassFactory(T::StaticClass(), [] { return static_cast<TPersistent*>(new T); })),
     ...);
}

} // namespace rtl
