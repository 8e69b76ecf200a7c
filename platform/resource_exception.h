// A resource (string, bitmap, window class) that the program needs is missing.
#pragma once

#include <string>

#include "platform/exceptions.h"

namespace platform {

class ResourceException : public Exception {
public:
    explicit ResourceException(std::string what = "resource not found") : Exception(std::move(what)) {}
};

} // namespace platform
