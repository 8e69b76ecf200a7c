// The dependent side of an observer link: it references any number of observers (CObserver), learns
// of their changes and of their end, and is asked before an observer's owner may be deleted.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "platform/archive.h"

class CObserver;

class CSubscriber : public platform::ArchiveObject {
public:
    CSubscriber() = default;
    // Unsubscribes from every observer in the list.
    ~CSubscriber() override;
    CSubscriber(const CSubscriber&) = delete;
    CSubscriber& operator=(const CSubscriber&) = delete;

    // The observer is going away; the base unsubscribes from it.
    virtual void OnObserverDestroyed(CObserver* observer);
    // Whether the observer's owner may be deleted while this subscriber references it; false here.
    virtual bool AllowDelete(CObserver* observer);
    // A change notification; nothing here.
    virtual void OnNotify(CObserver* observer, std::int32_t hint, std::int32_t extra);
    // Names the subscriber in messages; "?" here.
    virtual std::string GetName() const;

    // The observers, in the order of subscription.
    const std::list<CObserver*>& GetObservers() const { return m_observers; }

private:
    friend class CObserver;
    // Only CObserver::Subscribe and CObserver::Unsubscribe change the list.
    void AddObserver(CObserver* observer);
    void RemoveObserver(CObserver* observer);

    std::list<CObserver*> m_observers;
};

// The number of observers (32-bit), then each as an object reference, in list order.
platform::Archive& operator<<(platform::Archive& ar, const CSubscriber& subscriber);
// Reads the number and that many references to observers already read from this archive (embedded
// observers registered by their map operation), and subscribes to each. A reference to an observer
// that the archive made anew (it belongs to no node) raises badIndex.
platform::Archive& operator>>(platform::Archive& ar, CSubscriber& subscriber);
