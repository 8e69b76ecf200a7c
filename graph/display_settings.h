// The display settings of one graph view: per-axis ranges and scaling, cursor modes and cursor index
// ranges, colours, number formats, and the unit state taken from the active data item. The first 416
// bytes are stored byte for byte in the project file (little-endian words and IEEE doubles); the rest
// is run-time state.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {
class Archive;
}

struct CDisplaySettings {
    static constexpr std::size_t kStoredSize = 416;
    static constexpr int kLevels = 6;
    static constexpr int kColors = 8;

    // ---- stored part, in stored order ----
    std::int32_t deltaBandSymmetric = 1;                                      // 0
    std::int32_t reservedFlag = 0;                                            // 4
    std::array<std::int32_t, 2> cursorMode{0, 0};                             // 8
    std::array<std::array<std::int32_t, 2>, kLevels> levelWords{};            // 16
    std::array<std::array<std::array<std::int32_t, 2>, 2>, kLevels> ranges{}; // 64 [level][dim](first, last)
    std::array<std::int32_t, 2> harmonicCount{1, 1};                          // 160
    std::array<std::int32_t, 2> sidebandCount{1, 1};                          // 168
    std::array<std::int32_t, 2> pointCount{0, 0};                             // 176
    std::array<std::uint32_t, kColors> colors{0x800000, 0xFFFFFF, 0xFFFFFF, 0x808080,
                                              0x00FF00, 0x0000FF, 0xFFFFFF, 0xFF0000}; // 184
    std::array<double, 3> axisMin{0.0, 0.0, 0.0};                                      // 216
    std::array<double, 3> axisMax{1.0, 1.0, 1.0};                                      // 240
    std::array<std::int32_t, 3> linear{1, 1, 1};                                       // 264
    std::array<std::int32_t, 3> numberStyle{0, 0, 0};                                  // 276
    std::array<std::int32_t, 3> digits{3, 3, 3};                                       // 288
    std::int32_t levelIndB = 0;                                                        // 300
    double dBReference = 1.0;                                                          // 304
    double levelRangeRatio = 10.0;                                                     // 312
    std::int32_t unitMode = 0;                                                         // 320
    // 324: padding, written as 0
    double depthFactorX = 0.8;                            // 328
    double depthFactorY = 0.7;                            // 336
    std::int32_t reservedFlag3 = 1;                       // 344
    std::int32_t depthDirection = 0;                      // 348
    std::int32_t gridLines = 1;                           // 352
    std::int32_t minorGridLines = 1;                      // 356
    std::int32_t reservedFlag2 = 0;                       // 360
    std::int32_t nyquistPoints = 1;                       // 364
    std::int32_t nyquistBandHide = 0;                     // 368
    std::int32_t displayKind = 0;                         // 372
    std::int32_t reservedWord = 10;                       // 376
    std::int32_t colorOutput = 1;                         // 380
    std::int32_t reservedWord2 = 0;                       // 384
    std::int32_t runningDimension = 0;                    // 388 (axis code 3)
    std::int32_t otherDimension = 1;                      // 392 (axis code 4)
    std::array<std::int32_t, 4> reservedRect{0, 0, 0, 0}; // 396
    // 412: padding, written as 0

    // ---- run-time part ----
    void* activeItem = nullptr; // the active CZRDataSet (owned by the document's list)
    std::int32_t bipolar = 0;
    double noiseBandwidth = 1.0;
    double recordLength = 1.0;
    double dBFactor = 10.0;
    std::int32_t displayCode = -1;
    std::string unitText;
    std::string amplitudeUnit;
    std::string powerUnit;

    // The 416 stored bytes. Fields read out of their range (dimension words, display kind, unit mode,
    // cursor modes, number styles, digits, depth factors, ratio <= 1, reference <= 0, non-finite
    // doubles, negative counts) take their defaults; a short stream raises the archive exception.
    void Serialize(platform::Archive& ar);
    void Store(std::uint8_t* bytes) const;
    void Load(const std::uint8_t* bytes);
};
