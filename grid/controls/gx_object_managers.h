// Small keyed containers that own what they hold: objects by a 32-bit id created on first use,
// component interfaces by interface id (one reference each, released on removal or destruction
// unless handed over), and memory blocks by the address of the variable that holds them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/component.h"

template <class Node> class CGXNodeManager {
public:
    // create makes a missing node (none: GetNode of a missing id gives none).
    explicit CGXNodeManager(std::function<std::unique_ptr<Node>()> create = {})
        : m_pNodeClass(std::move(create))
    {
    }
    virtual ~CGXNodeManager() { DeleteAll(); }
    CGXNodeManager(const CGXNodeManager&) = delete;
    CGXNodeManager& operator=(const CGXNodeManager&) = delete;

    // The node under id, made and kept on first use.
    virtual Node* GetNode(std::uint32_t id)
    {
        auto it = m_mapNodes.find(id);
        if (it != m_mapNodes.end())
            return it->second.get();
        std::unique_ptr<Node> node = CreateNode();
        if (!node)
            return nullptr;
        Node* p = node.get();
        m_mapNodes.emplace(id, std::move(node));
        return p;
    }
    void DeleteAll() { m_mapNodes.clear(); }
    std::size_t GetCount() const { return m_mapNodes.size(); }

protected:
    virtual std::unique_ptr<Node> CreateNode() { return m_pNodeClass ? m_pNodeClass() : nullptr; }

private:
    std::function<std::unique_ptr<Node>()> m_pNodeClass;
    std::map<std::uint32_t, std::unique_ptr<Node>> m_mapNodes;
};

// Interfaces by interface id. The manager owns one reference on each pointer it holds.
template <class Interface = platform::IUnknown> class CGXInterfaceManager {
public:
    CGXInterfaceManager() = default;
    virtual ~CGXInterfaceManager() { ReleaseAll(); }
    CGXInterfaceManager(const CGXInterfaceManager&) = delete;
    CGXInterfaceManager& operator=(const CGXInterfaceManager&) = delete;

    // Takes the caller's reference; a pointer held under the id before is released once (also
    // when it is the same object: the manager then keeps the reference just given).
    void Add(Interface* pointer, const platform::Guid& iid)
    {
        auto it = Find(iid);
        if (it != m_mapInterfaces.end()) {
            Interface* old = it->second;
            it->second = pointer;
            if (old)
                old->Release();
            return;
        }
        m_mapInterfaces.emplace_back(iid, pointer);
    }
    // Removes the entry; release false hands its reference to the caller.
    Interface* Remove(const platform::Guid& iid, bool release)
    {
        auto it = Find(iid);
        if (it == m_mapInterfaces.end())
            return nullptr;
        Interface* p = it->second;
        m_mapInterfaces.erase(it);
        if (release && p) {
            p->Release();
            return nullptr;
        }
        return p;
    }
    Interface* Lookup(const platform::Guid& iid) const
    {
        for (const auto& e : m_mapInterfaces)
            if (e.first == iid)
                return e.second;
        return nullptr;
    }
    void ReleaseAll()
    {
        auto entries = std::move(m_mapInterfaces);
        m_mapInterfaces.clear();
        for (auto& e : entries)
            if (e.second)
                e.second->Release();
    }
    std::size_t GetCount() const { return m_mapInterfaces.size(); }

private:
    typename std::vector<std::pair<platform::Guid, Interface*>>::iterator Find(const platform::Guid& iid)
    {
        for (auto it = m_mapInterfaces.begin(); it != m_mapInterfaces.end(); ++it)
            if (it->first == iid)
                return it;
        return m_mapInterfaces.end();
    }
    std::vector<std::pair<platform::Guid, Interface*>> m_mapInterfaces;
};

// Handles by the address of the caller's variable that holds them; freed through Free.
template <class Handle> class CGXHandleManager {
public:
    explicit CGXHandleManager(std::function<void(Handle)> free) : m_free(std::move(free)) {}
    virtual ~CGXHandleManager() { FreeAll(); }
    CGXHandleManager(const CGXHandleManager&) = delete;
    CGXHandleManager& operator=(const CGXHandleManager&) = delete;

    void Add(Handle* variable) { m_mapHandles[variable] = *variable; }
    void Remove(Handle* variable, bool free)
    {
        auto it = m_mapHandles.find(variable);
        if (it == m_mapHandles.end())
            return;
        Handle h = it->second;
        m_mapHandles.erase(it);
        if (free)
            Free(h);
    }
    virtual void Free(Handle h) { m_free(h); }
    void FreeAll()
    {
        auto handles = std::move(m_mapHandles);
        m_mapHandles.clear();
        for (auto& [address, h] : handles)
            Free(h);
    }
    std::size_t GetCount() const { return m_mapHandles.size(); }

private:
    std::function<void(Handle)> m_free;
    std::map<Handle*, Handle> m_mapHandles;
};
