// The document bases of the data objects and of the graph engine's objects: CZRDocument adds the hooks
// through which the data-document registry, the display document and the data sets reach their
// objects; CZRTreeItem is the plain document the display document derives from. Neither is ever
// opened in a frame of its own; neither stores anything of its own.
#pragma once

#include <cstdint>

#include "platform/archive.h"
#include "platform/document.h"

class CZRTreeItem;

class CZRDocument : public platform::Document, public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CZRDocument)
public:
    CZRDocument() = default;

    // The registry's two passes after a load: the first on every registered document, then the second.
    virtual void ResolveReferences() {}
    virtual void ReferencesResolved() {}
    // A change notification (a data set that shifted sends kHintShifted with no object).
    virtual void Notify(std::int32_t hint, platform::ArchiveObject* object) {}
    // An object this one refers to was deleted; nothing in the base.
    virtual void OnObjectDeleted(platform::ArchiveObject* object) {}
    // The display document took this object into its shown data, or removed it.
    virtual void OnAttach(CZRTreeItem* displayDoc) {}
    // A hook with one argument between the attach and the detach hooks; nothing in the base.
    virtual void OnReserved(std::intptr_t value) {}
    virtual void OnDetach(CZRTreeItem* displayDoc) {}
    // Called first by the data objects' Serialize (flag 1) and the graph objects' (flag 0); writes
    // nothing.
    virtual void SerializeBase(platform::Archive& ar, int flag) {}

    static constexpr std::int32_t kHintShifted = -65534;
};

class CZRTreeItem : public platform::Document, public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CZRTreeItem)
public:
    CZRTreeItem() = default;

    // Two hooks with one argument each; nothing in the base (the display document keeps them).
    virtual void OnFirstReserved(std::intptr_t value) {}
    virtual void OnSecondReserved(std::intptr_t value) {}
};
