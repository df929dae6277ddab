/*
 * Serves dispatch calls through Qt's meta-object: a name is resolved to an id built from a
 * property or method index, and that id later selects between property access and a meta-method
 * call. Ids therefore belong to the class of the object that gave them. Arguments cross through
 * ToQVariant and results come back through FromQVariant, which wraps a QObject in a further,
 * non-owning dispatch. Objects are held by QPointer, and look-up and call both begin by checking
 * that the object still exists.
 */
#include "script/RAI2AutomationQt.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <array>
#include <limits>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/Text.h"

namespace {

// Property ids are 1 + the property's index, method ids MethodIds + the index
// of the first method of that name.
constexpr int32_t MethodIds = 0x10000;
// The most arguments a meta-method call takes.
constexpr int MaxMethodArgs = 10;

// Throws a subclass of EOleError, so CallMember can report the text as a failed member call.
[[noreturn]] void Fail(const char* text) { throw EOleException(text); }

bool SameName(const QByteArray& a, const std::string& b)
{
    return rtl::SameText(std::string_view(a.constData(), static_cast<size_t>(a.size())), b);
}

// Public methods and slots of the object's own classes: QObject's own
// (deleteLater, destroyed ...) stay out of reach.
bool Exposed(const QMetaMethod& m)
{
    // Method indexes count from the base class up, so those below QObject's method count are
    // QObject's own. The type test also keeps signals out, which are public in Qt.
    return m.methodIndex() >= QObject::staticMetaObject.methodCount() && m.access() == QMetaMethod::Public &&
           (m.methodType() == QMetaMethod::Method || m.methodType() == QMetaMethod::Slot);
}

class TQtDispatch;

QVariant NaturalQVariant(const Variant& v);

Variant FromQVariant(const QVariant& q);

// V as a value of Type; "Type mismatch" when it does not convert.
QVariant ToQVariant(const Variant& v, QMetaType type)
{
    QVariant q = NaturalQVariant(v);
    if (type == QMetaType::fromType<QVariant>() || q.metaType() == type)
        return q;
    // The conversion works in place and fails on content as well as type: for an int, the text
    // "12" gives 12 and "abc" is refused. An empty value converts to no concrete type and passes
    // just where a QVariant is wanted.
    if (!type.isValid() || !q.convert(type))
        Fail("Type mismatch");
    return q;
}

class TQtDispatch final : public IRAI2Dispatch {
public:
    TQtDispatch(QObject* object, bool owned) : FObject(object), FOwned(owned ? object : nullptr) {}
    // FOwned turns null if something else, such as a parent, destroyed the object first, so it is
    // not deleted twice; deleting null does nothing.
    ~TQtDispatch() override { delete FOwned.data(); }

    QObject* Object() const { return FObject.data(); }

    bool GetIDsOfNames(std::span<const std::string> names, std::span<int32_t> ids) override
    {
        QObject* obj = Live();
        if (names.empty())
            return false;
        const QMetaObject* mo = obj->metaObject();
        const int32_t member = MemberId(*mo, names[0]);
        if (member < 0)
            return false;
        // The id is usable with Invoke on this object; the further ids below are not members but
        // parameter positions.
        ids[0] = member;
        for (size_t i = 1; i < names.size(); ++i) {
            // Properties have no parameters, so an argument name given with a property makes the
            // look-up fail.
            const int index = member >= MethodIds ? ParameterIndex(*mo, mo->method(member - MethodIds), names[i]) : -1;
            if (index < 0)
                return false;
            ids[i] = index;
        }
        return true;
    }

    void Invoke(int32_t dispId, uint8_t callType, std::span<const Variant> args, std::span<const int32_t> namedIds,
                Variant* result) override
    {
        QObject* obj = Live();
        const QMetaObject* mo = obj->metaObject();
        // The id comes from the caller and is checked against this object's own counts before use.
        // Id 3 means property index 2, and 0x10002 means method index 2. A method needs the
        // DISPATCH_METHOD bit, so a put aimed at one ends in "Member not found".
        if (dispId >= 1 && dispId <= mo->propertyCount() && namedIds.empty())
            InvokeProperty(obj, mo->property(dispId - 1), callType, args, result);
        else if (dispId >= MethodIds && dispId - MethodIds < mo->methodCount() && (callType & DISPATCH_METHOD))
            InvokeMethod(obj, mo->method(dispId - MethodIds), args, namedIds, result);
        else
            Fail("Member not found");
    }

private:
    QObject* Live() const
    {
        if (!FObject)
            Fail("The object invoked has disconnected from its clients");
        return FObject.data();
    }

    static int32_t MemberId(const QMetaObject& mo, const std::string& name)
    {
        // Properties are searched first and hide a method of the same name. Among methods the
        // first overload is returned; the overload really called is chosen later by argument
        // count.
        for (int i = 0; i < mo.propertyCount(); ++i)
            if (rtl::SameText(mo.property(i).name(), name))
                return 1 + i;
        for (int i = 0; i < mo.methodCount(); ++i)
            if (const QMetaMethod m = mo.method(i); Exposed(m) && SameName(m.name(), name))
                return MethodIds + i;
        return -1;
    }

    // The index of the parameter Name in an overload of Method; -1 for none.
    static int ParameterIndex(const QMetaObject& mo, const QMetaMethod& method, const std::string& name)
    {
        // The scan can start at the given method because MemberId returned the first match. With
        // move(x) and move(x, y), "y" is found in the second overload and gives 1. Overloads must
        // match the name's case exactly here, though the parameter name need not.
        for (int i = method.methodIndex(); i < mo.methodCount(); ++i) {
            const QMetaMethod m = mo.method(i);
            if (!Exposed(m) || m.name() != method.name())
                continue;
            const QList<QByteArray> params = m.parameterNames();
            for (int p = 0; p < params.size(); ++p)
                if (SameName(params[p], name))
                    return p;
        }
        return -1;
    }

    static void InvokeProperty(QObject* obj, const QMetaProperty& p, uint8_t callType,
                               std::span<const Variant> args, Variant* result)
    {
        // The put bit is tested first, so a call type with both bits set writes.
        if (callType & DISPATCH_PROPERTYPUT) {
            if (args.size() != 1)
                Fail("Invalid number of parameters");
            if (!p.isWritable())
                Fail("Property is read-only");
            if (!p.write(obj, ToQVariant(args[0], p.metaType())))
                Fail("Type mismatch");
            return;
        }
        if (!(callType & DISPATCH_PROPERTYGET) || !p.isReadable())
            Fail("Member not found");
        if (!args.empty())
            Fail("Invalid number of parameters");
        // Without a wanted result the property is not read at all, so its getter does not run.
        if (result)
            *result = FromQVariant(p.read(obj));
    }

    static void InvokeMethod(QObject* obj, const QMetaMethod& first, std::span<const Variant> args,
                             std::span<const int32_t> namedIds, Variant* result)
    {
        const int count = static_cast<int>(args.size());
        // Named arguments are the last ones, and there must be no more of them than arguments in
        // total, which OleDispatchInvoke checks.
        const int positional = count - static_cast<int>(namedIds.size());
        // Which argument fills each parameter.
        std::vector<int> order(static_cast<size_t>(count), -1);
        for (int i = 0; i < positional; ++i)
            order[i] = i;
        for (size_t j = 0; j < namedIds.size(); ++j) {
            const int32_t at = namedIds[j];
            // Refuses a parameter already filled by position, one beyond the argument count, and
            // one named twice. As the remaining ids are distinct and as many as the open slots, no
            // -1 is left in order afterwards. Example: three arguments with namedIds 2, 1 give
            // order 0, 2, 1.
            if (at < positional || at >= count || order[at] >= 0)
                Fail("Parameter not found");
            order[at] = positional + static_cast<int>(j);
        }
        const QMetaObject* mo = obj->metaObject();
        QMetaMethod method;
        // Takes the first overload with exactly this many parameters; argument types play no part
        // in the choice. Qt lists a method with default arguments once more for each shorter form,
        // so leaving those out still finds a match.
        for (int i = first.methodIndex(); i < mo->methodCount() && !method.isValid(); ++i)
            if (const QMetaMethod m = mo->method(i); Exposed(m) && m.name() == first.name() && m.parameterCount() == count)
                method = m;
        if (!method.isValid() || count > MaxMethodArgs)
            Fail("Invalid number of parameters");

        std::vector<QVariant> values;
        std::vector<QVariant> wrapped;  // the QVariant parameters' own values
        // The generic arguments hold raw pointers into these vectors. Reserving the full limit,
        // checked above, keeps push_back from moving elements already pointed to.
        values.reserve(MaxMethodArgs);
        wrapped.reserve(MaxMethodArgs);
        std::array<QGenericArgument, MaxMethodArgs> generic{};
        for (int i = 0; i < count; ++i) {
            const QMetaType type = method.parameterMetaType(i);
            const Variant& arg = args[static_cast<size_t>(order[i])];
            // A QVariant parameter needs the address of the QVariant itself, whereas other types
            // need the address of the data inside it.
            if (type == QMetaType::fromType<QVariant>()) {
                wrapped.push_back(NaturalQVariant(arg));
                generic[i] = QGenericArgument("QVariant", &wrapped.back());
            } else {
                values.push_back(ToQVariant(arg, type));
                generic[i] = QGenericArgument(type.name(), values.back().constData());
            }
        }
        // Storage for the return value must exist before the call: a default value of the declared
        // type is made and its data handed over. For void, returned stays invalid and ret stays
        // empty.
        const QMetaType returnType = method.returnMetaType();
        QVariant returned;
        QGenericReturnArgument ret;
        if (returnType == QMetaType::fromType<QVariant>()) {
            ret = QGenericReturnArgument("QVariant", &returned);
        } else if (returnType.isValid() && returnType.id() != QMetaType::Void) {
            returned = QVariant(returnType);
            ret = QGenericReturnArgument(method.typeName(), returned.data());
        }
        bool called = false;
        try {
            // A direct connection runs the method in this thread before invoke returns. The
            // pointers to local values and the return value depend on that.
            called = method.invoke(obj, Qt::DirectConnection, ret, generic[0], generic[1], generic[2], generic[3],
                                   generic[4], generic[5], generic[6], generic[7], generic[8], generic[9]);
        } catch (const EOleError&) {
            // An automation error raised inside the method keeps its own class and message.
            throw;
        } catch (const std::exception& e) {
            // Other standard exceptions become automation errors, so that CallMember reports them
            // under the member's name.
            throw EOleException(e.what());
        }
        if (!called)
            Fail("Exception occurred");
        if (result)
            *result = returned.isValid() ? FromQVariant(returned) : Variant();
    }

    QPointer<QObject> FObject;
    QPointer<QObject> FOwned;
};

QVariant NaturalQVariant(const Variant& v)
{
    switch (v.Kind()) {
    case varEmpty: return QVariant();
    case varSmallint:
    case varInteger:
    case varByte:
    case varWord:
        // The four integer kinds all cross as int; a narrower parameter type is reached by the
        // conversion in ToQVariant.
        return QVariant(static_cast<int>(v.Payload()));
    case varBoolean: return QVariant(v.Payload() != 0);
    case varSingle:
    case varDouble:
        return QVariant(v.FloatValue());
    case varString:
    case varOleStr:
        return QVariant(rtl::ToQString(v.Text()));
    case varDispatch:
        // Dispatches of other providers, and a null dispatch, have no QObject to give and are
        // refused. One whose object was destroyed passes a null pointer.
        if (const auto* d = dynamic_cast<const TQtDispatch*>(v.DispatchRef().get()))
            return QVariant::fromValue(d->Object());
        [[fallthrough]];
    default: Fail("Type mismatch");
    }
}

Variant FromQVariant(const QVariant& q)
{
    const QMetaType type = q.metaType();
    switch (type.id()) {
    case QMetaType::UnknownType:
    case QMetaType::Void:
        return Variant();
    case QMetaType::Bool: return Variant(q.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Variant(static_cast<int32_t>(q.toInt()));
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong n = q.toLongLong(&ok);
        // Values that fit stay integers; 3000000000 does not fit 32 bits and becomes a double,
        // which is exact up to 2^53.
        if (ok && n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
            return Variant(static_cast<int32_t>(n));
        return Variant(q.toDouble());
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return Variant(q.toDouble());
    case QMetaType::QString: return Variant::OleStr(rtl::FromQString(q.toString()));
    case QMetaType::QByteArray: return Variant::OleStr(q.toByteArray().toStdString());
    default: break;
    }
    // The flag covers pointers to any QObject subclass the meta-type system knows. A null pointer
    // becomes a null dispatch, and the new dispatch does not own the object.
    if (type.flags() & QMetaType::PointerToQObject) {
        QObject* obj = q.value<QObject*>();
        return Variant::Dispatch(obj ? QtDispatch(obj) : nullptr);
    }
    // Must come before the text fallback, since an enumeration known to Qt can also convert to its
    // key name.
    if (type.flags() & QMetaType::IsEnumeration)
        return Variant(static_cast<int32_t>(q.toInt()));
    // Other types with a text form, such as QUrl or QDate, arrive as strings.
    if (q.canConvert<QString>())
        return Variant::OleStr(rtl::FromQString(q.toString()));
    Fail("Type mismatch");
}

} // namespace

std::shared_ptr<IRAI2Dispatch> QtDispatch(QObject* object, bool owned)
{
    // A null object gives a null dispatch, so callers can test the pointer.
    return object ? std::make_shared<TQtDispatch>(object, owned) : nullptr;
}

void RegisterQtAutomationClass(const std::string& className, std::function<QObject*()> factory)
{
    // Removal has to be passed on explicitly: the lambda below would count as a factory even
    // around an empty function.
    if (!factory) {
        RegisterAutomationClass(className, nullptr);
        return;
    }
    // A factory that returns nullptr yields a null dispatch, which CreateOleObject reports as an
    // invalid class.
    RegisterAutomationClass(className, [factory = std::move(factory)] { return QtDispatch(factory(), true); });
}
