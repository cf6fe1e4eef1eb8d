/*
 * Describes the questions of a form. ResponseSpec wraps one question of any kind in a
 * heap-allocated variant; ResponseCompoundSpec keeps a list of them, filled by the add methods and
 * read back by index. The typed add methods build a question with the right main type themselves,
 * while addResponseSpec() takes a ready one and filters it. Reading a wrong index or kind yields a
 * question marked None or Invalid.
 */
#include "responsequestion.h"

#include <variant>

// The pointer to this struct breaks a circle: a ResponseSpec may hold a ResponseCompoundSpec,
// which holds a list of ResponseSpec. The empty first alternative is what a default question
// holds.
struct ResponseSpec::Data {
    std::variant<std::monostate, ResponseYNSpec, ResponseSelectSpec, ResponseStringSpec, ResponseCompoundSpec>
        v;
};

ResponseSpec::ResponseSpec() : d(new Data{}) {}
ResponseSpec::ResponseSpec(const ResponseYNSpec& spec) : d(new Data{spec}) {}
ResponseSpec::ResponseSpec(const ResponseSelectSpec& spec) : d(new Data{spec}) {}
ResponseSpec::ResponseSpec(const ResponseStringSpec& spec) : d(new Data{spec}) {}
ResponseSpec::ResponseSpec(const ResponseCompoundSpec& spec) : d(new Data{spec}) {}
ResponseSpec::ResponseSpec(const ResponseSpec& other) : d(new Data(*other.d)) {}

ResponseSpec& ResponseSpec::operator=(const ResponseSpec& other)
{
    if (this != &other) {
        // The new value is complete before the old one is deleted, so an exception from the copy
        // leaves this question as it was.
        Data* copy = new Data(*other.d);
        delete d;
        d = copy;
    }
    return *this;
}

ResponseSpec::~ResponseSpec()
{
    delete d;
}

int32_t ResponseSpec::mainType() const
{
    if (const auto* s = std::get_if<ResponseYNSpec>(&d->v))
        return s->mainType;
    // Reports 1 or 2 from the field, because both select kinds use the same alternative.
    if (const auto* s = std::get_if<ResponseSelectSpec>(&d->v))
        return s->mainType;
    if (const auto* s = std::get_if<ResponseStringSpec>(&d->v))
        return s->mainType;
    if (std::holds_alternative<ResponseCompoundSpec>(d->v))
        return ResponseMainType::Compound;
    return ResponseMainType::None;
}

bool ResponseSpec::toYesNo(ResponseYNSpec* out) const
{
    const auto* s = std::get_if<ResponseYNSpec>(&d->v);
    if (s && out)
        *out = *s;
    return s != nullptr;
}

bool ResponseSpec::toSelect(ResponseSelectSpec* out) const
{
    const auto* s = std::get_if<ResponseSelectSpec>(&d->v);
    if (s && out)
        *out = *s;
    return s != nullptr;
}

bool ResponseSpec::toString(ResponseStringSpec* out) const
{
    const auto* s = std::get_if<ResponseStringSpec>(&d->v);
    if (s && out)
        *out = *s;
    return s != nullptr;
}

bool ResponseSpec::toCompound(ResponseCompoundSpec* out) const
{
    const auto* s = std::get_if<ResponseCompoundSpec>(&d->v);
    if (s && out)
        *out = *s;
    return s != nullptr;
}

ResponseCompoundSpec::ResponseCompoundSpec(int32_t subType) : sub(subType) {}

void ResponseCompoundSpec::addResponseSpec(ResponseSpec spec)
{
    // Compound (4) and empty (5) questions are dropped without notice and take no index: after
    // adding a yes/no, a compound and a string question, count() is 2 and the string is at index
    // 1.
    const int32_t type = spec.mainType();
    if (type >= ResponseMainType::YesNo && type <= ResponseMainType::String)
        specs.append(spec);
}

void ResponseCompoundSpec::addYesNoSpec(ResponseYNSpec::SubType subType)
{
    ResponseYNSpec s;
    s.subType = subType;
    specs.append(s);
}

void ResponseCompoundSpec::addSingleSelectSpec(_EnumResponseSelectSubType::SubType subType, unsigned count)
{
    // Both select adders store the same struct; only the main type set here lets selectSpec() tell
    // them apart.
    specs.append(ResponseSelectSpec{ResponseMainType::SingleSelect, subType, count});
}

void ResponseCompoundSpec::addMultiSelectSpec(_EnumResponseSelectSubType::SubType subType, unsigned count)
{
    specs.append(ResponseSelectSpec{ResponseMainType::MultiSelect, subType, count});
}

void ResponseCompoundSpec::addStringSpec(ResponseStringSpec::SubType subType, int limit)
{
    ResponseStringSpec s;
    s.subType = subType;
    // The limit is only carried along with the question; this class does not apply it to text.
    s.limit = limit;
    specs.append(s);
}

ResponseSpec ResponseCompoundSpec::getResponseSpec(int index) const
{
    return has(index) ? specs.at(index) : ResponseSpec();
}

int32_t ResponseCompoundSpec::getMainType(int index) const
{
    return has(index) ? specs.at(index).mainType() : int32_t(ResponseMainType::None);
}

ResponseYNSpec ResponseCompoundSpec::getYesNoResponseSpec(int index) const
{
    ResponseYNSpec s;
    // Only the sub-type marks a failed lookup: mainType still reads YesNo, so callers must test
    // for Invalid.
    if (!has(index) || !specs.at(index).toYesNo(&s))
        s.subType = ResponseYNSpec::Invalid;
    return s;
}

ResponseSelectSpec ResponseCompoundSpec::selectSpec(int index, int32_t mainType) const
{
    ResponseSelectSpec s;
    // toSelect() fills s for either select kind before the main type is compared, so a mismatch
    // must return a fresh value. Asking for a single select where a multi select with 4 options is
    // stored gives main type 1, Invalid and count 0.
    if (has(index) && specs.at(index).toSelect(&s) && s.mainType == mainType)
        return s;
    return ResponseSelectSpec{mainType, _EnumResponseSelectSubType::Invalid, 0};
}

ResponseSelectSpec ResponseCompoundSpec::getSingleSelectResponseSpec(int index) const
{
    return selectSpec(index, ResponseMainType::SingleSelect);
}

ResponseSelectSpec ResponseCompoundSpec::getMultiSelectResponseSpec(int index) const
{
    return selectSpec(index, ResponseMainType::MultiSelect);
}

ResponseStringSpec ResponseCompoundSpec::getStringResponseSpec(int index) const
{
    ResponseStringSpec s;
    if (!has(index) || !specs.at(index).toString(&s)) {
        // Invalid goes on a default spec, so a failed lookup has limit 0.
        s = ResponseStringSpec{};
        s.subType = ResponseStringSpec::Invalid;
    }
    return s;
}
