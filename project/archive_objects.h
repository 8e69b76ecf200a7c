// Reading objects that the reader will own. A stored object reference is either null, a new object or a
// back reference to one read before; only a new object may be owned, or two owners would free it twice.
#pragma once

#include <memory>

#include "platform/archive.h"

enum class ArchivedObjectKind { null, newObject, backReference };

// What the next object reference in a loading archive is, without reading it.
ArchivedObjectKind PeekArchivedObject(platform::Archive& ar);

// Reads an object of class T (or derived) that the caller owns: null stays null, a back reference or an
// object of another class raises the archive exception.
template <class T> std::unique_ptr<T> ReadOwnedObject(platform::Archive& ar)
{
    if (PeekArchivedObject(ar) == ArchivedObjectKind::backReference)
        throw platform::ArchiveException(platform::ArchiveException::badIndex);
    return std::unique_ptr<T>(static_cast<T*>(ar.ReadObject(ARCHIVE_CLASS(T))));
}
