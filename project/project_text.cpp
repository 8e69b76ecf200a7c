/*
 * Tests a text against Windows-1252 and shows the user the characters that do not fit.
 */
#include "project/project_text.h"

#include "platform/encoding.h"
#include "platform/prompts.h"
#include "platform/string_table.h"
#include "project/message_text.h"

bool ProjectFileCanHold(const std::string& text)
{
    const std::string outside = platform::CharactersOutside(text, platform::CodePage::Windows1252);
    if (outside.empty())
        return true;
    // If the string resource is missing, the pattern "%1" leaves just the offending characters as
    // the message.
    const std::string* message = platform::FindResourceString(IDS_PROJECT_FILE_CANNOT_HOLD);
    platform::CurrentPrompts().MessageBox(FormatMessageText(message ? *message : "%1", outside), {},
                                          platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
}
