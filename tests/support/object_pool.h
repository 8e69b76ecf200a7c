// A pool for archivable test objects: graphs with shared objects and cycles, and objects a failed
// read leaves behind, are freed once, together.
#pragma once

#include <set>
#include <utility>

#include "platform/archive.h"

namespace testenv {

inline std::set<platform::ArchiveObject*>& Pool()
{
    static std::set<platform::ArchiveObject*> pool;
    return pool;
}

inline void FreePool()
{
    auto objects = std::move(Pool());
    Pool().clear();
    for (platform::ArchiveObject* obj : objects)
        delete obj;
}

class PooledObject : public platform::ArchiveObject {
public:
    PooledObject() { Pool().insert(this); }
    ~PooledObject() override { Pool().erase(this); }
};

}  // namespace testenv
