// A layout the archive cannot hold while writing, with the limit it met in words for the user.
#pragma once

#include <string>
#include <utility>

#include "platform/exceptions.h"

namespace platform {

class ArchiveRefusal : public ArchiveException {
public:
    // reason: what the written data hold that the format cannot keep; what() gives it.
    explicit ArchiveRefusal(std::string reason)
        : ArchiveException(genericException), m_strReason(std::move(reason))
    {
        m_what = m_strReason;
    }
    std::string m_strReason;
};

} // namespace platform
