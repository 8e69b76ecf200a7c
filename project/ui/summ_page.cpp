/*
 * Moves the summary fields between strings and controls, in the direction that
 * dx.m_bSaveAndValidate gives. On the way back each edited value must pass ProjectFileCanHold, and
 * the comments change their line ends both ways.
 */
#include "project/ui/summ_page.h"

#include <QLabel>
#include <QLineEdit>

#include "project/project_text.h"

namespace {

// The edit control shows lines ending in "\n"; the summary keeps CR LF.
std::string ToControlLines(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "a\r\nb" becomes "a\nb"; a CR without an LF after it is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

std::string FromControlLines(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // The input must have bare LF ends: a CR LF would come out as CR CR LF.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

CSummPage::CSummPage() : CZRPropertyPage(IDD, 0) {}

bool CSummPage::OnInitDialog()
{
    if (!CZRPropertyPage::OnInitDialog())
        return false;
    for (int id : {105, 106, 108, 109})
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id)))
            edit->setMaxLength(kMaxText);
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(120)))
        label->setTextFormat(Qt::PlainText);
    return true;
}

void CSummPage::DoDataExchange(platform::DataExchange& dx)
{
    CZRPropertyPage::DoDataExchange(dx);
    platform::DDX_Text(dx, 120, m_strAppname);
    // Each field the user edits is refused, its control focused, when the project file cannot hold it.
    auto exchange = [&dx](int id, std::string& value) {
        platform::DDX_Text(dx, id, value);
        if (dx.m_bSaveAndValidate && !ProjectFileCanHold(value))
            dx.Fail();
    };
    exchange(105, m_strAuthor);
    exchange(106, m_strKeywords);
    // The local holds the converted text, so m_strComments keeps its CR LF while the control is
    // filled; on saving it starts empty because the control supplies it.
    std::string comments = dx.m_bSaveAndValidate ? std::string() : ToControlLines(m_strComments);
    exchange(107, comments);
    if (dx.m_bSaveAndValidate)
        m_strComments = FromControlLines(comments);
    exchange(108, m_strTitle);
    exchange(109, m_strSubject);
}
