/*
 * Tests whether one style contains another by comparing their attributes group by group. IsSubSet
 * chains the groups and stops at the first that differs. Most groups go through Differs, which
 * looks at the include bit before the value; borders and user attributes need their own loops,
 * because each of them holds several entries. The relation is one-sided: what only the containing
 * style carries does not matter, so swapping the arguments can change the answer.
 */
#include "grid/features/gx_style_compare.h"

#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"

namespace gx_style_compare {
namespace {

// other carries the attribute and style either lacks it or holds a different value.
template <class Get> bool Differs(const CGXStyle& style, const CGXStyle& other, GXStyleBit bit, Get get)
{
    // An attribute that other lacks cannot differ, whatever style holds.
    if (!other.Includes(bit))
        return false;
    // The values are read only when both styles carry the attribute, so a value left behind under
    // a cleared bit never counts.
    return !style.Includes(bit) || get(style) != get(other);
}

} // namespace

bool SameAlignments(const CGXStyle& s, const CGXStyle& o)
{
    return !Differs(s, o, GX_HORZALIGN, [](const CGXStyle& x) { return x.GetHorizontalAlignment(); }) &&
           !Differs(s, o, GX_VERTALIGN, [](const CGXStyle& x) { return x.GetVerticalAlignment(); });
}

bool SameCellFlags(const CGXStyle& s, const CGXStyle& o)
{
    // Each attribute is tested under its own bit, so other may carry any mixture of them.
    return !Differs(s, o, GX_READONLY, [](const CGXStyle& x) { return x.GetReadOnly(); }) &&
           !Differs(s, o, GX_FLOATCELL, [](const CGXStyle& x) { return x.GetFloatCell(); }) &&
           !Differs(s, o, GX_FLOODCELL, [](const CGXStyle& x) { return x.GetFloodCell(); }) &&
           !Differs(s, o, GX_MERGECELL, [](const CGXStyle& x) { return x.GetMergeCell(); }) &&
           !Differs(s, o, GX_DRAW3DFRAME, [](const CGXStyle& x) { return x.GetDraw3dFrame(); }) &&
           !Differs(s, o, GX_MAXLENGTH, [](const CGXStyle& x) { return x.GetMaxLength(); }) &&
           !Differs(s, o, GX_VSCROLL, [](const CGXStyle& x) { return x.GetVerticalScrollbar(); });
}

bool SameTextColor(const CGXStyle& s, const CGXStyle& o)
{
    // The tagged value: a system colour's current colour with its tag.
    return !Differs(s, o, GX_TEXTCOLOR, [](const CGXStyle& x) { return x.GetTextColor(); });
}

bool SameEditFlags(const CGXStyle& s, const CGXStyle& o)
{
    return !Differs(s, o, GX_WRAPTEXT, [](const CGXStyle& x) { return x.GetWrapText(); }) &&
           !Differs(s, o, GX_AUTOSIZE, [](const CGXStyle& x) { return x.GetAutoSize(); }) &&
           !Differs(s, o, GX_ALLOWENTER, [](const CGXStyle& x) { return x.GetAllowEnter(); }) &&
           !Differs(s, o, GX_ENABLED, [](const CGXStyle& x) { return x.GetEnabled(); }) &&
           !Differs(s, o, GX_TRISTATE, [](const CGXStyle& x) { return x.GetTriState(); }) &&
           !Differs(s, o, GX_CONTROL, [](const CGXStyle& x) { return x.GetControl(); });
}

bool SameInterior(const CGXStyle& s, const CGXStyle& o)
{
    return !Differs(s, o, GX_INTERIOR, [](const CGXStyle& x) { return x.GetInterior(); });
}

bool SameBorders(const CGXStyle& s, const CGXStyle& o)
{
    // The common border bit comes first: without it in other there is nothing to match, and
    // without it in style no edge can match.
    if (!o.Includes(GX_BORDERS))
        return true;
    if (!s.Includes(GX_BORDERS))
        return false;
    // Each edge is judged separately. If other sets only edge 0, an equal pen on edge 0 of style
    // is enough, and further edges set in style do no harm.
    for (int edge = 0; edge < 4; ++edge) {
        if (!o.GetIncludeBorder(edge))
            continue;
        if (!s.GetIncludeBorder(edge) || !(s.GetBorders(edge) == o.GetBorders(edge)))
            return false;
    }
    return true;
}

bool SameFont(const CGXStyle& s, const CGXStyle& o)
{
    // The font counts as one attribute under one bit: the two fonts are compared as whole values
    // here, not part by part as the borders are.
    return !Differs(s, o, GX_FONT, [](const CGXStyle& x) { return x.GetFont(); });
}

bool SameValue(const CGXStyle& s, const CGXStyle& o)
{
    // The lambda states a reference as its return type; without it the text would be copied for
    // each comparison.
    return !Differs(s, o, GX_VALUE, [](const CGXStyle& x) -> const std::string& { return x.GetValue(); });
}

bool SameNumberFormat(const CGXStyle& s, const CGXStyle& o)
{
    // The base style is compared by its id, so the result is meaningful only for two styles whose
    // ids refer to the same styles map.
    return !Differs(s, o, GX_FORMAT, [](const CGXStyle& x) { return x.GetFormat(); }) &&
           !Differs(s, o, GX_PLACES, [](const CGXStyle& x) { return x.GetPlaces(); }) &&
           !Differs(s, o, GX_BASESTYLE, [](const CGXStyle& x) { return x.GetBaseStyle(); });
}

bool SameChoiceList(const CGXStyle& s, const CGXStyle& o)
{
    return !Differs(s, o, GX_CHOICELIST,
                    [](const CGXStyle& x) -> const std::string& { return x.GetChoiceList(); });
}

bool SameItemData(const CGXStyle& s, const CGXStyle& o)
{
    return !Differs(s, o, GX_ITEMDATA, [](const CGXStyle& x) { return x.GetCellData(); });
}

bool SameUserAttributes(const CGXStyle& s, const CGXStyle& o)
{
    // User attributes are judged by the maps themselves, not by an include bit; a missing map and
    // an empty one both mean that nothing is required.
    const CGXUserAttributeMap* theirs = o.GetUserAttributeMap();
    if (!theirs || theirs->IsEmpty())
        return true;
    const CGXUserAttributeMap* ours = s.GetUserAttributeMap();
    // Besides ruling out a smaller map, this keeps every index of the loop below within ours.
    if (!ours || ours->GetSize() < theirs->GetSize())
        return false;
    for (int i = 0; i < theirs->GetSize(); ++i)
        if (!ours->GetAt(i).IsEqual(theirs->GetAt(i)))
            return false;
    return true;
}

} // namespace gx_style_compare

// A new style attribute needs a test in one of these groups; otherwise two styles differing only
// in it count as equal.
bool CGXStyleCompareSubsetImp::IsSubSet(const CGXStyle& style, const CGXStyle& other)
{
    using namespace gx_style_compare;
    return SameAlignments(style, other) && SameCellFlags(style, other) && SameTextColor(style, other) &&
           SameEditFlags(style, other) && SameInterior(style, other) && SameBorders(style, other) &&
           SameFont(style, other) && SameValue(style, other) && SameNumberFormat(style, other) &&
           SameChoiceList(style, other) && SameItemData(style, other) && SameUserAttributes(style, other);
}

void GXInstallStyleCompareSubset()
{
    // The lambda only describes how to create the object; InstallFeature gets the pointer to fill
    // along with it.
    CGXLibraryState* state = GXGetLibraryState();
    state->InstallFeature(state->m_pStyleCompareSubsetImp, [] { return new CGXStyleCompareSubsetImp; });
}
