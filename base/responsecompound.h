#pragma once

#include "orlubase_export.h"
#include "response.h"
#include "responsequestion.h"

#include <QList>
#include <QString>

// The answers to a form: one per question of its form, at the same index,
// created with the defaults and changed only by an answer of the question's type.
class ORLUBASE_EXPORT ResponseCompound
{
public:
    explicit ResponseCompound(ResponseCompoundSpec spec = ResponseCompoundSpec());

    int32_t mainType() const { return ResponseMainType::Compound; }
    int32_t subType() const { return sub; }
    int count() const { return responses.size(); }
    ResponseCompoundSpec questions() const;

    void setResponse(int index, Response response);
    void setYesNoResponse(int index, int value);
    void setSingleSelectResponse(int index, unsigned value);
    void setMultiSelectResponse(int index, unsigned value);
    void setStringResponse(int index, QString text);

    Response getResponse(int index) const;
    int32_t getMainType(int index) const;
    ResponseYN getYesNoResponse(int index) const;
    ResponseSelect getSingleSelectResponse(int index) const;
    ResponseSelect getMultiSelectResponse(int index) const;
    ResponseString getStringResponse(int index) const;

private:
    bool has(int index) const { return index >= 0 && index < responses.size(); }
    void setSelect(int index, int32_t mainType, unsigned value);

    int32_t sub;
    QList<ResponseSpec> specs;
    QList<Response> responses;
};
