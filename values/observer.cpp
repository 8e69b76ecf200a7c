#include "values/observer.h"

#include <algorithm>
#include <iterator>

#include "values/subscriber.h"

IMPLEMENT_ARCHIVE_SERIAL(CObserver, platform::ArchiveObject, platform::kVersionableSchema | 1)

CObserver::~CObserver()
{
    for (auto it = m_subscribers.begin(); it != m_subscribers.end();) {
        CSubscriber* subscriber = *it;
        ++it;
        // The base reaction unsubscribes, which may remove the entry just passed.
        auto next = it == m_subscribers.end() ? nullptr : *it;
        subscriber->OnObserverDestroyed(this);
        it = next ? std::find(m_subscribers.begin(), m_subscribers.end(), next) : m_subscribers.end();
    }
    // Subscribers whose reaction kept the link must not keep a pointer to this observer.
    for (CSubscriber* subscriber : m_subscribers)
        subscriber->RemoveObserver(this);
    m_subscribers.clear();
}

bool CObserver::Subscribe(CSubscriber* subscriber)
{
    if (!subscriber ||
        std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) != m_subscribers.end())
        return false;
    m_subscribers.push_back(subscriber);
    subscriber->AddObserver(this);
    return true;
}

bool CObserver::Unsubscribe(CSubscriber* subscriber)
{
    if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) == m_subscribers.end())
        return false;
    m_subscribers.remove(subscriber);
    subscriber->RemoveObserver(this);
    return true;
}

void CObserver::NotifySubscribers(std::int32_t hint, std::int32_t extra)
{
    for (auto it = m_subscribers.begin(); it != m_subscribers.end();) {
        CSubscriber* subscriber = *it;
        ++it;
        auto next = it == m_subscribers.end() ? nullptr : *it;
        subscriber->OnNotify(this, hint, extra);
        it = next ? std::find(m_subscribers.begin(), m_subscribers.end(), next) : m_subscribers.end();
    }
}

void CObserver::MapForStoring(platform::Archive& ar)
{
    m_bEmbedded = true;
    ar.MapObject(this);
}

void CObserver::MapForLoading(platform::Archive& ar)
{
    m_bEmbedded = true;
    ar.MapObject(this);
}
