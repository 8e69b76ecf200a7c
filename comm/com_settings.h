// The serial-port pages' rate buttons against the communication test's rate list (2400, 4800, 9600,
// 19200, 38400, 76800, 115200 as indexes 0 to 6).
#pragma once

namespace comsettings {

// The rate buttons a page offers.
enum class RateButtons {
    Fast,   // 115200, 38400, 19200, 9600, 4800 (6150, 6118, 6193)
    Medium, // 19200, 9600, 4800, 2400, 1200 (6105)
    Slow,   // 9600, 4800, 2400, 1200, 600 (6104)
    Fixed   // none: 9600
};

// The test's rate index for a page's button (the test's default 19200 where it has no such rate).
int TestIndexOfButton(RateButtons buttons, int button);
// The page's button for a test index, or -1 when the page has no button of that rate.
int ButtonOfTestIndex(RateButtons buttons, int index);

} // namespace comsettings
