// Assignment of a grid's shared parameter object, styles map and properties: member by member,
// with every owned part duplicated.
#pragma once

#include "grid/engine/gx_abstract_imp.h"

class CGXGridParamCopyOperatorImp : public CGXAbstractGridParamCopyOperatorImp {
public:
    // Nothing when both are the same object. The target owns the parts it gets.
    void CopyParam(CGXGridParam& target, const CGXGridParam& source) override;
    void CopyStylesMap(CGXStylesMap& target, const CGXStylesMap& source) override;
    void CopyProperties(CGXProperties& target, const CGXProperties& source) override;
};

// Installs the parameter copy into the library state (once).
void GXInstallParamCopyOperator();
