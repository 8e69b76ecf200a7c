#include "values/observer.h"

#include <algorithm>
#include <vector>

#include "values/subscriber.h"

IMPLEMENT_ARCHIVE_SERIAL(CObserver, platform::ArchiveObject, platform::kVersionableSchema | 1)

CObserver::~CObserver()
{
    // The base reaction unsubscribes; a reaction may also end the links of other subscribers.
    CallEach([this](CSubscriber* subscriber) { subscriber->OnObserverDestroyed(this); });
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
    CallEach([this, hint, extra](CSubscriber* subscriber) { subscriber->OnNotify(this, hint, extra); });
}

template <typename Call> void CObserver::CallEach(Call call)
{
    // The subscribers of the walk's start, in list order; each is called only while it is still in
    // the list, so a reaction may unsubscribe itself or any other subscriber (or end its life).
    const std::vector<CSubscriber*> subscribers(m_subscribers.begin(), m_subscribers.end());
    for (CSubscriber* subscriber : subscribers)
        if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) != m_subscribers.end())
            call(subscriber);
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
