// The desktop's metrics by index (SM_CXFRAME 32, SM_CYFRAME 33, ...). The table holds the classic
// desktop values; tests and the window side may set entries.
#pragma once

namespace platform {

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_DBCSENABLED = 42;
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;
inline constexpr int kSystemMetricCount = 100;

// The metric of index; 0 for indexes outside the table or not known.
int GetSystemMetrics(int index);
// Sets one entry (ignored outside the table).
void SetSystemMetric(int index, int value);
// Puts the classic values back.
void ResetSystemMetrics();

} // namespace platform
