// Whether one cell style contains another: every attribute the other style carries is carried by
// the style with an equal value.
#pragma once

#include "grid/engine/gx_abstract_imp.h"

class CGXStyleCompareSubsetImp : public CGXAbstractStyleCompareSubsetImp {
public:
    bool IsSubSet(const CGXStyle& style, const CGXStyle& other) override;
};

// The attribute-by-attribute comparisons the subset test runs, in its order; each answers true
// when every attribute of its group that other carries is carried by style with an equal value.
namespace gx_style_compare {
bool SameAlignments(const CGXStyle& style, const CGXStyle& other);
bool SameCellFlags(const CGXStyle& style, const CGXStyle& other);
bool SameTextColor(const CGXStyle& style, const CGXStyle& other);
bool SameEditFlags(const CGXStyle& style, const CGXStyle& other);
bool SameInterior(const CGXStyle& style, const CGXStyle& other);
bool SameBorders(const CGXStyle& style, const CGXStyle& other);
bool SameFont(const CGXStyle& style, const CGXStyle& other);
bool SameValue(const CGXStyle& style, const CGXStyle& other);
bool SameNumberFormat(const CGXStyle& style, const CGXStyle& other);
bool SameChoiceList(const CGXStyle& style, const CGXStyle& other);
bool SameItemData(const CGXStyle& style, const CGXStyle& other);
// User attributes are compared position by position (both maps are sorted by id); a style that
// holds fewer than other does not contain it.
bool SameUserAttributes(const CGXStyle& style, const CGXStyle& other);
} // namespace gx_style_compare

// Installs the subset test into the library state (once).
void GXInstallStyleCompareSubset();
