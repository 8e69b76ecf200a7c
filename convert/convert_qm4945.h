// The converter of the building-acoustics job tree (the least the transfer needs: its segment list).
#pragma once

#include <string>

class CConvertQM4945 {
public:
    // The job's segment files named by its tree file ("TREE.SRF" in any letter case): for each leading
    // "CSurface" record, its surface number as four digits and ".sgm ", in file order. Empty when the
    // file cannot be opened, has another name or lacks the module header. Only reads the file.
    std::string ListSegmentFiles(const std::string& treePath) const;
    // The same over the file's bytes.
    static std::string SegmentFilesOf(const std::string& content);
};
