/*
 * Keeps one process-wide map from name test to converter, which registration fills and lookup
 * reads.
 */
#include "convert/converter_registry.h"

#include <map>

namespace {

std::map<std::string, ConverterEntry, std::less<>>& Entries()
{
    // Built on first use, so static registrars in other source files work in whatever order they
    // initialise.
    static std::map<std::string, ConverterEntry, std::less<>> entries;
    return entries;
}

} // namespace

void ConverterRegistry::Register(std::string_view nameTest, ConverterEntry entry)
{
    Entries()[std::string(nameTest)] = std::move(entry);
}

void ConverterRegistry::Unregister(std::string_view nameTest)
{
    auto it = Entries().find(nameTest);
    if (it != Entries().end())
        Entries().erase(it);
}

const ConverterEntry* ConverterRegistry::Find(std::string_view nameTest)
{
    auto it = Entries().find(nameTest);
    // An empty function counts as no converter.
    return it == Entries().end() || !it->second ? nullptr : &it->second;
}
