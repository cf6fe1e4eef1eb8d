/*
 * Holds one answer of any kind behind a single pointer. The constructors copy a plain or compound
 * answer into a heap-allocated variant, mainType() tells which kind it is, and the typed views
 * copy it out again.
 */
#include "response.h"

#include "responsecompound.h"

#include <variant>

// Defined here because the header only forward-declares ResponseCompound, which itself holds a
// list of Response. Data{} selects the empty first alternative, so a default Response reports
// None.
struct Response::Data {
    std::variant<std::monostate, ResponseYN, ResponseSelect, ResponseString, ResponseCompound> v;
};

Response::Response() : d(new Data{}) {}
Response::Response(const ResponseYN& response) : d(new Data{response}) {}
Response::Response(const ResponseSelect& response) : d(new Data{response}) {}
Response::Response(const ResponseString& response) : d(new Data{response}) {}
Response::Response(const ResponseCompound& response) : d(new Data{response}) {}
Response::Response(const Response& other) : d(new Data(*other.d)) {}

Response& Response::operator=(const Response& other)
{
    if (this != &other) {
        // Copied before the delete: if the copy throws, d still points at the old answer.
        Data* copy = new Data(*other.d);
        delete d;
        d = copy;
    }
    return *this;
}

Response::~Response()
{
    delete d;
}

int32_t Response::mainType() const
{
    if (const auto* r = std::get_if<ResponseYN>(&d->v))
        return r->mainType;
    // Both select kinds share this alternative, so the stored field decides between 1 and 2.
    if (const auto* r = std::get_if<ResponseSelect>(&d->v))
        return r->mainType;
    if (const auto* r = std::get_if<ResponseString>(&d->v))
        return r->mainType;
    if (std::holds_alternative<ResponseCompound>(d->v))
        return ResponseMainType::Compound;
    return ResponseMainType::None;
}

bool Response::toYesNo(ResponseYN* out) const
{
    const auto* r = std::get_if<ResponseYN>(&d->v);
    // A null out turns the call into a plain type test.
    if (r && out)
        *out = *r;
    return r != nullptr;
}

bool Response::toSelect(ResponseSelect* out) const
{
    const auto* r = std::get_if<ResponseSelect>(&d->v);
    if (r && out)
        *out = *r;
    return r != nullptr;
}

bool Response::toString(ResponseString* out) const
{
    const auto* r = std::get_if<ResponseString>(&d->v);
    if (r && out)
        *out = *r;
    return r != nullptr;
}

bool Response::toCompound(ResponseCompound* out) const
{
    const auto* r = std::get_if<ResponseCompound>(&d->v);
    if (r && out)
        *out = *r;
    return r != nullptr;
}
