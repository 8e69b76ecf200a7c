#include "values/history.h"

// The class records of the series. They name no base class of their own: a series of numbers is
// not a series of doubles at run time.
template <>
const platform::ArchiveClass CHistory<double>::kClass{
    "classCHistorydouble", 0x80000001u, &CHistory<double>::CreateObject, &platform::ArchiveObject::kClass};
const platform::ArchiveClass CHistory<CNumber>::kClass{
    "classCHistoryCNumber", 0x80000001u, &CHistory<CNumber>::CreateObject, &platform::ArchiveObject::kClass};
template <>
const platform::ArchiveClass CHistory<CDateTime>::kClass{"classCHistoryCDateTime", 0x80000001u,
                                                         &CHistory<CDateTime>::CreateObject,
                                                         &platform::ArchiveObject::kClass};

namespace {
const bool registered = (platform::ArchiveClass::Register(&CHistory<double>::kClass),
                         platform::ArchiveClass::Register(&CHistory<CNumber>::kClass),
                         platform::ArchiveClass::Register(&CHistory<CDateTime>::kClass), true);
}
