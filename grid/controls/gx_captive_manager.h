// A process-wide pool of objects of one type (the object attributes' variants): objects handed back
// wait on a free list and are handed out again as they were left, so that an object's address stays
// valid for the rest of the program once it has been handed out.
#pragma once

#include <list>

template <class T> class CGXCaptiveManager {
public:
    CGXCaptiveManager() = default;
    CGXCaptiveManager(const CGXCaptiveManager&) = delete;
    CGXCaptiveManager& operator=(const CGXCaptiveManager&) = delete;
    ~CGXCaptiveManager()
    {
        FreeAll();
        if (this == &Get())
            s_bEnded = true;
    }

    // The process's pool.
    static CGXCaptiveManager& Get()
    {
        static CGXCaptiveManager pool;
        return pool;
    }

    // The head of the free list, as it was left; else a new empty object.
    T* Allocate()
    {
        if (m_freeList.empty())
            return new T();
        T* object = m_freeList.front();
        m_freeList.pop_front();
        return object;
    }
    // Appends an object to the free list (not cleared). Once the process's pool has gone at program
    // end, an object handed back is deleted at once.
    void Release(T* object)
    {
        if (!object)
            return;
        if (s_bEnded && this == &Get()) {
            delete object;
            return;
        }
        m_freeList.push_back(object);
    }
    // Clears and deletes every object on the free list; objects still held are not touched.
    void FreeAll()
    {
        for (T* object : m_freeList) {
            *object = T();
            delete object;
        }
        m_freeList.clear();
    }

    std::list<T*> m_freeList;

private:
    static inline bool s_bEnded = false;
};
