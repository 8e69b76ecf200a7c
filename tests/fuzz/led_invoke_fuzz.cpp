// Drives the LED control through its dispatch interface with arbitrary calls and variants (NaN,
// infinities, huge counts, long captions, wrong types), painting, clicks and decay ticks between.
#include "led/led_ctrl.h"
#include "tests/app/recording_context.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace platform;

namespace {
// Cursor over bytes it does not own. Reading past the end yields zeros instead of failing, so an
// operation begun on the last byte still completes.
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    bool Empty() const { return n == 0; }
    std::uint8_t Byte()
    {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    template <class T>
    T Raw()
    {
        // The bytes are copied in host order, so a double can take any bit pattern, NaN and
        // infinities included.
        T v{};
        std::uint8_t b[sizeof(T)] = {};
        for (auto& x : b) x = Byte();
        std::memcpy(&v, b, sizeof v);
        return v;
    }
};

Variant ReadVariant(Reader& r)
{
    switch (r.Byte() % 7) {
    case 0: return Variant();
    case 1: return Variant::Short(r.Raw<std::int16_t>());
    case 2: return Variant::Long(r.Raw<std::int32_t>());
    case 3: return Variant::Double(r.Raw<double>());
    case 4: return Variant::Boolean(r.Byte() & 1);
    case 5: {
        std::size_t len = r.Byte();
        // The longest length byte stands for 10000 characters, all 'Q' since 10000 % 26 is 16;
        // other lengths stay below 255.
        if (len == 255) len = 10000;
        return Variant::String(std::string(len, static_cast<char>('A' + len % 26)));
    }
    // Moderate fractional values, from -1600 to 1587.5.
    default: return Variant::Double(static_cast<std::int8_t>(r.Byte()) * 12.5);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader r{data, size};
    // One control serves the whole input, so properties set by earlier calls affect later paints
    // and ticks.
    CLEDCtrl c;
    testenv::RecordingContext dc(96, 200, 400, false);
    int calls = 0;
    while (!r.Empty() && calls++ < 200) {
        const std::uint8_t op = r.Byte();
        if (op >= 240) {
            // An odd op adds 256, giving heights 0 to 511; zero height is possible, zero width is
            // not.
            const int width = 1 + r.Byte() % 64, height = r.Byte() + (op & 1 ? 256 : 0);
            Rect bounds{0, 0, width, height};
            c.OnDraw(dc, bounds, bounds);
        } else if (op >= 230) {
            c.OnLButtonDown(r.Byte() % 64, r.Byte());
        } else if (op >= 220) {
            c.OnTimer();
        } else {
            // Ops 0 to 219 wrap onto ids 0 to 32, with remainder 33 (op 67, say) going to the
            // about box.
            const DISPID id = op % 34 == 33 ? dispidAboutBox : op % 34;
            // Exactly one flag of 1, 2 or 4: method, property get or property put.
            const std::uint16_t flags = std::uint16_t(1u << (r.Byte() % 3));
            std::vector<Variant> args(r.Byte() % 4);
            for (auto& a : args) a = ReadVariant(r);
            Variant result;
            c.Invoke(id, flags, args, &result);
        }
    }
    return 0;
}
