/*
 * Keeps the answers to a form in a list parallel to its questions. The constructor adds one
 * default answer per question and no setter adds or removes any, so an index means the same in
 * both lists. Setters replace an answer only when the index is valid and the main type matches;
 * otherwise they silently do nothing. Getters return a fallback value for a wrong index or type.
 */
#include "responsecompound.h"

ResponseCompound::ResponseCompound(ResponseCompoundSpec spec)
    : sub(spec.subType()), specs(spec.responseSpecs())
{
    for (const ResponseSpec& question : qAsConst(specs)) {
        switch (question.mainType()) {
        case ResponseMainType::YesNo:
            responses.append(ResponseYN{});
            break;
        case ResponseMainType::SingleSelect:
        case ResponseMainType::MultiSelect:
            // Takes the main type from the question, since the struct defaults to single select
            // and setSelect() later compares this field. A multi select starts with no bit set.
            responses.append(ResponseSelect{question.mainType(), 0});
            break;
        case ResponseMainType::String:
            responses.append(ResponseString{});
            break;
        default:
            // A question list holds plain questions only; keep the indexes aligned anyway.
            responses.append(Response());
            break;
        }
    }
}

ResponseCompoundSpec ResponseCompound::questions() const
{
    ResponseCompoundSpec spec(sub);
    for (const ResponseSpec& question : specs)
        spec.addResponseSpec(question);
    return spec;
}

void ResponseCompound::setResponse(int index, Response response)
{
    // Compares main types, not structs: a multi select answer (2) cannot replace a single select
    // one (1), though both are a ResponseSelect.
    if (has(index) && responses.at(index).mainType() == response.mainType())
        responses[index] = response;
}

void ResponseCompound::setYesNoResponse(int index, int value)
{
    // The value is stored as given; a stored -1 reads back just like a missing answer.
    if (has(index) && responses.at(index).mainType() == ResponseMainType::YesNo)
        responses[index] = ResponseYN{ResponseMainType::YesNo, value};
}

void ResponseCompound::setSelect(int index, int32_t mainType, unsigned value)
{
    if (has(index) && responses.at(index).mainType() == mainType)
        responses[index] = ResponseSelect{mainType, value};
}

void ResponseCompound::setSingleSelectResponse(int index, unsigned value)
{
    setSelect(index, ResponseMainType::SingleSelect, value);
}

void ResponseCompound::setMultiSelectResponse(int index, unsigned value)
{
    setSelect(index, ResponseMainType::MultiSelect, value);
}

void ResponseCompound::setStringResponse(int index, QString text)
{
    if (has(index) && responses.at(index).mainType() == ResponseMainType::String)
        responses[index] = ResponseString{ResponseMainType::String, text};
}

Response ResponseCompound::getResponse(int index) const
{
    return has(index) ? responses.at(index) : Response();
}

int32_t ResponseCompound::getMainType(int index) const
{
    return has(index) ? responses.at(index).mainType() : int32_t(ResponseMainType::None);
}

ResponseYN ResponseCompound::getYesNoResponse(int index) const
{
    ResponseYN r;
    // A failed toYesNo() leaves r at its default value 0, a valid answer, so -1 has to be set
    // explicitly.
    if (!has(index) || !responses.at(index).toYesNo(&r))
        r.value = -1;
    return r;
}

ResponseSelect ResponseCompound::getSingleSelectResponse(int index) const
{
    ResponseSelect r;
    // toSelect() accepts both select kinds, so the main type is checked as well: a multi select
    // holding 5 gives NoSelection here and 5 from getMultiSelectResponse().
    if (has(index) && responses.at(index).toSelect(&r) && r.mainType == ResponseMainType::SingleSelect)
        return r;
    return ResponseSelect{ResponseMainType::SingleSelect, ResponseSelect::NoSelection};
}

ResponseSelect ResponseCompound::getMultiSelectResponse(int index) const
{
    ResponseSelect r;
    if (has(index) && responses.at(index).toSelect(&r) && r.mainType == ResponseMainType::MultiSelect)
        return r;
    // The fallback is the empty set, so a missing question reads the same as one with nothing
    // chosen; NoSelection would read as every bit set.
    return ResponseSelect{ResponseMainType::MultiSelect, 0};
}

ResponseString ResponseCompound::getStringResponse(int index) const
{
    // The stored text, like the sister getters; empty for another type or past the end.
    ResponseString r;
    if (has(index) && responses.at(index).toString(&r))
        return r;
    return ResponseString{};
}
