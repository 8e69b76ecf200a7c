/*
 * Supplies the archive implementations behind the two document bases' DECLARE_ARCHIVE_SERIAL
 * lines.
 */
#include "values/zr_document.h"

IMPLEMENT_ARCHIVE_SERIAL(CZRDocument, platform::ArchiveObject, 1)
IMPLEMENT_ARCHIVE_SERIAL(CZRTreeItem, platform::ArchiveObject, 1)
