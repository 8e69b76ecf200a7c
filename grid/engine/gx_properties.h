// The display and printing settings of one grid, with its colours, tokens, header and footer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_style.h"
#include "platform/archive.h"

namespace platform {
class DrawingContext;
struct PrintInfo;
} // namespace platform
class CGXGridParam;
class CGXStylesMap;
class CGXAbstractGridPrintImp;
struct GXRect;

class CGXProperties : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXProperties)
public:
    struct UserProperty {
        std::uint16_t id = 0;
        std::string name;
        std::unique_ptr<CGXStyle> style;
    };

    CGXProperties();
    ~CGXProperties() override;
    // Through the installed parameter copy (member by member, each user property's style and the
    // header and footer duplicated); without it the copy keeps its defaults.
    CGXProperties(const CGXProperties& other);
    CGXProperties& operator=(const CGXProperties& other);

    void Serialize(platform::Archive& ar) override;
    virtual void AddDefaultUserProperties();
    // The settings in the profile section, through the installed profile feature (nothing, false
    // without it); reading answers whether the section was there.
    virtual void WriteProfile() const;
    virtual bool ReadProfile();
    // Front ends of the print feature of the grid that uses this object while it prints (nothing,
    // 0 or an empty text without one).
    virtual std::string ReplaceTokens(const std::string& text);
    virtual std::string GetTokenText(int index, std::string& rest);
    std::string TakeTokenArgument(std::string& rest);
    void PrintHeaderFooter(platform::DrawingContext& dc, platform::PrintInfo& info,
                           const std::string& documentTitle, CGXGridParam* param);
    int CalcHeaderFooterHeight(platform::DrawingContext& dc, CGXData& block, CGXStylesMap* stylesMap);
    void PrintHeaderFooterRows(platform::DrawingContext& dc, platform::PrintInfo& info, const GXRect& rect,
                               CGXData& block, CGXStylesMap* stylesMap);

    int AddColorProperty(unsigned resourceId, std::uint32_t color);
    int AddColorProperty(const std::string& name, std::uint32_t color);
    std::uint32_t GetColor(int index) const;
    void SetColor(int index, std::uint32_t color);
    const std::vector<std::string>& GetColorNames() const { return m_colorNames; }
    int AddToken(const std::string& name);

    void AddUserProperty(unsigned id, const CGXStyle& style);
    const CGXStyle& GetUserProperty(unsigned id) const;
    // Raises platform::ResourceException for an id not registered.
    void SetUserProperty(unsigned id, const CGXStyle& style);
    void RemoveAll();

    bool m_b3dButtons = true;
    bool m_bDisplayVertLines = true;
    bool m_bDisplayHorzLines = true;
    bool m_bMarkRowHeader = true;
    bool m_bMarkColHeader = true;
    bool m_bPrinting = false;
    std::string m_sSection = "Grid";
    std::int32_t m_nZoom = 100;
    std::int32_t m_nTopMargin, m_nLeftMargin, m_nBottomMargin, m_nRightMargin;
    bool m_bCenterHorizontal = true;
    bool m_bCenterVertical = false;
    bool m_bPrintColHeaders = true;
    bool m_bPrintHorzLines = true;
    bool m_bPrintRowHeaders = true;
    bool m_bPrintVertLines = true;
    std::int32_t m_nPageOrder = 0;
    bool m_bBlackWhite = true;
    bool m_bPrintFrame = true;
    std::int32_t m_nDistTop, m_nDistBottom;
    std::int32_t m_nFirstPage = -1;
    std::uint16_t m_wReserved1 = 0, m_wReserved2 = 0;

    std::vector<std::string> m_colorNames;
    std::vector<std::uint32_t> m_colorValues;
    std::vector<std::string> m_markingNames;
    std::map<std::uint16_t, UserProperty> m_userProperties;
    CGXStyle m_emptyStyle;
    std::vector<std::string> m_tokenNames;
    std::vector<std::string> m_tokenTexts;
    CGXData m_dataHeader;
    CGXData m_dataFooter;
    std::vector<std::uint32_t> m_pageBreaks1;
    std::vector<std::uint32_t> m_pageBreaks2;
};
