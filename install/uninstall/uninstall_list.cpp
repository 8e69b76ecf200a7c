/*
 * Splits the list's text into records in file order, blank lines included, and notes the name and
 * language word on the way; a later NA or LA record overrides an earlier one.
 */
#include "install/uninstall/uninstall_list.h"

namespace install {

UninstallListText ParseUninstallList(std::string_view text)
{
    UninstallListText list;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The third character is dropped unchecked: "CP C:\A.EXE" gives "CP" and "C:\A.EXE", while
        // "CP" alone gives an empty value.
        UninstallRecord record{std::string(line.substr(0, 2)), line.size() > 3 ? std::string(line.substr(3)) : ""};
        if (record.code == "NA")
            list.appName = record.value;
        else if (record.code == "LA")
            list.languageWord = record.value;
        list.records.push_back(std::move(record));
    }
    return list;
}

} // namespace install
