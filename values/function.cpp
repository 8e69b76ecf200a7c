/*
 * Gives derived functions empty defaults for archiving and for dropping cached results.
 */
#include "values/function.h"

IMPLEMENT_ARCHIVE_DYNAMIC(CFunction, platform::ArchiveObject)

void CFunction::Serialize(platform::Archive&) {}

void CFunction::FreeResult() {}
