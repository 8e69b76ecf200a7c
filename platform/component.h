// Components: objects that live in loadable modules, found by class id and driven through a dispatch
// interface (properties and methods by dispatch id, with variant arguments).
//
// The interfaces below are the binary contract between a host and a module built with the same
// compiler: reference counting, interface queries by id, class factories and dispatch. A module
// exports four C functions (ComponentModuleExports); a host finds the module through the
// registration store (component_registry.h) and loads it with dlopen.
#pragma once

#include "platform/compound_file_status.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;

// S_OK (0) and S_FALSE (1) are the storage service's, the same numbers.
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);

inline bool Succeeded(HRESULT hr) { return hr >= 0; }

// Invoke flags.
inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;

// A 128-bit class or interface id, written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    bool operator==(const Guid&) const = default;
    std::string ToString() const; // upper-case hex in braces
    static std::optional<Guid> Parse(std::string_view text); // with or without braces
};

class IDispatch;

// A variant argument or result.
enum class VarType : std::uint16_t { Empty = 0, I2 = 2, I4 = 3, R8 = 5, Str = 8, Dispatch = 9, Bool = 11 };

struct Variant {
    VarType type = VarType::Empty;
    std::int32_t i = 0;     // I2, I4, Bool (0 or 1)
    double d = 0.0;         // R8
    std::string s;          // Str
    IDispatch* p = nullptr; // Dispatch: lent, not counted; a holder that keeps it takes a reference

    static Variant Short(std::int16_t v) { Variant r; r.type = VarType::I2; r.i = v; return r; }
    static Variant Long(std::int32_t v) { Variant r; r.type = VarType::I4; r.i = v; return r; }
    static Variant Double(double v) { Variant r; r.type = VarType::R8; r.d = v; return r; }
    static Variant Boolean(bool v) { Variant r; r.type = VarType::Bool; r.i = v ? 1 : 0; return r; }
    static Variant String(std::string v) { Variant r; r.type = VarType::Str; r.s = std::move(v); return r; }
    static Variant Object(IDispatch* v) { Variant r; r.type = VarType::Dispatch; r.p = v; return r; }

    // Conversions between the numeric types (and Bool); a string converts to no number and a number
    // to no string. DISP_E_TYPEMISMATCH for a type that does not convert, DISP_E_OVERFLOW for a value
    // the target cannot hold (NaN and infinities included, for the integer types).
    HRESULT ToDouble(double& out) const;
    HRESULT ToShort(std::int16_t& out) const;
    HRESULT ToLong(std::int32_t& out) const;
    HRESULT ToBool(bool& out) const;
    HRESULT ToText(std::string& out) const;
};

// Interface ids.
inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// A member of a dispatch interface as its type information lists it.
struct DispatchMember {
    DISPID id;
    const char* name;     // the name GetIDsOfNames binds
    const char* typeName; // the name the type information shows
    bool isMethod;
    VarType type;         // property type or method result (Empty: none)
    int argumentCount;
};

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetIDsOfNames(std::string_view name, DISPID& id) = 0; // case-insensitive
    // args in their natural order (first argument first); a put takes one argument.
    virtual HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<const Variant> args, Variant* result) = 0;
    virtual std::span<const DispatchMember> TypeInfo() = 0;

protected:
    ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// An object that can show itself in a window: creates its window (a QWidget, passed as void* so that
// this header stays free of Qt) as a child of parent at the given place, in pixels. The window holds a
// reference to the object until it is destroyed.
inline constexpr Guid IID_IComponentWindow{0x6A3E1C70, 0x91B4, 0x4F0D, {0x8E, 0x21, 0x5C, 0x7B, 0x02, 0xD9, 0x44, 0x20}};

class IComponentWindow : public IUnknown {
public:
    virtual void* CreateComponentWindow(void* parent, int x, int y, int width, int height) = 0;

protected:
    ~IComponentWindow() = default;
};

// The exports of a module, by these names (extern "C").
using DllGetClassObjectFn = HRESULT (*)(const Guid& clsid, const Guid& iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// What every holder of an interface shares: one interface pointer, null when empty.
template <class T> class TComRefBase {
public:
    // Releases the interface held, empties the holder and gives the address of its pointer, for a
    // creating call to fill with a reference already counted.
    virtual T** Receive()
    {
        Reset();
        return &p_;
    }
    // Releases the interface held and empties the holder.
    virtual ~TComRefBase() { Reset(); }

    void Reset()
    {
        if (p_) {
            T* p = p_;
            p_ = nullptr;
            p->Release();
        }
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

protected:
    TComRefBase() = default;
    T* p_ = nullptr;
};

// Holds one reference to an interface.
template <class T> class TComRef : public TComRefBase<T> {
public:
    TComRef() = default;
    TComRef(const TComRef& other)
    {
        this->p_ = other.p_;
        if (this->p_)
            this->p_->AddRef();
    }
    TComRef(TComRef&& other) noexcept
    {
        this->p_ = other.p_;
        other.p_ = nullptr;
    }
    TComRef& operator=(TComRef other) noexcept
    {
        std::swap(this->p_, other.p_);
        return *this;
    }
};

} // namespace platform
