/*
 * Exercises the two-sided links between observers and subscribers, where each side lists the other
 * and the end of either side must clear both lists. Recording subscribers write every call into a
 * shared log, so the tests can compare the order of calls as well as the lists left behind.
 * Several tests change the links from inside a reaction, while the observer is still walking its
 * subscribers. The last two store and load links through an archive, which needs the observers
 * mapped before the subscribers that refer to them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "values/observer.h"
#include "values/subscriber.h"

namespace {

// Records the events it gets; can unsubscribe itself while notified.
class RecordingSubscriber : public CSubscriber {
public:
    // The log is borrowed and usually shared by several subscribers, which is what makes the order
    // between them visible. It has to outlive them and any observer that still calls them.
    RecordingSubscriber(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log)
    {
    }
    void OnObserverDestroyed(CObserver* observer) override
    {
        m_log->push_back(m_name + " destroyed");
        if (m_react)
            m_react(observer);
        // The base's reaction is what ends the link from this side; leaving it out tests whether
        // the observer's destruction clears the link by itself.
        if (!m_keepLink)
            CSubscriber::OnObserverDestroyed(observer);
    }
    void OnNotify(CObserver* observer, std::int32_t hint, std::int32_t extra) override
    {
        m_log->push_back(m_name + " " + std::to_string(hint));
        if (m_react)
            m_react(observer);
        // Leaving comes last, after the log entry and the reaction, so the call is on record even
        // though the link ends within it.
        if (m_leaveOnNotify)
            observer->Unsubscribe(this);
    }
    bool m_leaveOnNotify = false;
    bool m_keepLink = false;                 // the destroyed observer's link is not ended
    std::function<void(CObserver*)> m_react; // run in either reaction, before the base's

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

} // namespace

TEST(ObserverLinks, SubscribeAndUnsubscribeKeepBothListsInStep)
{
    std::vector<std::string> log;
    CObserver observer;
    RecordingSubscriber a("a", &log);
    EXPECT_TRUE(observer.Subscribe(&a));
    // The refused second subscription must not add a second entry; both lists still hold one.
    EXPECT_FALSE(observer.Subscribe(&a));
    EXPECT_EQ(observer.GetSubscribers().size(), 1u);
    EXPECT_EQ(a.GetObservers().size(), 1u);
    EXPECT_TRUE(observer.Unsubscribe(&a));
    EXPECT_FALSE(observer.Unsubscribe(&a));
    EXPECT_TRUE(observer.GetSubscribers().empty());
    EXPECT_TRUE(a.GetObservers().empty());
}

TEST(ObserverLinks, DestroyingEitherSideUndoesEveryLink)
{
    std::vector<std::string> log;
    RecordingSubscriber a("a", &log), b("b", &log), c("c", &log);
    auto observer = std::make_unique<CObserver>();
    // Declared after the subscribers, so it is destroyed before them: a is still linked at the end
    // of the test and gets one more call, which writes to the log.
    CObserver other;
    for (CSubscriber* s :
         {static_cast<CSubscriber*>(&a), static_cast<CSubscriber*>(&b), static_cast<CSubscriber*>(&c)})
        observer->Subscribe(s);
    other.Subscribe(&a);
    observer.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"a destroyed", "b destroyed", "c destroyed"}));
    // Only the link to the destroyed observer went; the one to other remains.
    EXPECT_EQ(a.GetObservers().size(), 1u);
    EXPECT_TRUE(b.GetObservers().empty());
    {
        RecordingSubscriber d("d", &log);
        other.Subscribe(&d);
    }
    EXPECT_EQ(other.GetSubscribers().size(), 1u); // d left when it went
}

TEST(ObserverLinks, ASubscriberLeavingWhileNotifiedDoesNotStopTheOthers)
{
    std::vector<std::string> log;
    RecordingSubscriber a("a", &log), b("b", &log), c("c", &log);
    CObserver observer;
    observer.Subscribe(&a);
    observer.Subscribe(&b);
    observer.Subscribe(&c);
    // b sits in the middle, so its own removal happens with c still to be called.
    b.m_leaveOnNotify = true;
    observer.NotifySubscribers(2048, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a 2048", "b 2048", "c 2048"}));
    EXPECT_EQ(observer.GetSubscribers().size(), 2u);
}

// A reaction that ends another subscriber's link (or its life) leaves every subscriber still in the
// list its call, in both walks; a subscriber that keeps the dying observer's link loses it anyway.
TEST(ObserverLinks, AReactionThatEndsAnotherLinkLeavesTheRestTheirCall)
{
    struct Case {
        const char* what;
        bool destroy;     // the observer's destruction, else a notification
        // In all four cases b is gone before its turn, so it never appears in the expected log.
        bool deleteOther; // a's reaction deletes b, else it unsubscribes b
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"notify, b unsubscribed", false, false, {"a 7", "c 7", "d 7"}},
        {"notify, b deleted", false, true, {"a 7", "c 7", "d 7"}},
        {"destroy, b unsubscribed", true, false, {"a destroyed", "c destroyed", "d destroyed"}},
        {"destroy, b deleted", true, true, {"a destroyed", "c destroyed", "d destroyed"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::string> log;
        RecordingSubscriber a("a", &log), c("c", &log), d("d", &log);
        auto b = std::make_unique<RecordingSubscriber>("b", &log);
        // Declared last and so destroyed first. In the notify cases that runs a's reaction a
        // second time, after the checks, and the reaction still uses b.
        auto observer = std::make_unique<CObserver>();
        for (CSubscriber* s : {static_cast<CSubscriber*>(&a), static_cast<CSubscriber*>(b.get()),
                               static_cast<CSubscriber*>(&c), static_cast<CSubscriber*>(&d)})
            observer->Subscribe(s);
        a.m_react = [&](CObserver* o) {
            if (test.deleteOther)
                b.reset();
            else if (b)
                o->Unsubscribe(b.get());
        };
        // d never ends the link itself, yet after the destruction its list must be empty like the
        // others.
        d.m_keepLink = true;
        if (test.destroy)
            observer.reset();
        else
            observer->NotifySubscribers(7, 0);
        EXPECT_EQ(log, test.expected);
        if (test.destroy)
            for (const RecordingSubscriber* s : {&a, &c, &d})
                EXPECT_TRUE(s->GetObservers().empty());
        else
            EXPECT_EQ(observer->GetSubscribers(), (std::list<CSubscriber*>{&a, &c, &d}));
    }
}

// A subscriber that a reaction adds while others are still to come is reached in the same walk.
TEST(ObserverLinks, ASubscriberAddedDuringAWalkIsReached)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "notify");
        std::vector<std::string> log;
        RecordingSubscriber a("a", &log), b("b", &log), added("added", &log);
        auto observer = std::make_unique<CObserver>();
        observer->Subscribe(&a);
        observer->Subscribe(&b);
        // The new link goes behind b, so added is called last. In the notify case the observer's
        // own end runs this again, and subscribing a second time is simply refused.
        a.m_react = [&](CObserver* o) { o->Subscribe(&added); };
        if (destroy)
            observer.reset();
        else
            observer->NotifySubscribers(7, 0);
        EXPECT_EQ(log, destroy ? (std::vector<std::string>{"a destroyed", "b destroyed", "added destroyed"})
                               : (std::vector<std::string>{"a 7", "b 7", "added 7"}));
        // After a notification the link to added rightly stays, so the empty list is asked for
        // only after a destruction.
        EXPECT_TRUE(!destroy || added.GetObservers().empty());
    }
}

TEST(ObserverLinks, ArchivedLinksComeBackBetweenEmbeddedObservers)
{
    std::vector<std::string> log;
    CObserver first, second;
    RecordingSubscriber s("s", &log), empty("e", &log);
    first.Subscribe(&s);
    second.Subscribe(&s);
    platform::MemoryStream bytes;
    {
        platform::Archive ar(bytes, platform::Archive::store);
        // Mapping gives the observers their reference numbers in order, first 1 and second 2, so
        // that storing s writes numbers instead of whole objects.
        first.MapForStoring(ar);
        second.MapForStoring(ar);
        ar << s << empty;
    }
    // Two back references after the count 2; the empty subscriber writes only its count 0.
    const std::vector<std::uint8_t> expected{2, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0};
    // The counts take four bytes and the references two, low byte first: 2,0,0,0 then 1,0 and 2,0,
    // and 0,0,0,0 for the empty subscriber.
    EXPECT_EQ(bytes.Data(), expected);

    CObserver readFirst, readSecond;
    RecordingSubscriber readBack("r", &log);
    bytes.Seek(0);
    platform::Archive ar(bytes, platform::Archive::load);
    // The order must be that of storing: reference 1 resolves to the observer mapped first, so
    // swapping these lines would swap the links.
    readFirst.MapForLoading(ar);
    readSecond.MapForLoading(ar);
    ar >> readBack;
    EXPECT_EQ(readBack.GetObservers(), (std::list<CObserver*>{&readFirst, &readSecond}));
}

TEST(ObserverLinks, AReferenceToAnObserverNoNodeOwnsIsRefused)
{
    // The count 1, then a new CObserver object (class record, schema 1, name) instead of a reference.
    platform::MemoryStream bytes;
    {
        platform::Archive ar(bytes, platform::Archive::store);
        CObserver loose;
        ar << std::uint32_t{1};
        // loose was not mapped before, so there is no earlier number to refer to and the object
        // itself is written.
        ar.WriteObject(&loose);
    }
    bytes.Seek(0);
    platform::Archive ar(bytes, platform::Archive::load);
    std::vector<std::string> log;
    RecordingSubscriber s("s", &log);
    try {
        ar >> s;
        FAIL() << "a new observer was accepted";
    } catch (const platform::ArchiveException& e) {
        EXPECT_EQ(e.m_cause, platform::ArchiveException::badIndex);
    }
    // The refusal must leave no half-made link behind in the subscriber.
    EXPECT_TRUE(s.GetObservers().empty());
}
