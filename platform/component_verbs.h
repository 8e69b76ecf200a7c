// The verbs an object offers its container (component.h): an interface a host queries for.
#pragma once

#include "platform/component.h"

#include <cstdint>

namespace platform {

// The verbs an object offers its container (its property pages, for one): DoVerb runs one, with parent
// (a QWidget, passed as void*) as the owner of the windows it opens; OLEOBJ_S_INVALIDVERB for a verb
// the object does not have.
inline constexpr Guid IID_IComponentVerbs{
    0x6A3E1C71, 0x91B4, 0x4F0D, {0x8E, 0x21, 0x5C, 0x7B, 0x02, 0xD9, 0x44, 0x20}};
inline constexpr std::int32_t OLEIVERB_PROPERTIES = -7;
inline constexpr HRESULT OLEOBJ_S_INVALIDVERB = static_cast<HRESULT>(0x00040180u);

class IComponentVerbs : public IUnknown {
public:
    virtual HRESULT DoVerb(std::int32_t verb, void* parent) = 0;

protected:
    ~IComponentVerbs() = default;
};

} // namespace platform
