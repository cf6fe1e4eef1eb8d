#pragma once

#include "orlubase_export.h"

#include <QList>

#include <cstdint>

// Main type of a question or an answer; the numbers are part of the interface.
namespace ResponseMainType
{
enum Type : int32_t {
    YesNo = 0,
    SingleSelect = 1,
    MultiSelect = 2,
    String = 3,
    Compound = 4,
    None = 5, // empty or invalid
};
}

// Sub-types are the caller's: stored and returned unchanged. -1 marks "no such question".
struct ORLUBASE_EXPORT ResponseYNSpec {
    enum SubType : int32_t { Invalid = -1, YesNo = 0, OnOff = 1, TrueFalse = 2 };
    int32_t mainType = ResponseMainType::YesNo;
    SubType subType = YesNo;
};

struct ORLUBASE_EXPORT _EnumResponseSelectSubType {
    enum SubType : int32_t { Invalid = -1, List = 0, Radio = 1, Check = 2 };
};

// A single (main type 1) or multiple (main type 2) choice among `count` options.
struct ORLUBASE_EXPORT ResponseSelectSpec {
    int32_t mainType = ResponseMainType::SingleSelect;
    _EnumResponseSelectSubType::SubType subType = _EnumResponseSelectSubType::List;
    uint32_t count = 0;
};

struct ORLUBASE_EXPORT ResponseStringSpec {
    enum SubType : int32_t { Invalid = -1, Text = 0, Number = 1, Password = 2 };
    int32_t mainType = ResponseMainType::String;
    SubType subType = Text;
    int32_t limit = 0;
};

class ResponseCompoundSpec;

// One question: a value that owns its variant (copies are deep).
class ORLUBASE_EXPORT ResponseSpec
{
public:
    ResponseSpec(); // "none"
    ResponseSpec(const ResponseYNSpec& spec);
    ResponseSpec(const ResponseSelectSpec& spec);
    ResponseSpec(const ResponseStringSpec& spec);
    ResponseSpec(const ResponseCompoundSpec& spec);
    ResponseSpec(const ResponseSpec& other);
    ResponseSpec& operator=(const ResponseSpec& other);
    ~ResponseSpec();

    int32_t mainType() const;
    // Typed views: false (out untouched) when the spec holds another type.
    bool toYesNo(ResponseYNSpec* out) const;
    bool toSelect(ResponseSelectSpec* out) const; // single or multi select
    bool toString(ResponseStringSpec* out) const;
    bool toCompound(ResponseCompoundSpec* out) const;

private:
    struct Data;
    Data* d;
};

// The questions of a form, in order. Only plain questions (main types 0..3) are taken.
class ORLUBASE_EXPORT ResponseCompoundSpec
{
public:
    explicit ResponseCompoundSpec(int32_t subType = 0);

    int32_t subType() const { return sub; }
    int count() const { return specs.size(); }
    QList<ResponseSpec> responseSpecs() const { return specs; }

    void addResponseSpec(ResponseSpec spec);
    void addYesNoSpec(ResponseYNSpec::SubType subType);
    void addSingleSelectSpec(_EnumResponseSelectSubType::SubType subType, unsigned count);
    void addMultiSelectSpec(_EnumResponseSelectSubType::SubType subType, unsigned count);
    void addStringSpec(ResponseStringSpec::SubType subType, int limit);

    ResponseSpec getResponseSpec(int index) const;
    int32_t getMainType(int index) const;
    ResponseYNSpec getYesNoResponseSpec(int index) const;
    ResponseSelectSpec getSingleSelectResponseSpec(int index) const;
    ResponseSelectSpec getMultiSelectResponseSpec(int index) const;
    ResponseStringSpec getStringResponseSpec(int index) const;

private:
    bool has(int index) const { return index >= 0 && index < specs.size(); }
    ResponseSelectSpec selectSpec(int index, int32_t mainType) const;

    int32_t sub;
    QList<ResponseSpec> specs;
};
