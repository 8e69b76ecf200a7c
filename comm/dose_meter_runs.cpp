/*
 * Lists the runs a connected meter stores, keeps the chosen run numbers in sixteen slots and
 * downloads them one by one. The slot arrays belong to the caller, and 0 marks a free slot. A run
 * leaves its slot only after its download returned 0, so calling the retrieval again after a
 * failure goes on with the runs still selected.
 */
#include "comm/dose_meter_runs.h"

#include <algorithm>
#include <cstdio>

#include "app/utilities.h"

DoseMeterListing ReadDoseMeterListing(C832XProtocol& protocol)
{
    DoseMeterListing listing;
    for (int i = 0; i < 5 && !protocol.IsCancelled(); ++i) {
        listing.status = protocol.ReadStatus();
        if (listing.status != 0)
            break;
    }
    // A meter that counts more runs than its directory holds has no directory to read.
    if (listing.status > 0)
        for (int i = 0; i < 5 && !listing.directoryRead && !protocol.IsCancelled(); ++i)
            listing.directoryRead = protocol.ReadDirectory(listing.entries.data(), 16, listing.status);
    // Reached on each path, also after a cancel or a failed read, so the dialogue is ended in
    // those cases too.
    protocol.Shutdown();
    return listing;
}

std::string DoseRunRow(const C832XDirectoryEntry& e)
{
    char text[160];
    // The limit turns year 94 into 2094 and 95 into 1995. Only the low byte of profile picks the
    // last text.
    std::snprintf(text, sizeof text, "%s%02d-%02d-%02d  %02d:%02d:00 / %02d:%02d:%02d / %s",
                  e.year < 95 ? "20" : "19", e.year, e.month, e.day, e.hour, e.minute, e.hours, e.minutes,
                  e.seconds, LoadResourceString((e.profile & 0xFF) ? 195 : 196).c_str());
    return text;
}

void SelectDoseRuns(DoseRunSlots& selected, const std::vector<int>& runs)
{
    for (int run : runs) {
        if (std::find(selected.begin(), selected.end(), run) != selected.end())
            continue;
        // With all sixteen slots taken nothing is found and the run is left out.
        auto free = std::find(selected.begin(), selected.end(), 0);
        if (free != selected.end())
            *free = run;
    }
}

void AddDownloadedName(std::string& list, int run, const std::string& extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "%02d%s", run, extension.c_str());
    if (list.find(name) == std::string::npos)
        list += std::string(name) + " ";
}

int RetrieveDoseRuns(C832XProtocol& protocol, DoseRunSlots& selected, DoseRunSlots& downloaded,
                     const std::string& baseName, const std::string& extension, std::string& list)
{
    downloaded.fill(0);
    for (std::size_t slot = 0; slot < selected.size(); ++slot) {
        const int run = selected[slot];
        if (run == 0)
            continue;
        const int code = protocol.DownloadRun(run, baseName);
        if (code != 0)
            return code;
        selected[slot] = 0;
        downloaded[slot] = run;
        AddDownloadedName(list, run, extension);
    }
    return 0;
}
