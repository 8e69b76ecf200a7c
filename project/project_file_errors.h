// What stops a read or a write of a project file, in words for the user: the messages name the file
// and say what is wrong, never a status code.
#pragma once

#include <exception>
#include <string>

#include "platform/compound_file_status.h"
#include "platform/exceptions.h"

// A save that cannot keep a measurement. It is raised while the project is written, before the file is
// replaced, and names the measurement and the reason.
class CMeasurementNotSaved : public platform::Exception {
public:
    CMeasurementNotSaved(std::string measurement, std::string reason);
    std::string m_strMeasurement;
    std::string m_strReason;
};

// Why an exception stopped a read (saving false) or a write of a project file, in words, without the
// file's name ("the disk is full").
std::string DescribeProjectFailure(const std::exception& e, bool saving);
// The same for a storage status.
std::string DescribeStorageStatus(platform::StorageStatus status, bool saving);
