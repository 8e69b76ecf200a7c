// The interface of the derived-quantity functions: a stored parameter that is computed instead of stored
// holds one of these and asks it for its value whenever the value is read.
#pragma once

#include <memory>

#include "platform/archive.h"

class CParamDesc;
class CParamDef;
class CInstrumentData;
class CMarkerList;

class CFunction : public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CFunction)

public:
    // Members delete their result and every cached result.
    ~CFunction() override = default;

    // The member's archive body; the interface itself writes and reads nothing.
    void Serialize(platform::Archive& ar) override;
    // Drops the results kept across calls, so that the next Evaluate computes them again. The
    // measurement data call it when the data behind the function change.
    virtual void FreeResult();
    // A new function of the same class and settings, with an empty result and cache, for the parameter
    // `owner` that will hold it. The members that read their owner record it in this function as well,
    // which is why creators clone from a prototype of their own that ends before the new parameter.
    virtual std::unique_ptr<CFunction> Clone(CParamDesc* owner) = 0;
    // Computes the quantity, or null when it cannot be formed. Every argument may be null: `source` the
    // parameter derived from, `second` an optional second input, `data` the measurement, `ranges` the
    // index ranges to evaluate (null: the whole measurement), `target` the identity asked for. The result
    // stays owned by the function and is valid until the next Evaluate or FreeResult on it, or its end.
    virtual platform::ArchiveObject* Evaluate(CParamDesc* source, CParamDesc* second, CInstrumentData* data,
                                              const CMarkerList* ranges, const CParamDef* target) = 0;
};
