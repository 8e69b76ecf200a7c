// The observed side of an observer link: it keeps the subscribers (CSubscriber) that depend on it,
// notifies them of changes and tells them when it goes away. Neither side owns the other; both undo
// the link when either is destroyed.
#pragma once

#include <cstdint>
#include <list>

#include "platform/archive.h"

class CSubscriber;

class CObserver : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CObserver)

public:
    CObserver() = default;
    // Every subscriber still in the list gets OnObserverDestroyed, in list order; the links a reaction
    // kept are then removed from those subscribers' lists, so none keeps a pointer to this observer.
    ~CObserver() override;
    CObserver(const CObserver&) = delete;
    CObserver& operator=(const CObserver&) = delete;

    // False when the subscriber is already there; otherwise appends it and adds this observer to the
    // subscriber's list.
    bool Subscribe(CSubscriber* subscriber);
    // False when the subscriber is not there; otherwise removes it from both lists.
    bool Unsubscribe(CSubscriber* subscriber);
    // OnNotify on every subscriber in list order that is still in the list when its turn comes; a
    // reaction may unsubscribe itself or another subscriber meanwhile.
    void NotifySubscribers(std::int32_t hint, std::int32_t extra);

    const std::list<CSubscriber*>& GetSubscribers() const { return m_subscribers; }

    // The map operations: register this (embedded) observer with the archive's object map, so that
    // references written or read later in the same archive name it. One for storing, one for loading.
    void MapForStoring(platform::Archive& ar);
    void MapForLoading(platform::Archive& ar);
    // True once a map operation registered the observer: it is embedded in its owner.
    bool IsEmbedded() const { return m_bEmbedded; }

private:
    // Calls call(subscriber) on each subscriber of the list as it is now, in order, skipping those
    // that an earlier call took out of the list.
    template <typename Call> void CallEach(Call call);

    std::list<CSubscriber*> m_subscribers;
    bool m_bEmbedded = false;
};
