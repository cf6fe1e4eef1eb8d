#pragma once

#include "orlubase_export.h"
#include "responsequestion.h"

#include <QString>

#include <cstdint>

// Plain answers. A value of -1 (0xFFFFFFFF for the unsigned ones) marks "no such answer".
struct ORLUBASE_EXPORT ResponseYN {
    int32_t mainType = ResponseMainType::YesNo;
    int32_t value = 0;
};

// The chosen option (single select) or the set of chosen options as bits (multi select).
struct ORLUBASE_EXPORT ResponseSelect {
    static constexpr uint32_t NoSelection = 0xFFFFFFFFu;
    int32_t mainType = ResponseMainType::SingleSelect;
    uint32_t value = 0;
};

struct ORLUBASE_EXPORT ResponseString {
    int32_t mainType = ResponseMainType::String;
    QString text;
};

class ResponseCompound;

// One answer: a value that owns its variant (copies are deep).
class ORLUBASE_EXPORT Response
{
public:
    Response(); // "none"
    Response(const ResponseYN& response);
    Response(const ResponseSelect& response);
    Response(const ResponseString& response);
    Response(const ResponseCompound& response);
    Response(const Response& other);
    Response& operator=(const Response& other);
    ~Response();

    int32_t mainType() const;
    // Typed views: false (out untouched) when the answer holds another type.
    bool toYesNo(ResponseYN* out) const;
    bool toSelect(ResponseSelect* out) const; // single or multi select
    bool toString(ResponseString* out) const;
    bool toCompound(ResponseCompound* out) const;

private:
    struct Data;
    Data* d;
};
