/*
 * Composes a desktop entry and a MIME package for the project file type and writes both below the
 * user's data folder. RegisterShellFileTypes builds the two texts and passes each to
 * WriteIfChanged. Two results travel separately: the return value says whether a file changed, and
 * failed says whether one could not be written, so both can be true after one call.
 */
#include "app/shell_registration.h"

#include <cctype>
#include <sstream>

#include "platform/user_folders.h"

namespace {

std::string Lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A desktop entry's Exec value quotes the program path when it holds anything but plain characters.
std::string ExecQuoted(const std::string& path)
{
    // An empty path counts as not plain and comes out as a pair of quotes; a blank in the path
    // also leads to quoting.
    bool plain = !path.empty();
    for (char c : path)
        plain = plain &&
                (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' || c == '_');
    if (plain)
        return path;
    std::string out = "\"";
    for (char c : path) {
        // A $ is written as two backslashes and $: reading the entry's value turns the pair into
        // one backslash, which then escapes the $ inside the quotes.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += "\\\\";
        out += c;
    }
    return out + "\"";
}

// Each input character is looked at once, so the & of an inserted entity is not escaped again.
// Apostrophes may stay because the attributes here are in double quotes.
std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Writes name in the user's folder (platform/user_folders.h) unless it already holds text; a folder
// that cannot be used as the user's leaves the file out and sets failed.
bool WriteIfChanged(const std::filesystem::path& folder, const std::string& name, const std::string& text,
                    bool& failed)
{
    // failed is only ever set here, not cleared, so a failure of the first file survives the
    // success of the second.
    bool changed = false;
    if (!platform::WriteUserFile(folder, name, text, 0644, &changed))
        failed = true;
    return changed;
}

} // namespace

std::filesystem::path XdgDataHome()
{
    return platform::UserBaseFolder(platform::UserFolderKind::Data).value_or(std::filesystem::path());
}

std::string DesktopEntryText(const std::string& programPath, const ShellFileType& type)
{
    std::ostringstream s;
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Phonara\n"
      << "Comment=" << type.typeName << "\n"
      << "Exec=" << ExecQuoted(programPath) << " %f\n"
      << "Icon=phonara\n"
      << "Terminal=false\n"
      << "MimeType=" << type.mimeType << ";\n"
      << "Categories=Science;Education;\n";
    return s.str();
}

std::string MimePackageText(const ShellFileType& type)
{
    // The glob supplies its own dot and is in lower case: ".PHN" becomes "phn" and then "*.phn".
    std::string ext = type.extension;
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      << "  <mime-type type=\"" << XmlEscaped(type.mimeType) << "\">\n"
      << "    <comment>" << XmlEscaped(type.typeName) << "</comment>\n"
      << "    <glob pattern=\"*." << XmlEscaped(Lower(ext)) << "\"/>\n"
      << "    <generic-icon name=\"phonara\"/>\n"
      << "  </mime-type>\n"
      << "</mime-info>\n";
    return s.str();
}

bool RegisterShellFileTypes(const std::filesystem::path& dataHome, const std::string& programPath,
                            const ShellFileType& type, bool& failed)
{
    failed = false;
    if (dataHome.empty()) {
        failed = true;
        return false;
    }
    bool changed = WriteIfChanged(dataHome / "applications", "phonara.desktop", DesktopEntryText(programPath, type),
                                  failed);
    // The call stands to the left of || on purpose: the other way round, a changed first file
    // would short-circuit it and the second would never be written.
    changed = WriteIfChanged(dataHome / "mime" / "packages", "phonara.xml", MimePackageText(type), failed) || changed;
    return changed;
}
