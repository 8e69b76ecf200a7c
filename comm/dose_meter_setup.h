// The stored set-ups of the 8322 and 8323 dose meters and the set-up record that turns them into the
// meter's setups, timers, clock and instrument-number blocks. Everything lives in the machine-wide
// shared settings, one copy per model below "Dosimeter Setup\832N\". Qt-free.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/dose_meter.h"

// Model flag: 0 the 8322, nonzero the 8323.
int DoseSetupModelDigit(int model);
// "Dosimeter Setup\8322\Setup 3", "...\Global", "...\Timers", "...\Timers\Timer 07", "...\Status".
std::string DoseSetupSection(int model, int setup);
std::string DoseGlobalSection(int model);
std::string DoseTimerSwitchSection(int model);
std::string DoseTimerSection(int model, int timer);
std::string DoseStatusSection(int model);
// "Dosimeter Setup"/"Instrument" as a model flag (0 or 1).
int StoredDoseModel();

// Settings of the shared machine-wide key. A write that would store what is stored already is left
// out, so an unchanged sheet leaves the settings file as it was.
std::int32_t DoseSetupInt(const std::string& section, const char* entry, std::int32_t fallback);
std::string DoseSetupString(const std::string& section, const char* entry, const std::string& fallback);
bool WriteDoseSetupInt(const std::string& section, const char* entry, std::int32_t value);
bool WriteDoseSetupString(const std::string& section, const char* entry, const std::string& value);
// Several integers of one section in one write of the file, those stored already left out.
bool WriteDoseSetupInts(const std::string& section, const std::vector<std::pair<std::string, std::int32_t>>& values);

// The default set-up n (1 to 8) of a model, written whole.
struct DoseSetupValues {
    std::string name;
    std::int32_t range = 0, threshold = 0, criterion = 0, timeWeight = 0, rmsWeight = 0, peakWeight = 0;
    std::int32_t exchangeRate = 0, activePercentiles = 5;
    std::array<std::int32_t, 5> percentiles{100, 500, 900, 950, 990};
    std::int32_t profileFunctions = 0, functions1 = 2, functions2 = 0, samplingInterval = 5;
};
DoseSetupValues DefaultDoseSetup(int model, int setup);
void WriteDefaultDoseSetup(int model, int setup);

// Stored values that a hand-edited settings file may spoil: a numeric entry that holds no number or
// one outside its range is put back to its default. Answers the entries mended ("Setup 3: Threshold",
// "Global: Load Setup", "Timer 02: StartDay"), empty when all were sound.
std::vector<std::string> RepairDoseSetupStore(int model);

// The position of a setup page's parameter list turned into the meter's function code.
int DoseFunctionCode(int position, int timeWeight, int exchangeRate);
// Two BCD digits of v modulo 100 (tens in the high four bits).
std::uint8_t DoseBcd(int v);

class C832XSetupRecord {
public:
    struct Timer {
        std::int32_t number = 0;
        std::uint8_t enabled = 0;
        std::int32_t startDay = 1, startHour = 1, startMinute = 1, stopDay = 1, stopHour = 1, stopMinute = 1;
    };
    struct Setup {
        char name[8] = {};
        std::int32_t exchangeRate = 0, rangeCode = 0, timeWeight = 0, rmsCode = 0, peakWeight = 0;
        std::int32_t threshold = 0, criterion = 0, function1 = 0, function2 = 0, samplingInterval = 5;
        std::int32_t percentileCount = 0;
        std::array<std::int32_t, 5> percentiles{100, 500, 900, 950, 990};
    };

    C832XSetupRecord();

    void LoadSetups();
    void LoadTimers();
    void BuildSetupsBlock();
    void BuildTimersBlock();
    // From the current clock's local time, one second ahead.
    void BuildClockBlock();
    void BuildSerialNumberBlock();
    void CopyBlock(std::uint8_t* destination) const;

    std::uint32_t m_nInstrumentNumber = 0;
    std::uint8_t m_bModel = 0;
    C832XBlockBytes m_block{};
    std::uint8_t m_bTimersEnabled = 0;
    std::uint8_t m_bPresetMode = 0;
    std::int32_t m_nPresetTimer = 0;
    std::array<Timer, 16> m_timers{};
    std::int32_t m_nSetupCount = 0;
    std::int32_t m_nStartupSetup = 0;
    std::array<Setup, 8> m_setups{};

private:
    void StartBlock(std::uint8_t command, std::uint8_t length);
    void FinishBlock();
};
