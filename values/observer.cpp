#include "values/observer.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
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
    // In list order, with the next subscriber taken before each call, so that one a reaction appends
    // while others are still to come is reached too. A reaction may unsubscribe itself or any other
    // subscriber (or end its life): the walk calls only subscribers still in the list, and when the
    // one taken as next has left, it goes on with the first in the list not called yet.
    std::unordered_set<CSubscriber*> called;
    CSubscriber* current = m_subscribers.empty() ? nullptr : m_subscribers.front();
    while (current) {
        auto at = std::next(std::find(m_subscribers.begin(), m_subscribers.end(), current));
        CSubscriber* next = at == m_subscribers.end() ? nullptr : *at;
        called.insert(current);
        call(current);
        if (!next)
            break;
        auto isNext = [&](CSubscriber* s) { return s == next && !called.count(s); };
        auto notCalled = [&](CSubscriber* s) { return !called.count(s); };
        auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(), isNext);
        if (it == m_subscribers.end())
            it = std::find_if(m_subscribers.begin(), m_subscribers.end(), notCalled);
        current = it == m_subscribers.end() ? nullptr : *it;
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
