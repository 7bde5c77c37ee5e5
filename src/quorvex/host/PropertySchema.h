#pragma once
// The persisted properties of a control kind, declared once in the kind's own file: each with
// its name, type, default, description, flags and accessors. Saving (WriteProperties),
// restoring (ReadProperties), a new control's values (InitProperties), the designer's property
// list and the loader's path resolution all read the same declaration, so a property added to
// a kind is one entry in its schema.
//
// A schema lists its properties in the order they are saved; a value equal to its default is
// not stored. Each property has three accessors: get (the current value, as saved), set (the
// public setter, with its design-time rules and PropertyChanged: what the designer calls) and
// restore (what ReadProperties does with the stored value: no PropertyChanged, and design-time
// properties take it at run time too).
#include "quorvex/base/Error.h"
#include "quorvex/base/Variant.h"
#include "quorvex/host/Font.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qvkm {

class Control;
class PropertyBag;

// How a designer shows and parses the value; Integer covers 16- and 32-bit whole numbers.
enum class PropertyType { Text, Boolean, Integer, Color, Font, Variant };

struct PropertySpec {
    std::string name;
    PropertyType type = PropertyType::Text;
    // Read when the bag does not hold the key; none: a missing key is error 327.
    std::optional<Variant> defaultValue;
    std::string description;
    // Stored whatever its value (also when it equals the default it is read with).
    bool alwaysStored = false;
    // Set only while the form is designed; the setter ignores writes while it runs.
    bool designTimeOnly = false;
    // A file path: a form document's relative value is made absolute against its folder.
    bool path = false;
    // Restored apart from the others, past each other's errors (PropertySchema::restoreLenient).
    bool lenient = false;
    // A new control keeps the value its kind gives it instead of taking the default.
    bool keepsOwnValueWhenNew = false;
    std::function<Variant(const Control&)> get;
    std::function<void(Control&, const Variant&)> set;
    std::function<void(Control&, const Variant&)> restore;
};

class PropertySchema {
public:
    PropertySchema() = default;
    explicit PropertySchema(std::vector<PropertySpec> properties) : properties_(std::move(properties)) {}

    const std::vector<PropertySpec>& properties() const { return properties_; }
    const PropertySpec* find(const std::string& name) const;
    // This schema's properties followed by those of another (a kind's own before the shared).
    PropertySchema operator+(const PropertySchema& more) const;

    // Saves every property in order: a defaulted one only when it differs from its default.
    void write(const Control& control, PropertyBag& bag) const;
    // Restores the properties that are not lenient, in order, each from the bag or its default;
    // the first error (a value of the wrong type, say) stops the restore and reaches the caller.
    void restore(Control& control, const PropertyBag& bag) const;
    // Restores the lenient properties, each past the errors of the others; the last error, if any.
    std::optional<Error> restoreLenient(Control& control, const PropertyBag& bag) const;
    // Gives a new control the default of every defaulted property it does not keep its own of.
    void initialise(Control& control) const;

    // A colour as documents store it and the designer shows it: "&H80000005&". restore reads
    // this text as well as the number older documents hold.
    static std::string colorText(std::int32_t color);

private:
    std::vector<PropertySpec> properties_;
};

// Declares the properties of a kind C with typed accessors:
//   SchemaOf<Table>()
//       .color("ColorActive", 0, "…", &Table::colorActive_, &Table::setColorActive)
//       .text("Connect", "Access", "…", getter, setter, restorer, {.path = true})
// get is a data member or a callable (const C&) -> T, set a member function or a callable
// (C&, T); restore defaults to assigning the data member (or to set when get is no member).
template <class C>
class SchemaOf {
public:
    struct Flags {
        bool alwaysStored = false;
        bool designTimeOnly = false;
        bool path = false;
        bool lenient = false;
        bool keepsOwnValueWhenNew = false;
    };
    static constexpr std::nullopt_t NoDefault = std::nullopt;

    template <class Get, class Set, class Restore = std::nullptr_t>
    SchemaOf& text(std::string name, std::optional<Variant> def, std::string description, Get get, Set set,
                   Flags flags = {}, Restore restore = nullptr)
    {
        return add<std::string>(PropertyType::Text, std::move(name), std::move(def), std::move(description), get, set,
                                restore, flags);
    }
    template <class Get, class Set, class Restore = std::nullptr_t>
    SchemaOf& boolean(std::string name, std::optional<Variant> def, std::string description, Get get, Set set,
                      Flags flags = {}, Restore restore = nullptr)
    {
        return add<bool>(PropertyType::Boolean, std::move(name), std::move(def), std::move(description), get, set,
                         restore, flags);
    }
    template <class Get, class Set, class Restore = std::nullptr_t>
    SchemaOf& color(std::string name, std::optional<Variant> def, std::string description, Get get, Set set,
                    Flags flags = {}, Restore restore = nullptr)
    {
        return add<std::int32_t>(PropertyType::Color, std::move(name), std::move(def), std::move(description), get,
                                 set, restore, flags);
    }
    template <class Get, class Set, class Restore = std::nullptr_t>
    SchemaOf& int16(std::string name, std::optional<Variant> def, std::string description, Get get, Set set,
                    Flags flags = {}, Restore restore = nullptr)
    {
        return add<std::int16_t>(PropertyType::Integer, std::move(name), std::move(def), std::move(description), get,
                                 set, restore, flags);
    }
    template <class Get, class Set, class Restore = std::nullptr_t>
    SchemaOf& int32(std::string name, std::optional<Variant> def, std::string description, Get get, Set set,
                    Flags flags = {}, Restore restore = nullptr)
    {
        return add<std::int32_t>(PropertyType::Integer, std::move(name), std::move(def), std::move(description), get,
                                 set, restore, flags);
    }
    template <class Get, class Set, class Restore = std::nullptr_t>
    SchemaOf& font(std::string name, std::optional<Variant> def, std::string description, Get get, Set set,
                   Flags flags = {}, Restore restore = nullptr)
    {
        return add<FontPtr>(PropertyType::Font, std::move(name), std::move(def), std::move(description), get, set,
                            restore, flags);
    }
    template <class Get, class Set, class Restore = std::nullptr_t>
    SchemaOf& variant(std::string name, std::optional<Variant> def, std::string description, Get get, Set set,
                      Flags flags = {}, Restore restore = nullptr)
    {
        return add<Variant>(PropertyType::Variant, std::move(name), std::move(def), std::move(description), get, set,
                            restore, flags);
    }

    operator PropertySchema() const { return PropertySchema(properties_); }

private:
    template <class T>
    static T as(const Variant& v)
    {
        if constexpr (std::is_same_v<T, std::string>)
            return v.toString();
        else if constexpr (std::is_same_v<T, bool>)
            return v.toBool();
        else if constexpr (std::is_same_v<T, std::int16_t>)
            return v.toInt16();
        else if constexpr (std::is_same_v<T, std::int32_t>)
            return v.toInt32();
        else if constexpr (std::is_same_v<T, FontPtr>)
            return v.toObjectAs<qvkm::Font>();
        else
            return v;
    }
    template <class T>
    static Variant toVariant(T v)
    {
        if constexpr (std::is_same_v<T, FontPtr>)
            return Variant(ObjectPtr(std::move(v)));
        else
            return Variant(std::move(v));
    }
    template <class T, class F>
    static std::function<void(C&, T)> callable(F f)
    {
        if constexpr (std::is_member_object_pointer_v<F>)
            return [f](C& c, T v) { c.*f = std::move(v); };
        else
            return [f](C& c, T v) { std::invoke(f, c, std::move(v)); };
    }

    template <class T, class Get, class Set, class Restore>
    SchemaOf& add(PropertyType type, std::string name, std::optional<Variant> def, std::string description, Get get,
                  Set set, Restore restore, Flags flags)
    {
        std::function<T(const C&)> getter = [get](const C& c) { return T(std::invoke(get, c)); };
        std::function<void(C&, T)> setter = callable<T>(set);
        std::function<void(C&, T)> restorer;
        if constexpr (!std::is_same_v<Restore, std::nullptr_t>)
            restorer = callable<T>(restore);
        else if constexpr (std::is_member_object_pointer_v<Get>)
            restorer = callable<T>(get);
        else
            restorer = setter;
        PropertySpec p;
        p.name = std::move(name);
        p.type = type;
        p.defaultValue = std::move(def);
        p.description = std::move(description);
        p.alwaysStored = flags.alwaysStored;
        p.designTimeOnly = flags.designTimeOnly;
        p.path = flags.path;
        p.lenient = flags.lenient;
        p.keepsOwnValueWhenNew = flags.keepsOwnValueWhenNew;
        p.get = [getter](const Control& c) { return toVariant<T>(getter(static_cast<const C&>(c))); };
        p.set = [setter](Control& c, const Variant& v) { setter(static_cast<C&>(c), as<T>(v)); };
        p.restore = [restorer](Control& c, const Variant& v) { restorer(static_cast<C&>(c), as<T>(v)); };
        properties_.push_back(std::move(p));
        return *this;
    }

    std::vector<PropertySpec> properties_;
};

} // namespace qvkm
