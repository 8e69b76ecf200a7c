// What a stored parameter asks of the measurement data that hold it and of the storage its older
// histories lie in. The measurement data container implements both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/archive.h"
#include "platform/byte_stream.h"

class CInstrumentData;

class CParamOwner : public platform::ArchiveObject {
public:
    // The number of logged samples (the total number of parameter 12, cut to an integer), 0 without one.
    virtual std::int32_t GetSampleCount() const = 0;
    // The version of the container's archive; histories of versions below 5 live in streams of their own.
    virtual std::int32_t GetContainerVersion() const = 0;
    // The archive time offset under which this measurement's time stamps are stored (its time zone
    // minus the computer's); false when the measurement's zone is not known.
    virtual bool GetArchiveTimeOffset(std::int32_t& seconds) const = 0;
    // The measurement data handed to derived-quantity functions.
    virtual CInstrumentData* GetInstrumentData() = 0;
};

// The measurement's sub-storage, in which the histories of older files keep one stream each.
class CParamStorage {
public:
    virtual ~CParamStorage() = default;
    // The named stream opened for reading or for writing, shared exclusively; null when it cannot be opened.
    virtual std::unique_ptr<platform::ByteStream> OpenStream(const std::string& name, bool forWriting) = 0;
};
