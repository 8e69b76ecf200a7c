// Class ids as text, the conversions of variant arguments and the holders of interfaces.
#include "platform/component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

TEST(ComponentGuid, TextRoundTripsAndBadTextIsRefused)
{
    // The eight trailing bytes are split in the text: the first two form the fourth group, 0123,
    // and the other six form the last one.
    const Guid g{0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ(g.ToString(), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
    EXPECT_EQ(Guid::Parse(g.ToString()), g);
    EXPECT_EQ(Guid::Parse("0123abcd-4567-89ef-0123-456789abcdef"), g);
    // In order: empty, one digit short, a digit that is not hexadecimal, a wrong separator, and a
    // closing brace without an opening one.
    for (const char* bad : {"", "{0123ABCD-4567-89EF-0123-456789ABCDE}", "{0123ABCD-4567-89EF-0123-456789ABCDEG}",
                            "{0123ABCD+4567-89EF-0123-456789ABCDEF}", "0123ABCD-4567-89EF-0123-456789ABCDEF}"})
        EXPECT_FALSE(Guid::Parse(bad)) << bad;
}

TEST(ComponentVariant, ConversionsRefuseWhatTheTargetCannotHold)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Where toShort is an error, s is only a filler and is not compared. 2.6 must give 3, so the
    // conversion rounds where a plain cast would give 2. The range ends are tried closely: -32768
    // fits, and 32768 is one past the largest short. True becomes 1, not the -1 that a variant
    // boolean stores.
    struct Case { Variant v; HRESULT toShort; std::int16_t s; HRESULT toDouble; } cases[] = {
        {Variant::Double(2.6), S_OK, 3, S_OK},
        {Variant::Double(-32768), S_OK, -32768, S_OK},
        {Variant::Double(32768), DISP_E_OVERFLOW, 0, S_OK},
        {Variant::Double(std::nan("")), DISP_E_OVERFLOW, 0, S_OK},
        {Variant::Double(inf), DISP_E_OVERFLOW, 0, S_OK},
        {Variant::Long(70000), DISP_E_OVERFLOW, 0, S_OK},
        {Variant::Boolean(true), S_OK, 1, S_OK},
        {Variant::String("5"), DISP_E_TYPEMISMATCH, 0, DISP_E_TYPEMISMATCH},
        {Variant(), DISP_E_TYPEMISMATCH, 0, DISP_E_TYPEMISMATCH},
    };
    for (const auto& k : cases) {
        std::int16_t s = 0;
        double d = 0;
        EXPECT_EQ(k.v.ToShort(s), k.toShort) << int(k.v.type) << " " << k.v.d;
        if (k.toShort == S_OK) {
            EXPECT_EQ(s, k.s);
        }
        EXPECT_EQ(k.v.ToDouble(d), k.toDouble);
    }
    std::string text;
    EXPECT_EQ(Variant::Double(1).ToText(text), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Variant::String("x").ToText(text), S_OK);
    EXPECT_EQ(text, "x");
}

namespace {

// An interface whose references are counted and whose releases are noted.
struct CountedUnknown : IUnknown {
    // Starts at 1 for the reference that a creating call hands over. Release deletes nothing,
    // because the objects live on the test's stack and their counts are read after the last
    // release.
    std::uint32_t refs = 1;
    HRESULT QueryInterface(const Guid&, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override { return --refs; }
};

// A holder that notes its own receiving and its own end.
struct NotingHolder : TComRef<IUnknown> {
    // Not owned: the log must outlive the holder, whose destructor still writes to it.
    std::vector<std::string>* log;
    explicit NotingHolder(std::vector<std::string>* l) : log(l) {}
    IUnknown** Receive() override
    {
        log->push_back("receive");
        return TComRef<IUnknown>::Receive();
    }
    ~NotingHolder() override { log->push_back("end"); }
};

} // namespace

TEST(ComponentHolder, ReceivingAndTheEndReleaseWhatIsHeldAndADerivedHolderIsReachedThroughItsBase)
{
    CountedUnknown first, second;
    {
        TComRef<IUnknown> held;
        EXPECT_FALSE(held);
        IUnknown** out = held.Receive();
        ASSERT_NE(out, nullptr);
        *out = &first; // a creating call hands over a counted reference
        EXPECT_EQ(held.Get(), &first);
        TComRef<IUnknown> copy = held;
        // The copy takes a reference of its own: 1 + 1 = 2.
        EXPECT_EQ(first.refs, 2u);
        // Receiving again lets go of the interface held first, and leaves the holder empty.
        out = held.Receive();
        EXPECT_EQ(first.refs, 1u);
        EXPECT_EQ(*out, nullptr);
        EXPECT_FALSE(held);
        *out = &second;
    }
    // The second Receive took first from 2 to 1, and the end of copy took it to 0. second went
    // from 1 to 0 when held ended.
    EXPECT_EQ(first.refs, 0u);
    EXPECT_EQ(second.refs, 0u);

    // Both operations are the holder's own, through the part every holder shares.
    std::vector<std::string> log;
    CountedUnknown third;
    std::unique_ptr<TComRefBase<IUnknown>> holder = std::make_unique<NotingHolder>(&log);
    *holder->Receive() = &third;
    // Destroys the holder through a pointer to its base. The log gets its "end" only if the
    // destructor is virtual all the way up, and third is released only if the base destructors run
    // after it.
    holder.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"receive", "end"}));
    EXPECT_EQ(third.refs, 0u);
}
