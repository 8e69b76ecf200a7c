// The window-free half of the dose meters' record download pages: reading the list of stored runs,
// the rows' texts, and fetching the selected runs into one file each.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "comm/dose_meter.h"

using DoseRunSlots = std::array<int, 16>;

struct DoseMeterListing {
    int status = -6;             // the last ReadStatus result: runs stored, or -6
    bool directoryRead = false;
    std::array<C832XDirectoryEntry, 16> entries{};
};
// Status until it is not 0 (five tries at most), then, when runs are stored, the directory until it
// is read (five tries at most); ends the dialogue.
DoseMeterListing ReadDoseMeterListing(C832XProtocol& protocol);

// "YYYY-MM-DD  hh:mm:00 / hh:mm:ss / Yes|No" (two-digit years from 95 in the 1900s).
std::string DoseRunRow(const C832XDirectoryEntry& entry);

// Puts each run not yet among the selected runs into the next free slot.
void SelectDoseRuns(DoseRunSlots& selected, const std::vector<int>& runs);
// Appends "NN<ext> " to the list unless it already names the run's file.
void AddDownloadedName(std::string& list, int run, const std::string& extension);

// Downloads the selected runs in slot order until one fails; each fetched run moves from its slot in
// selected to the same slot in downloaded (cleared first) and is added to list. 0, or the failing
// download's code.
int RetrieveDoseRuns(C832XProtocol& protocol, DoseRunSlots& selected, DoseRunSlots& downloaded,
                     const std::string& baseName, const std::string& extension, std::string& list);
