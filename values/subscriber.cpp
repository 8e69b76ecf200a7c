#include "values/subscriber.h"

#include <algorithm>

#include "values/observer.h"

CSubscriber::~CSubscriber()
{
    // Unsubscribe takes the observer out of m_observers; walk a copy.
    auto observers = m_observers;
    for (CObserver* observer : observers)
        observer->Unsubscribe(this);
    m_observers.clear();
}

void CSubscriber::OnObserverDestroyed(CObserver* observer)
{
    observer->Unsubscribe(this);
}

bool CSubscriber::AllowDelete(CObserver*)
{
    return false;
}

void CSubscriber::OnNotify(CObserver*, std::int32_t, std::int32_t) {}

std::string CSubscriber::GetName() const
{
    return "?";
}

void CSubscriber::AddObserver(CObserver* observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CSubscriber::RemoveObserver(CObserver* observer)
{
    m_observers.remove(observer);
}

platform::Archive& operator<<(platform::Archive& ar, const CSubscriber& subscriber)
{
    ar << static_cast<std::uint32_t>(subscriber.GetObservers().size());
    for (CObserver* observer : subscriber.GetObservers())
        ar.WriteObject(observer);
    return ar;
}

platform::Archive& operator>>(platform::Archive& ar, CSubscriber& subscriber)
{
    std::uint32_t count = 0;
    ar >> count;
    ar.CheckCount(count, 2); // every reference takes at least a tag word
    for (std::uint32_t i = 0; i < count; ++i) {
        CObserver* observer = ar.ReadObjectAs<CObserver>();
        if (!observer)
            continue;
        if (!observer->IsEmbedded()) {
            // A new object: no node owns it, so no link may point to it.
            delete observer;
            throw platform::ArchiveException(platform::ArchiveException::badIndex);
        }
        observer->Subscribe(&subscriber);
    }
    return ar;
}
