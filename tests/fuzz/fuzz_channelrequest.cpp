// The command channel's request lines. Properties: framing never takes more
// than a line's worth nor returns a line with a newline in it; a line the
// parser accepts encodes to one line that parses to the same request; an
// invalid line encodes to nothing.

#include "fuzzcheck.h"

#include "host/channelrequest.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size)
{
    QByteArray buffer(reinterpret_cast<const char*>(raw), int(size));
    for (int lines = 0; lines < 64; ++lines) {
        const int before = buffer.size();
        QByteArray line;
        const ChannelRequest::Framing framing = ChannelRequest::takeLine(buffer, &line);
        if (framing != ChannelRequest::Complete) {
            FUZZ_CHECK(buffer.size() == before);
            const int newline = buffer.indexOf('\n');
            if (framing == ChannelRequest::Incomplete)
                FUZZ_CHECK(newline < 0 && before < ChannelRequest::kMaxLine);
            else
                FUZZ_CHECK(newline < 0 ? before >= ChannelRequest::kMaxLine
                                       : newline + 1 > ChannelRequest::kMaxLine);
            break;
        }
        FUZZ_CHECK(!line.contains('\n'));
        FUZZ_CHECK(line.size() < ChannelRequest::kMaxLine);
        FUZZ_CHECK(buffer.size() == before - line.size() - 1);

        const ChannelRequest request = ChannelRequest::parse(line);
        const QByteArray encoded = request.encode();
        if (request.kind == ChannelRequest::Invalid) {
            FUZZ_CHECK(encoded.isEmpty());
            continue;
        }
        FUZZ_CHECK(request.kind != ChannelRequest::OpenUrl || !request.url.isEmpty());
        // A URL that grew past a line by its escapes is not sent.
        if (encoded.isEmpty())
            continue;
        FUZZ_CHECK(encoded.endsWith('\n') && encoded.count('\n') == 1);
        FUZZ_CHECK(ChannelRequest::parse(encoded.left(encoded.size() - 1)) == request);
    }
    return 0;
}
